// The multilingual streaming recogniser's decoding loop with scripted in-process
// models, so that only the package's own work is timed (input packing, the model
// layer's checks, the window scan, the per-frame drain, token bookkeeping):
// - "us_per_frame": wall time in microseconds (the report adds an "s" to rate
//   counters) per encoder frame of window decoding over chunks of
//   14 frames with a vocabulary of 1025 tokens, a token about every fifth frame
//   (target under 50 µs per step);
// - the same with every frame a token (the drain's worst usual case);
// - "bytes_per_stream": the arrays one stream keeps (encoder caches, decoder
//   states, reusable inputs) at the default geometry.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>

#include "Piattaforma/MLCore/InProcess.hpp"
#include "Sonetrakit/Multilingual/StreamingNemotronMultilingualAsrManager.hpp"

namespace {

namespace ml = piattaforma::mlcore;
using sonetrakit::StreamingNemotronMultilingualAsrManager;

// Blank is the last index of the vocabulary. Scripted tokens lie between 1 and 1000, so none can
// be mistaken for it.
constexpr std::int64_t kVocab = 1025, kBlank = 1024, kHidden = 640, kDim = 1024, kFrames = 14;

// The scripted networks keep their whole recurrent state in element 0: the number of decoder steps
// taken so far. The array has the full hidden size so that copies and checks cost what they would
// with a real state.
std::shared_ptr<ml::MultiArray> contatore(float n) {
  auto a = ml::MultiArray::make({1, 1, kHidden}, ml::DataType::Float32);
  a->setLinear(0, n);
  return a;
}

// Token at (frame, emitted) when the script says so, else blank.
std::vector<float> punteggi(int frame, int emessi, int passo) {
  std::vector<float> l(kVocab, 0.0f);
  // The second condition stops a frame from emitting twice. With a step of 5, frame 5 gives its
  // token only while the count is 1; once the decoder has advanced to 2 the same frame scores
  // blank, and the next token waits for frame 10. A count that is out of step with the frames
  // yields blanks only.
  const bool voce = frame % passo == 0 && emessi == frame / passo;
  l[voce ? static_cast<std::size_t>(1 + frame % 1000) : kBlank] = 1.0f;
  return l;
}

// A manager wired to three scripted models, plus one chunk of input that is reused for each run.
// The models agree through two numbers alone: the frame index, planted in the encoder arrays, and
// the emission count, carried in the decoder state.
struct Banco {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("bench-streaming-" + std::to_string(::getpid()));
  // Declared before the manager, so the registrations are destroyed after it.
  std::vector<ml::InProcessRegistry::Registration> reg;
  std::unique_ptr<StreamingNemotronMultilingualAsrManager> m;
  std::shared_ptr<ml::MultiArray> encoded, proj;

  explicit Banco(int passo) {
    std::vector<ml::FeatureDescription> dec{{.name = "token", .shape = {1, 1}, .dataType = ml::DataType::Int32},
                                            {.name = "token_length", .shape = {1}, .dataType = ml::DataType::Int32},
                                            {.name = "h_in", .shape = {1, 1, kHidden}},
                                            {.name = "c_in", .shape = {1, 1, kHidden}}};
    ml::InProcessModel d;
    d.description.inputs = dec;
    // Passes the incoming count on as output and returns count + 1 as the next state. From a zero
    // state the first step outputs 0, which lets frame 0 speak; the step after that token outputs
    // 1, which lets frame 5 speak when the step is 5.
    d.predict = [](const ml::FeatureProvider& in, ml::State*, std::map<std::string, ml::FeatureValue>& out) {
      const float n = static_cast<float>((*in.featureValue("h_in")->multiArray())[0]);
      auto passo = ml::MultiArray::make({1, kHidden, 1}, ml::DataType::Float32);
      passo->setLinear(0, n);
      out["decoder_out"] = ml::FeatureValue::make(passo);
      out["h_out"] = ml::FeatureValue::make(contatore(n + 1));
      out["c_out"] = ml::FeatureValue::make(contatore(n + 1));
    };
    ml::InProcessModel b;
    b.description.inputs = {{.name = "encoder_proj", .shape = {1, 8, 640}}, {.name = "decoder", .shape = {1, kHidden, 1}}};
    // Scores eight frames against a single decoder output. Each frame's index is the first of its
    // 640 projected values, and its scores start at i * 1025. Since the count is the same for the
    // whole window, at most one frame can win a token: with step 5 and frames 0 to 7, count 0
    // picks frame 0 and count 1 picks frame 5.
    b.predict = [passo](const ml::FeatureProvider& in, ml::State*, std::map<std::string, ml::FeatureValue>& out) {
      auto e = in.featureValue("encoder_proj")->multiArray();
      const int emessi = static_cast<int>((*in.featureValue("decoder")->multiArray())[0]);
      auto l = ml::MultiArray::make({1, 8, 1, kVocab}, ml::DataType::Float32);
      auto* p = static_cast<float*>(l->data());
      for (int i = 0; i < 8; ++i) {
        const auto r = punteggi(static_cast<int>(static_cast<const float*>(e->data())[i * 640]), emessi, passo);
        std::copy(r.begin(), r.end(), p + i * kVocab);
      }
      out["logits"] = ml::FeatureValue::make(l);
    };
    ml::InProcessModel f;
    f.description.inputs = dec;
    f.description.inputs.push_back({.name = "encoder_proj", .shape = {1, 1, 640}});
    // Decoder and joint in one call, for one frame. It scores with the incoming count, the same
    // value the separate decoder would have output, and returns count + 1, so both routes follow
    // the same script.
    f.predict = [passo](const ml::FeatureProvider& in, ml::State*, std::map<std::string, ml::FeatureValue>& out) {
      const float n = static_cast<float>((*in.featureValue("h_in")->multiArray())[0]);
      const int frame = static_cast<int>((*in.featureValue("encoder_proj")->multiArray())[0]);
      auto l = ml::MultiArray::make({1, 1, 1, kVocab}, ml::DataType::Float32);
      const auto r = punteggi(frame, static_cast<int>(n), passo);
      std::copy(r.begin(), r.end(), static_cast<float*>(l->data()));
      out["logits"] = ml::FeatureValue::make(l);
      out["h_out"] = ml::FeatureValue::make(contatore(n + 1));
      out["c_out"] = ml::FeatureValue::make(contatore(n + 1));
    };
    StreamingNemotronMultilingualAsrManager::SharedModels s;
    s.decoder = carica("dec", std::move(d));
    s.jointNoEncProjBatched = carica("batch", std::move(b));
    s.decoderJointNoEncProj = carica("b3", std::move(f));
    sonetrakit::NemotronMultilingualStreamingConfig c;
    c.vocabSize = kVocab;
    c.blankIdx = kBlank;
    c.decoderLayers = 1;
    m = std::make_unique<StreamingNemotronMultilingualAsrManager>(c);
    m->attachSharedModels(s);
    // The two arrays order their axes differently: features before frames here, frames before
    // features in the projection. Both get the frame index in feature 0, which is where the
    // scripted joints look for it.
    encoded = ml::MultiArray::make({1, kDim, kFrames}, ml::DataType::Float32);
    proj = ml::MultiArray::make({1, kFrames, 640}, ml::DataType::Float32);
    for (int t = 0; t < kFrames; ++t) {
      encoded->set({0, 0, t}, t);
      proj->set({0, t, 0}, t);
    }
  }
  ~Banco() { std::filesystem::remove_all(dir); }

