// The settings views' models: the key editor (save, test on the virtual clock,
// remove), the formatting tab's providers, the general tab's choices and texts,
// and the history tab's count and clearing.
#include <gtest/gtest.h>

#include <filesystem>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Fondamenta/Difetti.hpp"
#include "Nucleo/Storico/StoricoSQLite.hpp"
#include "Piattaforma/Portachiavi/CodaPortachiavi.hpp"
#include "Piattaforma/Portachiavi/PortachiaviMemoria.hpp"
#include "Velanto/Impostazioni/VistaChiave.hpp"
#include "Velanto/Impostazioni/VistaFormattazione.hpp"
#include "Nucleo/Prompt/ClaudeCodeComando.hpp"
#include "Piattaforma/Apertura/Apertura.hpp"
#include "Velanto/Impostazioni/VistaGenerale.hpp"
#include "Velanto/Impostazioni/VistaStorico.hpp"
#include "tests/Fondamenta/Basi/CartellaProvvisoria.hpp"

using namespace fondamenta;
using namespace std::chrono_literals;
using velanto::VistaChiave;
using S = nucleo::Chiavi::Servizio;
namespace CF = velanto::ChiaviFornitori;

namespace {

struct ConPortachiavi : ::testing::Test {
  void SetUp() override { piattaforma::installaPortachiavi(memoria); }
  void TearDown() override { piattaforma::installaPortachiavi(nullptr); }
  std::shared_ptr<piattaforma::PortachiaviMemoria> memoria = std::make_shared<piattaforma::PortachiaviMemoria>();
};

struct Editor : ConPortachiavi {
  prova::Ambiente amb;
  std::vector<std::string> provate;
  int cambi = 0, ricariche = 0;
  std::vector<std::string> aperti;
  std::optional<CF::EsitoProva> risposta = CF::EsitoProva{std::chrono::microseconds(842600), {}};

