#pragma once
// Tone-coded audio for the generated CTC models: each 1280-sample encoder
// frame carries one sinusoid whose bin over a 160-sample hop names the token
// (silence is the blank); and where the generated model folders are.
#include <cmath>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

#include "Piattaforma/MLCore/Model.hpp"
#include "Sonetrakit/Download/ProvaHub.hpp"

namespace prova_ctc_toni {

namespace fs = std::filesystem;

inline fs::path materiale(const std::string& insieme) { return fs::path(VELANTO_CTC_PROVA) / insieme; }

inline void usaRuntime() {
  piattaforma::mlcore::Model::setRuntimeLibraryPath(fs::path(VELANTO_MLCORE_PROVA) / "libonnxruntime.so.1");
}

constexpr int kBlank = 6;
constexpr int kCampioniFrame = 1280;

// One sinusoid per 1280-sample frame whose bin over a 160-sample hop names the token.
struct Tono {
  int frame;
  int token;
};
inline std::vector<float> audioCodificato(std::size_t campioni, const std::vector<Tono>& toni) {
  std::vector<float> x(campioni, 0.0f);
  for (const auto& t : toni) {
    const int bin = 8 + 5 * t.token;
    for (int i = 0; i < kCampioniFrame; ++i) {
      const std::size_t n = static_cast<std::size_t>(t.frame) * kCampioniFrame + static_cast<std::size_t>(i);
      if (n < campioni) x[n] = 0.5f * std::cos(2.0f * static_cast<float>(M_PI) * bin * i / 160.0f + 0.3f);
    }
  }
  return x;
}

// A word's tokens, one frame each from `da`, or `per` frames each.
inline std::vector<Tono> parola(std::vector<int> ids, int da, int per = 1) {
  std::vector<Tono> t;
  for (std::size_t k = 0; k < ids.size(); ++k)
    for (int j = 0; j < per; ++j) t.push_back({da + static_cast<int>(k) * per + j, ids[k]});
  return t;
}

// Every file of a generated model folder served as the repository's, the graphs as LFS files.
inline void serviCartella(finto_hub::FintoHub& hub, const std::string& repo, const fs::path& cartella) {
  for (const auto& voce : fs::recursive_directory_iterator(cartella)) {
    if (!voce.is_regular_file()) continue;
    const auto relativo = fs::relative(voce.path(), cartella).string();
    hub.aggiungi(repo, relativo, prova_download::leggi(voce.path()), relativo.ends_with(".onnx"));
  }
}

// XDG_DATA_HOME pointed at a folder for as long as this lives.
class DatiUtenteIn {
 public:
  explicit DatiUtenteIn(const fs::path& cartella) {
    if (const char* v = std::getenv("XDG_DATA_HOME")) precedente_ = v;
    ::setenv("XDG_DATA_HOME", cartella.c_str(), 1);
  }
  ~DatiUtenteIn() {
    if (precedente_) ::setenv("XDG_DATA_HOME", precedente_->c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
  }
  DatiUtenteIn(const DatiUtenteIn&) = delete;
  DatiUtenteIn& operator=(const DatiUtenteIn&) = delete;

 private:
  std::optional<std::string> precedente_;
};

}  // namespace prova_ctc_toni