  // The key links the three steps: the model is registered under it, the bundle on disk carries
  // it, and loading that bundle leads back to the registered model. Registration and bundle must
  // therefore both exist before the load.
  std::shared_ptr<const ml::Model> carica(const std::string& nome, ml::InProcessModel modello) {
    const auto chiave = "bench-streaming-" + nome;
    reg.push_back(ml::InProcessRegistry::shared().add(chiave, std::move(modello)));
    ml::writeBundle(dir / (chiave + ".mlmodelc"), chiave);
    return ml::Model::load(dir / (chiave + ".mlmodelc"));
  }

  void chunk() {
    // State and last token go in as local copies that are dropped afterwards, so the manager's own
    // fields are not reassigned here and the next chunk can start from the same point. Carrying
    // the count over would silence the script: after three tokens at step 5 it would wait for
    // frame 15, beyond the 14 available.
    auto h = m->hState, c = m->cState;
    auto last = m->lastToken;
    std::vector<std::int64_t> token;
    m->speculativeDecodeChunk(*encoded, *proj, kFrames, *m->decoder, *m->jointNoEncProjBatched, h, c, last, token,
                              nullptr);
    // Keeps the history bounded however many iterations the library chooses. Ids and timings are
    // cleared together so that they stay paired.
    if (m->accumulatedTokenIds.size() > 4096) {
      m->accumulatedTokenIds.clear();
      m->accumulatedTokenTimings.clear();
    }
  }
};

void misura(benchmark::State& stato, int passo) {
  Banco banco(passo);
  for (auto _ : stato) banco.chunk();
  // Frames per microsecond, inverted: microseconds per frame.
  stato.counters["us_per_frame"] =
      benchmark::Counter(static_cast<double>(stato.iterations()) * kFrames / 1e6,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // Rounds up, because frame 0 also carries a token: step 5 gives frames 0, 5 and 10, so 14 / 5 +
  // 1 = 3, while step 1 gives 14 + 0 = 14.
  stato.counters["tokens_per_chunk"] = static_cast<double>(kFrames / passo + (kFrames % passo ? 1 : 0));
}

void BM_WindowDecodeSparseTokens(benchmark::State& stato) { misura(stato, 5); }
void BM_WindowDecodeTokenEveryFrame(benchmark::State& stato) { misura(stato, 1); }

void BM_MemoryPerStream(benchmark::State& stato) {
  std::size_t byte = 0;
  for (auto _ : stato) {
    StreamingNemotronMultilingualAsrManager m;
    m.attachSharedModels({});
    // Reset in each iteration, so the counter reports one stream and not the sum of them all.
    byte = 0;
    for (const auto& a : {m.cacheChannel, m.cacheTime, m.cacheLen, m.hState, m.cState, m.tokenInputBuf, m.tokenLenBuf,
                          m.encoderStepBuf, m.encoderProjStepBuf})
      if (a) byte += a->storageBytes();
    // Adds 8 * 640 * 4 = 20,480 bytes by hand, since no chunk is decoded here.
    byte += 8 * 640 * sizeof(float);  // the window buffer made at the first chunk
    benchmark::DoNotOptimize(byte);
  }
  stato.counters["bytes_per_stream"] = static_cast<double>(byte);
}

}  // namespace

BENCHMARK(BM_WindowDecodeSparseTokens)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WindowDecodeTokenEveryFrame)->Unit(benchmark::kMicrosecond);
// The result is a size, not a timing, so a few fixed iterations are enough.
BENCHMARK(BM_MemoryPerStream)->Unit(benchmark::kMillisecond)->Iterations(3);
