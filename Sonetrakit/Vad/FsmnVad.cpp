/*
 * Fetches and loads a pair of models, runs audio through them window by window, and reduces the
 * per-frame scores to timed speech segments. detectSpeech chains the steps: frameScores cuts the
 * samples and has scoreWindow score each cut, then segmentsFromScores, which needs neither model
 * nor lock, applies the timing rule. Calls on one manager share its models and run them under the
 * recursive mutex serie_. FsmnVadManager::load awaits download and loading before it builds the
 * manager.
 */
#include "Sonetrakit/Vad/FsmnVad.hpp"

#include <algorithm>
#include <array>

#include "Sonetrakit/Audio/AudioConverter.hpp"
#include "Sonetrakit/Catalogue/ModelNames.hpp"
#include "Sonetrakit/CoreMLSupport/MLModelConfigurationUtils.hpp"
#include "Sonetrakit/Download/ModelFolder.hpp"
#include "Sonetrakit/Foundation/ASRTypes.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"

namespace sonetrakit {

namespace fs = std::filesystem;
namespace mlcore = piattaforma::mlcore;

namespace {

const AppLogger& registroFsmn() {
  static const AppLogger r("FsmnVadModels");
  return r;
}

constexpr const char* kFsmnFamiglia = "FSMN-VAD";
// Frame counts the scorer input can have. Keep them ascending: scoreWindow takes the first one
// that is large enough.
constexpr std::array<std::int64_t, 4> kSecchi = {512, 1024, 2048, 3072};
constexpr std::int64_t kCaratteristiche = 400;

// The existence check and the download share this list, so a model that load() opens has to be
// named here too.
std::vector<std::string> nomiFsmn() {
  return {std::string(ModelNames::FsmnVad::preprocessor), std::string(ModelNames::FsmnVad::model)};
}

}  // namespace

fs::path FsmnVadModels::defaultModelsDirectory() { return MLModelConfigurationUtils::defaultModelsDirectory(); }

bool FsmnVadModels::modelsExist(const fs::path& folder) { return ModelFolder::modelsExist(folder, nomiFsmn()); }

fondamenta::Compito<fs::path> FsmnVadModels::download(bool force, ProgressHandler progressHandler) {
  co_return co_await ModelFolder::download(Repo::fsmnVad, kFsmnFamiglia, nomiFsmn(), force, std::move(progressHandler),
                                           registroFsmn());
}

std::shared_ptr<mlcore::Model> FsmnVadModels::loadModel(const std::string& name, const fs::path& folder,
                                                        const mlcore::ModelConfiguration& config) {
  return ModelFolder::loadModel(name, folder, config, kFsmnFamiglia);
}

FsmnVadModels FsmnVadModels::load(const fs::path& folder) {
  mlcore::ModelConfiguration cpu, ane;
  cpu.computeUnits = mlcore::ComputeUnits::cpuOnly;
  ane.computeUnits = mlcore::ComputeUnits::cpuAndNeuralEngine;
  FsmnVadModels m;
  m.preprocessor = loadModel("FsmnVadPreprocessor", folder, cpu);
  m.scorer = loadModel("FsmnVad", folder, ane);
  registroFsmn().info("Loaded FSMN-VAD models");
  return m;
}

fondamenta::Compito<FsmnVadModels> FsmnVadModels::downloadAndLoad(ProgressHandler progressHandler) {
  auto cartella = co_await download(false, std::move(progressHandler));
  co_return load(cartella);
}

fondamenta::Compito<std::shared_ptr<FsmnVadManager>> FsmnVadManager::load(ProgressHandler progressHandler) {
  auto modelli = co_await FsmnVadModels::downloadAndLoad(std::move(progressHandler));
  co_return std::make_shared<FsmnVadManager>(std::move(modelli));
}

std::vector<FsmnVadSegment> FsmnVadManager::detectSpeech(const fs::path& audioFile) {
  return detectSpeech(AudioConverter().resampleAudioFile(audioFile));
}

std::vector<FsmnVadSegment> FsmnVadManager::detectSpeech(const std::vector<float>& samples) {
  return segmentsFromScores(frameScores(samples));
}

std::vector<float> FsmnVadManager::frameScores(const std::vector<float>& samples) {
  // Held across all windows, so windows of two recordings cannot interleave. scoreWindow locks
  // again on the same thread, which is why the mutex has to be recursive.
  std::lock_guard blocco(serie_);
  std::vector<float> punteggi;
  const std::size_t n = samples.size();
  std::size_t inizio = 0;
  bool primo = true;
  while (inizio < n) {
    const std::size_t fine = std::min(n, inizio + static_cast<std::size_t>(windowSamples));
    auto finestra = scoreWindow(std::vector<float>(samples.begin() + static_cast<std::ptrdiff_t>(inizio),
                                                   samples.begin() + static_cast<std::ptrdiff_t>(fine)));
    // After the first window, the two leading frames repeat the last two of the window before,
    // whose scores are kept.
    const std::size_t scarto = primo ? 0 : overlapFrames;
    // A window with nothing new ends the loop. Every pass that goes on has therefore added at
    // least one score.
    if (finestra.size() <= scarto) break;
    punteggi.insert(punteggi.end(), finestra.begin() + static_cast<std::ptrdiff_t>(scarto), finestra.end());
    if (fine == n) break;
    // The next start follows from the scores really obtained, not from the window length. With
    // 3050 scores so far it is 3048 * 160 = 487680; dropping frames 3048 and 3049 makes the next
    // appended score number 3050.
    inizio = (punteggi.size() >= overlapFrames ? punteggi.size() - overlapFrames : 0) * frameSamples;
    primo = false;
  }
  return punteggi;
}

// Returns one score per frame the preprocessor produced; the scores of the filler frames up to the
// bucket size are left out.
std::vector<float> FsmnVadManager::scoreWindow(const std::vector<float>& samples) {
  std::lock_guard blocco(serie_);
  auto caratteristiche = ModelFolder::waveformFeatures(*models_.preprocessor, samples, kFsmnFamiglia);
  const auto& forma = caratteristiche->shape();
  const std::int64_t t = forma.size() > 1 ? forma[1] : 0;
  if (t == 0) return {};
  // Smallest bucket that holds t frames: 600 frames go into the 1024 input, and exactly 3072 still
  // fit.
  auto secchio = std::find_if(kSecchi.begin(), kSecchi.end(), [t](std::int64_t d) { return d >= t; });
  if (secchio == kSecchi.end())
    throw ASRError::processingFailed("FSMN-VAD preprocessor produced " + std::to_string(t) +
                                     " frames for one window; the scorer takes at most 3072");
  auto ingresso = mlcore::MultiArray::make({1, *secchio, kCaratteristiche}, mlcore::DataType::Float32);
  // Both arrays have rows of 400 values, so a linear copy keeps frames aligned even though the
  // input has more rows.
  const std::int64_t copiati = std::min(t * kCaratteristiche, caratteristiche->count());
  for (std::int64_t i = 0; i < copiati; ++i) ingresso->setLinear(i, (*caratteristiche)[i]);
  auto uscita = models_.scorer->predict(mlcore::DictionaryFeatureProvider({{"feats", mlcore::FeatureValue::make(ingresso)}}));
  auto s = uscita->featureValue("scores");
  auto punteggi = s ? s->multiArray() : nullptr;
  if (!punteggi) throw ASRError::processingFailed("FSMN-VAD scorer produced no `scores`");
  const auto& fs = punteggi->shape();
  // Checked before reading, because the loop below indexes t rows and the first column.
  if (fs.size() != 3 || fs[1] < t || fs[2] < 1)
    throw ASRError::processingFailed("FSMN-VAD scorer scores: expected [1, " + std::to_string(*secchio) +
                                     ", U], got " + mlcore::shapeText(fs));
  std::vector<float> r(static_cast<std::size_t>(t));
  for (std::int64_t i = 0; i < t; ++i) r[static_cast<std::size_t>(i)] = static_cast<float>(punteggi->get({0, i, 0}));
  return r;
}

std::vector<FsmnVadSegment> segmentsFromScores(const std::vector<float>& s) {
  constexpr int kAnello = 20, kApre = 15, kResta = 16, kIndietro = 35, kFine = 80, kFineIndietro = 70,
                kMassimo = 6000;
  // Ring of the last 20 low/not-low flags; bassi is the running count of low ones, so a frame
  // costs one addition and one subtraction.
  std::array<bool, kAnello> anello{};
  int bassi = 0;
  std::vector<FsmnVadSegment> r;
  bool aperto = false, sopra = false;
  std::int64_t e = 0, d = 0;
  auto chiudi = [&](std::int64_t fine) {
    r.push_back({static_cast<int>(e * 10), static_cast<int>(fine * 10)});
    aperto = false;
  };
  const auto n = static_cast<std::int64_t>(s.size());
  for (std::int64_t j = 0; j < n; ++j) {
    const bool basso = s[j] <= 0.2f;  // NaN is not low
    auto& posto = anello[static_cast<std::size_t>(j % kAnello)];
    bassi += static_cast<int>(basso) - static_cast<int>(posto);
    posto = basso;
    if (!aperto) {
      if (bassi >= kApre) {
        aperto = true;
        // The start is set back 35 frames because the decision comes late. With low scores from
        // frame 100 on, the count reaches 15 at j = 114 and the segment starts at frame 79, or 790
        // ms.
        e = std::max<std::int64_t>(0, j - kIndietro);
        sopra = true;
        d = 0;
      }
    } else if (bassi >= (sopra ? kResta : kApre)) {
      // Staying in speech takes 16 low frames, coming back to it 15. A steady count of 15
      // alternates between this branch and the next, so d never passes 1.
      sopra = true;
      d = 0;
    } else {
      sopra = false;
      // Eighty frames in a row without speech close the segment. If the first is frame 200, that
      // happens at j = 279 and the end is frame 209, or 2090 ms.
      if (++d == kFine) {
        chiudi(j - kFineIndietro);
        continue;
      }
    }
    // Caps a segment at 6000 frames, or 60 seconds, even when speech goes on.
    if (aperto && j - e >= kMassimo) {
      chiudi(j);
      sopra = false;
    }
  }
  // Speech still open when the scores run out ends after the last frame.
  if (aperto) chiudi(n);
  return r;
}

}  // namespace sonetrakit
