// The controller's live link, live translation, reports, fast-phrase download
// and voice print on the virtual-time loop, over a real archive, a request
// function in place of the server and fakes that note what they are asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <nlohmann/json.hpp>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Cervello/Cestino/ElementoCestino.hpp"
#include "Cervello/Riunioni/Traduzione.hpp"
#include "Nucleo/Account/ErroreAccount.hpp"
#include "Nucleo/Riunioni/ArchivioImpronta.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/Riunioni/LinkDalVivo.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "Nucleo/Riunioni/TraduttoreRiunione.hpp"
#include "tests/Fondamenta/Basi/CartellaProvvisoria.hpp"
#include "tests/Nucleo/RiunioniDalVivo/ProvaDalVivo.hpp"

using namespace fondamenta;
using namespace std::chrono_literals;
using cervello::Canale;
using cervello::Riunione;
using nucleo::ArchivioRiunioni;
using nucleo::ErroreAccount;
using nucleo::RiunioniApp;

namespace {

// Counts what the controller asks of the panels. The function that answers a translation proposal
// is kept, so a test can play the user and choose later.
struct PannelliDalVivo : RiunioniApp::Pannelli {
  int chiusure = 0, proposteTraduzione = 0;
  std::function<void(bool)> scelta;
  void mostraProposta(std::optional<std::string>, std::function<void(bool)>) override {}
  void chiudiProposta() override { ++chiusure; }
  void mostraRegistratore() override {}
  void nascondiRegistratore() override {}
  void mostraPropostaTraduzione(std::function<void(bool)> s) override {
    ++proposteTraduzione;
    scelta = std::move(s);
  }
};

// One client in two roles, told apart by the system prompt: it answers the interpreter's prompt
// with translations and anything else with the text of a report.
struct ClienteRapporti : cervello::ClienteLLM {
  std::vector<cervello::RichiestaLLM> richieste;
  std::string risposta = "# Titolo del report\n\nTesto del report.";
  std::optional<std::string> errore;
  std::string motore() const override { return "finto"; }
  Compito<std::string> completa(cervello::RichiestaLLM r) override {
    // Noted before a possible error, so the list shows the order of all requests, failed ones
    // included.
    richieste.push_back(r);
    if (errore) throw Errore(*errore);
    // As interpreter: every sentence into English, after a while.
    if (r.sistema == cervello::Traduzione::promptInterprete()) {
      // The delay gives a report the chance to overtake the translator, which is what the test of
      // the stop has to rule out.
      co_await dormi(2s);
      nlohmann::json t = nlohmann::json::array();
      // Answers numbers 0 to 19 whatever was asked, enough for the five lines of the test that
      // waits for translations.
      for (int i = 0; i < 20; ++i) t.push_back({{"n", i}, {"lang", "it"}, {"en", "Sentence " + std::to_string(i) + "."}});
      co_return nlohmann::json{{"t", t}}.dump();
    }
    co_return risposta;
  }
};

// A download that takes a virtual second before each progress value and one more before it ends or
// fails: four seconds with the three default steps.
struct Grigio : RiunioniApp::FrasiVeloci {
  bool adattoSi = true, installatoSi = false, costosa = false;
  int scaricamenti = 0, eliminazioni = 0;
  // 0.25 comes twice on purpose, so a test can see that a repeated value brings no second notice.
  std::vector<double> passi = {0.25, 0.25, 0.5};
  std::optional<std::string> errore;
  bool adatto() override { return adattoSi; }
  bool installato() override { return installatoSi; }
  Compito<void> scarica(std::function<void(double)> avanzamento) override {
    ++scaricamenti;
    for (double p : passi) {
      co_await dormi(1s);
      avanzamento(p);
    }
    co_await dormi(1s);
    // Fails only after all the progress was reported, like a download that breaks at its very end.
    if (errore) throw Errore(*errore);
  }
  void elimina() override { ++eliminazioni; }
  Compito<bool> reteCostosa() override { co_return costosa; }
};

struct Voci : RiunioniApp::MotoreImpronta {
  std::atomic<bool> presenti{false};
  std::atomic<int> preparazioni{0}, impronte{0};
  bool modelliPresenti() override { return presenti; }
  Compito<void> prepara() override {
    ++preparazioni;
    // From now on modelliPresenti is true, so a second dictation needs no preparation.
    presenti = true;
    co_return;
  }
  Compito<std::optional<std::vector<float>>> impronta(std::vector<float> c) override {
    ++impronte;
    EXPECT_TRUE(presenti);  // the models come first
    // The last component is the number of samples, so recordings of different length give
    // different prints.
    co_return std::vector<float>{1.0F, 0.0F, static_cast<float>(c.size())};
  }
  std::string modello() override { return "voci-prova"; }
};

// Creates the meeting it is asked to record; its clock is set by the test.
struct RegistraSemplice : RiunioniApp::Registra {
  std::shared_ptr<ArchivioRiunioni> archivio;
  // Set while a recording exists; an empty value means that nothing is being recorded.
  std::optional<Uuid> id;
  double t = 0;
  // The wait in ferma comes before the id is given up, so other work can run while the recorder is
  // still stopping.
  Durata fermata{};  // how long the recorder takes to stop
  Compito<void> avvia(Riunione r, nucleo::OpzioniRegistrazione) override {
    co_await archivio->crea(r);
    id = r.id;
  }
  Compito<bool> pausa() override { co_return false; }
  Compito<void> riprendi() override { co_return; }
  Compito<std::optional<Uuid>> ferma() override {
    if (fermata > Durata{}) co_await dormi(fermata);
    // Hands out the id and clears it in one step, so a second stop finds no recording.
    co_return std::exchange(id, std::nullopt);
  }
  Compito<double> secondi() override { co_return t; }
};

// A capture that writes down each command in order. avvia waits, then may refuse, and only then
// becomes active, so tests can act in the middle of a start.
struct SchermoFinto : RiunioniApp::Schermo {
  std::vector<std::string> chiamate;
  bool attivoOra = false;
  std::optional<std::string> rifiuta;
  Durata avvio{};  // how long the capture takes to start
  std::function<void(std::exception_ptr)> guasto;
  void impostaAlGuasto(std::function<void(std::exception_ptr)> f) override { guasto = std::move(f); }
  Compito<void> avvia(piattaforma::FiltroSchermo f) override {
    // Noted before the wait and the refusal, so a start that fails still appears in the list.
    chiamate.push_back("avvia " + std::to_string(f.finestra));
    if (avvio > Durata{}) co_await dormi(avvio);
    if (rifiuta) throw Errore(*rifiuta);
    attivoOra = true;
    // The first frame is in the movie once the capture has started.
    if (nomeFile.is_absolute()) std::ofstream(nomeFile, std::ios::app) << "fotogramma";
    co_return;
  }
  Compito<void> cambiaFiltro(piattaforma::FiltroSchermo f) override {
    chiamate.push_back("cambia " + std::to_string(f.finestra));
    // A refused change leaves attivoOra as it was: the capture goes on with the content it had.
    if (rifiuta) throw Errore(*rifiuta);
    co_return;
  }
  bool attivo() override { return attivoOra; }
  Compito<void> sospendi() override {
    chiamate.push_back("sospendi");
    // The recorder can be started again after this; the controller's tests tell a suspension from
    // a final stop by the name in chiamate.
    attivoOra = false;
    co_return;
  }
  Compito<void> ferma() override {
    chiamate.push_back("ferma");
    attivoOra = false;
    co_return;
  }
  std::filesystem::path file() override { return nomeFile; }
  // Relative by default, so avvia writes no file. Only a test that sets cartellaFilmati gets a
  // real movie to look for in its own folder.
  std::filesystem::path nomeFile = "schermo.mov";
};

// Each turn of the live loop transcribes one more line of the recording meeting.
struct TrascriveUnaRiga : RiunioniApp::Trascrive {
  // To be set before the recording starts, since each turn writes through it.
  std::shared_ptr<ArchivioRiunioni> archivio;
  int righe = 0;
  bool aggiunge = true;
  Compito<void> trascrivi(Uuid id) override {
    if (!aggiunge) co_return;
    const int n = righe++;
    // The line's number is copied into the change, so the change does not depend on righe, which
    // has already moved on.
    ArchivioRiunioni::Cambio una = [n](Riunione& r) { r.segmenti.push_back(prova_dal_vivo::riga(n)); };
    co_await archivio->aggiorna(id, una);
  }
  Compito<void> trascriviConRiprova(Uuid id, int, Durata) override {
    // The final transcription adds no lines here; it only moves the meeting on to the state in
    // which its report is due.
    co_await archivio->aggiorna(id, [](Riunione& r) { r.stato = Riunione::Stato::riassunto; });
  }
  Compito<int> passataDefinitiva(Uuid, int, bool) override { co_return 0; }
  Compito<std::vector<RiunioniApp::Provvisoria>> avanza(Uuid) override { co_return std::vector<RiunioniApp::Provvisoria>{}; }
  Compito<void> chiudiFlusso(Uuid) override { co_return; }
  Compito<void> fermaImportate(bool) override { co_return; }
  Compito<bool> grigioPronto() override { co_return false; }
};

// The controller runs over a real archive in a temporary folder, while its other services are
// fakes or functions that read and fill this fixture's members. A test changes a member and the
// next call sees it; results are read back from the archive, from the controller or from what the
// fakes noted.
struct DalVivo : ::testing::Test {
  prova::Ambiente env;
  prova_basi::CartellaProvvisoria cartella;
  std::shared_ptr<ArchivioRiunioni> archivio = ArchivioRiunioni::apri(*cartella / "riunioni");
  std::shared_ptr<PannelliDalVivo> pannelli = std::make_shared<PannelliDalVivo>();
  std::shared_ptr<ClienteRapporti> cliente = std::make_shared<ClienteRapporti>();
  std::shared_ptr<Grigio> grigio = std::make_shared<Grigio>();
  std::shared_ptr<Voci> voci = std::make_shared<Voci>();
  std::shared_ptr<RegistraSemplice> registratore = std::make_shared<RegistraSemplice>();
  std::vector<std::shared_ptr<SchermoFinto>> schermi;
  // Where the recorders' movies are written, when the test looks at them.
  std::optional<std::filesystem::path> cartellaFilmati;
  // Copied into a capture when it is created, so a change affects only the captures made after it.
  Durata avvioSchermi{};  // how long each new capture takes to start
  std::vector<std::string> avvisi;
  int selettoreSpento = 0;
  bool conCliente = true;
  bool chiaviLette = false;  // the keys still being read: a missing client may yet come
  bool cestinoAccetta = true;
  RiunioniApp::Regolazioni regolazioni;
  std::vector<std::string> appunti, finestre, cestino;
  std::vector<cervello::ElementoCestino> elementi;
  std::vector<Uuid> note;
  std::vector<std::pair<std::string, std::string>> richieste;  // method and path
  std::optional<ErroreAccount> erroreServer;
  std::string rispostaFrasi = R"({"data":{"spettatori":4}})";
  std::shared_ptr<RiunioniApp> app;
  std::map<std::string, int> notifiche;
  // Declared after app, so it is destroyed first and the subscription ends while the controller
  // still exists.
  Sottoscrizione sottoscrizione;

