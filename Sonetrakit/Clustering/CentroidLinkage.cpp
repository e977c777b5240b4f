#include "Sonetrakit/Clustering/CentroidLinkage.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <new>
#include <vector>

namespace {

// Thrown inside the computation when a squared distance is NaN.
struct DistanzaNaN {};

class CentroidLinkage {
 public:
  CentroidLinkage(const double* input, std::int64_t n, std::int64_t dim)
      : input_(input),
        n_(n),
        dim_(dim),
        nodi_(2 * n - 1),
        centroidi_(static_cast<std::size_t>((n - 1) * dim)),
        membri_(static_cast<std::size_t>(nodi_), 1.0),
        vicino_(static_cast<std::size_t>(nodi_), 0),
        chiave_(static_cast<std::size_t>(nodi_), 0.0),
        successivo_(static_cast<std::size_t>(nodi_)),
        precedente_(static_cast<std::size_t>(nodi_)),
        mucchio_(static_cast<std::size_t>(n - 1)),
        posizione_(static_cast<std::size_t>(nodi_), 0),
        fusioni_(static_cast<std::size_t>(n - 1)) {
    // Coordinates this small keep every product, sum and centroid finite, so
    // no distance can be NaN and a bound may rule a candidate out unseen.
    // Up to 2^20 dimensions the relative error of a squared distance, in any
    // order of summing, stays below (dim + 3) · 2^-53; the margin is well
    // over eight times that.
    constexpr double kLimite = 1e100;
    veloce_ = dim <= (std::int64_t{1} << 20);
    for (std::int64_t k = 0; k < n * dim && veloce_; ++k) veloce_ = std::fabs(input[k]) <= kLimite;
    margine_ = static_cast<double>(std::max<std::int64_t>(dim, kBlocco)) * std::ldexp(1.0, -48);
    if (veloce_) {
      distanzePerni_.resize(idx(nodi_ * kPerni));
      if (dim >= kBlocco) {
        teste_.resize(idx(nodi_ * kBlocco));
        for (std::int64_t x = 0; x < n; ++x) copiaTesta(x);
      }
    }
  }

