// The sliding-window session: one manager and one engine per source, the model
// set loaded once and again after a clean-up, and failures that store nothing.
#include <gtest/gtest.h>

#include <set>

#include "Fondamenta/Asincrono/Prova.hpp"
#include "Sonetrakit/SlidingWindow/SlidingWindowAsrSession.hpp"
#ifdef VELANTO_TDT_PROVA
#include "Sonetrakit/Catalogue/Repo.hpp"
#include "Sonetrakit/Ctc/Toni.hpp"
#include "Sonetrakit/Download/ProvaHub.hpp"
#endif

using namespace sonetrakit;
using fondamenta::Compito;

namespace {

// An engine that does no recognition and counts loads and resets. The counters belong to the
// fixture, so they can still be read after the session has dropped the engine.
struct Motore : StreamingAsrManager {
  int* caricamenti;
  int* azzeramenti;
  Motore(int* c, int* a) : caricamenti(c), azzeramenti(a) {}
  std::string displayName() const override { return "finto"; }
  void loadModels() override { ++*caricamenti; }
  void appendAudio(const PCMBuffer&) override {}
  void processBufferedAudio() override {}
  std::string finish() override { return ""; }
  void reset() override {
    // Counts before throwing, so the test can tell that the clean-up reached the engine although
    // the call failed.
    ++*azzeramenti;
    throw std::runtime_error("azzeramento fallito");  // ignored by the clean-up
  }
  void cleanup() override {}
  void setPartialTranscriptCallback(std::function<void(const std::string&)>) override {}
  std::string partialTranscript() const override { return ""; }
};

class SessioneFinestra : public ::testing::Test {
 protected:
  fondamenta::prova::Ambiente amb;
  int caricamentiModelli = 0, caricamentiMotori = 0, azzeramenti = 0;
  // Read by the loader when it runs, so a test can switch it after the session has been built.
  bool fallisce = false;
  // Both closures keep a pointer to the fixture, so the session has to go before the fixture does;
  // the tests hold it in a local.
  std::unique_ptr<SlidingWindowAsrSession> sessione() {
    return std::make_unique<SlidingWindowAsrSession>(
        fondamenta::principale(),
        [this]() -> Compito<AsrModels> {
          // Counted before the failure check, so the number is of attempts, not of successful
          // loads.
          ++caricamentiModelli;
          if (fallisce) throw std::runtime_error("download fallito");
          AsrModels m;
          // A one-word vocabulary with no networks is enough, as the tests on this fixture create
          // streams but feed them no audio.
          m.vocabulary = {{10, "\u2581a"}};
          co_return m;
        },
        [this](StreamingModelVariant) { return std::make_unique<Motore>(&caricamentiMotori, &azzeramenti); });
  }
  // Starts the coroutine made by f on principale() and has amb run it to completion, handing back
  // its result. The captures of a coroutine lambda live in the closure and not in the coroutine
  // frame, so f is moved into the call and not passed as a reference to a local.
  template <class F>
  auto esegui(F f) {
    return amb.completa(fondamenta::avvia(fondamenta::principale(), std::move(f)));
  }
};

}  // namespace

TEST_F(SessioneFinestra, UnoPerSorgenteEModelliCaricatiUnaVolta) {
  auto s = sessione();
  esegui([&]() -> Compito<> {
    co_await s->initializeModels();
    co_await s->initializeModels();  // only logs that they are loaded
    auto a = co_await s->createStream(AudioSource::microphone, SlidingWindowAsrConfig::defaultPreset());
    auto b = co_await s->createStream(AudioSource::microphone, SlidingWindowAsrConfig::lowLatency());
    EXPECT_EQ(a, b);
    EXPECT_EQ(b->config().confirmationThreshold, 0.85);  // the second configuration is not applied
    auto c = co_await s->createStream(AudioSource::system, SlidingWindowAsrConfig::defaultPreset());
    EXPECT_NE(a, c);
    EXPECT_EQ(c->source(), AudioSource::system);
    auto e = co_await s->createEngine(StreamingModelVariant::parakeetUnified320ms, AudioSource::system);
    // Engines are kept by source as well: the second request names another variant and still gets
    // the engine made for the first.
    EXPECT_EQ(co_await s->createEngine(StreamingModelVariant::parakeetEou160ms, AudioSource::system), e);
  });
  // One load served two initializeModels calls and three createStream calls.
  EXPECT_EQ(caricamentiModelli, 1);
  EXPECT_EQ(caricamentiMotori, 1);
  // The two microphone requests count as one stream, and the engine is not among the streams.
  EXPECT_EQ(s->activeStreams().size(), 2u);
  s->removeStream(AudioSource::microphone);
  s->removeStream(AudioSource::microphone);  // nothing there: nothing happens
  EXPECT_EQ(s->stream(AudioSource::microphone), nullptr);
  EXPECT_TRUE(s->engine(AudioSource::system));

  esegui([&]() -> Compito<> { co_await s->cleanup(); });
  EXPECT_TRUE(s->activeStreams().empty());
  EXPECT_EQ(s->engine(AudioSource::system), nullptr);
  EXPECT_FALSE(s->hasLoadedModels());
  EXPECT_EQ(azzeramenti, 1);
  // After a clean-up the next stream loads the models again.
  esegui([&]() -> Compito<> { co_await s->createStream(AudioSource::microphone, SlidingWindowAsrConfig::defaultPreset()); });
  EXPECT_EQ(caricamentiModelli, 2);
}

