/*
 * Turns a float or double into its shortest round-trip decimal text, through one template that
 * takes the upper threshold for exponent form.
 */
#include "Sonetrakit/Foundation/DecimalText.hpp"

#include <charconv>
#include <cmath>

namespace sonetrakit {

namespace {

template <typename T>
std::string testoDecimale(T v, T soglia) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buf[64];
  const T a = std::fabs(v);
  // Zero is excluded, so it prints as 0.0. 0.0001 stays fixed, while 0.00001 becomes 1e-05.
  const bool esponente = a != 0 && (a < T(1e-4) || a >= soglia);
  auto r = std::to_chars(buf, buf + sizeof buf, v, esponente ? std::chars_format::scientific : std::chars_format::fixed);
  std::string s(buf, r.ptr);
  if (!esponente && s.find('.') == std::string::npos) s += ".0";
  return s;
}

}  // namespace

std::string decimalText(double value) { return testoDecimale<double>(value, 0x1.0p54); }
std::string decimalText(float value) { return testoDecimale<float>(value, 0x1.0p25f); }

}  // namespace sonetrakit
