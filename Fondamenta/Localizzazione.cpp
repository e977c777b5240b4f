/*
 * Translates Italian texts through an immutable catalogue that is replaced whole under a mutex.
 * Loading parses and filters a new map before publishing it, so a lookup sees either the old
 * catalogue or the new one, and malformed input leaves the old one in place.
 */
#include "Fondamenta/Localizzazione.hpp"

#include <cstdlib>

#include "Fondamenta/FileAtomico.hpp"
#include "Fondamenta/Json.hpp"

namespace fondamenta {

Localizzazione& Localizzazione::condivisa() {
  static Localizzazione l;
  return l;
}

void Localizzazione::carica(const std::filesystem::path& file, std::string_view lingua) {
  const auto testo = FileAtomico::leggiSePresente(file);
  if (!testo) return azzera();
  const auto radice = Json::analizza(*testo);
  if (!radice.is_object()) throw ErroreJson("Il catalogo delle traduzioni non è valido.");
  const auto it = radice.find(lingua);
  if (it == radice.end()) return azzera();
  auto voci = Json::decodifica<Catalogo>(*it);
  // Without its entry, a text falls back to the Italian key in traduci instead of showing blank.
  std::erase_if(voci, [](const auto& v) { return v.second.empty(); });  // untranslated entries
  imposta(std::move(voci));
}

void Localizzazione::imposta(Catalogo traduzioni) {
  auto nuovo = std::make_shared<const Catalogo>(std::move(traduzioni));
  std::lock_guard lock(m_);
  catalogo_ = std::move(nuovo);
}

void Localizzazione::azzera() {
  std::lock_guard lock(m_);
  catalogo_.reset();
}

std::string Localizzazione::traduci(std::string_view italiano) const {
  std::shared_ptr<const Catalogo> c;
  {
    std::lock_guard lock(m_);
    // The copied pointer keeps this catalogue alive during the search, even if another thread
    // replaces or clears it.
    c = catalogo_;
  }
  if (c) {
    if (auto it = c->find(italiano); it != c->end()) return it->second;
  }
  return std::string(italiano);
}

std::string Localizzazione::linguaDiSistema() {
  for (const char* nome : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(nome);
    if (!v || !*v) continue;
    std::string_view s(v);
    // "en_US.UTF-8" gives "en"; "C.UTF-8" gives "C", hence "it".
    s = s.substr(0, s.find_first_of(":_.@"));  // LANGUAGE is a list: its first entry wins
    if (s.empty() || s == "C" || s == "POSIX") return "it";
    return std::string(s);
  }
  return "it";
}

}  // namespace fondamenta
