/*
 * Samples wait in `resto_` until they fill a window; each full window becomes one loudness level,
 * is judged against a threshold drawn from recent levels and drives the state machine in
 * `registraLivello`. That method waits for voice, extends the open segment or closes it through
 * `chiudiA`, which queues it in `chiusi_` and feeds the levels after the cut back in. `aggiungi`
 * hands over the queue and `chiudi` ends the input. Positions are kept as absolute window indexes
 * and turned into samples only for the caller.
 */
#include "Cervello/Riunioni/TagliaTratti.hpp"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>

#include <nlohmann/json.hpp>

#include "Cervello/Riunioni/StatoInBit.hpp"

namespace cervello {

namespace {

constexpr double kCampioniTaglio = 16000.0;
constexpr std::int64_t kInizioMassimoTaglio = std::int64_t{1} << 44;
constexpr std::size_t kLivelliMassimiTaglio = std::size_t{1} << 20;

TagliaTratti::Parametri presetTaglio(double pausa, double minimo, double pausaLunga, double massimo) {
  TagliaTratti::Parametri p;
  p.pausa = pausa;
  p.minimo = minimo;
  p.pausaLunga = pausaLunga;
  p.massimo = massimo;
  return p;
}

}  // namespace

TagliaTratti::Parametri TagliaTratti::Parametri::standard() { return Parametri{}; }
// Durations become windows through `finestre`: with 1600 samples each, 0.45 s is 4.5 windows and
// counts as 5.
TagliaTratti::Parametri TagliaTratti::Parametri::dalVivo() { return presetTaglio(0.45, 1.0, 1.2, 8.0); }
TagliaTratti::Parametri TagliaTratti::Parametri::ridotti() { return presetTaglio(0.6, 3.0, 2.0, 12.0); }
TagliaTratti::Parametri TagliaTratti::Parametri::definitivi() { return presetTaglio(1.0, 15.0, 3.0, 25.0); }

// Asking for 10 s on the standard values gives `massimo` 10 and lowers `minimo` from 4 to 2.5.
// Not-a-number is tested first because `std::clamp` would let it through.
TagliaTratti::Parametri TagliaTratti::Parametri::conMassimo(double secondi) const {
  Parametri p = *this;
  p.massimo = std::isnan(secondi) ? 8.0 : std::clamp(secondi, 8.0, 25.0);
  p.minimo = std::min(minimo, p.massimo / 4);
  return p;
}

std::int64_t TagliaTratti::finestre(double secondi, int campioniFinestra) {
  const double n = std::round(secondi * kCampioniTaglio / campioniFinestra);
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(n));
}

TagliaTratti::TagliaTratti(Parametri parametri, std::int64_t inizioCampioni) : parametri_(parametri) {
  if (parametri.campioniFinestra <= 0) throw std::invalid_argument("finestra del tagliatore senza campioni");
  // Integer division drops a partial window: sample 4000 with windows of 1600 gives index 2, that
  // is sample 3200.
  inizio_ = inizioCampioni / parametri.campioniFinestra;
}

// All checks come before any copying. An index outside the stored levels would make `chiudiA`
// slice past the vectors, and a not-a-number level would break the sort in `soglia`.
TagliaTratti::TagliaTratti(const Stato& s, Parametri parametri) : parametri_(parametri) {
  if (parametri.campioniFinestra <= 0) throw StatoNonValido();
  const auto n = static_cast<std::int64_t>(s.livelli.size());
  const auto dentro = [&](const std::optional<std::int64_t>& w) { return !w || (*w >= s.inizio && *w < s.inizio + n); };
  const auto nan = [](std::uint32_t b) { return std::isnan(std::bit_cast<float>(b)); };
  if (s.inizio < 0 || s.inizio > kInizioMassimoTaglio || s.livelli.size() > kLivelliMassimiTaglio ||
      s.voce.size() != s.livelli.size() || s.recenti.size() > static_cast<std::size_t>(std::max(0, parametri.finestreRumore)) ||
      std::any_of(s.livelli.begin(), s.livelli.end(), nan) || std::any_of(s.recenti.begin(), s.recenti.end(), nan) ||
      !dentro(s.primaVoce) || !dentro(s.silenzioDa))
    throw StatoNonValido();
  inizio_ = s.inizio;
  for (auto b : s.livelli) livelli_.push_back(std::bit_cast<float>(b));
  voce_ = s.voce;
  primaVoce_ = s.primaVoce;
  silenzioDa_ = s.silenzioDa;
  for (auto b : s.recenti) recenti_.push_back(std::bit_cast<float>(b));
}

TagliaTratti::Stato TagliaTratti::stato() const {
  return Stato{inizio_, statoInBit::bit(livelli_), voce_, primaVoce_, silenzioDa_, statoInBit::bit(recenti_)};
}

