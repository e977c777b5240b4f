// The paste on the virtual clock: the modifier wait, the read watch and its
// receipts, the restore time and who wins the clipboard afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Nucleo/Incolla/Appunti.hpp"
#include "Nucleo/Incolla/Incolla.hpp"
#include "LavagnaMemoria.hpp"

namespace nucleo::prova {
namespace {

using namespace std::chrono_literals;
using fondamenta::Compito;
using fondamenta::Durata;
using fondamenta::Istante;
using E = RicevutaIncolla;
using M = EsitoInserimento::Motivo;

constexpr std::uint32_t kBersaglio = 7, kGestore = 9;

struct IncollaProva : ::testing::Test {
  fondamenta::prova::Ambiente amb;
  std::shared_ptr<LavagnaMemoria> lav = std::make_shared<LavagnaMemoria>();
  std::function<bool()> tenuti = [] { return false; };
  bool senzaTasti = false;
  std::optional<std::uint32_t> bersaglio = kBersaglio;
  // Reads by (client, type) at these offsets from the paste shortcut.
  std::vector<std::tuple<Durata, std::uint32_t, std::string>> letture;
  // Anything else at these offsets from the paste shortcut.
  std::vector<std::pair<Durata, std::function<void()>>> poi;
  std::vector<Istante> comandi;
  std::shared_ptr<Incolla> inc;

  IncollaProva() {
    lav->copiaUtente({{"UTF8_STRING", "vecchio"}, {"text/html", "<b>vecchio</b>"}});
    inc = std::make_shared<Incolla>(
        lav, TempiIncolla{}, [this] { return tenuti(); },
        [this]() -> std::optional<Incolla::Pressione> {
          comandi.push_back(amb.adesso());
          if (senzaTasti) return std::nullopt;
          for (const auto& [dopo, cliente, tipo] : letture)
            fondamenta::servizioTempo().programma(amb.adesso() + dopo,
                                                  [this, c = cliente, t = tipo] { lav->richiesta(c, t); });
          for (const auto& [dopo, f] : poi) fondamenta::servizioTempo().programma(amb.adesso() + dopo, f);
          return Incolla::Pressione{55, bersaglio};
        });
  }