  void esegui(double* output) {
    // Every node is in the active list from the start; the last one's
    // successor is a sentinel, never 0 (0 marks a removed node).
    for (std::int64_t x = 0; x < nodi_; ++x) {
      successivo_[idx(x)] = x + 1;
      precedente_[idx(x)] = x - 1;
    }
    inizio_ = 0;
    if (veloce_) scegliPerni();

    // Each point's nearest lower point, the first of equal ones. A band of
    // points is compared with every lower point in turn, so that each lower
    // point is read once for the whole band while the band stays in cache.
    std::fill(chiave_.begin() + 1, chiave_.begin() + n_, std::numeric_limits<double>::infinity());
    for (std::int64_t i0 = 1; i0 < n_; i0 += kFascia) {
      const std::int64_t i1 = std::min(n_, i0 + kFascia);
      for (std::int64_t j = 0; j + 1 < i1; ++j)
        for (std::int64_t i = std::max(i0, j + 1); i < i1; ++i) {
          const double d = distanzaSotto(i, j, chiave_[idx(i)]);
          if (d < chiave_[idx(i)]) {
            chiave_[idx(i)] = d;
            vicino_[idx(i)] = j;
          }
        }
    }

    dimensione_ = n_ - 1;
    for (std::int64_t p = 0; p < dimensione_; ++p) {
      mucchio_[idx(p)] = p + 1;
      posizione_[idx(p + 1)] = p;
    }
    for (std::int64_t p = (n_ - 1) / 2 - 1; p >= 0; --p) scendi(p);

    const std::int64_t ultimo = 2 * n_ - 2;
    for (std::int64_t t = n_; t <= ultimo; ++t) {
      std::int64_t a = mucchio_[0];
      // A stale candidate (its node already merged) is recomputed among the
      // live lower-numbered nodes before the top is trusted.
      while (successivo_[idx(vicino_[idx(a)])] == 0) {
        auto [candidato, d] = piuVicinoSotto(a);
        vicino_[idx(a)] = candidato;
        chiave_[idx(a)] = d;
        scendi(0);
        a = mucchio_[0];
      }
      const std::int64_t b = vicino_[idx(a)];
      togliAttivo(a);
      togliAttivo(b);
      fusioni_[idx(t - n_)] = {b, a, chiave_[idx(a)]};
      membri_[idx(t)] = membri_[idx(a)] + membri_[idx(b)];
      if (t == ultimo) break;

      const double ma = membri_[idx(a)], mb = membri_[idx(b)], somma = ma + mb;
      const double* ca = centroide(a);
      const double* cb = centroide(b);
      double* ct = &centroidi_[idx((t - n_) * dim_)];
      for (std::int64_t d = 0; d < dim_; ++d) ct[d] = (ca[d] * ma + cb[d] * mb) / somma;
      if (veloce_) {
        if (!teste_.empty()) copiaTesta(t);
        for (int p = 0; p < kPerni; ++p)
          distanzePerni_[idx(t * kPerni + p)] = std::sqrt(distanza(t, perni_[static_cast<std::size_t>(p)]));
      }

      auto [candidato, d] = piuVicinoSotto(t);
      togliDalMucchio(inizio_ > b ? inizio_ : b);
      sostituisci(a, t, d);
      vicino_[idx(t)] = candidato;
    }

    for (std::int64_t k = 0; k < n_ - 1; ++k) {
      const Fusione& f = fusioni_[idx(k)];
      double* riga = output + 4 * k;
      riga[0] = static_cast<double>(f.minore);
      riga[1] = static_cast<double>(f.maggiore);
      riga[2] = std::sqrt(f.distanza);
      riga[3] = membri_[idx(n_ + k)];
    }
  }

 private:
  struct Fusione {
    std::int64_t minore = 0, maggiore = 0;
    double distanza = 0;
  };

  static std::size_t idx(std::int64_t i) { return static_cast<std::size_t>(i); }

  const double* centroide(std::int64_t nodo) const {
    return nodo < n_ ? input_ + nodo * dim_ : &centroidi_[idx((nodo - n_) * dim_)];
  }

  // Pivots spread by farthest-first traversal from the first point; every
  // node keeps its distance to each, so that |d(x, p) − d(y, p)| bounds
  // d(x, y) from below without reading either node's coordinates.
  void scegliPerni() {
    std::vector<double> lontananza(idx(n_), std::numeric_limits<double>::infinity());
    std::int64_t perno = 0;
    for (int p = 0; p < kPerni; ++p) {
      perni_[static_cast<std::size_t>(p)] = perno;
      std::int64_t prossimo = 0;
      for (std::int64_t x = 0; x < n_; ++x) {
        const double q = distanza(x, perno);
        distanzePerni_[idx(x * kPerni + p)] = std::sqrt(q);
        lontananza[idx(x)] = std::min(lontananza[idx(x)], q);
        if (lontananza[idx(x)] > lontananza[idx(prossimo)]) prossimo = x;
      }
      perno = prossimo;
    }
  }

  void copiaTesta(std::int64_t nodo) {
    const double* c = centroide(nodo);
    std::copy(c, c + kBlocco, &teste_[idx(nodo * kBlocco)]);
  }

  // Squared Euclidean distance, summed in the order of the dimensions.
  double distanza(std::int64_t x, std::int64_t y) const {
    const double* cx = centroide(x);
    const double* cy = centroide(y);
    double s = 0;
    for (std::int64_t d = 0; d < dim_; ++d) {
      const double diff = cx[d] - cy[d];
      s += diff * diff;
    }
    if (std::isnan(s)) throw DistanzaNaN{};
    return s;
  }

