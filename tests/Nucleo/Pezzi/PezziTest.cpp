// The adapters behind the orchestrator's protocols: the key source's translation
// of the key thread's actions, the paste result and the Return after it, and the
// ordered speech preparations. Virtual clock; the key thread is never started.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "../Incolla/LavagnaMemoria.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Pezzi/Pezzi.hpp"
#include "Nucleo/Pezzi/SorgenteTap.hpp"
#include "Piattaforma/Tastiera/AscoltoTasti.hpp"
#include "sostituti/Nucleo/AccessibilitaProva.hpp"
#include "sostituti/Nucleo/PreparazioneVoceProva.hpp"

namespace nucleo {
namespace {

using namespace std::chrono_literals;
using fondamenta::Compito;
using A = AzioneTasto;
using E = EventoTasto;

// A listener that never opens: the key thread would report a missing display.
class AscoltoChiuso : public piattaforma::AscoltoTasti {
 public:
  bool apri(std::string& errore) override {
    errore = "nessun display";
    return false;
  }
  int descrittore() const override { return -1; }
  bool leggi(const std::function<void(const piattaforma::EventoTastiera&)>&) override { return false; }
  void prendi(const std::set<std::uint16_t>&) override {}
  std::optional<std::set<std::uint16_t>> premuti(
      const std::function<void(const piattaforma::EventoTastiera&)>&) override {
    return std::nullopt;
  }
  bool riarma() override { return false; }
  void chiudi() override {}
};

struct Sorgente : ::testing::Test {
  fondamenta::prova::Ambiente amb;
  std::shared_ptr<SorgenteTap> tap;
  std::shared_ptr<std::vector<E>> ricevuti = std::make_shared<std::vector<E>>();
  fondamenta::Maniglia<> lettore;

