#pragma once
// IEEE 754 half precision (binary16) <-> single precision, exact: every half is
// a float, and a float becomes the nearest half (ties to even), with subnormals,
// infinities and NaN kept (a NaN stays a quiet NaN with its sign).
#include <cstddef>
#include <cstdint>

namespace piattaforma::calcolo {

float mezzaAFloat(std::uint16_t h);
std::uint16_t floatAMezza(float f);

void mezzaAFloat(const std::uint16_t* da, float* a, std::size_t n);
void floatAMezza(const float* da, std::uint16_t* a, std::size_t n);

}  // namespace piattaforma::calcolo