  void SetUp() override {
    regolazioni.linguaMia = "it";
    RiunioniApp::Servizi s;
    s.archivio = archivio;
    s.pannelli = pannelli;
    registratore->archivio = archivio;
    s.registratore = registratore;
    s.avvisa = [this](std::string t) { avvisi.push_back(std::move(t)); };
    // Returns a copy of the current settings at each call, so a change made by a test counts from
    // the next read.
    s.regolazioni = [this] { return regolazioni; };
    s.clienteAI = [this]() -> std::shared_ptr<cervello::ClienteLLM> { return conCliente ? cliente : nullptr; };
    s.chiaviLette = [this] { return chiaviLette; };
    s.caricaNota = [this](Uuid id) -> Compito<void> {
      note.push_back(id);
      co_return;
    };
    auto& c = s.collegamenti;
    c.link = std::make_shared<nucleo::LinkDalVivo>(
        [this](std::string metodo, std::string percorso, std::optional<std::string>) -> Compito<std::string> {
          richieste.emplace_back(metodo, percorso);
          // Checked before the path, so here the error also hits creation and deletion, and it
          // lasts until the test replaces it.
          if (erroreServer) throw *erroreServer;
          // The server's id L9 is what later paths contain; the meeting's own id does not appear
          // in them.
          if (percorso == "/v1/dal-vivo") co_return R"({"data":{"id":"L9","token":"t","url":"https://velanto.example/l/L9"}})";
          co_return rispostaFrasi;
        },
        [] { return orologioParete().adesso(); });
    c.copia = [this](std::string t) { appunti.push_back(std::move(t)); };
    c.mostraTraduzione = [this](Uuid id) { finestre.push_back(id.testo()); };
    c.mettiRapporto = [this](Uuid riunione, cervello::Rapporto rapporto, std::string titolo) {
      // The title is noted even when the trash refuses the report; elementi grows only when it is
      // accepted.
      cestino.push_back(titolo);
      if (cestinoAccetta)
        elementi.push_back(cervello::ElementoCestino::da(cervello::ElementoCestino::Tipo::riassunto, titolo,
                                                        orologioParete().adesso(), riunione, rapporto));
      return cestinoAccetta;
    };
    c.nuovoSchermo = [this](Uuid) -> Compito<std::shared_ptr<RiunioniApp::Schermo>> {
      // Kept in the list as well, so a test can make the capture fail or read its calls after the
      // controller has let it go.
      schermi.push_back(std::make_shared<SchermoFinto>());
      schermi.back()->avvio = avvioSchermi;
      // Each later recorder of the meeting has a movie of its own, as the archive names them.
      if (schermi.size() > 1) schermi.back()->nomeFile = "/riunioni/x/schermo-" + std::to_string(schermi.size()) + ".mov";
      // Moves the movie into the test's folder and keeps its name, so the file is really written
      // and can be looked for.
      if (cartellaFilmati) schermi.back()->nomeFile = *cartellaFilmati / schermi.back()->nomeFile.filename();
      co_return schermi.back();
    };
    c.spegniSelettore = [this] { ++selettoreSpento; };
    c.frasiVeloci = grigio;
    c.motoreImpronta = voci;
    c.fileImpronta = *cartella / "impronta-voce.json";
    app = RiunioniApp::crea(std::move(s));
    // Counts the notices by name. Connected after the creation, so anything announced while the
    // controller was being built is not counted.
    sottoscrizione = app->cambiato.collega([this](const std::string& nome) { ++notifiche[nome]; });
  }

