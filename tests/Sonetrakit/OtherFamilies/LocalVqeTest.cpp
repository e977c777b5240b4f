// The voice enhancer on generated graphs whose output is mic − ref delayed by
// 256 samples through a state: block lengths, the delay dropped, the tail
// flushed, exactly as long as the input; its configuration names and errors;
// the stream's first-come, first-served lock; the manager's buffers and files,
// and its download through the fake hub.
#include <gtest/gtest.h>

#include <cstdio>

#include "Famiglie.hpp"
#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Sonetrakit/Download/HubModelCacheAccess.hpp"
#include "Sonetrakit/Enhancement/LocalVqe.hpp"

namespace sonetrakit {
namespace {

using namespace famiglie;

// The angle starts at i + 1, so with the seeds used here the first sample is already non-zero, and
// a block lost or shifted at the front shows in the exact comparisons below.
std::vector<float> segnale(std::size_t n, float seme) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = 0.25f * std::sin(seme * static_cast<float>(i + 1));
  return x;
}
// Runs over the length of a and reads b at the same index, so b must be at least as long as a. The
// tests compare the result with the enhancer's output by exact float equality, without a
// tolerance.
std::vector<float> differenza(const std::vector<float>& a, const std::vector<float>& b) {
  std::vector<float> d(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) d[i] = a[i] - b[i];
  return d;
}
LocalVqeConfig configurazione(LocalVqeChunk c) { return {LocalVqeVariant::v13, c, ml::ComputeUnits::cpuOnly}; }

TEST(LocalVqeConfigurazione, NomiValoriEErrori) {
  EXPECT_EQ(LocalVqe::variantFromRawValue("v1.3"), LocalVqeVariant::v13);
  // Raw values must match exactly: an unknown version, a capital V and an empty string all give no
  // variant instead of falling back to the default one.
  for (const char* t : {"v1.4", "V1.3", ""}) EXPECT_FALSE(LocalVqe::variantFromRawValue(t)) << t;
  EXPECT_EQ(LocalVqe::chunkFromRawValue("256ms"), LocalVqeChunk::batch256ms);
  EXPECT_EQ(LocalVqe::allVariants(), (std::vector<LocalVqeVariant>{LocalVqeVariant::v13, LocalVqeVariant::v12}));
  // At 16 kHz one call of 256 samples is a single 16 ms frame. The batch form takes 16 such frames
  // in one call, 16 × 256 = 4096 samples, which is 256 ms.
  EXPECT_EQ(LocalVqe::samplesPerCall(LocalVqeChunk::realtime16ms), 256);
  EXPECT_EQ(LocalVqe::framesPerCall(LocalVqeChunk::batch256ms), 16);
  const LocalVqeConfig c{LocalVqeVariant::v12, LocalVqeChunk::realtime16ms, ml::ComputeUnits::cpuOnly};
  EXPECT_EQ(c.modelFileName(), "localvqe-v1.2-1.3M-16ms.mlmodelc");
  EXPECT_EQ(c.variantString(), "v1.2-16ms");
  const LocalVqeConfig predefinita;
  EXPECT_EQ(predefinita.variantString(), "v1.3-256ms");
  // The microphone's count comes first and the reference's second, in the arguments as in the
  // text; swapped, the message would blame the wrong signal.
  EXPECT_EQ(LocalVqeError::lengthMismatch(16000, 15999).descrizione(),
            "LocalVQE mic (16000) and reference (15999) sample counts differ");
  EXPECT_EQ(LocalVqeError::notInitialized().descrizione(), "LocalVQE not initialized");
}

struct LocalVqeReale : ::testing::Test {
  prova_rete::CicloReale ciclo;
  void SetUp() override { usaRuntimeDiProva(); }
  template <class T>
  T completa(fondamenta::Compito<T> c) {
    return ciclo.completa(prova_download::avviaSulPrincipale(std::move(c)));
  }
  std::shared_ptr<LocalVqeStream> flusso(LocalVqeChunk c) {
    // The manager is a temporary that is gone when this returns, so the stream has to keep alive
    // by itself whatever it took from it.
    return LocalVqeManager(configurazione(c), grafi() / "localvqe").makeStream();
  }
};

TEST_F(LocalVqeReale, LunghezzeRitardoECoda) {
  // Whole blocks alone reach the model, and the first 256 samples it returns are the delay and are
  // dropped. So 512 samples in blocks of 256 give 512 − 256 = 256 before the flush, and 9000 in
  // blocks of 4096 give 2 × 4096 − 256 = 7936. With 100 samples no block is full and nothing comes
  // out yet.
  const struct {
    LocalVqeChunk blocco;
    std::size_t campioni;
    std::size_t primaDelFlush;
  } casi[] = {
      {LocalVqeChunk::realtime16ms, 100, 0},  {LocalVqeChunk::realtime16ms, 512, 256},
      {LocalVqeChunk::batch256ms, 100, 0},    {LocalVqeChunk::realtime16ms, 0, 0},
      {LocalVqeChunk::batch256ms, 9000, 8192 - 256},
  };
  for (const auto& k : casi) {
    SCOPED_TRACE(k.campioni);
    auto f = flusso(k.blocco);
    EXPECT_EQ(f->stateCount(), 1);
    const auto mic = segnale(k.campioni, 0.05f), ref = segnale(k.campioni, 0.31f);
    auto uscita = completa(f->process(mic, ref));
    EXPECT_EQ(uscita.size(), k.primaDelFlush);
    // The flush has to return both the unfinished block and the 256 samples still held by the
    // delay: for 9000 samples that is 808 + 256 = 1064, which brings the total back to 9000.
    auto coda = completa(f->flush());
    uscita.insert(uscita.end(), coda.begin(), coda.end());
    EXPECT_EQ(uscita, differenza(mic, ref));
    EXPECT_TRUE(completa(f->flush()).empty());  // fresh again
  }
}

TEST_F(LocalVqeReale, LunghezzeDiverseNonToccanoIlFlusso) {
  auto f = flusso(LocalVqeChunk::realtime16ms);
  try {
    // The lengths are compared before anything is buffered or predicted. Had the 320 samples gone
    // in first, a block would have run and the signal sent next would come out behind leftovers.
    completa(f->process(std::vector<float>(320), std::vector<float>(319)));
    ADD_FAILURE();
  } catch (const LocalVqeError& e) {
    EXPECT_EQ(e.kind(), LocalVqeError::Kind::lengthMismatch);
    EXPECT_EQ(e.descrizione(), "LocalVQE mic (320) and reference (319) sample counts differ");
  }
  const auto mic = segnale(300, 0.07f);
  // A silent reference makes the expected output the microphone itself. Of these 300 samples one
  // block of 256 runs and is all delay, so the whole signal arrives with the flush.
  auto uscita = completa(f->process(mic, std::vector<float>(300)));
  auto coda = completa(f->flush());
  uscita.insert(uscita.end(), coda.begin(), coda.end());
  EXPECT_EQ(uscita, mic);
}

TEST(LocalVqeModelli, ModelliNonAdattiRifiutati) {
  fs::path cartella = fs::temp_directory_path() / ("velanto-vqe-" + std::to_string(::getpid()));
  Scriptati s{cartella};
  auto campoArray = [](std::string nome, std::vector<std::int64_t> forma) {
    ml::FeatureDescription f{nome};
    f.shape = std::move(forma);
    return f;
  };
  // Each row describes a model that breaks one expectation of the stream: both signals present,
  // 256 samples per call, every in_ state paired with the out_ name that ends alike, and at least
  // one such pair. The in_h and out_g row shows that the pairing goes by name, not by position.
  const struct {
    std::vector<ml::FeatureDescription> ingressi, uscite;
    const char* testo;
  } casi[] = {
      {{campoArray("mic", {1, 256}), campoArray("in_h", {1, 4})}, {campoArray("out_h", {1, 4})},
       "model lacks 'mic'/'ref' inputs"},
      {{campoArray("mic", {1, 512}), campoArray("ref", {1, 512}), campoArray("in_h", {1, 4})},
       {campoArray("out_h", {1, 4})}, "model consumes 512 samples per call, expected 256"},
      {{campoArray("mic", {1, 256}), campoArray("ref", {256}), campoArray("in_h", {1, 4})},
       {campoArray("out_h", {1, 4})}, "model consumes 256 samples per call, expected 256"},
      {{campoArray("mic", {1, 256}), campoArray("ref", {1, 256}), campoArray("in_h", {1, 4})},
       {campoArray("out_g", {1, 4})}, "state 'h' has no matching output"},
      {{campoArray("mic", {1, 256}), campoArray("ref", {1, 256})}, {}, "model exposes no in_*/out_* state tensors"},
  };
  for (const auto& k : casi) {
    // No predict function is set: the refusal must come from the description alone, while the
    // stream is being built.
    ml::InProcessModel m;
    m.description.inputs = k.ingressi;
    m.description.outputs = k.uscite;
    try {
      LocalVqeStream flusso(s.carica(std::move(m)), 256);
      ADD_FAILURE() << k.testo;
    } catch (const LocalVqeError& e) {
      EXPECT_EQ(e.descrizione(), std::string("Failed to load LocalVQE model: ") + k.testo);
    }
  }
  fs::remove_all(cartella);
}

// Holds the predictions sent to it until opened, then hands them to the main executor.
class Chiusa : public fondamenta::Esecutore {
 public:
  void accoda(std::function<void()> lavoro) override {
    // While closed, work piles up in arrival order; once open, it passes straight to the main
    // executor and nothing is held any more.
    if (aperta_) fondamenta::principale().accoda(std::move(lavoro));
    else trattenuti_.push_back(std::move(lavoro));
  }
  bool corrente() const override { return false; }
  std::string_view etichetta() const override { return "prova.chiusa"; }
  void apri() {
    // The flag is raised before the held work is handed over, so anything queued from then on goes
    // to the main executor and not into the vector being walked.
    aperta_ = true;
    for (auto& l : trattenuti_) fondamenta::principale().accoda(std::move(l));
    trattenuti_.clear();
  }
  std::size_t trattenuti() const { return trattenuti_.size(); }

