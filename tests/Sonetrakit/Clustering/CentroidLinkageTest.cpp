#include "Sonetrakit/Clustering/CentroidLinkage.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <vector>

namespace {

using Righe = std::vector<std::array<double, 4>>;

Righe collega(const std::vector<double>& punti, std::uint64_t n, std::uint64_t dim, std::int32_t* stato = nullptr) {
  std::vector<double> uscita(4 * (n > 0 ? n - 1 : 0) + 1, 0.0);
  const auto s = fastcluster_compute_centroid_linkage(punti.data(), n, dim, uscita.data(), 4 * (n > 0 ? n - 1 : 0));
  if (stato) *stato = s;
  EXPECT_EQ(s, kCentroidLinkageOk);
  Righe righe;
  for (std::uint64_t k = 0; k + 1 < n; ++k) righe.push_back({uscita[4 * k], uscita[4 * k + 1], uscita[4 * k + 2], uscita[4 * k + 3]});
  return righe;
}

// The textbook O(n³) form: merge the closest pair of live clusters each time.
Righe ingenuo(const std::vector<double>& punti, std::size_t n, std::size_t dim) {
  std::vector<std::vector<double>> centro;
  std::vector<double> membri;
  std::vector<bool> vivo;
  for (std::size_t i = 0; i < n; ++i) {
    centro.emplace_back(punti.begin() + static_cast<long>(i * dim), punti.begin() + static_cast<long>((i + 1) * dim));
    membri.push_back(1);
    vivo.push_back(true);
  }
  Righe righe;
  for (std::size_t k = 0; k + 1 < n; ++k) {
    double migliore = std::numeric_limits<double>::infinity();
    std::size_t a = 0, b = 0;
    for (std::size_t i = 0; i < centro.size(); ++i) {
      for (std::size_t j = i + 1; j < centro.size(); ++j) {
        if (!vivo[i] || !vivo[j]) continue;
        double d = 0;
        for (std::size_t x = 0; x < dim; ++x) d += (centro[i][x] - centro[j][x]) * (centro[i][x] - centro[j][x]);
        if (d < migliore) {
          migliore = d;
          a = i;
          b = j;
        }
      }
    }
    std::vector<double> nuovo(dim);
    for (std::size_t x = 0; x < dim; ++x) nuovo[x] = (centro[a][x] * membri[a] + centro[b][x] * membri[b]) / (membri[a] + membri[b]);
    vivo[a] = vivo[b] = false;
    righe.push_back({double(a), double(b), std::sqrt(migliore), membri[a] + membri[b]});
    centro.push_back(nuovo);
    membri.push_back(membri[a] + membri[b]);
    vivo.push_back(true);
  }
  return righe;
}

void uguali(const Righe& atteso, const Righe& trovato) {
  ASSERT_EQ(atteso.size(), trovato.size());
  for (std::size_t k = 0; k < atteso.size(); ++k) {
    EXPECT_EQ(atteso[k][0], trovato[k][0]) << "riga " << k;
    EXPECT_EQ(atteso[k][1], trovato[k][1]) << "riga " << k;
    EXPECT_NEAR(atteso[k][2], trovato[k][2], 1e-9 * std::max(1.0, atteso[k][2])) << "riga " << k;
    EXPECT_EQ(atteso[k][3], trovato[k][3]) << "riga " << k;
  }
}

TEST(CentroidLinkage, SmallCasesGiveTheirRowsInMergeOrder) {
  uguali({{0, 1, 5, 2}}, collega({0, 0, 3, 4}, 2, 2));
  // Equal keys: the lower node stays on top of the heap.
  uguali({{0, 1, 1.0, 2}, {2, 3, 1.5, 3}}, collega({0, 1, 2}, 3, 1));
  uguali({{0, 1, 1.0, 2}, {2, 3, 2.5, 3}}, collega({0, 1, 3}, 3, 1));
  // Identical points: zero distances, the first candidate wins each tie.
  uguali({{0, 1, 0, 2}, {2, 4, 0, 3}, {3, 5, 0, 4}}, collega({7, 7, 7, 7}, 4, 1));
}

// The same cases with every coordinate repeated 64 times (distances eight
// times as large, still exact): ties broken alike however long the rows.
TEST(CentroidLinkage, TiesBreakAlikeOnLongRows) {
  const auto lunghe = [](std::vector<double> punti) {
    std::vector<double> r;
    for (double x : punti) r.insert(r.end(), 64, x);
    return r;
  };
  uguali({{0, 1, 8.0, 2}, {2, 3, 12.0, 3}}, collega(lunghe({0, 1, 2}), 3, 64));
  uguali({{0, 1, 8.0, 2}, {2, 3, 20.0, 3}}, collega(lunghe({0, 1, 3}), 3, 64));
  uguali({{0, 1, 0, 2}, {2, 4, 0, 3}, {3, 5, 0, 4}}, collega(lunghe({7, 7, 7, 7}), 4, 64));
  uguali({{0, 2, 0, 2}, {1, 3, 0, 2}, {4, 5, 8.0, 4}}, collega(lunghe({0, 1, 0, 1}), 4, 64));
}

TEST(CentroidLinkage, MatchesTheClosestPairOracleOnRandomTieFreeData) {
  std::mt19937_64 gen(7);
  std::normal_distribution<double> normale;
  for (auto [n, dim] : {std::pair<std::size_t, std::size_t>{5, 1}, {17, 2}, {60, 3}, {150, 16}}) {
    std::vector<double> punti(n * dim);
    for (double& x : punti) x = normale(gen);
    SCOPED_TRACE(n);
    uguali(ingenuo(punti, n, dim), collega(punti, n, dim));
  }
}

// Unit-length rows around a few planted centres, as speaker embeddings are:
// most pairs are far apart, the pairs within a centre nearly equidistant. One
// coordinate past 1e100 leaves no room for bounds and takes the plain scan.
TEST(CentroidLinkage, MatchesTheClosestPairOracleOnClusteredUnitRows) {
  std::mt19937_64 gen(11);
  std::normal_distribution<double> normale;
  struct Caso {
    std::size_t n, dim, centri;
    double scala;
  } casi[] = {{70, 256, 4, 1}, {120, 40, 7, 1}, {70, 33, 3, 1}, {60, 64, 3, 1e101}};
  for (const auto& c : casi) {
    std::vector<std::vector<double>> centri(c.centri, std::vector<double>(c.dim));
    for (auto& v : centri)
      for (double& x : v) x = normale(gen);
    std::vector<double> punti;
    for (std::size_t i = 0; i < c.n; ++i) {
      std::vector<double> r(c.dim);
      double s = 0;
      for (std::size_t d = 0; d < c.dim; ++d) {
        r[d] = centri[(i * 7) % c.centri][d] + 0.3 * normale(gen);
        s += r[d] * r[d];
      }
      for (double& x : r) punti.push_back(x / std::sqrt(s) * c.scala);
    }
    SCOPED_TRACE(c.n);
    uguali(ingenuo(punti, c.n, c.dim), collega(punti, c.n, c.dim));
  }
}

// Points built to tie: lattices at a step no power of two divides (distances
// equal but for their last bits), copies of a few points, rows of one lattice
// step repeated. Every bound that rules a candidate out unread (the pivots',
// the lanes') must give the merges of the plain scan, down to the tie broken
// by the last bit. The plain scan is the same computation with every
// coordinate times 2^400: past 1e100 no bound is used, and a power of two
// scales every rounding exactly, so its rows are these times 2^400.
TEST(CentroidLinkage, NearTiesMergeAsThePlainScanDoes) {
  struct Famiglia {
    const char* nome;
    std::vector<std::size_t> dimensioni;
    // One point's coordinates from the family's draws.
    std::function<void(std::mt19937_64&, double passo, std::size_t dim, std::vector<double>&)> punto;
  };
  const auto intero = [](std::mt19937_64& g, int k) { return static_cast<double>(g() % static_cast<unsigned>(k)); };
  const std::vector<Famiglia> famiglie{
      {"line lattice", {1}, [&](auto& g, double h, std::size_t, auto& v) { v.push_back(3.7 + h * intero(g, 40)); }},
      {"plane lattice", {2},
       [&](auto& g, double h, std::size_t, auto& v) {
         v.push_back(1.3 + h * intero(g, 8));
         v.push_back(-2.9 + h * intero(g, 8));
       }},
      {"small cube lattice", {3, 4, 5, 6},
       [&](auto& g, double h, std::size_t dim, auto& v) {
         for (std::size_t d = 0; d < dim; ++d) v.push_back(0.3 + h * intero(g, 3));
       }},
      {"long rows, one step in every coordinate", {40},
       [&](auto& g, double h, std::size_t dim, auto& v) {
         const double k = intero(g, 30);
         for (std::size_t d = 0; d < dim; ++d) v.push_back(0.01 * static_cast<double>(d) + h * k);
       }},
      // Whole blocks of 32: the lanes' last sum is over the whole row.
      {"rows of 32, 64 or 96 lattice coordinates", {32, 64, 96},
       [&](auto& g, double h, std::size_t dim, auto& v) {
         for (std::size_t d = 0; d < dim; ++d) v.push_back(h * intero(g, 4));
       }},
  };
  std::mt19937_64 gen(5);
  std::uniform_real_distribution<double> passi(0.01, 1.0);
  for (const auto& f : famiglie) {
    SCOPED_TRACE(f.nome);
    for (int caso = 0; caso < 400; ++caso) {
      const double passo = passi(gen);
      const std::size_t dim = f.dimensioni[gen() % f.dimensioni.size()];
      const std::size_t n = 5 + gen() % 56;
      std::vector<double> punti;
      // Every fourth case copies a few distinct points over and over.
      if (caso % 4 == 3) {
        std::vector<std::vector<double>> distinti(2 + gen() % 4);
        for (auto& d : distinti) f.punto(gen, passo, dim, d);
        for (std::size_t i = 0; i < n; ++i) {
          const auto& d = distinti[gen() % distinti.size()];
          punti.insert(punti.end(), d.begin(), d.end());
        }
      } else {
        for (std::size_t i = 0; i < n; ++i) f.punto(gen, passo, dim, punti);
      }
      std::vector<double> grandi = punti;
      for (double& x : grandi) x = std::ldexp(x, 400);
      ASSERT_GT(*std::max_element(grandi.begin(), grandi.end()), 1e100);
      const auto veloci = collega(punti, n, dim);
      auto piani = collega(grandi, n, dim);
      for (auto& r : piani) r[2] = std::ldexp(r[2], -400);
      ASSERT_EQ(veloci, piani) << "case " << caso << ", " << n << " points of " << dim << ", step " << passo;
    }
  }
}

TEST(CentroidLinkage, MatchesSciPyOnItsGoldenSets) {
  std::ifstream f(VELANTO_SORGENTI "/tests/Sonetrakit/Clustering/oro-raggruppamento.json");
  ASSERT_TRUE(f.good());
  const auto oro = nlohmann::json::parse(f);
  for (const auto& caso : oro.at("linkage")) {
    const auto& p = caso.at("punti");
    const std::size_t n = p.size(), dim = p[0].size();
    std::vector<double> punti;
    for (const auto& riga : p) for (double x : riga) punti.push_back(x);
    Righe atteso;
    for (const auto& z : caso.at("z")) atteso.push_back({z[0], z[1], z[2], z[3]});
    SCOPED_TRACE(n);
    uguali(atteso, collega(punti, n, dim));
  }
}

TEST(CentroidLinkage, StatusCodesInTheirOrder) {
  std::vector<double> punti{0, 1, 2, 3, 4, 5};
  std::vector<double> uscita(64, 0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Caso {
    const double* in;
    std::uint64_t n, dim;
    double* out;
    std::uint64_t capacita;
    std::int32_t atteso;
  } casi[] = {
      {nullptr, 0, 1, uscita.data(), 64, kCentroidLinkageNullOrEmptyDim},
      {punti.data(), 3, 2, nullptr, 64, kCentroidLinkageNullOrEmptyDim},
      {punti.data(), 0, 0, uscita.data(), 0, kCentroidLinkageOk},
      {punti.data(), 3, 0, uscita.data(), 64, kCentroidLinkageNullOrEmptyDim},
      {punti.data(), 2147483648ull, 1, uscita.data(), 64, kCentroidLinkageTooLarge},
      {punti.data(), 1, 2147483648ull, uscita.data(), 64, kCentroidLinkageTooLarge},
      {punti.data(), 3, 2, uscita.data(), 4 * 3 - 5, kCentroidLinkageOutputTooSmall},
      {punti.data(), 3, 2, uscita.data(), 4 * 3 - 4, kCentroidLinkageOk},
      {punti.data(), 1, 2, uscita.data(), 0, kCentroidLinkageOk},
  };
  for (const auto& c : casi) EXPECT_EQ(fastcluster_compute_centroid_linkage(c.in, c.n, c.dim, c.out, c.capacita), c.atteso);

  std::vector<double> conNaN{0, 1, nan, 3};
  EXPECT_EQ(fastcluster_compute_centroid_linkage(conNaN.data(), 4, 1, uscita.data(), 64), kCentroidLinkageNaN);
  // A NaN in the last coordinate of long rows, past where a scan may stop.
  std::vector<double> lunghe(3 * 64, 0.5);
  lunghe.back() = nan;
  EXPECT_EQ(fastcluster_compute_centroid_linkage(lunghe.data(), 3, 64, uscita.data(), 64), kCentroidLinkageNaN);
}

}  // namespace
