// What the app state wires beyond dictation itself, through its own start-up and
// settings: the product's AI leading the chain while signed in (and leaving it
// when suspended), the transforms of the selection on Ctrl+Alt+digit and the
// automatic one followed as its file changes, the project lexicon's hooks, the
// resting pill and its signature, the muting's reports, the shutdown and
// switch-off of the woken accessibility trees, and the user's clipboard kept
// safe from the recording's start.
#include <chrono>
#include <fstream>
#include <thread>

#include "BancoStato.hpp"
#include "Cervello/Prompt/Trasformazioni.hpp"
#include "Fondamenta/FileAtomico.hpp"
#include "Fondamenta/Json.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Nucleo/LLM/AIVelanto.hpp"
#include "Nucleo/PannelloPillola/PillolaOnda.hpp"
#include "Nucleo/Glossario/FileGlossario.hpp"
#include "Nucleo/Prompt/ProponiPromptSelezione.hpp"
#include "Velanto/Cestino/CestinoApp.hpp"
#include "Velanto/Hub/PagineHub.hpp"
#include "Velanto/Hub/VistaTrasformazioni.hpp"
#include "Velanto/Hub/SceltaFile.hpp"
#include "tests/sostituti/Nucleo/SessioneAccountProva.hpp"

namespace prova_stato {
namespace {

void scrivi(const std::filesystem::path& file, const std::string& testo) {
  std::ofstream(file, std::ios::binary) << testo;
}

std::string rispostaAnthropic(const std::string& testo) {
  return fondamenta::Json::scrivi({{"content", {{{"type", "text"}, {"text", testo}}}}, {"stop_reason", "end_turn"}});
}

const std::string kDettato = "allora domani mattina mandiamo il rapporto al cliente e poi ne parliamo con calma";

struct Cablaggio : BancoStato {
  // Plain notices and those with a tap action, in order.
  std::vector<std::string> avvisi() const {
    std::vector<std::string> r;
    for (const auto& st : pillola->stati)
      if (st) {
        if (auto* a = st->come<nucleo::StatoPillola::Avviso>()) r.push_back(a->testo);
        if (auto* t = st->come<nucleo::StatoPillola::DaToccare>()) r.push_back(t->testo);
      }
    return r;
  }
  std::shared_ptr<prova_account::CustodeMemoria> custode = std::make_shared<prova_account::CustodeMemoria>();
  std::shared_ptr<prova_account::SessioneFinta> proxy = std::make_shared<prova_account::SessioneFinta>();

