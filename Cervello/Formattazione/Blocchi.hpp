#pragma once
// Elements "<nome …>…</nome>" found left to right as a pattern of the form
// "<(nomi)\b[^>]*>(.*?)</\1>" would find them, in linear time. Tried at every
// position, the pattern rescans to the end of the text for each open tag that
// is never closed; here such a candidate is skipped at once, and the pattern
// runs only on the window from a viable open tag to its closing tag.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Fondamenta/Testo/Schema.hpp"

namespace cervello::blocchi {

struct Blocco {
  std::size_t inizio = 0;  // bytes, in the whole text
  std::size_t fine = 0;
  std::string_view nome;   // as written
  std::string_view corpo;  // the body group
};

// `nomi`: lower-case ASCII tag names. `ancorato`: the pattern anchored with "^";
// `gruppoNome` / `gruppoCorpo`: its groups (0 when it has none).
std::vector<Blocco> trova(std::string_view testo, const std::vector<std::string_view>& nomi,
                          const fondamenta::testo::Schema& ancorato, std::size_t gruppoNome, std::size_t gruppoCorpo);

// Replace-all / find with a tag pattern ending in "[^>]*>", run only up to the
// last ">" (no match ends after it; candidates after it would each scan to the end).
std::string sostituisciFinoAllUltimoMaggiore(std::string_view testo, const fondamenta::testo::Schema& schema,
                                             std::string_view sostituto);
bool trovaFinoAllUltimoMaggiore(std::string_view testo, const fondamenta::testo::Schema& schema);

// The run of white space (\s) that ends at `fine` / starts at `inizio`, within limits.
std::size_t inizioSpazi(std::string_view testo, std::size_t fine, std::size_t limite);
std::size_t fineSpazi(std::string_view testo, std::size_t inizio);

}  // namespace cervello::blocchi