std::string TagliaTratti::Stato::json() const {
  nlohmann::json j{{"inizio", inizio}, {"livelli", livelli}, {"voce", voce}, {"recenti", recenti}};
  if (primaVoce) j["primaVoce"] = *primaVoce;
  if (silenzioDa) j["silenzioDa"] = *silenzioDa;
  return j.dump();
}

// Checks the shape only; whether the indexes fit the levels is left to the constructor that takes
// a `Stato`. JSON errors are turned into `StatoNonValido`, so callers have one type to catch.
TagliaTratti::Stato TagliaTratti::Stato::daJSON(std::string_view testo) {
  try {
    const auto j = nlohmann::json::parse(testo);
    Stato s;
    const auto intero = [](const nlohmann::json& v) {
      if (!v.is_number_integer()) throw StatoNonValido();
      return v.get<std::int64_t>();
    };
    const auto lista = [](const nlohmann::json& v) { return statoInBit::lista<StatoNonValido>(v); };
    s.inizio = intero(j.at("inizio"));
    s.livelli = lista(j.at("livelli"));
    s.recenti = lista(j.at("recenti"));
    const auto& v = j.at("voce");
    if (!v.is_array()) throw StatoNonValido();
    for (const auto& x : v) {
      if (!x.is_boolean()) throw StatoNonValido();
      s.voce.push_back(x.get<bool>());
    }
    if (j.contains("primaVoce")) s.primaVoce = intero(j["primaVoce"]);
    if (j.contains("silenzioDa")) s.silenzioDa = intero(j["silenzioDa"]);
    return s;
  } catch (const StatoNonValido&) {
    throw;
  } catch (const std::exception&) {
    throw StatoNonValido();
  }
}

float TagliaTratti::livello(const float* f) const {
  // One double-precision loop serves both settings: there is no vector routine here.
  double somma = 0;
  for (int i = 0; i < parametri_.campioniFinestra; ++i) somma += static_cast<double>(f[i]) * f[i];
  return static_cast<float>(std::sqrt(somma / parametri_.campioniFinestra));
}

// With 300 levels and percentile 0.2 the index is 60; if that sorted level is 0.004, the candidate
// is 2.5 × 0.004 = 0.01, within the limits 0.005 and 0.02. The cap at n - 1 keeps a percentile of
// 1 inside the vector.
float TagliaTratti::soglia() const {
  const auto& p = parametri_;
  if (recenti_.empty()) return p.sogliaMinima;
  auto ordinati = recenti_;
  std::sort(ordinati.begin(), ordinati.end());
  const auto n = ordinati.size();
  const auto indice = std::min(n - 1, static_cast<std::size_t>(static_cast<double>(n) * p.percentileRumore));
  const float candidato = p.fattoreRumore * ordinati[indice];
  const float basso = p.sogliaMinima <= candidato ? candidato : p.sogliaMinima;
  return basso < p.sogliaMassima ? basso : p.sogliaMassima;
}

// The voiced windows need not be adjacent: 0.3 s asks for any three of the first `n` at 1600
// samples each. `n` must not exceed the size of `voce_`.
bool TagliaTratti::abbastanzaVoce(std::size_t n) const {
  const auto veri = std::count(voce_.begin(), voce_.begin() + static_cast<std::ptrdiff_t>(n), true);
  return veri >= W(parametri_.voceMinima);
}

double TagliaTratti::secondiDiVoce(std::size_t n) const {
  const auto veri = std::count(voce_.begin(), voce_.begin() + static_cast<std::ptrdiff_t>(n), true);
  return static_cast<double>(veri * parametri_.campioniFinestra) / kCampioniTaglio;
}

bool TagliaTratti::voceSufficiente() const { return primaVoce_.has_value() && abbastanzaVoce(voce_.size()); }

// With 1600-sample windows, 4000 samples give two levels and leave 800 for the next call.
std::vector<TagliaTratti::Tratto> TagliaTratti::aggiungi(std::span<const float> campioni) {
  resto_.insert(resto_.end(), campioni.begin(), campioni.end());
  const auto cf = static_cast<std::size_t>(parametri_.campioniFinestra);
  std::size_t preso = 0;
  while (resto_.size() - preso >= cf) {
    registraLivello(livello(resto_.data() + preso), true);
    preso += cf;
  }
  resto_.erase(resto_.begin(), resto_.begin() + static_cast<std::ptrdiff_t>(preso));
  return std::exchange(chiusi_, {});
}

