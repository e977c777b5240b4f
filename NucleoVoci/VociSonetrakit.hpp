#pragma once
// The meetings' speaker recogniser over the speech package's offline diarizer:
// one diarizer for whole recordings and one for voice prints of short buffers,
// each prepared once (a failed preparation is tried again by the next call) and
// each used by one job at a time.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Fondamenta/Osservabile.hpp"
#include "Nucleo/Motori/UnaAllaVolta.hpp"
#include "Nucleo/TrascrittoreRiunione/RiconosciVoci.hpp"
#include "NucleoVoci/SorgentePCM16.hpp"
#include "Sonetrakit/Diarizer/DiarizerTypes.hpp"
#include "Sonetrakit/OfflineDiarization/OfflineDiarizerTypes.hpp"

namespace nucleo {

// What the adapter uses of the package's offline diarizer manager.
class DiarizzatoreOffline {
 public:
  virtual ~DiarizzatoreOffline() = default;
  // Loads (and where the package does so, fetches) the models of the folder.
  virtual fondamenta::Compito<void> prepareModels(std::filesystem::path cartella) = 0;
  // prepareDiarization then finalizeDiarization of one recording.
  virtual fondamenta::Compito<sonetrakit::DiarizationResult> diarize(
      std::shared_ptr<const sonetrakit::AudioSampleSource> sorgente) = 0;
  // One print per span (seconds), in order.
  virtual fondamenta::Compito<std::vector<std::vector<float>>> embedSpans(
      std::shared_ptr<const sonetrakit::AudioSampleSource> sorgente, std::vector<std::pair<double, double>> tratti) = 0;
};

class VociSonetrakit : public RiconosciVoci, public std::enable_shared_from_this<VociSonetrakit> {
 public:
  using Fabbrica = std::function<std::unique_ptr<DiarizzatoreOffline>(const sonetrakit::OfflineDiarizerConfig&)>;
  using Sorgenti = std::function<SorgenteAudio(const std::filesystem::path&)>;

  static constexpr const char* kModello = "sonetrakit-community-1@df2625a";
  // The repository's sub-folder and the files that must all be there.
  static constexpr const char* kSottocartella = "speaker-diarization";
  static const std::vector<std::string>& fileModelli();

  // $XDG_DATA_HOME/Velanto/modelli/voci.
  static std::filesystem::path cartellaPredefinita();
  static sonetrakit::OfflineDiarizerConfig configurazione(std::optional<double> sogliaGruppi);
  // The package's offline diarizer manager run by the speaker helper, where the
  // model runtime is held as the speech service is; models missing from the
  // folder come through the package's hub road here, checked by their files,
  // and load in the helper only.
  static Fabbrica fabbricaPredefinita();
  // Whether the folder holds all the bundles.
  static bool presentiIn(const std::filesystem::path& cartella);

  static std::shared_ptr<VociSonetrakit> crea(std::filesystem::path cartella = cartellaPredefinita(),
                                              std::optional<double> sogliaGruppi = std::nullopt,
                                              Fabbrica fabbrica = fabbricaPredefinita(),
                                              Sorgenti sorgenti = sorgenteAudio);

  bool modelliPresenti() const;
  fondamenta::Compito<void> prepara();

  // Why speakers cannot be recognised on this system (no Linux form of the
  // models, no runtime to run them); none while they may be. Learnt from a
  // preparation the platform refused; a later launch asks again.
  std::optional<std::string> nonDisponibile() const;
  // Why speakers are not recognised now, in the user's words with what to do:
  // nonDisponibile(), else why the last preparation failed (the hub not
  // reached, a failed download, the helper gone); none once one succeeded.
  std::optional<std::string> senzaVoci() const;
  // At launch: with the models in the folder nothing is loaded until needed;
  // without them one preparation fetches them where the hub has them. Gives
  // nonDisponibile() afterwards; other failures (no network) leave it unknown.
  fondamenta::Compito<std::optional<std::string>> verifica();
  // `f` runs once for each change of senzaVoci() (the launch's check, or a
  // later preparation that finds the models or is refused), on the thread that
  // made the change; never when a preparation left the answer as it was.
  [[nodiscard]] fondamenta::Sottoscrizione seguiDisponibilita(std::function<void()> f);

  std::string modello() const override { return kModello; }
  fondamenta::Compito<cervello::VociCanale> riconosci(std::filesystem::path registrazione) override;
  fondamenta::Compito<std::optional<std::vector<float>>> impronta(std::vector<float> campioni) override;
  fondamenta::Compito<std::vector<std::optional<std::vector<float>>>> impronte(
      std::filesystem::path registrazione, std::vector<std::pair<double, double>> tratti) override;

  // Turns in start order with voices numbered by first appearance, the database's
  // prints of those voices, and the given per-turn prints.
  static cervello::VociCanale vociDelCanale(const sonetrakit::DiarizationResult& risultato,
                                            const std::vector<std::optional<std::vector<float>>>& perTurno);

 private:
  VociSonetrakit(std::filesystem::path cartella, std::optional<double> sogliaGruppi, Fabbrica fabbrica,
                 Sorgenti sorgenti);
  fondamenta::Compito<void> carica(bool perRiunioni);

  const std::filesystem::path cartella_;
  const std::optional<double> sogliaGruppi_;
  const Fabbrica fabbrica_;
  const Sorgenti sorgenti_;
  std::shared_ptr<DiarizzatoreOffline> diarizzatore(bool perRiunioni) const;

  mutable std::mutex m_;  // the two prepared diarizers and the reason
  std::optional<std::string> nonDisponibile_;
  std::optional<std::string> ostacolo_;
  fondamenta::Segnale<> disponibilita_;
  std::shared_ptr<DiarizzatoreOffline> riunioni_;
  std::shared_ptr<DiarizzatoreOffline> diarizzatoreImpronte_;
  UnaVolta preparaRiunioni_;
  UnaVolta preparaImpronte_;
  Fila filaRiunioni_;
  Fila filaImpronte_;
};

}  // namespace nucleo
