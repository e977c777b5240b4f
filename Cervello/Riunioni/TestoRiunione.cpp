/*
 * These helpers trim, split, join and replace UTF-8 text, with the white-space rules taken from
 * the `Fondamenta` library.
 */
#include "Cervello/Riunioni/TestoRiunione.hpp"

#include "Fondamenta/Testo/Proprieta.hpp"

namespace cervello::testoRiunione {

std::string rifilato(std::string_view s) {
  return std::string(fondamenta::testo::rifila(s, fondamenta::testo::Insieme::spaziEACapo));
}

std::vector<std::string> parti(std::string_view t, bool soloSpazio) {
  std::vector<std::string> uscita;
  std::string corrente;
  for (std::size_t i = 0; i < t.size();) {
    const auto b = static_cast<unsigned char>(t[i]);
    // The lead byte gives the length, so a multi-byte character is compared and copied whole;
    // 0xC3, for one, starts two bytes.
    const std::size_t l = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    const auto pezzo = t.substr(i, l);
    const bool separa = soloSpazio ? pezzo == " " : fondamenta::testo::eSpazio(fondamenta::testo::primoScalare(pezzo));
    if (separa) {
      if (!corrente.empty()) uscita.push_back(std::move(corrente));
      corrente.clear();
    } else {
      corrente += pezzo;
    }
    i += l;
  }
  if (!corrente.empty()) uscita.push_back(std::move(corrente));
  return uscita;
}

void unisciTraduzioni(std::optional<std::map<std::string, std::string>>& riga,
                      const std::optional<std::map<std::string, std::string>>& segmento) {
  if (!riga) {
    riga = segmento;
    return;
  }
  if (!segmento) return;
  for (const auto& [lingua, testo] : *segmento) {
    auto it = riga->find(lingua);
    // An empty text is stored for a new language but not appended to an existing one, where it
    // would leave a trailing blank.
    if (it == riga->end()) riga->emplace(lingua, testo);
    else if (!testo.empty()) it->second = it->second.empty() ? testo : it->second + " " + testo;
  }
}

// The views point into `appoggio`, which must outlive them unchanged. An empty text gives one
// empty line.
std::vector<std::string_view> righeSenzaRitorni(std::string_view testo, std::string& appoggio) {
  appoggio.clear();
  for (char c : testo)
    if (c != '\r') appoggio.push_back(c);
  std::vector<std::string_view> righe;
  std::string_view resto = appoggio;
  for (;;) {
    const auto p = resto.find('\n');
    righe.push_back(resto.substr(0, p));
    if (p == std::string_view::npos) break;
    resto.remove_prefix(p + 1);
  }
  return righe;
}

void sostituisciTutti(std::string& testo, std::string_view segno, std::string_view valore) {
  // The search resumes after the inserted value, so a `valore` that contains `segno` is not
  // replaced again. `segno` must not be empty.
  for (auto p = testo.find(segno); p != std::string::npos; p = testo.find(segno, p + valore.size()))
    testo.replace(p, segno.size(), valore);
}

}  // namespace cervello::testoRiunione
