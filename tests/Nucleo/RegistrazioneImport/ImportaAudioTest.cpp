// Audio import against a real archive with files made by ffmpeg at test time: a
// file becomes a waiting meeting adopted by the archive; a video without audio,
// a truncated file, a file over the cap and a cancelled import leave nothing in
// the staging folder.
#include <gtest/gtest.h>

#include <future>

#include "Fondamenta/Asincrono.hpp"
#include "Nucleo/Audio/LettoreAudio.hpp"
#include "Nucleo/Registrazione/ImportaAudio.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/Registrazione/ProvaRegistrazione.hpp"  // tests/Nucleo/Registrazione

namespace ia = nucleo::ImportaAudio;
namespace la = nucleo::LettoreAudio;
namespace fs = std::filesystem;
using namespace prova_registrazione;

namespace {

// Holds either the import's result or the exception that ended it. After a wait that timed out
// both are empty, so a test that finds no `errore` must still check `valore` before using it.
struct Esito {
  std::optional<ia::Esito> valore;
  std::exception_ptr errore;
};

// Runs an import on a queue of the test's own and waits for it, 60 s at most;
// `annullaSubito` cancels the task as soon as it starts.
Esito importa(std::function<fondamenta::Compito<ia::Esito>()> f, bool annullaSubito = false) {
  // Built on the first call and shared by the later ones, so the queue outlives any single call,
  // even one that gave up waiting.
  static fondamenta::Seriale coda("velanto.prova.importa");
  // A promise can't be copied, and the task may still be running when the wait below gives up; the
  // shared pointer gives the closure its own hold on it.
  auto p = std::make_shared<std::promise<Esito>>();
  auto fut = p->get_future();
  auto m = fondamenta::avvia(coda, [f, p]() -> fondamenta::Compito<> {
    Esito e;
    try {
      // The call sits inside the try as well as the await, so an exception thrown while the task
      // is being made is reported like one thrown while it runs.
      auto c = f();
      e.valore = co_await std::move(c);
    } catch (...) {
      e.errore = std::current_exception();
    }
    // Stands after the try so that success and failure both reach it; without a value here the
    // caller would wait the full 60 seconds.
    p->set_value(std::move(e));
  });
  // Cancelling does not end the wait: the outcome still arrives through the promise, as the
  // exception caught inside the task.
  if (annullaSubito) m.annulla();
  if (fut.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << "importazione non finita";
    return {};
  }
  return fut.get();
}

// Rethrows the stored exception to get its type back. Anything other than a reader error gives
// nullopt, so comparing with an expected case also fails for an exception of the wrong type.
std::optional<la::Errore::Caso> caso(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const la::Errore& x) {
    return x.caso();
  } catch (...) {
  }
  return std::nullopt;
}

// The temporary folder is declared before the archive because members are built in that order: the
// archive's path comes from it, and it is destroyed after the archive.
struct Importa : ::testing::Test {
  CartellaProvvisoria c;
  std::shared_ptr<nucleo::ArchivioRiunioni> archivio = nucleo::ArchivioRiunioni::apri(*c / "Velanto" / "riunioni");
  // A sibling of the archive's `riunioni` folder. Tests pass the import the archive and not this
  // path; they only look here for leftovers.
  fs::path staging() const { return *c / "Velanto" / "importazioni"; }
  // Makes a media file with ffmpeg, whose output path must come last on the command line; the
  // extension in `nome` picks the container. `-y` overwrites without a prompt that would block the
  // test. A failed run is recorded, but the path is returned all the same.
  fs::path fissa(const std::string& nome, std::vector<std::string> argomenti) {
    auto f = *c / nome;
    std::vector<std::string> argv{"ffmpeg", "-v", "error", "-y"};
    argv.insert(argv.end(), argomenti.begin(), argomenti.end());
    argv.push_back(f.string());
    EXPECT_EQ(esegui(argv), 0) << nome;
    return f;
  }
  Esito leggi(const fs::path& file, ia::Opzioni o = {}, bool annulla = false,
              std::vector<double>* avanzamenti = nullptr) {
    // With a local copy, `[=]` captures the shared pointer itself and not `this`, so the task has
    // its own hold on the archive.
    auto a = archivio;
    return importa(
        [=] {
          return ia::leggi(file, a, o, std::nullopt, std::chrono::system_clock::now(), [avanzamenti](double v) {
            if (avanzamenti) avanzamenti->push_back(v);
          });
        },
        annulla);
  }
  // A folder that was never created counts as empty. The error_code overloads report a file system
  // error without throwing.
  bool stagingVuoto() const {
    std::error_code e;
    return !fs::exists(staging(), e) || fs::is_empty(staging(), e);
  }
};

}  // namespace

