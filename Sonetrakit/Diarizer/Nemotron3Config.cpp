/*
 * Turns a preset name into a full model geometry and sizes the buffers a stream starts with. A
 * table built on demand holds the presets; the named accessors hand out references into it, while
 * the lookup by name hands out copies, so an int8 variant can change its file name without
 * touching the shared entry. The streaming state takes its capacities from a configuration too,
 * which has to match the one the model's input arrays were sized from.
 */
#include "Sonetrakit/Diarizer/Nemotron3Config.hpp"

#include <map>

namespace sonetrakit {

Nemotron3Config::Nemotron3Config(int chunkLen_, int chunkLeftContext_, int chunkRightContext_, int fifoLen_,
                                 int spkcacheLen_, int spkcacheUpdatePeriod_, std::string modelFileName_,
                                 bool splitGraph_)
    : chunkLen(chunkLen_),
      chunkLeftContext(chunkLeftContext_),
      chunkRightContext(chunkRightContext_),
      fifoLen(fifoLen_),
      spkcacheLen(spkcacheLen_),
      spkcacheUpdatePeriod(spkcacheUpdatePeriod_),
      modelFileName(std::move(modelFileName_)),
      splitGraph(splitGraph_) {}

std::pair<int, double> Nemotron3Config::chunkDuration() const {
  const int n = chunkLen * subsamplingFactor;
  return {n, n * 0.01};
}

std::pair<int, double> Nemotron3Config::latency() const {
  // The right context counts because a streamed chunk can't run before those frames exist: low
  // gives (9 + 4) × 8 = 104 mel frames, 1.04 s, against 0.72 s for its core alone.
  const int n = (chunkLen + chunkRightContext) * subsamplingFactor;
  return {n, n * 0.01};
}

namespace {

Nemotron3Config variante(int chunk, int rc, int fifo, int periodo, const std::string& file, bool split = false) {
  return Nemotron3Config(chunk, 0, rc, fifo, 264, periodo, "Nemotron3Diarizer_" + file + ".mlmodelc", split);
}

const std::map<std::string, Nemotron3Config>& varianti() {
  // Built on the first call and kept until the program ends, so the references returned by the
  // accessors stay valid. A key isn't always the file's suffix: fast32-split names
  // Nemotron3Diarizer_s32_split.mlmodelc.
  static const std::map<std::string, Nemotron3Config> v{
      {"offline", variante(340, 40, 40, 300, "offline")},
      {"low", variante(9, 4, 264, 222, "low")},
      {"verylow", variante(6, 2, 264, 222, "verylow")},
      {"ultra", variante(3, 1, 264, 222, "ultra")},
      {"fast", variante(9, 4, 40, 40, "fast")},
      {"efficient", variante(48, 4, 264, 222, "efficient")},
      {"fast24", variante(24, 4, 40, 40, "fast24")},
      {"fast32", variante(32, 4, 40, 40, "fast32")},
      {"fast128", variante(128, 4, 40, 40, "fast128")},
      {"fast32-split", variante(32, 4, 40, 40, "s32_split", true)},
      {"fast32-split-w8a8", variante(32, 4, 40, 40, "s32_split_w8a8", true)},
      {"c128-split", variante(128, 4, 40, 40, "c128_split", true)},
      {"c128-split-w8a8", variante(128, 4, 40, 40, "c128_split_w8a8", true)},
      {"c192-split", variante(192, 4, 40, 40, "c192_split", true)},
      {"c256-split", variante(256, 4, 40, 40, "c256_split", true)},
  };
  return v;
}

}  // namespace

// An exact key wins before the suffix is looked at. "low-int8" is no key, so "low" is looked up
// and its copy gets the file Nemotron3Diarizer_low_int8.mlmodelc; an unknown base, or the bare
// suffix, gives nullopt.
std::optional<Nemotron3Config> Nemotron3Config::preset(const std::string& name) {
  const auto& v = varianti();
  if (auto i = v.find(name); i != v.end()) return i->second;
  const std::string suffisso = "-int8";
  if (name.size() < suffisso.size() || !name.ends_with(suffisso)) return std::nullopt;
  auto i = v.find(name.substr(0, name.size() - suffisso.size()));
  if (i == v.end()) return std::nullopt;
  auto c = i->second;
  const std::string est = ".mlmodelc";
  if (auto p = c.modelFileName.rfind(est); p != std::string::npos) c.modelFileName.replace(p, est.size(), "_int8.mlmodelc");
  return c;
}

const Nemotron3Config& Nemotron3Config::offline() { return varianti().at("offline"); }
const Nemotron3Config& Nemotron3Config::low() { return varianti().at("low"); }
const Nemotron3Config& Nemotron3Config::verylow() { return varianti().at("verylow"); }
const Nemotron3Config& Nemotron3Config::ultra() { return varianti().at("ultra"); }
const Nemotron3Config& Nemotron3Config::fast() { return varianti().at("fast"); }
const Nemotron3Config& Nemotron3Config::efficient() { return varianti().at("efficient"); }
const Nemotron3Config& Nemotron3Config::fast24() { return varianti().at("fast24"); }
const Nemotron3Config& Nemotron3Config::fast32() { return varianti().at("fast32"); }
const Nemotron3Config& Nemotron3Config::fast128() { return varianti().at("fast128"); }

// Both lengths stay 0 while the buffers get their full capacity at once: a cache of 264 frames by
// 512 values is 135,168 floats.
Nemotron3StreamingState::Nemotron3StreamingState(const Nemotron3Config& c)
    : spkcache(static_cast<std::size_t>(c.spkcacheLen) * c.preEncoderDims, 0.0f),
      spkcachePreds(static_cast<std::size_t>(c.spkcacheLen) * c.numSpeakers, 0.0f),
      fifo(static_cast<std::size_t>(c.fifoLen) * c.preEncoderDims, 0.0f),
      fifoPreds(static_cast<std::size_t>(c.fifoLen) * c.numSpeakers, 0.0f) {}

}  // namespace sonetrakit