  template <class F>
  void esegui(F f) {
    env.completa(avvia(env.principale(), std::move(f)), 1h);
  }
  // Takes a task that was already created and moves it into the closure, which owns it until it
  // has run.
  void fai(Compito<void> c) {
    esegui([c = std::move(c)]() mutable -> Compito<void> { co_await std::move(c); });
  }
  // Stores a finished meeting and returns the copy that was stored. Later changes do not reach
  // that copy; tests read them with leggi.
  Riunione nuova(int righe = 2) {
    auto r = prova_dal_vivo::riunione(righe);
    r.stato = Riunione::Stato::pronta;
    esegui([&]() -> Compito<void> { co_await archivio->crea(r); });
    return r;
  }
  Riunione leggi(Uuid id) {
    std::optional<Riunione> r;
    esegui([&]() -> Compito<void> { r = co_await archivio->riunione(id); });
    // Expects the meeting to be in the archive.
    return *r;
  }
  void cambia(Uuid id, std::function<void(Riunione&)> f) {
    esegui([&]() -> Compito<void> { co_await archivio->aggiorna(id, f); });
  }
};

}  // namespace

// ---- live link ----

TEST_F(DalVivo, CreatingTheLinkKeepsItsAddressAndViewersAndCopiesIt) {
  const auto r = nuova();
  app->copiaLinkDalVivo(r.id);  // no link yet: the clipboard keeps its content
  EXPECT_TRUE(appunti.empty());
  fai(app->creaLinkDalVivo(r.id));
  EXPECT_EQ(app->linkDalVivo().at(r.id), "https://velanto.example/l/L9");
  // The four viewers come from the first send of the lines, which is part of creating the link.
  EXPECT_EQ(app->spettatori().at(r.id), 4);
  EXPECT_EQ(appunti, std::vector<std::string>{"https://velanto.example/l/L9"});
  EXPECT_EQ(app->erroreTraduzione(), std::nullopt);
  // Address and viewers go together, and the server is told under its own id.
  fai(app->spegniLinkDalVivo(r.id));
  EXPECT_TRUE(app->linkDalVivo().empty());
  EXPECT_TRUE(app->spettatori().empty());
  EXPECT_EQ(richieste.back(), (std::pair<std::string, std::string>{"DELETE", "/v1/dal-vivo/L9"}));
}

TEST_F(DalVivo, ALinkThatCannotBeOpenedSaysWhyAndChangesNothing) {
  const auto r = nuova();
  // The creation request itself fails here, so neither an address nor a clipboard copy may remain.
  erroreServer = ErroreAccount::nonCollegato();
  fai(app->creaLinkDalVivo(r.id));
  ASSERT_TRUE(app->erroreTraduzione());
  EXPECT_TRUE(app->erroreTraduzione()->starts_with("Link non creato: ")) << *app->erroreTraduzione();
  // Longer than the prefix alone, so a reason really follows it, without fixing its wording.
  EXPECT_GT(app->erroreTraduzione()->size(), std::string("Link non creato: ").size());
  EXPECT_TRUE(app->linkDalVivo().empty());
  EXPECT_TRUE(appunti.empty());
  // A meeting the archive does not hold: nothing at all.
  const auto prima = richieste.size();
  fai(app->creaLinkDalVivo(Uuid::casuale()));
  EXPECT_EQ(richieste.size(), prima);
}

// No request goes out because there is no link to delete, yet both notices come once, so a window
// that still shows something is cleared.
TEST_F(DalVivo, TurningOffALinkThatNeverExistedStillClearsAndNotifies) {
  const auto r = nuova();
  fai(app->spegniLinkDalVivo(r.id));
  EXPECT_TRUE(richieste.empty());
  EXPECT_EQ(notifiche["linkDalVivo"], 1);
  EXPECT_EQ(notifiche["spettatori"], 1);
}

TEST_F(DalVivo, TheLiveRefreshSendsTheLinesAndDropsALinkTheServerClosed) {
  const auto r = nuova(1);
  fai(app->creaLinkDalVivo(r.id));
  // A new line makes sure that the refresh sends a request; without one the stored count would be
  // used within the minute.
  cambia(r.id, [](Riunione& m) { m.segmenti.push_back(prova_dal_vivo::riga(4)); });
  rispostaFrasi = R"({"data":{"spettatori":9}})";
  fai(app->aggiornaDalVivo(r.id));
  EXPECT_EQ(app->spettatori().at(r.id), 9);
  cambia(r.id, [](Riunione& m) { m.segmenti.push_back(prova_dal_vivo::riga(5)); });
  erroreServer = ErroreAccount::server(500, "guasto", "");
  fai(app->aggiornaDalVivo(r.id));  // a failed send: no viewers, the link stays
  EXPECT_FALSE(app->spettatori().count(r.id));
  EXPECT_TRUE(app->linkDalVivo().count(r.id));
  // No new line is needed this time: the one from the failed send is still unsent, so the request
  // goes out and meets the 410.
  erroreServer = ErroreAccount::server(410, "chiuso", "");
  fai(app->aggiornaDalVivo(r.id));
  EXPECT_FALSE(app->linkDalVivo().count(r.id));
}

TEST_F(DalVivo, TheLinkFollowsTheLinesWhileTheMeetingRecordsAndClosesAtTheStop) {
  auto trascrittore = std::make_shared<TrascriveUnaRiga>();
  trascrittore->archivio = archivio;
  app->preparaTrascrittore(trascrittore);
  fai(app->avvia(false, std::nullopt));
  const auto id = *app->registrando();
  fai(app->creaLinkDalVivo(id));
  // Counted before the loop runs, so the first send of the creation is not taken for one of the
  // live ones.
  const auto inviiPrima = std::count(richieste.begin(), richieste.end(),
                                     std::pair<std::string, std::string>{"POST", "/v1/dal-vivo/L9/frasi"});
  // Each turn of the live loop adds a line, and each line causes a send. Five sends in 1.5 s mean
  // a turn of at most 0.3 s.
  env.avanza(1500ms);
  const auto invii = std::count(richieste.begin(), richieste.end(),
                                std::pair<std::string, std::string>{"POST", "/v1/dal-vivo/L9/frasi"});
  EXPECT_GE(invii - inviiPrima, 5);  // a send for each new line
  EXPECT_EQ(app->spettatori().at(id), 4);
  avvisi.clear();
  fai(app->ferma());
  EXPECT_EQ(avvisi, std::vector<std::string>{"Registrazione fermata: la trovi nel Rorurorad."});
  // The deletion is the last request: after the stop no phrase send follows it.
  EXPECT_EQ(richieste.back(), (std::pair<std::string, std::string>{"DELETE", "/v1/dal-vivo/L9"}));
  EXPECT_TRUE(app->linkDalVivo().empty());
}