  fondamenta::Maniglia<EsitoInserimento> avviaIncolla(cervello::DaIncollare c = {"ciao", std::nullopt, false}) {
    return fondamenta::avvia(amb.principale(), [i = inc, c]() -> Compito<EsitoInserimento> {
      auto compito = i->incolla(c);
      co_return co_await std::move(compito);
    });
  }
  EsitoInserimento incolla(cervello::DaIncollare c = {"ciao", std::nullopt, false}) {
    auto m = avviaIncolla(std::move(c));
    return amb.completa(m);
  }
  // Moves the clock to `istante`.
  void finoA(Istante istante) { amb.avanza(istante - amb.adesso()); }
  // Runs `f` as a job of the main executor.
  template <class F>
  void suPrincipale(F f) {
    fondamenta::SuEsecutore su(&amb.principale());
    f();
  }
  bool ripristinato() { return lav->dati("UTF8_STRING") == "vecchio" && lav->dati("text/html") == "<b>vecchio</b>"; }
};

TEST_F(IncollaProva, TheTargetsReadGivesTheReceiptAndTheRestoreFollowsAtItsTime) {
  struct Caso {
    Durata lettura;
    double primaLettura;
    Durata ripristino;  // after the shortcut
  };
  for (auto caso : {Caso{50ms, 0.05, 600ms}, Caso{900ms, 0.9, 1050ms}}) {
    SCOPED_TRACE(caso.primaLettura);
    lav->copiaUtente({{"UTF8_STRING", "vecchio"}, {"text/html", "<b>vecchio</b>"}});
    letture = {{caso.lettura, kBersaglio, "UTF8_STRING"}};
    comandi.clear();
    auto e = incolla();
    EXPECT_EQ(e.esito, E::incollato);
    EXPECT_EQ(e.motivo, std::nullopt);
    EXPECT_EQ(e.codiceTasto, 55);
    EXPECT_DOUBLE_EQ(*e.primaLettura, caso.primaLettura);
    EXPECT_TRUE(e.ripristinoPrevisto);
    ASSERT_EQ(comandi.size(), 1u);
    finoA(comandi[0] + caso.ripristino - 1ns);
    EXPECT_TRUE(lav->promessa());
    amb.avanza(1ns);
    EXPECT_TRUE(ripristinato());
    auto r = fondamenta::avvia(amb.principale(), [i = inc]() -> Compito<bool> {
      auto c = i->attendiRipristino();
      co_return co_await std::move(c);
    });
    EXPECT_TRUE(amb.completa(r));
  }
}

TEST_F(IncollaProva, NothingReadsWithinThreeSecondsTheTextStaysOnTheClipboardAsPlainData) {
  auto m = avviaIncolla({"ciao", "<p>ciao</p>", false});
  amb.eseguiFinoAQuiete();
  ASSERT_EQ(comandi.size(), 1u);
  finoA(comandi[0] + 2999ms);
  EXPECT_FALSE(m.finito());
  amb.avanza(1ms);
  ASSERT_TRUE(m.finito());
  auto e = amb.completa(m);
  EXPECT_EQ(e.esito, E::nonLetto);
  EXPECT_EQ(e.motivo, M::nessunaLettura);
  EXPECT_EQ(e.codiceTasto, 55);
  EXPECT_FALSE(e.ripristinoPrevisto);
  EXPECT_DOUBLE_EQ(e.totale, 3.0);
  EXPECT_FALSE(lav->promessa());
  EXPECT_EQ(lav->dati("UTF8_STRING"), "ciao");
  EXPECT_EQ(lav->dati("text/html"), "<p>ciao</p>");
  amb.avanza(10s);
  EXPECT_EQ(lav->dati("UTF8_STRING"), "ciao");
}

// The target is one of the program's own fields, which reads the paste and
// then says whether it took it (a field at its bound refuses it): its read
// counts only once it took it; refused, the paste is not received at once
// (never filed as pasted), and the text stays on the clipboard as plain data.
TEST_F(IncollaProva, AReadOfTheProgramsOwnFieldCountsOnlyOnceTheFieldTookIt) {
  struct Caso {
    const char* cosa;
    std::optional<bool> preso;  // none: the field never says
    E esito;
    std::optional<M> motivo;
    Durata fine;  // of the paste, after the shortcut
  };
  const Caso casi[] = {
      {"taken", true, E::incollato, std::nullopt, 80ms},
      {"refused", false, E::nonLetto, M::rifiutato, 80ms},
      {"never said", std::nullopt, E::nonLetto, M::nessunaLettura, 3000ms},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.cosa);
    lav->copiaUtente({{"UTF8_STRING", "vecchio"}, {"text/html", "<b>vecchio</b>"}});
    comandi.clear();
    poi = {{50ms, [this] { lav->leggiTesto(kBersaglio, 1 << 20); }}};
    if (c.preso) poi.push_back({80ms, [this, p = *c.preso] { lav->esitoLettura(kBersaglio, p); }});
    auto m = avviaIncolla();
    amb.eseguiFinoAQuiete();
    ASSERT_EQ(comandi.size(), 1u);
    finoA(comandi[0] + c.fine - 1ms);
    EXPECT_FALSE(m.finito()) << "the receipt came before the field's word";
    amb.avanza(11ms);
    ASSERT_TRUE(m.finito());
    const auto e = amb.completa(m);
    EXPECT_EQ(e.esito, c.esito);
    EXPECT_EQ(e.motivo, c.motivo);
    amb.avanza(2s);
    // Taken: the user's copy back; else the text, plain, for the user to paste.
    if (c.esito == E::incollato)
      EXPECT_TRUE(ripristinato());
    else
      EXPECT_EQ(lav->dati("UTF8_STRING"), "ciao");
  }
}

// A target busy when the shortcut comes reads seconds later: one that asks
// nothing until then (its receipt waits for it), one whose own process looks at
// once and whose page reads once free (the user's copy is back for everyone
// else meanwhile, the page still gets the paste), and the same when the user
// pastes by hand before the page is free, even before their copy is back: that
// paste, and every read past the wait, is the user's copy.
TEST_F(IncollaProva, ABusyTargetsLateReadGetsThePasteWhileEveryoneElseGetsTheUsersCopy) {
  struct Lettura {
    Durata quando;
    std::uint32_t chi;
    std::optional<std::string> atteso;  // what it gets; unchecked when absent
  };
  struct Caso {
    const char* nome;
    std::vector<Lettura> letture;
    double primaLettura;
    Durata ripristino;
    std::optional<Durata> incollaAMano;
  };
  const std::vector<Caso> casi{
      {"legge solo quando è libero", {{2500ms, kBersaglio, "ciao"}, {2800ms, kBersaglio, "ciao"}}, 2.5, 2650ms, {}},
      {"guarda subito, legge quando è libero",
       {{1ms, kBersaglio, "ciao"}, {1s, kGestore, "vecchio"}, {1750ms, kBersaglio, "ciao"}, {3001ms, kBersaglio, "vecchio"}},
       0.001,
       600ms,
       {}},
      {"l'utente incolla a mano prima", {{1ms, kBersaglio, "ciao"}, {1750ms, kBersaglio, "vecchio"}}, 0.001, 600ms, 1200ms},
      // Before the restore: the paste is ours still, what the target reads after it is not.
      {"l'utente incolla a mano prima che tornino i suoi appunti",
       {{1ms, kBersaglio, "ciao"}, {400ms, kBersaglio, "ciao"}, {1750ms, kBersaglio, "vecchio"}},
       0.001,
       600ms,
       300ms},
  };
  for (const auto& caso : casi) {
    SCOPED_TRACE(caso.nome);
    lav->copiaUtente({{"UTF8_STRING", "vecchio"}, {"text/html", "<b>vecchio</b>"}});
    comandi.clear();
    std::vector<std::optional<std::string>> avuti(caso.letture.size());
    auto m = fondamenta::avvia(amb.principale(), [i = inc]() -> Compito<EsitoInserimento> {
      auto c = i->incolla(cervello::DaIncollare{"ciao", std::nullopt, false});
      co_return co_await std::move(c);
    });
    amb.eseguiFinoAQuiete();
    ASSERT_EQ(comandi.size(), 1u);
    const auto tc = comandi[0];
    for (std::size_t k = 0; k < caso.letture.size(); ++k)
      fondamenta::servizioTempo().programma(tc + caso.letture[k].quando, [this, &avuti, &caso, k] {
        avuti[k] = lav->richiesta(caso.letture[k].chi);
      });
    if (caso.incollaAMano) fondamenta::servizioTempo().programma(tc + *caso.incollaAMano, [this] { lav->incollaUtente(); });
    finoA(tc + caso.ripristino - 1ns);
    EXPECT_TRUE(lav->promessa());
    amb.avanza(1ns);
    EXPECT_TRUE(ripristinato());
    ASSERT_TRUE(m.finito());
    auto e = amb.completa(m);
    EXPECT_EQ(e.esito, E::incollato);
    EXPECT_DOUBLE_EQ(*e.primaLettura, caso.primaLettura);
    finoA(tc + 4s);
    for (std::size_t k = 0; k < caso.letture.size(); ++k)
      if (caso.letture[k].atteso) EXPECT_EQ(avuti[k], caso.letture[k].atteso) << k;
    EXPECT_TRUE(ripristinato());
  }
}

TEST_F(IncollaProva, NoShortcutSentLeavesTheTextAndSaysWhy) {
  senzaTasti = true;
  auto e = incolla();
  EXPECT_EQ(e.esito, E::nonLetto);
  EXPECT_EQ(e.motivo, M::senzaAccessibilita);
  EXPECT_EQ(e.codiceTasto, std::nullopt);
  EXPECT_EQ(e.primaLettura, std::nullopt);
  EXPECT_FALSE(e.ripristinoPrevisto);
  EXPECT_FALSE(lav->promessa());
  EXPECT_EQ(lav->dati("UTF8_STRING"), "ciao");
  amb.avanza(10s);
  EXPECT_EQ(lav->dati("UTF8_STRING"), "ciao");
}

TEST_F(IncollaProva, ReadsBeforeTheShortcutByTheTargetMakeItUncertainAClipboardManagersDoNot) {
  struct Caso {
    std::optional<std::uint32_t> bersaglio;
    std::uint32_t primaDa;
    E atteso;
    std::optional<double> primaLettura;
  };
  // The manager reads as soon as the promise is written; the target 30 ms after the shortcut.
  // An uncertain receipt comes at the first look, before the target's own read.
  for (auto caso :
       {Caso{kBersaglio, kGestore, E::incollato, 0.03}, Caso{kBersaglio, kBersaglio, E::incerto, std::nullopt},
        Caso{std::nullopt, kGestore, E::incerto, std::nullopt}}) {
    SCOPED_TRACE(static_cast<int>(caso.atteso));
    bersaglio = caso.bersaglio;
    lav->copiaUtente({{"UTF8_STRING", "vecchio"}, {"text/html", "<b>vecchio</b>"}});
    comandi.clear();
    // The read comes while a modifier is still down, 20 ms before the shortcut.
    tenuti = [this, chi = caso.primaDa, fatto = false]() mutable {
      if (fatto) return false;
      fatto = true;
      lav->richiesta(chi);
      return true;
    };
    letture = {{30ms, kBersaglio, "UTF8_STRING"}};
    auto e = incolla();
    EXPECT_EQ(e.esito, caso.atteso);
    EXPECT_EQ(e.primaLettura, caso.primaLettura);
    Durata ripristino = 600ms;
    finoA(comandi[0] + ripristino - 1ns);
    EXPECT_TRUE(lav->promessa());
    amb.avanza(1ns);
    EXPECT_TRUE(ripristinato());
  }
}

TEST_F(IncollaProva, UncertainAtTheFirstLookWhenSomethingReadBefore) {
  tenuti = [this, fatto = false]() mutable {
    if (fatto) return false;
    fatto = true;
    lav->richiesta(kBersaglio);
    return true;
  };
  auto m = avviaIncolla();
  amb.avanza(20ms);
  ASSERT_TRUE(m.finito());
  auto e = amb.completa(m);
  EXPECT_EQ(e.esito, E::incerto);
  EXPECT_EQ(e.primaLettura, std::nullopt);
}

TEST_F(IncollaProva, TheShortcutWaitsForTheModifiersUpToOneSecondThenPausesTwentyMilliseconds) {
  struct Caso {
    std::optional<Durata> rilascio;  // none: never released
    Durata comando;                  // from the start of the wait
  };
  for (auto caso : {Caso{300ms, 320ms}, Caso{295ms, 320ms}, Caso{std::nullopt, 1020ms}}) {
    const Istante inizio = amb.adesso();
    tenuti = [this, inizio, r = caso.rilascio] { return !r || amb.adesso() - inizio < *r; };
    comandi.clear();
    letture = {{0ms, kBersaglio, "UTF8_STRING"}};
    auto e = incolla();
    ASSERT_EQ(comandi.size(), 1u);
    EXPECT_EQ(comandi[0] - inizio, caso.comando);
    EXPECT_DOUBLE_EQ(e.attesaTasti, fondamenta::secondi(caso.comando));
    amb.avanza(2s);
  }
}

TEST_F(IncollaProva, NoModifierHeldNoPause) {
  const Istante inizio = amb.adesso();
  letture = {{0ms, kBersaglio, "UTF8_STRING"}};
  auto e = incolla();
  EXPECT_EQ(comandi.at(0), inizio);
  EXPECT_EQ(e.attesaTasti, 0.0);
  EXPECT_EQ(e.esito, E::incollato);
  EXPECT_EQ(e.primaLettura, 0.0);
}

TEST_F(IncollaProva, ACopyByTheUserBeforeTheRestoreStays) {
  struct Caso {
    std::string testo;
    bool ripristinata;
  };
  // Another owner with the very same plain text counts as the program's item.
  for (auto caso : {Caso{"copiato dall'utente", false}, Caso{"ciao", true}}) {
    lav->copiaUtente({{"UTF8_STRING", "vecchio"}, {"text/html", "<b>vecchio</b>"}});
    comandi.clear();
    letture = {{50ms, kBersaglio, "UTF8_STRING"}};
    incolla();
    finoA(comandi[0] + 300ms);
    lav->copiaUtente({{"UTF8_STRING", caso.testo}});
    auto r = fondamenta::avvia(amb.principale(), [i = inc]() -> Compito<bool> {
      auto c = i->attendiRipristino();
      co_return co_await std::move(c);
    });
    EXPECT_EQ(amb.completa(r), caso.ripristinata);
    EXPECT_EQ(lav->dati("UTF8_STRING"), caso.ripristinata ? "vecchio" : caso.testo);
  }
}

TEST_F(IncollaProva, AnEmptyClipboardComesBackEmpty) {
  lav->elementi.clear();
  letture = {{50ms, kBersaglio, "UTF8_STRING"}};
  auto e = incolla();
  EXPECT_TRUE(e.ripristinoPrevisto);
  amb.avanza(1s);
  EXPECT_TRUE(lav->elementi.empty());
}

TEST_F(IncollaProva, AClipboardThatCannotBeReadIsNeitherPhotographedNorRestored) {
  lav->leggibile_ = false;
  letture = {{50ms, kBersaglio, "UTF8_STRING"}};
  auto e = incolla();
  EXPECT_EQ(e.esito, E::incollato);
  EXPECT_FALSE(e.ripristinoPrevisto);
  EXPECT_EQ(lav->letture, 0);
  amb.avanza(1s);
  EXPECT_EQ(lav->dati("UTF8_STRING"), "ciao");
}

TEST_F(IncollaProva, ASecondPasteRestoresTheFirstsClipboardBeforeItsOwnSnapshot) {
  letture = {{50ms, kBersaglio, "UTF8_STRING"}};
  incolla();
  amb.avanza(200ms);
  auto e = incolla({"secondo", std::nullopt, false});
  EXPECT_EQ(e.esito, E::incollato);
  // The second read is of the second text.
  EXPECT_EQ(lav->dati("UTF8_STRING"), "secondo");
  amb.avanza(1s);
  EXPECT_TRUE(ripristinato());
}

TEST_F(IncollaProva, PastesRunOneAfterTheOtherInCallOrder) {
  letture = {{50ms, kBersaglio, "UTF8_STRING"}};
  auto a = avviaIncolla({"uno", std::nullopt, false});
  auto b = avviaIncolla({"due", std::nullopt, false});
  amb.eseguiFinoAQuiete();
  ASSERT_EQ(comandi.size(), 1u);
  amb.avanza(50ms);
  amb.eseguiFinoAQuiete();
  ASSERT_EQ(comandi.size(), 2u);
  EXPECT_EQ(comandi[1] - comandi[0], 50ms);
  EXPECT_EQ(amb.completa(a).esito, E::incollato);
  EXPECT_EQ(amb.completa(b).esito, E::incollato);
  amb.avanza(1s);
  EXPECT_TRUE(ripristinato());
}

TEST_F(IncollaProva, ClosingTheOperationRestoresAtOnce) {
  letture = {{50ms, kBersaglio, "UTF8_STRING"}};
  incolla();
  EXPECT_TRUE(lav->promessa());
  suPrincipale([&] { inc->chiudiOperazione(); });
  // At once on the clipboard's thread: before any later work there.
  amb.eseguiFinoAQuiete();
  EXPECT_TRUE(ripristinato());
  // The cancelled restore task finds the operation closed.
  lav->copiaUtente({{"UTF8_STRING", "nuovo"}});
  amb.avanza(2s);
  EXPECT_EQ(lav->dati("UTF8_STRING"), "nuovo");
}

TEST_F(IncollaProva, APreparedSnapshotServesWhileTheClipboardIsUnchanged) {
  suPrincipale([&] { inc->prepara(); });
  amb.eseguiFinoAQuiete();
  const int prima = lav->letture;
  letture = {{50ms, kBersaglio, "UTF8_STRING"}};
  incolla();
  EXPECT_EQ(lav->letture, prima);
  amb.avanza(1s);
  EXPECT_TRUE(ripristinato());

  suPrincipale([&] { inc->prepara(); });
  amb.eseguiFinoAQuiete();
  lav->copiaUtente({{"UTF8_STRING", "più recente"}});
  incolla();
  amb.avanza(1s);
  EXPECT_EQ(lav->dati("UTF8_STRING"), "più recente");
}

// The photograph ahead is asked of the clipboard's own thread and not waited
// for: prepara returns before anything is read, and nothing of the paste, its
// restore or a copy touches the clipboard from the main executor.
TEST_F(IncollaProva, PreparingAndPastingTouchTheClipboardOnlyOnItsOwnThread) {
  suPrincipale([&] { inc->prepara(); });
  EXPECT_EQ(lav->letture, 0) << "la foto degli appunti è stata presa subito, sul filo principale";
  amb.eseguiFinoAQuiete();
  EXPECT_GT(lav->letture, 0);
  letture = {{50ms, kBersaglio, "UTF8_STRING"}};
  incolla();
  amb.avanza(1s);
  EXPECT_TRUE(ripristinato());
  EXPECT_EQ(lav->altrove, 0);
}

// Where the clipboard's count misses a copy made again by its owner (X11 without
// XFixes), nothing is photographed ahead: the paste photographs it itself.
TEST_F(IncollaProva, NoSnapshotIsTakenAheadWhereTheCountMissesCopies) {
  lav->fedele = false;
  suPrincipale([&] { inc->prepara(); });
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(lav->letture, 0);
  // The owner copies again: same count, new text.
  lav->elementi = {{{{"UTF8_STRING", "di nuovo", {}}}, {}, nullptr}};
  letture = {{50ms, kBersaglio, "UTF8_STRING"}};
  incolla();
  amb.avanza(1s);
  EXPECT_EQ(lav->dati("UTF8_STRING"), "di nuovo");
}

// With a keeper of the platform's, the snapshot taken ahead is the keeper's
// photograph, taken once: the paste that serves it writes over it without asking
// again, and the restore has that keeper put it back. A paste that has to
// photograph the clipboard itself (the user copied meanwhile) asks for its own.
TEST_F(IncollaProva, APreparedSnapshotIsKeptSafeWhenTakenAndNotAgainByThePaste) {
  lav->conCustode = true;
  suPrincipale([&] { inc->prepara(); });
  amb.eseguiFinoAQuiete();
  ASSERT_EQ(lav->fotografie, 1);
  EXPECT_EQ(lav->scritture, 0);
  letture = {{50ms, kBersaglio, "UTF8_STRING"}};
  incolla();
  EXPECT_EQ(lav->fotografie, 1);
  amb.avanza(1s);
  EXPECT_TRUE(ripristinato());
  EXPECT_EQ(lav->restituite, std::vector<std::uint64_t>{1});

  suPrincipale([&] { inc->prepara(); });
  amb.eseguiFinoAQuiete();
  ASSERT_EQ(lav->fotografie, 2);
  lav->copiaUtente({{"UTF8_STRING", "più recente"}});
  incolla();
  EXPECT_EQ(lav->fotografie, 3);
  amb.avanza(1s);
  EXPECT_EQ(lav->dati("UTF8_STRING"), "più recente");
  // The second photograph found the first keeper's copy still the clipboard's.
  EXPECT_EQ(lav->restituite, (std::vector<std::uint64_t>{1, 2}));
}

// A clipboard larger than what keeps it can hold (a keeper, or without one the
// program itself), or not given whole by its owner: the paste goes on, and the
// user is told once it is done, with the limit that applied; a paste whose
// clipboard comes back says nothing.
TEST_F(IncollaProva, AClipboardThatCannotComeBackWholeIsSaidAfterThePasteWithTheLimitThatApplied) {
  std::vector<std::size_t> tetti;
  int nonDati = 0;
  inc->quandoAppuntiTroppoGrandi([&](std::size_t tetto) { tetti.push_back(tetto); });
  inc->quandoAppuntiNonDati([&] { ++nonDati; });
  lav->conCustode = true;
  lav->troppoPerIlCustode = true;
  letture = {{50ms, kBersaglio, "UTF8_STRING"}};
  EXPECT_EQ(incolla().esito, E::incollato);
  EXPECT_EQ(tetti, std::vector<std::size_t>{std::size_t{256} << 20});
  // The same keeper keeps the same copy through the next dictations: said once.
  for (int i = 0; i < 2; ++i) {
    incolla();
    EXPECT_EQ(tetti.size(), 1u) << i;
  }
  lav->troppoPerIlCustode = false;
  lav->copiaUtente({{"UTF8_STRING", "vecchio"}});
  incolla();
  EXPECT_EQ(tetti.size(), 1u);

  lav->conCustode = false;
  lav->copiaUtente({{"UTF8_STRING", std::string((std::size_t{10} << 20) + 1, 'x')}});
  incolla();
  EXPECT_EQ(tetti, (std::vector<std::size_t>{std::size_t{256} << 20, std::size_t{10} << 20}));
  EXPECT_EQ(nonDati, 0);

  lav->copiaUtente({{"UTF8_STRING", "vecchio"}});
  lav->muto = true;
  incolla();
  EXPECT_EQ(nonDati, 1);
  EXPECT_EQ(tetti.size(), 2u);
}

// A keeper's last word heard after the paste that wrote over its copy: what it
// could not keep is said at once, and once for each copy, whether the paste or
// the word said it first.
TEST_F(IncollaProva, AKeepersLastWordIsSaidAtOnceAndNotWhatThePasteSaidAlready) {
  std::vector<std::size_t> tetti;
  int nonDati = 0;
  inc->quandoAppuntiTroppoGrandi([&](std::size_t tetto) { tetti.push_back(tetto); });
  inc->quandoAppuntiNonDati([&] { ++nonDati; });
  ASSERT_TRUE(lav->finita);
  const auto parola = [&](const piattaforma::Custodia& c) {
    lav->finita(c.id, c);
    amb.eseguiFinoAQuiete();
  };
  lav->conCustode = true;
  lav->troppoPerIlCustode = true;
  letture = {{50ms, kBersaglio, "UTF8_STRING"}};
  incolla();
  ASSERT_EQ(tetti.size(), 1u);
  parola({.id = lav->ultimaCustodia, .completa = false, .troppoGrande = true});
  EXPECT_EQ(tetti.size(), 1u);

  lav->troppoPerIlCustode = false;
  lav->copiaUtente({{"UTF8_STRING", "nuovo"}});
  incolla();
  ASSERT_EQ(nonDati, 0);
  const piattaforma::Custodia persa{.id = lav->ultimaCustodia, .completa = false, .nonDati = true};
  parola(persa);
  EXPECT_EQ(nonDati, 1);
  parola(persa);
  EXPECT_EQ(nonDati, 1);
  EXPECT_EQ(tetti.size(), 1u);
}

TEST_F(IncollaProva, PlainTextOffersOnlyTextHTMLBothAndEachReadCounts) {
  auto m = avviaIncolla({"ciao", std::nullopt, false});
  amb.eseguiFinoAQuiete();
  ASSERT_TRUE(lav->promessa());
  EXPECT_EQ(lav->elementi[0].promessi, std::vector<std::string>{"UTF8_STRING"});
  amb.completa(m);
  amb.avanza(2s);

  letture = {{20ms, kBersaglio, "text/html"}};
  auto m2 = avviaIncolla({"ciao", "<b>ciao</b>", false});
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(lav->elementi[0].promessi, (std::vector<std::string>{"UTF8_STRING", "text/html"}));
  EXPECT_EQ(lav->richiesta(kGestore, "text/html"), "<b>ciao</b>");
  auto e = amb.completa(m2);
  EXPECT_EQ(e.esito, E::incollato);
  EXPECT_DOUBLE_EQ(*e.primaLettura, 0.02);
}

}  // namespace
}  // namespace nucleo::prova
