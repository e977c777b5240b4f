// The snapshot of a real GTK3 field through AT-SPI (desktop harness only).
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <thread>

#include "Fondamenta/Asincrono.hpp"
#include "Nucleo/Contesto/AlberoAX.hpp"
#include "Nucleo/Contesto/Contesto.hpp"
#include "Nucleo/Incolla/Appunti.hpp"
#include "Nucleo/Selezione/Selezione.hpp"
#include "Piattaforma/Appunti/Lavagna.hpp"
#include "Piattaforma/Tastiera/TastieraSintetica.hpp"
#include "Piattaforma/Accessibilita/Accessibilita.hpp"
#include "sostituti/Nucleo/CicloReale.hpp"
#include "sostituti/Piattaforma/AppCampo.hpp"

// libatspi drops the pending D-Bus call of a request that timed out without
// freeing it: a leak inside the library, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libatspi.so\n"; }

namespace nucleo {
namespace {

using namespace std::chrono_literals;
using fondamenta::Compito;

struct FotoDesktop : ::testing::Test {
  fondamenta::CicloEventi ciclo;
  std::shared_ptr<piattaforma::Accessibilita> ax;
  std::optional<AppAttiva> app;
  std::shared_ptr<Contesto> contesto;

  void SetUp() override {
    if (!std::getenv("VELANTO_AMBIENTE_DESKTOP"))
      GTEST_SKIP() << "serve il bus dell'accessibilità: eseguire con tests/ambiente-desktop.sh";
    fondamenta::installaPrincipale(&ciclo);
    ax = piattaforma::creaAccessibilitaAtspi();
    auto fonte = FonteApp{.primoPiano = [this] { return app; },
                          .perPid = [this](std::int32_t pid) -> std::optional<AppAttiva> {
                            if (app && app->pid == pid) return app;
                            return std::nullopt;
                          }};
    contesto = std::make_shared<Contesto>(ax, fonte, std::make_shared<AlberoAX>(ax, ::getpid()));
  }
  void TearDown() override { fondamenta::installaPrincipale(nullptr); }