void TagliaTratti::registraLivello(float livello, bool nuovo) {
  const auto& p = parametri_;
  // Levels replayed by `chiudiA` arrive with `nuovo` false: they have already entered the noise
  // history and would count twice.
  if (nuovo) {
    recenti_.push_back(livello);
    const auto massimo = static_cast<std::size_t>(std::max(0, p.finestreRumore));
    if (recenti_.size() > massimo) recenti_.erase(recenti_.begin(), recenti_.end() - static_cast<std::ptrdiff_t>(massimo));
  }
  const float s = soglia();
  const std::int64_t i = inizio_ + static_cast<std::int64_t>(livelli_.size());
  const bool voiced = livello > s;
  livelli_.push_back(livello);
  voce_.push_back(voiced);
  if (!primaVoce_) {
    if (voiced) {
      primaVoce_ = i;
      return;
    }
    // Before any voice only the last `margine` windows stay, three at 0.3 s, to become the lead-in
    // of the segment. `inizio_` moves on by the number dropped, so indexes stay absolute.
    const auto margine = static_cast<std::size_t>(W(p.margine));
    if (livelli_.size() > margine) {
      const auto via = static_cast<std::ptrdiff_t>(livelli_.size() - margine);
      livelli_.erase(livelli_.begin(), livelli_.begin() + via);
      voce_.erase(voce_.begin(), voce_.begin() + via);
      inizio_ += via;
    }
    return;
  }
  const auto L = static_cast<std::int64_t>(livelli_.size());
  if (voiced) {
    silenzioDa_.reset();
  } else {
    if (!silenzioDa_) silenzioDa_ = i;
    const std::int64_t J = i - *silenzioDa_ + 1;
    // With the standard values, 6 silent windows close a segment of at least 40 windows, while 20
    // close one of any length.
    if ((J >= W(p.pausa) && L >= W(p.minimo)) || J >= W(p.pausaLunga)) {
      // Silence from window 50 with J = 6 cuts at 53, leaving half the pause on either side.
      chiudiA(*silenzioDa_ + std::max<std::int64_t>(J, 2) / 2);
      return;
    }
  }
  if (L >= W(p.massimo)) chiudiA(taglioAlMassimo());
}

// 48000 samples are three seconds, 30 windows of 1600. Among equal levels the earliest wins, and
// the quietest window itself starts the next segment. The cut lies at least one window after
// `inizio_`, so the replay in `chiudiA` makes progress and ends.
std::int64_t TagliaTratti::taglioAlMassimo() const {
  const auto L = static_cast<std::int64_t>(livelli_.size());
  const auto w = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::round(48000.0 / parametri_.campioniFinestra)));
  const auto m = std::min(w, L - 1);
  std::int64_t migliore = L;
  float piuBasso = FLT_MAX;
  for (std::int64_t r = L - m; r <= L - 1; ++r) {
    if (livelli_[static_cast<std::size_t>(r)] < piuBasso) {
      piuBasso = livelli_[static_cast<std::size_t>(r)];
      migliore = r;
    }
  }
  return inizio_ + std::max<std::int64_t>(1, migliore);
}

void TagliaTratti::chiudiA(std::int64_t c) {
  const auto cf = parametri_.campioniFinestra;
  const auto n = static_cast<std::size_t>(c - inizio_);
  chiusi_.push_back(Tratto{inizio_ * cf, c * cf, abbastanzaVoce(n), secondiDiVoce(n)});
  // A copy is needed because the replay below refills `livelli_` and may itself call `chiudiA`.
  // Voice is judged anew with the current threshold, so a window's flag can change.
  std::vector<float> tenuti(livelli_.begin() + static_cast<std::ptrdiff_t>(n), livelli_.end());
  inizio_ = c;
  livelli_.clear();
  voce_.clear();
  primaVoce_.reset();
  silenzioDa_.reset();
  for (float l : tenuti) registraLivello(l, false);
}

// Unlike in `chiudiA`, the end counts samples that fill no window: start window 10, 25 levels and
// 800 samples over give 16000 to 56800. Those samples add nothing to the voiced time, and the
// noise history is kept.
std::optional<TagliaTratti::Tratto> TagliaTratti::chiudi() {
  const auto cf = parametri_.campioniFinestra;
  const std::int64_t E = inizio_ + static_cast<std::int64_t>(livelli_.size());
  const std::int64_t fine = E * cf + static_cast<std::int64_t>(resto_.size());
  std::optional<Tratto> t;
  if (primaVoce_ && inizio_ * cf < fine) t = Tratto{inizio_ * cf, fine, abbastanzaVoce(voce_.size()), secondiDiVoce(voce_.size())};
  inizio_ = E;
  livelli_.clear();
  voce_.clear();
  primaVoce_.reset();
  silenzioDa_.reset();
  return t;
}

}  // namespace cervello
