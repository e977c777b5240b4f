// The numerics layer: vector loops, the Hann window's single-precision constants,
// the real DFT against a direct double-precision sum, and the linear algebra shim
// against plain loops (transposes, leading dimensions, strided copies).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

#include "Piattaforma/Calcolo/Fft.hpp"
#include "Piattaforma/Calcolo/Finestre.hpp"
#include "Piattaforma/Calcolo/Linalg.hpp"
#include "Piattaforma/Calcolo/Vec.hpp"

namespace vec = piattaforma::calcolo::vec;
namespace linalg = piattaforma::calcolo::linalg;
using piattaforma::calcolo::FftReale;
using piattaforma::calcolo::finestraHann;

namespace {

// Checks the numerics routines in two ways: small inputs worked out by hand, and reference loops
// written in double precision inside the tests. casuali feeds the second kind with values between
// -1 and 1 from a seed, so a failing run repeats with the same data. Results are compared exactly
// where the inputs make the arithmetic exact or the order of operations is part of the contract,
// and within a tolerance where rounding may differ. The tests share no state and can run in any
// order.
std::vector<float> casuali(std::size_t n, unsigned seme) {
  std::mt19937 g(seme);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<float> v(n);
  for (auto& x : v) x = d(g);
  return v;
}

}  // namespace

// The inputs are small integers and halves, so each partial sum is exact in float and a vector
// loop may add them in any order. The squares give 1 + 4 + 9 + 16 = 30, and 30 / 4 = 7.5 under the
// root.
TEST(Vec, SumsDotAndRms) {
  const std::vector<float> x{1.0f, -2.0f, 3.0f, 4.0f};
  const std::vector<float> y{0.5f, 0.5f, 2.0f, -1.0f};
  EXPECT_EQ(vec::somma(x.data(), x.size()), 6.0f);
  EXPECT_EQ(vec::prodottoScalare(x.data(), y.data(), x.size()), 0.5f - 1.0f + 6.0f - 4.0f);
  EXPECT_EQ(vec::sommaQuadrati(x.data(), x.size()), 30.0f);
  EXPECT_FLOAT_EQ(vec::rms(x.data(), x.size()), std::sqrt(7.5f));
  // A count of zero must give 0, not the NaN of 0 / 0.
  EXPECT_EQ(vec::rms(x.data(), 0), 0.0f);
  EXPECT_EQ(vec::media(x.data(), x.size()), 1.5f);
  EXPECT_EQ(vec::massimoAssoluto(x.data(), x.size()), 4.0f);
}

TEST(Vec, ArgMaxAndArgMinTakeTheLowestIndexOnTies) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Caso {
    std::vector<float> x;
    std::size_t iMax;
    std::size_t iMin;
  };
  // In the first row 3 sits at 1 and 2, and 0 at 3 and 4, so the answers are 1 and 3. In the
  // third, NaN must be passed over even at index 0, where a search seeded with the first element
  // would stick, as comparisons with NaN are false.
  const std::vector<Caso> casi{
      {{1, 3, 3, 0, 0}, 1, 3},
      {{5}, 0, 0},
      {{nan, 2, 2, 1}, 1, 3},
      {{-1, -1, -1}, 0, 0},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(vec::massimoConIndice(c.x.data(), c.x.size()).indice, c.iMax);
    EXPECT_EQ(vec::minimoConIndice(c.x.data(), c.x.size()).indice, c.iMin);
  }
  // An empty range yields negative infinity, the value that any later maximum replaces. The cast
  // gives the null pointer an element type.
  EXPECT_EQ(vec::massimoConIndice(static_cast<const float*>(nullptr), 0).valore,
            -std::numeric_limits<float>::infinity());
}