  // The distance when it is below `limite`, else any value not below it.
  // First the pivots' bound: past the limit (with the margin for the
  // rounding of every distance involved) the candidate is out unread. Then
  // a sum over eight interleaved lanes (no chain of dependent additions):
  // its terms are the ordered sum's own and never negative, so the two sums
  // differ by less than the margin relatively, and a lane sum over a prefix
  // already past the limit by that margin means the ordered whole is past
  // it too. Only the remaining candidates get the ordered sum. The first
  // block is read from the packed copy of every node's leading coordinates,
  // so a scan that stops there walks memory in order.
  double distanzaSotto(std::int64_t x, std::int64_t y, double limite) const {
    if (!veloce_) return distanza(x, y);
    const double* px = &distanzePerni_[idx(x * kPerni)];
    const double* py = &distanzePerni_[idx(y * kPerni)];
    double basso = 0;
    for (int p = 0; p < kPerni; ++p) basso = std::max(basso, std::fabs(px[p] - py[p]) - margine_ * (px[p] + py[p]));
    if (basso * basso * (1 - margine_) > limite) return limite + 1;
    if (teste_.empty()) return distanza(x, y);
    const double soglia = limite * (1 + margine_);
    double corsie[kCorsie] = {};
    if (oltre(&teste_[idx(x * kBlocco)], &teste_[idx(y * kBlocco)], corsie, soglia)) return limite + 1;
    return restoSotto(x, y, limite, soglia, corsie);
  }

  // Adds the block's squared differences to the lanes; true when their sum is past `soglia`.
  static bool oltre(const double* __restrict cx, const double* __restrict cy, double* __restrict corsie,
                    double soglia) {
    double c[kCorsie];
    for (std::int64_t l = 0; l < kCorsie; ++l) c[l] = corsie[l];
    for (std::int64_t k = 0; k < kBlocco; k += kCorsie)
      for (std::int64_t l = 0; l < kCorsie; ++l) {
        const double diff = cx[k + l] - cy[k + l];
        c[l] += diff * diff;
      }
    for (std::int64_t l = 0; l < kCorsie; ++l) corsie[l] = c[l];
    return ((c[0] + c[1]) + (c[2] + c[3])) + ((c[4] + c[5]) + (c[6] + c[7])) > soglia;
  }

  [[gnu::noinline]] double restoSotto(std::int64_t x, std::int64_t y, double limite, double soglia,
                                      double* corsie) const {
    const double* cx = centroide(x);
    const double* cy = centroide(y);
    for (std::int64_t d = kBlocco; d + kBlocco <= dim_; d += kBlocco)
      if (oltre(cx + d, cy + d, corsie, soglia)) return limite + 1;
    return distanza(x, y);
  }

  // Nearest live node below `nodo`, starting from the start node; only a
  // strictly closer node replaces the candidate.
  std::pair<std::int64_t, double> piuVicinoSotto(std::int64_t nodo) const {
    std::int64_t candidato = inizio_;
    double minima = distanza(nodo, inizio_);
    for (std::int64_t x = successivo_[idx(inizio_)]; x < nodo; x = successivo_[idx(x)]) {
      const double d = distanzaSotto(nodo, x, minima);
      if (d < minima) {
        minima = d;
        candidato = x;
      }
    }
    return {candidato, minima};
  }

  void togliAttivo(std::int64_t x) {
    const std::int64_t s = successivo_[idx(x)];
    if (x == inizio_) {
      inizio_ = s;
    } else {
      successivo_[idx(precedente_[idx(x)])] = s;
    }
    if (s < nodi_) precedente_[idx(s)] = precedente_[idx(x)];
    successivo_[idx(x)] = 0;
  }

  double chiaveIn(std::int64_t p) const { return chiave_[idx(mucchio_[idx(p)])]; }

  void scambia(std::int64_t p, std::int64_t q) {
    std::swap(mucchio_[idx(p)], mucchio_[idx(q)]);
    posizione_[idx(mucchio_[idx(p)])] = p;
    posizione_[idx(mucchio_[idx(q)])] = q;
  }

