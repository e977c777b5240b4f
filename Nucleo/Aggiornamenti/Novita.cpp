/*
 * Looks up release notes in nested JSON objects (version, system, language) and decides whether
 * they are due. Both functions answer with an empty list or a bool on unreadable input, and
 * daMostrare orders versions through Aggiornamento::Versione.
 */
#include "Nucleo/Aggiornamenti/Novita.hpp"

#include <nlohmann/json.hpp>

#include "Nucleo/Aggiornamenti/Aggiornamento.hpp"

namespace nucleo::Novita {

std::string_view nome(Sistema s) {
  switch (s) {
    case Sistema::macos:
      return "macos";
    case Sistema::windows:
      return "windows";
    case Sistema::perLinux:
      return "linux";
  }
  return "linux";
}

std::vector<std::string> notePerVersione(std::string_view json, std::string_view versione, Sistema sistema,
                                         std::string_view lingua) {
  const auto radice = nlohmann::json::parse(json, nullptr, false);
  if (!radice.is_object()) return {};
  const auto v = radice.find(std::string(versione));
  if (v == radice.end() || !v->is_object()) return {};
  const auto s = v->find(std::string(nome(sistema)));
  if (s == v->end() || !s->is_object()) return {};
  // Every language is checked, not only the one asked for, so one bad list empties the answer for
  // this system.
  for (const auto& [chiave, note] : s->items()) {
    if (!note.is_array()) return {};
    for (const auto& n : note)
      if (!n.is_string()) return {};
  }
  // The language is an exact key: "en-US" does not find "en" and falls back to "it".
  auto l = s->find(std::string(lingua));
  if (l == s->end()) l = s->find("it");
  if (l == s->end()) return {};
  return l->get<std::vector<std::string>>();
}

bool daMostrare(const std::optional<std::string>& ultimaDetta, std::string_view attuale, bool seMaiDetta) {
  const auto a = Aggiornamento::Versione::leggi(attuale);
  if (!a) return false;
  if (!ultimaDetta) return seMaiDetta;
  const auto u = Aggiornamento::Versione::leggi(*ultimaDetta);
  // An unreadable stored version counts as older, so the news is shown.
  if (!u) return true;
  // Strictly older: after 1.2.0 was told, running 1.2.0 or 1.1.0 shows nothing.
  return *u < *a;
}

}  // namespace nucleo::Novita
