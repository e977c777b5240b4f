/*
 * Groups embeddings by distance and settles how many groups are allowed. AHCClustering::cluster
 * normalises the rows, has fastcluster build a merge tree and cuts it from the root down, while
 * KMeansClustering::cluster alternates assignment and averaging from centroids drawn with
 * KMeansRandom. Both work on scaled copies made with scaleToUnitLength, so the caller's matrix
 * stays as it was. assignPerChunk and SpeakerCountConstraints::resolve are independent helpers:
 * one matches rows to clusters window by window, the other turns optional speaker counts into a
 * consistent range.
 */
#include "Sonetrakit/OfflineDiarization/AHCClustering.hpp"

#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "Sonetrakit/Clustering/CentroidLinkage.hpp"
#include "Sonetrakit/Diarizer/Assignment.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"
#include "Sonetrakit/OfflineDiarization/OfflineDiarizerTypes.hpp"

namespace sonetrakit {

namespace {

const AppLogger& registroAHC() {
  static const AppLogger r("OfflineAHC");
  return r;
}
const AppLogger& registroKMeans() {
  static const AppLogger r("KMeansClustering");
  return r;
}
const AppLogger& registroVincoli() {
  static const AppLogger r("SpeakerCountConstraints");
  return r;
}

// Renumbers labels in the order they are first met, so the numbers do not depend on how the tree
// was walked: {7, 3, 7, 9} becomes {0, 1, 0, 2}. The map's size is read before the insertion,
// which makes it the next free number.
std::vector<std::int64_t> perPrimaApparizione(const std::vector<std::int64_t>& etichette) {
  std::map<std::int64_t, std::int64_t> nuove;
  std::vector<std::int64_t> risultato;
  risultato.reserve(etichette.size());
  for (auto e : etichette) {
    auto [it, _] = nuove.try_emplace(e, static_cast<std::int64_t>(nuove.size()));
    risultato.push_back(it->second);
  }
  return risultato;
}

// Runs over the length of a, so b must be at least as long; the k-means loop compares the sizes
// before calling.
double distanzaQuadra(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0;
  for (std::size_t d = 0; d < a.size(); ++d) {
    const double x = a[d] - b[d];
    s += x * x;
  }
  return s;
}

}  // namespace

void scaleToUnitLength(Matrix& righe, double minimumNorm, bool zeroTheSmall) {
  for (auto& r : righe) {
    double s = 0;
    for (double x : r) s += x * x;
    const double norma = std::sqrt(s);
    // The two modes use different tests. With zeroTheSmall set, any positive sum of squares is
    // scaled, minimumNorm is not consulted, and the remaining rows become zero. Otherwise only
    // norms above minimumNorm are scaled and the other rows keep their values. A row containing
    // NaN fails either test, so it is zeroed in the first mode and left alone in the second.
    if (zeroTheSmall ? s > 0 : norma > minimumNorm) {
      const double inv = 1.0 / norma;
      for (double& x : r) x *= inv;
    } else if (zeroTheSmall) {
      for (double& x : r) x = 0;
    }
  }
}

std::vector<std::int64_t> AHCClustering::cluster(const Matrix& embeddings, double threshold) {
  const auto n = static_cast<std::int64_t>(embeddings.size());
  if (n == 0) return {};
  if (embeddings.front().empty()) return std::vector<std::int64_t>(embeddings.size(), 0);
  if (n == 1) return {0};

  // On unit vectors the distance between two rows lies between 0 and 2, which is why the threshold
  // is clamped to that range below.
  Matrix scalati = embeddings;
  scaleToUnitLength(scalati, 0, true);
  const std::size_t dim = scalati.front().size();
  std::vector<double> piatti;
  piatti.reserve(static_cast<std::size_t>(n) * dim);
  for (const auto& r : scalati) piatti.insert(piatti.end(), r.begin(), r.end());

  // Four values per merge and n - 1 merges: left node, right node, distance, and a fourth value
  // that is not read here. Three embeddings need 8 values.
  std::vector<double> righe(static_cast<std::size_t>(4 * (n - 1)), 0.0);
  const auto stato = fastcluster_compute_centroid_linkage(piatti.data(), static_cast<std::uint64_t>(n), dim,
                                                          righe.data(), righe.size());
  std::vector<std::int64_t> etichette(static_cast<std::size_t>(n));
  // With no tree to cut, each embedding gets its own index as label, which is already numbering by
  // first appearance.
  if (stato != 0) {
    registroAHC().error("fastcluster failed with status " + std::to_string(stato));
    for (std::int64_t i = 0; i < n; ++i) etichette[static_cast<std::size_t>(i)] = i;
    return etichette;
  }

  // NaN needs its own branch because it fails both range comparisons and would otherwise reach the
  // cut, where no merge would compare as within it.
  if (std::isnan(threshold)) {
    registroAHC().warning("Clustering threshold is NaN; disabling AHC merging");
    threshold = 0;
  } else if (threshold < 0 || threshold > 2) {
    registroAHC().warning("Clustering threshold " + decimalText(threshold) + " outside [0, 2]; clamping");
    threshold = threshold < 0 ? 0 : 2;
  }

  // Top-down cut: a subtree whose root is within the threshold is one cluster,
  // even when a merge inside it was farther apart (centroid-linkage inversions).
  const std::int64_t nodi = 2 * n - 1;
  // Nodes 0 to n - 1 are the embeddings and node n + k is the result of merge k, so the last node
  // is the root. With n = 3 the merges are nodes 3 and 4, and the walk starts at 4.
  std::vector<std::int64_t> sinistro(static_cast<std::size_t>(nodi), -1), destro(static_cast<std::size_t>(nodi), -1);
  std::vector<double> distanza(static_cast<std::size_t>(nodi), 0);
  for (std::int64_t k = 0; k < n - 1; ++k) {
    const auto nodo = static_cast<std::size_t>(n + k);
    sinistro[nodo] = static_cast<std::int64_t>(righe[static_cast<std::size_t>(4 * k)]);
    destro[nodo] = static_cast<std::int64_t>(righe[static_cast<std::size_t>(4 * k + 1)]);
    distanza[nodo] = righe[static_cast<std::size_t>(4 * k + 2)];
  }
  std::fill(etichette.begin(), etichette.end(), -1);
  std::int64_t contatore = 0;
  std::vector<std::int64_t> pila{nodi - 1};
  while (!pila.empty()) {
    const std::int64_t nodo = pila.back();
    pila.pop_back();
    if (nodo < n) {
      if (etichette[static_cast<std::size_t>(nodo)] < 0) etichette[static_cast<std::size_t>(nodo)] = contatore++;
      continue;
    }
    const auto sn = static_cast<std::size_t>(nodo);
    if (distanza[sn] <= threshold) {
      // Labels the leaves of the accepted subtree without looking at the distances inside it. The
      // counter moves on only after the whole subtree is done, so its leaves share one number.
      std::vector<std::int64_t> sotto{nodo};
      while (!sotto.empty()) {
        const std::int64_t x = sotto.back();
        sotto.pop_back();
        if (x < n) {
          etichette[static_cast<std::size_t>(x)] = contatore;
        } else {
          sotto.push_back(sinistro[static_cast<std::size_t>(x)]);
          sotto.push_back(destro[static_cast<std::size_t>(x)]);
        }
      }
      ++contatore;
    } else {
      pila.push_back(sinistro[sn]);
      pila.push_back(destro[sn]);
    }
  }
  // A leaf that the walk did not reach still has -1 and becomes a cluster of its own, so no
  // negative label leaves this method.
  for (auto& e : etichette)
    if (e < 0) e = contatore++;
  return perPrimaApparizione(etichette);
}

std::vector<std::int64_t> AHCClustering::assignPerChunk(const Matrix& scores,
                                                        const std::vector<std::int64_t>& chunkIndices) {
  std::vector<std::int64_t> etichette(chunkIndices.size(), -2);
  // Collects the row positions of each window, so that results computed on a window's small matrix
  // can be written back to the original positions through membri.
  std::map<std::int64_t, std::vector<std::size_t>> gruppi;
  for (std::size_t i = 0; i < chunkIndices.size(); ++i) gruppi[chunkIndices[i]].push_back(i);
  for (const auto& [_, membri] : gruppi) {
    Matrix righe;
    righe.reserve(membri.size());
    for (auto i : membri) righe.push_back(scores[i]);
    // Within one window the match is one to one. Rows left without a column come back negative and
    // keep the -2 set at the start.
    const auto scelte = maximumScoreAssignment(righe);
    for (std::size_t p = 0; p < membri.size(); ++p)
      if (scelte[p] >= 0) etichette[membri[p]] = scelte[p];
  }
  return etichette;
}

std::uint64_t KMeansRandom::next() {
  state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
  return state_;
}

std::uint64_t KMeansRandom::below(std::uint64_t bound) {
  // The high 64 bits of the 128-bit product are the draw, in the range 0 to bound - 1. Some
  // results would come up slightly more often, so products whose low half is under soglia are
  // redrawn. For bound 3, soglia is 2^64 mod 3 = 1, so only a low half of 0 is rejected. The outer
  // test avoids the division in the common case.
  auto prodotto = static_cast<unsigned __int128>(next()) * bound;
  auto basso = static_cast<std::uint64_t>(prodotto);
  if (basso < bound) {
    const std::uint64_t soglia = (0 - bound) % bound;  // (2^64 − bound) mod bound
    while (basso < soglia) {
      prodotto = static_cast<unsigned __int128>(next()) * bound;
      basso = static_cast<std::uint64_t>(prodotto);
    }
  }
  return static_cast<std::uint64_t>(prodotto >> 64);
}

KMeansResult KMeansClustering::cluster(const Matrix& embeddings, std::int64_t k, std::int64_t maxIterations,
                                       std::optional<std::uint64_t> seed) {
  KMeansResult r;
  const auto n = static_cast<std::int64_t>(embeddings.size());
  if (n == 0) return r;
  if (embeddings.front().empty() || k < 1) {
    r.labels.assign(embeddings.size(), 0);
    return r;
  }
  // With at least as many clusters as embeddings, each one is its own cluster. The centroids
  // returned here are the embeddings as given, not the unit-length rows used further down.
  if (k >= n) {
    for (std::int64_t i = 0; i < n; ++i) r.labels.push_back(i);
    r.centroids = embeddings;
    return r;
  }
  Matrix x = embeddings;
  scaleToUnitLength(x, 1e-10, false);
  // Without a seed the generator starts at 0, so repeated runs on the same input give the same
  // clusters.
  KMeansRandom caso(seed.value_or(0));
  std::vector<std::size_t> ordine(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < ordine.size(); ++i) ordine[i] = i;
  // Shuffles the complete order although only the first k positions are used. The empty-cluster
  // draws below continue from the same generator, so stopping early would change the result for a
  // given seed.
  for (std::int64_t j = 0; j + 1 < n; ++j) {
    const auto s = static_cast<std::int64_t>(caso.below(static_cast<std::uint64_t>(n - j)));
    if (s != 0) std::swap(ordine[static_cast<std::size_t>(j)], ordine[static_cast<std::size_t>(j + s)]);
  }
  Matrix centroidi;
  for (std::int64_t c = 0; c < k; ++c) centroidi.push_back(x[ordine[static_cast<std::size_t>(c)]]);

  std::vector<std::int64_t> etichette(static_cast<std::size_t>(n), 0);
  auto assegna = [&] {
    bool cambiata = false;
    for (std::size_t i = 0; i < x.size(); ++i) {
      std::int64_t migliore = 0;
      double minima = std::numeric_limits<double>::infinity();
      for (std::size_t c = 0; c < centroidi.size(); ++c) {
        // A centroid of another length counts as infinitely far. The strict comparison gives ties
        // to the lower index, and a row with no finite distance falls to cluster 0.
        const double d = centroidi[c].size() == x[i].size() ? distanzaQuadra(x[i], centroidi[c])
                                                             : std::numeric_limits<double>::infinity();
        if (d < minima) {
          minima = d;
          migliore = static_cast<std::int64_t>(c);
        }
      }
      if (etichette[i] != migliore) cambiata = true;
      etichette[i] = migliore;
    }
    return cambiata;
  };
  auto ricalcola = [&] {
    const std::size_t dim = x.front().size();
    Matrix somme(static_cast<std::size_t>(k), std::vector<double>(dim, 0));
    std::vector<std::int64_t> conti(static_cast<std::size_t>(k), 0);
    for (std::size_t i = 0; i < x.size(); ++i) {
      auto& s = somme[static_cast<std::size_t>(etichette[i])];
      for (std::size_t d = 0; d < dim; ++d) s[d] += x[i][d];
      ++conti[static_cast<std::size_t>(etichette[i])];
    }
    for (std::size_t c = 0; c < static_cast<std::size_t>(k); ++c) {
      if (conti[c] == 0) {
        // A cluster without members has no mean to take, so it restarts from a randomly drawn row.
        centroidi[c] = x[static_cast<std::size_t>(caso.below(static_cast<std::uint64_t>(n)))];
      } else {
        for (double& v : somme[c]) v /= static_cast<double>(conti[c]);
        centroidi[c] = std::move(somme[c]);
      }
    }
  };
  for (std::int64_t it = 0; it < maxIterations; ++it) {
    if (it >= 81) registroKMeans().warning("K-Means slow convergence at iteration " + std::to_string(it + 1));
    // An assignment pass that changes no label ends the search, with the centroids those labels
    // were computed from.
    if (!assegna()) {
      r.labels = etichette;
      r.centroids = centroidi;
      return r;
    }
    ricalcola();
  }
  // The iteration limit was reached: the centroids have been recomputed from these labels, but the
  // labels have not been reassigned to them.
  r.labels = etichette;
  r.centroids = centroidi;
  return r;
}

SpeakerCountConstraints SpeakerCountConstraints::resolve(std::int64_t n, std::optional<std::int64_t> numSpeakers,
                                                         std::optional<std::int64_t> minSpeakers,
                                                         std::optional<std::int64_t> maxSpeakers) {
  // numSpeakers overrides both bounds. With n = 5 and numSpeakers = 8, both ends are clamped to 5
  // and count becomes 5. With n = 0 the clamp still gives 1, since the lower limit is applied
  // last.
  std::int64_t alto = numSpeakers ? *numSpeakers : maxSpeakers ? *maxSpeakers : n;
  std::int64_t basso = numSpeakers ? *numSpeakers : minSpeakers ? *minSpeakers : 1;
  auto stringi = [n](std::int64_t v) { return std::max<std::int64_t>(std::min(v, n), 1); };
  alto = stringi(alto);
  basso = stringi(basso);
  if (basso > alto) {
    registroVincoli().warning("minSpeakers (" + std::to_string(basso) + ") > maxSpeakers (" + std::to_string(alto) +
                              "); clamping minSpeakers to " + std::to_string(alto));
    basso = alto;
  }
  SpeakerCountConstraints c;
  c.lower = basso;
  c.upper = alto;
  // Equal bounds amount to a fixed count even if only minSpeakers and maxSpeakers were given. When
  // they differ, numSpeakers is necessarily absent and count stays empty.
  c.count = basso == alto ? std::optional<std::int64_t>(basso) : numSpeakers;
  registroVincoli().debug("Resolved constraints: numSpeakers=" + (c.count ? std::to_string(*c.count) : "nil") +
                          ", min=" + std::to_string(basso) + ", max=" + std::to_string(alto));
  return c;
}

}  // namespace sonetrakit