TEST_F(DalVivo, AfterTheStopTheTranslatorFinishesBeforeTheReport) {
  auto trascrittore = std::make_shared<TrascriveUnaRiga>();
  trascrittore->archivio = archivio;
  app->preparaTrascrittore(trascrittore);
  fai(app->avvia(false, std::nullopt));
  const auto id = *app->registrando();
  // Stops the transcriber from adding lines, so the meeting has exactly the five written below,
  // none of them translated yet.
  trascrittore->aggiunge = false;
  cambia(id, [](Riunione& m) {
    m.traduzione = cervello::ImpostazioniTraduzione{{"en"}, "it", true};
    for (int i = 0; i < 5; ++i) m.segmenti.push_back(prova_dal_vivo::riga(i));
    for (auto& s : m.segmenti) s.lingua = "it";
  });
  // The recording ends with untranslated lines. The interpreter needs two virtual seconds for each
  // answer, so a report that did not wait would be written before the translations are in.
  fai(app->ferma());
  const auto m = leggi(id);
  ASSERT_EQ(m.segmenti.size(), 5u);
  for (const auto& s : m.segmenti) EXPECT_TRUE(s.traduzioneIn("en")) << s.testo;
  // The interpreter's requests all come before the report's.
  ASSERT_GE(cliente->richieste.size(), 2u);
  // The last request is the report's and all those before it are the interpreter's. The loop below
  // compares i + 1 with the size and so leaves out the last one.
  EXPECT_NE(cliente->richieste.back().sistema, cervello::Traduzione::promptInterprete());
  for (std::size_t i = 0; i + 1 < cliente->richieste.size(); ++i)
    EXPECT_EQ(cliente->richieste[i].sistema, cervello::Traduzione::promptInterprete()) << i;
  EXPECT_TRUE(m.rapporti);
}

// ---- live translation ----

TEST_F(DalVivo, OpeningTranslationChoosesTheColumns) {
  struct Caso {
    std::optional<std::string> rilevata, fissata;
    std::string ponte;
    std::vector<std::string> colonne;
  };
  // The columns are the others' language, the bridge language and the user's own "it", in that
  // order and without repeats. In the second case the detected "it" is the user's own, so only
  // "en" and "it" remain; in the last the fixed "fr" wins over the detected "de".
  const std::vector<Caso> casi = {
      {"de", std::nullopt, "en", {"de", "en", "it"}},
      {"it", std::nullopt, "en", {"en", "it"}},
      {std::nullopt, std::nullopt, "", {"it"}},
      {std::nullopt, std::nullopt, "it", {"it"}},
      {"de", "fr", "en", {"fr", "en", "it"}},
  };
  for (const auto& c : casi) {
    const auto r = nuova();
    cambia(r.id, [&](Riunione& m) {
      cervello::LinguaCanale l;
      l.lingua = c.rilevata;
      l.fissata = c.fissata;
      m.lingueCanali = std::map<std::string, cervello::LinguaCanale>{{"altri", l}};
    });
    regolazioni.linguaPonte = c.ponte;
    // The panels count across all the cases, so only the difference belongs to this one.
    const int chiusurePrima = pannelli->chiusure;
    fai(app->apriTraduzione(r.id));
    const auto t = leggi(r.id).traduzione;
    ASSERT_TRUE(t);
    EXPECT_EQ(t->colonne, c.colonne) << c.rilevata.value_or("-") << " " << c.ponte;
    EXPECT_TRUE(t->accesa);
    EXPECT_EQ(t->mia, "it");
    // Opening the translation by hand also marks the meeting as already proposed.
    EXPECT_TRUE(app->proposte().count(r.id));
    EXPECT_EQ(pannelli->chiusure, chiusurePrima + 1);
    EXPECT_EQ(finestre.back(), r.id.testo());
  }
}

TEST_F(DalVivo, OpeningTranslationKeepsChosenColumnsAndTakesTheCurrentOwnLanguage) {
  const auto r = nuova();
  // Already chosen columns stay as they are, even though "ja" is neither the others' language nor
  // the user's. Only the own language is renewed, and the translation is switched on again.
  cambia(r.id, [](Riunione& m) { m.traduzione = cervello::ImpostazioniTraduzione{{"ja", "en"}, "it", false}; });
  regolazioni.linguaMia = "en";
  fai(app->apriTraduzione(r.id));
  EXPECT_EQ(leggi(r.id).traduzione, (cervello::ImpostazioniTraduzione{{"ja", "en"}, "en", true}));
  // Without an id and without a recording: nothing.
  const auto prima = finestre.size();
  // No id stands for the meeting being recorded; there is none here, so no window opens.
  fai(app->apriTraduzione(std::nullopt));
  EXPECT_EQ(finestre.size(), prima);
}

// Each road that writes the translation settings says whether the user's own
// language was chosen or only assumed from the interface.
TEST_F(DalVivo, TheTranslationSettingsSayWhetherTheOwnLanguageWasOnlyAssumed) {
  for (const bool presunta : {true, false}) {
    SCOPED_TRACE(presunta ? "assumed" : "chosen");
    regolazioni.linguaMiaPresunta = presunta;
    const auto aperta = nuova();
    fai(app->apriTraduzione(aperta.id));
    const auto t = leggi(aperta.id).traduzione;
    ASSERT_TRUE(t);
    EXPECT_EQ(t->mia, "it");
    EXPECT_EQ(t->miaPresunta, presunta);
    const auto scelta = nuova();
    fai(app->impostaTraduzione(scelta.id, {"en"}));
    // The fourth value is the flag under test; the other three are the same in both rounds.
    EXPECT_EQ(leggi(scelta.id).traduzione, (cervello::ImpostazioniTraduzione{{"en"}, "it", true, presunta}));
    const auto seguita = nuova();
    cambia(seguita.id, [](Riunione& m) {
      cervello::LinguaCanale l;
      l.fissata = "de";
      m.lingueCanali = std::map<std::string, cervello::LinguaCanale>{{"altri", l}};
      // The fixed "de" is missing from the columns, so the refresh has to write the settings anew,
      // and the flag is written with them.
      m.traduzione = cervello::ImpostazioniTraduzione{{"en"}, "it", true};
    });
    fai(app->aggiornaDalVivo(seguita.id));
    EXPECT_EQ(leggi(seguita.id).traduzione, (cervello::ImpostazioniTraduzione{{"de", "en"}, "it", true, presunta}));
  }
}

TEST_F(DalVivo, WithoutAnAIKeyLiveTranslationSaysItIsUnavailable) {
  conCliente = false;
  const auto r = nuova();
  fai(app->apriTraduzione(r.id));
  EXPECT_EQ(app->erroreTraduzione(),
            "La traduzione dal vivo non è disponibile: serve l'AI di Velanto o una chiave AI (Impostazioni › "
            "Formattazione).");
  EXPECT_EQ(app->traduttore()->richiesteInVolo(r.id), 0);
  // Switching off clears the message, since nothing is waiting for a client any more.
  fai(app->spegniTraduzione(r.id));
  EXPECT_EQ(app->erroreTraduzione(), std::nullopt);
  // Nothing said yet: the window knows all the same.
  const auto vuota = nuova(0);
  fai(app->apriTraduzione(vuota.id));
  EXPECT_TRUE(app->erroreTraduzione());
  conCliente = true;
  fai(app->impostaTraduzione(vuota.id, {"en"}));
  EXPECT_EQ(app->erroreTraduzione(), std::nullopt);
}

