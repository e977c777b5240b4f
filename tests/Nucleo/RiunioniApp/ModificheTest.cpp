// The meeting page's edits through the controller, on the virtual-time loop over
// a real archive: each lands in the stored record, uploads again only a note
// that was uploaded, and reports the server's refusals in the user's words.
#include <gtest/gtest.h>

#include <fstream>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "tests/Fondamenta/Basi/CartellaProvvisoria.hpp"

using namespace fondamenta;
using namespace std::chrono_literals;
using cervello::Canale;
using cervello::Riunione;
using cervello::SegmentoRiunione;
using nucleo::RiunioniApp;

namespace {

SegmentoRiunione segmentoModifiche(Canale c, double da, double a, std::string testo) {
  SegmentoRiunione s;
  s.canale = c;
  s.da = da;
  s.a = a;
  s.testo = std::move(testo);
  return s;
}

// Gives each test one finished meeting in a real archive and a controller whose services are
// lambdas. They note what they are asked in the vectors and read the optionals when called, so a
// test can change an outcome midway. riconoscimento differs: SetUp reads it to decide whether the
// recognition service exists, so it must be set before SetUp runs.
struct Modifiche : ::testing::Test {
  prova::Ambiente env;
  prova_basi::CartellaProvvisoria cartella;
  std::shared_ptr<nucleo::ArchivioRiunioni> archivio = nucleo::ArchivioRiunioni::apri(*cartella / "riunioni");
  std::vector<Uuid> caricate;
  // The id the fake upload stores in the meeting; while empty, an upload leaves the meeting
  // without one.
  std::optional<std::string> idDopoCarica;
  std::vector<std::pair<std::string, Riunione::Condivisione>> condivise;
  std::vector<std::pair<std::string, bool>> linkChiesti;
  // When set, the sharing and link services note the request and then throw this text.
  std::optional<std::string> rifiutoServer;
  std::vector<std::string> copiati;
  std::vector<Uuid> ritradotte;
  // Empty means no recognition service at all; otherwise the value is what the service answers.
  std::optional<bool> riconoscimento;
  std::optional<std::string> vociNonDisponibili;
  std::optional<std::string> motivoDopoRiconoscimento;
  std::shared_ptr<RiunioniApp> app;
  Uuid id = Uuid::casuale();

  void SetUp() override {
    RiunioniApp::Servizi s;
    s.archivio = archivio;
    s.regolazioni = [] { return RiunioniApp::Regolazioni{}; };
    s.caricaNota = [this](Uuid u) -> Compito<void> {
      caricate.push_back(u);
      if (idDopoCarica) co_await archivio->aggiorna(u, [this](Riunione& r) { r.idServer = idDopoCarica; });
    };
    s.condividiNota = [this](std::string server, Riunione::Condivisione c) -> Compito<void> {
      condivise.emplace_back(server, c);
      if (rifiutoServer) throw Errore(*rifiutoServer);
      co_return;
    };
    s.linkNota = [this](std::string server, bool accendi) -> Compito<std::optional<std::string>> {
      linkChiesti.emplace_back(server, accendi);
      if (rifiutoServer) throw Errore(*rifiutoServer);
      co_return accendi ? std::optional<std::string>("https://note.prova/" + server) : std::nullopt;
    };
    s.collegamenti.copia = [this](std::string t) { copiati.push_back(std::move(t)); };
    s.ritraduci = [this](Uuid u) -> Compito<void> {
      ritradotte.push_back(u);
      co_return;
    };
    if (riconoscimento) {
      s.riconosciVoci = [this](Uuid) -> Compito<bool> {
        // What the recogniser learns while it fails, as the app's composition tells it.
        if (motivoDopoRiconoscimento) vociNonDisponibili = motivoDopoRiconoscimento;
        co_return *riconoscimento;
      };
    }
    s.vociNonDisponibili = [this] { return vociNonDisponibili; };
    app = RiunioniApp::crea(std::move(s));
    Riunione r;
    r.id = id;
    r.titolo = "Riunione";
    r.stato = Riunione::Stato::pronta;
    // One sentence in three pieces on the same channel, with blanks around the first, so that both
    // joining and trimming show in the results.
    r.segmenti = {segmentoModifiche(Canale::io, 0, 2, " Buongiorno "), segmentoModifiche(Canale::io, 2, 4, "a tutti"),
                  segmentoModifiche(Canale::io, 4, 6, "e benvenuti.")};
    crea(r);
  }

