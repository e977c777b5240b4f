#include "Cervello/Formattazione/Protezione.hpp"

#include <algorithm>

#include "Fondamenta/Testo/Numeri.hpp"
#include "Fondamenta/Testo/Schema.hpp"

namespace cervello::Regole {

namespace ft = fondamenta::testo;
using ft::Opzioni;

namespace {
FONDAMENTA_SCHEMA_FISSO(schemaProtetto, "```.*?```|`[^`\\n]+`|\\b(?:https?|ftp)://\\S+|\\bwww\\.\\S+",
                        Opzioni::senzaMaiuscole | Opzioni::puntoTutto);
FONDAMENTA_SCHEMA_FISSO(schemaEmail, "^[\\p{L}\\p{N}._%+-]+@[\\p{L}\\p{N}.-]+\\.[\\p{L}]{2,}");
FONDAMENTA_SCHEMA_FISSO(schemaParteLocale, "[\\p{L}\\p{N}._%+-]+");
FONDAMENTA_SCHEMA_FISSO(schemaDominio, "[\\p{L}\\p{N}.-]+");
FONDAMENTA_SCHEMA_FISSO(schemaSegnaposto, "\uE000(\\d+)\uE001");

std::string salva(std::string_view testo, const ft::Schema& schema, std::vector<std::string>& pezzi) {
  return schema.sostituisciCon(testo, [&pezzi](const ft::Corrispondenza& m) {
    std::string segnaposto = "\uE000" + std::to_string(pezzi.size()) + "\uE001";
    pezzi.emplace_back(m.testo());
    return segnaposto;
  });
}

// The e-mail pattern "[\p{L}\p{N}._%+-]+@[\p{L}\p{N}.-]+\.[\p{L}]{2,}" applied left to
// right as a replace-all would, in linear time: every match holds one "@", starts
// at the run of local-part characters before it (or where the previous match
// ended) and ends inside the run of domain characters after it, so the pattern
// is tried once per "@", anchored, on that window only. Tried at every position
// of a long run, it would rescan the run each time.
std::string salvaEmail(std::string_view testo, std::vector<std::string>& pezzi) {
  if (testo.find('@') == std::string_view::npos) return std::string(testo);
  const ft::TestoUtf16 u(testo);
  std::vector<ft::Intervallo> locali, domini;
  for (const auto& m : schemaParteLocale().tutte(u)) locali.push_back(m.intervallo());
  for (const auto& m : schemaDominio().tutte(u)) domini.push_back(m.intervallo());
  std::string uscita;
  std::size_t copiato = 0, l = 0, d = 0;
  for (std::size_t at = testo.find('@'); at != std::string_view::npos; at = testo.find('@', at + 1)) {
    while (l < locali.size() && locali[l].fine < at) ++l;
    while (d < domini.size() && domini[d].inizio <= at) ++d;
    if (l == locali.size() || locali[l].fine != at || d == domini.size() || domini[d].inizio != at + 1) continue;
    const std::size_t inizio = std::max(locali[l].inizio, copiato);
    if (inizio >= at) continue;
    const auto finestra = testo.substr(inizio, domini[d].fine - inizio);
    auto m = schemaEmail().cerca(finestra);
    if (!m) continue;
    uscita.append(testo.substr(copiato, inizio - copiato));
    uscita += "\uE000" + std::to_string(pezzi.size()) + "\uE001";
    pezzi.emplace_back(m->testo());
    copiato = inizio + m->intervallo().fine;
    at = copiato - 1;
  }
  uscita.append(testo.substr(copiato));
  return uscita;
}
}  // namespace

Protetto proteggi(std::string_view testo, bool conEmail) {
  Protetto p;
  p.testo = salva(testo, schemaProtetto(), p.pezzi);
  if (conEmail) p.testo = salvaEmail(p.testo, p.pezzi);
  return p;
}

std::string ripristina(std::string_view testo, const std::vector<std::string>& pezzi) {
  if (pezzi.empty()) return std::string(testo);
  return schemaSegnaposto().sostituisciCon(testo, [&pezzi](const ft::Corrispondenza& m) {
    auto i = ft::leggiIntero<std::size_t>(m.testo(1));
    return i && *i < pezzi.size() ? pezzi[*i] : std::string(m.testo());
  });
}

}  // namespace cervello::Regole