  std::unique_ptr<VistaChiave> editor(S s) {
    VistaChiave::Collaboratori c;
    c.prova = [this](S, std::string k) -> Compito<CF::EsitoProva> {
      provate.push_back(k);
      co_await dormi(risposta->durata.value_or(1s));
      co_return *risposta;
    };
    c.alCambio = [this] { ++cambi; };
    c.ricaricaChiavi = [this] { ++ricariche; };
    c.apriIndirizzo = [this](const std::string& u) { aperti.push_back(u); };
    auto e = std::make_unique<VistaChiave>(s, c);
    appari(*e);
    return e;
  }
  // Every keychain call of the editor runs on the keychain's queue: its answer
  // is shown once the loop has run.
  void appari(VistaChiave& e) {
    e.appari();
    amb.eseguiFinoAQuiete();
  }
  void salva(VistaChiave& e) {
    e.salva();
    amb.eseguiFinoAQuiete();
  }
  void togli(VistaChiave& e) {
    e.togli();
    amb.eseguiFinoAQuiete();
  }
};

TEST_F(Editor, SavesTheTrimmedKeyAndForgetsIt) {
  auto e = editor(S::groq);
  EXPECT_EQ(e->testoPresenza(), "Manca");
  EXPECT_EQ(e->segnaposto(), "Incolla qui la chiave");
  EXPECT_FALSE(e->provaAbilitato());  // no key, empty field
  e->impostaNuova("   ");
  EXPECT_FALSE(e->salvaAbilitato());
  EXPECT_TRUE(e->provaAbilitato());  // not empty as typed
  e->impostaNuova("gsk-123 \n");
  EXPECT_TRUE(e->salvaAbilitato());
  salva(*e);
  EXPECT_EQ(memoria->leggi("velanto-groq", "velanto", false), "gsk-123");
  EXPECT_EQ(e->nuova(), "");
  EXPECT_TRUE(e->presente());
  EXPECT_EQ(e->testoPresenza(), "Nel portachiavi del desktop");
  EXPECT_EQ(e->segnaposto(), "Incolla una chiave nuova per sostituirla");
  EXPECT_EQ(cambi, 1);
  EXPECT_EQ(ricariche, 1);
  EXPECT_EQ(e->nota(), "");
  EXPECT_EQ(editor(S::gemini)->nota(), "In Europa Google chiede una chiave di un progetto con la fatturazione attiva.");
}

TEST_F(Editor, KeychainFailuresAreShownAndChangeNothing) {
  auto e = editor(S::anthropic);
  memoria->salva("velanto-anthropic", "velanto", "vecchia");
  appari(*e);
  memoria->guasta(piattaforma::ErroreSegreto(piattaforma::ErroreSegreto::kInterno, "guasto"));
  e->impostaNuova("nuova");
  salva(*e);
  EXPECT_EQ(e->esito(), "Non salvata: Archivio dei segreti del desktop: guasto (-26276)");
  EXPECT_FALSE(e->esitoRiuscito());
  EXPECT_EQ(e->nuova(), "nuova");
  togli(*e);
  EXPECT_EQ(e->esito(), "Non tolta: Archivio dei segreti del desktop: guasto (-26276)");
  EXPECT_TRUE(e->presente());
  EXPECT_EQ(cambi, 0);
  memoria->guasta(std::nullopt);
  togli(*e);
  EXPECT_FALSE(e->presente());
  EXPECT_FALSE(e->haEsito());
  EXPECT_EQ(e->nuova(), "nuova");  // a removal keeps the typed text
  EXPECT_EQ(cambi, 1);
}

TEST_F(Editor, TestsTheTypedKeyWithoutSavingItAndReportsWholeMilliseconds) {
  auto e = editor(S::anthropic);
  e->impostaNuova(" sk-digitata\n");
  e->prova();
  amb.eseguiFinoAQuiete();
  EXPECT_TRUE(e->provando());
  EXPECT_FALSE(e->provaAbilitato());
  amb.avanza(842600us);
  amb.completa(e->provaInCorso());
  EXPECT_FALSE(e->provando());
  EXPECT_EQ(provate, std::vector<std::string>{"sk-digitata"});
  EXPECT_EQ(e->esito(), "Funziona: ha risposto in 842 ms");
  EXPECT_TRUE(e->esitoRiuscito());
  EXPECT_FALSE(e->presente());
  EXPECT_EQ(memoria->quanti(), 0u);
}

TEST_F(Editor, TestsTheStoredKeyOrSaysItCannotBeRead) {
  auto e = editor(S::openai);
  e->impostaNuova("  ");
  e->prova();
  amb.completa(e->provaInCorso());
  EXPECT_EQ(e->esito(), "Velanto non riesce a leggere la chiave dal portachiavi del desktop");
  EXPECT_TRUE(provate.empty());

  memoria->salva("velanto-openai", "velanto", "sk-memorizzata\n");
  risposta = CF::EsitoProva{std::nullopt, "HTTP 401"};
  e->prova();
  amb.completa(e->provaInCorso());
  EXPECT_EQ(provate, std::vector<std::string>{"sk-memorizzata"});
  EXPECT_EQ(e->esito(), "Non funziona: HTTP 401");
  EXPECT_FALSE(e->esitoRiuscito());
  e->apriPagina();
  EXPECT_EQ(aperti, std::vector<std::string>{"https://platform.openai.com/api-keys"});
}

// A desktop keyring that does not answer: the row says so, a save says why it
// failed and keeps the typed key; once the keyring answers, the row reads it
// again. Any other failure of the presence query still reads as no key.
TEST_F(Editor, AKeyringThatDoesNotAnswerIsSaidOnTheRow) {
  using piattaforma::ErroreSegreto;
  memoria->salva("velanto-groq", "velanto", "gsk-0");
  memoria->guasta(ErroreSegreto(ErroreSegreto::kNonRisponde, "il portachiavi non risponde"));
  auto e = editor(S::groq);
  EXPECT_EQ(e->testoPresenza(), "Il portachiavi del desktop non risponde");
  e->impostaNuova("gsk-1");
  salva(*e);
  EXPECT_EQ(e->esito(), "Non salvata: Archivio dei segreti del desktop: il portachiavi non risponde (-25200)");
  EXPECT_EQ(e->testoPresenza(), "Il portachiavi del desktop non risponde");
  EXPECT_EQ(e->nuova(), "gsk-1");
  EXPECT_EQ(ricariche, 0);
  memoria->guasta(std::nullopt);
  appari(*e);
  EXPECT_EQ(e->testoPresenza(), "Nel portachiavi del desktop");
  memoria->guasta(ErroreSegreto(ErroreSegreto::kInterno, "guasto"));
  EXPECT_EQ(editor(S::gemini)->testoPresenza(), "Manca");
}

// A slow keyring takes seconds to answer the presence query: until it has, the
// row says that it is being asked, neither a key nor "Manca".
TEST_F(Editor, WhileThePresenceQueryWaitsTheRowSaysTheKeyringIsBeingAsked) {
  memoria->salva("velanto-gemini", "velanto", "AIza-1");
  VistaChiave e(S::gemini, {});
  std::vector<std::string> righe;
  QObject::connect(&e, &VistaChiave::cambiata, [&] { righe.push_back(e.testoPresenza().toStdString()); });
  e.appari();
  EXPECT_TRUE(e.inAttesa());
  EXPECT_EQ(e.testoPresenza().toStdString(), "Chiedo al portachiavi del desktop…");
  amb.eseguiFinoAQuiete();
  EXPECT_FALSE(e.inAttesa());
  EXPECT_EQ(righe, (std::vector<std::string>{"Chiedo al portachiavi del desktop…", "Nel portachiavi del desktop"}));
}

// A keyring without a default collection asks for the new keyring's password in
// a window of its own when a key is saved: the row says so until it is over. When
// the user cancels that window the key is not saved: the row says why, and the
// key stays in the field.
TEST_F(Editor, WhileTheKeyringAsksForAPasswordTheRowSaysSo) {
  for (const bool annullata : {false, true}) {
    SCOPED_TRACE(annullata ? "annullata" : "risposta");
    memoria->chiedePrimaDiSalvare(true, annullata);
    auto e = editor(S::anthropic);
    e->impostaNuova("sk-1");
    std::vector<std::string> righe;
    QObject::connect(e.get(), &VistaChiave::cambiata, [&] { righe.push_back(e->testoPresenza().toStdString()); });
    salva(*e);
    ASSERT_FALSE(righe.empty());
    EXPECT_EQ(righe.front(), "Il portachiavi del desktop chiede una password in un'altra finestra");
    EXPECT_EQ(righe.back(), annullata ? "Manca" : "Nel portachiavi del desktop");
    EXPECT_EQ(e->esito().toStdString(),
              annullata ? "Non salvata: la richiesta della password del portachiavi del desktop è stata annullata" : "");
    EXPECT_EQ(e->nuova(), annullata ? "sk-1" : "");
    EXPECT_EQ(memoria->leggi("velanto-anthropic", "velanto", false),
              annullata ? std::nullopt : std::optional<std::string>("sk-1"));
    memoria->cancella("velanto-anthropic", "velanto");
  }
  EXPECT_EQ(cambi, 1);
}

// The settings' keychain calls (the editor's presence query, save, test of the
// stored key and removal, the formatting tab's providers) never run on the main
// thread: each runs on the keychain's own queue.
struct PortachiaviSpia : piattaforma::Portachiavi {
  explicit PortachiaviSpia(std::shared_ptr<piattaforma::PortachiaviMemoria> m) : dentro(std::move(m)) {}
  void salva(const std::string& s, const std::string& a, const std::string& k) override {
    nota("salva");
    dentro->salva(s, a, k);
  }
  bool cancella(const std::string& s, const std::string& a) override {
    nota("cancella");
    return dentro->cancella(s, a);
  }
  std::optional<std::string> leggi(const std::string& s, const std::string& a, bool i) override {
    nota("leggi");
    return dentro->leggi(s, a, i);
  }
  bool esiste(const std::string& s, const std::string& a) override {
    nota("esiste");
    return dentro->esiste(s, a);
  }
  void nota(const char* chiamata) {
    chiamate.push_back(chiamata);
    if (!piattaforma::codaPortachiavi().corrente()) fuoriCoda.push_back(chiamata);
  }
  std::shared_ptr<piattaforma::PortachiaviMemoria> dentro;
  std::vector<std::string> chiamate, fuoriCoda;
};

TEST_F(Editor, EveryKeychainCallOfTheSettingsRunsOnTheKeychainsQueue) {
  auto spia = std::make_shared<PortachiaviSpia>(memoria);
  piattaforma::installaPortachiavi(spia);
  auto e = editor(S::openai);
  e->impostaNuova("sk-1");
  salva(*e);
  e->prova();
  amb.avanza(1s);
  amb.completa(e->provaInCorso());
  togli(*e);
  DifettiMemoria difetti;
  velanto::Impostazioni imp{difetti, "/nonesiste"};
  velanto::VistaFormattazione formattazione{imp, {}};
  formattazione.aggiorna();
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(spia->chiamate, (std::vector<std::string>{"esiste", "salva", "leggi", "cancella", "esiste", "esiste",
                                                       "esiste", "esiste"}));
  EXPECT_TRUE(spia->fuoriCoda.empty()) << spia->fuoriCoda.front();
}

struct Formattazione : ConPortachiavi {
  prova::Ambiente amb;  // the keychain is asked on its queue
  void aggiorna() {
    vista.aggiorna();
    amb.eseguiFinoAQuiete();
  }
  DifettiMemoria difetti;
  velanto::Impostazioni imp{difetti, "/nonesiste"};
  bool collegato = false;
  velanto::VistaFormattazione vista{imp, {nullptr, [this] { return collegato; }, {}}};
};

TEST_F(Formattazione, ProvidersFollowTheKeychainAndShowTheEffectiveChoice) {
  aggiorna();
  EXPECT_FALSE(vista.mostraChiFormatta());
  memoria->salva("velanto-anthropic", "velanto", "a");
  aggiorna();
  EXPECT_TRUE(vista.mostraChiFormatta());
  EXPECT_FALSE(vista.mostraRiserva());
  EXPECT_EQ(vista.principale(), "velanto-anthropic");

  memoria->salva("velanto-groq", "velanto", "g");
  imp.assegna("principale", "velanto-openai");  // its key is missing
  imp.assegna("riserva", "velanto-groq");
  aggiorna();
  EXPECT_EQ(vista.principale(), "velanto-groq");
  EXPECT_EQ(vista.riserva(), "velanto-anthropic");
  ASSERT_EQ(vista.candidatiRiserva().size(), 1);
  EXPECT_EQ(vista.candidatiRiserva()[0].toMap()["nome"], "Claude (Anthropic)");
  EXPECT_EQ(imp.valore("principale"), "velanto-openai");  // shown, not written

  vista.scegliRiserva("velanto-anthropic");
  EXPECT_EQ(imp.valore("riserva"), "velanto-anthropic");
}

TEST_F(Formattazione, SignInNotesAndComposedTexts) {
  EXPECT_TRUE(vista.notaAccesso());
  EXPECT_FALSE(vista.notaPrincipaleRiserva());
  collegato = true;
  EXPECT_FALSE(vista.notaAccesso());
  EXPECT_TRUE(vista.notaPrincipaleRiserva());
  imp.assegna("usaAIVelanto", false);
  EXPECT_FALSE(vista.notaAccesso());
  EXPECT_FALSE(vista.notaPrincipaleRiserva());
  EXPECT_EQ(vista.testoModelli().toStdString(),
            "Gemini e Groq usano i modelli misurati da Velanto. Per Claude e ChatGPT di serie i più rapidi "
            "(claude-haiku-4-5, "
            "gpt-5-mini): uno più grande può non stare nei 2,5 s.");
  EXPECT_TRUE(vista.testoPrompt().startsWith("Per Ctrl destro+P e i comandi a voce."));
  EXPECT_NE(vista.testoClaudeCode().toStdString().find("Velanto incolla «/velanto-prompt …» e premi Invio"),
            std::string::npos);
}

TEST_F(Formattazione, TheClaudeCodeButtonOpensThePluginLink) {
  std::vector<std::string> aperti;
  piattaforma::Apertura::installaApritore([&](const std::string& a) {
    aperti.push_back(a);
    return true;
  });
  vista.aggiungiAClaudeCode();
  piattaforma::Apertura::installaApritore(nullptr);
  EXPECT_EQ(aperti, std::vector<std::string>{nucleo::ClaudeCode::indirizzoPlugin()});
  ASSERT_EQ(aperti.size(), 1u);
  EXPECT_NE(aperti[0].find("/install-plugin"), std::string::npos) << aperti[0];
}

struct Generale : ::testing::Test {
  DifettiMemoria difetti;
  velanto::Impostazioni imp{difetti, "/nonesiste"};
  prova_basi::CartellaProvvisoria cartella;
  std::filesystem::path dir = *cartella;
  velanto::AvvioAllAccesso avvio{dir / "velanto.desktop", dir / "velanto"};
  velanto::VistaGenerale vista{imp, avvio, {}};

