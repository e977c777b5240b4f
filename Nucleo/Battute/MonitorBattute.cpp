/*
 * Counts key presses into a mutex-guarded tally that the platform's key handler writes and battute
 * copies out. avvia and ferma bracket the counting, and the tally is not reset between them, so a
 * new count needs a new object.
 */
#include "Nucleo/Battute/MonitorBattute.hpp"

#include "Fondamenta/Asincrono/Protetto.hpp"
#include "Piattaforma/Tastiera/EventiNostri.hpp"

namespace nucleo {

class MonitorBattute::Contatore {
 public:
  fondamenta::Protetto<Battute> stato;
};

MonitorBattute::MonitorBattute(std::shared_ptr<piattaforma::MonitorTasti> piattaforma)
    : piattaforma_(std::move(piattaforma)), contatore_(std::make_shared<Contatore>()) {}

// The owner stops the monitor first; a monitor left installed only counts into a
// counter nobody reads.
MonitorBattute::~MonitorBattute() = default;

const std::unordered_set<std::uint16_t>& MonitorBattute::tastiEsclusi() {
  static const std::unordered_set<std::uint16_t> s{36, 76};
  return s;
}

void MonitorBattute::avvia() {
  if (monitor_ || !piattaforma_) return;
  // The handler shares ownership of the counter and does not capture this, so a late press still
  // has a valid counter to write to.
  monitor_ = piattaforma_->installa([c = contatore_](const piattaforma::TastoPremuto& t) { registra(t, *c); });
}

void MonitorBattute::ferma() {
  if (monitor_ && piattaforma_) piattaforma_->rimuovi(*monitor_);
  monitor_.reset();
}

Battute MonitorBattute::battute() const {
  return contatore_->stato.con([](const Battute& b) { return b; });
}

void MonitorBattute::registra(const piattaforma::TastoPremuto& tasto, Contatore& contatore) {
  // Both tests must hold: a press flagged daXTest that inVolo does not claim still counts.
  if (tasto.daXTest && piattaforma::EventiNostri::inVolo(tasto.arrivo)) return;
  if (tastiEsclusi().count(tasto.codice)) return;
  const auto adesso = fondamenta::orologio().adesso();
  contatore.stato.con([&](Battute& b) {
    ++b.conteggio;
    b.ultima = adesso;
  });
}

}  // namespace nucleo
