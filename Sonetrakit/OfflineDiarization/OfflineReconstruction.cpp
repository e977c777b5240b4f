/*
 * Merges overlapping segmentation windows into one timeline of speaker segments. Window frames
 * vote on a global frame grid with their cluster labels, and the average amount of speech decides
 * how many speakers a grid frame may have. The strongest clusters become turns, and the turns are
 * then joined across short gaps, filtered by length and, if configured, cut so that they do not
 * overlap. Stretches with speech but no votes can be decided by a fresh embedding from a callback.
 * A separate step averages segment embeddings per speaker.
 */
#include "Sonetrakit/OfflineDiarization/OfflineReconstruction.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace sonetrakit {

namespace {

// A turn still being extended. The scores are summed here and divided by the frame count once the
// turn closes.
struct TurnoRicostruzione {
  double start, end, scoreSum;
  std::int64_t frameCount;
};

std::string fissoRicostruzione(double v, int decimali) {
  char b[64];
  std::snprintf(b, sizeof b, "%.*f", decimali, v);
  return b;
}

bool primaRicostruzione(const TimedSpeakerSegment& a, const TimedSpeakerSegment& b) {
  if (a.startTimeSeconds != b.startTimeSeconds) return a.startTimeSeconds < b.startTimeSeconds;
  if (a.endTimeSeconds != b.endTimeSeconds) return a.endTimeSeconds < b.endTimeSeconds;
  // Identifiers compare as text, so S10 sorts before S2; this serves only to make the order of
  // equal times fixed.
  return a.speakerId < b.speakerId;
}

}  // namespace