  static std::vector<std::string> valori(const QVariantList& l) {
    std::vector<std::string> r;
    for (const auto& v : l) r.push_back(v.toMap()["valore"].toString().toStdString());
    return r;
  }
};

TEST_F(Generale, PickersNeverOfferTheOtherModesKey) {
  auto p = valori(vista.sceltePrompt());
  EXPECT_EQ(std::vector<std::string>(p.begin(), p.begin() + 4), (std::vector<std::string>{"ctrl", "alt", "B", "G"}));
  EXPECT_EQ(std::count(p.begin(), p.end(), "P"), 1);
  auto q = valori(vista.sceltePunteggiatura());
  EXPECT_EQ(std::count(q.begin(), q.end(), "P"), 0);
  EXPECT_EQ(std::count(q.begin(), q.end(), "shift"), 1);
  EXPECT_EQ(vista.sceltePrompt()[0].toMap()["testo"], "Ctrl");

  imp.assegna("tasto", "controlloOpzione");
  imp.assegna("tastoPrompt", "shift");
  auto r = valori(vista.sceltePunteggiatura());
  EXPECT_EQ(std::count_if(r.begin(), r.end(), [](const std::string& s) { return s.size() > 1; }), 0);  // letters only
  EXPECT_EQ(std::count(r.begin(), r.end(), "K"), 0);
  EXPECT_EQ(vista.combinazionePrompt(), "Ctrl+Alt+⇧");
}

TEST_F(Generale, LetterNotesAndRowsFollowTheSettings) {
  // Default: P is a letter, Shift a modifier.
  EXPECT_EQ(vista.notaComando(), "");
  imp.assegna("tasto", "comandoDestro");
  EXPECT_EQ(vista.notaComando(),
            "Con Alt Gr la lettera del modo è di Velanto, anche in un tocco veloce: con Alt Gr+P non si scrive il "
            "carattere di Alt Gr.");
  imp.assegna("tastoPunteggiatura", "V");
  EXPECT_EQ(vista.notaComando(),
            "Con Alt Gr la lettera del modo è di Velanto, anche in un tocco veloce: con Alt Gr+P e Alt Gr+V non si "
            "scrive il carattere di Alt Gr.");
  imp.assegna("tastoPrompt", "ctrl");
  imp.assegna("tastoPunteggiatura", "alt");
  EXPECT_EQ(vista.notaComando(), "");
  EXPECT_TRUE(vista.testoTieni().startsWith("Tieni Alt Gr e aggiungi"));

  EXPECT_TRUE(vista.mostraBluetooth());
  imp.assegna("uidMicrofono", "usb-1");
  EXPECT_FALSE(vista.mostraBluetooth());
  EXPECT_EQ(imp.valore("preferisciIntegrato"), true);
  EXPECT_FALSE(vista.mostraGlobo());
}

struct StoricoTab : ::testing::Test {
  prova::Ambiente amb;  // the store's changes reach the tab on the main loop
  prova_basi::CartellaProvvisoria cartella;
  std::filesystem::path dir = *cartella / "storico";
  std::unique_ptr<nucleo::StoricoSQLite> storico;
  int ultime = 0;
  std::vector<std::string> finestre;
  int cestiniSvuotati = 0;
  velanto::VistaStorico vista{{[this] { return storico.get(); }, [this] { ++ultime; },
                               [this](const std::string& f) { finestre.push_back(f); },
                               [this] { ++cestiniSvuotati; }}};
};

TEST_F(StoricoTab, CountsClearsAndDisablesWithoutAStore) {
  vista.appari();
  EXPECT_EQ(vista.testoQuante(), "—");
  EXPECT_FALSE(vista.puoCancellare());
  vista.chiediCancellazione();
  EXPECT_FALSE(vista.conferma());

  storico = std::make_unique<nucleo::StoricoSQLite>(dir);
  for (int i = 0; i < 2; ++i) {
    nucleo::VoceStorico v;
    v.data = std::chrono::system_clock::time_point(std::chrono::hours(490000 + i));
    v.grezzo = v.finale = "ciao";
    storico->aggiungiSubito(v, std::nullopt);
  }
  vista.appari();
  EXPECT_EQ(vista.testoQuante(), "2");
  vista.chiediCancellazione();
  EXPECT_TRUE(vista.conferma());
  vista.annulla();
  EXPECT_FALSE(vista.conferma());
  EXPECT_EQ(storico->conta(), 2);
  EXPECT_EQ(cestiniSvuotati, 0);
  vista.chiediCancellazione();
  vista.cancellaTutto();
  EXPECT_EQ(cestiniSvuotati, 1);  // the trashed dictations go too
  EXPECT_FALSE(vista.conferma());
  EXPECT_EQ(vista.testoQuante(), "0");
  EXPECT_EQ(storico->conta(), 0);
  EXPECT_EQ(ultime, 1);
  vista.apriStorico();
  EXPECT_EQ(finestre, std::vector<std::string>{"storico"});
  EXPECT_EQ(vista.testoGiorni(14), "Per 14 giorni");
}

// Shown once, the count follows dictations stored and removed meanwhile.
TEST_F(StoricoTab, TheCountFollowsTheStoreWhileShown) {
  storico = std::make_unique<nucleo::StoricoSQLite>(dir);
  vista.appari();
  EXPECT_EQ(vista.testoQuante(), "0");
  nucleo::VoceStorico v;
  v.data = std::chrono::system_clock::time_point(std::chrono::hours(490000));
  v.grezzo = v.finale = "ciao";
  const auto id = *storico->aggiungiSubito(v, std::nullopt).id;
  storico->aggiungiSubito(v, std::nullopt);
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(vista.testoQuante(), "2");
  storico->elimina(id);
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(vista.testoQuante(), "1");
}

}  // namespace
