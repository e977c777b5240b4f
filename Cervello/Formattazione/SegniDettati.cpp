/*
 * Carries the record of dictated marks to and from JSON and hashes it. The templates scrivi and
 * leggi do the work for both json and ordered_json, so the two forms cannot differ, and the hash
 * takes in the same three fields that the defaulted equality compares.
 */
#include "Cervello/Formattazione/SegniDettati.hpp"

#include "Cervello/Formattazione/Codifica.hpp"
#include "Cervello/Formattazione/Hash.hpp"

namespace cervello {

const SegniDettati& SegniDettati::nessuno() {
  static const SegniDettati vuoto{};
  return vuoto;
}

namespace {
template <class J>
void scrivi(J& j, const SegniDettati& s) {
  j = J::object();
  j["segni"] = s.segni;
  j["puntoFinale"] = s.puntoFinale;
  // The key is written only when there is a value, so an absent one stays distinct from an empty
  // string.
  if (s.aCapoFinale) j["aCapoFinale"] = *s.aCapoFinale;
}
template <class J>
void leggi(const J& j, SegniDettati& s) {
  codifica::richiediOggetto(j);
  s.segni = codifica::opzionale<std::vector<std::string>>(j, "segni").value_or(std::vector<std::string>{});
  s.puntoFinale = codifica::opzionale<bool>(j, "puntoFinale").value_or(false);
  s.aCapoFinale = codifica::opzionale<std::string>(j, "aCapoFinale");
}
}  // namespace

void to_json(nlohmann::json& j, const SegniDettati& s) { scrivi(j, s); }
void to_json(nlohmann::ordered_json& j, const SegniDettati& s) { scrivi(j, s); }
void from_json(const nlohmann::json& j, SegniDettati& s) { leggi(j, s); }
void from_json(const nlohmann::ordered_json& j, SegniDettati& s) { leggi(j, s); }

}  // namespace cervello

std::size_t std::hash<cervello::SegniDettati>::operator()(const cervello::SegniDettati& s) const noexcept {
  cervello::Hash h;
  for (const auto& x : s.segni) h.aggiungi(x);
  // The count makes the length of the list part of the hash.
  h.aggiungi(s.segni.size());
  h.aggiungi(s.puntoFinale);
  h.aggiungi(s.aCapoFinale);
  return h.valore();
}