TEST(Vec, ElementwiseExpLogAndTranspose) {
  const std::vector<double> x{0.0, 1.0, -1.0};
  std::vector<double> e(3), l(3);
  vec::esponenziale(x.data(), e.data(), 3);
  vec::logaritmo(e.data(), l.data(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(l[i], x[i]);
  EXPECT_NEAR(vec::logSommaEsp(x.data(), 3), std::log(1.0 + std::exp(1.0) + std::exp(-1.0)), 1e-15);
  const double meno = -std::numeric_limits<double>::infinity();
  const std::vector<double> tuttiMeno{meno, meno};
  // Subtracting the maximum first, the usual way to avoid overflow, would give -inf - -inf = NaN
  // here; the result must stay -inf.
  EXPECT_EQ(vec::logSommaEsp(tuttiMeno.data(), 2), meno);

  const std::vector<int> m{1, 2, 3, 4, 5, 6};  // 2 x 3
  std::vector<int> t(6);
  // Element (r, c) lands at t[c * 2 + r]: the 4 at row 1, column 0 goes to t[1].
  vec::trasponi(m.data(), 2, 3, t.data());
  EXPECT_EQ(t, (std::vector<int>{1, 4, 2, 5, 3, 6}));

  std::vector<float> a{1, 2}, b{3, 4}, y(2);
  vec::moltiplicaSomma(a.data(), 2.0f, b.data(), y.data(), 2);
  EXPECT_EQ(y, (std::vector<float>{5, 8}));
  vec::moltiplica(a.data(), b.data(), y.data(), 2);
  EXPECT_EQ(y, (std::vector<float>{3, 8}));
}

TEST(Finestre, HannUsesTheSinglePrecisionConstants) {
  EXPECT_EQ(piattaforma::calcolo::kDuePiFloat, 6.2831855f);
  auto w = finestraHann(400, false);
  ASSERT_EQ(w.size(), 400u);
  EXPECT_EQ(w[0], 0.0f);
  EXPECT_NEAR(w[399], 0.0f, 1e-6f);
  for (std::size_t i = 0; i < 400; ++i) {
    // A false second argument divides by n - 1 = 399, so both ends reach zero. The comparison is
    // exact, so the product by two pi must come before the division; a precomputed step would
    // round differently.
    const float atteso = 0.5f * (1.0f - std::cos(static_cast<float>(i) * 6.2831855f / 399.0f));
    ASSERT_EQ(w[i], atteso) << i;
    ASSERT_NEAR(w[i], w[399 - i], 1e-6f) << i;
  }
  // With true the divisor is n itself: angles 0, π/2 and π give 0, 0.5 and 1. Dividing by 3 would
  // make p[1] 0.75.
  auto p = finestraHann(4, true);
  EXPECT_EQ(p[0], 0.0f);
  EXPECT_NEAR(p[1], 0.5f, 1e-7f);
  EXPECT_NEAR(p[2], 1.0f, 1e-7f);
  EXPECT_TRUE(finestraHann(0, false).empty());
  // A single point would divide by n - 1 = 0, so it is defined as 1.
  EXPECT_EQ(finestraHann(1, false), std::vector<float>{1.0f});
}

TEST(Fft, MatchesTheDirectSumForEvenAndOddLengths) {
  for (std::size_t n : {2u, 8u, 400u, 512u, 9u, 15u}) {
    auto x = casuali(n, static_cast<unsigned>(n));
    FftReale f(n);
    // Real input makes the upper bins conjugates of the lower ones, so n / 2 + 1 are enough: 201
    // for 400, 5 for 9.
    ASSERT_EQ(f.bin(), n / 2 + 1);
    std::vector<std::complex<float>> X(f.bin());
    std::vector<float> p(f.bin());
    f.avanti(x.data(), X.data());
    // The direct sum below still reads x, so both transforms must leave their input unchanged.
    f.potenza(x.data(), p.data());
    for (std::size_t k = 0; k < f.bin(); ++k) {
      std::complex<double> s = 0;
      // The product is reduced modulo n before it becomes an angle, which keeps the reference
      // accurate: for n = 8, j = k = 3 gives 9 % 8 = 1.
      for (std::size_t j = 0; j < n; ++j)
        s += static_cast<double>(x[j]) * std::polar(1.0, -2.0 * M_PI * static_cast<double>(j * k % n) / n);
      const double tol = 1e-5 * static_cast<double>(n);
      EXPECT_NEAR(X[k].real(), s.real(), tol) << n << " " << k;
      EXPECT_NEAR(X[k].imag(), s.imag(), tol) << n << " " << k;
      // Power is the squared magnitude, not divided by n. Squaring multiplies an error by about
      // the magnitude, hence the wider tolerance.
      EXPECT_NEAR(p[k], std::norm(s), tol * (1 + std::abs(s))) << n << " " << k;
    }
  }
}

TEST(Fft, RefusesAnEmptyLength) { EXPECT_THROW(FftReale(0), std::invalid_argument); }

TEST(Linalg, GemmWithTransposesAndLeadingDimensions) {
  const std::size_t m = 3, n = 4, k = 5, pad = 2;
  for (bool ta : {false, true})
    for (bool tb : {false, true}) {
      // Stored shapes, before any transpose: a is 3 x 5, or 5 x 3 when ta is set. Three different
      // sizes expose swapped dimensions, and the two padding columns hold random values that would
      // spoil the result if read.
      const std::size_t ra = ta ? k : m, ca = ta ? m : k, rb = tb ? n : k, cb = tb ? k : n;
      auto a = casuali(ra * (ca + pad), 1);
      auto b = casuali(rb * (cb + pad), 2);
      auto c = casuali(m * (n + pad), 3);
      auto atteso = c;
      for (std::size_t i = 0; i < m; ++i)
        for (std::size_t j = 0; j < n; ++j) {
          double s = 0;
          for (std::size_t l = 0; l < k; ++l) {
            const float av = ta ? a[l * (ca + pad) + i] : a[i * (ca + pad) + l];
            const float bv = tb ? b[j * (cb + pad) + l] : b[l * (cb + pad) + j];
            s += static_cast<double>(av) * bv;
          }
          atteso[i * (n + pad) + j] = static_cast<float>(2.0 * s + 0.5 * c[i * (n + pad) + j]);
        }
      linalg::gemm(ta, tb, m, n, k, 2.0f, a.data(), ca + pad, b.data(), cb + pad, 0.5f, c.data(), n + pad);
      // The whole buffer is compared, padding included: atteso began as a copy of c, so a write
      // past column n shows up.
      for (std::size_t i = 0; i < c.size(); ++i) EXPECT_NEAR(c[i], atteso[i], 1e-5f) << ta << tb << i;
    }
}

TEST(Linalg, GemmWithBetaZeroIgnoresWhatTheOutputHeld) {
  const std::vector<double> a{1, 2, 3, 4}, b{1, 0, 0, 1};
  std::vector<double> c(4, std::numeric_limits<double>::quiet_NaN());
  // Beta zero must mean overwrite, since 0 * NaN is still NaN. b is the identity, so the product
  // is a.
  linalg::gemm(false, false, 2, 2, 2, 1.0, a.data(), 2, b.data(), 2, 0.0, c.data(), 2);
  EXPECT_EQ(c, a);
}

TEST(Linalg, GemvAndStridedCopy) {
  const std::vector<double> a{1, 2, 3, 4, 5, 6};  // 2 x 3
  const std::vector<double> x{1, 9, 1, 9, 1};     // stride 2: (1, 1, 1)
  std::vector<double> y{0, 7, 0};                 // stride 2
  linalg::gemv(false, 2, 3, 1.0, a.data(), 3, x.data(), 2, 0.0, y.data(), 2);
  // The 9s and the 7 lie between strides: the 9s must not be read, nor the 7 written.
  EXPECT_EQ(y, (std::vector<double>{6, 7, 15}));
  std::vector<double> yt(3, 1.0);
  const std::vector<double> x2{1, 1};
  linalg::gemv(true, 2, 3, 1.0, a.data(), 3, x2.data(), 1, 1.0, yt.data(), 1);
  // Column sums 5, 7 and 9, plus beta times the initial 1.
  EXPECT_EQ(yt, (std::vector<double>{6, 8, 10}));

  const std::vector<float> sorgente{1, 2, 3, 4, 5, 6};  // 2 x 3
  std::vector<float> dest(2 * 16, 0.0f);                // padded rows of 16
  linalg::copy(2, 3, sorgente.data(), 3, 1, dest.data(), 16, 1);
  EXPECT_EQ(dest[16 + 2], 6.0f);
  EXPECT_EQ(dest[3], 0.0f);
  std::vector<float> trasposta(6);
  // Row step 1 and column step 2 send element (i, j) to i + 2j, so a copy with swapped strides is
  // a transpose.
  linalg::copy(2, 3, sorgente.data(), 3, 1, trasposta.data(), 1, 2);  // column-major out
  EXPECT_EQ(trasposta, (std::vector<float>{1, 4, 2, 5, 3, 6}));
}
