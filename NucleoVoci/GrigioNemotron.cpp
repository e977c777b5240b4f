/*
 * Turns live audio into text with one recogniser stream per channel. Samples enter through
 * aggiungi, which finds the channel's stream or builds one, while testoDa reads the stream's token
 * timings and joins the recent ones into text. The mutex guards the stream map and the shared
 * models; it is held for short lookups and updates and released before each wait. What was read
 * under the lock may therefore have changed after a wait. fermaTutti cleans up the streams and
 * lets go of the models, so the next aggiungi starts from nothing.
 */
#include "NucleoVoci/GrigioNemotron.hpp"

#include <optional>

namespace nucleo {

namespace {

using Manager = sonetrakit::StreamingNemotronMultilingualAsrManager;

class FlussoPacchetto : public FlussoMultilingue {
 public:
  fondamenta::Compito<void> attachSharedModels(Modelli modelli) override {
    manager_.attachSharedModels(*modelli);
    co_return;
  }
  fondamenta::Compito<void> setLanguage(std::string locale) override {
    locale_ = std::move(locale);
    co_return;
  }
  fondamenta::Compito<void> processSamples(std::vector<float>) override {
    Manager::loadSharedModels(std::filesystem::path{});
    co_return;
  }
  std::vector<sonetrakit::TokenTiming> tokenTimings() const override { return manager_.accumulatedTokenTimings; }
  // Also empties the accumulated ids and timings, so tokenTimings() gives back none of the old
  // tokens after this.
  fondamenta::Compito<void> cleanup() override {
    manager_.resetModelStates();
    manager_.accumulatedTokenIds.clear();
    manager_.accumulatedTokenTimings.clear();
    co_return;
  }

 private:
  Manager manager_;
  std::string locale_;
};

class RecognitorePacchetto : public RecognitoreMultilingue {
 public:
  fondamenta::Compito<FlussoMultilingue::Modelli> loadSharedModels(std::filesystem::path cartella) override {
    co_return std::make_shared<const Manager::SharedModels>(Manager::loadSharedModels(cartella));
  }
  std::unique_ptr<FlussoMultilingue> nuovo() override { return std::make_unique<FlussoPacchetto>(); }
};

}  // namespace

std::shared_ptr<RecognitoreMultilingue> GrigioNemotron::recognitorePredefinito() {
  return std::make_shared<RecognitorePacchetto>();
}

// Built on the first call and shared by reference afterwards. Keys match exactly: "it" is found,
// "it-IT" is not.
const std::map<std::string, std::string>& GrigioNemotron::lingue() {
  static const std::map<std::string, std::string> tabella{{"it", "it-IT"}, {"en", "en-US"}, {"es", "es-ES"},
                                                          {"fr", "fr-FR"}, {"de", "de-DE"}, {"pt", "pt-BR"}};
  return tabella;
}

GrigioNemotron::GrigioNemotron(ModelloGrigio modello, std::shared_ptr<RecognitoreMultilingue> recognitore,
                               bool architetturaAdatta)
    : modello_(std::move(modello)), recognitore_(std::move(recognitore)), architetturaAdatta_(architetturaAdatta) {}

bool GrigioNemotron::supportaLingua(const std::string& codice) const { return lingue().contains(codice); }

// The flag is tested first, so an unsuitable machine does not touch the disk. The model is looked
// up again at each call, so a download that ended meanwhile is noticed.
bool GrigioNemotron::pronto() const { return architetturaAdatta_ && modello_.installato(); }

fondamenta::Compito<void> GrigioNemotron::aggiungi(std::vector<float> campioni, cervello::Canale canale,
                                                   std::string lingua) {
  // A language outside the table is ignored without an error, and the samples are dropped.
  const auto locale = lingue().find(lingua);
  if (locale == lingue().end()) co_return;
  std::shared_ptr<FlussoMultilingue> motore;
  std::shared_ptr<FlussoMultilingue> vecchio;
  {
    // Three outcomes: same language, motore is set and reused; other language, vecchio is set and
    // must be cleaned up; no stream yet, both stay null.
    std::lock_guard l(m_);
    auto it = flussi_.find(canale);
    if (it != flussi_.end() && it->second.lingua == lingua) motore = it->second.motore;
    else if (it != flussi_.end()) vecchio = it->second.motore;
  }
  if (!motore) {
    if (vecchio) co_await vecchio->cleanup();
    FlussoMultilingue::Modelli modelli;
    {
      // The old entry goes before the new stream is built: if a later step throws, the channel has
      // no stream and the next call builds one afresh.
      std::lock_guard l(m_);
      flussi_.erase(canale);
      modelli = condivisi_;
    }
    // The first stream pays for the loading, later ones reuse condivisi_. When loading throws,
    // condivisi_ stays empty and the next call tries again.
    if (!modelli) {
      modelli = co_await recognitore_->loadSharedModels(modello_.cartella());
      std::lock_guard l(m_);
      condivisi_ = modelli;
    }
    std::shared_ptr<FlussoMultilingue> nuovo = recognitore_->nuovo();
    co_await nuovo->attachSharedModels(modelli);
    co_await nuovo->setLanguage(locale->second);
    {
      // Entered in the map only once it has its models and locale, so testoDa cannot find a
      // half-prepared stream.
      std::lock_guard l(m_);
      flussi_[canale] = Flusso{nuovo, lingua};
    }
    motore = std::move(nuovo);
  }
  // An empty block still gets this far, which prepares the stream without feeding it.
  if (!campioni.empty()) co_await motore->processSamples(std::move(campioni));
}

std::pair<std::string, double> GrigioNemotron::testoDaTempi(const std::vector<sonetrakit::TokenTiming>& tempi,
                                                           double da) {
  // Relies on tokens ordered by end time: everything after the first match is taken untested. With
  // da = 2.0 and ends 1.5, 2.0, 2.6, only the third token is used and 2.6 is returned; passing 2.6
  // next time skips it. With nothing new the end is 0.0, which is not a position to go on from.
  auto primo = std::find_if(tempi.begin(), tempi.end(), [da](const auto& t) { return t.endTime > da; });
  if (primo == tempi.end()) return {"", 0.0};
  std::vector<std::string> pezzi;
  for (auto it = primo; it != tempi.end(); ++it) pezzi.push_back(it->token);
  return {ModelloGrigio::unisciPezzi(pezzi), tempi.back().endTime};
}

fondamenta::Compito<std::pair<std::string, double>> GrigioNemotron::testoDa(cervello::Canale canale, double da) {
  std::shared_ptr<FlussoMultilingue> motore;
  {
    // The copied pointer keeps the stream alive even if aggiungi replaces it after the lock is
    // released.
    std::lock_guard l(m_);
    auto it = flussi_.find(canale);
    if (it != flussi_.end()) motore = it->second.motore;
  }
  if (!motore) co_return std::pair<std::string, double>{"", 0.0};
  co_return testoDaTempi(motore->tokenTimings(), da);
}

fondamenta::Compito<void> GrigioNemotron::fermaTutti() {
  // Pointers are copied out so that the clean-ups can be awaited without the lock. If one throws,
  // the map and the models stay as they were.
  std::vector<std::shared_ptr<FlussoMultilingue>> motori;
  {
    std::lock_guard l(m_);
    for (auto& [canale, flusso] : flussi_) motori.push_back(flusso.motore);
  }
  for (auto& motore : motori) co_await motore->cleanup();
  std::lock_guard l(m_);
  flussi_.clear();
  condivisi_.reset();
}

}  // namespace nucleo
