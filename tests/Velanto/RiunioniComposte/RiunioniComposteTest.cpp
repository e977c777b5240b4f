// The meetings controller as the application composes it (the app state's
// start-up calling creaRiunioni), signed in on a scripted server: the end of a
// meeting writes its diagram and uploads its note when the settings say so, the
// trash takes a synced meeting off the server and a restore puts it back, a
// hand-written note goes to the trash and returns, and a new meeting carries the
// user's first name. A hook the composition leaves unset fails here.
#include <QQmlEngine>

#include <cstdlib>

#include "Fondamenta/FileAtomico.hpp"
#include "Fondamenta/Json.hpp"
#include "Nucleo/Motori/ServizioVoce.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "Sonetrakit/Download/HubRequests.hpp"
#include "Velanto/ApplicazioneProva.hpp"
#include "Velanto/Cestino/CestinoApp.hpp"
#include "Velanto/ModuloQml.hpp"
#include "Velanto/Riunioni/CreaRiunioni.hpp"
#include "Velanto/Riunioni/PannelliRiunioni.hpp"
#include "Velanto/Riunioni/PannelloRegistratore.hpp"
#include "Velanto/RiunioniFinestra/VistaRiunioni.hpp"
#include "Velanto/StatoApp/BancoStato.hpp"
#include "tests/sostituti/Nucleo/SessioneAccountProva.hpp"

namespace prova_stato {
namespace {

using cervello::Riunione;
using fondamenta::Uuid;

std::string rispostaAI(const std::string& testo) {
  return fondamenta::Json::scrivi({{"content", {{{"type", "text"}, {"text", testo}}}}, {"stop_reason", "end_turn"}});
}

constexpr const char* kSchema = R"({"titolo":"Budget","schede":[{"titolo":"Decisione","testo":"Budget approvato."}]})";

struct RiunioniComposte : BancoStato {
  std::shared_ptr<prova_account::CustodeMemoria> custode = std::make_shared<prova_account::CustodeMemoria>();
  std::shared_ptr<prova_account::SessioneFinta> server = std::make_shared<prova_account::SessioneFinta>();
  std::unique_ptr<QQmlEngine> motore;
  std::shared_ptr<velanto::PannelliRiunioni> pannelli;

  RiunioniComposte() {
    prova_app::applicazione("offscreen");
    // The archive and the user's files under this test's folder.
    ::setenv("XDG_DATA_HOME", (*cartella / "xdg").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (*cartella / "config").c_str(), 1);
    // The speaker models' hub is out of reach: the launch's check of speaker
    // recognition finds it switched off and leaves the answer for later.
    sonetrakit::ModelHub::setOfflineMode(true);
    motore = std::make_unique<QQmlEngine>();
    velanto::preparaMotore(*motore);
    pannelli = std::make_shared<velanto::PannelliRiunioni>(*motore);
    riunioni = [this](velanto::StatoApp& s) { return velanto::creaRiunioni(s, difetti, pannelli); };
    // Signed in: a refresh token is stored.
    custode->token = "rt";
    auto servizio = std::make_shared<nucleo::ServizioAccount>(
        nucleo::ServizioAccount::Configurazione{"https://api.prova", "https://sito.prova"}, custode, server,
        "Portatile", "1.0", std::nullopt);
    account = nucleo::AccountApp::crea({servizio, "https://sito.prova", *cartella / "account",
                                        [](const std::string&, std::function<void(int)>) { return false; }});
    server->risposte["/v1/note"] = R"({"data":{"id":"nota-2","condivisione":"privata"}})";
    // A microphone a meeting can record from.
    audio->elenco = {piattaforma::Sorgente{1, "mic-prova", "Microfono di prova", 0, 1, 48000}};
    audio->predefinito = 1;
  }
  ~RiunioniComposte() override {
    if (account) account->ferma();
    amb.eseguiFinoAQuiete();
    sottoscrizioni.clear();
    stato.reset();
    amb.eseguiFinoAQuiete();
    account.reset();
    pannelli.reset();
    motore.reset();
    sonetrakit::ModelHub::setOfflineMode(false);
  }

