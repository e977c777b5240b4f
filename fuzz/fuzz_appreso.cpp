// The learnt-words file on arbitrary contents: a glossary or the system's error,
// and what was read is written and read back the same.
#include <cstdint>
#include <string_view>

#include "Cervello/Glossario/GlossarioAppreso.hpp"
#include "Fondamenta/Errore.hpp"

using namespace cervello;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  try {
    const auto g = GlossarioAppreso::decodifica(std::string_view(reinterpret_cast<const char*>(dati), n));
    if (GlossarioAppreso::decodifica(GlossarioAppreso::codifica(g)) != g) __builtin_trap();
  } catch (const fondamenta::Errore&) {
  }
  return 0;
}
