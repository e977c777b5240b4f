// The meetings controller's decisions on the virtual-time loop, over a real
// archive in a folder of its own, with a recorder, a transcriber and panels that
// note what they are asked.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "Piattaforma/Registrazione/ScrittoreVideo.hpp"
#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "tests/Fondamenta/Basi/CartellaProvvisoria.hpp"
#include "tests/WavPcm16.hpp"

using namespace fondamenta;
using namespace std::chrono_literals;
using cervello::Riunione;
using nucleo::ArchivioRiunioni;
using nucleo::RiunioniApp;

namespace {

// A recorder without audio that moves the meeting's record: it creates it at the start and sets it
// to trascrizione at the stop. id has a value only between the two, and fermo is the pause state.
struct RegistraFinto : RiunioniApp::Registra {
  std::shared_ptr<nucleo::ArchivioRiunioni> archivio;
  std::optional<Uuid> id;
  bool fermo = false;
  std::optional<std::string> rifiuta;
  double secondiFinti = 0;
  int fermate = 0;

  Compito<void> avvia(Riunione r, nucleo::OpzioniRegistrazione) override {
    // Thrown before the record is created, so a refused start leaves neither a meeting in the
    // archive nor an id here.
    if (rifiuta) throw Errore(*rifiuta);
    co_await archivio->crea(r);
    id = r.id;
  }
  Compito<bool> pausa() override {
    // Answers false when nothing is being recorded or the pause is already on.
    if (!id || fermo) co_return false;
    fermo = true;
    co_return true;
  }
  Compito<void> riprendi() override {
    fermo = false;
    co_return;
  }
  Compito<std::optional<Uuid>> ferma() override {
    ++fermate;
    // id is emptied before the wait below, so a second stop arriving meanwhile finds nothing and
    // returns no meeting, though fermate still counts it.
    auto x = std::exchange(id, std::nullopt);
    fermo = false;
    if (x) co_await archivio->aggiorna(*x, [](Riunione& r) { r.stato = Riunione::Stato::trascrizione; });
    co_return x;
  }
  Compito<double> secondi() override { co_return secondiFinti; }
};

// Counts calls by method name. Its final transcription adds one spoken segment and moves the
// meeting to riassunto, the state from which the report is written.
struct TrascriveFinto : RiunioniApp::Trascrive {
  std::shared_ptr<nucleo::ArchivioRiunioni> archivio;
  std::map<std::string, int> chiamate;
  std::vector<bool> fermeImportate;
  bool trattieni = false;  // the transcription waits until this goes false
  // When set, the state still moves on but no segment is added.
  bool senzaParlato = false;

  Compito<void> trascrivi(Uuid) override {
    ++chiamate["trascrivi"];
    co_return;
  }
  Compito<void> trascriviConRiprova(Uuid id, int tentativi, Durata pausa) override {
    ++chiamate["trascriviConRiprova"];
    // Checked inside the fake, so each test that reaches the final transcription also checks the
    // number of attempts and the pause between them.
    EXPECT_EQ(tentativi, 20);
    EXPECT_EQ(pausa, Durata(15s));
    // Looks at the flag once per virtual second. When dormi answers false the coroutine ends
    // before touching the archive, so the meeting does not move on to riassunto.
    while (trattieni)
      if (!co_await dormi(1s)) co_return;
    ArchivioRiunioni::Cambio trascritta = [muto = senzaParlato](Riunione& r) {
      r.stato = Riunione::Stato::riassunto;
      if (muto) return;
      cervello::SegmentoRiunione s;
      s.da = 1;
      s.a = 3;
      s.testo = "We agreed on the budget.";
      r.segmenti.push_back(s);
    };
    co_await archivio->aggiorna(id, trascritta);
  }
  Compito<int> passataDefinitiva(Uuid, int budget, bool chiusura) override {
    ++chiamate["passataDefinitiva"];
    EXPECT_EQ(budget, 1);
    EXPECT_FALSE(chiusura);
    co_return 0;
  }
  Compito<std::vector<RiunioniApp::Provvisoria>> avanza(Uuid) override {
    ++chiamate["avanza"];
    co_return std::vector<RiunioniApp::Provvisoria>{};
  }
  Compito<void> chiudiFlusso(Uuid) override {
    ++chiamate["chiudiFlusso"];
    co_return;
  }
  Compito<void> fermaImportate(bool ferme) override {
    fermeImportate.push_back(ferme);
    co_return;
  }
  Compito<bool> grigioPronto() override { co_return false; }
};

// The language model: answers with a fixed report, or fails.
struct ClienteFinto : cervello::ClienteLLM {
  // Read at each request, so a test can make the model fail or recover between two reports.
  std::optional<std::string> errore;
  std::vector<cervello::RichiestaLLM> richieste;
  std::string motore() const override { return "finto"; }
  Compito<std::string> completa(cervello::RichiestaLLM r) override {
    richieste.push_back(r);
    if (errore) throw Errore(*errore);
    // The heading is expected to become the report's title and the line below it the summary,
    // without the heading in it.
    co_return "# Riunione di bilancio\n\nAbbiamo deciso il budget.";
  }
};

// Keeps the callback of the last proposal in scelta; a test answers the proposal by calling it
// with true or false.
struct PannelliFinti : RiunioniApp::Pannelli {
  int proposte = 0;
  std::optional<std::string> appProposta;
  std::function<void(bool)> scelta;
  int chiusureProposta = 0;
  bool registratoreVisibile = false;
  void mostraProposta(std::optional<std::string> app, std::function<void(bool)> s) override {
    ++proposte;
    appProposta = std::move(app);
    scelta = std::move(s);
  }
  void chiudiProposta() override { ++chiusureProposta; }
  void mostraRegistratore() override { registratoreVisibile = true; }
  void nascondiRegistratore() override { registratoreVisibile = false; }
};

// The speaker engine: counts its warm-ups.
struct MotoreFinto : RiunioniApp::MotoreImpronta {
  std::atomic<int> preparazioni{0};
  bool modelliPresenti() override { return true; }
  Compito<void> prepara() override {
    ++preparazioni;
    co_return;
  }
  Compito<std::optional<std::vector<float>>> impronta(std::vector<float>) override { co_return std::nullopt; }
  std::string modello() override { return "prova"; }
};

// Joins the fakes above to a controller over a real archive. The lambdas read the fixture's fields
// when they are called, so regolazioni, servita, altre, conCliente, processi and evento can change
// after the controller exists. The fakes are shared by the controllers a test makes with crea, so
// their counters run on from one controller to the next.
struct Riunioni : ::testing::Test {
  prova::Ambiente env;
  prova_basi::CartellaProvvisoria cartella;
  // The function takes the place of audio compression: it ignores the tracks it is given and
  // writes three bytes at the requested path, enough for the compressed file to exist.
  std::shared_ptr<nucleo::ArchivioRiunioni> archivio = nucleo::ArchivioRiunioni::apri(
      *cartella / "riunioni",
      [](const std::vector<std::pair<std::filesystem::path, double>>&, const std::filesystem::path& f) {
        std::ofstream(f) << "m4a";
        return 1.0;
      });
  std::shared_ptr<RegistraFinto> registratore = std::make_shared<RegistraFinto>();
  std::shared_ptr<TrascriveFinto> trascrittore = std::make_shared<TrascriveFinto>();
  std::shared_ptr<PannelliFinti> pannelli = std::make_shared<PannelliFinti>();
  std::shared_ptr<MotoreFinto> motore = std::make_shared<MotoreFinto>();
  RiunioniApp::Regolazioni regolazioni;
  bool servita = true;
  bool altre = false;
  std::vector<std::string> avvisi;
  std::vector<Uuid> note, schemi;
  std::shared_ptr<ClienteFinto> cliente = std::make_shared<ClienteFinto>();
  bool conCliente = true;
  std::vector<piattaforma::ProcessoCheSuona> processi;
  // The calendar's answer, and the moments it was asked about.
  std::optional<RiunioniApp::EventoCalendario> evento;
  std::vector<std::chrono::system_clock::time_point> chiestoCalendario;
  std::shared_ptr<RiunioniApp> app;