  nucleo::RiunioniApp& app() { return *stato->riunioni(); }
  void imposta(const char* nome, const nlohmann::json& v) {
    stato->impostazioni().assegna(nome, v);
    amb.eseguiFinoAQuiete();
  }
  // A finished meeting with one line, stored in the controller's archive.
  Riunione pronta(std::optional<std::string> idServer = std::nullopt) {
    auto r = Riunione::registrata(Uuid::casuale(), "Budget", std::chrono::system_clock::now(),
                                  cervello::LinguaDettatura::it, std::nullopt, {}, false,
                                  Riunione::Condivisione::privata, true, false);
    r.stato = Riunione::Stato::pronta;
    r.riassunto = "## Decisioni\n- Budget approvato.";
    cervello::SegmentoRiunione s;
    s.da = 1;
    s.a = 4;
    s.testo = "Il budget è approvato.";
    r.segmenti.push_back(s);
    r.idServer = idServer;
    if (idServer) r.sincronizzataIl = std::chrono::system_clock::now();
    completa(app().archivio()->crea(r));
    return r;
  }
  std::optional<Riunione> leggi(Uuid id) { return completa(app().archivio()->riunione(id)); }
  std::optional<cervello::ElementoCestino> nelCestino(cervello::ElementoCestino::Tipo tipo) {
    for (const auto& e : stato->cestino()->elenco())
      if (e.tipo == tipo) return e;
    return std::nullopt;
  }
};

TEST_F(RiunioniComposte, TheEndOfAMeetingWritesTheDiagramAndUploadsTheNoteAsTheSettingsSay) {
  struct Caso {
    bool schema, note;
  };
  for (const Caso c : {Caso{true, true}, Caso{true, false}, Caso{false, true}, Caso{false, false}}) {
    SCOPED_TRACE(::testing::Message() << "schema " << c.schema << ", note " << c.note);
    server->risposte["/v1/ai/messaggi"] = rispostaAI(kSchema);
    if (!stato) avvia();
    ASSERT_TRUE(stato->riunioni());
    imposta("schemaAutomatico", c.schema);
    imposta("sincronizzaNote", c.note);
    const auto r = pronta();
    const auto caricate = server->conta("/v1/note");
    completa(app().completaRiunione(r.id));
    amb.eseguiFinoAQuiete();
    const auto dopo = leggi(r.id);
    ASSERT_TRUE(dopo);
    ASSERT_EQ(dopo->schema.has_value(), c.schema);
    if (c.schema) EXPECT_EQ(dopo->schema->schede.at(0).titolo, "Decisione");
    EXPECT_EQ(server->conta("/v1/note") - caricate, c.note ? 1u : 0u);
    EXPECT_EQ(dopo->idServer, c.note ? std::optional<std::string>("nota-2") : std::nullopt);
    EXPECT_TRUE(app().inLavorazione().empty());
  }
}

TEST_F(RiunioniComposte, TrashingASyncedMeetingTakesItsNoteOffTheServerAndARestoreUploadsItAgain) {
  avvia();
  imposta("sincronizzaNote", true);
  const auto r = pronta("nota-1");
  completa(app().togliRiunione(r.id));
  EXPECT_EQ(server->conta("/v1/note/nota-1"), 1u);  // DELETE of the note
  EXPECT_FALSE(leggi(r.id));
  stato->cestino()->ricarica();
  const auto elemento = nelCestino(cervello::ElementoCestino::Tipo::riunione);
  ASSERT_TRUE(elemento);

  const auto caricate = server->conta("/v1/note");
  completa(stato->cestino()->ripristina(*elemento));
  const auto tornata = leggi(r.id);
  ASSERT_TRUE(tornata);
  EXPECT_EQ(server->conta("/v1/note") - caricate, 1u);
  EXPECT_EQ(tornata->idServer, "nota-2");
}

TEST_F(RiunioniComposte, AMeetingNeverUploadedLeavesTheServerAloneWhenTrashed) {
  avvia();
  const auto r = pronta();
  const auto prima = server->richieste.size();
  completa(app().togliRiunione(r.id));
  EXPECT_FALSE(leggi(r.id));
  EXPECT_EQ(server->richieste.size(), prima);
}

TEST_F(RiunioniComposte, AHandWrittenNoteGoesToTheTrashAndARestoreOfAReportOrNoteUploadsTheMeetingAgain) {
  avvia();
  imposta("sincronizzaNote", true);
  auto r = pronta("nota-1");
  const cervello::Appunto appunto{Uuid::casuale(), 2.5, "Chiamare Anna"};
  completa(app().archivio()->aggiorna(r.id, [appunto](Riunione& m) { m.aggiungiAppunto(appunto); }));

  completa(app().togliAppunto(r.id, appunto.id));
  EXPECT_FALSE(leggi(r.id)->appunti);  // the last note gone: none, not an empty list
  stato->cestino()->ricarica();
  const auto elemento = nelCestino(cervello::ElementoCestino::Tipo::appunto);
  ASSERT_TRUE(elemento);
  EXPECT_EQ(elemento->titolo, "Chiamare Anna");
  EXPECT_EQ(elemento->riunione, r.id);

  const auto caricate = server->conta("/v1/note");
  completa(stato->cestino()->ripristina(*elemento));
  const auto tornata = leggi(r.id);
  ASSERT_TRUE(tornata && tornata->appunti);
  EXPECT_EQ(*tornata->appunti, std::vector<cervello::Appunto>{appunto});
  EXPECT_EQ(server->conta("/v1/note") - caricate, 1u);  // it was synced: sent again
}

// Without a calendar event the title is the default one, not fixed.
TEST_F(RiunioniComposte, ANewMeetingCarriesTheSignedInUsersFirstNameAndTheDefaultTitle) {
  avvia();
  ASSERT_TRUE(account->profilo());
  completa(app().avvia(false, std::nullopt));
  const auto inCorso = app().riunioneInCorso();
  ASSERT_TRUE(inCorso) << app().errore().value_or("");
  EXPECT_EQ(inCorso->nomeIo, "Ada");
  EXPECT_EQ(inCorso->titolo,
            nucleo::RiunioniApp::titoloPredefinito(std::nullopt, inCorso->lingua, inCorso->inizio));
  EXPECT_FALSE(inCorso->titoloFisso);
  EXPECT_FALSE(inCorso->eventoCalendario);
  completa(app().scarta());
}

// The others speak another language while the meeting records: the card beside
// the recorder panel offers the translation once, and its yes turns it on.
TEST_F(RiunioniComposte, TheTranslationCardIsOfferedOnceAndItsYesTurnsTheTranslationOn) {
  avvia();
  completa(app().avvia(false, std::nullopt));
  ASSERT_TRUE(app().registrando()) << app().errore().value_or("");
  const auto id = *app().registrando();
  completa(app().archivio()->aggiorna(id, [](Riunione& m) {
    cervello::LinguaCanale l;
    l.fissata = "de";
    m.lingueCanali = std::map<std::string, cervello::LinguaCanale>{{"altri", l}};
  }));
  imposta("proponiTraduzione", false);
  completa(app().aggiornaDalVivo(id));
  EXPECT_FALSE(pannelli->proposta()) << "the setting is off";
  imposta("proponiTraduzione", true);
  completa(app().aggiornaDalVivo(id));
  ASSERT_TRUE(pannelli->proposta());
  EXPECT_EQ(pannelli->titoloProposta(), "Sei in una call internazionale?");
  EXPECT_EQ(pannelli->azioneProposta(), "Apri la traduzione");
  pannelli->scegli(true);
  amb.eseguiFinoAQuiete();
  EXPECT_FALSE(pannelli->proposta());
  const auto dopo = leggi(id);
  ASSERT_TRUE(dopo && dopo->traduzione);
  EXPECT_TRUE(dopo->traduzione->accesa);
  completa(app().aggiornaDalVivo(id));
  EXPECT_FALSE(pannelli->proposta()) << "offered once";
  completa(app().scarta());
}

// The installed speech engine transcribes English only and the user's meetings
// are in Italian: the meetings window says before a recording that it will not
// be transcribed here and why, the recording is kept, and its page says why it
// has no transcript. A change of language or engine is heard by the window.
TEST_F(RiunioniComposte, AMeetingInALanguageTheEngineDoesNotServeIsToldBeforeAndKeptWithTheReasonAfter) {
  const auto risorse = *cartella / "risorse", voce = *cartella / "voce";
  std::filesystem::create_directories(risorse);
  std::filesystem::create_directories(voce);
  for (const auto& f : {risorse / "velanto-voce", voce / "velanto-voce"})
    fondamenta::FileAtomico::scrivi(f, "#!/bin/sh\n", {.permessi = 0700});
  fondamenta::FileAtomico::scrivi(voce / "installato.json", R"({"versione":1,"motore":"mlx","macchina":"x86_64"})");
  fondamenta::FileAtomico::scrivi(voce / "vocabolario.txt", "velanto-vocabolario 1\nlingue en\n");
  auto percorsi = nucleo::ServizioVoce::Percorsi::crea(risorse, voce);
  ASSERT_TRUE(percorsi);
  nucleo::ServizioVoce::Dipendenze d;
  int lanci = 0;
  d.lanciatore = [&lanci](piattaforma::LancioProcesso) -> std::shared_ptr<piattaforma::Processo> {
    ++lanci;
    throw std::runtime_error("il servizio vocale non parte in questa prova");
  };
  servizioVoce = nucleo::ServizioVoce::crea(*percorsi, std::move(d));
  avvia();
  ASSERT_TRUE(stato->lingue().servizio);
  velanto::VistaRiunioni finestra(stato->riunioni(), {});
  int cambi = 0;
  QObject::connect(&finestra, &velanto::VistaRiunioni::barraCambiata, [&cambi] { ++cambi; });

  imposta("linguaDettatura", "en");
  EXPECT_EQ(finestra.avvisoLingua().toStdString(), "") << "English is transcribed";
  cambi = 0;
  imposta("linguaDettatura", "it");
  EXPECT_GT(cambi, 0) << "the window hears the change";
  const std::string prima =
      "Il motore vocale installato non trascrive l'italiano: la riunione sarà registrata ma non trascritta qui.";
  EXPECT_EQ(finestra.avvisoLingua().toStdString(), prima);

  completa(app().avvia(false, std::nullopt));
  ASSERT_TRUE(app().registrando()) << app().errore().value_or("");
  const auto id = *app().registrando();
  EXPECT_EQ(finestra.avvisoLingua().toStdString(), "") << "the recorder panel's notice takes over";
  // The recorder panel says it where its live pane would promise lines.
  const std::string durante =
      "Il motore vocale installato non trascrive l'italiano: la riunione si registra senza trascrizione.";
  ASSERT_TRUE(pannelli->pannello());
  EXPECT_EQ(pannelli->pannello()->avvisoLingua().toStdString(), durante);
  EXPECT_TRUE(pannelli->pannello()->suggerimento());
  completa(app().ferma());
  amb.eseguiFinoAQuiete();
  const auto r = leggi(id);
  ASSERT_TRUE(r) << "the meeting is kept";
  EXPECT_EQ(r->stato, Riunione::Stato::pronta);
  EXPECT_TRUE(r->segmenti.empty());
  EXPECT_EQ(r->nota, nucleo::RiunioniApp::testoLinguaNonServita(cervello::LinguaDettatura::it));
  EXPECT_EQ(*r->nota,
            "Il motore vocale installato non trascrive l'italiano: la riunione si registra senza trascrizione.");
  EXPECT_EQ(finestra.avvisoLingua().toStdString(), prima) << "said again before the next one";
  EXPECT_EQ(lanci, 0) << "nothing asked the engine to transcribe";
}

}  // namespace
}  // namespace prova_stato
