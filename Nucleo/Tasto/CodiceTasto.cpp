#include "Nucleo/Tasto/CodiceTasto.hpp"

#include <unicode/unistr.h>

#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Fondamenta/Testo/Utf8.hpp"

namespace nucleo::CodiceTasto {

const std::map<char, std::uint16_t>& posizioniANSI() {
  static const std::map<char, std::uint16_t> tabella{
      {'A', 0},  {'S', 1},  {'D', 2},  {'F', 3},  {'H', 4},  {'G', 5},  {'Z', 6},  {'X', 7},  {'C', 8},
      {'V', 9},  {'B', 11}, {'Q', 12}, {'W', 13}, {'E', 14}, {'R', 15}, {'Y', 16}, {'T', 17}, {'O', 31},
      {'U', 32}, {'I', 34}, {'P', 35}, {'L', 37}, {'J', 38}, {'K', 40}, {'N', 45}, {'M', 46}};
  return tabella;
}

std::optional<piattaforma::LayoutTastiera> datiLayout() { return piattaforma::layoutCorrente(); }

std::optional<std::uint16_t> codice(std::string_view testo, const piattaforma::LayoutTastiera& layout,
                                    bool conComando) {
  auto minuscolo = fondamenta::testo::aUnicodeString(fondamenta::testo::minuscolo(testo));
  if (minuscolo.isEmpty()) return std::nullopt;
  const char32_t bersaglio = minuscolo.charAt(0);
  // With the shortcut modifier its state first, then the plain one.
  for (int giro = conComando ? 0 : 1; giro < 2; ++giro)
    for (std::uint16_t c = 0; c < 128; ++c)
      if (layout.carattere(c, giro == 0) == bersaglio) return c;
  return std::nullopt;
}

namespace {

std::optional<std::uint16_t> ansi(std::string_view carattere) {
  auto maiuscolo = fondamenta::testo::maiuscolo(carattere);
  if (maiuscolo.empty()) return std::nullopt;
  auto it = posizioniANSI().find(maiuscolo[0]);
  if (it == posizioniANSI().end()) return std::nullopt;
  return it->second;
}

}  // namespace

std::optional<std::uint16_t> codicePerCarattere(std::string_view carattere, bool conComando,
                                                const std::optional<piattaforma::LayoutTastiera>& layout) {
  if (layout)
    if (auto c = codice(carattere, *layout, conComando)) return c;
  return ansi(carattere);
}

std::optional<std::uint16_t> codicePerCarattere(std::string_view carattere, bool conComando) {
  return codicePerCarattere(carattere, conComando, datiLayout());
}

std::uint16_t codiceComando(std::string_view lettera, const std::optional<piattaforma::LayoutTastiera>& layout) {
  if (layout)
    if (auto c = codice(lettera, *layout, true)) return *c;
  return ansi(lettera).value_or(posizioniANSI().at('V'));
}

std::uint16_t codiceComando(std::string_view lettera) { return codiceComando(lettera, datiLayout()); }

}  // namespace nucleo::CodiceTasto