TEST_F(DalVivo, TheTranslatorsStatusBecomesTheUsersWords) {
  // The user's words are chosen from the text of the status: a 429 means the credit is used up, a
  // missing model gives the same advice as a missing key, and anything else counts as passing.
  EXPECT_EQ(RiunioniApp::testoErroreTraduzione("errore 429: tetto mensile"),
            "Traduzione ferma: il credito AI del mese è finito.");
  EXPECT_EQ(RiunioniApp::testoErroreTraduzione("nessun modello"),
            "La traduzione dal vivo non è disponibile: serve l'AI di Velanto o una chiave AI (Impostazioni › "
            "Formattazione).");
  EXPECT_EQ(RiunioniApp::testoErroreTraduzione("rete assente"), "La traduzione non risponde: riprovo fra poco.");
}

TEST_F(DalVivo, ChosenColumnsAreKeptByHandAndAnEmptyChoiceChangesNothing) {
  const auto r = nuova();
  // An empty choice neither writes settings nor marks the columns as chosen by hand, so the
  // automatic columns keep working.
  fai(app->impostaTraduzione(r.id, {}));
  EXPECT_FALSE(leggi(r.id).traduzione);
  EXPECT_FALSE(app->colonneAMano().count(r.id));
  fai(app->impostaTraduzione(r.id, {"en", "de"}));
  EXPECT_EQ(leggi(r.id).traduzione, (cervello::ImpostazioniTraduzione{{"en", "de"}, "it", true}));
  EXPECT_TRUE(app->colonneAMano().count(r.id));
  // Switching off keeps the chosen columns, ready for the next time.
  fai(app->spegniTraduzione(r.id));
  EXPECT_EQ(leggi(r.id).traduzione, (cervello::ImpostazioniTraduzione{{"en", "de"}, "it", false}));
  EXPECT_EQ(notifiche["erroreTraduzione"], 0);  // none before, none after: no notice
}

TEST_F(DalVivo, TheOtherParticipantsLanguageIsFixedOrFreed) {
  const auto r = nuova();
  // Fixing a language writes it both as the fixed one and as the channel's current one. Freeing it
  // clears only the fixed value; "de" stays as the current language.
  fai(app->impostaLinguaCanale(r.id, std::string("de")));
  auto l = leggi(r.id).linguaDelCanale(Canale::altri);
  EXPECT_EQ(l.fissata, "de");
  EXPECT_EQ(l.lingua, "de");
  fai(app->impostaLinguaCanale(r.id, std::nullopt));
  l = leggi(r.id).linguaDelCanale(Canale::altri);
  EXPECT_EQ(l.fissata, std::nullopt);
  EXPECT_EQ(l.lingua, "de");
  // The user's own channel is not touched by either call.
  EXPECT_EQ(leggi(r.id).linguaDelCanale(Canale::io).fissata, std::nullopt);
}

TEST_F(DalVivo, TheLiveRefreshAddsTheOtherLanguageUnlessColumnsWereChosenByHand) {
  const auto r = nuova();
  // The others' language is fixed to "de" while the only column is "en", so a refresh has a column
  // to add.
  auto conTedesco = [](Riunione& m) {
    cervello::LinguaCanale l;
    l.fissata = "de";
    m.lingueCanali = std::map<std::string, cervello::LinguaCanale>{{"altri", l}};
    m.traduzione = cervello::ImpostazioniTraduzione{{"en"}, "it", true};
  };
  cambia(r.id, conTedesco);
  fai(app->aggiornaDalVivo(r.id));
  EXPECT_EQ(leggi(r.id).traduzione->colonne, (std::vector<std::string>{"de", "en"}));
  const auto s = nuova();
  cambia(s.id, conTedesco);
  // The same columns as before, but now chosen by hand; that mark alone keeps "de" out at the next
  // refresh.
  fai(app->impostaTraduzione(s.id, {"en"}));
  fai(app->aggiornaDalVivo(s.id));
  EXPECT_EQ(leggi(s.id).traduzione->colonne, std::vector<std::string>{"en"});
}

TEST_F(DalVivo, TranslationIsProposedOnceWhenTheOthersSpeakAnotherLanguage) {
  const auto r = nuova();
  fai(app->aggiornaDalVivo(r.id));  // the other language is not known yet
  EXPECT_EQ(pannelli->proposteTraduzione, 0);
  cambia(r.id, [](Riunione& m) {
    cervello::LinguaCanale l;
    l.fissata = "de";
    m.lingueCanali = std::map<std::string, cervello::LinguaCanale>{{"altri", l}};
  });
  // With the setting off the proposal is not made and not used up either: once the setting is on
  // again the next refresh makes it.
  regolazioni.proponiTraduzione = false;
  fai(app->aggiornaDalVivo(r.id));
  EXPECT_EQ(pannelli->proposteTraduzione, 0);
  regolazioni.proponiTraduzione = true;
  fai(app->aggiornaDalVivo(r.id));
  fai(app->aggiornaDalVivo(r.id));
  EXPECT_EQ(pannelli->proposteTraduzione, 1);
  // The user's yes only starts the work and returns no task to wait for, so the loop runs until
  // nothing is left to do.
  pannelli->scelta(true);
  env.eseguiFinoAQuiete();
  EXPECT_TRUE(leggi(r.id).traduzione->accesa);
}

TEST_F(DalVivo, GreyPhrasesHideOnceTheirChannelsLineCatchesUp) {
  auto r = nuova(0);
  r.segmenti = {prova_dal_vivo::riga(0, Canale::altri)};
  // Only the line's start counts. The grey phrase starts at 10.0 s and hides once a line of its
  // own channel starts no more than half a second before it: 9.5 hides it, 9.4 does not. The other
  // channel's phrase has no line and stays.
  r.segmenti[0].da = 9.5;
  const RiunioniApp::Provvisoria grigia{Canale::io, "sto dicendo", 10.0, std::nullopt, std::nullopt};
  const RiunioniApp::Provvisoria altra{Canale::altri, "e io", 10.0, std::nullopt, std::nullopt};
  app->impostaProvvisorie(r.id, {grigia, altra});
  // Setting equal phrases again, or none for a meeting that had none, brings no notice, so the
  // count stays at one.
  app->impostaProvvisorie(r.id, {grigia, altra});
  app->impostaProvvisorie(Uuid::casuale(), {});
  EXPECT_EQ(notifiche["provvisorie"], 1);
  EXPECT_EQ(app->provvisorieDaMostrare(r), std::vector<RiunioniApp::Provvisoria>{grigia});
  r.segmenti[0].da = 9.4;
  EXPECT_EQ(app->provvisorieDaMostrare(r), (std::vector<RiunioniApp::Provvisoria>{grigia, altra}));
}

// ---- reports ----

