/*
 * Builds fake models whose outputs are simple arithmetic on their inputs, so a test can tell from
 * a result which window or weights produced it. A builder struct is filled in first, then asked
 * for its models; each prediction function that needs settings captures a copy of the struct. Logs
 * and counters sit behind shared pointers, so the test's own struct still sees what those copies
 * record. The values chain: features carry the window's first sample, the embedding carries the
 * weight sum, and rho carries that sum on.
 */
#pragma once
// Scripted in-process models with the offline diarizer's feature names, loaded
// through the model layer's real path (bundle marker → registry).
#include <filesystem>
#include <atomic>
#include <functional>
#include <map>
#include <stdexcept>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "Piattaforma/MLCore/InProcess.hpp"

namespace offlineprove {

using namespace piattaforma::mlcore;

// A temporary folder per test, removed at the end.
struct CartellaProvvisoria {
  std::filesystem::path percorso;
  // The process id keeps simultaneous runs apart. Two live objects with the same name in one
  // process share a path, and the second would wipe the first's files.
  explicit CartellaProvvisoria(const std::string& nome)
      : percorso(std::filesystem::temp_directory_path() / ("offline-" + nome + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(percorso);
    std::filesystem::create_directories(percorso);
  }
  ~CartellaProvvisoria() { std::filesystem::remove_all(percorso); }
};

// Registers `m` under `chiave` and loads it from a bundle in `cartella`.
struct ModelloScritto {
  InProcessRegistry::Registration registrazione;
  std::shared_ptr<Model> modello;
  std::shared_ptr<CallLog> chiamate;
  ModelloScritto(const std::filesystem::path& cartella, const std::string& chiave, InProcessModel m) {
    // Taken before `m` is moved into the registry; afterwards the moved-from model could no longer
    // be relied on to hold its log.
    chiamate = m.calls;
    registrazione = InProcessRegistry::shared().add(chiave, std::move(m));
    // The bundle carries the same key as the registration, and both must exist before the load
    // below can resolve one to the other.
    writeBundle(cartella / (chiave + ".mlmodelc"), chiave);
    modello = Model::load(cartella / (chiave + ".mlmodelc"));
  }
};

// Only name and shape are set. A -1 marks an axis whose length varies by call, such as the row
// count that `plda` reads from its input.
inline FeatureDescription arrayDescritto(std::string nome, std::vector<std::int64_t> forma) {
  FeatureDescription d;
  d.name = std::move(nome);
  d.shape = std::move(forma);
  return d;
}

// FBANK: [1, 1, 2, frames] with bin b = 10 + b + the window's first sample
// everywhere. Embedding: value 0 = sum of the weights, 1 = bin 0 of frame 0,
// 2 = the first sample carried through bin 0, the rest 1. PLDA: rho[d] =
// embedding[0] + d / 1000.
struct Scritti {
  // Gives both the declared shape and the size of the produced array, so set it before calling
  // `fbank` or `embedding`; models already built keep the old value.
  std::int64_t frameFbank = 10;
  std::vector<std::int64_t> formaAudio{1, 1, 1600};
  // The 8 equals the default `frame` of SegmentazioneSemplice; the four-hour test likewise sets
  // both to 589.
  std::vector<std::int64_t> formaPesi{1, 8};
  // Width of each rho row, not the number of rows, which follows the input.
  std::int64_t righePlda = 128;
  // Held by pointer because a mutex cannot be copied, and because all copies of this struct must
  // lock the same one to guard the two logs below.
  std::shared_ptr<std::mutex> m = std::make_shared<std::mutex>();
  // One flattened window per `fbank` call, in the order the calls reach the lock, which need not
  // be window order when calls overlap.
  std::shared_ptr<std::vector<std::vector<float>>> audioVisti = std::make_shared<std::vector<std::vector<float>>>();
  std::shared_ptr<std::vector<std::int64_t>> righeVistePlda = std::make_shared<std::vector<std::int64_t>>();