  ~Cablaggio() override {
    // The account's rounds end before the history store they read goes.
    if (account) account->ferma();
    amb.eseguiFinoAQuiete();
    sottoscrizioni.clear();
    stato.reset();
    amb.eseguiFinoAQuiete();
    account.reset();
  }
  // A signed-in account (a refresh token is stored) on the scripted server.
  void collega() {
    custode->token = "rt";
    auto servizio = std::make_shared<nucleo::ServizioAccount>(
        nucleo::ServizioAccount::Configurazione{"https://api.prova", "https://sito.prova"}, custode, proxy, "Portatile",
        "1.0", std::nullopt);
    account = nucleo::AccountApp::crea({servizio, "https://sito.prova", *cartella / "account",
                                        [](const std::string&, std::function<void(int)>) { return false; }});
  }
  void imposta(const char* nome, const nlohmann::json& v) {
    stato->impostazioni().assegna(nome, v);
    amb.eseguiFinoAQuiete();
  }
  std::string nomeAI() const { return nucleo::AIVelanto::nomeMotore(); }
};

// Provider keys are left out here: their clients run a real network session,
// which the virtual clock cannot drive.
TEST_F(Cablaggio, SignedInWithTheSwitchOnTheProductsAILeadsTheChainAndTheLongJobs) {
  collega();
  auto& s = avvia();
  EXPECT_TRUE(s.aiNellaCatena());
  EXPECT_EQ(s.formattatori(), (std::vector<std::string>{"AI di Velanto"}));
  ASSERT_TRUE(s.clienteAI());
  EXPECT_EQ(s.clienteAI()->motore(), nomeAI());  // the long jobs go through it too
  // Switched off: the user's providers alone, here none.
  imposta("usaAIVelanto", false);
  EXPECT_FALSE(s.aiNellaCatena());
  EXPECT_TRUE(s.formattatori().empty());
  EXPECT_FALSE(s.clienteAI());
  imposta("usaAIVelanto", true);
  EXPECT_EQ(s.formattatori(), (std::vector<std::string>{"AI di Velanto"}));
}

// The transforms page's missing-key warning, as the hub builds it, follows the
// providers while the page is open.
TEST_F(Cablaggio, TheTransformsPagesKeyWarningFollowsTheProviders) {
  collega();
  stato = velanto::StatoApp::crea(componenti(), difetti, {dati}, desktop());
  EXPECT_FALSE(stato->chiaviLette()) << "the keyring is read off the main loop";
  amb.eseguiFinoAQuiete();
  EXPECT_TRUE(stato->chiaviLette());
  auto pagina = velanto::PagineHub::transforms(stato);
  int cambi = 0;
  QObject::connect(pagina.get(), &velanto::VistaTrasformazioni::cambiata, [&] { ++cambi; });
  EXPECT_FALSE(pagina->senzaAI());
  imposta("usaAIVelanto", false);
  EXPECT_TRUE(pagina->senzaAI());
  EXPECT_GE(cambi, 1);
  const int prima = cambi;
  imposta("usaAIVelanto", true);
  EXPECT_FALSE(pagina->senzaAI());
  EXPECT_GT(cambi, prima);
}

TEST_F(Cablaggio, SignedOutTheProductsAIStaysOutWhateverTheSwitch) {
  auto& s = avvia();
  EXPECT_FALSE(s.aiVelanto());
  EXPECT_FALSE(s.aiNellaCatena());
  EXPECT_TRUE(s.formattatori().empty());
  EXPECT_FALSE(s.clienteAI());
}

TEST_F(Cablaggio, ADictationIsFormattedThroughTheProxyAndItsSuspensionIsSaidAndDropsIt) {
  collega();
  proxy->risposte["/v1/ai/messaggi"] = rispostaAnthropic("Domani mattina mandiamo il rapporto al cliente.");
  motore->testo = kDettato;
  auto& s = avvia();
  EXPECT_EQ(s.formattatori(), (std::vector<std::string>{"AI di Velanto"}));
  detta();
  ASSERT_FALSE(s.ultime().empty());
  EXPECT_EQ(fondamenta::testo::rifila(s.ultime().front().finale), "Domani mattina mandiamo il rapporto al cliente.");
  EXPECT_EQ(s.ultime().front().motoreFormattazione, nomeAI());
  EXPECT_EQ(proxy->conta("/v1/ai/messaggi"), 1u);

  // The server switches it off: said once, in the user's words, and the chain goes on without it.
  proxy->stati["/v1/ai/messaggi"] = 503;
  proxy->risposte["/v1/ai/messaggi"] = R"({"error":{"codice":"ai_spenta"}})";
  detta();
  EXPECT_EQ(conta(avvisi(), "L'AI di Velanto non è disponibile: si usano le sole regole"), 1);
  EXPECT_FALSE(s.aiNellaCatena());
  EXPECT_TRUE(s.formattatori().empty());
  detta();
  EXPECT_EQ(proxy->conta("/v1/ai/messaggi"), 2u);  // nothing more is sent while suspended
}

// The transforms file of the data folder, with one transform on the digit 3.
void scriviTrasformazioni(const std::filesystem::path& dati, const std::string& istruzioni) {
  std::filesystem::create_directories(dati);
  fondamenta::FileAtomico::scrivi(dati / "trasformazioni.json",
                                  cervello::Trasformazioni::codifica({{"formale", "Formale", "", istruzioni, 3},
                                                                      {"polish", "Rifinisci", "", "Rifinisci.", 1}}));
}

TEST_F(Cablaggio, TheDigitChordRunsItsTransformOnTheSelectionThroughTheLongJobClient) {
  collega();
  scriviTrasformazioni(dati, "Rendi il testo formale.");
  proxy->risposte["/v1/ai/messaggi"] = rispostaAnthropic("Gentile cliente, le invio il rapporto.");
  auto campo = nucleo::prova::nodo();
  campo->testoSelezionato = "ecco il rapporto";
  campo->selezione = piattaforma::IntervalloTesto{0, 16};
  ax->fuoco = campo;
  avvia();
  ASSERT_TRUE(tasti->pressione);

  tasti->pressione(7);  // no transform on 7: nothing
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(proxy->conta("/v1/ai/messaggi"), 0u);

  pillola->stati.clear();
  tasti->pressione(3);
  amb.avanza(5s);
  ASSERT_EQ(proxy->conta("/v1/ai/messaggi"), 1u);
  const auto& corpo = proxy->corpi.back();
  EXPECT_NE(corpo.find("Rendi il testo formale."), std::string::npos);
  EXPECT_NE(corpo.find("ecco il rapporto"), std::string::npos);
  ASSERT_FALSE(pillola->stati.empty());
  ASSERT_TRUE(pillola->stati.front());
  EXPECT_TRUE(pillola->stati.front()->e<nucleo::StatoPillola::Elabora>());
  for (const auto& st : pillola->stati) EXPECT_FALSE(st && st->e<nucleo::StatoPillola::Errore>());

  // Suspended, the chord does nothing.
  stato->impostaSospesa(true);
  tasti->pressione(3);
  amb.avanza(5s);
  EXPECT_EQ(proxy->conta("/v1/ai/messaggi"), 1u);
}

TEST_F(Cablaggio, WithoutAnyModelTheTransformSaysAKeyIsNeeded) {
  scriviTrasformazioni(dati, "Rendi il testo formale.");
  avvia();
  tasti->pressione(3);
  amb.avanza(1s);
  ASSERT_FALSE(pillola->stati.empty());
  ASSERT_TRUE(pillola->stati.front());
  auto* e = pillola->stati.front()->come<nucleo::StatoPillola::Errore>();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->testo, "Serve una chiave AI (Impostazioni › Formattazione)");
}

TEST_F(Cablaggio, TheAutomaticTransformIsResolvedFromTheFileAndFollowsItsChanges) {
  auto& s = avvia();
  EXPECT_FALSE(s.orchestratore()->impostazioni.trasformazioneAutomatica);
  imposta("idTrasformazioneAutomatica", "polish");  // a built-in, with no file yet
  ASSERT_TRUE(s.orchestratore()->impostazioni.trasformazioneAutomatica);
  EXPECT_EQ(s.orchestratore()->impostazioni.trasformazioneAutomatica->scorciatoia, 1);
  imposta("idTrasformazioneAutomatica", "nessuna");
  EXPECT_FALSE(s.orchestratore()->impostazioni.trasformazioneAutomatica);

  imposta("idTrasformazioneAutomatica", "formale");
  EXPECT_FALSE(s.orchestratore()->impostazioni.trasformazioneAutomatica);
  // Written by hand while the app runs: the watch resolves it again, within a bounded wait.
  scriviTrasformazioni(dati, "Rendi il testo formale.");
  const auto scadenza = std::chrono::steady_clock::now() + 10s;
  auto& automatica = s.orchestratore()->impostazioni.trasformazioneAutomatica;
  while (!automatica && std::chrono::steady_clock::now() < scadenza) {
    amb.eseguiFinoAQuiete();
    std::this_thread::yield();
  }
  ASSERT_TRUE(automatica);
  EXPECT_EQ(automatica->istruzioni, "Rendi il testo formale.");
}

TEST_F(Cablaggio, TheProjectLexiconHooksFollowTheTwoSwitches) {
  auto& s = avvia();
  auto& f = s.orchestratore()->fornitori;
  ASSERT_TRUE(s.lessico());
  struct Caso {
    bool vibe, tag, arricchisci, nomi;
  };
  for (auto c : {Caso{true, true, true, true}, Caso{true, false, true, false}, Caso{false, true, false, false},
                 Caso{false, false, false, false}}) {
    SCOPED_TRACE(std::to_string(c.vibe) + std::to_string(c.tag));
    imposta("tagFile", c.tag);
    imposta("vibeCoding", c.vibe);
    EXPECT_EQ(static_cast<bool>(f.arricchisci), c.arricchisci);
    EXPECT_EQ(static_cast<bool>(f.nomiFilePerTag), c.nomi);
  }
  imposta("vibeCoding", true);
  // Outside a code editor the context comes back as it was.
  cervello::ContestoDettatura contesto;
  contesto.bundleID = "org.prova.Note";
  auto arricchito = completa(f.arricchisci(contesto));
  EXPECT_EQ(arricchito.bundleID, contesto.bundleID);
  EXPECT_TRUE(arricchito.terminiProgetto.empty());
}

// The real pill driver over a panel in memory.
struct PannelloProva : nucleo::PannelloPillola {
  bool visto = false;
  double a = 1;
  nucleo::Rettangolo c{0, 0, 380, 54};
  bool visibile() const override { return visto; }
  double alfa() const override { return a; }
  void impostaAlfa(double v) override { a = v; }
  void animaAlfa(double verso, fondamenta::Durata) override { a = verso; }
  void ordinaDavanti() override { visto = true; }
  void ordinaFuori() override { visto = false; }
  void ignoraMouse(bool) override {}
  nucleo::Rettangolo cornice() const override { return c; }
  void impostaCornice(const nucleo::Rettangolo& r) override { c = r; }
};
struct SchermoProva : nucleo::Desktop {
  std::vector<nucleo::Schermo> schermi() const override { return {{"DP-1", {0, 0, 1280, 800}, {0, 40, 1280, 760}}}; }
  std::optional<nucleo::Rettangolo> finestraAttiva() const override { return std::nullopt; }
  nucleo::Punto puntatore() const override { return {10, 10}; }
};

struct PillolaApp : Cablaggio {
  std::shared_ptr<nucleo::PillolaOnda> onda = nucleo::PillolaOnda::crea(
      std::make_shared<nucleo::LivelliOnda>(), std::make_shared<SchermoProva>(),
      [](std::weak_ptr<nucleo::PillolaOnda>) { return std::make_unique<PannelloProva>(); });
  velanto::StatoApp& avviaConOnda() {
    auto c = componenti();
    c.pillola = onda;
    stato = velanto::StatoApp::crea(std::move(c), difetti, {dati}, desktop());
    amb.eseguiFinoAQuiete();
    return *stato;
  }
};

TEST_F(PillolaApp, AClickOnTheRestingPillStartsAndEndsHandsFreeDictation) {
  auto& s = avviaConOnda();
  ASSERT_TRUE(onda->modello().suRiposo());
  onda->modello().suRiposo()();
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(s.statoDettatura(), velanto::StatoDettatura::registra(true));
  amb.avanza(1s);
  onda->modello().suRiposo()();
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(s.statoDettatura(), velanto::StatoDettatura::di(velanto::StatoDettatura::Caso::elabora));
  amb.avanza(10s);
  EXPECT_EQ(s.statoDettatura(), velanto::StatoDettatura::di(velanto::StatoDettatura::Caso::pronta));
  // While suspended the click does nothing.
  s.impostaSospesa(true);
  onda->modello().suRiposo()();
  amb.eseguiFinoAQuiete();
  EXPECT_FALSE(registratore->registra);
}

TEST_F(PillolaApp, TheSignatureFollowsItsSetting) {
  difetti.imposta(fondamenta::Chiave<bool>{"firmaInPillola", false}, true);
  auto& s = avviaConOnda();
  EXPECT_TRUE(onda->firma());
  s.impostazioni().assegna("firmaInPillola", false);
  EXPECT_FALSE(onda->firma());
  s.impostazioni().assegna("firmaInPillola", true);
  EXPECT_TRUE(onda->firma());
}

// The muting over outputs and players in memory.
struct MutoApp : Cablaggio {
  std::shared_ptr<prova_uscite::ComandiProva> lettori = std::make_shared<prova_uscite::ComandiProva>();
  velanto::StatoApp& avviaConLettori() {
    auto d = desktop();
    d.musica = [u = usciteMusica, l = lettori](std::filesystem::path f) {
      return nucleo::MusicaMuta::crea(u, l, nullptr, std::move(f), {}, 100, true, true);
    };
    stato = velanto::StatoApp::crea(componenti(), difetti, {dati}, std::move(d));
    amb.eseguiFinoAQuiete();
    return *stato;
  }
  // One dictation whose recording lasts long enough for the muting to look.
  void dettaLunga() {
    premi();
    amb.avanza(1s);
    rilascia();
    amb.avanza(10s);
  }
};

TEST_F(MutoApp, AnOutputThatCannotBeMutedIsSaidOnceAndItsTapTurnsOnMutingTheApplications) {
  usciteMusica->predefinita = "hdmi";
  usciteMusica->uscite["hdmi"];  // neither mute nor volume
  usciteMusica->suonano = std::vector<piattaforma::ProcessoCheSuona>{{4242, "lettore", false}};
  auto& s = avviaConLettori();
  dettaLunga();
  dettaLunga();
  const std::string testo = "La musica non si è silenziata su questa uscita: tocca qui per sistemare";
  EXPECT_EQ(conta(avvisi(), testo), 1);
  // The notice's tap action.
  ASSERT_FALSE(s.impostazioni().vero("silenziaApp"));
  s.silenziaAncheApp();
  amb.eseguiFinoAQuiete();
  EXPECT_TRUE(s.impostazioni().vero("silenziaApp"));
  EXPECT_TRUE(s.musica()->app());
  EXPECT_EQ(avvisi().back(), "Fatto: dalla prossima dettatura la musica si silenzia anche qui");
}

TEST_F(MutoApp, APlayerOnAnotherDeviceIsSaidOnceWithTheWayToPauseIt) {
  usciteMusica->predefinita = "casse";
  usciteMusica->uscite["casse"].muto = {{0, 0.0f}};
  lettori->suonano = {{piattaforma::AppMusicale{"org.mpris.MediaPlayer2.radio", "Radio", "org.mpris.radio"}, 777}};
  auto& s = avviaConLettori();
  s.impostazioni().assegna("pausaAltrove", false);
  dettaLunga();
  dettaLunga();
  const std::string testo =
      "Radio suona su un altro dispositivo e non si silenzia: tocca qui per metterla in pausa quando detti";
  EXPECT_EQ(conta(avvisi(), testo), 1);
  s.pausaAncheAltrove(lettori->suonano.front().first);
  amb.eseguiFinoAQuiete();
  EXPECT_TRUE(s.impostazioni().vero("pausaAltrove"));
  EXPECT_EQ(avvisi().back(), "Fatto: dalla prossima dettatura Radio va in pausa e poi riparte");
  dettaLunga();
  EXPECT_EQ(conta(lettori->comandi, "pausa Radio"), 1);
}

TEST_F(Cablaggio, SwitchingWebFieldsOffPutsTheWokenTreesBack) {
  difetti.imposta(fondamenta::Chiave<bool>{"campiWeb", false}, true);
  auto& s = avvia();
  s.componenti().albero->sveglia(
      nucleo::AppAttiva{.bundleID = "com.google.Chrome", .nome = "Chrome", .pid = 77, .percorso = std::nullopt});
  amb.eseguiFinoAQuiete();
  ASSERT_EQ(ax->accensioni, std::vector<bool>{true});
  imposta("campiWeb", false);
  EXPECT_EQ(ax->accensioni, (std::vector<bool>{true, false}));
  EXPECT_FALSE(s.componenti().albero->attivo());
}

TEST_F(Cablaggio, ShutdownStopsTheProposalsWatch) {
  auto& s = avvia();
  auto proponi = std::dynamic_pointer_cast<nucleo::ProponiPromptSelezione>(s.orchestratore()->proponiPrompt());
  ASSERT_TRUE(proponi);
  proponi->aSchermo = true;
  completa(s.chiudi());
  EXPECT_TRUE(s.chiusa());
  EXPECT_FALSE(proponi->aSchermo);
}

// The user's clipboard is photographed and kept safe while the key is still held
// (on a desktop without a clipboard manager, a keeper of the platform's takes it
// then, off the main thread): the paste writes over it without asking again, and
// the keeper puts it back.
TEST_F(Cablaggio, TheUsersClipboardIsKeptSafeFromTheRecordingsStartNotAtThePaste) {
  lavagna->conCustode = true;
  avvia();
  lavagna->copiaUtente({{"UTF8_STRING", "Testo dell'utente"}});
  premi();
  amb.eseguiFinoAQuiete();
  ASSERT_EQ(lavagna->fotografie, 1);
  ASSERT_TRUE(lavagna->custodita);
  EXPECT_EQ(lavagna->custodita->elementi,
            (std::vector<std::vector<piattaforma::TipoDati>>{{{"UTF8_STRING", "Testo dell'utente", {}}}}));
  const int scritte = lavagna->scritture;
  amb.avanza(1s);
  rilascia();
  amb.avanza(10s);
  EXPECT_GE(lavagna->scritture, scritte + 2) << "il dettato non è stato incollato e rimesso";
  EXPECT_EQ(lavagna->fotografie, 1);
  EXPECT_EQ(lavagna->restituite, std::vector<std::uint64_t>{1});
  EXPECT_EQ(lavagna->dati("UTF8_STRING"), "Testo dell'utente");
  EXPECT_EQ(lavagna->altrove, 0) << "gli appunti toccati dal filo principale";
}

// What the user had copied was larger than its keeper holds: the dictation is
// pasted all the same, and the pill says afterwards that it did not come back whole.
// The pill names the limit that left the user's copy out: a keeper's 256 MB, or
// without a keeper the app's own 10 MB; or says its owner did not give it whole.
TEST_F(Cablaggio, AClipboardThatCannotComeBackWholeIsSaidOnThePillAfterTheDictation) {
  avvia();
  struct Caso {
    bool custode;
    std::string copiato;
    bool muto;
    const char* avviso;
  };
  const Caso casi[] = {
      {true, "Testo dell'utente", false,
       "Quello che avevi copiato superava i 256 MB che Velanto tiene da parte: negli appunti non è tornato intero."},
      {false, std::string(11'000'000, 'x'), false,
       "Quello che avevi copiato superava i 10 MB che Velanto tiene da parte: negli appunti non è tornato intero."},
      {false, "Testo dell'utente", true,
       "Quello che avevi copiato non è tornato intero negli appunti: il programma che lo teneva non l'ha dato "
       "tutto."},
  };
  for (const auto& caso : casi) {
    SCOPED_TRACE(caso.avviso);
    lavagna->conCustode = caso.custode;
    lavagna->troppoPerIlCustode = caso.custode;
    lavagna->muto = caso.muto;
    lavagna->copiaUtente({{"UTF8_STRING", caso.copiato}});
    const auto prima = avvisi();
    const int scritte = lavagna->scritture;
    premi();
    amb.avanza(1s);
    rilascia();
    amb.avanza(10s);
    EXPECT_GT(lavagna->scritture, scritte) << "il dettato non è stato incollato";
    const auto a = avvisi();
    EXPECT_EQ(std::count(a.begin(), a.end(), caso.avviso) - std::count(prima.begin(), prima.end(), caso.avviso), 1)
        << ::testing::PrintToString(a);
  }
}

}  // namespace
}  // namespace prova_stato