TEST_F(Importa, AFileBecomesAMeetingWaitingForTranscription) {
  // The generated sine fixes the numbers checked below: amplitude 0.5 gives the peak, and 3 s at
  // 16,000 samples a second gives 48,000 stored samples, although the source has 44,100 a second.
  // The leading spaces in the name must be gone from the title.
  auto f = fissa("  Riunione di prova.wav", {"-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*440*t):d=3:s=44100",
                                              "-c:a", "pcm_s16le"});
  ia::Opzioni o;
  o.lingua = cervello::LinguaDettatura::en;
  o.tieniAudio = true;
  o.nomeIo = "Anna";
  std::vector<double> avanzamenti;
  auto e = leggi(f, o, false, &avanzamenti);
  ASSERT_FALSE(e.errore) << fondamenta::descrizioneDi(e.errore);
  ASSERT_TRUE(e.valore);
  auto& r = e.valore->riunione;
  EXPECT_EQ(r.titolo, "Riunione di prova");
  EXPECT_TRUE(r.importata());
  EXPECT_EQ(r.stato, cervello::Riunione::Stato::trascrizione);
  EXPECT_EQ(r.lingua, cervello::LinguaDettatura::en);
  EXPECT_TRUE(r.tieniAudio);
  EXPECT_NEAR(r.durata, 3.0, 0.01);  // the decoded length
  EXPECT_NEAR(e.valore->picco, 0.5, 0.01);
  EXPECT_GE(e.valore->secondiLettura, 0.0);
  ASSERT_FALSE(avanzamenti.empty());
  EXPECT_EQ(avanzamenti.back(), 1.0);
  // Adopted by the archive: its folder holds the channels, nothing stays in staging.
  EXPECT_EQ(nucleo::ArchivioRiunioni::campioniNelFile(archivio->filePCM(r.id, cervello::Canale::io)),
            std::int64_t(std::llround(r.durata * 16000)));
  // The imported sound goes to `io` alone. The other channel's file must exist, though empty,
  // because this overload of file_size throws when there is no file.
  EXPECT_EQ(fs::file_size(archivio->filePCM(r.id, cervello::Canale::altri)), 0u);
  EXPECT_TRUE(stagingVuoto());
}

TEST_F(Importa, AVideoWithoutAudioLeavesNothing) {
  // `-an` drops sound, so the file is a valid video with no audio track.
  auto f = fissa("muto.mp4", {"-f", "lavfi", "-i", "testsrc=duration=1:size=64x64:rate=10", "-an"});
  auto e = leggi(f);
  EXPECT_EQ(caso(e.errore), la::Errore::Caso::senzaAudio);
  EXPECT_TRUE(stagingVuoto());
}

