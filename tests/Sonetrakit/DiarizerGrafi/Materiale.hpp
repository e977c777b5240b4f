#pragma once
// The generated material of the diarizer tests: the runtime, the graphs' folder,
// the two-voice espeak-ng recording and its planted turns.
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Piattaforma/MLCore/Model.hpp"
#include "Sonetrakit/Diarizer/DiarizationDER.hpp"

namespace materiale_diarizer {

namespace fs = std::filesystem;

inline fs::path cartella() { return VELANTO_DIARIZER_PROVA; }

inline void usaRuntime() {
  piattaforma::mlcore::Model::setRuntimeLibraryPath(fs::path(VELANTO_MLCORE_PROVA) / "libonnxruntime.so.1");
}

inline std::vector<float> registrazione() {
  std::ifstream f(cartella() / "registrazione.f32", std::ios::binary | std::ios::ate);
  std::vector<float> v(static_cast<std::size_t>(f.tellg()) / sizeof(float));
  f.seekg(0);
  f.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(float)));
  return v;
}

// Speakers "A" (the low voice) and "B" (the high one).
inline std::vector<sonetrakit::DERSpeakerSegment> turni() {
  std::ifstream f(cartella() / "turni.json");
  std::vector<sonetrakit::DERSpeakerSegment> r;
  for (const auto& t : nlohmann::json::parse(f)) r.push_back({t["speaker"], t["start"], t["end"]});
  return r;
}

}  // namespace materiale_diarizer
