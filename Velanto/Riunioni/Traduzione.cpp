/*
 * Chooses the text and tone of each translation cell, and the columns and sizes around it. The
 * functions keep no state: the meeting and the ordered column list come in with each call, and the
 * first column is the fallback for speech whose language has no column.
 */
#include "Velanto/Riunioni/Traduzione.hpp"

#include <algorithm>

#include "Cervello/Riunioni/Lingue.hpp"

namespace velanto::traduzione {

namespace {
bool traIn(const std::vector<std::string>& v, const std::string& x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}
}  // namespace

// Tried in order: the spoken text in its own language, a stored translation, the spoken text
// standing in under the first column, then a bare "…".
Cella testoCella(const cervello::Riunione& r, const cervello::RigaTrascrizione& riga, const std::string& c,
                 const std::vector<std::string>& colonne) {
  const auto& s = riga.segmento;
  if (s.lingua && *s.lingua == c) return {s.testo, Tono::primario, false};
  std::string t;
  if (s.traduzioni)
    if (auto it = s.traduzioni->find(c); it != s.traduzioni->end()) t = it->second;
  if (!t.empty()) {
    // A line can cover several segments, and its translation is complete once each is either
    // spoken in `c` or has an entry for it. With two of three ready, the text gets " …" and the
    // secondary tone. An index outside the meeting counts as not ready.
    const bool completa = std::all_of(riga.indici.begin(), riga.indici.end(), [&](int i) {
      if (i < 0 || i >= int(r.segmenti.size())) return false;
      const auto& x = r.segmenti[std::size_t(i)];
      return (x.lingua && *x.lingua == c) || (x.traduzioni && x.traduzioni->count(c));
    });
    if (completa) return {t, Tono::primario, false};
    return {t + " …", Tono::secondario, false};
  }
  // An unknown language becomes an empty code, which normally matches no column, so that line
  // shows here too.
  if (!colonne.empty() && c == colonne.front() && !traIn(colonne, s.lingua.value_or("")))
    return {s.testo, Tono::secondario, true};
  return {"…", Tono::terziario, false};
}

double piuPiccolo(double dimensione) { return std::max(dimensione - 2, 12.0); }
double piuGrande(double dimensione) { return std::min(dimensione + 2, 34.0); }

std::optional<std::string> linguaAltri(const cervello::Riunione& r) {
  const auto l = r.linguaDelCanale(cervello::Canale::altri);
  return l.fissata ? l.fissata : l.lingua;
}

std::optional<std::size_t> colonnaSorgente(const std::optional<std::string>& lingua,
                                           const std::vector<std::string>& colonne) {
  if (colonne.empty()) return std::nullopt;
  if (lingua)
    if (auto it = std::find(colonne.begin(), colonne.end(), *lingua); it != colonne.end())
      return std::size_t(it - colonne.begin());
  return 0;
}

std::vector<std::string> codiciLiberi(const std::vector<std::string>& colonne) {
  std::vector<std::string> v;
  for (const auto& c : cervello::Lingue::codici())
    if (!traIn(colonne, c)) v.push_back(c);
  return v;
}

}  // namespace velanto::traduzione