  Sorgente() {
    Tasto::Regolazioni r;
    r.ascolto = [] { return std::make_unique<AscoltoChiuso>(); };
    tap = SorgenteTap::crea(OpzioniTasto{}, r);
    auto flusso = std::make_shared<fondamenta::Flusso<E>>(tap->eventi());
    lettore = fondamenta::avvia(amb.principale(), [flusso, r = ricevuti]() -> Compito<> {
      while (auto e = co_await flusso->prossimo()) r->push_back(*e);
    });
  }
  ~Sorgente() override { lettore.annulla(); }
  std::vector<E> dopo(std::initializer_list<A> azioni) {
    ricevuti->clear();
    for (auto a : azioni) tap->ricevi(SegnaleTasto::di(a));
    amb.eseguiFinoAQuiete();
    return *ricevuti;
  }
};

TEST_F(Sorgente, TheKeyThreadsActionsBecomeTheOrchestratorsEvents) {
  const auto punteggiatura = A::modo(cervello::ModoDettatura::punteggiatura);
  struct Caso {
    const char* nome;
    std::vector<A> azioni;
    std::vector<E> eventi;
  };
  const std::vector<Caso> casi = {
      {"hold and release", {A::avvia(), A::ferma()}, {E::giu(), E::su()}},
      {"short tap", {A::avvia(), A::scarta()}, {E::giu(), E::scarta()}},
      // The double tap goes hands-free; the next press ends it as a lock toggle.
      {"double tap",
       {A::avvia(), A::scarta(), A::avvia(), A::maniLibere(), A::ferma()},
       {E::giu(), E::scarta(), E::giu(), E::blocco(), E::blocco()}},
      {"escape", {A::avvia(), A::annulla()}, {E::giu(), E::annulla()}},
      {"mode key",
       {A::avvia(), punteggiatura, A::ferma()},
       {E::giu(), E::modo(cervello::ModoDettatura::punteggiatura), E::su()}},
      // A new press forgets hands-free: its stop is a plain release.
      {"hands-free then a new press", {A::maniLibere(), A::avvia(), A::ferma()}, {E::blocco(), E::giu(), E::su()}},
      {"hands-free then cancelled", {A::maniLibere(), A::annulla(), A::ferma()}, {E::blocco(), E::annulla(), E::su()}},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    ricevuti->clear();
    for (auto a : c.azioni) tap->ricevi(SegnaleTasto::di(a));
    amb.eseguiFinoAQuiete();
    EXPECT_EQ(*ricevuti, c.eventi);
  }
}

TEST_F(Sorgente, ThePillsStopButtonEndsOnlyHandsFreeItsCancelAlwaysCancels) {
  dopo({});
  tap->terminaManiLibere();
  amb.eseguiFinoAQuiete();
  EXPECT_TRUE(ricevuti->empty());
  EXPECT_EQ(dopo({A::maniLibere()}), std::vector<E>{E::blocco()});
  ricevuti->clear();
  tap->terminaManiLibere();
  tap->terminaManiLibere();  // already ended: nothing more
  tap->annulla();
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(*ricevuti, (std::vector<E>{E::blocco(), E::annulla()}));
  // After the stop button the next release is a plain one.
  EXPECT_EQ(dopo({A::ferma()}), std::vector<E>{E::su()});
}

TEST_F(Sorgente, HealthIsKeptAndStoppingClearsTheLiveFlag) {
  SaluteTasto s;
  s.tapVivo = true;
  s.accessibilita = true;
  s.riaccensioni = 2;
  tap->ricevi(SegnaleTasto::di(s));
  EXPECT_EQ(tap->salute(), s);
  tap->ferma();
  EXPECT_FALSE(tap->salute().tapVivo);
  EXPECT_FALSE(tap->tapVivo());
}

TEST(SorgenteTapCodici, LettersGetTheirKeyModifiersNoneAndTheOrchestratorsTapLogicIsOff) {
  // No display in the unit tests: the US positions stand in (P 35, K 40).
  auto t = SorgenteTap::codiciDelLayout({TastoModo::lettera('P'), TastoModo::lettera('K')}, SceltaTasto::fn);
  EXPECT_EQ(t, (std::map<std::string, std::uint16_t>{{"P", 35}, {"K", 40}}));
  EXPECT_TRUE(SorgenteTap::codiciDelLayout({TastoModo::controllo(), TastoModo::maiuscole()}, SceltaTasto::fn).empty());
  auto r = SorgenteTap::regolazioniOrchestratore();
  EXPECT_EQ(r.sogliaTocco, fondamenta::Durata::zero());
  EXPECT_EQ(r.finestraDoppioTocco, fondamenta::Durata::zero());
  EXPECT_EQ(r.attesaVerifica, 250ms);
  EXPECT_EQ(r.margineIncolla, 150ms);
  EXPECT_EQ(r.durataMassima, 600s);
}

// The paste adapter over the real paste machinery and a clipboard in memory.
struct Inserimento : ::testing::Test {
  fondamenta::prova::Ambiente amb;
  std::shared_ptr<prova::LavagnaMemoria> lav = std::make_shared<prova::LavagnaMemoria>();
  bool letto = true;
  std::vector<fondamenta::Istante> invii;
  fondamenta::Istante comando{};
  // The accessibility of the application in front, and its listening's pauses alive at the shortcut.
  std::shared_ptr<prova::AccessibilitaProva> ax = std::make_shared<prova::AccessibilitaProva>();
  int pauseAlComando = -1;
  std::shared_ptr<InseritoreAppunti> ins;

