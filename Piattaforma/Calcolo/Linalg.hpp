#pragma once
// Small dense linear algebra over row-major arrays, float and double (Eigen 3.4
// underneath: the same results on every machine, no BLAS kernels chosen by CPU).
// Leading dimensions allow views into larger matrices.
#include <cstddef>

namespace piattaforma::calcolo::linalg {

// C (m x n) = alfa · op(A) · op(B) + beta · C, op = transpose when asked.
// A is m x k (k x m when transposed) with row stride lda; B is k x n (n x k) with ldb.
// beta = 0 ignores what C held (NaN included).
void gemm(bool trasponiA, bool trasponiB, std::size_t m, std::size_t n, std::size_t k, float alfa, const float* a,
          std::size_t lda, const float* b, std::size_t ldb, float beta, float* c, std::size_t ldc);
void gemm(bool trasponiA, bool trasponiB, std::size_t m, std::size_t n, std::size_t k, double alfa, const double* a,
          std::size_t lda, const double* b, std::size_t ldb, double beta, double* c, std::size_t ldc);

// y (m or n) = alfa · op(A) · x + beta · y, A m x n row-major with stride lda;
// x and y with element strides incx, incy.
void gemv(bool trasponiA, std::size_t m, std::size_t n, float alfa, const float* a, std::size_t lda, const float* x,
          std::size_t incx, float beta, float* y, std::size_t incy);
void gemv(bool trasponiA, std::size_t m, std::size_t n, double alfa, const double* a, std::size_t lda,
          const double* x, std::size_t incx, double beta, double* y, std::size_t incy);

// Copies an m x n block between strided layouts (row stride, element stride).
void copy(std::size_t m, std::size_t n, const float* da, std::size_t rigaDa, std::size_t passoDa, float* a,
          std::size_t rigaA, std::size_t passoA);
void copy(std::size_t m, std::size_t n, const double* da, std::size_t rigaDa, std::size_t passoDa, double* a,
          std::size_t rigaA, std::size_t passoA);

}  // namespace piattaforma::calcolo::linalg
