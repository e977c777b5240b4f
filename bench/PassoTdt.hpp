// The offline transducer's decoding loop over one 15 s window (188 encoder
// frames, a token on every fourth) with scripted in-process networks, against
// the same model calls made bare, so that the difference is the loop's own work
// (frame copies, decoder steps, post-processing, bookkeeping):
// - "us_per_step": wall time in microseconds per joint decision (the report
//   adds an "s" to rate counters), for the whole decode and for the bare calls;
// - BM_TdtLoopOverhead reports their difference (target under 50 µs per step).
// Included by the loop's own benchmark and by the long-audio runner's, so that
// one run of the latter reports both figures.
#pragma once
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include "Piattaforma/MLCore/InProcess.hpp"
#include "Sonetrakit/Tdt/TdtDecoderV3.hpp"

namespace passo_tdt {

namespace ml = piattaforma::mlcore;
using namespace sonetrakit;

// The window's geometry, shared by the scripted networks and the per-step arithmetic. With 188
// frames and a token on each multiple of 4, frames 0 to 184, a window gives 47 tokens.
constexpr int kFrames = 188, kHidden = 1024, kPasso = 4;

std::shared_ptr<ml::MultiArray> arrayDi(std::vector<std::int64_t> forma, ml::DataType t = ml::DataType::Float32) {
  return ml::MultiArray::make(std::move(forma), t);
}

// The fixture the loop and the bare calls both run on: two scripted models loaded through the
// library's own path, and one encoder output. The folder name carries the process id, so two runs
// at once do not write into each other's bundles.
struct Banco {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("bench-tdt-" + std::to_string(::getpid()));
  std::vector<ml::InProcessRegistry::Registration> reg;
  std::shared_ptr<const ml::Model> decoder, joint;
  std::shared_ptr<ml::MultiArray> encoder = arrayDi({1, kHidden, kFrames});

  // Registers the in-process network under `chiave`, then writes a bundle carrying the same key
  // and loads it, so the model is reached by path like one on disk. The registration is kept in
  // `reg` for as long as the fixture lives.
  std::shared_ptr<const ml::Model> carica(const std::string& chiave, ml::InProcessModel m) {
    reg.push_back(ml::InProcessRegistry::shared().add(chiave, std::move(m)));
    ml::writeBundle(dir / (chiave + ".mlmodelc"), chiave);
    return ml::Model::load(dir / (chiave + ".mlmodelc"));
  }

  Banco() {
    ml::InProcessModel d;
    d.description.inputs = {{.name = "targets", .shape = {1, 1}, .dataType = ml::DataType::Int32},
                            {.name = "target_length", .shape = {1}, .dataType = ml::DataType::Int32},
                            {.name = "h_in", .shape = {2, 1, 640}},
                            {.name = "c_in", .shape = {2, 1, 640}}};
    d.description.outputs = {{.name = "decoder", .shape = {1, 640, 1}},
                             {.name = "h_out", .shape = {2, 1, 640}},
                             {.name = "c_out", .shape = {2, 1, 640}}};
    // Stands in for the prediction network at next to no cost. It copies the 2 x 1 x 640 = 1280
    // floats of state, adds one to the first and repeats that value in the projection, so element
    // 0 counts the calls made along one state. `c_in` is passed through as it came.
    d.predict = [](const ml::FeatureProvider& in, ml::State*, auto& out) {
      const auto h = in.featureValue("h_in")->multiArray();
      auto nuovo = arrayDi({2, 1, 640});
      std::memcpy(nuovo->data(), h->data(), 1280 * sizeof(float));
      static_cast<float*>(nuovo->data())[0] += 1;
      out.emplace("h_out", ml::FeatureValue::make(nuovo));
      out.emplace("c_out", *in.featureValue("c_in"));
      auto proiezione = arrayDi({1, 640, 1});
      static_cast<float*>(proiezione->data())[0] = static_cast<float*>(nuovo->data())[0];
      out.emplace("decoder", ml::FeatureValue::make(proiezione));
    };
    decoder = carica("bench-tdt-dec", std::move(d));
    ml::InProcessModel j;
    j.description.inputs = {{.name = "encoder_step", .shape = {1, kHidden, 1}}, {.name = "decoder_step", .shape = {1, 640, 1}}};
    j.description.outputs = {{.name = "token_id", .shape = {1, 1, 1}, .dataType = ml::DataType::Int32},
                             {.name = "token_prob", .shape = {1, 1, 1}},
                             {.name = "duration", .shape = {1, 1, 1}, .dataType = ml::DataType::Int32}};
    // Scripts the decision from the frame itself: element 0 of the encoder step is the frame's
    // index, put there by the constructor. Frame 8 gives token 13, frame 9 gives 8192. The
    // duration is 1 on each frame.
    j.predict = [](const ml::FeatureProvider& in, ml::State*, auto& out) {
      const int frame = static_cast<int>(in.featureValue("encoder_step")->multiArray()->atOffset(0));
      auto uno = [](ml::DataType t, double v) {
        auto a = arrayDi({1, 1, 1}, t);
        a->setAtOffset(0, v);
        return ml::FeatureValue::make(a);
      };
      out.emplace("token_id", uno(ml::DataType::Int32, frame % kPasso == 0 ? 5 + frame : 8192));
      out.emplace("token_prob", uno(ml::DataType::Float32, 0.9));
      out.emplace("duration", uno(ml::DataType::Int32, 1));
    };
    joint = carica("bench-tdt-joint", std::move(j));
    // Writes the index t into channel 0 of frame t, which is what the joint network reads back to
    // choose its answer. Without it the script could not tell the frames apart.
    for (int t = 0; t < kFrames; ++t) encoder->set({0, 0, t}, t);
  }
  // Drops the registrations before removing the folder that holds the bundles written under their
  // keys.
  ~Banco() {
    reg.clear();
    std::filesystem::remove_all(dir);
  }

