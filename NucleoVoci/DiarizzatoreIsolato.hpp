#pragma once
// The offline diarizer run by the speaker helper (velanto-voci) instead of in the
// app's process: the model runtime it loads is then held as the speech service
// is (no network, its own files in a private folder). The helper is started on
// first need with the models folder, and keeps the models loaded until this
// object goes; the samples go to it over a socket pair. A helper that does not
// say it is ready within the start limit (on the caller's clock) is killed.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "NucleoVoci/VociSonetrakit.hpp"

namespace piattaforma {
class Processo;
}
namespace sonetrakit {
class ModelCacheAccess;
}

namespace nucleo {

class DiarizzatoreIsolato : public DiarizzatoreOffline {
 public:
  // Loading the four models takes seconds; a loaded machine may stretch that a lot.
  static constexpr std::chrono::nanoseconds kLimiteAvvio = std::chrono::seconds(120);

  // `aiutante`: the helper's executable; `runtime`: the runtime library it loads.
  // Models missing from the folder come through the package's hub road here,
  // checked by their files only; the helper alone loads them.
  DiarizzatoreIsolato(std::filesystem::path aiutante, std::filesystem::path runtime,
                      sonetrakit::OfflineDiarizerConfig configurazione,
                      std::chrono::nanoseconds limiteAvvio = kLimiteAvvio);
  ~DiarizzatoreIsolato() override;

  // Beside the application: <its folder>/../NucleoVoci in a build tree, else
  // <its folder>/../libexec/velanto.
  static std::filesystem::path aiutantePredefinito();
  // A factory for VociSonetrakit that runs every diarizer in the helper.
  static VociSonetrakit::Fabbrica fabbrica(std::filesystem::path aiutante);

  fondamenta::Compito<void> prepareModels(std::filesystem::path cartella) override;
  fondamenta::Compito<sonetrakit::DiarizationResult> diarize(
      std::shared_ptr<const sonetrakit::AudioSampleSource> sorgente) override;
  fondamenta::Compito<std::vector<std::vector<float>>> embedSpans(
      std::shared_ptr<const sonetrakit::AudioSampleSource> sorgente,
      std::vector<std::pair<double, double>> tratti) override;

 private:
  nlohmann::json chiedi(char tipo, const sonetrakit::AudioSampleSource& sorgente,
                        std::vector<std::pair<double, double>> tratti);
  // Starts the helper on the folder and waits for its "pronto" (its models
  // loaded) up to the start limit, holding no lock meanwhile.
  fondamenta::Compito<void> avvia(std::filesystem::path cartella);
  fondamenta::Compito<void> avviaVerificato(sonetrakit::ModelCacheAccess& accesso, std::filesystem::path cartella);
  void ferma();

  const std::filesystem::path aiutante_, runtime_;
  const sonetrakit::OfflineDiarizerConfig configurazione_;
  const std::chrono::nanoseconds limiteAvvio_;
  std::mutex m_;  // the ready helper and its end of the pair; one request at a time
  std::shared_ptr<piattaforma::Processo> processo_;
  int canale_ = -1;
};

}  // namespace nucleo
