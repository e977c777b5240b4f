#include "Piattaforma/Calcolo/Mezza.hpp"

#include <bit>

namespace piattaforma::calcolo {

float mezzaAFloat(std::uint16_t h) {
  const std::uint32_t segno = static_cast<std::uint32_t>(h & 0x8000u) << 16;
  const std::uint32_t esponente = (h >> 10) & 0x1fu;
  std::uint32_t mantissa = h & 0x3ffu;
  std::uint32_t bit;
  if (esponente == 0x1f) {
    // Infinity or NaN: the payload moves to the top of the float's mantissa.
    bit = segno | 0x7f800000u | (mantissa << 13);
  } else if (esponente != 0) {
    bit = segno | ((esponente + 112) << 23) | (mantissa << 13);
  } else if (mantissa == 0) {
    bit = segno;
  } else {
    // Subnormal half: normalise, every one is a normal float.
    std::uint32_t e = 113;
    while (!(mantissa & 0x400u)) {
      mantissa <<= 1;
      --e;
    }
    bit = segno | (e << 23) | ((mantissa & 0x3ffu) << 13);
  }
  return std::bit_cast<float>(bit);
}

std::uint16_t floatAMezza(float f) {
  const std::uint32_t x = std::bit_cast<std::uint32_t>(f);
  const std::uint16_t segno = static_cast<std::uint16_t>((x >> 16) & 0x8000u);
  const std::uint32_t assoluto = x & 0x7fffffffu;
  if (assoluto >= 0x7f800000u) {
    if (assoluto == 0x7f800000u) return segno | 0x7c00u;
    // NaN: keep the top of the payload and make sure it stays a NaN (quiet).
    return static_cast<std::uint16_t>(segno | 0x7e00u | ((assoluto >> 13) & 0x3ffu));
  }
  // 65520 and above round to infinity (the largest half is 65504).
  if (assoluto >= 0x477ff000u) return segno | 0x7c00u;
  if (assoluto < 0x38800000u) {
    // Below the smallest normal half: a subnormal or zero, rounded to nearest even.
    if (assoluto < 0x33000000u) return segno;  // at most half of the smallest subnormal
    const std::uint32_t e = assoluto >> 23;
    const std::uint32_t m = (assoluto & 0x7fffffu) | 0x800000u;
    const std::uint32_t spostamento = 126 - e;  // bits of the 24-bit mantissa below 2^-24
    const std::uint32_t scarto = m & ((1u << spostamento) - 1);
    const std::uint32_t meta = 1u << (spostamento - 1);
    std::uint32_t r = m >> spostamento;
    if (scarto > meta || (scarto == meta && (r & 1u))) ++r;
    return static_cast<std::uint16_t>(segno | r);
  }
  // Normal: rebias and round the 13 dropped bits to nearest even; a carry into
  // the exponent is the right result (up to infinity).
  std::uint32_t h = ((assoluto - 0x38000000u) >> 13);
  const std::uint32_t scarto = assoluto & 0x1fffu;
  if (scarto > 0x1000u || (scarto == 0x1000u && (h & 1u))) ++h;
  return static_cast<std::uint16_t>(segno | h);
}

void mezzaAFloat(const std::uint16_t* da, float* a, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) a[i] = mezzaAFloat(da[i]);
}

void floatAMezza(const float* da, std::uint16_t* a, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) a[i] = floatAMezza(da[i]);
}

}  // namespace piattaforma::calcolo