  void SetUp() override {
    registratore->archivio = archivio;
    trascrittore->archivio = archivio;
    app = crea();
  }
  // Jobs still queued (the archive's last notices) run before the controller goes.
  void TearDown() override { env.eseguiFinoAQuiete(); }

  // Returns the controller without storing it in app, so a test can put a second one beside the
  // first on the same archive, as at a new launch.
  std::shared_ptr<RiunioniApp> crea() {
    RiunioniApp::Servizi s;
    s.archivio = archivio;
    s.registratore = registratore;
    s.pannelli = pannelli;
    s.regolazioni = [this] { return regolazioni; };
    // Answers with the current list at each call, so changing processi is how a test begins and
    // ends a call.
    s.processiAudio = [this]() -> Compito<std::optional<std::vector<piattaforma::ProcessoCheSuona>>> {
      co_return processi;
    };
    s.mioPid = 1;
    s.altreIstanze = [this] { return altre; };
    s.linguaServita = [this](cervello::LinguaDettatura) { return servita; };
    s.clienteAI = [this]() -> std::shared_ptr<cervello::ClienteLLM> {
      return conCliente ? cliente : nullptr;
    };
    s.caricaNota = [this](Uuid id) -> Compito<void> {
      note.push_back(id);
      co_return;
    };
    s.creaSchema = [this](Uuid id) -> Compito<void> {
      schemi.push_back(id);
      co_return;
    };
    s.avvisa = [this](std::string t) { avvisi.push_back(std::move(t)); };
    s.eventoInCorso = [this](RiunioniApp::Data ora) -> Compito<std::optional<RiunioniApp::EventoCalendario>> {
      chiestoCalendario.push_back(ora);
      co_return evento;
    };
    // A folder inside the temporary one, so the clearing of leftovers at launch stays within the
    // test's own files.
    s.importazioni = *cartella / "importazioni";
    s.collegamenti.motoreImpronta = motore;
    return RiunioniApp::crea(std::move(s));
  }

  template <class F>
  void esegui(F f) {
    env.completa(avvia(env.principale(), f), 1h);
  }
  // Takes a pointer to member so that a test only names the command; the controller is looked up
  // when the job runs.
  void comando(Compito<void> (RiunioniApp::*op)()) {
    esegui([this, op]() -> Compito<void> { co_await ((*app).*op)(); });
  }
  // Queues files from a job of the main executor, as the views do.
  void importa(std::vector<std::filesystem::path> file, std::optional<Uuid> cartella) {
    esegui([&]() -> Compito<void> {
      app->importa(file, cartella);
      // importa is a plain call; co_return only makes the lambda a coroutine. When the job ends
      // the files are queued, not yet imported, so tests go on to wait for the queue.
      co_return;
    });
  }
  // Reads the archive, not the controller's list, so the tests judge what is stored. The result is
  // empty when the meeting does not exist.
  std::optional<Riunione> leggi(Uuid id) {
    std::optional<Riunione> r;
    esegui([&]() -> Compito<void> { r = co_await archivio->riunione(id); });
    return r;
  }
};

TEST_F(Riunioni, ToggleStartsThenStopsAndProcesses) {
  app->preparaTrascrittore(trascrittore);
  regolazioni.sincronizzaNote = true;
  regolazioni.schemaAutomatico = true;
  comando(&RiunioniApp::alternaRegistrazione);
  // Has to stop the test when it fails, because the next line dereferences the same optional.
  ASSERT_TRUE(app->registrando());
  const auto id = *app->registrando();
  EXPECT_FALSE(app->daChiamata());
  EXPECT_TRUE(app->importateFerme());
  EXPECT_TRUE(pannelli->registratoreVisibile);
  EXPECT_EQ(trascrittore->fermeImportate, std::vector<bool>{true});
  auto r = leggi(id);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->titolo.starts_with("Riunione delle ")) << r->titolo;
  EXPECT_FALSE(r->titoloFisso);
  EXPECT_TRUE(r->tieniAudio);
  EXPECT_FALSE(r->rifinitoFino);

  // Ten calls in three seconds mean that the live loop comes round about every 0.3 s or faster,
  // while the definitive pass runs just once in the same time.
  env.avanza(3s);
  EXPECT_GE(trascrittore->chiamate["trascrivi"], 10);
  EXPECT_EQ(trascrittore->chiamate["passataDefinitiva"], 1);
  EXPECT_GE(trascrittore->chiamate["chiudiFlusso"], 1);  // no grey phrases without live translation
  EXPECT_EQ(trascrittore->chiamate["avanza"], 0);
  EXPECT_EQ(motore->preparazioni, 1) << "the speaker models warm up with the recording";

  comando(&RiunioniApp::alternaRegistrazione);
  // Lets the final transcription, the report, the upload and the outline finish before they are
  // checked.
  env.avanza(1s);
  EXPECT_FALSE(app->registrando());
  EXPECT_FALSE(pannelli->registratoreVisibile);
  EXPECT_EQ(trascrittore->chiamate["trascriviConRiprova"], 1);
  EXPECT_EQ(cliente->richieste.size(), 1u);
  const auto scritta = leggi(id);
  ASSERT_TRUE(scritta->rapporti);
  EXPECT_EQ(scritta->rapporti->at(0).titolo, "Riunione di bilancio");
  EXPECT_EQ(scritta->rapporti->at(0).modello, "automatico");
  EXPECT_EQ(scritta->riassunto, "Abbiamo deciso il budget.");
  // The heading may replace the default title because titoloFisso is false; the calendar test
  // below covers titles that are fixed.
  EXPECT_EQ(scritta->titolo, "Riunione di bilancio");
  EXPECT_EQ(scritta->stato, Riunione::Stato::pronta);
  EXPECT_EQ(note, std::vector<Uuid>{id});
  EXPECT_EQ(schemi, std::vector<Uuid>{id});
  EXPECT_FALSE(app->importateFerme());
  EXPECT_EQ(trascrittore->fermeImportate.back(), false);
  EXPECT_TRUE(app->inLavorazione().empty());
  // Taken after the stop, so any live call in the next five seconds would make the two numbers
  // differ.
  const int dopo = trascrittore->chiamate["trascrivi"];
  env.avanza(5s);
  EXPECT_EQ(trascrittore->chiamate["trascrivi"], dopo) << "the live loops end with the recording";
  EXPECT_EQ(app->elenco().size(), 1u);
}

