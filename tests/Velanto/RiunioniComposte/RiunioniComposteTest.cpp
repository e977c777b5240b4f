// The meetings controller as the application composes it (the app state's
// start-up calling creaRiunioni), signed in on a scripted server: the end of a
// meeting writes its diagram and uploads its note when the settings say so, the
// trash takes a synced meeting off the server and a restore puts it back, a
// hand-written note goes to the trash and returns, a new meeting carries the
// user's first name, a report without any AI key says so as soon as the keys are
// read, and a meeting page's "Apri le colonne" opens the live translation of that
// meeting, the tray's meeting time follows a recording once a second, and the
// import's chooser opens at home. A hook
// the composition leaves unset fails here.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QQmlEngine>

#include <cstdlib>

#include "Fondamenta/FileAtomico.hpp"
#include "Fondamenta/Json.hpp"
#include "Nucleo/Motori/PCM16.hpp"
#include "Nucleo/Motori/ServizioVoce.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "NucleoVoci/VociSonetrakit.hpp"
#include "Sonetrakit/Download/HubRequests.hpp"
#include "Velanto/App/MenuDaStato.hpp"
#include "Velanto/ApplicazioneProva.hpp"
#include "Velanto/Cestino/CestinoApp.hpp"
#include "Velanto/ModuloQml.hpp"
#include "Velanto/Riunioni/CreaRiunioni.hpp"
#include "Velanto/Riunioni/FinestraTraduzione.hpp"
#include "Velanto/Riunioni/PannelliRiunioni.hpp"
#include "Velanto/Riunioni/PannelloRegistratore.hpp"
#include "Velanto/RiunionePagina/ModelloRiunione.hpp"
#include "Velanto/RiunioniFinestra/VistaImpostazioniRiunioni.hpp"
#include "Velanto/RiunioniFinestra/VistaRiunioni.hpp"
#include "Velanto/StatoApp/BancoRiunioni.hpp"
#include "tests/Nucleo/Motori/HelperProva.hpp"
#include "tests/sostituti/Nucleo/SessioneAccountProva.hpp"

namespace prova_stato {
namespace {

using cervello::Riunione;
using fondamenta::Uuid;

std::string rispostaAI(const std::string& testo) {
  return fondamenta::Json::scrivi({{"content", {{{"type", "text"}, {"text", testo}}}}, {"stop_reason", "end_turn"}});
}

constexpr const char* kSchema = R"({"titolo":"Budget","schede":[{"titolo":"Decisione","testo":"Budget approvato."}]})";

struct RiunioniComposte : BancoRiunioni {
  std::shared_ptr<prova_account::CustodeMemoria> custode = std::make_shared<prova_account::CustodeMemoria>();
  std::shared_ptr<prova_account::SessioneFinta> server = std::make_shared<prova_account::SessioneFinta>();

