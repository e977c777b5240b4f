/*
 * Converts numbers to and from text with std::to_chars and std::from_chars, which never consult
 * the process locale. The formatters send non-finite values to one helper and give an empty string
 * if the conversion fails. The readers take the whole text or nothing: each checks that parsing
 * ended exactly at the last byte. leggiFloatC goes through strtof_l with an explicit "C" locale
 * instead.
 */
#include "Fondamenta/Testo/Numeri.hpp"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace fondamenta::testo {

namespace {

std::string nonFinito(double v) { return std::isnan(v) ? "nan" : (v < 0 ? "-inf" : "inf"); }

}  // namespace

std::string formattaFisso(double valore, int cifre) {
  if (!std::isfinite(valore)) return nonFinito(valore);
  if (cifre < 0) cifre = 0;
  // Up to 309 integer digits, sign, point and the decimals.
  std::string uscita(static_cast<std::size_t>(320 + cifre), '\0');
  auto [fine, errore] =
      std::to_chars(uscita.data(), uscita.data() + uscita.size(), valore, std::chars_format::fixed, cifre);
  // Trims the zero-filled tail down to what was written.
  uscita.resize(errore == std::errc{} ? static_cast<std::size_t>(fine - uscita.data()) : 0);
  return uscita;
}

std::string formattaBreve(double valore) {
  if (!std::isfinite(valore)) return nonFinito(valore);
  // The longest shortest form has 24 characters, as in "-2.2250738585072014e-308".
  char buffer[32];
  auto [fine, errore] = std::to_chars(buffer, buffer + sizeof buffer, valore);
  return errore == std::errc{} ? std::string(buffer, fine) : std::string();
}

std::optional<double> leggiDecimale(std::string_view testo, bool ammettiNonFiniti) {
  // from_chars rejects a leading '+', so it is removed here; without the second sign check "+-5"
  // would then read as -5.
  if (!testo.empty() && testo.front() == '+') {
    testo.remove_prefix(1);
    if (!testo.empty() && (testo.front() == '+' || testo.front() == '-')) return std::nullopt;
  }
  if (testo.empty()) return std::nullopt;
  double valore = 0;
  auto [fine, errore] = std::from_chars(testo.data(), testo.data() + testo.size(), valore);
  // "2,25" stops at the comma and is refused; "1e999" is out of range and refused even with
  // ammettiNonFiniti.
  if (errore != std::errc{} || fine != testo.data() + testo.size()) return std::nullopt;
  if (!ammettiNonFiniti && !std::isfinite(valore)) return std::nullopt;
  return valore;
}

std::optional<float> leggiFloatC(std::string_view testo) {
  if (testo.empty()) return std::nullopt;
  // strtof_l would silently skip these characters, so they are refused beforehand.
  switch (testo.front()) {
    case ' ': case '\t': case '\n': case '\v': case '\f': case '\r':
      return std::nullopt;
    default:
      break;
  }
  // One "C" locale for the process, never freed: strtof_l only reads it.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  if (c == static_cast<locale_t>(nullptr)) return std::nullopt;
  const std::string copia(testo);  // strtof_l needs the terminating NUL
  char* fine = nullptr;
  const float valore = strtof_l(copia.c_str(), &fine, c);
  // Also refuses text with an embedded NUL, where parsing stops before copia.size().
  if (fine != copia.c_str() + copia.size()) return std::nullopt;
  return valore;
}

}  // namespace fondamenta::testo
