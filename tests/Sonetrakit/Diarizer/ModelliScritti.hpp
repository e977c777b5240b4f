#pragma once
// Scripted diarizer models for behaviour tests. The audio carries the plan: the
// sample in the middle of frame f, times 10 and rounded, is the powerset class
// of that frame (0.1 → local speaker 0, 0.2 → speaker 1, 0.4 → speakers 0 and 1).
// The embedding model answers, for the frames its mask selects, a vector of norm
// 12 along the axis of their most frequent class, so a level is a voice.
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "Piattaforma/MLCore/InProcess.hpp"
#include "Sonetrakit/Diarizer/DiarizerModels.hpp"

namespace diarizerprove {

namespace mlcore = piattaforma::mlcore;
namespace fs = std::filesystem;

inline constexpr std::int64_t kFrames = 589;
inline constexpr std::int64_t kPasso = 270;

inline int classeDi(float campione) {
  long c = std::lround(campione * 10.0f);
  return c < 0 ? 0 : (c > 6 ? 6 : static_cast<int>(c));
}

// What the models saw, for the tests to inspect.
struct Osservato {
  std::mutex m;
  std::vector<std::vector<float>> audio;      // each "audio" input
  std::vector<std::vector<float>> waveform;   // each "waveform" input, all rows
  std::vector<std::vector<float>> maschere;   // each "mask" input, all rows
};

inline std::vector<float> comeVettore(const mlcore::MultiArray& a) {
  std::vector<float> v(static_cast<std::size_t>(a.count()));
  for (std::int64_t i = 0; i < a.count(); ++i) v[static_cast<std::size_t>(i)] = static_cast<float>(a[i]);
  return v;
}

inline mlcore::InProcessModel segmentazione(std::shared_ptr<Osservato> oss, std::int64_t frames = kFrames,
                                            std::vector<std::int64_t> formaUscita = {}) {
  mlcore::InProcessModel m;
  m.description.inputs.push_back({.name = "audio", .shape = {1, 1, 160000}});
  m.description.outputs.push_back({.name = "segments", .shape = {1, frames, 7}});
  if (formaUscita.empty()) formaUscita = {1, frames, 7};
  m.predict = [oss, formaUscita](const mlcore::FeatureProvider& in, mlcore::State*,
                                 std::map<std::string, mlcore::FeatureValue>& out) {
    auto a = comeVettore(*in.featureValue("audio")->multiArray());
    auto s = mlcore::MultiArray::make(formaUscita, mlcore::DataType::Float32);
    std::int64_t f = formaUscita.size() == 3 ? formaUscita[1] : 0;
    std::int64_t c = formaUscita.size() == 3 ? formaUscita[2] : 0;
    for (std::int64_t i = 0; i < f && c > 0; ++i) {
      auto pos = static_cast<std::size_t>(i * kPasso + kPasso / 2);
      int k = classeDi(pos < a.size() ? a[pos] : 0.0f);
      s->setLinear(i * c + std::min<std::int64_t>(k, c - 1), 1.0);
    }
    if (oss) {
      std::lock_guard l(oss->m);
      oss->audio.push_back(std::move(a));
    }
    out["segments"] = mlcore::FeatureValue::make(s);
  };
  return m;
}

inline mlcore::InProcessModel embedding(std::shared_ptr<Osservato> oss, std::int64_t frames = kFrames,
                                        std::int64_t valori = 256) {
  mlcore::InProcessModel m;
  m.description.inputs.push_back({.name = "waveform", .shape = {3, 160000}});
  m.description.inputs.push_back({.name = "mask", .shape = {3, frames}});
  m.description.outputs.push_back({.name = "embedding", .isOptional = true, .shape = {3, valori}});
  m.predict = [oss, valori](const mlcore::FeatureProvider& in, mlcore::State*,
                            std::map<std::string, mlcore::FeatureValue>& out) {
    auto w = comeVettore(*in.featureValue("waveform")->multiArray());
    auto maschera = in.featureValue("mask")->multiArray();
    auto mk = comeVettore(*maschera);
    std::int64_t f = maschera->shape()[1];
    int conteggi[7] = {};
    for (std::int64_t i = 0; i < f; ++i)
      if (mk[static_cast<std::size_t>(i)] > 0) ++conteggi[classeDi(w[static_cast<std::size_t>(i * kPasso + kPasso / 2)])];
    int migliore = 0;
    for (int k = 1; k < 7; ++k)
      if (conteggi[k] > conteggi[migliore]) migliore = k;
    auto e = mlcore::MultiArray::make({3, valori}, mlcore::DataType::Float32);
    if (conteggi[migliore] > 0 && migliore * 10 < valori) e->setLinear(migliore * 10, 12.0);
    if (oss) {
      std::lock_guard l(oss->m);
      oss->waveform.push_back(std::move(w));
      oss->maschere.push_back(std::move(mk));
    }
    out["embedding"] = mlcore::FeatureValue::make(e);
  };
  return m;
}

// Two bundles of registered models, loaded through the real load path.
struct CoppiaScritta {
  fs::path dir;
  mlcore::InProcessRegistry::Registration rs, re;
  std::shared_ptr<mlcore::CallLog> chiamateSeg, chiamateEmb;

  CoppiaScritta(mlcore::InProcessModel seg, mlcore::InProcessModel emb, const std::string& nome) {
    dir = fs::temp_directory_path() / ("diarizer-prova-" + std::to_string(::getpid()) + "-" + nome);
    fs::remove_all(dir);
    chiamateSeg = seg.calls;
    chiamateEmb = emb.calls;
    rs = mlcore::InProcessRegistry::shared().add(nome + ".seg", std::move(seg));
    re = mlcore::InProcessRegistry::shared().add(nome + ".emb", std::move(emb));
    mlcore::writeBundle(dir / sonetrakit::kSegmentationModelName, nome + ".seg");
    mlcore::writeBundle(dir / sonetrakit::kEmbeddingModelName, nome + ".emb");
  }
  ~CoppiaScritta() { fs::remove_all(dir); }
  sonetrakit::DiarizerModels carica() const {
    return sonetrakit::DiarizerModels::load(dir / sonetrakit::kSegmentationModelName,
                                            dir / sonetrakit::kEmbeddingModelName);
  }
};

// Audio whose frames carry the given class per frame, over whole frames.
inline std::vector<float> pianoAudio(const std::vector<int>& classi) {
  std::vector<float> a(classi.size() * kPasso);
  for (std::size_t f = 0; f < classi.size(); ++f)
    for (std::int64_t j = 0; j < kPasso; ++j) a[f * kPasso + static_cast<std::size_t>(j)] = classi[f] / 10.0f;
  return a;
}

}  // namespace diarizerprove