  // The arguments of one decode over the full window: sequence length and actual frames are equal,
  // so no frame is marked as padding. The arrays and models are shared pointers into the fixture,
  // not copies.
  TdtDecodeArguments argomenti() const {
    TdtDecodeArguments a;
    a.encoderOutput = encoder;
    a.encoderSequenceLength = kFrames;
    a.actualFrames = kFrames;
    a.decoderModel = decoder;
    a.jointModel = joint;
    a.isLastChunk = false;
    return a;
  }
};

// Built at the first call and kept until exit, so both sides of the comparison use the same loaded
// models.
Banco& banco() {
  static Banco b;
  return b;
}

// Times each run of `f` by hand and returns the mean per joint decision. 9400 µs in one iteration
// give 9400 / 188 = 50 µs. The benchmark calling it must be registered with UseManualTime, since
// the iteration time is set here.
double microsecondiPerPasso(benchmark::State& stato, const std::function<void()>& f) {
  double totale = 0;
  for (auto _ : stato) {
    const auto inizio = std::chrono::steady_clock::now();
    f();
    const auto s = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - inizio).count();
    // The library takes seconds, while `s` is in microseconds.
    stato.SetIterationTime(s / 1e6);
    totale += s;
  }
  return totale / static_cast<double>(stato.iterations()) / kFrames;
}

// One whole decode from a new state and a new decoder, so no iteration inherits the tokens or the
// state of the one before.
void decodifica() {
  TdtDecoderState s(2);
  TdtDecoderV3 d;
  const auto h = d.decode(banco().argomenti(), s);
  benchmark::DoNotOptimize(h.ySequence.data());
}

// The calls the decode makes, on inputs made once: one prediction at the start
// and after each token, one joint decision per frame.
void chiamateNude() {
  // The tally is 1 + 47 decoder calls and 188 joint calls. It must follow the loop's own call
  // pattern and the script in `Banco`: change `kPasso` or the tokens there and the difference
  // would also hold model time.
  auto& b = banco();
  static const auto token = arrayDi({1, 1}, ml::DataType::Int32), lunghezza = arrayDi({1}, ml::DataType::Int32);
  static const auto h = arrayDi({2, 1, 640}), c = arrayDi({2, 1, 640});
  static const ml::DictionaryFeatureProvider ingressiDecoder(
      {{"targets", ml::FeatureValue::make(token)}, {"target_length", ml::FeatureValue::make(lunghezza)},
       {"h_in", ml::FeatureValue::make(h)}, {"c_in", ml::FeatureValue::make(c)}});
  static const auto passoEncoder = arrayDi({1, kHidden, 1}), passoDecoder = arrayDi({1, 640, 1});
  static const ml::DictionaryFeatureProvider ingressiJoint(
      {{"encoder_step", ml::FeatureValue::make(passoEncoder)}, {"decoder_step", ml::FeatureValue::make(passoDecoder)}});
  ml::PredictionOptions o;
  // `h` and `c` are both the inputs and the backings offered for the outputs, so these calls need
  // no new state arrays from the caller.
  o.outputBackings = {{"h_out", h}, {"c_out", c}};
  ml::PredictionOptions oj;
  oj.outputBackings = {{"token_id", arrayDi({1, 1, 1}, ml::DataType::Int32)},
                       {"token_prob", arrayDi({1, 1, 1})},
                       {"duration", arrayDi({1, 1, 1}, ml::DataType::Int32)}};
  benchmark::DoNotOptimize(b.decoder->predict(ingressiDecoder, o));
  for (int t = 0; t < kFrames; ++t) {
    // The frame index drives the joint script down the same branch as in the real decode.
    passoEncoder->setAtOffset(0, t);
    benchmark::DoNotOptimize(b.joint->predict(ingressiJoint, oj));
    if (t % kPasso == 0) benchmark::DoNotOptimize(b.decoder->predict(ingressiDecoder, o));
  }
}

void BM_TdtDecode(benchmark::State& stato) {
  stato.counters["us_per_step"] = microsecondiPerPasso(stato, decodifica);
}
BENCHMARK(BM_TdtDecode)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_TdtBareModelCalls(benchmark::State& stato) {
  stato.counters["us_per_step"] = microsecondiPerPasso(stato, chiamateNude);
}
BENCHMARK(BM_TdtBareModelCalls)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Runs the decode and the bare calls back to back in each iteration, so a slow spell of the
// machine tends to weigh on both. With 9400 µs for the decode and 3760 µs for the calls, the
// counter shows 5640 / 188 = 30 µs.
void BM_TdtLoopOverhead(benchmark::State& stato) {
  double decode = 0, nude = 0;
  for (auto _ : stato) {
    auto a = std::chrono::steady_clock::now();
    decodifica();
    auto m = std::chrono::steady_clock::now();
    chiamateNude();
    auto z = std::chrono::steady_clock::now();
    decode += std::chrono::duration<double, std::micro>(m - a).count();
    nude += std::chrono::duration<double, std::micro>(z - m).count();
    // The reported time is that of the decode alone; the bare calls enter only the counter.
    stato.SetIterationTime(std::chrono::duration<double>(m - a).count());
  }
  stato.counters["overhead_us_per_step"] = (decode - nude) / static_cast<double>(stato.iterations()) / kFrames;
}
BENCHMARK(BM_TdtLoopOverhead)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace passo_tdt