TEST_F(DalVivo, AFirstReportIsTheMainOneAndCarriesItsTemplateAndLanguage) {
  const auto r = nuova();
  // The report takes the own language from these settings even though the translation is off.
  cambia(r.id, [](Riunione& m) { m.traduzione = cervello::ImpostazioniTraduzione{{"en"}, "de", false}; });
  fai(app->creaRapporto(r.id, cervello::ModelloRiassunto::predefinito("verbale", cervello::LinguaDettatura::it),
                        std::nullopt, false, std::nullopt));
  auto m = leggi(r.id);
  ASSERT_TRUE(m.rapporti);
  ASSERT_EQ(m.rapporti->size(), 1u);
  const auto primo = m.rapporti->front();
  EXPECT_EQ(m.rapportoPrincipale, primo.id);
  EXPECT_EQ(primo.modello, "verbale");
  EXPECT_EQ(primo.lingua, "de");  // the meeting's own language of translation
  // The answer's heading line becomes the meeting's title and the rest its text, without the blank
  // line between them.
  EXPECT_EQ(m.titolo, "Titolo del report");
  EXPECT_EQ(m.riassunto, "Testo del report.");
  EXPECT_EQ(m.stato, Riunione::Stato::pronta);
  EXPECT_TRUE(note.empty());  // never uploaded: not uploaded now either

  // Written again with another template and language: its own stay.
  cliente->risposta = "Seconda stesura.";
  // Marks the meeting as uploaded, so from here on a rewritten report also sends the note again.
  cambia(r.id, [](Riunione& x) { x.sincronizzataIl = std::chrono::system_clock::now(); });
  fai(app->creaRapporto(r.id, cervello::ModelloRiassunto::predefinito("automatico", cervello::LinguaDettatura::it),
                        primo.id, false, std::string("fr")));
  m = leggi(r.id);
  ASSERT_EQ(m.rapporti->size(), 1u);
  EXPECT_EQ(m.rapporti->front().id, primo.id);
  EXPECT_EQ(m.rapporti->front().modello, "verbale");
  EXPECT_EQ(m.rapporti->front().lingua, "de");
  EXPECT_EQ(m.rapporti->front().testo, "Seconda stesura.");
  EXPECT_EQ(m.titolo, "Titolo del report");  // no title line: the title stays
  EXPECT_EQ(note, std::vector<Uuid>{r.id});  // uploaded before: sent again
}

TEST_F(DalVivo, RewritingAReportThatIsGoneAddsOneWithTheDefaults) {
  const auto r = nuova();
  regolazioni.modelloRiassunto = "verbale";
  cambia(r.id, [](Riunione& m) {
    m.traduzione = cervello::ImpostazioniTraduzione{{"en"}, "es", false};
    // A title fixed by hand stays, although the answer starts with a heading.
    m.titoloFisso = true;
  });
  // No report has this id, so one is added. It has no template or language to keep, so it takes
  // the template from the settings and the language from the meeting's translation.
  fai(app->creaRapporto(r.id, std::nullopt, Uuid::casuale(), false, std::nullopt));
  const auto m = leggi(r.id);
  ASSERT_EQ(m.rapporti->size(), 1u);
  EXPECT_EQ(m.rapporti->front().modello, "verbale");
  EXPECT_EQ(m.rapporti->front().lingua, "es");
  EXPECT_EQ(m.titolo, "Riunione di prova");  // fixed by hand
}

TEST_F(DalVivo, AFailedReportEndsInTheMeetingsNote) {
  const auto r = nuova();
  cliente->errore = "il modello non risponde";
  fai(app->creaRapporto(r.id, std::nullopt, std::nullopt, true, std::nullopt));
  EXPECT_EQ(leggi(r.id).nota, "Report non riuscito: il modello non risponde");
  // A failure must also end the work in progress, or the meeting would go on being shown as busy.
  EXPECT_TRUE(app->inLavorazione().empty());
}

// Without an AI client the report waits only while the keys may still be on
// their way; once they are read it says at once that a key is needed.
TEST_F(DalVivo, WithoutAKeyTheReportSaysSoAtOnceOnceTheKeysAreRead) {
  struct Caso {
    bool lette;
    Durata attesa;
  };
  conCliente = false;
  // With the keys read the answer is immediate; with the keys still on their way the controller
  // waits ten virtual seconds before it gives up with the same note.
  for (const auto& c : {Caso{true, Durata{}}, Caso{false, 10s}}) {
    const auto r = nuova();
    chiaviLette = c.lette;
    const auto prima = env.adesso();
    fai(app->creaRapporto(r.id));
    EXPECT_EQ(env.adesso() - prima, c.attesa) << c.lette;
    EXPECT_EQ(leggi(r.id).nota, "Per il report serve una chiave AI (Impostazioni › Formattazione).");
    EXPECT_EQ(notifiche["inLavorazione"], 0) << "never shown as being written";
  }
}

TEST_F(DalVivo, MainEditAndRemovalOfReports) {
  const auto r = nuova();
  // An uploaded meeting sends its note at each accepted change, which is what the count at the end
  // relies on.
  cambia(r.id, [](Riunione& m) { m.sincronizzataIl = std::chrono::system_clock::now(); });
  fai(app->creaRapporto(r.id));
  env.avanza(1s);
  cliente->risposta = "# Secondo\n\nAltro testo.";
  fai(app->creaRapporto(r.id));
  auto m = leggi(r.id);
  ASSERT_EQ(m.rapporti->size(), 2u);
  const auto primo = m.rapporti->at(0).id, secondo = m.rapporti->at(1).id;
  // A second report does not take over as the main one.
  EXPECT_EQ(m.rapportoPrincipale, primo);
  // The title and text shown for the meeting follow its main report, so both change along with it.
  fai(app->rendiPrincipale(r.id, secondo));
  m = leggi(r.id);
  EXPECT_EQ(m.rapportoPrincipale, secondo);
  EXPECT_EQ(m.titolo, "Secondo");
  // The spaces and the line break around the text are trimmed. Since this is the main report, the
  // meeting's own text changes too.
  fai(app->modificaRapporto(r.id, secondo, "  Corretto a mano.\n"));
  m = leggi(r.id);
  EXPECT_EQ(m.riassunto, "Corretto a mano.");
  EXPECT_EQ(m.rapporti->at(1).modificatoAMano, true);
  // The report leaves the meeting only after the trash has taken it, so a refusal loses nothing.
  cestinoAccetta = false;
  fai(app->togliRapporto(r.id, secondo));
  EXPECT_EQ(leggi(r.id).rapporti->size(), 2u);
  cestinoAccetta = true;
  // Removing the main report hands its place, and the meeting's text, to the one that remains.
  fai(app->togliRapporto(r.id, secondo));
  m = leggi(r.id);
  ASSERT_EQ(m.rapporti->size(), 1u);
  EXPECT_EQ(m.rapportoPrincipale, primo);
  EXPECT_EQ(m.riassunto, "Testo del report.");
  // Two entries for one report, because the refused attempt was noted as well.
  ASSERT_EQ(cestino.size(), 2u);
  EXPECT_TRUE(cestino.back().starts_with("Secondo · ")) << cestino.back();
  // With the last report gone there is no main one and the meeting's text is empty.
  fai(app->togliRapporto(r.id, primo));
  m = leggi(r.id);
  EXPECT_EQ(m.rapportoPrincipale, std::nullopt);
  EXPECT_EQ(m.riassunto, "");
  EXPECT_EQ(note.size(), 6u);  // two reports, main, edit, two removals; a refused removal sends nothing
}

TEST_F(DalVivo, AReportPutInTheTrashComesBackIntoItsMeetingWhole) {
  const auto r = nuova();
  fai(app->creaRapporto(r.id));
  const auto scritto = leggi(r.id).rapporti->front();
  fai(app->togliRapporto(r.id, scritto.id));
  EXPECT_FALSE(leggi(r.id).rapportoPrincipale);
  ASSERT_EQ(elementi.size(), 1u);
  // The trash item gives back the whole report, so it can be compared field by field with the one
  // that was removed.
  const auto tornato = elementi[0].valore<cervello::Rapporto>();
  ASSERT_TRUE(tornato);
  EXPECT_EQ(*tornato, scritto);
  // Holds its own copy of the report, so it does not depend on the trash item.
  std::function<void(Riunione&)> rimetti = [x = *tornato](Riunione& m) { m.ripristinaRapporto(x); };
  fai(app->ripristinaInRiunione(r.id, rimetti));
  EXPECT_EQ(leggi(r.id).rapporti->front(), scritto);
}