  InProcessModel fbank() const {
    InProcessModel im;
    im.description.inputs.push_back(arrayDescritto("audio", formaAudio));
    im.description.outputs.push_back(arrayDescritto("fbank_features", {1, 1, 2, frameFbank}));
    // Captured by value so the model can outlive this object.
    auto self = *this;
    im.predict = [self](const FeatureProvider& in, State*, std::map<std::string, FeatureValue>& out) {
      const auto a = in.featureValue("audio")->multiArray();
      std::vector<float> v(static_cast<std::size_t>(a->count()));
      for (std::int64_t i = 0; i < a->count(); ++i) v[static_cast<std::size_t>(i)] = static_cast<float>((*a)[i]);
      {
        std::lock_guard l(*self.m);
        self.audioVisti->push_back(v);
      }
      auto y = MultiArray::make({1, 1, 2, self.frameFbank}, DataType::Float32);
      // A window starting with 0.5 gives 10.5 across bin 0 and 11.5 across bin 1. Reading `v[0]`
      // requires a window of at least one sample.
      for (std::int64_t b = 0; b < 2; ++b)
        for (std::int64_t t = 0; t < self.frameFbank; ++t) y->set({0, 0, b, t}, 10.0 + b + v[0]);
      out["fbank_features"] = FeatureValue::make(y);
    };
    return im;
  }
  InProcessModel embedding() const {
    InProcessModel im;
    im.description.inputs.push_back(arrayDescritto("fbank_features", {1, 1, 2, frameFbank}));
    im.description.inputs.push_back(arrayDescritto("weights", formaPesi));
    im.description.outputs.push_back(arrayDescritto("embedding", {1, 256}));
    im.predict = [](const FeatureProvider& in, State*, std::map<std::string, FeatureValue>& out) {
      const auto f = in.featureValue("fbank_features")->multiArray();
      const auto w = in.featureValue("weights")->multiArray();
      double somma = 0;
      // The sum identifies the mask: three weights of 1 among zeros give an embedding whose value
      // 0 is 3.
      for (std::int64_t i = 0; i < w->count(); ++i) somma += (*w)[i];
      auto e = MultiArray::make({1, 256}, DataType::Float32);
      // The fill comes first, since it would otherwise overwrite the two telltale values set next.
      for (std::int64_t k = 0; k < 256; ++k) e->setLinear(k, 1.0);
      e->setLinear(0, somma);
      // Fed by `fbank`, this is 10 plus the window's first sample, so 10.5 for a window starting
      // with 0.5.
      e->setLinear(1, f->get({0, 0, 0, 0}));
      out["embedding"] = FeatureValue::make(e);
    };
    return im;
  }
  InProcessModel plda() const {
    InProcessModel im;
    im.description.inputs.push_back(arrayDescritto("embeddings", {-1, 256}));
    im.description.outputs.push_back(arrayDescritto("rho", {-1, righePlda}));
    auto self = *this;
    im.predict = [self](const FeatureProvider& in, State*, std::map<std::string, FeatureValue>& out) {
      const auto e = in.featureValue("embeddings")->multiArray();
      const std::int64_t n = e->shape()[0];
      {
        // Records how many embeddings arrived together, which lets a test check the batching.
        std::lock_guard l(*self.m);
        self.righeVistePlda->push_back(n);
      }
      auto r = MultiArray::make({n, self.righePlda}, DataType::Float32);
      // An embedding with value 0 equal to 3 becomes 3.000, 3.001, up to 3.127 at the default
      // width. Dividing by a double matters: integer division would give 0 for every d below 1000.
      for (std::int64_t i = 0; i < n; ++i)
        for (std::int64_t d = 0; d < self.righePlda; ++d) r->set({i, d}, e->get({i, 0}) + d / 1000.0);
      out["rho"] = FeatureValue::make(r);
    };
    return im;
  }
};

// Segmentation over windows of any length: `frame` frames of 8 classes;
// local speaker 0 speaks in frames whose window holds a non-zero sample at
// the frame's start, slot 1 where that sample is negative; `fallisceDopo`
// calls fail when set.
struct SegmentazioneSemplice {
  std::int64_t frame = 8;
  // Negative means never fail. With 2, calls 0 and 1 succeed and every later one throws; with 0
  // the first call already throws.
  int fallisceDopo = -1;
  // Shared by all copies and atomic, so overlapping calls each get their own number. Failed calls
  // count too.
  std::shared_ptr<std::atomic<int>> chiamate = std::make_shared<std::atomic<int>>(0);
  InProcessModel modello() const {
    InProcessModel im;
    im.description.inputs.push_back(arrayDescritto("audio", {-1, 1, -1}));
    im.description.outputs.push_back(arrayDescritto("log_probs", {-1, frame, 8}));
    auto self = *this;
    im.predict = [self](const FeatureProvider& in, State*, std::map<std::string, FeatureValue>& out) {
      const int n0 = (*self.chiamate)++;
      if (self.fallisceDopo >= 0 && n0 >= self.fallisceDopo) throw std::runtime_error("segmentazione guasta");
      const auto a = in.featureValue("audio")->multiArray();
      const std::int64_t n = a->shape()[0], L = a->shape()[2];
      auto y = MultiArray::make({n, self.frame, 8}, DataType::Float32);
      auto* d = static_cast<float*>(y->data());
      for (std::int64_t w = 0; w < n; ++w)
        for (std::int64_t f = 0; f < self.frame; ++f) {
          // Multiplying before dividing keeps the frame starts spread out: with 160000 samples and
          // 589 frames, frame 1 starts at sample 271 and frame 588 at 159728, still inside the
          // window.
          const double v = a->atOffset(a->offsetOf({w, 0, f * L / self.frame}));
          const int classe = v > 0 ? 1 : v < 0 ? 2 : 0;
          // Windows, frames and classes lie in row-major order: with 8 frames, window 1, frame 2,
          // class 1 is element (8 + 2) * 8 + 1 = 81.
          d[(w * self.frame + f) * 8 + classe] = 5.0f;
        }
      out["log_probs"] = FeatureValue::make(y);
    };
    return im;
  }
};

}  // namespace offlineprove
