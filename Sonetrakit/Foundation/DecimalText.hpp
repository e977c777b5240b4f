#pragma once

#include <string>

namespace sonetrakit {

// Decimal text of a value as the diarizer's messages print it: the shortest
// form that reads back the same at that width, a fraction always shown,
// exponent form for very small or very large magnitudes ("2.0", "0.07",
// "1e-05", "nan", "inf").
std::string decimalText(double value);
std::string decimalText(float value);

}  // namespace sonetrakit
