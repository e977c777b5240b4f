/*
 * Builds language names for prompts from the language table, for instance "tedesco (Deutsch)" or
 * "German (Deutsch)" for "de".
 */
#include "Cervello/Riunioni/NomiLingua.hpp"

#include <algorithm>

#include "Cervello/Riunioni/Lingue.hpp"
#include "Fondamenta/Testo/Maiuscole.hpp"

namespace cervello::NomiLingua {

std::string inglese(std::string_view codice) {
  const auto& codici = Lingue::codici();
  // Checked first because Lingue::nome() would upper-case an unlisted code, while the English form
  // keeps it unchanged.
  if (std::find(codici.begin(), codici.end(), codice) == codici.end()) return std::string(codice);
  return Lingue::nome(codice, true);
}

std::string italianoMinuscolo(std::string_view codice) { return fondamenta::testo::minuscolo(Lingue::nome(codice, false)); }

std::string conNativo(std::string_view codice, bool italiano) {
  return (italiano ? italianoMinuscolo(codice) : inglese(codice)) + " (" + Lingue::nomeNativo(codice) + ")";
}

}  // namespace cervello::NomiLingua