  Inserimento() {
    lav->copiaUtente({{"UTF8_STRING", "vecchio"}});
    auto inc = std::make_shared<Incolla>(
        lav, TempiIncolla{}, [] { return false; },
        [this]() -> std::optional<Incolla::Pressione> {
          comando = amb.adesso();
          pauseAlComando = *ax->sospensioniVive;
          if (letto) fondamenta::servizioTempo().programma(amb.adesso() + 30ms, [this] { lav->richiesta(7); });
          return Incolla::Pressione{55, 7};
        },
        [this] { invii.push_back(amb.adesso()); });
    ins = std::make_shared<InseritoreAppunti>(inc, lav);
  }
  EsitoIncolla incolla(bool poiInvio) {
    auto m = fondamenta::avvia(amb.principale(), [i = ins, poiInvio]() -> Compito<EsitoIncolla> {
      auto compito = i->incolla(cervello::DaIncollare{"ciao", std::nullopt, poiInvio});
      co_return co_await std::move(compito);
    });
    return amb.completa(m);
  }
};

TEST_F(Inserimento, ReadByTheTargetIsPastedAndReturnFollowsEightyMillisecondsLaterWhenAsked) {
  EXPECT_EQ(incolla(false), EsitoIncolla::incollato);
  EXPECT_TRUE(invii.empty());
  amb.avanza(2s);
  EXPECT_EQ(incolla(true), EsitoIncolla::incollato);
  ASSERT_EQ(invii.size(), 1u);
  // The receipt comes at the read (30 ms after the shortcut), Return 80 ms after it.
  EXPECT_EQ(invii[0] - comando, 30ms + InseritoreAppunti::pausaInvio);
}

TEST_F(Inserimento, NotReadIsOnlyCopiedAndNoReturnIsPressed) {
  letto = false;
  EXPECT_EQ(incolla(true), EsitoIncolla::soloCopiato);
  EXPECT_TRUE(invii.empty());
}

// The shortcut goes to a Qt WebEngine application with the accessibility
// listening paused from before it until the user's clipboard is back (600 ms
// after it, the target having read at 30 ms); any other application gets none.
TEST_F(Inserimento, AQtWebEngineApplicationGetsTheShortcutWithListeningPausedUntilTheClipboardIsBack) {
  for (const bool qtWebEngine : {true, false}) {
    SCOPED_TRACE(qtWebEngine ? "Qt WebEngine" : "altra applicazione");
    ax = std::make_shared<prova::AccessibilitaProva>();
    std::optional<fondamenta::Istante> ripresa;
    ax->allaRipresa = [&] { ripresa = amb.adesso(); };
    auto fonte = FonteApp{.primoPiano = [] { return AppAttiva{.bundleID = "qml", .pid = 4242}; },
                          .perPid = {},
                          .conQtWebEngine = [qtWebEngine](std::int32_t pid) { return qtWebEngine && pid == 4242; }};
    ins = std::make_shared<InseritoreAppunti>(ins->motore(), lav, std::make_shared<Contesto>(ax, fonte, nullptr));
    EXPECT_EQ(incolla(false), EsitoIncolla::incollato);
    EXPECT_EQ(pauseAlComando, qtWebEngine ? 1 : 0);
    EXPECT_FALSE(ripresa) << "la pausa finisce con la ricevuta";
    amb.avanza(2s);
    EXPECT_EQ(lav->dati("UTF8_STRING"), "vecchio");
    EXPECT_EQ(*ax->sospensioniVive, 0);
    if (qtWebEngine) {
      EXPECT_EQ(ax->sospesoPer, std::vector<std::int32_t>{4242});
      ASSERT_TRUE(ripresa);
      EXPECT_EQ(*ripresa - comando, 600ms);
    } else {
      EXPECT_TRUE(ax->sospesoPer.empty());
    }
  }
}

// Whether the application in front runs Qt WebEngine is learnt beside the
// snapshot at a dictation's start, once per window in front: the pastes into
// that window then look up no application and read no process's libraries
// before the shortcut, and are paused as before, twice over when the second
// comes while the first's pause lasts; a window no snapshot saw is looked up at
// its first paste only.
TEST_F(Inserimento, TheQtWebEngineAnswerIsLearntAtTheSnapshotAndThePastesIntoThatWindowAskNoMore) {
  int applicazioni = 0, librerie = 0;
  std::uint32_t finestra = 0x400001;
  auto fonte = FonteApp{.primoPiano =
                            [&] {
                              ++applicazioni;
                              return AppAttiva{.bundleID = "qml",
                                               .pid = finestra == 0x400001 ? 4242 : 4343,
                                               .finestra = finestra};
                            },
                        .perPid = {},
                        .conQtWebEngine =
                            [&](std::int32_t) {
                              ++librerie;
                              return true;
                            },
                        .finestraDavanti = [&] { return std::optional<std::uint32_t>(finestra); }};
  auto contesto = std::make_shared<Contesto>(ax, fonte, nullptr);
  ins = std::make_shared<InseritoreAppunti>(ins->motore(), lav, contesto);
  ax->fidata_ = false;  // the snapshot reads the application in front alone
  amb.completa(fondamenta::avvia(amb.principale(), [contesto]() -> Compito<FotoContesto> {
    auto foto = contesto->fotografa(Contesto::tettoPredefinito);
    co_return co_await std::move(foto);
  }));
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(applicazioni, 1);
  EXPECT_EQ(librerie, 1);

  EXPECT_EQ(incolla(false), EsitoIncolla::incollato);
  EXPECT_EQ(pauseAlComando, 1);
  amb.avanza(2s);
  // Two on their way at once: the first's pause lasts until its clipboard is back.
  auto avviato = [&] {
    return fondamenta::avvia(amb.principale(), [i = ins]() -> Compito<EsitoIncolla> {
      auto compito = i->incolla(cervello::DaIncollare{"ciao", std::nullopt, false});
      co_return co_await std::move(compito);
    });
  };
  auto primo = avviato(), secondo = avviato();
  EXPECT_EQ(amb.completa(primo), EsitoIncolla::incollato);
  EXPECT_EQ(amb.completa(secondo), EsitoIncolla::incollato);
  EXPECT_EQ(pauseAlComando, 2);
  amb.avanza(2s);
  EXPECT_EQ(*ax->sospensioniVive, 0);
  EXPECT_EQ(ax->sospesoPer, (std::vector<std::int32_t>{4242, 4242, 4242}));
  EXPECT_EQ(applicazioni, 1) << "a paste looked up the application in front";
  EXPECT_EQ(librerie, 1) << "a paste read the libraries of a process";

  finestra = 0x500001;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(incolla(false), EsitoIncolla::incollato);
    EXPECT_EQ(pauseAlComando, 1);
    amb.avanza(2s);
  }
  EXPECT_EQ(ax->sospesoPer.back(), 4343);
  EXPECT_EQ(applicazioni, 2);
  EXPECT_EQ(librerie, 2);
}

TEST_F(Inserimento, CopyLeavesTheTextOnTheClipboard) {
  {
    fondamenta::SuEsecutore su(&amb.principale());
    ins->copia("da copiare");
  }
  // Written on the clipboard's own thread.
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(lav->altrove, 0);
  EXPECT_EQ(lav->dati("UTF8_STRING"), "da copiare");
}

struct Preparazioni : ::testing::Test {
  fondamenta::prova::Ambiente amb;
  std::shared_ptr<fondamenta::MemoriaRegistro> registro = std::make_shared<fondamenta::MemoriaRegistro>();
  std::shared_ptr<fondamenta::DestinazioneRegistro> prima = fondamenta::installaDestinazioneRegistro(registro);
  ~Preparazioni() override { fondamenta::installaDestinazioneRegistro(prima); }

