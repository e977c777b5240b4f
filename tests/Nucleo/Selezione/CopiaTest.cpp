// The copy read: the shortcut after the modifiers are up, the clipboard checked
// every 20 ms, the user's clipboard put back.
#include <gtest/gtest.h>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Incolla/LavagnaMemoria.hpp"
#include "Nucleo/Selezione/Selezione.hpp"
#include "Piattaforma/Tastiera/TastieraSintetica.hpp"

namespace nucleo::prova {
namespace {

using namespace std::chrono_literals;
using fondamenta::Compito;
using fondamenta::Durata;

struct TastieraProva : piattaforma::TastieraSintetica {
  fondamenta::Istante liberaDa{};   // modifiers up from this instant
  std::optional<Durata> copiaDopo;  // the application copies this long after the shortcut
  std::vector<piattaforma::TipoDati> copiato{{"UTF8_STRING", "testo scelto"}};
  std::shared_ptr<LavagnaMemoria> lavagna;
  std::vector<std::pair<fondamenta::Istante, bool>> pressioni;
  bool invia = true;

  bool modificatoriTenuti() override { return fondamenta::orologio().adesso() < liberaDa; }
  std::optional<std::uint16_t> premiConControllo(char lettera, bool maiuscolo) override {
    EXPECT_EQ(lettera, 'c');
    if (!invia) return std::nullopt;
    pressioni.emplace_back(fondamenta::orologio().adesso(), maiuscolo);
    if (copiaDopo)
      fondamenta::servizioTempo().programma(fondamenta::orologio().adesso() + *copiaDopo,
                                            [this] { lavagna->copiaUtente(copiato); });
    return 54;
  }
  bool premiInvio() override { return true; }
};

struct Copia : ::testing::Test {
  fondamenta::prova::Ambiente amb;
  std::shared_ptr<LavagnaMemoria> lavagna = std::make_shared<LavagnaMemoria>();
  std::shared_ptr<TastieraProva> tastiera = std::make_shared<TastieraProva>();
  std::shared_ptr<CopiaAppunti> copia = std::make_shared<CopiaAppunti>(lavagna, tastiera);
  std::shared_ptr<fondamenta::MemoriaRegistro> memoria = std::make_shared<fondamenta::MemoriaRegistro>();
  std::shared_ptr<fondamenta::DestinazioneRegistro> prima = fondamenta::installaDestinazioneRegistro(memoria);
  fondamenta::Istante inizio = amb.adesso();

  Copia() {
    tastiera->lavagna = lavagna;
    lavagna->copiaUtente({{"UTF8_STRING", "dell'utente"}, {"text/html", "<b>dell'utente</b>"}});
  }
  ~Copia() override { fondamenta::installaDestinazioneRegistro(prima); }
  std::optional<std::string> leggi(bool terminale = false) {
    auto m = fondamenta::avvia(amb.principale(), [this, terminale]() -> Compito<std::optional<std::string>> {
      auto c = copia->leggiCopiando(terminale);
      co_return co_await std::move(c);
    });
    return amb.completa(m);
  }
  Durata trascorso() const { return amb.adesso() - inizio; }
};

TEST_F(Copia, TheCopiedTextComesBackAndTheUsersClipboardIsPutBack) {
  tastiera->copiaDopo = 30ms;
  EXPECT_EQ(leggi(true), "testo scelto");
  ASSERT_EQ(tastiera->pressioni.size(), 1u);
  EXPECT_TRUE(tastiera->pressioni[0].second);
  EXPECT_EQ(trascorso(), 40ms);  // found at the second check
  EXPECT_EQ(lavagna->dati("UTF8_STRING"), "dell'utente");
  EXPECT_EQ(lavagna->dati("text/html"), "<b>dell'utente</b>");
  EXPECT_TRUE(memoria->contiene("selezione letta con"));
}

TEST_F(Copia, TheShortcutWaitsForTheModifiersUpToAboutASecond) {
  tastiera->liberaDa = inizio + 90ms;
  tastiera->copiaDopo = 1ms;
  EXPECT_EQ(leggi(), "testo scelto");
  EXPECT_EQ(tastiera->pressioni[0].first - inizio, 100ms);
  tastiera->pressioni.clear();
  tastiera->liberaDa = amb.adesso() + 1h;  // held throughout
  const auto da = amb.adesso();
  EXPECT_EQ(leggi(), "testo scelto");
  EXPECT_EQ(tastiera->pressioni[0].first - da, 1000ms);
}

TEST_F(Copia, NothingCopiedWithinFifteenChecksLeavesTheClipboardAlone) {
  tastiera->copiaDopo = 301ms;
  const auto scritture = lavagna->scritture;
  EXPECT_EQ(leggi(), std::nullopt);
  EXPECT_EQ(trascorso(), 300ms);
  EXPECT_EQ(lavagna->scritture, scritture);
  amb.avanza(10ms);  // the late copy stays where the application put it
  EXPECT_EQ(lavagna->dati("UTF8_STRING"), "testo scelto");
}

TEST_F(Copia, ACopyWithoutTextIsUnreadableAndTheClipboardStillComesBack) {
  tastiera->copiaDopo = 5ms;
  tastiera->copiato = {{"image/png", "\x89PNG"}};
  EXPECT_EQ(leggi(), std::nullopt);
  EXPECT_EQ(lavagna->dati("UTF8_STRING"), "dell'utente");
}

TEST_F(Copia, AShortcutThatCannotBeSentReadsNothing) {
  tastiera->invia = false;
  EXPECT_EQ(leggi(), std::nullopt);
  EXPECT_EQ(lavagna->dati("UTF8_STRING"), "dell'utente");
}

}  // namespace
}  // namespace nucleo::prova
