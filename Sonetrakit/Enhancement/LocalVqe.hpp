#pragma once
// The echo-cancelling voice enhancer: its configuration and errors, the stream
// that runs one model over microphone and reference blocks of any length with its
// recurrent state carried, and the manager that loads the model and enhances
// whole buffers and files. 16 kHz mono float audio throughout.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/LucchettoFifo.hpp"
#include "Fondamenta/Errore.hpp"
#include "Piattaforma/MLCore/Model.hpp"
#include "Sonetrakit/Audio/AudioConverter.hpp"
#include "Sonetrakit/Catalogue/ModelNames.hpp"
#include "Sonetrakit/Download/DownloadError.hpp"
#include "Sonetrakit/Download/ModelCacheAccess.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"

namespace sonetrakit {

// LocalVqeVariant (v13 "v1.3", v12 "v1.2") and LocalVqeChunk (realtime16ms "16ms",
// batch256ms "256ms") are the catalogue's; here their raw values and sizes.
namespace LocalVqe {
using ModelNames::LocalVQE::rawValue;
std::optional<LocalVqeVariant> variantFromRawValue(std::string_view raw);
std::optional<LocalVqeChunk> chunkFromRawValue(std::string_view raw);
std::vector<LocalVqeVariant> allVariants();
std::vector<LocalVqeChunk> allChunks();
int samplesPerCall(LocalVqeChunk c);
int framesPerCall(LocalVqeChunk c);
}  // namespace LocalVqe

struct LocalVqeConfig {
  LocalVqeVariant variant = LocalVqeVariant::v13;
  LocalVqeChunk chunk = LocalVqeChunk::batch256ms;
  piattaforma::mlcore::ComputeUnits computeUnits = piattaforma::mlcore::ComputeUnits::cpuOnly;
  std::string modelFileName() const { return ModelNames::LocalVQE::fileName(variant, chunk); }
  std::string variantString() const { return ModelNames::LocalVQE::variantKey(variant, chunk); }
};

class LocalVqeError : public fondamenta::Errore {
 public:
  enum class Kind { modelLoadingFailed, lengthMismatch, modelProcessingFailed, notInitialized };
  static LocalVqeError modelLoadingFailed(const std::string& message);
  static LocalVqeError lengthMismatch(std::int64_t mic, std::int64_t reference);
  static LocalVqeError modelProcessingFailed(const std::string& message);
  static LocalVqeError notInitialized();
  Kind kind() const { return kind_; }

 private:
  LocalVqeError(Kind k, std::string d) : fondamenta::Errore(std::move(d)), kind_(k) {}
  Kind kind_;
};

// The public operations take the stream's first-come, first-served lock, so
// process, flush and reset run one at a time in the order they asked and their
// blocks never interleave. The caller keeps the stream alive while it awaits.
class LocalVqeStream {
 public:
  static constexpr int delaySamples = 256;

  // Predictions run on `inference` (a serial queue of the enhancer by default).
  LocalVqeStream(std::shared_ptr<const piattaforma::mlcore::Model> model, int samplesPerCall,
                 fondamenta::Esecutore* inference = nullptr);

  int stateCount() const { return static_cast<int>(stateNames_.size()); }
  fondamenta::Compito<std::vector<float>> process(std::vector<float> mic, std::vector<float> reference);
  fondamenta::Compito<std::vector<float>> flush();
  fondamenta::Compito<> reset();

  // For the manager, which flushes a stream it holds.
  fondamenta::Compito<> acquireOperation();
  void releaseOperation() { lock_.rilascia(); }
  void resetState();
  fondamenta::Compito<std::vector<float>> flushLocked();
  // `body` with the stream held: refused with Annullato when the task is cancelled
  // once it holds it; on a failure the stream is reset; released either way.
  fondamenta::Compito<std::vector<float>> holding(std::function<fondamenta::Compito<std::vector<float>>()> body);

 private:
  fondamenta::Compito<std::vector<float>> processLocked(std::vector<float> mic, std::vector<float> reference);
  fondamenta::Compito<std::vector<float>> runPending();
  fondamenta::Compito<std::vector<float>> runBlock(std::size_t offset);
  std::vector<float> dropLeadingSamples(std::vector<float> output);
  void makeZeroStates();

  std::shared_ptr<const piattaforma::mlcore::Model> model_;
  int samplesPerCall_;
  fondamenta::Esecutore* inference_;
  std::shared_ptr<piattaforma::mlcore::MultiArray> micInput_, refInput_;
  std::vector<std::string> stateNames_;
  std::map<std::string, std::vector<std::int64_t>> stateShapes_;
  std::map<std::string, std::shared_ptr<piattaforma::mlcore::MultiArray>> states_;
  std::vector<float> pendingMic_, pendingRef_;
  std::int64_t leadingSamplesToDrop_ = delaySamples;
  std::int64_t samplesIn_ = 0, samplesOut_ = 0;
  fondamenta::LucchettoFifo lock_;
};

class LocalVqeManager {
 public:
  static constexpr int sampleRate = 16000;
  static constexpr int hopSamples = 256;
  static constexpr int delaySamples = 256;

  // Downloads if needed and loads with the package's recovery rule.
  static fondamenta::Compito<std::shared_ptr<LocalVqeManager>> create(LocalVqeConfig config = {},
                                                                      ProgressHandler progressHandler = {});
  static fondamenta::Compito<std::shared_ptr<LocalVqeManager>> create(LocalVqeConfig config, ModelCacheAccess& access,
                                                                      std::filesystem::path modelsDirectory);
  // The configuration's compiled model from `directory`; nothing downloaded.
  LocalVqeManager(LocalVqeConfig config, const std::filesystem::path& directory);
  LocalVqeManager(LocalVqeConfig config, std::shared_ptr<const piattaforma::mlcore::Model> model);

  bool isAvailable() const { return model_ != nullptr; }
  const LocalVqeConfig& config() const { return config_; }

  fondamenta::Compito<std::vector<float>> enhance(std::vector<float> mic, std::vector<float> reference);
  fondamenta::Compito<std::vector<float>> enhance(std::vector<float> mic);
  fondamenta::Compito<std::vector<float>> enhance(std::filesystem::path micURL,
                                                  std::optional<std::filesystem::path> referenceURL);
  std::shared_ptr<LocalVqeStream> makeStream() const;

 private:
  explicit LocalVqeManager(LocalVqeConfig config) : config_(config) {}
  AppLogger logger_{"LocalVqeManager"};
  LocalVqeConfig config_;
  AudioConverter audioConverter_;
  std::shared_ptr<const piattaforma::mlcore::Model> model_;
};

}  // namespace sonetrakit
