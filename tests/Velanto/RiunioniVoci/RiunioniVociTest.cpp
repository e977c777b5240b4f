// Speakers through the meetings controller as the application composes it (the
// app state's start-up calling creaRiunioni): the speaker models come from a
// hub named by the environment (a loopback fake serving the generated two-voice
// bundles), a two-voice recording imported through the controller gets two
// speakers on the planted turns, and a long dictation adds to the user's voice
// print. Where the hub has no Linux form of the models the controller offers no
// recognition, the settings form says why (an open one as soon as the launch's
// check ends), and the hub is only listed.
//
// The speech service is the app's own client over a scripted child on the
// virtual clock: it answers each span with the planted turns it holds, so the
// speakers come from the real diarizer alone.
#include "tests/Velanto/RiunioniVoci/BancoVoci.hpp"
#include "Velanto/RiunionePagina/ModelloRiunione.hpp"

namespace prova_stato {
namespace {

TEST_F(RiunioniVoci, AnImportedTwoVoiceMeetingGetsTwoSpeakersOnThePlantedTurnsAndADictationAddsToTheVoicePrint) {
  servi(true);
  creaContandoVoci();
  ASSERT_TRUE(stato->riunioni());
  // The launch's one check fetched the models.
  EXPECT_GT(hub.richieste().size(), 1u) << "the listing, then the files";
  EXPECT_EQ(app().vociNonDisponibili(), std::nullopt);
  EXPECT_EQ(vociAnnunciate, 0) << "available before and after: nothing to say";
  EXPECT_EQ(impostazioni()->vociNonDisponibili().toStdString(), "");

  const auto r = importa();
  ASSERT_TRUE(r);
  ASSERT_EQ(r->stato, Riunione::Stato::pronta) << r->nota.value_or("") << app().errore().value_or("");
  ASSERT_TRUE(r->voci) << r->nota.value_or("");
  EXPECT_EQ(r->voci->size(), 2u);

  // Each planted turn's line carries one speaker, the same for the same voice and
  // another for the other.
  std::map<std::string, std::set<int>> perVoce;
  std::size_t trovate = 0;
  for (const auto& t : turniPiantati())
    for (const auto& s : r->segmenti)
      if (s.testo.find(t.parola) != std::string::npos) {
        ++trovate;
        ASSERT_TRUE(s.voce) << t.parola;
        perVoce[t.voce].insert(*s.voce);
      }
  EXPECT_EQ(trovate, turniPiantati().size());
  ASSERT_EQ(perVoce.size(), 2u);
  EXPECT_EQ(perVoce["A"].size(), 1u);
  EXPECT_EQ(perVoce["B"].size(), 1u);
  EXPECT_NE(perVoce["A"], perVoce["B"]);

  // A long dictation: its audio refines the voice print, from the same models.
  const auto richieste = hub.richieste().size();
  const auto voce = campioniWav(materiale() / "uno" / "registrazione.wav");
  registratore->registrazione =
      nucleo::pcm16InCampioni(std::string_view(reinterpret_cast<const char*>(voce.data()), voce.size() * 2));
  motore->testo = "Questa è una dettatura.";
  ASSERT_GE(registratore->registrazione->size(), std::size_t{nucleo::RiunioniApp::campioniMinimiImpronta});
  detta();
  // The prints' helper loads its models in real time: followed on the virtual
  // clock until the print is written.
  std::optional<cervello::ImprontaVoce> impronta;
  for (int s = 0; s < 600 && !(impronta = nucleo::ArchivioImpronta::carica(nucleo::ArchivioImpronta::file())); ++s)
    amb.avanza(std::chrono::seconds(1));
  ASSERT_TRUE(impronta);
  EXPECT_EQ(impronta->dettature, 1);
  EXPECT_EQ(impronta->modello, nucleo::VociSonetrakit::kModello);
  EXPECT_FALSE(impronta->vettore.empty());
  EXPECT_EQ(hub.richieste().size(), richieste) << "the models are fetched once";
  EXPECT_EQ(vociAnnunciate, 0);
}

TEST_F(RiunioniVoci, WithoutALinuxFormOnTheHubTheSettingsSayWhyTheMeetingOffersNoRecognitionAndTheHubIsOnlyListed) {
  servi(false);
  creaContandoVoci();
  ASSERT_TRUE(stato->riunioni());
  const std::string motivo = senzaLinux();
  EXPECT_EQ(app().vociNonDisponibili(), motivo);
  EXPECT_EQ(vociAnnunciate, 1);
  EXPECT_EQ(impostazioni()->vociNonDisponibili().toStdString(), motivo);

  // An imported meeting is processed and kept; the page offers no recognition
  // that cannot succeed.
  const auto r = importa();
  ASSERT_TRUE(r);
  ASSERT_EQ(r->stato, Riunione::Stato::pronta) << r->nota.value_or("") << app().errore().value_or("");
  EXPECT_FALSE(r->voci);
  EXPECT_FALSE(r->segmenti.empty());
  EXPECT_FALSE(app().puoRiconoscereVoci(*r));
  EXPECT_EQ(vociAnnunciate, 1) << "refused again for the same reason: nothing new to say";

  // The repository's listing (its tree, folder by folder), no file of it.
  const auto richieste = hub.richieste();
  ASSERT_FALSE(richieste.empty());
  const std::string albero =
      "/api/models/" + std::string(sonetrakit::fullRemotePath(sonetrakit::Repo::diarizer)) + "/tree/";
  for (const auto& q : richieste) EXPECT_TRUE(q.percorso.starts_with(albero)) << q.percorso;
}

// A change of whether speakers can be recognised that a preparation learns after
// the launch's check is said once by the controller ("voci"), and an open
// settings form follows it; a later preparation that learns the same says
// nothing. The models placed in the folder after the hub's refusal are found
// by the next meeting's preparation; the model runtime missing is learnt from
// the first meeting, since the launch's check loads nothing when the models are
// in the folder.
struct CambioVoci {
  bool modelliAlLancio, runtime;
  std::optional<std::string> motivoAlLancio;
  int annunciAlLancio;
  std::optional<std::string> motivoDopo;
};

const std::string kSenzaMotore =
    "Il riconoscimento delle voci non è disponibile su questo sistema: manca il motore che esegue i modelli, che "
    "arriva con il servizio vocale di Velanto.";

struct CambiVoci : RiunioniVoci {
  void segui(const CambioVoci& c);
};

void CambiVoci::segui(const CambioVoci& c) {
  servi(false);
  if (c.modelliAlLancio) poniModelli();
  if (!c.runtime) piattaforma::mlcore::Model::setRuntimeLibraryPath(*cartella / "nessun-runtime.so");
  creaContandoVoci();
  ASSERT_TRUE(stato->riunioni());
  EXPECT_EQ(app().vociNonDisponibili(), c.motivoAlLancio);
  EXPECT_EQ(vociAnnunciate, c.annunciAlLancio);
  auto forma = impostazioni();
  int segnali = 0;
  QObject::connect(forma.get(), &velanto::VistaImpostazioniRiunioni::improntaCambiata, [&] { ++segnali; });

  if (!c.modelliAlLancio) poniModelli();
  const auto r = importa();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->stato, Riunione::Stato::pronta) << r->nota.value_or("");
  EXPECT_EQ(r->voci.has_value(), !c.motivoDopo) << r->nota.value_or("");
  EXPECT_EQ(app().vociNonDisponibili(), c.motivoDopo);
  EXPECT_EQ(vociAnnunciate, c.annunciAlLancio + 1);
  EXPECT_EQ(segnali, 1);
  EXPECT_EQ(forma->vociNonDisponibili().toStdString(), c.motivoDopo.value_or(""));

