#pragma once
// Unit-length scaling shared by the diarizers: the vector divided by
// max(its Euclidean norm, 1e-12); an empty vector stays empty.

#include <cmath>
#include <vector>

namespace sonetrakit {

template <typename T>
std::vector<T> l2Normalize(const std::vector<T>& v) {
  T s = 0;
  for (T x : v) s += x * x;
  const T norma = std::max<T>(std::sqrt(s), T(1e-12));
  std::vector<T> r(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) r[i] = v[i] / norma;
  return r;
}

}  // namespace sonetrakit