// ---- screen ----

TEST_F(DalVivo, APickWhileNothingRecordsDoesNothing) {
  // Without a recording no capture is created at all, and suspending then is silent too.
  fai(app->avviaSchermo({7}));
  EXPECT_TRUE(schermi.empty());
  EXPECT_FALSE(app->schermoInCorso());
  fai(app->sospendiSchermo());
  EXPECT_TRUE(avvisi.empty());
}

TEST_F(DalVivo, TheScreenOnAndOffTwiceGivesTwoSpansInOneMovie) {
  fai(app->avvia(false, std::nullopt));
  const auto id = *app->registrando();
  const std::string avviso = "Registro anche lo schermo: si vede tutto, notifiche comprese. Avvisa chi partecipa.";
  // Spans are measured on the recorder's clock, which only the test moves: on at 5 and off at 9,
  // on at 12 and stopped at 15.
  registratore->t = 5;
  fai(app->avviaSchermo({7}));
  EXPECT_TRUE(app->schermoInCorso());
  EXPECT_EQ(avvisi.back(), avviso);
  fai(app->avviaSchermo({8}));  // other content: no new span
  registratore->t = 9;
  // The capture is suspended and not closed, so the next pick starts the same recorder again and
  // the second span belongs to the same movie.
  fai(app->sospendiSchermo());
  EXPECT_FALSE(app->schermoInCorso());
  registratore->t = 12;
  fai(app->avviaSchermo({7}));
  registratore->t = 15;
  // Stopping the meeting closes the span that is still open, at the recorder's time of 15.
  fai(app->ferma());
  ASSERT_EQ(schermi.size(), 1u);
  EXPECT_EQ(schermi[0]->chiamate,
            (std::vector<std::string>{"avvia 7", "cambia 8", "sospendi", "avvia 7", "ferma"}));
  EXPECT_EQ(leggi(id).schermo,
            (std::vector<cervello::TrattoSchermo>{{5, 9}, {12, 15}}));
  EXPECT_FALSE(app->schermoInCorso());
  EXPECT_EQ(selettoreSpento, 2);  // turned off, then the stop
}

TEST_F(DalVivo, AFailedChangeKeepsTheCaptureAndAFailedRestartDropsTheRecorder) {
  fai(app->avvia(false, std::nullopt));
  fai(app->avviaSchermo({7}));
  schermi[0]->rifiuta = "finestra sparita";
  // A new window was picked and refused, but the old one is still being captured, so the screen
  // stays on and only a warning appears.
  fai(app->avviaSchermo({8}));
  EXPECT_EQ(avvisi.back(), "Lo schermo non si registra: finestra sparita");
  EXPECT_TRUE(app->schermoInCorso());
  fai(app->sospendiSchermo());
  fai(app->avviaSchermo({9}));  // the kept recorder fails to start again: dropped
  // with its movie finished, so what it wrote stays readable to the end
  EXPECT_EQ(schermi[0]->chiamate, (std::vector<std::string>{"avvia 7", "cambia 8", "sospendi", "avvia 9", "ferma"}));
  schermi[0]->rifiuta.reset();
  // The recorder that failed was given up, so this pick creates a second one.
  fai(app->avviaSchermo({9}));
  EXPECT_EQ(schermi.size(), 2u);
  EXPECT_TRUE(app->schermoInCorso());
  fai(app->scarta());
}

TEST_F(DalVivo, ACaptureThatStopsByItselfClosesItsSpanAndSaysSo) {
  fai(app->avvia(false, std::nullopt));
  const auto id = *app->registrando();
  registratore->t = 2;
  fai(app->avviaSchermo({7}));
  registratore->t = 4;
  // What the capture does when it stops by itself. Without an error the general text is used; with
  // one, the warning gives its message.
  schermi[0]->guasto(nullptr);
  env.eseguiFinoAQuiete();
  EXPECT_EQ(avvisi.back(), "La registrazione dello schermo si è fermata. La riunione continua.");
  EXPECT_FALSE(app->schermoInCorso());
  EXPECT_EQ(leggi(id).schermo, (std::vector<cervello::TrattoSchermo>{{2, 4}}));
  EXPECT_EQ(RiunioniApp::testoSchermoFermato(std::make_exception_ptr(Errore("Il disco è quasi pieno."))),
            "La registrazione dello schermo si è fermata: Il disco è quasi pieno.");
  registratore->t = 6;
  fai(app->avviaSchermo({7}));  // a new recorder, whose spans name its own movie
  EXPECT_EQ(schermi.size(), 2u);
  registratore->t = 8;
  fai(app->ferma());
  // The first movie needs no name in its spans; those of a later recorder carry the file name, so
  // each span can be found in the right movie.
  const std::vector<cervello::TrattoSchermo> tratti{{2, 4}, {6, 8, "schermo-2.mov"}};
  EXPECT_EQ(leggi(id).schermo, tratti);
}

TEST_F(DalVivo, AStopWhileTheCaptureStartsLeavesNoCaptureBehind) {
  // The capture takes 2 s to start and the stop comes at 1 s: the start ends
  // after the recording has gone, or while its recorder is still stopping.
  for (Durata fermata : {Durata{}, Durata{3s}}) {
    SCOPED_TRACE(fermata.count());
    fai(app->avvia(false, std::nullopt));
    const auto id = *app->registrando();
    // The list of captures grows over both rounds, so each round checks for exactly one more.
    const auto primo = schermi.size();
    cartellaFilmati = *cartella;
    avvioSchermi = 2s;
    registratore->fermata = fermata;
    // Started without waiting for it, so the test can stop the recording halfway through.
    auto scelta = avvia(env.principale(), [this]() -> Compito<void> { co_await app->avviaSchermo({7}); });
    env.avanza(1s);
    ASSERT_EQ(schermi.size(), primo + 1);
    // With no stopping time the recording is gone at 1 s and the capture starts into nothing at 2
    // s. With 3 s the stop lasts until 4 s, so the capture comes up while it is still going on.
    fai(app->ferma());
    env.completa(std::move(scelta), 1h);
    // Whichever ends first, the capture that came up too late is stopped once, its movie is
    // deleted and no span is written.
    EXPECT_EQ(schermi.back()->chiamate, (std::vector<std::string>{"avvia 7", "ferma"}));
    EXPECT_FALSE(schermi.back()->attivo());
    EXPECT_FALSE(std::filesystem::exists(schermi.back()->file())) << "a movie no span names is left";
    EXPECT_FALSE(app->schermoInCorso());
    EXPECT_FALSE(leggi(id).schermo);
    EXPECT_EQ(std::count(avvisi.begin(), avvisi.end(),
                         "Registro anche lo schermo: si vede tutto, notifiche comprese. Avvisa chi partecipa."),
              0);
  }
}