  // Another meeting's preparation learns nothing new.
  const auto seconda = importa("seconda riunione.wav");
  ASSERT_TRUE(seconda);
  EXPECT_EQ(seconda->stato, Riunione::Stato::pronta);
  EXPECT_EQ(vociAnnunciate, c.annunciAlLancio + 1);
  EXPECT_EQ(segnali, 1);
  mlcoreprove::usaRuntimeDiProva();
}

TEST_F(CambiVoci, ModelsPlacedAfterTheHubsRefusalTurnRecognitionOnAtTheNextMeetingSaidOnce) {
  segui({false, true, senzaLinux(), 1, std::nullopt});
}

TEST_F(CambiVoci, AMissingModelRuntimeLearntFromTheFirstMeetingIsSaidOnce) {
  segui({true, false, std::nullopt, 0, kSenzaMotore});
}

// A recording's start prepares the speaker recogniser, as an import does: with
// the models in the folder the launch loads nothing, so it is the start that
// learns the model runtime is missing, without any meeting to recognise yet.
TEST_F(CambiVoci, ARecordingsStartPreparesTheSpeakerRecogniser) {
  servi(false);
  poniModelli();
  piattaforma::mlcore::Model::setRuntimeLibraryPath(*cartella / "nessun-runtime.so");
  creaContandoVoci();
  ASSERT_TRUE(stato->riunioni());
  ASSERT_EQ(app().vociNonDisponibili(), std::nullopt);
  ASSERT_EQ(vociAnnunciate, 0);

  audio->elenco = {piattaforma::Sorgente{1, "mic-prova", "Microfono di prova", 0, 1, 48000}};
  audio->predefinito = 1;
  completa(app().avvia(false, std::nullopt));
  ASSERT_TRUE(app().registrando()) << app().errore().value_or("");
  // The preparation runs in the background: followed on the virtual clock.
  for (int s = 0; s < 60 && !app().vociNonDisponibili(); ++s) {
    amb.eseguiFinoAQuiete();
    if (!app().vociNonDisponibili()) amb.avanza(std::chrono::seconds(1));
  }
  EXPECT_EQ(app().vociNonDisponibili(), kSenzaMotore);
  EXPECT_EQ(vociAnnunciate, 1);
  EXPECT_TRUE(app().registrando()) << "the recording goes on";
  completa(app().ferma());
  amb.eseguiFinoAQuiete();
  mlcoreprove::usaRuntimeDiProva();
}

// The settings form opened before the launch's check of the speaker models ends
// follows that check while open: the reason appears and the switch that depends
// on the models turns off, in the form as the meetings window shows it.
TEST_F(RiunioniVoci, TheSettingsFormOpenDuringTheLaunchCheckShowsTheReasonOnceKnown) {
  servi(false);
  creaConVoce();
  std::unique_ptr<velanto::VistaImpostazioniRiunioni> forma;
  std::unique_ptr<QObject> vista;
  QQuickItem* levetta = nullptr;
  QQuickItem* motivo = nullptr;
  QString motivoAllApertura = "?";
  bool accesaAllApertura = false;
  // Opened as soon as the controller exists, before the check's job runs.
  auto apri = stato->cambiato.collega([&](const std::string&) {
    if (forma || !stato->riunioni()) return;
    forma = impostazioni();
    QQmlComponent componente(motoreQml.get());
    componente.setData("import Velanto\nImpostazioniRiunioniVista {}", QUrl());
    vista.reset(componente.createWithInitialProperties({{"vista", QVariant::fromValue(forma.get())}}));
    ASSERT_TRUE(vista) << componente.errorString().toStdString();
    levetta = vista->findChild<QQuickItem*>("impostazioniRiunioni.riconosciMiaVoce");
    motivo = vista->findChild<QQuickItem*>("impostazioniRiunioni.vociNonDisponibili");
    ASSERT_TRUE(levetta && motivo);
    motivoAllApertura = motivo->property("text").toString();
    accesaAllApertura = levetta->isEnabled();
  });
  amb.eseguiFinoAQuiete();
  ASSERT_TRUE(forma && levetta && motivo);
  EXPECT_EQ(motivoAllApertura, "") << "opened before the check ended";
  EXPECT_TRUE(accesaAllApertura);

  const QString atteso = QString::fromStdString(senzaLinux());
  ASSERT_EQ(app().vociNonDisponibili(), atteso.toStdString());
  EXPECT_EQ(motivo->property("text").toString(), atteso);
  EXPECT_FALSE(levetta->isEnabled());
  vista.reset();
}

// Every way the road to the speaker models can end without them, through the
// app's composition: the controller, the settings form as the meetings window
// shows it, and the meeting page's model all say why in the user's words, with
// what to do; the switch that needs the models shows off (the setting is kept),
// the credits of models not in use are gone, and a processed meeting offers no
// recognition.
struct FineSenzaVoci {
  std::string nome;
  std::function<void(RiunioniVoci&)> prepara;
  std::function<std::string()> motivo;
};

struct SenzaVoci : RiunioniVoci, ::testing::WithParamInterface<FineSenzaVoci> {};

TEST_P(SenzaVoci, TheSettingsAndTheMeetingPageSayWhyAndWhatToDo) {
  GetParam().prepara(*this);
  creaContandoVoci();
  ASSERT_TRUE(stato->riunioni());
  // The launch's check may wait on the hub's retries: followed on the virtual clock.
  for (int i = 0; i < 600 && !app().vociNonDisponibili(); ++i) {
    amb.avanza(std::chrono::seconds(1));
    amb.eseguiFinoAQuiete();
  }
  const auto motivo = GetParam().motivo();
  EXPECT_EQ(app().vociNonDisponibili(), motivo);
  EXPECT_EQ(vociAnnunciate, 1);

  auto forma = impostazioni();
  EXPECT_EQ(forma->vociNonDisponibili().toStdString(), motivo);
  QQmlComponent componente(motoreQml.get());
  componente.setData("import Velanto\nImpostazioniRiunioniVista {}", QUrl());
  std::unique_ptr<QObject> vista(componente.createWithInitialProperties({{"vista", QVariant::fromValue(forma.get())}}));
  ASSERT_TRUE(vista) << componente.errorString().toStdString();
  auto* levetta = vista->findChild<QQuickItem*>("impostazioniRiunioni.riconosciMiaVoce");
  auto* testo = vista->findChild<QQuickItem*>("impostazioniRiunioni.vociNonDisponibili");
  auto* crediti = vista->findChild<QQuickItem*>("impostazioniRiunioni.crediti");
  ASSERT_TRUE(levetta && testo && crediti);
  EXPECT_EQ(testo->property("text").toString().toStdString(), motivo);
  EXPECT_TRUE(testo->isVisible());
  EXPECT_FALSE(levetta->isEnabled());
  EXPECT_FALSE(levetta->property("checked").toBool()) << "shown as in use";
  EXPECT_TRUE(stato->impostazioni().vero("riconosciMiaVoce")) << "the setting is kept for when the models come";
  EXPECT_FALSE(crediti->isVisible());

  const auto r = importa();
  ASSERT_TRUE(r);
  ASSERT_EQ(r->stato, Riunione::Stato::pronta) << r->nota.value_or("") << app().errore().value_or("");
  EXPECT_FALSE(r->voci);
  EXPECT_FALSE(app().puoRiconoscereVoci(*r));
  velanto::ModelloRiunione pagina;
  pagina.impostaIdRiunione(QString::fromStdString(r->id.testo()));
  EXPECT_EQ(pagina.senzaVoci().toStdString(), motivo);
  EXPECT_FALSE(pagina.puoRiconoscere());
  EXPECT_EQ(app().vociNonDisponibili(), motivo) << "the meeting's own try ends the same way";
}

// A computer without a network: every request fails as unreachable, and none
// leaves the process. Only the public hub is asked.
class SessioneSenzaRete : public piattaforma::Sessione {
 public:
  Compito<RispostaRete> esegui(piattaforma::RichiestaRete r) override {
    EXPECT_TRUE(r.url.starts_with(sonetrakit::ModelRegistry::kDefaultBaseURL)) << r.url;
    throw piattaforma::ErroreRete(piattaforma::ErroreRete::Tipo::nonRaggiungibile, 0);
    co_return RispostaRete{};
  }
  Compito<RispostaRete> scarica(piattaforma::RichiestaScaricamento s) override {
    auto r = esegui(s.richiesta);
    co_return co_await std::move(r);
  }
};

// The public hub holds these models for another platform only: offline, the
// network is no help there, a mirror or the folder is. A mirror that cannot be
// reached may come back: it is tried again at the next meeting.
std::vector<FineSenzaVoci> finiSenzaVoci() {
  return {
      {"PublicHubUnreachable",
       [](RiunioniVoci&) {
         ::unsetenv("REGISTRY_URL");
         sonetrakit::ModelHub::setSharedSession(std::make_shared<SessioneSenzaRete>());
       },
       [] {
         return "I modelli delle voci non sono su questo computer e il server dei modelli non si raggiunge, e le "
                "riunioni restano senza le voci di chi parla. Anche con la rete non arriverebbero: quel server li ha "
                "solo in una versione che Linux non esegue. Per riconoscere le voci " +
                doveMetterli();
       }},
      {"MirrorUnreachable",
       [](RiunioniVoci&) {
         // Nothing listens on port 1 of this machine: the connection is refused.
         ::setenv("REGISTRY_URL", "http://127.0.0.1:1", 1);
       },
       [] {
         return "I modelli delle voci non sono su questo computer e il mirror indicato in REGISTRY_URL non si "
                "raggiunge, e le riunioni restano senza le voci di chi parla. Controlla l'indirizzo e la rete: "
                "Velanto riprova alla prossima riunione. Oppure metti i quattro modelli per Linux in " +
                (nucleo::VociSonetrakit::cartellaPredefinita() / nucleo::VociSonetrakit::kSottocartella).string() +
                " e riapri Velanto.";
       }},
      {"NoLinuxFormOnTheHub", [](RiunioniVoci& b) { b.servi(false); }, [] { return senzaLinux(); }},
      {"DownloadFailed",
       [](RiunioniVoci& b) {
         b.servi(true);
         // Every file of the repository answered "not found", however often asked.
         const std::string repo(sonetrakit::fullRemotePath(sonetrakit::Repo::diarizer));
         for (const auto& e : fs::recursive_directory_iterator(prova_voci::modelliGenerati()))
           if (e.is_regular_file())
             for (int tentativo = 1; tentativo <= 20; ++tentativo)
               b.hub.guasto(finto_hub::FintoHub::percorsoFile(
                                repo, std::string(sonetrakit::revision(sonetrakit::Repo::diarizer)),
                                fs::relative(e.path(), prova_voci::modelliGenerati()).generic_string()),
                            tentativo, finto_hub::Guasto::conStato(404));
       },
       [] {
         return "Non sono riuscito a scaricare i modelli delle voci, e le riunioni restano senza le voci di chi "
                "parla. Velanto riprova alla prossima riunione; oppure " +
                doveMetterli();
       }},
  };
}

INSTANTIATE_TEST_SUITE_P(Fini, SenzaVoci, ::testing::ValuesIn(finiSenzaVoci()),
                         [](const auto& i) { return i.param.nome; });

}  // namespace
}  // namespace prova_stato