TEST_F(Riunioni, AReportThatCannotBeWrittenSaysWhyInTheMeeting) {
  // Three ways for a report to fail. Each must still bring the meeting from riassunto to pronta
  // with the reason in nota, so that it does not stay waiting for a report.
  struct Caso {
    std::string nome;
    bool conCliente;
    std::optional<std::string> errore;
    bool parlato;
    std::string nota;
  };
  const std::vector<Caso> casi{
      {"senza chiave", false, std::nullopt, true, "Per il report serve una chiave AI (Impostazioni › Formattazione)."},
      {"senza parlato", true, std::nullopt, false, "Nella registrazione non c'è parlato da trascrivere."},
      {"modello in errore", true, "Credito esaurito.", true, "Report non riuscito: Credito esaurito."},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    conCliente = c.conCliente;
    cliente->errore = c.errore;
    auto r = Riunione::registrata(Uuid::casuale(), "Prova", env.adessoParete(), cervello::LinguaDettatura::it,
                                  std::nullopt, {}, false, Riunione::Condivisione::privata, true, false);
    r.stato = Riunione::Stato::riassunto;
    // A default segment without text is enough to count as speech: the last case gets past that
    // check and as far as the client's error.
    if (c.parlato) r.segmenti.push_back(cervello::SegmentoRiunione{});
    esegui([&]() -> Compito<void> { co_await archivio->crea(r); });
    // This is the virtual clock, which is why exact waits of 0 and 10 s can be asked for below.
    const auto prima = env.adesso();
    esegui([&]() -> Compito<void> { co_await app->creaRapporto(r.id); });
    auto dopo = leggi(r.id);
    EXPECT_EQ(dopo->stato, Riunione::Stato::pronta);
    EXPECT_EQ(dopo->nota, c.nota);
    EXPECT_FALSE(dopo->rapporti);
    EXPECT_TRUE(app->inLavorazione().empty());
    // Without a client it waits up to ten seconds for one to come.
    EXPECT_EQ(env.adesso() - prima, c.conCliente ? Durata(0) : Durata(10s));
  }
}

TEST_F(Riunioni, StartRefusedByTheRecorderStaysIdleWithItsText) {
  registratore->rifiuta = "La registrazione non parte: microfono assente.";
  comando(&RiunioniApp::alternaRegistrazione);
  EXPECT_FALSE(app->registrando());
  EXPECT_EQ(app->errore(), "La registrazione non parte: microfono assente.");
  // A failed start must not leave the imports held, since no stop would follow to release them.
  EXPECT_FALSE(app->importateFerme());
  registratore->rifiuta.reset();
  comando(&RiunioniApp::alternaRegistrazione);
  EXPECT_TRUE(app->registrando());
  EXPECT_FALSE(app->errore()) << "a new start clears the old failure";
}

TEST_F(Riunioni, PauseKeepsWhatIsLeftOfTheLimitAndResumeArmsIt) {
  comando(&RiunioniApp::alternaRegistrazione);
  env.avanza(100s);
  comando(&RiunioniApp::alternaPausa);
  EXPECT_TRUE(app->inPausa());
  // The default limit is 7200 s and 100 have passed, so 7100 remain.
  EXPECT_DOUBLE_EQ(*app->restaPrimaDelLimite(), 7100.0);
  env.avanza(300s + 7200s);  // paused past the whole limit: nothing stops
  EXPECT_TRUE(app->registrando());
  comando(&RiunioniApp::alternaPausa);
  EXPECT_FALSE(app->inPausa());
  // 300 + 7200 = 7500 s of pause, none of which is taken from the 7100 s still allowed.
  EXPECT_DOUBLE_EQ(app->tempoInPausa(), 7500.0);
  // The remainder has a value only during the pause; on resuming, it becomes the new deadline.
  EXPECT_FALSE(app->restaPrimaDelLimite());
  // One second short of the 7100 left, the recording still runs; two seconds later it is past the
  // limit.
  env.avanza(7099s);
  EXPECT_TRUE(app->registrando());
  env.avanza(2s);
  EXPECT_FALSE(app->registrando());
  EXPECT_DOUBLE_EQ(app->tempoInPausa(), 0.0);
  EXPECT_EQ(registratore->fermate, 1);
}

TEST_F(Riunioni, TheLimitStopsOnlyWhenItsTimeIsUp) {
  struct Caso {
    int minuti;
    std::chrono::seconds prima, dopo;
  };
  for (auto c : {Caso{1, 59s, 2s}, Caso{0, 0s, 2s} /* a used-up limit still waits one second */}) {
    // Set before the start, which arms the limit. With 1 minute, the recording is still on after
    // 59 s and off after 61 s.
    regolazioni.durataMassimaRiunione = c.minuti;
    comando(&RiunioniApp::alternaRegistrazione);
    ASSERT_TRUE(app->registrando());
    env.avanza(c.prima);
    EXPECT_TRUE(app->registrando()) << c.minuti;
    env.avanza(c.dopo);
    EXPECT_FALSE(app->registrando()) << c.minuti;
  }
}

TEST_F(Riunioni, OnlyTheNewestLimitStops) {
  comando(&RiunioniApp::alternaRegistrazione);
  // The start has already armed its own limit of two hours. Of the two armed here, the one of 10 s
  // would stop the recording before the check at 20 s if the later call did not replace it.
  app->armaLimite(10);
  app->armaLimite(30);
  env.avanza(20s);
  EXPECT_TRUE(app->registrando());
  env.avanza(11s);
  EXPECT_FALSE(app->registrando());
}

TEST_F(Riunioni, DiscardDeletesTheMeetingWithoutProcessing) {
  app->preparaTrascrittore(trascrittore);
  comando(&RiunioniApp::alternaRegistrazione);
  // Copied now because registrando is empty after the discard, and the id is still needed to look
  // for what is left.
  const auto id = *app->registrando();
  env.avanza(1s);
  comando(&RiunioniApp::scarta);
  env.avanza(1s);
  EXPECT_FALSE(app->registrando());
  EXPECT_FALSE(leggi(id));
  EXPECT_FALSE(std::filesystem::exists(archivio->cartellaRiunione(id)));
  EXPECT_EQ(trascrittore->chiamate["trascriviConRiprova"], 0);
  EXPECT_TRUE(cliente->richieste.empty());
  EXPECT_FALSE(app->importateFerme());
  EXPECT_TRUE(app->elenco().empty());
  // Goes past the default limit of 7200 s: a timer left armed would stop the recorder again and
  // raise the count to 2.
  env.avanza(7300s);
  EXPECT_EQ(registratore->fermate, 1) << "the limit went with the discard";
}

TEST_F(Riunioni, QuitStopsWithoutProcessingAndTheNextLaunchFinishes) {
  comando(&RiunioniApp::alternaRegistrazione);
  const auto id = *app->registrando();
  comando(&RiunioniApp::chiudi);
  EXPECT_FALSE(app->registrando());
  EXPECT_TRUE(app->importateFerme()) << "held until the next launch";
  // The record is left in the state that marks work still to be done, which is how the next launch
  // finds it.
  EXPECT_EQ(leggi(id)->stato, Riunione::Stato::trascrizione);
  EXPECT_TRUE(cliente->richieste.empty());

  // A second controller over the same archive plays the next launch. Giving it the transcriber is
  // enough to start the recovery; no other call is made.
  auto seconda = crea();
  seconda->preparaTrascrittore(trascrittore);
  env.avanza(1s);
  EXPECT_EQ(trascrittore->chiamate["trascriviConRiprova"], 1);
  EXPECT_EQ(cliente->richieste.size(), 1u);
  EXPECT_EQ(leggi(id)->stato, Riunione::Stato::pronta);
}

