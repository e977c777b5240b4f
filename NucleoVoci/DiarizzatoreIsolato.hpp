#pragma once
// The offline diarizer run by the speaker helper (velanto-voci) instead of in the
// app's process: the model runtime it loads is then held as the speech service
// is (no network, its own files in a private folder). The helper is started on
// first need with the models folder, and keeps the models loaded until this
// object goes; the samples go to it over a socket pair. A helper that does not
// say it is ready within the start limit, or does not answer a request within
// that request's limit (both on the caller's clock), is killed; the next
// request starts a fresh one on the same models.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "Fondamenta/Asincrono/LucchettoFifo.hpp"
#include "NucleoVoci/VociSonetrakit.hpp"

namespace piattaforma {
class ProcessoFiglio;
}
namespace sonetrakit {
class ModelCacheAccess;
}

namespace nucleo {

class DiarizzatoreIsolato : public DiarizzatoreOffline {
 public:
  // Loading the four models takes seconds; a loaded machine may stretch that a lot.
  static constexpr std::chrono::nanoseconds kLimiteAvvio = std::chrono::seconds(120);
  // A request's limit is this plus the audio's own length: the models take a
  // small fraction of the audio's length, so a helper still at work after a
  // whole real-time pass (on a machine however loaded) is hung.
  static constexpr std::chrono::nanoseconds kLimiteRichiesta = std::chrono::seconds(120);
  static std::chrono::nanoseconds limitePer(std::chrono::nanoseconds base, std::size_t campioni);

  // `aiutante`: the helper's executable; `runtime`: the runtime library it loads.
  // Models missing from the folder come through the package's hub road here,
  // checked by their files only; the helper alone loads them.
  DiarizzatoreIsolato(std::filesystem::path aiutante, std::filesystem::path runtime,
                      sonetrakit::OfflineDiarizerConfig configurazione,
                      std::chrono::nanoseconds limiteAvvio = kLimiteAvvio,
                      std::chrono::nanoseconds limiteRichiesta = kLimiteRichiesta);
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
  // One request and its answer, in turn, under the request's limit.
  fondamenta::Compito<nlohmann::json> chiedi(char tipo, std::shared_ptr<const sonetrakit::AudioSampleSource> sorgente,
                                             std::vector<std::pair<double, double>> tratti);
  // Starts the helper on the folder and waits for its "pronto" (its models
  // loaded) up to the start limit, holding no lock meanwhile. Called in turn.
  fondamenta::Compito<void> avvia(std::filesystem::path cartella);
  fondamenta::Compito<void> avviaVerificato(sonetrakit::ModelCacheAccess& accesso, std::filesystem::path cartella);
  // Under m_. `uccidi`: the helper and what it started are killed, not asked to leave.
  void ferma(bool uccidi = false);

  const std::filesystem::path aiutante_, runtime_;
  const sonetrakit::OfflineDiarizerConfig configurazione_;
  const std::chrono::nanoseconds limiteAvvio_, limiteRichiesta_;
  // Preparations and requests one at a time, in order: a request owns the
  // helper's end of the pair until its answer.
  fondamenta::LucchettoFifo turno_;
  std::mutex m_;  // the ready helper, its end of the pair and the models it was started on
  std::shared_ptr<piattaforma::ProcessoFiglio> processo_;
  int canale_ = -1;
  std::optional<std::filesystem::path> cartella_;
};

}  // namespace nucleo
