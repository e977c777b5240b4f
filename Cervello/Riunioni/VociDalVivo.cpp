/*
 * Gives microphone segments a voice number one at a time, comparing each normalised embedding with
 * the user's print and with a running sum per voice. Slot 0 is the user or, without a print, the
 * first speaker heard; higher slots are added as new voices are confirmed. Deciding and applying
 * are separate steps: the decision may park a vector or list ids to relabel, but the sums and the
 * last voice change only when it yields a voice. The live path and the offline regrouping share
 * both steps, and the state can be saved and restored between segments.
 */
#include "Cervello/Riunioni/VociDalVivo.hpp"

#include <bit>
#include <cmath>
#include <map>

#include <nlohmann/json.hpp>

#include "Cervello/Riunioni/StatoInBit.hpp"

namespace cervello {

namespace {

// Bounds on a restored state, checked before its vectors are converted.
constexpr std::size_t kMassimoSommeVivo = 65536;
constexpr std::size_t kMassimoCortiVivo = 65536;
constexpr double kVoceValidaVivo = 3.0;

// A NaN or infinite pattern is refused here because it would spread through the running sums and
// spoil later comparisons.
std::vector<float> floatVivo(const std::vector<std::uint32_t>& u) {
  std::vector<float> v;
  v.reserve(u.size());
  for (auto b : u) {
    const float x = std::bit_cast<float>(b);
    if (!std::isfinite(x)) throw VociDalVivo::StatoNonValido();
    v.push_back(x);
  }
  return v;
}

}  // namespace

VociDalVivo::Regole VociDalVivo::Regole::perModello(std::string_view modello) {
  // The last value equals sogliaMia, so while no other voice exists a long segment scoring from
  // 0.25 to just under 0.45 against the print goes to regolaCorti. The default rules leave it
  // unset, and such a segment keeps the last voice.
  if (modello == ImprontaVoce::modelloEres2net) return Regole{1.0, 2.0, 0.35, 0.25, 0.15, 0.45, 0.45};
  return Regole{};
}

VociDalVivo::VociDalVivo() : VociDalVivo(Regole{}) {}

VociDalVivo::VociDalVivo(Regole regole) : regole_(regole) {}

VociDalVivo::VociDalVivo(const Stato& s, Regole regole) : regole_(regole) {
  if (s.somme.empty() || s.somme.size() > kMassimoSommeVivo || s.ultima < 0 ||
      s.ultima >= static_cast<long long>(s.somme.size()) || s.corti.size() > kMassimoCortiVivo)
    throw StatoNonValido();
  // The member starts with one empty slot; left in place, it would shift each restored voice up by
  // one.
  somme_.clear();
  for (const auto& somma : s.somme) somme_.push_back(floatVivo(somma));
  ultima_ = s.ultima;
  if (s.candidato) candidato_ = floatVivo(*s.candidato);
  for (const auto& c : s.corti) corti_.push_back({c.id, floatVivo(c.vettore)});
}

VociDalVivo::Stato VociDalVivo::stato() const {
  Stato s;
  for (const auto& somma : somme_) s.somme.push_back(statoInBit::bit(somma));
  s.ultima = ultima_;
  if (candidato_) s.candidato = statoInBit::bit(*candidato_);
  for (const auto& c : corti_) s.corti.push_back({c.id, statoInBit::bit(c.vettore)});
  return s;
}

std::string VociDalVivo::Stato::json() const {
  nlohmann::json corte = nlohmann::json::array();
  for (const auto& c : corti) corte.push_back({{"id", c.id}, {"vettore", c.vettore}});
  nlohmann::json j{{"somme", somme}, {"ultima", ultima}, {"corti", std::move(corte)}};
  if (candidato) j["candidato"] = *candidato;
  return j.dump();
}

VociDalVivo::Stato VociDalVivo::Stato::daJSON(std::string_view testo) {
  try {
    const auto j = nlohmann::json::parse(testo);
    Stato s;
    const auto& somme = j.at("somme");
    if (!somme.is_array()) throw StatoNonValido();
    for (const auto& x : somme) s.somme.push_back(statoInBit::lista<StatoNonValido>(x));
    if (!j.at("ultima").is_number_integer()) throw StatoNonValido();
    // operator[] on a const object needs an existing key, which the at() above has already proved.
    s.ultima = j["ultima"].get<long long>();
    if (j.contains("candidato")) s.candidato = statoInBit::lista<StatoNonValido>(j["candidato"]);
    const auto& corti = j.at("corti");
    if (!corti.is_array()) throw StatoNonValido();
    for (const auto& c : corti) {
      if (!c.at("id").is_number_integer()) throw StatoNonValido();
      s.corti.push_back({c["id"].get<long long>(), statoInBit::lista<StatoNonValido>(c.at("vettore"))});
    }
    return s;
  } catch (const StatoNonValido&) {
    throw;
  } catch (const std::exception&) {
    throw StatoNonValido();
  }
}

std::vector<float> VociDalVivo::normalizzato(const std::vector<float>& v) {
  float somma = 0;
  for (float x : v) somma += x * x;
  if (!(somma > 0)) return v;
  const float radice = std::sqrt(somma);
  std::vector<float> uscita(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) uscita[i] = v[i] / radice;
  return uscita;
}

long long VociDalVivo::fonda() { return static_cast<long long>(somme_.size()); }

// A further voice needs two similar long segments. The first waits as candidate; a similar second
// founds the voice, a different one takes its place. Segments matched to a known voice in between
// leave the candidate alone.
std::optional<long long> VociDalVivo::regolaCandidato(const std::vector<float>& v) {
  if (!candidato_) {
    candidato_ = v;
    return std::nullopt;
  }
  if (VociRiunione::coseno(v, *candidato_) >= regole_.sogliaStessa) {
    candidato_.reset();
    return fonda();
  }
  candidato_ = v;
  return std::nullopt;
}

std::optional<long long> VociDalVivo::regolaCorti(const std::vector<float>& v, long long id, bool lungo,
                                                  bool fondaSubito) {
  const auto somiglia = [&](const TrattoCorto& c) {
    // Same outcome as a cosine of 0, the value coseno gives for vectors that cannot be compared.
    if (c.vettore.empty() || c.vettore.size() != v.size()) return regole_.sogliaStessa <= 0;
    return VociRiunione::coseno(c.vettore, v) >= regole_.sogliaStessa;
  };
  const bool trovato = std::any_of(corti_.begin(), corti_.end(), somiglia);
  if (!(fondaSubito && lungo) && !trovato) {
    corti_.push_back({id, v});
    return std::nullopt;
  }
  // All parked ids are relabelled with the new voice, not just the one that matched.
  for (const auto& c : corti_) rivisti_.push_back(c.id);
  corti_.clear();
  return fonda();
}

// Returns a slot, the current slot count for a new voice, or nothing to keep the last voice. With
// default rules and no other voice yet, a 3 s segment scoring 0.6 against the print is the user,
// 0.4 keeps the last voice, and 0.1 founds slot 1.
std::optional<long long> VociDalVivo::decidi(const std::vector<float>& v, const std::optional<ImprontaVoce>& impronta,
                                             long long id, double durata) {
  const bool lungo = durata >= regole_.durataVoceNuova;
  std::optional<double> s;
  if (impronta) {
    s = VociRiunione::coseno(v, impronta->vettore);
    if (*s >= regole_.sogliaMia) return 0;
  } else if (somme_[0].empty()) {
    return 0;
  }
  std::optional<long long> migliore;
  double punteggio = 0;
  // With a print, slot 0 is left out: the print has already ruled the user out.
  for (std::size_t k = impronta ? 1 : 0; k < somme_.size(); ++k) {
    if (somme_[k].empty()) continue;
    const double c = VociRiunione::coseno(v, somme_[k]);
    if (!migliore || c > punteggio) {
      migliore = static_cast<long long>(k);
      punteggio = c;
    }
  }
  if (migliore && punteggio >= regole_.sogliaStessa) return migliore;
  bool altri = false;
  for (std::size_t k = 1; k < somme_.size(); ++k) altri = altri || !somme_[k].empty();
  if (impronta) {
    const double T = lungo ? regole_.sogliaAltro : regole_.sogliaAltroCorto;
    if (*s < T) {
      if (altri && lungo) return regolaCandidato(v);
      // Too short to found a voice but clearly not the user, so it goes to the nearest other voice
      // even below sogliaStessa.
      if (altri) return migliore;
      return regolaCorti(v, id, lungo, true);
    }
    if (!lungo || altri) return std::nullopt;
    if (regole_.sogliaAltroTorna && *s < *regole_.sogliaAltroTorna) return regolaCorti(v, id, lungo, false);
    return std::nullopt;
  }
  if (!lungo) return std::nullopt;
  if (altri) return regolaCandidato(v);
  return regolaCorti(v, id, lungo, true);
}

// k is at most the slot count, and equality appends a slot. Sums need no averaging because the
// cosine ignores length. A sum of another size, such as an empty slot, is replaced.
void VociDalVivo::applicaDecisione(long long k, const std::vector<float>& v) {
  if (k == static_cast<long long>(somme_.size())) somme_.emplace_back();
  auto& somma = somme_[static_cast<std::size_t>(k)];
  if (somma.size() == v.size()) {
    for (std::size_t i = 0; i < v.size(); ++i) somma[i] += v[i];
  } else {
    somma = v;
  }
  ultima_ = k;
}

long long VociDalVivo::assegna(const std::optional<std::vector<float>>& embedding,
                               const std::optional<ImprontaVoce>& impronta, long long id, double durata) {
  rivisti_.clear();
  if (!embedding || embedding->empty() || durata < regole_.durataMinima) return ultima_;
  const auto v = normalizzato(*embedding);
  const auto k = decidi(v, impronta, id, durata);
  if (!k) return ultima_;
  applicaDecisione(*k, v);
  return *k;
}

std::optional<VociCanale> VociDalVivo::raggruppa(const std::vector<TrattoScritto>& tratti,
                                                 const std::optional<ImprontaVoce>& impronta, const Regole& regole) {
  VociDalVivo t(regole);
  std::vector<long long> voce(tratti.size(), 0);
  // Follows the same steps as assegna, with the position in tratti as id, so the revised ids index
  // voce directly.
  for (std::size_t i = 0; i < tratti.size(); ++i) {
    const double d = tratti[i].a - tratti[i].da;
    t.rivisti_.clear();
    if (!tratti[i].vettore || tratti[i].vettore->empty() || d < regole.durataMinima) {
      voce[i] = t.ultima_;
    } else {
      const auto v = normalizzato(*tratti[i].vettore);
      const auto k = t.decidi(v, impronta, static_cast<long long>(i), d);
      if (k) t.applicaDecisione(*k, v);
      voce[i] = k.value_or(t.ultima_);
    }
    for (long long r : t.rivisti_) voce[static_cast<std::size_t>(r)] = voce[i];
  }
  std::map<long long, double> durate;
  std::map<long long, std::vector<float>> centroidi;
  VociCanale uscita;
  for (std::size_t i = 0; i < tratti.size(); ++i) {
    durate[voce[i]] += tratti[i].a - tratti[i].da;
    if (!tratti[i].vettore || tratti[i].vettore->empty()) continue;
    // Keyed by position, which matches the order of turni below; trovaMia relies on this.
    uscita.impronteTurni[static_cast<long long>(i)] = *tratti[i].vettore;
    const auto n = normalizzato(*tratti[i].vettore);
    auto& c = centroidi[voce[i]];
    if (c.empty()) {
      c = n;
    } else {
      const auto m = std::min(c.size(), n.size());
      c.resize(m);
      for (std::size_t k = 0; k < m; ++k) c[k] += n[k];
    }
  }
  // Totals of 10 s and 2.5 s leave one voice that reaches 3 s, so the channel is not divided.
  if (std::count_if(durate.begin(), durate.end(), [](const auto& d) { return d.second >= kVoceValidaVivo; }) < 2)
    return std::nullopt;
  for (std::size_t i = 0; i < tratti.size(); ++i) uscita.turni.push_back({tratti[i].da, tratti[i].a, voce[i]});
  for (auto& [v, c] : centroidi) uscita.impronte[v] = normalizzato(c);
  return uscita;
}

}  // namespace cervello