TEST_F(Riunioni, RecoveryFinishesAMeetingThatNeverGotItsStop) {
  // Stored as a recording under way, since no stop ever changed its state; with no recorder
  // running it, only the recovery can finish it.
  auto r = Riunione::registrata(Uuid::casuale(), "Interrotta", env.adessoParete(), cervello::LinguaDettatura::en,
                                std::nullopt, {}, false, Riunione::Condivisione::privata, true, false);
  esegui([&]() -> Compito<void> { co_await archivio->crea(r); });
  // Raw silence of two bytes per sample: 480000 samples at 16000 per second are 30 s, and the
  // other channel's 320000 are 20 s. The recovered length must be that of the longer channel.
  std::ofstream(archivio->filePCM(r.id, cervello::Canale::io)) << std::string(480000 * 2, '\0');
  std::ofstream(archivio->filePCM(r.id, cervello::Canale::altri)) << std::string(320000 * 2, '\0');
  // Stands for an import cut short; it must survive while another copy runs and go once none does.
  std::filesystem::create_directories(*cartella / "importazioni" / "mezza");
  // Its screen movies: one with frames, one cut short before its first frame, one never written.
  const auto cartellaRiunione = archivio->cartellaRiunione(r.id);
  // The first movie gets five frames, from 2.0 to 2.4 s, and is closed. The second gets none and
  // its writer is dropped without chiudi, as when the recording stops before the first frame.
  for (const auto& [nome, fotogrammi] : {std::pair{"schermo.mov", 5}, std::pair{"schermo-2.mov", 0}}) {
    auto scrittore = piattaforma::apriScrittoreVideo(cartellaRiunione / nome, 64, 48, 1'500'000);
    const piattaforma::ImmagineSchermo grigia{
        std::make_shared<const std::vector<std::uint8_t>>(std::size_t(64 * 48 * 4), std::uint8_t(0x80)), 64, 48, 0};
    for (int i = 0; i < fotogrammi; ++i) scrittore->scrivi(grigia, 2 + i / 10.0);
    if (fotogrammi > 0) scrittore->chiudi();
  }
  // Opening and closing the stream at once leaves a file of zero bytes.
  std::ofstream(cartellaRiunione / "schermo-3.mov");

  // While another copy runs, this meeting may be the one it is recording and the import folder may
  // be in its use, so the recovery must touch neither.
  altre = true;
  esegui([&]() -> Compito<void> { co_await app->riprendiRiunioni(); });
  EXPECT_EQ(leggi(r.id)->stato, Riunione::Stato::registrazione) << "another copy takes it up";
  EXPECT_TRUE(std::filesystem::exists(*cartella / "importazioni" / "mezza"));

  altre = false;
  // The recovery starts by itself once the transcriber is there, so riprendiRiunioni is not called
  // a second time.
  app->preparaTrascrittore(trascrittore);
  std::optional<Riunione> dopoIlTrascrittore;
  trascrittore->archivio = archivio;
  env.avanza(1s);
  auto fatta = leggi(r.id);
  EXPECT_DOUBLE_EQ(fatta->durata, 30.0);
  EXPECT_EQ(fatta->stato, Riunione::Stato::pronta);
  EXPECT_EQ(trascrittore->chiamate["trascriviConRiprova"], 1);
  // The folder itself has to remain: is_empty throws on a path that does not exist.
  EXPECT_TRUE(std::filesystem::is_empty(*cartella / "importazioni"));
  EXPECT_TRUE(archivio->audioCompresso(r.id)) << "kept audio is compressed at the end";
  EXPECT_TRUE(std::filesystem::exists(cartellaRiunione / "schermo.mov"));
  EXPECT_FALSE(std::filesystem::exists(cartellaRiunione / "schermo-2.mov")) << "a movie without a frame is left";
  EXPECT_FALSE(std::filesystem::exists(cartellaRiunione / "schermo-3.mov")) << "an empty movie is left";
}

// Only a recording the call proposal started ends with the call: one the user
// started by hand goes on, whether it ran before the call, followed a declined
// proposal, or replaced the proposal's own recording. Each case waits for the
// detector's own events, so the 3 s check's phase cannot hide one.
TEST_F(Riunioni, ACallProposesRecordingAndItsEndStopsOnlyTheRecordingItStarted) {
  // How the recording of a case comes about: not at all, by hand before the call, by accepting the
  // proposal, by hand after declining it, or by hand after stopping the accepted one.
  enum class Avvio { nessuno, aManoPrima, proposta, rifiutataPoiAMano, propostaPoiAMano };
  // rileva, fermaAFine and sospesa go into the settings; proposta and fermataAFine are what the
  // case expects to see.
  struct Caso {
    std::string nome;
    bool rileva, fermaAFine, sospesa;
    Avvio avvio;
    bool proposta, fermataAFine;
  };
  const std::vector<Caso> casi{
      {"propone e ferma", true, true, false, Avvio::proposta, true, true},
      {"senza fermare a fine chiamata", true, false, false, Avvio::proposta, true, false},
      {"rilevamento spento", false, true, false, Avvio::nessuno, false, false},
      {"dettatura sospesa", true, true, true, Avvio::nessuno, false, false},
      {"registrazione a mano già in corso", true, true, false, Avvio::aManoPrima, false, false},
      {"proposta rifiutata, poi a mano", true, true, false, Avvio::rifiutataPoiAMano, true, false},
      {"dalla proposta, poi di nuovo a mano", true, true, false, Avvio::propostaPoiAMano, true, false},
  };
  // Advances in steps of one second until the detector's call state is `inChiamata`.
  const auto finoA = [&](bool inChiamata) {
    // The bound of 15 steps turns a detector that does not change into a failed check instead of
    // an endless loop. The state is read again below because the loop may also have ended on the
    // bound.
    for (int s = 0; s < 15 && app->rileva().inChiamata != inChiamata; ++s) env.avanza(1s);
    return app->rileva().inChiamata == inChiamata;
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    *pannelli = PannelliFinti{};
    // Each case gets a controller of its own, so its detector starts without a call. The settings
    // can follow because the services read them when asked.
    app = crea();
    regolazioni.rilevaChiamate = c.rileva;
    regolazioni.fermaAFineChiamata = c.fermaAFine;
    regolazioni.sospesa = c.sospesa;
    app->preparaTrascrittore(trascrittore);
    if (c.avvio == Avvio::aManoPrima) comando(&RiunioniApp::alternaRegistrazione);
    processi = {{42, "us.zoom.xos", true}};
    env.avanza(9s);
    EXPECT_EQ(pannelli->proposte, 0) << "seen for less than ten seconds";
    // Holds in each case, also with detection off or suspended: the detector still follows the
    // call, and those settings only hold back the proposal checked next.
    ASSERT_TRUE(finoA(true)) << "the call is confirmed";
    EXPECT_EQ(pannelli->proposte, c.proposta ? 1 : 0);
    if (c.proposta) {
      // The proposal shows the application's readable name, worked out from the identifier of the
      // process.
      EXPECT_EQ(pannelli->appProposta, "Zoom");
      const bool accetta = c.avvio != Avvio::rifiutataPoiAMano;
      pannelli->scelta(accetta);
      // The callback returns nothing to wait for, so time has to move before the recording it
      // asked for can be seen.
      env.avanza(1s);
      EXPECT_EQ(app->registrando().has_value(), accetta);
      EXPECT_EQ(app->daChiamata(), accetta);
      // Stops the recording the proposal made, so that the start by hand below has to clear
      // daChiamata instead of inheriting it.
      if (c.avvio == Avvio::propostaPoiAMano) comando(&RiunioniApp::ferma);
      if (c.avvio == Avvio::rifiutataPoiAMano || c.avvio == Avvio::propostaPoiAMano) {
        comando(&RiunioniApp::alternaRegistrazione);
        ASSERT_TRUE(app->registrando());
        EXPECT_FALSE(app->daChiamata());
      }
    }
    // Empty in the cases that record nothing, so the comparisons below also make sure that the end
    // of a call does not start anything.
    const auto registrava = app->registrando();
    const int fermatePrima = registratore->fermate;
    processi.clear();
    env.avanza(6s);
    EXPECT_EQ(app->registrando(), registrava) << "gone for less than eight seconds";
    ASSERT_TRUE(finoA(false)) << "the call ends";
    env.avanza(1s);  // the stop runs in a task of its own
    // Expected also where no proposal was shown: the end of the call asks for the closing without
    // checking for one.
    EXPECT_GE(pannelli->chiusureProposta, 1);
    EXPECT_EQ(app->registrando(), c.fermataAFine ? std::nullopt : registrava);
    // A difference, because the same recorder counts the stops of all the cases.
    EXPECT_EQ(registratore->fermate - fermatePrima, c.fermataAFine ? 1 : 0);
    // Leaves the shared recorder idle for the next case, which would otherwise begin with this
    // recording still in it.
    if (app->registrando()) comando(&RiunioniApp::ferma);
    env.avanza(1s);
    app.reset();
    env.avanza(4s);  // the old controller's loops end
  }
}

