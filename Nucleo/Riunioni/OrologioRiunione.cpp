/*
 * Turns host times into 16 kHz sample counts with pauses subtracted. pausa records when a pause
 * began and riprendi folds its length into the total; campioni reads both under the same mutex, so
 * it never sees a half-made change.
 */
#include "Nucleo/Riunioni/OrologioRiunione.hpp"

#include "Fondamenta/Asincrono/Tempo.hpp"

namespace nucleo {

namespace {
// Host ticks are nanoseconds here: the ratio to nanoseconds is 1.
constexpr double kRapporto = 1.0;
}  // namespace

std::uint64_t OrologioRiunione::tempoOspite() {
  const auto t = fondamenta::orologioAvvio().adesso().t.count();
  return t < 0 ? 0 : static_cast<std::uint64_t>(t);
}

OrologioRiunione::OrologioRiunione(std::uint64_t inizio) { stato_.inizio = inizio; }

std::int64_t OrologioRiunione::campioni(std::uint64_t t) const {
  std::int64_t netti = 0;
  {
    std::lock_guard l(m_);
    // While a pause runs, this grows as fast as t does, so the count stays frozen at the pause's
    // start.
    const std::uint64_t inCorso = stato_.inPausaDa && t > *stato_.inPausaDa ? t - *stato_.inPausaDa : 0;
    // Start 0, t at 3 s and 1 s paused leave 2,000,000,000 ns, hence 32000 samples. A t just
    // before the start wraps in the unsigned subtraction, reads as negative once signed, and gives
    // 0 below.
    netti = static_cast<std::int64_t>(t - stato_.inizio) - static_cast<std::int64_t>(stato_.pausa + inCorso);
  }
  if (netti <= 0) return 0;
  const auto nano = static_cast<std::int64_t>(static_cast<double>(netti) * kRapporto);
  return static_cast<std::int64_t>(static_cast<double>(nano) * 16000.0 / 1'000'000'000.0);
}

std::int64_t OrologioRiunione::campioniOra() const { return campioni(tempoOspite()); }

double OrologioRiunione::secondiTrascorsi() const { return static_cast<double>(campioniOra()) / 16000.0; }

bool OrologioRiunione::inPausa() const {
  std::lock_guard l(m_);
  return stato_.inPausaDa.has_value();
}

void OrologioRiunione::pausa(std::uint64_t t) {
  std::lock_guard l(m_);
  if (!stato_.inPausaDa) stato_.inPausaDa = t;
}

double OrologioRiunione::riprendi(std::uint64_t t) {
  std::lock_guard l(m_);
  if (!stato_.inPausaDa) return 0;
  // An end earlier than the pause's start counts as 0; the unsigned difference would wrap to a
  // huge pause.
  const std::uint64_t d = t >= *stato_.inPausaDa ? t - *stato_.inPausaDa : 0;
  stato_.pausa += d;
  stato_.inPausaDa.reset();
  return static_cast<double>(d) * kRapporto / 1'000'000'000.0;
}

}  // namespace nucleo