  template <class F>
  void esegui(F f) {
    // The jobs capture the caller's locals by reference, so they have to finish before this
    // returns.
    env.completa(avvia(env.principale(), f), 1h);
  }
  void crea(Riunione r) {
    esegui([&]() -> Compito<void> { co_await archivio->crea(r); });
  }
  Riunione leggi() {
    std::optional<Riunione> r;
    esegui([&]() -> Compito<void> { r = co_await archivio->riunione(id); });
    // value() throws when the meeting is missing, which fails the test at once.
    return r.value();
  }
  void correggi(std::vector<int> indici, std::string testo) {
    esegui([&]() -> Compito<void> { co_await app->correggiRiga(id, indici, testo); });
  }
  // An empty result means no pin was made; altra aims the request at another meeting.
  std::optional<Riunione::RigaFissata> fissa(std::vector<int> indici, std::optional<Uuid> altra = std::nullopt) {
    std::optional<Riunione::RigaFissata> f;
    esegui([&]() -> Compito<void> { f = co_await app->fissaRiga(altra.value_or(id), indici); });
    return f;
  }
  void assegna(std::vector<int> indici, int voce, bool nuova) {
    esegui([&]() -> Compito<void> { co_await app->assegnaVoce(id, indici, voce, nuova); });
  }
  // Edits the stored record past the controller, so preparing a state does not trigger an upload
  // or a translation.
  void cambia(std::function<void(Riunione&)> f) {
    esegui([&]() -> Compito<void> { co_await archivio->aggiorna(id, f); });
  }
};

TEST_F(Modifiche, RenameTrimsFixesTheTitleAndIgnoresBlanks) {
  esegui([&]() -> Compito<void> { co_await app->rinomina(id, " \n "); });
  EXPECT_EQ(leggi().titolo, "Riunione");
  EXPECT_FALSE(leggi().titoloFisso);
  esegui([&]() -> Compito<void> { co_await app->rinomina(id, "  Bilancio Q3\n"); });
  EXPECT_EQ(leggi().titolo, "Bilancio Q3");
  EXPECT_TRUE(leggi().titoloFisso);
  EXPECT_TRUE(caricate.empty()) << "a note never uploaded is not uploaded";
  // The upload time is what marks a note as uploaded; only after it is set does a rename call
  // caricaNota.
  cambia([](Riunione& r) { r.sincronizzataIl = Riunione::Data{} + 1h; });
  esegui([&]() -> Compito<void> { co_await app->rinomina(id, "Bilancio Q4"); });
  EXPECT_EQ(caricate, std::vector<Uuid>{id});
  // No such meeting: nothing stored, nothing thrown.
  esegui([&]() -> Compito<void> { co_await app->rinomina(Uuid::casuale(), "Altro"); });
}

TEST_F(Modifiche, DetailsAreCutClearedAndLeftAlone) {
  const std::string lungo(200, 'x');
  esegui([&]() -> Compito<void> { co_await app->impostaDettagli(id, lungo, std::string("ACME")); });
  auto r = leggi();
  EXPECT_EQ(r.luogo, std::string(120, 'x'));
  EXPECT_EQ(r.azienda, "ACME");
  const auto versione = r.versioneTrascrizione.value_or(0);
  // An absent value leaves its field alone, while a blank string clears it: luogo keeps its 120
  // characters here and is emptied by the next call, which leaves azienda as it was.
  esegui([&]() -> Compito<void> { co_await app->impostaDettagli(id, std::nullopt, std::string("ACME")); });
  EXPECT_EQ(leggi().versioneTrascrizione.value_or(0), versione) << "the same values raise no version";
  esegui([&]() -> Compito<void> { co_await app->impostaDettagli(id, std::string("   "), std::nullopt); });
  EXPECT_EQ(leggi().luogo, std::nullopt);
  EXPECT_EQ(leggi().azienda, "ACME");
}

TEST_F(Modifiche, CorrectingJoinsHidesAndRemembersTheFirstText) {
  // The first index takes the trimmed text and its end moves from 2 to 6, the end of the last
  // piece. The other segments are hidden, not removed, so the indices of the rest stay valid.
  correggi({0, 1, 2}, "  Buongiorno a tutti!  ");
  auto r = leggi();
  EXPECT_EQ(r.segmenti[0].testo, "Buongiorno a tutti!");
  EXPECT_EQ(r.segmenti[0].a, 6);
  EXPECT_EQ(r.segmenti[0].originale, " Buongiorno ");
  EXPECT_TRUE(r.segmenti[1].nascostoDavvero());
  EXPECT_TRUE(r.segmenti[2].nascostoDavvero());
  correggi({0}, "Salve a tutti");
  EXPECT_EQ(leggi().segmenti[0].originale, " Buongiorno ") << "the text before the first correction stays";
  EXPECT_TRUE(ritradotte.empty());
  // With live translation on, the corrected line is translated again; an empty text hides it.
  cambia([](Riunione& m) { m.traduzione = cervello::ImpostazioniTraduzione{.accesa = true}; });
  correggi({0}, "   ");
  EXPECT_TRUE(leggi().segmenti[0].nascostoDavvero());
  EXPECT_EQ(ritradotte, std::vector<Uuid>{id});
}

TEST_F(Modifiche, APinIsUndoneUnlessTheLineChangedMeanwhile) {
  const auto prima = leggi();
  std::optional<Riunione::RigaFissata> f;
  // The pieces are trimmed and joined with one space, so " Buongiorno " and "a tutti" give
  // "Buongiorno a tutti".
  f = fissa({0, 1});
  ASSERT_TRUE(f);
  EXPECT_EQ(f->testo, "Buongiorno a tutti");
  EXPECT_EQ(leggi().segmenti[0].testo, "Buongiorno a tutti");
  EXPECT_TRUE(leggi().segmenti[1].nascostoDavvero());
  esegui([&]() -> Compito<void> { co_await app->annullaRigaFissata(id, *f); });
  // Undoing restores whole segments, including the blanks of the first text and the visibility of
  // the second.
  EXPECT_EQ(leggi().segmenti, prima.segmenti);
  // A hidden segment among the indices: no pin, no change.
  f = fissa({0, 1});
  std::optional<Riunione::RigaFissata> rifiutata;
  // The refusal goes into its own variable because f still holds the valid pin that the undo below
  // needs.
  rifiutata = fissa({0, 1});
  EXPECT_FALSE(rifiutata);
  // Corrected since: undoing changes nothing.
  correggi({0}, "Un'altra frase");
  // The line no longer carries the pinned text, so restoring the old segments would wipe out the
  // later correction.
  esegui([&]() -> Compito<void> { co_await app->annullaRigaFissata(id, *f); });
  EXPECT_EQ(leggi().segmenti[0].testo, "Un'altra frase");
  EXPECT_TRUE(leggi().segmenti[1].nascostoDavvero());
  std::optional<Riunione::RigaFissata> senza;
  senza = fissa({0}, Uuid::casuale());
  EXPECT_FALSE(senza);
}

TEST_F(Modifiche, VoicesAndNames) {
  // No voices yet: the default ones first; a voice of the other channel gives a new person.
  assegna({1}, 0, true);
  auto r = leggi();
  ASSERT_TRUE(r.voci);
  // A segment's voce is an index into voci, not the person's number: the new person is found
  // through the index and has numero 2 on its channel.
  const int nuova = r.segmenti[1].voce.value();
  EXPECT_EQ((*r.voci)[static_cast<std::size_t>(nuova)].numero, 2);
  EXPECT_EQ((*r.voci)[static_cast<std::size_t>(nuova)].canale, Canale::io);
  esegui([&]() -> Compito<void> { co_await app->nominaVoce(id, nuova, std::string(100, 'n')); });
  EXPECT_EQ((*leggi().voci)[static_cast<std::size_t>(nuova)].nome, std::string(80, 'n'));
  esegui([&]() -> Compito<void> { co_await app->nominaCanale(id, Canale::altri, "  Cliente "); });
  EXPECT_EQ(leggi().nomeAltri, "Cliente");
  esegui([&]() -> Compito<void> { co_await app->nominaCanale(id, Canale::altri, " "); });
  EXPECT_EQ(leggi().nomeAltri, std::nullopt);
  assegna({0, 2}, nuova, false);
  EXPECT_EQ(leggi().segmenti[0].voce, nuova);
  EXPECT_EQ(leggi().segmenti[2].voce, nuova);
}

TEST_F(Modifiche, SharingAndLinkGoToTheServerOnlyWithAServerId) {
  esegui([&]() -> Compito<void> { co_await app->cambiaCondivisione(id, Riunione::Condivisione::team); });
  EXPECT_EQ(leggi().condivisione, Riunione::Condivisione::team);
  EXPECT_TRUE(condivise.empty());
  // No server id even after an upload.
  esegui([&]() -> Compito<void> { co_await app->linkNota(id, true); });
  // linkNota first tries an upload to get an id; idDopoCarica is still empty, so there is none
  // afterwards and the error tells the user what to do.
  EXPECT_EQ(app->errore(), "Per il link la nota va sincronizzata: accedi e accendi «Sincronizza le note».");
  EXPECT_EQ(caricate, std::vector<Uuid>{id});
  idDopoCarica = "n1";
  // This time the upload stores n1 in the meeting, so linkNota has to read the id after the
  // upload, not before it.
  esegui([&]() -> Compito<void> { co_await app->linkNota(id, true); });
  EXPECT_EQ(leggi().link, "https://note.prova/n1");
  EXPECT_EQ(copiati, std::vector<std::string>{"https://note.prova/n1"});
  esegui([&]() -> Compito<void> { co_await app->linkNota(id, false); });
  EXPECT_EQ(leggi().link, std::nullopt);
  EXPECT_EQ(copiati.size(), 1u) << "switching off copies nothing";
  esegui([&]() -> Compito<void> { co_await app->cambiaCondivisione(id, Riunione::Condivisione::privata); });
  ASSERT_EQ(condivise.size(), 1u);
  EXPECT_EQ(condivise[0].first, "n1");
  // From here both server calls throw. The two edits end differently: a link needs the server's
  // address, so none is stored, while the sharing choice is kept locally.
  rifiutoServer = "Il server non risponde.";
  esegui([&]() -> Compito<void> { co_await app->linkNota(id, true); });
  EXPECT_EQ(app->errore(), "Il server non risponde.");
  EXPECT_EQ(leggi().link, std::nullopt);
  esegui([&]() -> Compito<void> { co_await app->cambiaCondivisione(id, Riunione::Condivisione::team); });
  EXPECT_EQ(leggi().condivisione, Riunione::Condivisione::team) << "the local change stays";
}

TEST_F(Modifiche, RecognitionIsOfferedOnlyForFinishedOneChannelMeetingsWithAudio) {
  // A file stream does not create folders, so the meeting's folder has to exist before the audio
  // file is written.
  std::filesystem::create_directories(archivio->cartellaRiunione(id));
  auto r = leggi();
  EXPECT_FALSE(app->puoRiconoscereVoci(r)) << "no compressed audio";
  // The temporary stream is closed at the end of the statement, so the file is there for the next
  // check.
  std::ofstream(archivio->fileAudio(id)) << "m4a";
  EXPECT_TRUE(app->puoRiconoscereVoci(r));
  struct Caso {
    const char* nome;
    std::function<void(Riunione&)> cambio;
    bool atteso;
  };
  const std::vector<Caso> casi = {
      {"still transcribing", [](Riunione& m) { m.stato = Riunione::Stato::trascrizione; }, false},
      {"report being written", [](Riunione& m) { m.stato = Riunione::Stato::riassunto; }, true},
      {"voices from a finished recognition", [](Riunione& m) { m.voci = std::vector<cervello::VoceRiunione>{}; }, false},
      {"voices from the live tracking",
       [](Riunione& m) {
         // A list of voices, even an empty one, counts as a finished recognition unless
         // vociDalVivo says it came from the live tracking.
         m.voci = std::vector<cervello::VoceRiunione>{};
         m.vociDalVivo = true;
       },
       true},
      {"speech on both channels",
       [](Riunione& m) { m.segmenti.push_back(segmentoModifiche(Canale::altri, 6, 12, "Buongiorno anche a voi.")); },
       false},
  };
  for (const auto& c : casi) {
    // Each case alters a fresh copy, so the changes do not add up from one case to the next.
    auto m = r;
    c.cambio(m);
    EXPECT_EQ(app->puoRiconoscereVoci(m), c.atteso) << c.nome;
  }
  // Where the system cannot recognise speakers the action is not offered at all.
  vociNonDisponibili = "non disponibile";
  EXPECT_FALSE(app->puoRiconoscereVoci(r));
  std::vector<std::string> sentiti;
  auto s = app->cambiato.collega([&](const std::string& campo) { sentiti.push_back(campo); });
  app->disponibilitaVociCambiata();
  EXPECT_EQ(sentiti, std::vector<std::string>{"voci"});
}

struct Riconoscimento : Modifiche, ::testing::WithParamInterface<std::optional<bool>> {
  void SetUp() override {
    // Must come before the base SetUp, which builds the services from this value.
    riconoscimento = GetParam();
    Modifiche::SetUp();
  }
};

TEST_P(Riconoscimento, MarksTheMeetingAndReportsAFailure) {
  cambia([](Riunione& r) { r.sincronizzataIl = Riunione::Data{} + 1h; });
  std::vector<bool> marcata;
  // Notes at each inLavorazione notice whether the meeting is marked, so a full run leaves true,
  // then false.
  auto sub = app->cambiato.collega([&](const std::string& n) {
    if (n == "inLavorazione") marcata.push_back(app->inLavorazione().count(id) > 0);
  });
  esegui([&]() -> Compito<void> { co_await app->riconosciVoci(id); });
  EXPECT_TRUE(app->inLavorazione().empty());
  // This asks whether the parameter is present; the branch below reads its value. That separates
  // no service, success and failure.
  if (!GetParam()) {
    EXPECT_TRUE(marcata.empty()) << "without a transcriber nothing happens";
    EXPECT_FALSE(app->errore());
  } else if (*GetParam()) {
    EXPECT_EQ(marcata, (std::vector<bool>{true, false}));
    EXPECT_EQ(caricate, std::vector<Uuid>{id});
    EXPECT_FALSE(app->errore());
  } else {
    EXPECT_EQ(app->errore(), "Non sono riuscito a riconoscere le voci di questa riunione. Riprova fra poco.");
    // The note was already uploaded once, so an empty list shows that a failed recognition sends
    // nothing again.
    EXPECT_TRUE(caricate.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Esiti, Riconoscimento,
                         ::testing::Values(std::nullopt, std::optional<bool>(true), std::optional<bool>(false)));

// A recognition that failed because the models cannot be had says why and what
// to do, not to try again soon.
struct RiconoscimentoSenzaModelli : Modifiche {
  void SetUp() override {
    riconoscimento = false;
    // vociNonDisponibili stays empty until the service runs and copies this text into it, so the
    // reason becomes known only during the failing call.
    motivoDopoRiconoscimento = "I modelli delle voci non sono su questo computer e il server dei modelli non si raggiunge.";
    Modifiche::SetUp();
  }
};

TEST_F(RiconoscimentoSenzaModelli, SaysWhyInsteadOfTryingAgainSoon) {
  esegui([&]() -> Compito<void> { co_await app->riconosciVoci(id); });
  EXPECT_EQ(app->errore(), motivoDopoRiconoscimento);
}

}  // namespace