TEST_F(Riunioni, ALanguageTheEngineDoesNotServeIsRecordedButNotTranscribed) {
  servita = false;
  app->preparaTrascrittore(trascrittore);
  comando(&RiunioniApp::alternaRegistrazione);
  const auto id = *app->registrando();
  ASSERT_EQ(avvisi.size(), 1u);
  EXPECT_EQ(avvisi[0],
            "Il motore vocale installato non trascrive l'italiano: la riunione si registra senza trascrizione.");
  env.avanza(3s);
  EXPECT_EQ(trascrittore->chiamate["trascrivi"], 0);
  EXPECT_EQ(trascrittore->chiamate["passataDefinitiva"], 0);
  comando(&RiunioniApp::ferma);
  auto r = leggi(id);
  // The fake recorder leaves the meeting in trascrizione at the stop. The controller has to move
  // it to pronta itself, or the next launch would take it for unfinished work.
  EXPECT_EQ(r->stato, Riunione::Stato::pronta);
  EXPECT_EQ(r->nota, avvisi[0]);
  EXPECT_EQ(trascrittore->chiamate["trascriviConRiprova"], 0);
  EXPECT_TRUE(cliente->richieste.empty()) << "no report from a transcript that does not exist";
}

TEST_F(Riunioni, NotesDuringARecordingAreTrimmedAndBlankOnesDropped) {
  // Without a recording there is no meeting to write to, so the call must pass without effect.
  esegui([&]() -> Compito<void> { co_await app->aggiungiAppunto("senza registrazione"); });
  comando(&RiunioniApp::alternaRegistrazione);
  const auto id = *app->registrando();
  // The recorder's time at the moment of writing becomes the note's position in the meeting.
  registratore->secondiFinti = 12.5;
  esegui([&]() -> Compito<void> { co_await app->aggiungiAppunto("  \n "); });
  esegui([&]() -> Compito<void> { co_await app->aggiungiAppunto("  budget da rivedere\n"); });
  auto r = leggi(id);
  ASSERT_TRUE(r->appunti);
  // Of the three calls, only the one with text made during the recording is kept.
  ASSERT_EQ(r->appunti->size(), 1u);
  EXPECT_EQ(r->appunti->at(0).testo, "budget da rivedere");
  EXPECT_DOUBLE_EQ(r->appunti->at(0).da, 12.5);
}

// The calendar is asked at each start: its event names the meeting for good and
// brings its attendees; without one the default title stays open to the report.
TEST_F(Riunioni, TheCalendarEventUnderWayNamesTheNewMeetingAndBringsItsAttendees) {
  // evento and nomeIo are the inputs and nomeAltri is the expected name of the other side; the
  // remaining expectations are worked out from the event itself.
  struct Caso {
    std::optional<RiunioniApp::EventoCalendario> evento;
    std::optional<std::string> nomeIo;
    std::optional<std::string> nomeAltri;
  };
  const std::vector<cervello::Partecipante> invitati{{"Ada Rossi", "ada@esempio.it"}, {"Bruno", std::nullopt}};
  // In the second case the user's name is part of the first attendee's, which leaves one other
  // person to name the other channel. In the last there are no attendees, so nobody is named, and
  // its plain title is still fixed because it came from an event.
  const Caso casi[] = {
      {std::nullopt, "Ada", std::nullopt},
      {RiunioniApp::EventoCalendario{"ev-1", "Revisione budget", invitati}, "Ada", "Bruno"},
      {RiunioniApp::EventoCalendario{"ev-2", "Riunione", {}}, std::nullopt, std::nullopt},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.evento ? c.evento->id : "nessun evento");
    evento = c.evento;
    regolazioni.nomeIo = c.nomeIo;
    chiestoCalendario.clear();
    // The start takes no virtual time, so the calendar must have been asked exactly once, with
    // this very instant.
    const auto prima = fondamenta::orologioParete().adesso();
    comando(&RiunioniApp::alternaRegistrazione);
    ASSERT_TRUE(app->registrando());
    ASSERT_EQ(chiestoCalendario, std::vector{prima});
    const auto r = leggi(*app->registrando());
    ASSERT_TRUE(r);
    // The default is built from the stored start, so the minutes agree whatever the clock says.
    EXPECT_EQ(r->titolo, c.evento ? c.evento->titolo
                                   : RiunioniApp::titoloPredefinito(std::nullopt, regolazioni.lingua, r->inizio));
    EXPECT_EQ(r->titoloFisso, c.evento.has_value());
    EXPECT_EQ(r->partecipanti, c.evento ? c.evento->partecipanti : std::vector<cervello::Partecipante>{});
    EXPECT_EQ(r->eventoCalendario, c.evento ? std::optional(c.evento->id) : std::nullopt);
    EXPECT_EQ(r->nomeAltri, c.nomeAltri);
    // Makes the controller idle again; without this the next toggle would stop the recording
    // instead of starting one.
    comando(&RiunioniApp::scarta);
    ASSERT_FALSE(app->registrando());
  }
}

TEST(TitoloRiunione, DefaultTitleByLanguageAndApplication) {
  // Fixes the local zone so that 15:05 UTC is written as 15:05 on any machine; tzset makes the C
  // library take up the new value.
  setenv("TZ", "UTC", 1);
  tzset();
  const auto quando = std::chrono::sys_days{std::chrono::year{2026} / 3 / 2} + 15h + 5min;
  using L = cervello::LinguaDettatura;
  // The words follow the meeting's language, the time the interface's.
  struct Caso {
    const char* interfaccia;
    std::optional<std::string> app;
    L lingua;
    std::chrono::system_clock::time_point quando;
    std::string titolo;
  };
  // Taking 15 h away gives five past midnight, the edge where a 12-hour clock writes 12:05 AM and
  // a 24-hour one 00:05.
  const Caso casi[] = {
      {"it", std::nullopt, L::it, quando, "Riunione delle 15:05"},
      {"it", "Zoom", L::it, quando, "Riunione su Zoom delle 15:05"},
      {"it", std::nullopt, L::en, quando, "Meeting at 15:05"},
      {"it", "Zoom", L::en, quando - 15h, "Zoom meeting at 00:05"},
      {"en", std::nullopt, L::en, quando, "Meeting at 3:05 PM"},
      {"en", "Zoom", L::en, quando - 15h, "Zoom meeting at 12:05 AM"},
      {"en", std::nullopt, L::it, quando, "Riunione delle 3:05 PM"},
  };
  const char* prima = std::getenv("LANGUAGE");
  // The text is copied because setenv may invalidate the pointer from getenv; afterwards the
  // pointer only tells whether the variable was set.
  const std::string primaTesto = prima ? prima : "";
  for (const auto& c : casi) {
    setenv("LANGUAGE", c.interfaccia, 1);
    EXPECT_EQ(RiunioniApp::titoloPredefinito(c.app, c.lingua, c.quando), c.titolo) << c.interfaccia;
  }
  // Puts the variable back as it was, including not set at all, so the tests that run later see
  // the same language.
  if (prima)
    setenv("LANGUAGE", primaTesto.c_str(), 1);
  else
    unsetenv("LANGUAGE");
}

}  // namespace