TEST_F(Importa, ATruncatedFileIsRefusedOrImportedAtItsDecodedLength) {
  auto m4a = fissa("lungo.m4a", {"-f", "lavfi", "-i", "sine=frequency=440:duration=4", "-c:a", "aac"});
  auto mp3 = fissa("lungo.mp3", {"-f", "lavfi", "-i", "sine=frequency=440:duration=4", "-c:a", "libmp3lame"});
  for (auto* p : {&m4a, &mp3}) {
    auto pieno = fs::file_size(*p);
    fs::resize_file(*p, pieno / 2);
  }
  // The MPEG-4 index sits at the end: without it nothing can be read.
  auto e = leggi(m4a);
  EXPECT_EQ(caso(e.errore), la::Errore::Caso::illeggibile);
  EXPECT_TRUE(stagingVuoto());
  // An MP3 cut in half reads up to the cut.
  e = leggi(mp3);
  // Half of a 4 s file should give about 2 s, hence the bounds of 1 and 3. A refusal is accepted
  // too, but only as a reader error.
  if (e.valore) {
    EXPECT_LT(e.valore->riunione.durata, 3.0);
    EXPECT_GT(e.valore->riunione.durata, 1.0);
  } else {
    EXPECT_TRUE(caso(e.errore).has_value());
  }
  EXPECT_TRUE(stagingVuoto());
}

TEST_F(Importa, AFileOverTheCapLeavesNoFolder) {
  auto f = fissa("cinque.wav", {"-f", "lavfi", "-i", "sine=frequency=440:duration=5"});
  ia::Opzioni o;
  // The cap is in seconds: 2 against a 5 s file.
  o.durataMassima = 2;
  auto e = leggi(f, o);
  EXPECT_EQ(caso(e.errore), la::Errore::Caso::troppoLungo);
  EXPECT_TRUE(stagingVuoto());
}

TEST_F(Importa, ACancelledImportLeavesNothing) {
  auto f = fissa("annullato.wav", {"-f", "lavfi", "-i", "sine=frequency=440:duration=5"});
  auto e = leggi(f, {}, true);
  ASSERT_TRUE(e.errore);
  // Cancellation has an exception type of its own, for which `caso` would give only nullopt, so it
  // is caught here by type.
  bool annullato = false;
  try {
    std::rethrow_exception(e.errore);
  } catch (const fondamenta::Annullato&) {
    annullato = true;
  } catch (...) {
  }
  EXPECT_TRUE(annullato);
  EXPECT_TRUE(stagingVuoto());
  // Borrows `importa` to await the archive's list. A meeting left behind is turned into an
  // exception, so no error means that the archive is empty.
  auto tutte = importa([a = archivio]() -> fondamenta::Compito<ia::Esito> {
    auto t = co_await a->tutte();
    if (!t.empty()) throw std::runtime_error("riunione rimasta");
    co_return ia::Esito{};
  });
  EXPECT_FALSE(tutte.errore);
}

TEST(ImportaTitolo, FromTheFileName) {
  EXPECT_EQ(ia::titolo("  Riunione.m4a  "), "Riunione");
  // Spaces are trimmed again once the extension is gone.
  EXPECT_EQ(ia::titolo("  Riunione  .m4a"), "Riunione");
  // With the extension removed nothing would be left, so the trimmed name is kept whole.
  EXPECT_EQ(ia::titolo("   .m4a"), ".m4a");
  // Titles are cut at 120 characters, here from 300.
  EXPECT_EQ(ia::titolo(std::string(300, 'a') + ".mp3"), std::string(120, 'a'));
  EXPECT_EQ(ia::titolo("senza estensione"), "senza estensione");
}

TEST(ImportaRimaste, RemovesWhatALostImportLeft) {
  CartellaProvvisoria c;
  // A folder that doesn't exist gives 0 and no exception.
  EXPECT_EQ(ia::togliRimaste(*c / "manca"), 0);
  fs::create_directories(*c / "A" / "dentro");
  std::ofstream(*c / "B") << "x";
  // The count is of top-level entries: folder `A` with what it holds is one and file `B` is
  // another. The staging folder itself stays, as the next line needs.
  EXPECT_EQ(ia::togliRimaste(*c), 2);
  EXPECT_TRUE(fs::is_empty(*c));
}