  static std::shared_ptr<prova::PreparazioneVoceProva> passo(std::string messaggio,
                                                             std::optional<std::string> errore = std::nullopt,
                                                             bool pronta = false) {
    auto p = std::make_shared<prova::PreparazioneVoceProva>();
    p->passi = {{std::move(messaggio), 1.0}};
    p->errore = std::move(errore);
    p->giaPronta = pronta;
    return p;
  }
  std::vector<std::string> prepara(PreparazioniVoce& p) {
    auto messaggi = std::make_shared<std::vector<std::string>>();
    auto m = fondamenta::avvia(amb.principale(), [&p, messaggi]() -> Compito<> {
      auto compito = p.prepara([messaggi](AvanzamentoVoce a) { messaggi->push_back(a.messaggio); });
      co_await std::move(compito);
    });
    amb.attendiFine(m);
    if (auto e = m.stato()->errore()) messaggi->push_back("fallita");
    return *messaggi;
  }
  bool pronta(PreparazioniVoce& p) {
    return amb.completa(fondamenta::avvia(amb.principale(), [&p]() -> Compito<bool> {
      auto compito = p.pronta();
      co_return co_await std::move(compito);
    }));
  }
};

TEST_F(Preparazioni, NeededStepsRunInOrderAndTheFirstFailureStopsEverything) {
  PreparazioniVoce p({passo("uno"), passo("due", "rotta"), passo("tre")}, {passo("facoltativa")});
  EXPECT_EQ(prepara(p), (std::vector<std::string>{"uno", "due", "fallita"}));
}

TEST_F(Preparazioni, AnOptionalFailureIsLoggedAndTheNextOneRuns) {
  PreparazioniVoce p({passo("necessaria")}, {passo("a", "niente rete"), passo("b")});
  EXPECT_EQ(prepara(p), (std::vector<std::string>{"necessaria", "a", "b"}));
  bool trovata = false;
  for (const auto& r : registro->righe())
    trovata |= r.messaggio == "preparazione facoltativa non riuscita: niente rete";
  EXPECT_TRUE(trovata);
}

TEST_F(Preparazioni, ReadyAsksOnlyTheNeededOnesAndAnEmptyListIsReady) {
  PreparazioniVoce vuota({}, {});
  EXPECT_TRUE(pronta(vuota));
  PreparazioniVoce tutte({passo("a", std::nullopt, true), passo("b", std::nullopt, true)}, {passo("c")});
  EXPECT_TRUE(pronta(tutte));
  PreparazioniVoce una({passo("a", std::nullopt, true), passo("b")}, {});
  EXPECT_FALSE(pronta(una));
}

}  // namespace
}  // namespace nucleo