namespace {

// A 16 kHz mono 16-bit WAV of `secondi` of a quiet tone, or of silence.
void scriviWav(const std::filesystem::path& p, int secondi, bool muto = false) {
  std::vector<std::int16_t> x(16000u * static_cast<std::size_t>(secondi));
  // A sawtooth from -2000 to 1900 every 40 samples, which is 400 Hz. The sum is unsigned, so at i
  // = 0 it wraps below zero, and the cast to 16 bits brings back -2000.
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<std::int16_t>(muto ? 0 : (i % 40) * 100 - 2000);
  prova_wav::scriviWavPcm16(p, x);
}

// Runs the loop until the import queue is empty.
void attendiCoda(Riunioni& t) {
  // Looks every 100 virtual milliseconds. An entry stays queued while its meeting is being
  // processed, so the tests can read the final state as soon as this returns.
  t.esegui([&]() -> Compito<void> {
    while (!t.app->coda().voci.empty()) co_await dormi(100ms);
  });
}

std::vector<std::string> nomiInCoda(const RiunioniApp& app) {
  std::vector<std::string> v;
  for (const auto& x : app.coda().voci) v.push_back(x.nome);
  return v;
}

TEST_F(Riunioni, AnImportWaitsForTheRecordingThenIsProcessed) {
  app->preparaTrascrittore(trascrittore);
  scriviWav(*cartella / "chiamata.wav", 2);
  // Started before the file is queued, so that the import finds a recording already under way and
  // has to wait.
  comando(&RiunioniApp::alternaRegistrazione);
  importa({*cartella / "chiamata.wav"}, std::nullopt);
  env.avanza(10s);
  EXPECT_FALSE(app->ultimaImportata()) << "held while the meeting records";
  comando(&RiunioniApp::ferma);
  attendiCoda(*this);
  ASSERT_TRUE(app->ultimaImportata());
  auto r = leggi(*app->ultimaImportata());
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->importata());
  EXPECT_EQ(r->titolo, "Riunione di bilancio") << "the report's title over the file's name";
  EXPECT_TRUE(r->rapporti);
  EXPECT_EQ(r->stato, Riunione::Stato::pronta);
  EXPECT_FALSE(r->nota) << "a tone is no quiet file";
  // One call for the recording that was stopped and one for the import.
  EXPECT_EQ(trascrittore->chiamate["trascriviConRiprova"], 2);
  EXPECT_TRUE(app->inLavorazione().empty());
}

// A 16 kHz mono AIFF whose header declares `campioniDichiarati` frames but holds
// one second of them: the length the reader checks at opening is the header's.
void scriviAiffDichiarato(const std::filesystem::path& p, std::uint32_t campioniDichiarati) {
  std::string b;
  // AIFF stores its numbers with the highest byte first, the opposite of WAV.
  auto u32 = [&](std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<char>((v >> s) & 0xff));
  };
  auto u16 = [&](std::uint16_t v) {
    b.push_back(static_cast<char>(v >> 8));
    b.push_back(static_cast<char>(v & 0xff));
  };
  const std::uint32_t tenuti = 16000;
  b += "FORM";
  // The size of all that follows: 4 bytes of type, 26 for COMM with its 8 of header, 16 for the
  // header and two fields of SSND, and 32000 of samples. It counts the samples held, not those
  // declared.
  u32(4 + 26 + 16 + tenuti * 2);
  b += "AIFFCOMM";
  // Size of the chunk body, one channel, the declared frames, 16 bits. The comma operator works
  // from left to right, so the fields land in this order.
  u32(18), u16(1), u32(campioniDichiarati), u16(16);
  // 16000 as an 80-bit extended float.
  u16(16383 + 13), u32(0xFA000000), u32(0);
  b += "SSND";
  // The chunk's size covers the two zero fields, offset and block size, which come before the
  // samples.
  u32(8 + tenuti * 2), u32(0), u32(0);
  for (std::uint32_t i = 0; i < tenuti; ++i) u16(static_cast<std::uint16_t>((i % 40) * 100));
  std::ofstream(p, std::ios::binary) << b;
}

// The import cap the controller applies: a file declaring more than four hours is
// refused with the reader's words, one declaring four hours exactly is read.
TEST_F(Riunioni, TheControllerRefusesAnImportDeclaringMoreThanFourHours) {
  app->preparaTrascrittore(trascrittore);
  struct Caso {
    const char* nome;
    std::uint32_t campioni;
    std::optional<std::string> errore;
  };
  // Four hours are 14400 s, or 230 400 000 samples. One sample more is already refused, although
  // the message, written in hours and minutes, still says 4 h 0 min.
  const Caso casi[] = {
      {"oltre.aiff", 14400u * 16000u + 1u,
       "«oltre.aiff» dura 4 h 0 min: si importano audio fino a 4 ore. Dividilo in due file."},
      {"quattro ore.aiff", 14400u * 16000u, std::nullopt},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    // Forgets the last import, so the check on ultimaImportata cannot be answered by an earlier
    // case.
    esegui([&]() -> Compito<void> {
      app->dimenticaImportata();
      co_return;
    });
    scriviAiffDichiarato(*cartella / c.nome, c.campioni);
    importa({*cartella / c.nome}, std::nullopt);
    attendiCoda(*this);
    EXPECT_EQ(app->errore(), c.errore);
    ASSERT_EQ(app->ultimaImportata().has_value(), !c.errore);
    if (app->ultimaImportata()) EXPECT_DOUBLE_EQ(leggi(*app->ultimaImportata())->durata, 1.0) << "the samples it holds";
  }
}

TEST_F(Riunioni, AnUnreadableImportSaysWhyAndAddsNothing) {
  app->preparaTrascrittore(trascrittore);
  std::ofstream(*cartella / "rotto.m4a") << "non è audio";
  importa({*cartella / "rotto.m4a"}, std::nullopt);
  attendiCoda(*this);
  EXPECT_TRUE(app->errore());
  EXPECT_FALSE(app->ultimaImportata());
  // Asks the archive itself, so a record left by the failed import would be seen even if the
  // controller did not list it.
  std::vector<Riunione> tutte;
  esegui([&]() -> Compito<void> { tutte = co_await archivio->tutte(); });
  EXPECT_TRUE(tutte.empty());
}

