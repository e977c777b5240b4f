#include "Cervello/Formattazione/Protezione.hpp"

#include "Fondamenta/Testo/Numeri.hpp"
#include "Fondamenta/Testo/Schema.hpp"

namespace cervello::Regole {

namespace ft = fondamenta::testo;
using ft::Opzioni;

namespace {
FONDAMENTA_SCHEMA_FISSO(schemaProtetto, "```.*?```|`[^`\\n]+`|\\b(?:https?|ftp)://\\S+|\\bwww\\.\\S+",
                        Opzioni::senzaMaiuscole | Opzioni::puntoTutto);
FONDAMENTA_SCHEMA_FISSO(schemaEmail, "[\\p{L}\\p{N}._%+-]+@[\\p{L}\\p{N}.-]+\\.[\\p{L}]{2,}");
FONDAMENTA_SCHEMA_FISSO(schemaSegnaposto, "\uE000(\\d+)\uE001");

std::string salva(std::string_view testo, const ft::Schema& schema, std::vector<std::string>& pezzi) {
  return schema.sostituisciCon(testo, [&pezzi](const ft::Corrispondenza& m) {
    std::string segnaposto = "\uE000" + std::to_string(pezzi.size()) + "\uE001";
    pezzi.emplace_back(m.testo());
    return segnaposto;
  });
}
}  // namespace

Protetto proteggi(std::string_view testo, bool conEmail) {
  Protetto p;
  p.testo = salva(testo, schemaProtetto(), p.pezzi);
  if (conEmail) p.testo = salva(p.testo, schemaEmail(), p.pezzi);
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
