#include "Nucleo/Taccuino/NotaRapida.hpp"

#include "Fondamenta/Json.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"

namespace nucleo {

namespace {

// Byte length of the line break starting at `i`, 0 when none does.
std::size_t aCapoNota(std::string_view t, std::size_t i) {
  const auto c = static_cast<unsigned char>(t[i]);
  if (c >= 0x0A && c <= 0x0D) return 1;
  if (c == 0xC2 && i + 1 < t.size() && static_cast<unsigned char>(t[i + 1]) == 0x85) return 2;
  if (c == 0xE2 && i + 2 < t.size() && static_cast<unsigned char>(t[i + 1]) == 0x80 &&
      (static_cast<unsigned char>(t[i + 2]) == 0xA8 || static_cast<unsigned char>(t[i + 2]) == 0xA9))
    return 3;
  return 0;
}

// The first line holding at least one character, whatever breaks the lines.
std::string_view primaRigaNota(std::string_view testo) {
  std::size_t inizio = 0;
  for (std::size_t i = 0; i < testo.size();) {
    if (const auto n = aCapoNota(testo, i)) {
      if (i > inizio) return testo.substr(inizio, i - inizio);
      i += n;
      inizio = i;
    } else {
      ++i;
    }
  }
  return testo.substr(inizio);
}

}  // namespace

std::string NotaRapida::titolo() const {
  auto riga = fondamenta::testo::rifila(primaRigaNota(testo), fondamenta::testo::Insieme::spazi);
  if (riga.empty()) return fondamenta::tr("Nota senza titolo");
  return std::string(fondamenta::testo::prefissoCaratteri(riga, 80));
}

void to_json(nlohmann::json& j, const NotaRapida& n) {
  j = nlohmann::json::object();
  j["id"] = n.id;
  j["testo"] = n.testo;
  j["creata"] = n.creata;
  j["modificata"] = n.modificata;
}

void from_json(const nlohmann::json& j, NotaRapida& n) {
  using fondamenta::Json;
  if (!j.is_object()) throw fondamenta::ErroreJson("nota: non è un oggetto");
  n.id = Json::campo<fondamenta::Uuid>(j, "id");
  n.testo = Json::campo<std::string>(j, "testo");
  n.creata = Json::campo<std::chrono::system_clock::time_point>(j, "creata");
  n.modificata = Json::campo<std::chrono::system_clock::time_point>(j, "modificata");
}

}  // namespace nucleo