TEST_F(Riunioni, ImportingNeedsTheTranscriberAndAnEmptyListDoesNothing) {
  const std::string senzaVoce =
      "Per importare un audio serve la voce di Velanto: preparala dal menu, «Prepara la voce…».";
  // Comes before puoImportare, which sets the error text when it answers no; in the other order
  // the check for silence would mean nothing.
  importa({}, std::nullopt);
  EXPECT_FALSE(app->errore()) << "an empty list says nothing, even without the transcriber";
  EXPECT_FALSE(app->puoImportare());
  EXPECT_EQ(app->errore(), senzaVoce);
  // The file does not exist yet, and it does not matter: without the transcriber nothing is
  // queued.
  importa({*cartella / "a.wav"}, std::nullopt);
  EXPECT_TRUE(app->coda().voci.empty());
  EXPECT_EQ(motore->preparazioni, 0);
  app->preparaTrascrittore(trascrittore);
  EXPECT_TRUE(app->puoImportare());
  EXPECT_EQ(app->errore(), senzaVoce) << "asking does not clear the text";
  scriviWav(*cartella / "a.wav", 1);
  importa({*cartella / "a.wav"}, std::nullopt);
  EXPECT_FALSE(app->errore()) << "queueing clears it";
  attendiCoda(*this);
  EXPECT_EQ(motore->preparazioni, 1) << "the speaker models warmed up once the file was queued";
}

TEST_F(Riunioni, FilesQueueInOrderOneReadsAndEachMeetingGoesIntoItsFolder) {
  app->preparaTrascrittore(trascrittore);
  std::optional<cervello::CartellaRiunioni> clienti, vecchia;
  esegui([&]() -> Compito<void> {
    clienti = co_await app->nuovaCartella("Clienti");
    vecchia = co_await app->nuovaCartella("Vecchia");
  });
  ASSERT_TRUE(clienti && vecchia);
  esegui([&]() -> Compito<void> { co_await app->togliCartella(vecchia->id); });  // no trash: refused
  // Deleted past the controller, so its list still has the folder while the archive does not. The
  // folder therefore has to be checked again when the meeting is stored, not only when the file is
  // queued.
  esegui([&]() -> Compito<void> { co_await archivio->eliminaCartella(vecchia->id); });
  for (const auto* n : {"uno.wav", "due.wav", "tre.wav"}) scriviWav(*cartella / n, 1);
  comando(&RiunioniApp::alternaRegistrazione);  // holds the reading: the phases stay still

  importa({*cartella / "uno.wav", *cartella / "due.wav"}, clienti->id);
  importa({*cartella / "tre.wav"}, vecchia->id);  // the app's list still names it: gone in the archive
  EXPECT_EQ(nomiInCoda(*app), (std::vector<std::string>{"uno.wav", "due.wav", "tre.wav"}));
  const auto voci = app->coda().voci;
  EXPECT_EQ(voci[0].percentuale(), 0) << "only the first reads at once";
  // An empty share marks an entry that is waiting, while 0 marks the one whose turn it is, even
  // though the recording holds it.
  EXPECT_FALSE(voci[1].percentuale());
  EXPECT_FALSE(voci[2].percentuale());
  EXPECT_EQ(voci[0].cartella, clienti->id);
  EXPECT_EQ(voci[1].cartella, clienti->id);

  // Progress only rises, and never past the whole file.
  struct Caso {
    double frazione;
    int percento;
  };
  // The cases run in order on the same entry: 0.2 after 0.4 stays at 40, 0.999 is cut to 99
  // instead of rounded to 100, and 1.5 is held at 100.
  for (const auto& c : {Caso{0.4, 40}, Caso{0.2, 40}, Caso{0.999, 99}, Caso{1.5, 100}}) {
    app->avanzamentoImportazione(voci[0].id, c.frazione);
    // The new share is applied by a queued job, so the loop has to run before it can be read.
    env.eseguiFinoAQuiete();
    EXPECT_EQ(app->coda().voci[0].percentuale(), c.percento) << c.frazione;
  }

  comando(&RiunioniApp::ferma);
  attendiCoda(*this);
  std::vector<Riunione> tutte;
  esegui([&]() -> Compito<void> { tutte = co_await archivio->tutte(); });
  ASSERT_EQ(tutte.size(), 4u);  // three imports and the recording
  // Looking up a missing name would also give an empty folder; the count of four meetings above is
  // what shows that all three imports were stored.
  std::map<std::string, std::optional<Uuid>> cartellaDi;
  for (const auto& r : tutte)
    if (r.importata()) cartellaDi[*r.fileOrigine] = r.cartella;
  EXPECT_EQ(cartellaDi["uno.wav"], clienti->id);
  EXPECT_EQ(cartellaDi["due.wav"], clienti->id);
  EXPECT_EQ(cartellaDi["tre.wav"], std::nullopt) << "a folder gone meanwhile: no folder";
}

TEST_F(Riunioni, ImportingIntoAFolderNoLongerListedGoesIntoNone) {
  app->preparaTrascrittore(trascrittore);
  scriviWav(*cartella / "uno.wav", 1);
  comando(&RiunioniApp::alternaRegistrazione);
  importa({*cartella / "uno.wav"}, Uuid::casuale());
  // The controller does not know this folder, so it is dropped as soon as the file is queued,
  // unlike a folder that is still in its list.
  EXPECT_EQ(app->coda().voci.at(0).cartella, std::nullopt);
  comando(&RiunioniApp::ferma);
  attendiCoda(*this);
}

TEST_F(Riunioni, CancellingAWaitingOrAReadingImportLeavesNoMeetingAndNoMessage) {
  app->preparaTrascrittore(trascrittore);
  for (const auto* n : {"uno.wav", "due.wav", "tre.wav"}) scriviWav(*cartella / n, 1);
  comando(&RiunioniApp::alternaRegistrazione);
  importa({*cartella / "uno.wav", *cartella / "due.wav", *cartella / "tre.wav"}, std::nullopt);
  // A copy, so the ids remain usable after the entries have left the queue.
  const auto voci = app->coda().voci;

  esegui([&]() -> Compito<void> { co_await app->annullaImportazione(voci[1].id); });
  EXPECT_EQ(nomiInCoda(*app), (std::vector<std::string>{"uno.wav", "tre.wav"})) << "the running one untouched";
  EXPECT_EQ(app->coda().voci[0].percentuale(), 0);
  // An id that is not in the queue changes nothing.
  esegui([&]() -> Compito<void> { co_await app->annullaImportazione(Uuid::casuale()); });
  EXPECT_EQ(app->coda().voci.size(), 2u);

  esegui([&]() -> Compito<void> { co_await app->annullaImportazione(voci[0].id); });
  ASSERT_EQ(nomiInCoda(*app), (std::vector<std::string>{"tre.wav"}));
  // Cancelling the entry in front must pass the turn on, or the queue would stand still with
  // nobody reading.
  EXPECT_EQ(app->coda().voci[0].percentuale(), 0) << "the next one starts";
  EXPECT_FALSE(app->errore());

  comando(&RiunioniApp::ferma);
  attendiCoda(*this);
  std::vector<Riunione> tutte;
  esegui([&]() -> Compito<void> { tutte = co_await archivio->tutte(); });
  // The archive also holds the recording, so only the imported meetings are gathered here.
  std::vector<std::string> importate;
  for (const auto& r : tutte)
    if (r.importata()) importate.push_back(*r.fileOrigine);
  EXPECT_EQ(importate, std::vector<std::string>{"tre.wav"});
}

