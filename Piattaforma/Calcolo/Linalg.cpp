/*
 * Multiplies and copies row-major matrices held in the caller's memory; the products go through
 * Eigen maps, which view that memory without copying it. The public float and double overloads
 * forward to one template per operation. Both products scale the destination by beta first and
 * then add alfa times the product, so an early exit between the two steps leaves beta times the
 * old contents.
 */
#include "Piattaforma/Calcolo/Linalg.hpp"

#include <Eigen/Core>

namespace piattaforma::calcolo::linalg {

namespace {

template <class T>
using Matrice = Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
// The outer stride is the distance in elements between row starts, so a view can cover part of a
// wider matrix. Unaligned lets it start at any element.
template <class T>
using Vista = Eigen::Map<const Matrice<T>, Eigen::Unaligned, Eigen::OuterStride<>>;
template <class T>
using VistaScrivibile = Eigen::Map<Matrice<T>, Eigen::Unaligned, Eigen::OuterStride<>>;
template <class T>
using Vettore = Eigen::Map<const Eigen::Matrix<T, Eigen::Dynamic, 1>, Eigen::Unaligned, Eigen::InnerStride<>>;
template <class T>
using VettoreScrivibile = Eigen::Map<Eigen::Matrix<T, Eigen::Dynamic, 1>, Eigen::Unaligned, Eigen::InnerStride<>>;

Eigen::Index ix(std::size_t v) { return static_cast<Eigen::Index>(v); }

template <class T>
void gemmT(bool ta, bool tb, std::size_t m, std::size_t n, std::size_t k, T alfa, const T* a, std::size_t lda,
           const T* b, std::size_t ldb, T beta, T* c, std::size_t ldc) {
  if (m == 0 || n == 0) return;
  VistaScrivibile<T> C(c, ix(m), ix(n), Eigen::OuterStride<>(ix(ldc)));
  // Zero is assigned, not multiplied in, because 0 times NaN or infinity gives NaN.
  if (beta == T(0)) C.setZero();
  else if (beta != T(1)) C *= beta;
  // An empty sum or a zero alfa adds nothing, and a and b are not read.
  if (k == 0 || alfa == T(0)) return;
  // The shapes are those in memory, before op: with ta, m = 2 and k = 3, A is mapped as 3 x 2 and
  // its transpose is the 2 x 3 factor.
  Vista<T> A(a, ta ? ix(k) : ix(m), ta ? ix(m) : ix(k), Eigen::OuterStride<>(ix(lda)));
  Vista<T> B(b, tb ? ix(n) : ix(k), tb ? ix(k) : ix(n), Eigen::OuterStride<>(ix(ldb)));
  // noalias evaluates straight into C without a temporary, so C must not overlap A or B.
  if (ta && tb) C.noalias() += alfa * (A.transpose() * B.transpose());
  else if (ta) C.noalias() += alfa * (A.transpose() * B);
  else if (tb) C.noalias() += alfa * (A * B.transpose());
  else C.noalias() += alfa * (A * B);
}

template <class T>
void gemvT(bool ta, std::size_t m, std::size_t n, T alfa, const T* a, std::size_t lda, const T* x, std::size_t incx,
           T beta, T* y, std::size_t incy) {
  // Transposing swaps the lengths: for a 2 x 3 matrix y has 3 values and x has 2.
  const std::size_t ny = ta ? n : m, nx = ta ? m : n;
  if (ny == 0) return;
  VettoreScrivibile<T> Y(y, ix(ny), Eigen::InnerStride<>(ix(incy)));
  if (beta == T(0)) Y.setZero();
  else if (beta != T(1)) Y *= beta;
  if (nx == 0 || alfa == T(0)) return;
  Vista<T> A(a, ix(m), ix(n), Eigen::OuterStride<>(ix(lda)));
  Vettore<T> X(x, ix(nx), Eigen::InnerStride<>(ix(incx)));
  if (ta) Y.noalias() += alfa * (A.transpose() * X);
  else Y.noalias() += alfa * (A * X);
}

template <class T>
void copyT(std::size_t m, std::size_t n, const T* da, std::size_t rigaDa, std::size_t passoDa, T* a,
           std::size_t rigaA, std::size_t passoA) {
  // Both strides count elements: with rigaDa = 1 and passoDa = 4, element (1, 2) is read from
  // da[9], which is how a column-major source of four rows is laid out.
  for (std::size_t r = 0; r < m; ++r)
    for (std::size_t c = 0; c < n; ++c) a[r * rigaA + c * passoA] = da[r * rigaDa + c * passoDa];
}

}  // namespace

void gemm(bool ta, bool tb, std::size_t m, std::size_t n, std::size_t k, float alfa, const float* a, std::size_t lda,
          const float* b, std::size_t ldb, float beta, float* c, std::size_t ldc) {
  gemmT(ta, tb, m, n, k, alfa, a, lda, b, ldb, beta, c, ldc);
}
void gemm(bool ta, bool tb, std::size_t m, std::size_t n, std::size_t k, double alfa, const double* a,
          std::size_t lda, const double* b, std::size_t ldb, double beta, double* c, std::size_t ldc) {
  gemmT(ta, tb, m, n, k, alfa, a, lda, b, ldb, beta, c, ldc);
}
void gemv(bool ta, std::size_t m, std::size_t n, float alfa, const float* a, std::size_t lda, const float* x,
          std::size_t incx, float beta, float* y, std::size_t incy) {
  gemvT(ta, m, n, alfa, a, lda, x, incx, beta, y, incy);
}
void gemv(bool ta, std::size_t m, std::size_t n, double alfa, const double* a, std::size_t lda, const double* x,
          std::size_t incx, double beta, double* y, std::size_t incy) {
  gemvT(ta, m, n, alfa, a, lda, x, incx, beta, y, incy);
}
void copy(std::size_t m, std::size_t n, const float* da, std::size_t rigaDa, std::size_t passoDa, float* a,
          std::size_t rigaA, std::size_t passoA) {
  copyT(m, n, da, rigaDa, passoDa, a, rigaA, passoA);
}
void copy(std::size_t m, std::size_t n, const double* da, std::size_t rigaDa, std::size_t passoDa, double* a,
          std::size_t rigaA, std::size_t passoA) {
  copyT(m, n, da, rigaDa, passoDa, a, rigaA, passoA);
}

}  // namespace piattaforma::calcolo::linalg