  RiunioniComposte() {
    componiRiunioni();
    // Signed in: a refresh token is stored.
    custode->token = "rt";
    auto servizio = std::make_shared<nucleo::ServizioAccount>(
        nucleo::ServizioAccount::Configurazione{"https://api.prova", "https://sito.prova"}, custode, server,
        "Portatile", "1.0", std::nullopt);
    account = nucleo::AccountApp::crea({servizio, "https://sito.prova", *cartella / "account",
                                        [](const std::string&, std::function<void(int)>) { return false; }});
    server->risposte["/v1/note"] = R"({"data":{"id":"nota-2","condivisione":"privata"}})";
  }
  ~RiunioniComposte() override {
    if (account) account->ferma();
    amb.eseguiFinoAQuiete();
    sottoscrizioni.clear();
    stato.reset();
    amb.eseguiFinoAQuiete();
    account.reset();
  }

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
  // The files of an installed speech service whose model transcribes English only.
  nucleo::ServizioVoce::Percorsi servizioSoloInglese() {
    const auto risorse = *cartella / "risorse", voce = *cartella / "voce";
    std::filesystem::create_directories(risorse);
    std::filesystem::create_directories(voce);
    for (const auto& f : {risorse / "velanto-voce", voce / "velanto-voce"})
      fondamenta::FileAtomico::scrivi(f, "#!/bin/sh\n", {.permessi = 0700});
    fondamenta::FileAtomico::scrivi(voce / "installato.json", R"({"versione":1,"motore":"mlx","macchina":"x86_64"})");
    fondamenta::FileAtomico::scrivi(voce / "vocabolario.txt", "velanto-vocabolario 1\nlingue en\n");
    auto percorsi = nucleo::ServizioVoce::Percorsi::crea(risorse, voce);
    if (!percorsi) throw std::runtime_error("i file del servizio vocale di prova non valgono");
    return *percorsi;
  }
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

// The composed controller keeps its meetings, and the speaker recogniser its
// models, in the application's own data folder, where every earlier run left them.
TEST_F(RiunioniComposte, MeetingsAndSpeakerModelsLiveInTheApplicationsDataFolder) {
  avvia();
  const auto dati = *cartella / "xdg" / "Velanto";
  EXPECT_EQ(app().archivio()->cartella(), dati / "riunioni");
  EXPECT_EQ(nucleo::VociSonetrakit::cartellaPredefinita(), dati / "modelli" / "voci");
}

// The user's closing of the recorder panel is kept under its user default from
// one launch to the next.
TEST_F(RiunioniComposte, AClosedRecorderPanelIsKeptUnderItsUserDefault) {
  const fondamenta::Chiave<bool> chiave{"riquadroRegistratoreChiuso", false};
  difetti.imposta(chiave, true);
  avvia();
  EXPECT_TRUE(app().riquadroChiuso());
  app().impostaRiquadroChiuso(false);
  EXPECT_TRUE(difetti.contiene(chiave.nome));
  EXPECT_FALSE(difetti.valore(chiave));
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

// No calendar store answers here (no session bus): the meetings settings keep
// the calendar switch off, say why, and turning it on asks again in vain.
TEST_F(RiunioniComposte, WithoutACalendarStoreTheSettingsSaySoAndTheCalendarSwitchStaysOff) {
  avvia();
  velanto::VistaImpostazioniRiunioni vista(velanto::impostazioniRiunioni(stato));
  amb.eseguiFinoAQuiete();
  for (int volta = 0; volta < 2; ++volta) {
    SCOPED_TRACE(volta == 0 ? "read when the form is made" : "asked by the switch");
    EXPECT_FALSE(vista.calendario());
    EXPECT_EQ(vista.calendarioAssente().toStdString(),
              "Il calendario del desktop non risponde: Velanto legge gli eventi da Evolution Data Server, il "
              "calendario di GNOME. Senza, la riunione prende il nome dall'app della chiamata.");
    vista.chiediCalendario();
    amb.eseguiFinoAQuiete();
  }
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
  auto percorsi = servizioSoloInglese();
  nucleo::ServizioVoce::Dipendenze d;
  int lanci = 0;
  d.lanciatore = [&lanci](piattaforma::LancioProcesso) -> std::shared_ptr<piattaforma::Processo> {
    ++lanci;
    throw std::runtime_error("il servizio vocale non parte in questa prova");
  };
  servizioVoce = nucleo::ServizioVoce::crea(percorsi, std::move(d));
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

// The installed engine transcribes English only, the interface is Italian and
// the user named no language of their own for meetings: opening the live
// translation of an English meeting writes the interface's Italian as theirs,
// and the microphone's English is still transcribed. A language the user did
// choose, which the engine lacks, leaves that channel untranscribed and says why.
TEST_F(RiunioniComposte, LiveTranslationWithAnAssumedOwnLanguageKeepsTheMicrophonesSpeech) {
  // The interface in Italian for this test only.
  struct Interfaccia {
    std::optional<std::string> prima;
    Interfaccia() {
      if (const char* v = std::getenv("LANGUAGE")) prima = v;
      ::setenv("LANGUAGE", "it", 1);
    }
    ~Interfaccia() {
      if (prima)
        ::setenv("LANGUAGE", prima->c_str(), 1);
      else
        ::unsetenv("LANGUAGE");
    }
  } italiana;
  // A scripted child of the app's own speech client: it refuses a language the
  // model lacks as the real service does, and hears the same English in any
  // span. Held by the service, it lives as long as the service may call it.
  auto mondo = std::make_shared<prova_voce::Mondo>();
  auto lingueChieste = std::make_shared<std::vector<std::string>>();
  mondo->gestore = [lingueChieste](prova_voce::Ricevuta q) -> fondamenta::Compito<piattaforma::RispostaRete> {
    if (q.percorso != "/riunione/tratto") co_return piattaforma::RispostaRete{404, {}, R"({"errore":"sconosciuto"})"};
    const auto lingua = piattaforma::cercaIntestazione(q.intestazioni, "X-Lingua").value_or("");
    lingueChieste->push_back(lingua);
    if (lingua != "" && lingua != "auto" && lingua != "en")
      co_return piattaforma::RispostaRete{422, {}, R"({"errore":"lingua non servita dal modello: )" + lingua + "\"}"};
    co_return piattaforma::RispostaRete{
        200, {}, R"({"segmenti":[{"da":0.1,"a":1.8,"testo":"We send the report on Friday."}],"lingua":"en"})"};
  };
  nucleo::ServizioVoce::Dipendenze d;
  d.sessione = std::make_shared<prova_voce::SessioneHelperProva>(*mondo);
  d.lanciatore = [mondo, pid = 7000](piattaforma::LancioProcesso l) mutable -> std::shared_ptr<piattaforma::Processo> {
    mondo->lanci.push_back(l);
    mondo->prese.push_back(prova_voce::Mondo::presaDi(l));
    auto f = std::make_shared<prova_voce::FiglioProva>(pid++, l.alTermine, false);
    mondo->figli[mondo->prese.back()] = {f, {}, fondamenta::orologio().adesso(), l.ambiente.at("VELANTO_VOCE_TOKEN")};
    return f;
  };
  servizioVoce = nucleo::ServizioVoce::crea(servizioSoloInglese(), std::move(d));
  avvia();
  imposta("linguaDettatura", "en");

  // Two spoken stretches on the microphone, the other channel silent.
  std::vector<float> parlato(static_cast<std::size_t>(16000), 0.0f);
  for (int frase = 0; frase < 2; ++frase) {
    for (int i = 0; i < 2 * 16000; ++i) parlato.push_back(0.3f * static_cast<float>(std::sin(i * 0.12)));
    parlato.insert(parlato.end(), static_cast<std::size_t>(2 * 16000), 0.0f);
  }
  const struct {
    const char* nome;
    const char* linguaMiaRiunioni;
    std::string mia;
    bool presunta, trascritta;
  } casi[] = {{"own language left to the interface", "", "it", true, true},
              {"own language chosen: German", "de", "de", false, false}};
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    imposta("linguaMiaRiunioni", c.linguaMiaRiunioni);
    lingueChieste->clear();
    auto r = Riunione::registrata(Uuid::casuale(), "Revisione", std::chrono::system_clock::now(),
                                  cervello::LinguaDettatura::en, std::nullopt, {}, false,
                                  Riunione::Condivisione::privata, true, false);
    r.stato = Riunione::Stato::trascrizione;
    completa(app().archivio()->crea(r));
    for (const auto canale : {cervello::Canale::io, cervello::Canale::altri}) {
      const auto dati = nucleo::campioniInPCM16(canale == cervello::Canale::io
                                                    ? parlato
                                                    : std::vector<float>(parlato.size(), 0.0f));
      std::ofstream(app().archivio()->filePCM(r.id, canale), std::ios::binary)
          .write(reinterpret_cast<const char*>(dati.data()), static_cast<std::streamsize>(dati.size()));
    }
    completa(app().apriTraduzione(r.id));
    const auto aperta = leggi(r.id);
    ASSERT_TRUE(aperta && aperta->traduzione);
    EXPECT_EQ(aperta->traduzione->mia, c.mia);
    EXPECT_EQ(aperta->traduzione->miaPresunta, c.presunta);
    EXPECT_TRUE(aperta->traduzione->accesa);

    completa(app().completaRiunione(r.id));
    const auto dopo = leggi(r.id);
    ASSERT_TRUE(dopo);
    std::vector<std::string> detto;
    for (const auto& s : dopo->segmenti)
      if (s.canale == cervello::Canale::io) detto.push_back(s.testo);
    if (c.trascritta) {
      EXPECT_EQ(detto.size(), 2u) << "the microphone's speech is in the transcript";
      for (const auto& t : detto) EXPECT_EQ(t, "We send the report on Friday.");
      EXPECT_FALSE(dopo->motivoNonTrascrivibile(cervello::Canale::io));
      EXPECT_FALSE(lingueChieste->empty());
      for (const auto& l : *lingueChieste) EXPECT_NE(l, "it") << "a language the engine lacks was asked for";
    } else {
      EXPECT_TRUE(detto.empty());
      EXPECT_TRUE(lingueChieste->empty()) << "nothing asked the engine to transcribe";
      const auto motivo = dopo->motivoNonTrascrivibile(cervello::Canale::io);
      ASSERT_TRUE(motivo);
      EXPECT_EQ(*motivo,
                "Il modello vocale installato non sa trascrivere la lingua di questo canale (Tedesco): il canale non "
                "viene trascritto.");
    }
  }
}

// Signed out and with no key of its own, the app has no AI: once the start-up has
// read the keys, a report asked for says at once that a key is needed instead of
// waiting for a client that cannot come.
TEST_F(RiunioniComposte, WithoutAnyKeyTheReportSaysSoAtOnceOnceTheAppHasReadTheKeys) {
  account->ferma();
  account.reset();
  avvia();
  ASSERT_TRUE(stato->chiaviLette());
  ASSERT_FALSE(stato->clienteAI());
  const auto r = pronta();
  const auto prima = amb.adesso();
  completa(app().creaRapporto(r.id));
  EXPECT_EQ(amb.adesso() - prima, fondamenta::Durata{}) << "waited for keys already read";
  EXPECT_EQ(leggi(r.id)->nota, "Per il report serve una chiave AI (Impostazioni › Formattazione).");
}

// A meeting page open while the app has no AI follows the providers: once one
// is there (here the product's AI switched on, as a saved key would give one)
// the page offers the report at once and no longer says a key is needed, and
// says it again once the AI is gone.
TEST_F(RiunioniComposte, AnOpenMeetingPageFollowsTheAIProviders) {
  avvia();
  imposta("usaAIVelanto", false);
  ASSERT_FALSE(stato->clienteAI());
  const auto r = pronta();
  completa(app().creaRapporto(r.id));
  ASSERT_EQ(leggi(r.id)->nota, std::string(nucleo::RiunioniApp::notaSenzaChiave));
  velanto::ModelloRiunione pagina;
  pagina.impostaIdRiunione(QString::fromStdString(r.id.testo()));
  ASSERT_TRUE(prova_app::attendi([&] {
    amb.eseguiFinoAQuiete();
    return pagina.trovata();
  }));
  EXPECT_EQ(pagina.nota().toStdString(), nucleo::RiunioniApp::notaSenzaChiave);
  EXPECT_FALSE(pagina.puoRiassumere());
  int cambi = 0;
  QObject::connect(&pagina, &velanto::ModelloRiunione::cambiata, [&] { ++cambi; });

  imposta("usaAIVelanto", true);
  ASSERT_TRUE(stato->clienteAI());
  EXPECT_GE(cambi, 1) << "the page was not told";
  EXPECT_TRUE(pagina.puoRiassumere());
  EXPECT_EQ(pagina.nota(), "");

  const int prima = cambi;
  imposta("usaAIVelanto", false);
  EXPECT_GT(cambi, prima);
  EXPECT_FALSE(pagina.puoRiassumere());
  EXPECT_EQ(pagina.nota().toStdString(), nucleo::RiunioniApp::notaSenzaChiave);
}

// The page's "Apri le colonne" shows the live-translation window on the page's
// meeting, through the services the composition gives the meeting pages.
TEST_F(RiunioniComposte, OpenTheColumnsShowsTheLiveTranslationOfThePagesMeeting) {
  avvia();
  const auto altra = pronta();
  const auto r = pronta();
  velanto::ModelloRiunione pagina;
  pagina.impostaIdRiunione(QString::fromStdString(r.id.testo()));
  amb.eseguiFinoAQuiete();
  ASSERT_TRUE(prova_app::attendi([&] {
    amb.eseguiFinoAQuiete();
    return pagina.trovata();
  }));
  ASSERT_TRUE(pannelli->traduzione());
  EXPECT_FALSE(pannelli->traduzione()->finestra());
  pagina.apriColonne();
  ASSERT_TRUE(pannelli->traduzione()->finestra());
  EXPECT_EQ(pannelli->traduzione()->id(), r.id);
  EXPECT_NE(pannelli->traduzione()->id(), altra.id);
  EXPECT_TRUE(pannelli->traduzione()->finestra()->isVisible());
  pannelli->traduzione()->finestra()->close();
}

// The tray's time of a meeting is read again once a second while one records,
// and not at all otherwise.
TEST_F(RiunioniComposte, TheTraysMeetingTimeIsReadAgainEverySecondWhileOneRecords) {
  avvia();
  std::vector<fondamenta::Istante> quando;
  std::vector<std::string> tempi;
  auto battito = velanto::seguiTempoRiunione(stato, [&] {
    quando.push_back(amb.adesso());
    tempi.push_back(velanto::modelloMenu(*stato).tempoRiunione);
  });
  amb.avanza(3s);
  EXPECT_TRUE(tempi.empty()) << "nothing records";
  completa(app().avvia(false, std::nullopt));
  ASSERT_TRUE(app().registrando()) << app().errore().value_or("");
  quando.clear();
  tempi.clear();
  amb.avanza(3s);
  ASSERT_EQ(tempi.size(), 3u);
  for (std::size_t i = 1; i < tempi.size(); ++i) {
    EXPECT_EQ(quando[i] - quando[i - 1], velanto::kBattitoRiunione);
    EXPECT_LT(tempi[i - 1], tempi[i]) << "the time runs";
  }
  EXPECT_FALSE(tempi.front().empty());
  completa(app().scarta());
  ASSERT_FALSE(app().registrando());
  tempi.clear();
  amb.avanza(3s);
  EXPECT_TRUE(tempi.empty()) << "the recording is over";
  battito.annulla();
  amb.eseguiFinoAQuiete();
  EXPECT_TRUE(battito.finito());
}

// The import's file chooser opens in the home folder, not the folder the app was
// started from, and next time where the last files were chosen.
TEST_F(RiunioniComposte, TheImportChooserOpensAtHomeThenWhereTheLastFilesWere) {
  nucleo::ServizioVoce::Dipendenze dipendenze;
  dipendenze.lanciatore = [](piattaforma::LancioProcesso) -> std::shared_ptr<piattaforma::Processo> {
    throw std::runtime_error("il servizio vocale non parte in questa prova");
  };
  servizioVoce = nucleo::ServizioVoce::crea(servizioSoloInglese(), std::move(dipendenze));
  avvia();
  ASSERT_TRUE(app().puoImportare());
  const auto partenza = *cartella / "avviata-qui", audio = *cartella / "registrazioni";
  std::filesystem::create_directories(partenza);
  std::filesystem::create_directories(audio);
  const auto prima = QDir::currentPath();
  QDir::setCurrent(QString::fromStdString(partenza.string()));
  auto aperto = [] {
    QFileDialog* d = nullptr;
    for (auto* w : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<QFileDialog*>(w); f && f->isVisible()) d = f;
    return d;
  };
  pannelli->scegliImportazione();
  auto* d = aperto();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->directory().absolutePath().toStdString(), QDir::homePath().toStdString());
  emit d->filesSelected({QString::fromStdString((audio / "intervista.m4a").string())});
  d->close();
  pannelli->scegliImportazione();
  d = aperto();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->directory().absolutePath().toStdString(), audio.string());
  d->close();
  QDir::setCurrent(prima);
  amb.eseguiFinoAQuiete();
}

}  // namespace
}  // namespace prova_stato