TEST_F(Riunioni, CancellingDuringProcessingRemovesTheNewMeeting) {
  app->preparaTrascrittore(trascrittore);
  scriviWav(*cartella / "uno.wav", 1);
  // Holds the import in its transcription, after its meeting has been stored. The flag stays set
  // to the end, so only the cancel can empty the queue.
  trascrittore->trattieni = true;
  importa({*cartella / "uno.wav"}, std::nullopt);
  const auto voce = app->coda().voci.at(0).id;
  // ultimaImportata gets its value once the meeting exists, the earliest point at which a cancel
  // has something to delete.
  esegui([&]() -> Compito<void> {
    while (!app->ultimaImportata()) co_await dormi(100ms);
  });
  const auto fatta = *app->ultimaImportata();
  EXPECT_TRUE(leggi(fatta));
  EXPECT_EQ(app->coda().voci.at(0).riunione, fatta);
  EXPECT_FALSE(app->coda().voci.at(0).percentuale()) << "being transcribed: no reading share";

  esegui([&]() -> Compito<void> { co_await app->annullaImportazione(voce); });
  EXPECT_TRUE(app->coda().voci.empty());
  EXPECT_FALSE(leggi(fatta));
  // The last import must be forgotten with its meeting, or it would go on naming one that is gone.
  EXPECT_FALSE(app->ultimaImportata());
  EXPECT_FALSE(app->errore());
}

TEST_F(Riunioni, AVeryQuietFileCarriesItsNoticeUntilSpeechIsFound) {
  app->preparaTrascrittore(trascrittore);
  scriviWav(*cartella / "muto.wav", 1, true);
  // Keeps the transcription from finishing, so that the notice can be read before the speech it
  // finds removes it.
  trascrittore->trattieni = true;
  importa({*cartella / "muto.wav"}, std::nullopt);
  esegui([&]() -> Compito<void> {
    while (!app->ultimaImportata()) co_await dormi(100ms);
  });
  const auto id = *app->ultimaImportata();
  EXPECT_EQ(leggi(id)->nota, std::string(RiunioniApp::notaAudioBasso)) << "made anyway, with the notice";
  trascrittore->trattieni = false;
  attendiCoda(*this);
  EXPECT_FALSE(leggi(id)->nota) << "the processing found speech";
}

TEST_F(Riunioni, ImportsCutShortAreQueuedAgainAtLaunchOldestFirst) {
  const auto quando = std::chrono::system_clock::now();
  std::vector<Uuid> ids;
  // Stored with the later one first: ids[0] starts two hours from now and ids[1] one hour, so the
  // order of creation and the order by date disagree and only sorting by date passes.
  for (int i : {2, 1}) {
    auto r = Riunione::importataDa(Uuid::casuale(), "Import " + std::to_string(i), quando + std::chrono::hours(i),
                                   "file" + std::to_string(i) + ".wav", 1, cervello::LinguaDettatura::it, true,
                                   std::nullopt, std::nullopt);
    esegui([&]() -> Compito<void> { co_await archivio->crea(r); });
    ids.push_back(r.id);
  }
  // Set before the transcriber is handed over, so the first import cannot finish and leave the
  // queue before both entries are counted.
  trascrittore->trattieni = true;
  app->preparaTrascrittore(trascrittore);
  esegui([&]() -> Compito<void> {
    while (app->coda().voci.size() < 2) co_await dormi(100ms);
  });
  ASSERT_EQ(app->coda().voci.size(), 2u);
  EXPECT_EQ(app->coda().voci[0].riunione, ids[1]) << "oldest first";
  EXPECT_EQ(app->coda().voci[1].riunione, ids[0]);
  trascrittore->trattieni = false;
  attendiCoda(*this);
  for (const auto& id : ids) EXPECT_EQ(leggi(id)->stato, Riunione::Stato::pronta);
}

TEST_F(Riunioni, AClosedRecorderPanelStaysHiddenAndTheChoiceIsKept) {
  std::vector<bool> salvati;
  // Builds its own services because crea does not set salvaRiquadroChiuso. The ones left out,
  // settings included, stay unset and the start has to work without them.
  RiunioniApp::Servizi s;
  s.archivio = archivio;
  s.registratore = registratore;
  s.pannelli = pannelli;
  s.salvaRiquadroChiuso = [&](bool v) { salvati.push_back(v); };
  app = RiunioniApp::crea(s);
  app->impostaRiquadroChiuso(true);
  comando(&RiunioniApp::alternaRegistrazione);
  EXPECT_FALSE(pannelli->registratoreVisibile);
  // Acts on the recording already under way: reopening shows the panel at once and closing hides
  // it, and each change is also saved.
  app->impostaRiquadroChiuso(false);
  EXPECT_TRUE(pannelli->registratoreVisibile);
  app->impostaRiquadroChiuso(true);
  EXPECT_FALSE(pannelli->registratoreVisibile);
  EXPECT_EQ(salvati, (std::vector<bool>{true, false, true}));
  EXPECT_TRUE(app->riquadroChiuso());
}

}  // namespace

namespace {

TEST_F(Riunioni, AMeetingGoesToTheTrashAndComesBackOnce) {
  std::vector<std::string> nelCestino;
  std::optional<std::string> rifiuto;
  RiunioniApp::Servizi s;
  s.archivio = archivio;
  s.registratore = registratore;
  s.mettiNelCestino = [&](Uuid, std::string titolo) {
    // Thrown before the title is noted, so a refusal leaves no trace in nelCestino, and the
    // meeting must stay in the archive.
    if (rifiuto) throw Errore(*rifiuto);
    nelCestino.push_back(titolo);
  };
  // Names the place in the trash by the meeting's id; the restore below is given this same path.
  s.cartellaNelCestino = [&](Uuid id) { return *cartella / "cestino" / id.testo(); };
  app = RiunioniApp::crea(s);
  std::filesystem::create_directories(*cartella / "cestino");

  comando(&RiunioniApp::alternaRegistrazione);
  const auto inCorso = *app->registrando();
  esegui([&]() -> Compito<void> { co_await app->togliRiunione(inCorso); });
  EXPECT_TRUE(leggi(inCorso)) << "a meeting being recorded stays";
  EXPECT_TRUE(nelCestino.empty());
  comando(&RiunioniApp::ferma);

  rifiuto = "Cestino pieno.";
  // The recording has ended by now, so the refusal can only come from the trash, and its text
  // appears after the words "Non tolta: ".
  esegui([&]() -> Compito<void> { co_await app->togliRiunione(inCorso); });
  EXPECT_EQ(app->errore(), "Non tolta: Cestino pieno.");
  EXPECT_TRUE(leggi(inCorso));

  rifiuto.reset();
  esegui([&]() -> Compito<void> { co_await app->togliRiunione(inCorso); });
  EXPECT_FALSE(leggi(inCorso));
  EXPECT_EQ(nelCestino.size(), 1u);
  const auto nelCestinoCartella = *cartella / "cestino" / inCorso.testo();
  EXPECT_TRUE(std::filesystem::exists(nelCestinoCartella / "nota.json"));

  esegui([&]() -> Compito<void> { co_await app->ripristinaRiunione(inCorso, nelCestinoCartella); });
  EXPECT_TRUE(leggi(inCorso));
  try {
    esegui([&]() -> Compito<void> { co_await app->ripristinaRiunione(inCorso, nelCestinoCartella); });
    // Reached only if the second restore does not throw. It records a failure and goes on, so the
    // catch below does not hide it.
    ADD_FAILURE() << "restored twice";
  } catch (const RiunioniApp::NonRipristinata& e) {
    EXPECT_EQ(e.descrizione(), "La riunione c'è già, o la sua nota non si legge più.");
  }
  try {
    // The random id belongs to no meeting, so the change cannot be applied and the message asks
    // for the meeting to be restored first.
    esegui([&]() -> Compito<void> { co_await app->ripristinaInRiunione(Uuid::casuale(), [](Riunione&) {}); });
    ADD_FAILURE() << "restored into no meeting";
  } catch (const RiunioniApp::NonRipristinata& e) {
    EXPECT_EQ(e.descrizione(), "La sua riunione non c'è più: ripristina prima la riunione.");
  }
}

}  // namespace
