// Import of glossary entries and snippets on arbitrary file contents: whatever
// the bytes, an import ends with items that can be stored.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Cervello/Glossario/Importa.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  const std::string_view testo(reinterpret_cast<const char*>(dati), n);
  for (const auto& v : cervello::Importa::glossario(testo).voci)
    if (v.termine.empty() || v.categoria != "personale") std::abort();
  for (const auto& s : cervello::Importa::snippet(testo).voci)
    if (s.frase.empty() || s.testo.empty()) std::abort();
  return 0;
}