  void scendi(std::int64_t p) {
    for (;;) {
      const std::int64_t l = 2 * p + 1;
      if (l >= dimensione_) return;
      const std::int64_t r = l + 1;
      std::int64_t figlio;
      if (chiaveIn(l) >= chiaveIn(p)) {
        if (r < dimensione_ && chiaveIn(r) < chiaveIn(p)) {
          figlio = r;
        } else {
          return;
        }
      } else {
        figlio = (r < dimensione_ && chiaveIn(r) < chiaveIn(l)) ? r : l;
      }
      scambia(p, figlio);
      p = figlio;
    }
  }

  void sali(std::int64_t p) {
    while (p > 0) {
      const std::int64_t genitore = (p - 1) / 2;
      if (!(chiaveIn(genitore) > chiaveIn(p))) return;
      scambia(p, genitore);
      p = genitore;
    }
  }

  void togliDalMucchio(std::int64_t nodo) {
    const std::int64_t p = posizione_[idx(nodo)];
    const std::int64_t spostato = mucchio_[idx(dimensione_ - 1)];
    --dimensione_;
    if (p == dimensione_) return;
    mucchio_[idx(p)] = spostato;
    posizione_[idx(spostato)] = p;
    if (chiave_[idx(nodo)] >= chiave_[idx(spostato)]) {
      sali(p);
    } else {
      scendi(p);
    }
  }

  void sostituisci(std::int64_t vecchio, std::int64_t nuovo, double chiave) {
    const std::int64_t p = posizione_[idx(vecchio)];
    const double vecchiaChiave = chiave_[idx(vecchio)];
    mucchio_[idx(p)] = nuovo;
    posizione_[idx(nuovo)] = p;
    chiave_[idx(nuovo)] = chiave;
    if (chiave <= vecchiaChiave) {
      sali(p);
    } else {
      scendi(p);
    }
  }

  const double* input_;
  std::int64_t n_, dim_, nodi_;
  static constexpr std::int64_t kCorsie = 8, kBlocco = 32;
  static constexpr int kPerni = 8;
  static constexpr std::int64_t kFascia = 256;
  bool veloce_ = false;
  double margine_ = 0;
  std::vector<double> teste_;
  std::array<std::int64_t, kPerni> perni_{};
  std::vector<double> distanzePerni_;
  std::vector<double> centroidi_;
  std::vector<double> membri_;
  std::vector<std::int64_t> vicino_;
  std::vector<double> chiave_;
  std::vector<std::int64_t> successivo_, precedente_;
  std::int64_t inizio_ = 0;
  std::vector<std::int64_t> mucchio_, posizione_;
  std::int64_t dimensione_ = 0;
  std::vector<Fusione> fusioni_;
};

}  // namespace

extern "C" std::int32_t fastcluster_compute_centroid_linkage(const double* input, std::uint64_t n, std::uint64_t dim,
                                                             double* output, std::uint64_t capacity) {
  if (input == nullptr || output == nullptr) return kCentroidLinkageNullOrEmptyDim;
  if (n == 0) return kCentroidLinkageOk;
  if (dim == 0) return kCentroidLinkageNullOrEmptyDim;
  constexpr std::uint64_t kMassimo = 2147483647;
  if (n > kMassimo || dim > kMassimo) return kCentroidLinkageTooLarge;
  if (capacity < 4 * (n - 1)) return kCentroidLinkageOutputTooSmall;
  if (n == 1) return kCentroidLinkageOk;
  try {
    CentroidLinkage calcolo(input, static_cast<std::int64_t>(n), static_cast<std::int64_t>(dim));
    calcolo.esegui(output);
    return kCentroidLinkageOk;
  } catch (const DistanzaNaN&) {
    return kCentroidLinkageNaN;
  } catch (const std::bad_alloc&) {
    return kCentroidLinkageNoMemory;
  } catch (const std::exception&) {
    return kCentroidLinkageNaN;
  } catch (...) {
    return kCentroidLinkageOther;
  }
}