  void davanti(const prova::AppCampo& a) {
    app = AppAttiva{.bundleID = "org.prova.campo", .nome = "Campo", .pid = a.pid(), .percorso = std::nullopt};
  }
  bool fuocoArrivato(pid_t pid) { return prova::fuocoDi(*ax, pid) != nullptr; }
  template <class T>
  std::optional<T> esegui(std::function<Compito<T>()> f) {
    return prova::eseguiSulCiclo<T>(ciclo, std::move(f));
  }
  FotoContesto foto() {
    return esegui<FotoContesto>([this] { return contesto->fotografa(Contesto::tettoPredefinito); })
        .value_or(FotoContesto{});
  }
};

TEST_F(FotoDesktop, ReadsTheTextAroundTheCursorOfAGtkEntry) {
  prova::AppCampo campo("Lettera a Marta", "testo", "\U0001F600 Cara Marta, ti scrivo", 13, 13);
  ASSERT_TRUE(campo.pronto());
  davanti(campo);
  ASSERT_TRUE(fuocoArrivato(campo.pid()));
  // The first contact with a new application fills the library's caches and may
  // take most of the cap on a loaded machine: the field is read from a warm one.
  foto();
  auto f = foto();
  EXPECT_TRUE(f.completa);
  EXPECT_TRUE(f.accessibilita);
  EXPECT_EQ(f.dettatura.bundleID, "org.prova.campo");
  EXPECT_EQ(f.dettatura.titoloFinestra, "Lettera a Marta");
  EXPECT_EQ(f.ruolo, "AXTextField");
  EXPECT_EQ(f.modificabile, true);
  EXPECT_EQ(f.dettatura.lunghezzaSelezione, 0);
  EXPECT_EQ(f.dettatura.testoPrima, "\U0001F600 Cara Marta,");
  EXPECT_EQ(f.dettatura.testoDopo, " ti scrivo");
  EXPECT_LT(f.millisecondi, 300);
}

// Velanto started while the user was already in the field, so no focus event
// names it: the snapshot at the start of the dictation finds it in the
// frontmost application, and the paste's probe after it needs no search of its
// own (a search on each probe overran its budget).
TEST_F(FotoDesktop, AFieldFocusedBeforeTheStartIsFoundOnceAndThenKnown) {
  prova::AppCampo campo("Lettera già aperta", "area", "Cara Marta,\nti scrivo", 11, 11);
  ASSERT_TRUE(campo.pronto());
  davanti(campo);
  ASSERT_TRUE(fuocoArrivato(campo.pid()));
  // The layer started before the field is let go first: the accessibility
  // library is one per process, and two layers on two threads would share it.
  const auto fonte = contesto->app();
  contesto.reset();
  ax.reset();
  ax = prova::stratoSenzaFuoco();
  ASSERT_TRUE(ax->fidata());
  ASSERT_FALSE(ax->elementoAFuoco()) << "focus events kept coming: the case is not shown";
  contesto = std::make_shared<Contesto>(ax, fonte, std::make_shared<AlberoAX>(ax, ::getpid()));
  auto f = foto();
  EXPECT_EQ(f.ruolo, "AXTextArea");
  EXPECT_EQ(f.dettatura.testoPrima, "Cara Marta,");
  auto noto = ax->elementoAFuoco();
  ASSERT_TRUE(noto) << "the focus found by the snapshot is not remembered";
  EXPECT_EQ(ax->pid(noto), campo.pid());
  for (int i = 0; i < 3; ++i) {
    auto letta = esegui<std::pair<DoveIncollare, IndiziCampo>>([this] { return contesto->leggiDestinazione(); });
    ASSERT_TRUE(letta) << i;
    const auto& indizi = letta->second;
    EXPECT_TRUE(indizi.fuoco) << i;
    EXPECT_EQ(indizi.ruolo, "AXTextArea") << i;
  }
}

TEST_F(FotoDesktop, APasswordFieldReadsAsSecretWithoutItsText) {
  prova::AppCampo campo("Accesso", "password", "segreta", 3, 3);
  ASSERT_TRUE(campo.pronto());
  davanti(campo);
  ASSERT_TRUE(fuocoArrivato(campo.pid()));
  auto f = foto();
  EXPECT_TRUE(f.dettatura.campoProtetto);
  EXPECT_EQ(f.sottoruolo, "AXSecureTextField");
  EXPECT_EQ(f.dettatura.testoPrima, std::nullopt);
  EXPECT_EQ(f.dettatura.testoDopo, std::nullopt);
}

TEST_F(FotoDesktop, AnApplicationThatHangsOrDiesMidReadGivesAnIncompleteOrEmptySnapshotInTime) {
  prova::AppCampo campo("Bloccata", "area", "riga uno\nriga due", 4, 4);
  ASSERT_TRUE(campo.pronto());
  davanti(campo);
  ASSERT_TRUE(fuocoArrivato(campo.pid()));
  campo.sospendi();
  auto inizio = std::chrono::steady_clock::now();
  auto f = foto();
  EXPECT_LT(std::chrono::steady_clock::now() - inizio, 1s);
  // Cut by the cap, or complete after the reads timed out: never the text.
  EXPECT_EQ(f.dettatura.testoPrima, std::nullopt);
  campo.termina();
  inizio = std::chrono::steady_clock::now();
  f = foto();
  EXPECT_LT(std::chrono::steady_clock::now() - inizio, 1s);
  EXPECT_EQ(f.dettatura.testoPrima, std::nullopt);
  EXPECT_EQ(f.dettatura.bundleID, "org.prova.campo");
}

TEST_F(FotoDesktop, TheSelectionIsReadThroughTheAccessibilityTree) {
  prova::AppCampo campo("Selezione", "area", "prima \U0001F600 scelta dopo", 6, 14);
  ASSERT_TRUE(campo.pronto());
  davanti(campo);
  ASSERT_TRUE(fuocoArrivato(campo.pid()));
  auto sel = std::make_shared<Selezione>(ax, contesto->app(), nullptr);
  auto r = esegui<LetturaSelezione>([sel] { return sel->lettura("org.prova.campo", 0, true, false); });
  EXPECT_EQ(r, LetturaSelezione{LetturaSelezione::Testo{"\U0001F600 scelta"}});
  auto p = esegui<PuntoSelezione>([this] { return contesto->puntoSelezione(); });
  EXPECT_EQ(p, (PuntoSelezione{"org.prova.campo", campo.pid(), 9}));
}

std::string xclip() {
  std::string r;
  if (FILE* f = popen("xclip -o -selection clipboard 2>/dev/null", "r")) {
    char buf[256];
    while (std::size_t n = fread(buf, 1, sizeof buf, f)) r.append(buf, n);
    pclose(f);
  }
  return r;
}

TEST_F(FotoDesktop, ACodeEditorsSelectionIsReadByCopyingAndTheClipboardComesBack) {
  std::shared_ptr<piattaforma::Lavagna> lavagna = piattaforma::creaLavagnaX11();
  auto tastiera = piattaforma::creaTastieraSinteticaX11();
  ASSERT_TRUE(tastiera);
  Appunti::scrivi("Testo dell'utente", std::nullopt, *lavagna);
  prova::AppCampo campo("Editor", "testo", "prima scelta dopo", 6, 12);
  ASSERT_TRUE(campo.pronto());
  davanti(campo);
  ASSERT_TRUE(fuocoArrivato(campo.pid()));
  auto sel = std::make_shared<Selezione>(ax, contesto->app(), std::make_shared<CopiaAppunti>(lavagna, tastiera));
  // A code editor: the tree is not asked, the copy is.
  auto r = esegui<LetturaSelezione>([sel] { return sel->lettura("com.microsoft.VSCode", 0, true, false); });
  EXPECT_EQ(r, LetturaSelezione{LetturaSelezione::Testo{"scelta"}});
  EXPECT_EQ(xclip(), "Testo dell'utente");
}

}  // namespace
}  // namespace nucleo