namespace prova_stato {
namespace {

// The personal glossary and snippets pages (the hub's, and the settings window's
// tabs) as the running app makes their models over its state.
struct Schede : Cablaggio {
  std::unique_ptr<velanto::VistaGlossarioPersonale> glossario;
  std::unique_ptr<velanto::VistaSnippetHub> snippet;
  void apri() {
    avvia();
    glossario = velanto::PagineHub::glossarioPersonale(stato);
    snippet = std::make_unique<velanto::VistaSnippetHub>(velanto::PagineHub::collaboratoriSnippet(stato));
    glossario->carica();
    snippet->carica();
  }
  bool nelGlossario(const std::string& termine) {
    const auto& g = stato->glossario();
    return std::any_of(g.begin(), g.end(), [&](const cervello::VoceGlossario& v) { return v.termine == termine; });
  }
  void importaSnippet(const std::filesystem::path& f) { snippet->importaLetto(velanto::SceltaFile::leggi(f)); }
};

TEST_F(Schede, ATermAddedOrImportedReachesTheDictationGlossaryAndRemovingItTakesItAway) {
  apri();
  EXPECT_FALSE(glossario->aggiungi("  ", "x", false));
  EXPECT_TRUE(glossario->personali().empty());
  ASSERT_TRUE(glossario->aggiungi(" Kubernetes ", "cuba netis, kuber netes ,", false));
  amb.eseguiFinoAQuiete();
  ASSERT_EQ(glossario->personali().size(), 1u);
  EXPECT_EQ(glossario->personali()[0].termine, "Kubernetes");
  EXPECT_EQ(glossario->personali()[0].varianti, (std::vector<std::string>{"cuba netis", "kuber netes"}));
  EXPECT_TRUE(nelGlossario("Kubernetes"));
  // The same term again adds its new variants to the entry.
  ASSERT_TRUE(glossario->aggiungi("kubernetes", "cubo", false));
  ASSERT_EQ(glossario->personali().size(), 1u);
  EXPECT_EQ(glossario->personali()[0].varianti, (std::vector<std::string>{"cuba netis", "kuber netes", "cubo"}));

  auto csv = *cartella / "termini.csv";
  scrivi(csv, "termine,varianti\nVelanto,vela nto\n,senza termine\n");
  glossario->importa(QString::fromStdString(csv.string()));
  amb.eseguiFinoAQuiete();
  // A row with a blank term is passed over without being counted, as a blank line.
  EXPECT_EQ(glossario->importati().toStdString(), "Importati 1 termini.");
  EXPECT_TRUE(nelGlossario("Velanto"));
  // A file that is not text: said, and nothing changes.
  auto binario = *cartella / "immagine.png";
  scrivi(binario, std::string("\x89PNG\0\0", 6));
  glossario->importa(QString::fromStdString(binario.string()));
  EXPECT_TRUE(glossario->importati().startsWith("File non importato, niente è cambiato: "));
  EXPECT_EQ(glossario->personali().size(), 2u);

  glossario->togli(0);
  amb.eseguiFinoAQuiete();
  EXPECT_FALSE(nelGlossario("Kubernetes"));
  EXPECT_TRUE(nelGlossario("Velanto"));
  ASSERT_EQ(stato->cestino()->elenco().size(), 1u);
  EXPECT_EQ(stato->cestino()->elenco()[0].titolo, "Kubernetes");
}

TEST_F(Schede, ASnippetAddedOrImportedIsPastedWhenItsPhraseIsDictatedAndRemovingItStopsThat) {
  apri();
  // What was delivered last, as the history keeps it (without the spacing after it).
  auto dettaLaFrase = [&](const std::string& detto) {
    motore->testo = detto;
    detta();
    // A string of its own: the history's list is a copy, gone when this returns.
    return stato->ultime().empty() ? std::string()
                                   : std::string(fondamenta::testo::rifila(stato->ultime().front().finale));
  };
  snippet->impostaFrase("...");
  snippet->impostaTesto("Anna Rossi");
  snippet->aggiungi();
  EXPECT_EQ(snippet->errore().toStdString(), "Non salvato: La frase deve avere almeno una lettera o una cifra.");
  EXPECT_FALSE(std::filesystem::exists(stato->fileSnippet()));

  snippet->impostaFrase("La mia firma");
  snippet->impostaTesto("Anna Rossi\nVia Roma 1");
  snippet->aggiungi();
  amb.eseguiFinoAQuiete();
  ASSERT_EQ(snippet->elenco().size(), 1u);
  EXPECT_EQ(snippet->elenco()[0].frase, "La mia firma");
  EXPECT_EQ(stato->snippet(), (std::map<std::string, std::string>{{"La mia firma", "Anna Rossi\nVia Roma 1"}}));
  EXPECT_EQ(dettaLaFrase("la mia firma."), "Anna Rossi\nVia Roma 1");
  // A sentence that only contains the phrase is dictated as it is.
  EXPECT_NE(dettaLaFrase("questa è la mia firma"), "Anna Rossi\nVia Roma 1");

  // Imported: a new phrase is appended, a known one replaced where it stands; a
  // row without text is passed over and said.
  auto csv = *cartella / "snippet.csv";
  scrivi(csv, "frase,testo\nla mia firma,\"Anna Rossi, Milano\"\nindirizzo,Via Roma 1\nsolo frase\n");
  importaSnippet(csv);
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(snippet->importati().toStdString(), "Importati 2 snippet; 1 righe saltate.");
  ASSERT_EQ(snippet->elenco().size(), 2u);
  EXPECT_EQ(snippet->elenco()[0].frase, "la mia firma");
  EXPECT_EQ(dettaLaFrase("La mia firma"), "Anna Rossi, Milano");
  EXPECT_EQ(dettaLaFrase("Indirizzo!"), "Via Roma 1");

  snippet->togli(0);
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(stato->snippet(), (std::map<std::string, std::string>{{"indirizzo", "Via Roma 1"}}));
  EXPECT_NE(dettaLaFrase("la mia firma"), "Anna Rossi, Milano");
  ASSERT_EQ(stato->cestino()->elenco().size(), 1u);
  EXPECT_EQ(stato->cestino()->elenco()[0].titolo, "la mia firma");
}

TEST_F(Schede, DamagedSnippetsAreSaidAndNeverOverwritten) {
  std::filesystem::create_directories(dati);
  scrivi(dati / "snippet.json", "[rotto");
  apri();
  EXPECT_TRUE(snippet->errore().startsWith("Il file degli snippet non si legge: ")) << snippet->errore().toStdString();
  snippet->impostaFrase("firma");
  snippet->impostaTesto("Anna");
  snippet->aggiungi();
  EXPECT_TRUE(snippet->errore().startsWith("Non salvato: ")) << snippet->errore().toStdString();
  std::ifstream f(dati / "snippet.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "[rotto");
  EXPECT_EQ(stato->problemi(), std::vector<std::string>{"Snippet illeggibili"});
}

// Damaged before the page opened, or after it read the file (its list then
// still shows the term): adding, removing and importing write nothing over it.
TEST_F(Schede, ADamagedPersonalGlossaryIsSaidAndNeverOverwritten) {
  const auto file = nucleo::GlossarioPersonale::file(dati);
  std::filesystem::create_directories(file.parent_path());
  auto csv = *cartella / "termini.csv";
  scrivi(csv, "Kubernetes\nCoolify\n");
  apri();
  for (const bool dopo : {false, true}) {
    SCOPED_TRACE(dopo ? "damaged after the page read it" : "damaged before");
    if (dopo) nucleo::GlossarioPersonale::salva({{"Alfa", {}}}, file);
    else scrivi(file, "{ rotto");
    glossario->carica();
    if (dopo) scrivi(file, "{ rotto");
    EXPECT_EQ(glossario->personali().size(), dopo ? 1u : 0u);
    glossario->aggiungi("Velanto", "", false);
    glossario->togli(0);
    glossario->importa(QString::fromStdString(csv.string()));
    EXPECT_TRUE(glossario->errore().startsWith("Il glossario personale non si legge: "))
        << glossario->errore().toStdString();
    std::ifstream f(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "{ rotto");
    EXPECT_TRUE(stato->cestino()->elenco().empty());
  }
}

}  // namespace
}  // namespace prova_stato
