#pragma once
// Locale-free numbers: the process locale may use a decimal comma, these
// helpers always read and write the C form ("2.25").
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace fondamenta::testo {

// Fixed notation with `cifre` digits after the point: formattaFisso(2.25, 1) == "2.2"
// (round half to even on the binary value, as printf does). Non-finite values
// give "inf", "-inf", "nan".
std::string formattaFisso(double valore, int cifre);
// Shortest text that reads back to the same value ("0.1", "1e+20").
std::string formattaBreve(double valore);

// The whole text as a decimal number (one leading '+' or '-', digits, point,
// exponent). No spaces, no comma. "inf"/"nan" are refused unless ammettiNonFiniti.
std::optional<double> leggiDecimale(std::string_view testo, bool ammettiNonFiniti = false);

// The whole text as a single-precision number by the C library's rules in the
// "C" locale whatever the process locale: sign, decimal or hexadecimal
// digits, exponent, "inf"/"infinity"/"nan"/"nan(...)", rounded once straight
// to float (a value out of range gives an infinity or zero, as strtof does).
// Empty text, a leading white space or anything left over is refused.
std::optional<float> leggiFloatC(std::string_view testo);

// The whole text as an integer of type T (one leading '+', or '-' for signed
// types); ASCII digits only; out of range refused.
template <typename T>
std::optional<T> leggiIntero(std::string_view testo) {
  static_assert(std::is_integral_v<T>);
  if (!testo.empty() && testo.front() == '+') {
    testo.remove_prefix(1);
    if (!testo.empty() && (testo.front() == '+' || testo.front() == '-')) return std::nullopt;
  }
  if (testo.empty()) return std::nullopt;
  T valore{};
  auto [fine, errore] = std::from_chars(testo.data(), testo.data() + testo.size(), valore);
  if (errore != std::errc{} || fine != testo.data() + testo.size()) return std::nullopt;
  return valore;
}

}  // namespace fondamenta::testo
