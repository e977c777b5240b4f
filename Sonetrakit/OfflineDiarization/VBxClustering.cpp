#include "Sonetrakit/OfflineDiarization/VBxClustering.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "Sonetrakit/Foundation/AppLogger.hpp"

namespace sonetrakit {

namespace {

const AppLogger& registroVBx() {
  static const AppLogger r("OfflineVBx");
  return r;
}

constexpr double kLn2Pi = 1.8378770664093453;
constexpr std::int64_t kMassimo32 = 2147483647;

void rigaUniforme(std::vector<double>& riga) {
  const double u = 1.0 / static_cast<double>(riga.size());
  std::fill(riga.begin(), riga.end(), u);
}

VBxOutput vuoto() { return {}; }

}  // namespace

VBxIterationResult VBxClustering::iterate(const Matrix& x, const std::vector<double>& psi, Matrix gamma,
                                          double fa, double fb, double sharpness, double tolerance,
                                          std::int64_t maxIterations) {
  const auto n = static_cast<std::int64_t>(x.size());
  const auto k = static_cast<std::int64_t>(gamma.empty() ? 0 : gamma.front().size());
  const auto dim = static_cast<std::int64_t>(x.empty() ? 0 : x.front().size());
  auto controlla = [](std::int64_t v, const char* nome) {
    if (v > kMassimo32)
      throw OfflineDiarizationError(OfflineDiarizationError::Kind::processingFailed,
                                    std::string(nome) + " exceeds supported range");
  };
  controlla(n, "VBx frame count");
  controlla(k, "VBx speaker count");
  controlla(dim, "VBx feature dimension");
  const auto K = static_cast<std::size_t>(k), D = static_cast<std::size_t>(dim), N = static_cast<std::size_t>(n);

  auto normalizza = [&](std::vector<double>& riga) {
    double s = 0;
    for (double v : riga) s += v;
    if (!(s > 0) || !std::isfinite(s)) {
      rigaUniforme(riga);
      return;
    }
    for (double& v : riga) v /= s;
  };
  for (auto& riga : gamma) {
    if (sharpness >= 0) {
      double m = -std::numeric_limits<double>::infinity();
      for (double v : riga) m = std::max(m, sharpness * v);
      for (double& v : riga) v = std::exp(sharpness * v - m);
      normalizza(riga);
    }
    normalizza(riga);
  }

  std::vector<double> pi(K, 1.0 / static_cast<double>(K));
  std::vector<double> phi(D);
  for (std::size_t d = 0; d < D; ++d) phi[d] = std::max(psi[d], 1e-12);
  Matrix rho(N, std::vector<double>(D));
  std::vector<double> g(N);
  for (std::size_t t = 0; t < N; ++t) {
    double q = 0;
    for (std::size_t d = 0; d < D; ++d) {
      rho[t][d] = x[t][d] * std::sqrt(phi[d]);
      q += x[t][d] * x[t][d];
    }
    g[t] = -0.5 * (q + static_cast<double>(D) * kLn2Pi);
  }

  const double rapporto = fa / fb;
  Matrix l(K, std::vector<double>(D)), alfa(K, std::vector<double>(D));
  std::vector<double> nk(K), c(K), lambda(K), a(K);
  std::vector<double> elbos;
  double precedente = 0;
  for (std::int64_t it = 0; it < maxIterations; ++it) {
    std::fill(nk.begin(), nk.end(), 0.0);
    for (std::size_t t = 0; t < N; ++t)
      for (std::size_t j = 0; j < K; ++j) nk[j] += gamma[t][j];
    for (std::size_t j = 0; j < K; ++j) {
      for (std::size_t d = 0; d < D; ++d) {
        const double den = 1 + rapporto * nk[j] * phi[d];
        l[j][d] = den > 1e-12 ? 1 / den : 1e12;
        double s = 0;
        for (std::size_t t = 0; t < N; ++t) s += gamma[t][j] * rho[t][d];
        alfa[j][d] = rapporto * l[j][d] * s;
      }
      double cj = 0;
      for (std::size_t d = 0; d < D; ++d) cj += phi[d] * (l[j][d] + alfa[j][d] * alfa[j][d]);
      c[j] = -0.5 * cj;
      lambda[j] = std::log(std::max(pi[j], 1e-8));
    }
    double logpx = 0;
    for (std::size_t t = 0; t < N; ++t) {
      double m = -std::numeric_limits<double>::infinity();
      for (std::size_t j = 0; j < K; ++j) {
        double s = 0;
        for (std::size_t d = 0; d < D; ++d) s += rho[t][d] * alfa[j][d];
        a[j] = fa * (s + c[j] + g[t]) + lambda[j];
        m = std::max(m, a[j]);
      }
      double somma = 0;
      for (std::size_t j = 0; j < K; ++j) somma += std::exp(a[j] - m);
      if (somma > 0 && std::isfinite(somma)) {
        for (std::size_t j = 0; j < K; ++j) gamma[t][j] = std::exp(a[j] - m) / somma;
        logpx += std::log(somma) + m;
      } else {
        rigaUniforme(gamma[t]);
        logpx += m;
      }
    }
    double totale = 0;
    for (std::size_t j = 0; j < K; ++j) {
      double s = 0;
      for (std::size_t t = 0; t < N; ++t) s += gamma[t][j];
      pi[j] = s;
      totale += s;
    }
    if (totale > 0 && std::isfinite(totale)) {
      for (double& p : pi) p /= totale;
    } else {
      rigaUniforme(pi);
    }
    double sLogL = 0, sL = 0, sAlfa = 0;
    for (std::size_t j = 0; j < K; ++j) {
      for (std::size_t d = 0; d < D; ++d) {
        sLogL += std::log(l[j][d]);
        sL += l[j][d];
        sAlfa += alfa[j][d] * alfa[j][d];
      }
    }
    const double elbo = logpx + fb * 0.5 * (sLogL - sL - sAlfa + static_cast<double>(K * D));
    elbos.push_back(elbo);
    // A NaN difference never counts as converged.
    if (it > 0 && std::fabs(elbo - precedente) < tolerance) break;
    precedente = elbo;
  }
  return {std::move(gamma), std::move(pi), std::move(elbos)};
}

VBxOutput VBxClustering::cluster(const Matrix& features, const std::vector<std::int64_t>& labels) const {
  if (features.empty()) return vuoto();
  const std::size_t dim = features.front().size();
  if (dim == 0) {
    registroVBx().error("VBx received empty feature vectors");
    return vuoto();
  }
  std::vector<double> psi = psi_;
  if (psi.size() != dim) {
    registroVBx().warning("PLDA psi dimension (" + std::to_string(psi.size()) + ") mismatches rho dimension (" +
                          std::to_string(dim) + "); falling back to identity");
    psi.assign(dim, 1.0);
  }
  std::set<std::int64_t> distinte(labels.begin(), labels.end());
  const std::int64_t k = std::max<std::int64_t>(1, static_cast<std::int64_t>(distinte.size()));
  std::vector<std::int64_t> conti(static_cast<std::size_t>(k), 0);
  for (auto e : labels) ++conti[static_cast<std::size_t>(std::clamp<std::int64_t>(e, 0, k - 1))];
  std::string istogramma = "[";
  for (std::size_t i = 0; i < conti.size(); ++i) istogramma += (i ? ", " : "") + std::to_string(conti[i]);
  registroVBx().debug("VBx warm start clusters: " + std::to_string(k) + " histogram: " + istogramma + "]");

  const auto K = static_cast<std::size_t>(k);
  Matrix gamma0(features.size(), std::vector<double>(K, 0.0));
  if (labels.empty()) {
    for (auto& r : gamma0) rigaUniforme(r);
  } else {
    for (std::size_t t = 0; t < features.size() && t < labels.size(); ++t)
      gamma0[t][static_cast<std::size_t>(std::clamp<std::int64_t>(labels[t], 0, k - 1))] = 1;
  }

  VBxIterationResult esito;
  try {
    esito = iterate(features, psi, gamma0, config_.clustering.warmStartFa, config_.clustering.warmStartFb, 7.0,
                    config_.vbx.convergenceTolerance, config_.vbx.maxIterations);
  } catch (const std::exception& e) {
    registroVBx().error(std::string("VBx failed to prepare BLAS arguments: ") + e.what());
    esito = {gamma0, std::vector<double>(K, 1.0 / static_cast<double>(K)), {}};
  }

  std::vector<std::int64_t> dure;
  for (const auto& riga : esito.gamma) {
    std::size_t migliore = 0;
    if (riga.size() >= 2)
      for (std::size_t j = 1; j < riga.size(); ++j)
        if (riga[j] > riga[migliore]) migliore = j;
    dure.push_back(static_cast<std::int64_t>(migliore));
  }
  if (esito.pi.empty()) {
    registroVBx().debug("VBx mixture weights unavailable");
  } else {
    const auto [mn, mx] = std::minmax_element(esito.pi.begin(), esito.pi.end());
    registroVBx().debug("VBx mixture weights – min: " + decimalText(*mn) + ", max: " + decimalText(*mx) +
                        ", count: " + std::to_string(k));
  }
  VBxOutput out;
  out.gamma = std::move(esito.gamma);
  out.pi = std::move(esito.pi);
  out.hardClusters = {std::move(dure)};
  out.numClusters = k;
  out.elbos = std::move(esito.elbos);
  return out;
}

VBxOutput VBxClustering::enforceSpeakerBounds(VBxOutput output, const Matrix& embeddings,
                                              std::optional<SpeakerCountConstraints> vincoli) {
  if (!vincoli) return output;
  const std::int64_t lo = vincoli->lower, hi = vincoli->upper;
  const std::int64_t assegnati = output.assignedClusterCount();
  const std::int64_t conteggio = (assegnati < lo || assegnati > hi) ? assegnati : output.weightedClusterCount();
  if (conteggio >= lo && conteggio <= hi) return output;
  const std::int64_t bersaglio = conteggio < lo ? lo : hi;
  registroVBx().info("Speaker count " + std::to_string(conteggio) + " outside bounds [" + std::to_string(lo) + ", " +
                     std::to_string(hi) + "]; re-clustering to " + std::to_string(bersaglio));

  KMeansResult scelta;
  if (bersaglio < static_cast<std::int64_t>(embeddings.size())) {
    Matrix scalati = embeddings;
    scaleToUnitLength(scalati, 1e-10, false);
    const double massimo = std::numeric_limits<double>::max();
    double migliore = massimo;
    bool trovata = false;
    for (std::uint64_t seme = 0; seme < 10; ++seme) {
      auto r = KMeansClustering::cluster(embeddings, bersaglio, 100, seme);
      double totale = 0;
      for (std::size_t i = 0; i < scalati.size() && i < r.labels.size(); ++i) {
        const auto e = r.labels[i];
        if (e < 0 || static_cast<std::size_t>(e) >= r.centroids.size()) continue;
        const auto& c = r.centroids[static_cast<std::size_t>(e)];
        if (c.size() != scalati[i].size()) {
          totale += massimo;
          continue;
        }
        for (std::size_t d = 0; d < c.size(); ++d) totale += (scalati[i][d] - c[d]) * (scalati[i][d] - c[d]);
      }
      if (totale < migliore) {
        migliore = totale;
        scelta = std::move(r);
        trovata = true;
      }
    }
    if (!trovata) scelta = KMeansClustering::cluster(embeddings, bersaglio, 100, 0);
  } else {
    scelta = KMeansClustering::cluster(embeddings, bersaglio, 100, 0);
  }
  output.hardClusters = {std::move(scelta.labels)};
  output.centroids = std::move(scelta.centroids);
  output.numClusters = bersaglio;
  output.wasAdjusted = true;
  output.originalClusterCount = conteggio;
  return output;
}

}  // namespace sonetrakit