TEST_F(SessioneFinestra, UnCaricamentoFallitoNonConservaNulla) {
  auto s = sessione();
  fallisce = true;
  bool lanciato = false;
  esegui([&]() -> Compito<> {
    try {
      co_await s->createStream(AudioSource::microphone, SlidingWindowAsrConfig::defaultPreset());
    } catch (const std::runtime_error&) {
      lanciato = true;
    }
  });
  EXPECT_TRUE(lanciato);
  EXPECT_TRUE(s->activeStreams().empty());
  EXPECT_FALSE(s->hasLoadedModels());
  // A configuration the manager refuses at start: thrown, nothing stored.
  fallisce = false;
  // Cleared so that the flag set by the first half cannot satisfy the second check.
  lanciato = false;
  esegui([&]() -> Compito<> {
    try {
      co_await s->createStream(AudioSource::system, {11.5, 1.0, 2.0, 2.0, 10.0, 0.85, std::nullopt, std::nullopt});
    } catch (const SlidingWindowAsrError& e) {
      // An error of another kind leaves the flag false, and an exception of another type is not
      // caught here.
      lanciato = e.kind() == SlidingWindowAsrError::Kind::invalidConfiguration;
    }
  });
  EXPECT_TRUE(lanciato);
  EXPECT_EQ(s->stream(AudioSource::system), nullptr);
}

#ifdef VELANTO_TDT_PROVA
namespace {
// The session given no loader of its own: the hub's v3 set, int8 encoder.
struct SessioneDalHub : prova_download::ConHub {};
}  // namespace

// Serves a local copy of the model set through the test hub, so the session's default loading runs
// from the requests to a working stream.
TEST_F(SessioneDalHub, SenzaCaricatoreIlSetV3DalHub) {
  namespace fs = std::filesystem;
  piattaforma::mlcore::Model::setRuntimeLibraryPath(fs::path(VELANTO_MLCORE_PROVA) / "libonnxruntime.so.1");
  const prova_ctc_toni::DatiUtenteIn dati(cartella / "dati");
  const std::string repo(fullRemotePath(Repo::parakeetV3));
  // The hub has to offer the folder before initializeModels asks for it.
  prova_ctc_toni::serviCartella(hub, repo, fs::path(VELANTO_TDT_PROVA) / "parakeet-tdt-0.6b-v3");
  SlidingWindowAsrSession s;
  completa(s.initializeModels());
  EXPECT_TRUE(s.hasLoadedModels());
  // Holds bare file names, the text after the last slash, so model.onnx requested from several
  // folders is a single entry.
  std::set<std::string> scaricati;
  for (const auto& r : hub.richieste())
    if (r.percorso.find("/" + repo + "/resolve/") != std::string::npos)
      scaricati.insert(r.percorso.substr(r.percorso.rfind('/') + 1));
  for (const char* f : {"parakeet_vocab.json", "model.onnx"}) EXPECT_TRUE(scaricati.contains(f)) << f;
  EXPECT_TRUE(fs::exists(AsrModels::defaultCacheDirectory(AsrModelVersion::v3) / "Encoder.mlmodelc"));
  // A stream of the session runs on that set.
  const auto m = completa(s.createStream(AudioSource::microphone, SlidingWindowAsrConfig::defaultPreset()));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->source(), AudioSource::microphone);
  completa(s.cleanup());
}
#endif
