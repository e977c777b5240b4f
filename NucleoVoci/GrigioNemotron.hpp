#pragma once
// The grey phrases of a recording meeting: one streaming recogniser per channel,
// all sharing one set of loaded models, their token timings turned into text.
// State is touched one call at a time; the recogniser's own waits run unlocked.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Cervello/Riunioni/Canale.hpp"
#include "Nucleo/TrascrittoreRiunione/RiconosciVoci.hpp"
#include "NucleoVoci/ModelloGrigio.hpp"
#include "Sonetrakit/Foundation/ASRTypes.hpp"
#include "Sonetrakit/Multilingual/StreamingNemotronMultilingualAsrManager.hpp"

namespace nucleo {

// What the adapter uses of one stream of the package's multilingual recogniser.
class FlussoMultilingue {
 public:
  using Modelli = std::shared_ptr<const sonetrakit::StreamingNemotronMultilingualAsrManager::SharedModels>;
  virtual ~FlussoMultilingue() = default;
  virtual fondamenta::Compito<void> attachSharedModels(Modelli modelli) = 0;
  virtual fondamenta::Compito<void> setLanguage(std::string locale) = 0;
  virtual fondamenta::Compito<void> processSamples(std::vector<float> campioni) = 0;
  virtual std::vector<sonetrakit::TokenTiming> tokenTimings() const = 0;
  virtual fondamenta::Compito<void> cleanup() = 0;
};

// Loads the shared models and makes new streams.
class RecognitoreMultilingue {
 public:
  virtual ~RecognitoreMultilingue() = default;
  virtual fondamenta::Compito<FlussoMultilingue::Modelli> loadSharedModels(std::filesystem::path cartella) = 0;
  virtual std::unique_ptr<FlussoMultilingue> nuovo() = 0;
};

class GrigioNemotron : public TrascriviAFlusso {
 public:
  // The package's recogniser; on this platform its models never load.
  static std::shared_ptr<RecognitoreMultilingue> recognitorePredefinito();
  // Two-letter codes to the recogniser's locales.
  static const std::map<std::string, std::string>& lingue();

  explicit GrigioNemotron(ModelloGrigio modello,
                          std::shared_ptr<RecognitoreMultilingue> recognitore = recognitorePredefinito(),
                          bool architetturaAdatta = ModelloGrigio::macAdatto());

  bool supportaLingua(const std::string& codice) const override;
  bool pronto() const override;
  fondamenta::Compito<void> aggiungi(std::vector<float> campioni, cervello::Canale canale,
                                     std::string lingua) override;
  fondamenta::Compito<std::pair<std::string, double>> testoDa(cervello::Canale canale, double da) override;
  fondamenta::Compito<void> fermaTutti() override;

  // The text from the first token ending strictly after `da`, and the last end.
  static std::pair<std::string, double> testoDaTempi(const std::vector<sonetrakit::TokenTiming>& tempi, double da);

 private:
  struct Flusso {
    std::shared_ptr<FlussoMultilingue> motore;
    std::string lingua;
  };

  const ModelloGrigio modello_;
  const std::shared_ptr<RecognitoreMultilingue> recognitore_;
  const bool architetturaAdatta_;
  std::mutex m_;
  FlussoMultilingue::Modelli condivisi_;
  std::map<cervello::Canale, Flusso> flussi_;
};

}  // namespace nucleo
