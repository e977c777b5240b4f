// Reading the selection: when the accessibility text is taken, when the copy is
// used, and what the copy's text becomes.
#include <gtest/gtest.h>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Nucleo/Selezione/Selezione.hpp"
#include "sostituti/Nucleo/AccessibilitaProva.hpp"

namespace nucleo::prova {
namespace {

using fondamenta::Compito;
using L = LetturaSelezione;

struct CopiaProva : CopiaSelezione {
  std::optional<std::string> testo;
  int volte = 0;
  std::vector<bool> terminali;
  Compito<std::optional<std::string>> leggiCopiando(bool terminale) override {
    terminali.push_back(terminale);
    ++volte;
    co_return testo;
  }
};

struct LetturaSel : ::testing::Test {
  fondamenta::prova::Ambiente amb;
  std::shared_ptr<AccessibilitaProva> ax = std::make_shared<AccessibilitaProva>();
  std::shared_ptr<CopiaProva> copia = std::make_shared<CopiaProva>();
  std::optional<AppAttiva> davanti;
  std::shared_ptr<Selezione> sel =
      std::make_shared<Selezione>(ax, FonteApp{.primoPiano = [this] { return davanti; }, .perPid = {}}, copia);

  void selezione(std::optional<std::string> testo, std::optional<std::int64_t> lunghezza) {
    ax->fuoco = nodo();
    ax->fuoco->testoSelezionato = std::move(testo);
    if (lunghezza) ax->fuoco->selezione = piattaforma::IntervalloTesto{0, *lunghezza};
  }
  L leggi(std::optional<std::string> app, std::int64_t lunghezza = 0, bool senzaIntervallo = false,
          bool rigaSola = false) {
    auto m = fondamenta::avvia(amb.principale(), [this, app, lunghezza, senzaIntervallo, rigaSola]() -> Compito<L> {
      auto c = sel->leggi(app, lunghezza, senzaIntervallo, rigaSola);
      co_return co_await std::move(c);
    });
    return amb.completa(m);
  }
  L lettura(std::optional<std::string> app) {
    auto m = fondamenta::avvia(amb.principale(), [this, app]() -> Compito<L> {
      auto c = sel->lettura(app, 0, true, false);
      co_return co_await std::move(c);
    });
    return amb.completa(m);
  }
};

L testo(std::string t) { return L{L::Testo{std::move(t)}}; }

TEST_F(LetturaSel, WithoutPermissionNothingIsReadAndNothingCopied) {
  selezione("ciao", 4);
  ax->fidata_ = false;
  copia->testo = "ciao";
  EXPECT_EQ(leggi("org.prova.Note"), L{L::Illeggibile{}});
  EXPECT_EQ(copia->volte, 0);
}

// A program that is not on the bus took the keyboard without a focus event: the
// element the events named last is another program's, and its selection is not
// the window in front's.
TEST_F(LetturaSel, AnotherProgramsSelectionIsNotTheWindowInFronts) {
  selezione("di un altro programma", 21);
  ax->fuoco->pid = 200;
  copia->testo = "copiato davanti";
  davanti = AppAttiva{.bundleID = "org.prova.Note", .nome = "Note", .pid = 100, .percorso = std::nullopt};
  EXPECT_EQ(leggi("org.prova.Note"), testo("copiato davanti"));
  EXPECT_EQ(ax->conta("testoSelezionato"), 0);
  davanti->pid = 200;
  EXPECT_EQ(leggi("org.prova.Note"), testo("di un altro programma"));
}

TEST_F(LetturaSel, TerminalsAndEditorsAreAlwaysCopied) {
  selezione("dal albero", 10);
  copia->testo = "copiato";
  for (const char* app : {"com.apple.Terminal", "com.microsoft.VSCode", "com.jetbrains.pycharm"})
    EXPECT_EQ(leggi(app), testo("copiato")) << app;
  EXPECT_EQ(copia->volte, 3);
  EXPECT_EQ(copia->terminali, (std::vector<bool>{true, false, false}));  // a terminal copies with Shift too
  EXPECT_EQ(ax->conta("testoSelezionato"), 0);
}

TEST_F(LetturaSel, TheAccessibilityTextIsTakenUnlessItLooksShortened) {
  copia->testo = "il testo intero";
  struct Caso {
    std::optional<std::string> ax;
    std::optional<std::int64_t> intervallo;
    bool senzaIntervallo;
    std::int64_t lunghezza;
    L atteso;
  };
  const std::string corto = "diciannove caratter\u2026";  // 20 characters ending in "…"
  for (const auto& [t, intervallo, senza, lunghezza, atteso] : std::vector<Caso>{
           {"parola", 6, false, 0, testo("parola")},
           {corto, 200, false, 0, testo("il testo intero")},
           {corto, 20, false, 0, testo(corto)},  // its UTF-16 length is the range's
           {corto, std::nullopt, true, 0, testo(corto)},
           {corto, std::nullopt, false, 0, testo("il testo intero")},
           {corto, std::nullopt, false, 20, testo(corto)},
           {"  \n ", 4, false, 0, testo("il testo intero")},
           {std::nullopt, std::nullopt, false, 0, testo("il testo intero")},
           {"  due spazi  ", 13, false, 0, testo("  due spazi  ")},  // never trimmed
       }) {
    selezione(t, intervallo);
    EXPECT_EQ(leggi("org.prova.Note", lunghezza, senza), atteso) << t.value_or("(niente)");
  }
}

TEST_F(LetturaSel, WhatTheCopyGivesBecomesTextEmptyOrUnreadable) {
  selezione(std::nullopt, std::nullopt);
  struct Caso {
    std::optional<std::string> copiato;
    const char* app;
    bool rigaSola;
    L atteso;
  };
  for (const auto& [copiato, app, rigaSola, atteso] : std::vector<Caso>{
           {std::nullopt, "org.prova.Note", false, L{L::Illeggibile{}}},
           {"  \n", "org.prova.Note", false, L{L::Vuota{}}},
           {"let x = 1;\n", "com.microsoft.VSCode", true, L{L::Vuota{}}},
           {"let x = 1;\r\n", "com.microsoft.VSCode", true, L{L::Vuota{}}},
           {"let x = 1;\n", "com.microsoft.VSCode", false, testo("let x = 1;\n")},
           {"a\nb\n", "com.microsoft.VSCode", true, testo("a\nb\n")},
           {"let x = 1;\n", "org.prova.Note", true, testo("let x = 1;\n")},
       }) {
    copia->testo = copiato;
    EXPECT_EQ(leggi(app, 0, false, rigaSola), atteso) << copiato.value_or("(niente)") << " " << app;
  }
}

TEST_F(LetturaSel, WithoutACopyReaderWhatTheTreeDoesNotGiveIsUnreadable) {
  sel = std::make_shared<Selezione>(ax, FonteApp{}, nullptr);
  selezione(std::nullopt, std::nullopt);
  EXPECT_EQ(leggi("org.prova.Note"), L{L::Illeggibile{}});
}

TEST_F(LetturaSel, AText20000CharactersLongPassesAndOneMoreIsTooLong) {
  selezione(std::string(20000, 'a'), 20000);
  EXPECT_EQ(lettura("org.prova.Note"), testo(std::string(20000, 'a')));
  selezione(std::string(20001, 'a'), 20001);
  EXPECT_EQ(lettura("org.prova.Note"), L{L::TroppoLunga{20001}});
}

TEST_F(LetturaSel, TheFrontmostApplicationsSelectionTakesATextWithoutRange) {
  davanti = AppAttiva{.bundleID = "org.prova.Note", .nome = "Note", .pid = 1, .percorso = std::nullopt};
  selezione("un testo\u2026", std::nullopt);
  auto m = fondamenta::avvia(amb.principale(), [this]() -> Compito<std::optional<std::string>> {
    auto c = sel->testoSelezionato();
    co_return co_await std::move(c);
  });
  EXPECT_EQ(amb.completa(m), "un testo\u2026");
  davanti->bundleID = "com.apple.Terminal";
  copia->testo = std::nullopt;
  auto m2 = fondamenta::avvia(amb.principale(), [this]() -> Compito<std::optional<std::string>> {
    auto c = sel->testoSelezionato();
    co_return co_await std::move(c);
  });
  EXPECT_EQ(amb.completa(m2), std::nullopt);
}

}  // namespace
}  // namespace nucleo::prova
