// The glossary files on arbitrary contents: the built-in list with the user's
// local one, the personal glossary and the team's cached terms, snippets and
// templates. Each gives entries or the system's error; personal entries that
// were read are written and read back the same.
#include <cstdint>
#include <string>

#include "Cervello/Formattazione/Codifica.hpp"
#include "Cervello/Glossario/Condivisi.hpp"
#include "Cervello/Glossario/Glossario.hpp"
#include "Cervello/Glossario/GlossarioPersonale.hpp"
#include "fuzz/Ingresso.hpp"

using namespace cervello;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  const IngressoFuzz in = IngressoFuzz::da(dati, n);
  try {
    (void)Glossario::decodifica(in.primo, in.secondo.empty() ? std::nullopt : std::optional(std::string(in.secondo)));
  } catch (const fondamenta::Errore&) {
  }
  try {
    const auto voci = GlossarioPersonale::decodifica(in.primo);
    if (GlossarioPersonale::decodifica(GlossarioPersonale::codifica(voci)) != voci) __builtin_trap();
  } catch (const fondamenta::Errore&) {
  }
  const std::optional<std::string> cache(in.primo);
  (void)Condivisi::decodificaTermini(cache);
  (void)Condivisi::decodificaSnippet(cache);
  (void)Condivisi::decodificaModelli(cache);
  return 0;
}