TEST_F(DalVivo, APickWhileTheFirstStillStartsOnlyChangesTheContent) {
  fai(app->avvia(false, std::nullopt));
  const auto id = *app->registrando();
  avvioSchermi = 2s;
  registratore->t = 3;
  auto prima = avvia(env.principale(), [this]() -> Compito<void> { co_await app->avviaSchermo({7}); });
  env.avanza(1s);
  // Comes while the first start is still under way. It must not create a second recorder; it waits
  // its turn and changes the window, so the calls are "avvia 7" and then "cambia 8".
  auto seconda = avvia(env.principale(), [this]() -> Compito<void> { co_await app->avviaSchermo({8}); });
  env.completa(std::move(prima), 1h);
  env.completa(std::move(seconda), 1h);
  ASSERT_EQ(schermi.size(), 1u) << "one recorder for the one movie";
  EXPECT_EQ(schermi[0]->chiamate, (std::vector<std::string>{"avvia 7", "cambia 8"}));
  EXPECT_TRUE(app->schermoInCorso());
  // One span, from the recorder's time of 3, with no end because the capture is still running.
  EXPECT_EQ(leggi(id).schermo, (std::vector<cervello::TrattoSchermo>{{3, std::nullopt}}));
  fai(app->ferma());
}

TEST_F(DalVivo, ALateReportFromAClosedRecorderLeavesTheNextOneAlone) {
  fai(app->avvia(false, std::nullopt));
  fai(app->avviaSchermo({7}));
  fai(app->ferma());
  fai(app->avvia(false, std::nullopt));
  fai(app->avviaSchermo({8}));
  ASSERT_EQ(schermi.size(), 2u);
  const auto avvisiPrima = avvisi.size();
  // The failure function of the first recording's capture, called after that recording was closed.
  // It must act only if its own recorder is still the current one, otherwise it would end the
  // second recording's capture.
  schermi[0]->guasto(nullptr);  // queued before the stop closed it
  env.eseguiFinoAQuiete();
  EXPECT_TRUE(app->schermoInCorso());
  EXPECT_EQ(avvisi.size(), avvisiPrima);
  schermi[1]->guasto(nullptr);
  env.eseguiFinoAQuiete();
  EXPECT_FALSE(app->schermoInCorso());
  EXPECT_EQ(avvisi.back(), "La registrazione dello schermo si è fermata. La riunione continua.");
  fai(app->ferma());
}

// ---- fast phrases ----

TEST_F(DalVivo, TheFastPhraseModelIsFetchedOnlyWhenWantedAndMissing) {
  struct Caso {
    bool voluto, adatto, installato;
  };
  // Each case fails one condition: not wanted, not suited to this machine, already installed.
  for (auto c : {Caso{false, true, false}, Caso{true, false, false}, Caso{true, true, true}}) {
    regolazioni.frasiVeloci = c.voluto;
    grigio->adattoSi = c.adatto;
    grigio->installatoSi = c.installato;
    app->scaricaGrigio();
    // Longer than the four seconds of a whole download, so one that started late would show.
    env.avanza(10s);
    EXPECT_EQ(grigio->scaricamenti, 0);
    EXPECT_EQ(app->scaricandoGrigio(), std::nullopt);
  }
}

TEST_F(DalVivo, TheDownloadReportsItsProgressOnceForEachValueAndOneRunsAtATime) {
  regolazioni.frasiVeloci = true;
  app->scaricaGrigio();
  EXPECT_EQ(app->scaricandoGrigio(), 0.0);
  // A second request while the first is running is ignored, so only one download is counted.
  app->scaricaGrigio();
  env.avanza(1s);
  EXPECT_EQ(app->scaricandoGrigio(), 0.25);
  // At 2 s the value is 0.25 again and brings no notice; at 3 s it is 0.5, and at 4 s the download
  // ends and the value disappears.
  env.avanza(1s);
  env.avanza(1s);
  EXPECT_EQ(app->scaricandoGrigio(), 0.5);
  env.avanza(1s);
  EXPECT_EQ(app->scaricandoGrigio(), std::nullopt);
  EXPECT_EQ(grigio->scaricamenti, 1);
  EXPECT_EQ(notifiche["scaricandoGrigio"], 4);  // 0, 0.25, 0.5, none
  EXPECT_EQ(grigio->eliminazioni, 0);
}

TEST_F(DalVivo, AMeteredNetworkFetchesNothing) {
  regolazioni.frasiVeloci = true;
  grigio->costosa = true;
  app->scaricaGrigio();
  // The download is shown as begun before the network has been asked about; when the network turns
  // out to be metered the value disappears and nothing was fetched.
  EXPECT_EQ(app->scaricandoGrigio(), 0.0);
  env.avanza(1s);
  EXPECT_EQ(app->scaricandoGrigio(), std::nullopt);
  EXPECT_EQ(grigio->scaricamenti, 0);
}

TEST_F(DalVivo, AModelFetchedAfterTheSettingWentOffIsDeleted) {
  for (bool fallisce : {false, true}) {
    regolazioni.frasiVeloci = true;
    if (fallisce) grigio->errore = "spazio";
    app->scaricaGrigio();
    env.avanza(1s);
    // Switched off after the first of the download's four seconds. The wish is checked again at
    // the end, and the model is deleted whether the download succeeded or failed, hence two
    // deletions.
    regolazioni.frasiVeloci = false;
    env.avanza(10s);
    EXPECT_EQ(app->scaricandoGrigio(), std::nullopt);
  }
  EXPECT_EQ(grigio->eliminazioni, 2);
}

// ---- voice print ----

TEST_F(DalVivo, OnlyDictationsOfFourSecondsOrMoreRefineTheVoicePrint) {
  // 64000 samples are the four seconds, which makes 16000 a second; 62400 are 3.9 s and are
  // refused.
  EXPECT_FALSE(app->improntaDaDettatura(std::vector<float>(62400, 0.1F)));
  EXPECT_TRUE(app->improntaDaDettatura(std::vector<float>(64000, 0.1F)));
  // The return value only says that the recording was accepted; the models, the print and its file
  // follow on the loop.
  env.eseguiFinoAQuiete();
  EXPECT_EQ(voci->preparazioni, 1);
  EXPECT_EQ(voci->impronte, 1);
  const auto impronta = nucleo::ArchivioImpronta::carica(*cartella / "impronta-voce.json");
  ASSERT_TRUE(impronta);
  EXPECT_EQ(impronta->modello, "voci-prova");
  EXPECT_TRUE(app->improntaDaDettatura(std::vector<float>(64000, 0.1F)));
  env.eseguiFinoAQuiete();
  EXPECT_EQ(voci->preparazioni, 1);  // the models are there now
  // The second dictation refined the stored print instead of replacing it, so the file counts two.
  EXPECT_EQ(nucleo::ArchivioImpronta::carica(*cartella / "impronta-voce.json")->dettature, 2);
}

// Needs no fixture: the texts depend on the case alone, and each tells the user what stands in the
// way of restoring.
TEST(RiunioniNonRipristinata, TheTextsAreTheUsersWords) {
  using N = RiunioniApp::NonRipristinata;
  EXPECT_EQ(N(N::Caso::riunione).descrizione(), "La riunione c'è già, o la sua nota non si legge più.");
  EXPECT_EQ(N(N::Caso::senzaRiunione).descrizione(), "La sua riunione non c'è più: ripristina prima la riunione.");
}
