#pragma once
// Vector operations as plain loops: the compiler vectorises what it can, and every
// machine gives the same numbers (no fused multiply-add, fixed summation order).
// Ties in arg-max and arg-min go to the lowest index.
#include <cmath>
#include <cstddef>
#include <limits>

namespace piattaforma::calcolo::vec {

// Sum in index order, accumulated in T.
template <class T>
T somma(const T* x, std::size_t n) {
  T s = 0;
  for (std::size_t i = 0; i < n; ++i) s += x[i];
  return s;
}

template <class T>
T prodottoScalare(const T* a, const T* b, std::size_t n) {
  T s = 0;
  for (std::size_t i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

template <class T>
T sommaQuadrati(const T* x, std::size_t n) {
  T s = 0;
  for (std::size_t i = 0; i < n; ++i) s += x[i] * x[i];
  return s;
}

template <class T>
T media(const T* x, std::size_t n) {
  return n == 0 ? T(0) : somma(x, n) / static_cast<T>(n);
}

// Root mean square; 0 for an empty vector.
template <class T>
T rms(const T* x, std::size_t n) {
  return n == 0 ? T(0) : std::sqrt(sommaQuadrati(x, n) / static_cast<T>(n));
}

template <class T>
struct ValoreIndice {
  T valore;
  std::size_t indice;
};

// Largest value and its lowest index; NaN never wins over a number. An empty
// vector gives (-inf, 0).
template <class T>
ValoreIndice<T> massimoConIndice(const T* x, std::size_t n) {
  ValoreIndice<T> r{-std::numeric_limits<T>::infinity(), 0};
  bool visto = false;
  for (std::size_t i = 0; i < n; ++i)
    if (!visto ? !std::isnan(x[i]) : x[i] > r.valore) {
      r = {x[i], i};
      visto = true;
    }
  return r;
}

template <class T>
ValoreIndice<T> minimoConIndice(const T* x, std::size_t n) {
  ValoreIndice<T> r{std::numeric_limits<T>::infinity(), 0};
  bool visto = false;
  for (std::size_t i = 0; i < n; ++i)
    if (!visto ? !std::isnan(x[i]) : x[i] < r.valore) {
      r = {x[i], i};
      visto = true;
    }
  return r;
}

template <class T>
T massimo(const T* x, std::size_t n) {
  return massimoConIndice(x, n).valore;
}

template <class T>
T massimoAssoluto(const T* x, std::size_t n) {
  T m = 0;
  for (std::size_t i = 0; i < n; ++i) m = std::max(m, std::fabs(x[i]));
  return m;
}

// y[i] = a[i] * b[i] (may alias).
template <class T>
void moltiplica(const T* a, const T* b, T* y, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) y[i] = a[i] * b[i];
}

template <class T>
void somma(const T* a, const T* b, T* y, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) y[i] = a[i] + b[i];
}

template <class T>
void scala(const T* x, T s, T* y, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) y[i] = x[i] * s;
}

// y[i] = a[i] * s + b[i], the product rounded before the addition.
template <class T>
void moltiplicaSomma(const T* a, T s, const T* b, T* y, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const T p = a[i] * s;
    y[i] = p + b[i];
  }
}

template <class T>
void quadrati(const T* x, T* y, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) y[i] = x[i] * x[i];
}

template <class T>
void esponenziale(const T* x, T* y, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) y[i] = std::exp(x[i]);
}

template <class T>
void logaritmo(const T* x, T* y, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) y[i] = std::log(x[i]);
}

template <class T>
void riempi(T* y, T v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) y[i] = v;
}

// log(sum(exp(x))) without overflow; -inf for an empty vector or all -inf.
template <class T>
T logSommaEsp(const T* x, std::size_t n) {
  const T m = massimo(x, n);
  if (!std::isfinite(m)) return m;
  T s = 0;
  for (std::size_t i = 0; i < n; ++i) s += std::exp(x[i] - m);
  return m + std::log(s);
}

// y (colonne x righe) = transpose of x (righe x colonne), row-major; no aliasing.
template <class T>
void trasponi(const T* x, std::size_t righe, std::size_t colonne, T* y) {
  for (std::size_t r = 0; r < righe; ++r)
    for (std::size_t c = 0; c < colonne; ++c) y[c * righe + r] = x[r * colonne + c];
}

}  // namespace piattaforma::calcolo::vec