 private:
  bool aperta_ = false;
  std::vector<std::function<void()>> trattenuti_;
};

// Two callers on one stream: the second waits for the first's whole operation;
// cancelled while waiting, it fails alone and the first is untouched.
TEST(LocalVqeTurni, IlSecondoAttendeEAnnullatoEsceDallaCoda) {
  usaRuntimeDiProva();
  fondamenta::prova::Ambiente amb;
  Chiusa inferenza;
  auto modello = ml::Model::load(grafi() / "localvqe" / "localvqe-v1.3-4.8M-16ms.mlmodelc");
  auto f = std::make_shared<LocalVqeStream>(modello, 256, &inferenza);
  // 1024 samples are four blocks of 256, so the first caller needs four predictions under one
  // turn. The executor holds back the first, which leaves the operation stopped halfway while the
  // others queue.
  const auto mic = segnale(1024, 0.11f);
  auto primo = fondamenta::avvia(fondamenta::principale(), [f, mic]() -> fondamenta::Compito<std::vector<float>> {
    co_return co_await f->process(mic, std::vector<float>(mic.size()));
  });
  // Set after the reset returns, so it stays false if the second caller is cancelled while it
  // still waits for its turn.
  bool secondoEntrato = false;
  auto secondo = fondamenta::avvia(fondamenta::principale(), [f, &secondoEntrato]() -> fondamenta::Compito<> {
    co_await f->reset();
    secondoEntrato = true;
  });
  // Queued behind the reset on purpose: when the second caller leaves, this one must move up and
  // still find the state that the first left behind.
  auto terzo = fondamenta::avvia(fondamenta::principale(), [f]() -> fondamenta::Compito<std::vector<float>> {
    co_return co_await f->flush();
  });
  amb.eseguiFinoAQuiete();
  // The first is inside its first prediction; the others wait for the stream.
  EXPECT_EQ(inferenza.trattenuti(), 1u);
  EXPECT_FALSE(secondo.finito());
  secondo.annulla();
  // The cancelled waiter must finish now, although the first caller still holds the stream and its
  // prediction has not run.
  amb.eseguiFinoAQuiete();
  EXPECT_TRUE(secondo.finito());
  EXPECT_THROW(amb.completa(secondo), fondamenta::Annullato);
  inferenza.apri();
  auto uscita = amb.completa(primo);
  EXPECT_FALSE(secondoEntrato);
  // process returned 1024 − 256 = 768 samples and the flush owes the last 256. Had the reset run
  // in between, that tail would be gone and the comparison below would fail on length.
  auto coda = amb.completa(terzo);
  uscita.insert(uscita.end(), coda.begin(), coda.end());
  EXPECT_EQ(uscita, mic);  // no reset between the first and the flush
}

struct LocalVqeGestore : LocalVqeReale {};

TEST_F(LocalVqeGestore, BufferFileEModelloMancante) {
  // One manager serves all the calls below, so nothing of one enhancement may leak into the next.
  LocalVqeManager g(configurazione(LocalVqeChunk::realtime16ms), grafi() / "localvqe");
  EXPECT_TRUE(g.isAvailable());
  // Empty, shorter than a block, and 16000 = 62 × 256 + 128, which leaves a half block for the
  // end. Without a reference the signal must come back unchanged, as it does with a silent one.
  for (std::size_t n : {0u, 1u, 16000u}) {
    const auto mic = segnale(n, 0.02f), ref = segnale(n, 0.5f);
    EXPECT_EQ(completa(g.enhance(mic, ref)), differenza(mic, ref)) << n;
    EXPECT_EQ(completa(g.enhance(mic)), mic) << n;
  }
  try {
    // Buffers that differ by a single sample are refused, whereas files with the same two lengths
    // are accepted further down and padded.
    completa(g.enhance(std::vector<float>(16000), std::vector<float>(15999)));
    ADD_FAILURE();
  } catch (const LocalVqeError& e) {
    EXPECT_EQ(e.kind(), LocalVqeError::Kind::lengthMismatch);
  }

  // Files of 16000 and 15999 samples: the reference gets one zero.
  const fs::path dir = fs::temp_directory_path() / ("velanto-vqe-file-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (auto [nome, n, f] : {std::tuple{"mic.wav", 16000, 440}, std::tuple{"ref.wav", 15999, 1000}}) {
    const std::string comando = "sox -q -r 16000 -n -r 16000 -c 1 -b 16 " + (dir / nome).string() + " synth " +
                                std::to_string(n) + "s sine " + std::to_string(f) + " vol 0.3";
    ASSERT_EQ(std::system(comando.c_str()), 0);
  }
  // The expected values are read back from the files, not computed, so rounding to 16 bits by sox
  // is already in them.
  const auto mic = AudioConverter().resampleAudioFile(dir / "mic.wav");
  auto ref = AudioConverter().resampleAudioFile(dir / "ref.wav");
  // These stop the test if sox wrote another length: one zero more would then not make the two
  // signals equal, and differenza would read past the shorter one.
  ASSERT_EQ(mic.size(), 16000u);
  ASSERT_EQ(ref.size(), 15999u);
  ref.push_back(0.0f);
  EXPECT_EQ(completa(g.enhance(dir / "mic.wav", dir / "ref.wav")), differenza(mic, ref));
  EXPECT_EQ(completa(g.enhance(dir / "mic.wav", std::nullopt)), mic);
  fs::remove_all(dir);

  try {
    // The folder was removed just above, so the load must fail, and its text has to name the full
    // path of the bundle it looked for.
    LocalVqeManager(configurazione(LocalVqeChunk::batch256ms), dir);
    ADD_FAILURE();
  } catch (const LocalVqeError& e) {
    EXPECT_TRUE(e.descrizione().starts_with("Failed to load LocalVQE model: " +
                                            (dir / "localvqe-v1.3-4.8M-256ms.mlmodelc").string() + ": "))
        << e.descrizione();
  }
  // A manager can be built around a null model: it reports itself unavailable, and the error comes
  // later, when a stream or an enhancement is asked for.
  LocalVqeManager senza(configurazione(LocalVqeChunk::batch256ms), std::shared_ptr<const ml::Model>{});
  EXPECT_FALSE(senza.isAvailable());
  EXPECT_THROW(senza.makeStream(), LocalVqeError);
  EXPECT_THROW(completa(senza.enhance(std::vector<float>(10))), LocalVqeError);
}

struct LocalVqeDalHub : ConHubEDati {};

TEST_F(LocalVqeDalHub, ScaricatoECaricatoPerLaSuaVariante) {
  // The hub offers the whole generated folder, so the checks below can tell fetching one block
  // length from fetching everything.
  servi(std::string(fullRemotePath(Repo::localVqe)), "localvqe");
  HubModelCacheAccess accesso;
  // Offline with nothing cached: refused at once, nothing asked of the hub.
  ModelHub::setOfflineMode(true);
  EXPECT_TRUE(errore(LocalVqeManager::create(configurazione(LocalVqeChunk::realtime16ms), accesso, modelli())));
  EXPECT_TRUE(hub.richieste().empty());
  ModelHub::setOfflineMode(false);
  auto g = completa(LocalVqeManager::create(configurazione(LocalVqeChunk::realtime16ms), accesso, modelli()));
  EXPECT_TRUE(g->isAvailable());
  EXPECT_TRUE(registro->contiene("LocalVQE v1.3/16ms loaded in "));
  // Only the variant's own file was fetched.
  EXPECT_TRUE(fs::exists(modelli() / "localvqe" / "localvqe-v1.3-4.8M-16ms.mlmodelc" / "model.onnx"));
  EXPECT_FALSE(fs::exists(modelli() / "localvqe" / "localvqe-v1.3-4.8M-256ms.mlmodelc"));
  // 700 samples are two blocks of 256 and 188 left over, so the downloaded model also goes through
  // a partial block and the flush.
  const auto mic = segnale(700, 0.03f);
  EXPECT_EQ(completa(g->enhance(mic)), mic);
}

}  // namespace
}  // namespace sonetrakit