// The labels in hard are indexed by chunk and then by local speaker, and give a position in
// centroids; negative or too large ones cast no vote.
std::vector<TimedSpeakerSegment> OfflineReconstruction::buildSegments(
    const SegmentationOutput& seg, const std::vector<std::vector<std::int64_t>>& hard,
    const std::vector<std::vector<double>>& centroids, const SpanReembedder& reembed) const {
  const double fd = seg.frameDuration;
  if (seg.numChunks < 1 || seg.numFrames < 1 || !(fd > 0)) return {};
  auto offsetDi = [&](std::int64_t c) {
    return c < static_cast<std::int64_t>(seg.chunkOffsets.size()) ? seg.chunkOffsets[static_cast<std::size_t>(c)]
                                                                  : static_cast<double>(c) * config_.segmentation.windowDurationSeconds;
  };
  double lunghezza = 0;
  for (std::int64_t c = 0; c < seg.numChunks; ++c)
    lunghezza = std::max(lunghezza, offsetDi(c) + static_cast<double>(seg.numFrames) * fd);
  // The grid reaches the end of the latest window: a last offset of 20 s plus 500 frames of 0.02 s
  // ends at 30 s, which makes 1500 frames.
  const auto T = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(lunghezza / fd)));
  // At least one cluster, so that speech still gets a speaker when there are no centroids; such
  // segments carry an empty embedding.
  const auto K = static_cast<std::int64_t>(std::max<std::size_t>(1, centroids.size()));
  const auto Tu = static_cast<std::size_t>(T), Ku = static_cast<std::size_t>(K);
  std::vector<double> sums(Tu * Ku, 0.0), hits(Tu * Ku, 0.0), speech(Tu, 0.0), coverage(Tu, 0.0);
  std::vector<double> a(Ku);
  for (std::int64_t c = 0; c < seg.numChunks; ++c) {
    if (c >= static_cast<std::int64_t>(seg.speakerWeights.size())) continue;
    const auto& frames = seg.speakerWeights[static_cast<std::size_t>(c)];
    if (frames.empty()) continue;
    // A chunk without labels gets -2 for each speaker. It casts no votes but still counts towards
    // speech and coverage below.
    const std::vector<std::int64_t> etichette =
        c < static_cast<std::int64_t>(hard.size()) ? hard[static_cast<std::size_t>(c)]
                                                   : std::vector<std::int64_t>(static_cast<std::size_t>(seg.numSpeakers), -2);
    const double off = offsetDi(c);
    for (std::size_t t = 0; t < frames.size(); ++t) {
      const double tempo = static_cast<double>(t) * fd + off;
      // Maps a window frame to the nearest grid frame: frame 7 of a window at 10 s, with 0.02 s
      // frames, is at 10.14 s and lands in grid frame 507. Clamping keeps rounding at the end
      // inside the arrays.
      const auto g = static_cast<std::size_t>(
          std::clamp<std::int64_t>(static_cast<std::int64_t>(std::round(tempo / fd)), 0, T - 1));
      std::fill(a.begin(), a.end(), 0.0);
      const auto& pesi = frames[t];
      for (std::size_t s = 0; s < std::min(etichette.size(), pesi.size()); ++s) {
        const auto l = etichette[s];
        // When two local speakers share a cluster, the larger weight is kept instead of the sum,
        // so a cluster votes once per window frame.
        if (l >= 0 && l < K && pesi[s] > a[static_cast<std::size_t>(l)]) a[static_cast<std::size_t>(l)] = pesi[s];
      }
      double totale = 0;
      // Adds up all speakers, labelled or not. A frame can therefore be counted as speech while no
      // cluster has a vote, which is the case handled by the re-embedding below.
      for (float p : pesi) totale += p;
      speech[g] += totale;
      coverage[g] += 1;
      for (std::size_t k = 0; k < Ku; ++k)
        if (a[k] > 0) {
          sums[g * Ku + k] += a[k];
          hits[g * Ku + k] += 1;
        }
    }
  }
  std::vector<double> media(Tu * Ku, 0.0);
  // Averages over the windows that voted for the cluster, not over all that cover the frame. It is
  // used for quality scores, while the choice of speakers goes by the sums.
  for (std::size_t i = 0; i < media.size(); ++i) media[i] = hits[i] > 0 ? sums[i] / hits[i] : 0.0;
  std::vector<std::int64_t> conto(Tu, 0);
  std::map<std::int64_t, std::int64_t> istogramma;
  const std::int64_t massimo = std::min(seg.numSpeakers, K);
  for (std::size_t g = 0; g < Tu; ++g) {
    if (!(coverage[g] > 0)) continue;
    // With three windows holding 1, 2 and 2 active speakers, 5 / 3 = 1.67 gives 2. The count is
    // then limited by the local speakers and by the clusters.
    const double n = std::nearbyint(speech[g] / coverage[g]);  // halves to even
    conto[g] = std::min(massimo, std::max<std::int64_t>(0, static_cast<std::int64_t>(n)));
    ++istogramma[conto[g]];
  }
  if (!istogramma.empty()) {
    std::string h;
    for (const auto& [c, n] : istogramma) h += (h.empty() ? "" : ", ") + std::to_string(c) + ":" + std::to_string(n);
    logger_.debug("Speaker-count histogram " + h);
  }
  std::vector<std::vector<std::int64_t>> scelti(Tu);
  std::vector<std::int64_t> ordine(Ku);
  for (std::size_t g = 0; g < Tu; ++g) {
    if (conto[g] < 1) continue;
    std::iota(ordine.begin(), ordine.end(), 0);
    // The sort is stable, so equal sums keep the lower cluster first. A frame without votes but
    // with a count of 1 thus goes to cluster 0 unless the step below changes it.
    std::stable_sort(ordine.begin(), ordine.end(), [&](std::int64_t x, std::int64_t y) {
      return sums[g * Ku + static_cast<std::size_t>(x)] > sums[g * Ku + static_cast<std::size_t>(y)];
    });
    scelti[g].assign(ordine.begin(), ordine.begin() + std::min(conto[g], K));
  }

  if (!centroids.empty() && config_.zeroVoteReembed.enabled && reembed) {
    std::vector<std::pair<std::size_t, std::size_t>> corse;
    std::optional<std::size_t> aperta;
    for (std::size_t g = 0; g < Tu; ++g) {
      // Runs hold frames where exactly one speaker is expected and each cluster's sum is zero.
      // They are half-open, from the first such frame to the one after the last.
      bool zero = conto[g] == 1;
      for (std::size_t k = 0; zero && k < Ku; ++k) zero = sums[g * Ku + k] == 0.0;
      if (zero && !aperta) aperta = g;
      if (!zero && aperta) {
        corse.push_back({*aperta, g});
        aperta.reset();
      }
    }
    // Closes a run that lasts to the end of the grid.
    if (aperta) corse.push_back({*aperta, Tu});
    for (const auto& [primo, fine] : corse) {
      if (static_cast<double>(fine - primo) * fd < config_.zeroVoteReembed.minDurationSeconds) continue;
      const double inizio = static_cast<double>(primo) * fd, termine = static_cast<double>(fine) * fd;
      const std::string span = "Zero-vote re-embed [" + fissoRicostruzione(inizio, 2) + "s–" +
                               fissoRicostruzione(termine, 2) + "s]: ";
      auto e = reembed(inizio, termine);
      std::optional<std::size_t> migliore;
      std::vector<double> coseni;
      if (e && !e->empty() && std::all_of(e->begin(), e->end(), [](float v) { return std::isfinite(v); })) {
        bool valido = true;
        for (const auto& c : centroids) {
          // One centroid of another size, or one cosine that is not finite, as with a vector of
          // zeros, discards the whole comparison. The run then keeps its earlier assignment.
          if (c.size() != e->size()) {
            valido = false;
            break;
          }
          double p = 0, ne = 0, nc = 0;
          for (std::size_t d = 0; d < c.size(); ++d) {
            p += (*e)[d] * c[d];
            ne += static_cast<double>((*e)[d]) * (*e)[d];
            nc += c[d] * c[d];
          }
          const double s = p / std::sqrt(ne * nc);
          if (!std::isfinite(s)) {
            valido = false;
            break;
          }
          coseni.push_back(s);
        }
        if (valido && !coseni.empty())
          migliore = static_cast<std::size_t>(std::max_element(coseni.begin(), coseni.end()) - coseni.begin());
      }
      if (migliore) {
        // Replaces the choice for the whole run, but the averages stay zero there. These frames
        // add nothing to the score while still counting, so they lower the quality of the turn
        // they join.
        for (std::size_t g = primo; g < fine; ++g) scelti[g] = {static_cast<std::int64_t>(*migliore)};
        std::string elenco;
        for (double c : coseni) elenco += (elenco.empty() ? "" : ", ") + fissoRicostruzione(c, 3);
        logger_.info(span + "assigned S" + std::to_string(*migliore + 1) + " (cosines [" + elenco + "])");
      } else {
        logger_.warning(span + "embedding failed; keeping tie-break assignment");
      }
    }
  }

  std::vector<TimedSpeakerSegment> grezzi;
  // Emits a segment with the cluster's centroid as its embedding and the mean frame score, limited
  // to [0, 1], as its quality.
  auto chiudi = [&](std::int64_t k, const TurnoRicostruzione& t, double fine) {
    std::vector<float> e;
    if (k < static_cast<std::int64_t>(centroids.size()))
      e.assign(centroids[static_cast<std::size_t>(k)].begin(), centroids[static_cast<std::size_t>(k)].end());
    else if (!centroids.empty())
      e.assign(centroids.front().size(), 0.0f);
    const double q = t.frameCount < 1 ? t.scoreSum : t.scoreSum / static_cast<double>(t.frameCount);
    grezzi.emplace_back("S" + std::to_string(k + 1), std::move(e), static_cast<float>(t.start), static_cast<float>(fine),
                        static_cast<float>(std::clamp(q, 0.0, 1.0)));
  };
  std::map<std::int64_t, TurnoRicostruzione> aperti;
  for (std::size_t g = 0; g < Tu; ++g) {
    const double inizio = static_cast<double>(g) * fd, fine = fd + static_cast<double>(g) * fd;
    const auto& attivi = scelti[g];
    for (auto it = aperti.begin(); it != aperti.end();) {
      // Turns whose speaker is no longer chosen end at this frame's start. A speaker missing for a
      // single frame gets two turns, which the merging below may join again.
      if (std::find(attivi.begin(), attivi.end(), it->first) == attivi.end()) {
        if (it->second.start < inizio) chiudi(it->first, it->second, inizio);
        it = aperti.erase(it);
      } else {
        ++it;
      }
    }
    for (auto k : attivi) {
      const double punteggio = k < K ? media[g * Ku + static_cast<std::size_t>(k)] : 0.0;
      auto it = aperti.find(k);
      if (it != aperti.end()) {
        it->second.end = fine;
        it->second.scoreSum += punteggio;
        it->second.frameCount += 1;
      } else {
        aperti[k] = {inizio, fine, punteggio, 1};
      }
    }
  }
  // Speakers still active in the last frame have not been closed by the loop.
  for (const auto& [k, t] : aperti)
    if (t.end > t.start) chiudi(k, t, t.end);

  // Merging looks only at the last kept segment, so the input must be in time order.
  std::sort(grezzi.begin(), grezzi.end(), primaRicostruzione);
  const double limiteGap = std::max(config_.segmentation.minDurationOff, config_.postProcessing.minGapDurationSeconds);
  std::vector<TimedSpeakerSegment> uniti;
  for (auto& s : grezzi) {
    if (!uniti.empty()) {
      auto& cur = uniti.back();
      // Another speaker's segment in between prevents a merge: with S1 at 0–2 s, S2 at 1.5–3 s and
      // S1 at 2.2–4 s, the two S1 segments stay apart however small their gap.
      if (cur.speakerId == s.speakerId && static_cast<double>(s.startTimeSeconds) - cur.endTimeSeconds <= limiteGap) {
        const double d1 = cur.endTimeSeconds - cur.startTimeSeconds, d2 = s.endTimeSeconds - s.startTimeSeconds;
        // Weighted by duration: 3 s at 0.8 and 1 s at 0.4 give 2.8 / 4 = 0.7. The plain mean
        // avoids dividing by zero when both have no length.
        const double q = d1 + d2 > 0 ? (cur.qualityScore * d1 + s.qualityScore * d2) / (d1 + d2)
                                     : (cur.qualityScore + s.qualityScore) / 2.0;
        cur = TimedSpeakerSegment(cur.speakerId, cur.embedding, cur.startTimeSeconds,
                                  std::max(cur.endTimeSeconds, s.endTimeSeconds),
                                  static_cast<float>(std::clamp(q, 0.0, 1.0)));
        continue;
      }
    }
    uniti.push_back(std::move(s));
  }
  std::sort(uniti.begin(), uniti.end(), primaRicostruzione);
  const auto minimo = static_cast<float>(
      std::max(config_.segmentation.minDurationOn, config_.embedding.minSegmentDurationSeconds));
  std::vector<TimedSpeakerSegment> lunghi;
  // The length filter comes after merging, so short pieces that were joined are judged by their
  // combined length.
  for (auto& s : uniti)
    if (!(s.endTimeSeconds - s.startTimeSeconds < minimo)) lunghi.push_back(std::move(s));
  if (!config_.postProcessing.exclusiveSegments) return lunghi;
  std::vector<TimedSpeakerSegment> esclusivi;
  for (auto& s : lunghi) {
    float inizio = s.startTimeSeconds;
    // The earlier segment keeps the contested time. After one at 0–5 s, another at 4–8 s becomes
    // 5–8 s, and its quality is scaled by 3 / 4, from 0.8 to 0.6.
    if (!esclusivi.empty()) inizio = std::max(inizio, esclusivi.back().endTimeSeconds);
    if (!(s.endTimeSeconds > inizio)) continue;
    const double resto = s.endTimeSeconds - inizio, prima = s.endTimeSeconds - s.startTimeSeconds;
    // Dropping a remainder that is too short leaves the last kept end as it was, so later segments
    // are not trimmed by it.
    if (resto < config_.embedding.minSegmentDurationSeconds) continue;
    const double fattore = prima > 0 ? resto / prima : 1.0;
    esclusivi.emplace_back(s.speakerId, s.embedding, inizio, s.endTimeSeconds,
                           static_cast<float>(std::clamp(s.qualityScore * fattore, 0.0, 1.0)));
  }
  return esclusivi;
}

// Averages the embeddings of each speaker's segments, each segment counting the same whatever its
// duration.
std::map<std::string, std::vector<float>> OfflineReconstruction::buildSpeakerDatabase(
    const std::vector<TimedSpeakerSegment>& segments) {
  std::map<std::string, std::pair<std::vector<float>, int>> somme;
  for (const auto& s : segments) {
    auto& [v, n] = somme[s.speakerId];
    // The first non-empty embedding sets the size for that speaker; later ones contribute only the
    // dimensions that both have.
    if (v.empty()) v.assign(s.embedding.size(), 0.0f);
    for (std::size_t d = 0; d < std::min(v.size(), s.embedding.size()); ++d) v[d] += s.embedding[d];
    ++n;
  }
  std::map<std::string, std::vector<float>> r;
  for (auto& [id, p] : somme) {
    for (auto& x : p.first) x /= static_cast<float>(p.second);
    r[id] = std::move(p.first);
  }
  return r;
}

}  // namespace sonetrakit
