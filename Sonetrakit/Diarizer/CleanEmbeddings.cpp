/*
 * Builds one normalized embedding per speaker from the chunks in which that speaker talks alone.
 * Segments give each speaker's solo time, chunks are clipped to it, outliers are dropped by
 * distance to the medoid, and the rest are summed with weights from their clean time. The interval
 * helpers treat spans as start and end in seconds and serve both the clipping and the weighting.
 */
#include <algorithm>
#include <cmath>
#include <set>

#include "Sonetrakit/Diarizer/SpeakerUtilities.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"
#include "Sonetrakit/Foundation/Normalize.hpp"

namespace sonetrakit::SpeakerUtilities {

namespace {

const AppLogger& registroPulite() {
  static const AppLogger r("SpeakerUtilities");
  return r;
}

// slot is the chunk's position in the speaker's list of clipped spans. That list also holds chunks
// with too little clean speech, so slot can be larger than the position in the list of voices.
struct VocePulita {
  std::vector<float> embedding;
  std::size_t slot;
};

}  // namespace

// Empty and reversed spans are dropped, and touching ones are joined: {0,2}, {2,3}, {5,4} becomes
// {0,3}.
std::vector<Span> mergeIntervals(std::vector<Span> spans) {
  std::erase_if(spans, [](const Span& s) { return s.second <= s.first; });
  std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.first < b.first; });
  std::vector<Span> r;
  for (const auto& s : spans) {
    if (!r.empty() && r.back().second >= s.first) {
      // The maximum matters for a span inside another: {0,10} followed by {2,3} must still end at
      // 10.
      r.back().second = std::max(r.back().second, s.second);
    } else {
      r.push_back(s);
    }
  }
  return r;
}

// Merging the removals leaves them sorted and disjoint, so one forward sweep per base span is
// enough: {0,10} without {2,4} and {3,5} gives {0,2} and {5,10}. The base is not merged, so
// overlapping base spans give overlapping results.
std::vector<Span> subtractIntervals(const std::vector<Span>& base, std::vector<Span> removal) {
  removal = mergeIntervals(std::move(removal));
  std::vector<Span> r;
  for (const auto& [s, e] : base) {
    double cursore = s;
    for (const auto& [rs, re] : removal) {
      if (!(cursore < re && e > rs)) continue;
      if (cursore < rs) r.emplace_back(cursore, rs);
      cursore = std::max(cursore, re);
    }
    if (e > cursore) r.emplace_back(cursore, e);
  }
  return r;
}

// Time covered by several slots is split evenly among them, so overlapping chunks do not count the
// same speech twice. Slots {0,4} and {2,6} get 2 + 1 = 3 each, which adds up to the 6 seconds
// covered.
std::vector<float> sharedSpanWeights(const std::vector<std::vector<Span>>& slots) {
  struct Evento {
    double tempo;
    bool inizia;
    std::size_t slot;
  };
  std::vector<Evento> eventi;
  for (std::size_t i = 0; i < slots.size(); ++i)
    for (const auto& [s, e] : slots[i])
      if (s < e) {
        eventi.push_back({s, true, i});
        eventi.push_back({e, false, i});
      }
  // At equal times an ending comes before a beginning.
  std::stable_sort(eventi.begin(), eventi.end(), [](const Evento& a, const Evento& b) {
    if (a.tempo != b.tempo) return a.tempo < b.tempo;
    return !a.inizia && b.inizia;
  });
  std::vector<double> pesi(slots.size(), 0.0);
  // A multiset, because a slot whose own spans overlap is active more than once; an ending erases
  // a single entry through the iterator, not all entries of that slot.
  std::multiset<std::size_t> attivi;
  double prima = eventi.empty() ? 0 : eventi.front().tempo;
  for (const auto& ev : eventi) {
    const double dt = ev.tempo - prima;
    if (dt > 0 && !attivi.empty()) {
      const double quota = dt / static_cast<double>(attivi.size());
      for (auto s : attivi) pesi[s] += quota;
    }
    if (ev.inizia) {
      attivi.insert(ev.slot);
    } else if (auto it = attivi.find(ev.slot); it != attivi.end()) {
      attivi.erase(it);
    }
    prima = ev.tempo;
  }
  return std::vector<float>(pesi.begin(), pesi.end());
}

// The sum is not divided by the total weight; the caller normalizes the result, which makes the
// scale irrelevant.
std::vector<float> weightedSum(const std::vector<std::vector<float>>& vectors, const std::vector<float>& weights,
                               std::size_t n) {
  std::vector<float> r(n, 0.0f);
  for (std::size_t i = 0; i < vectors.size() && i < weights.size(); ++i)
    for (std::size_t k = 0; k < n && k < vectors[i].size(); ++k) r[k] += weights[i] * vectors[i][k];
  return r;
}

// A speaker who fails one of the thresholds is left out of the map, so callers must expect missing
// ids.
std::map<std::string, std::vector<float>> cleanEmbeddingsBySpeaker(const DiarizationResult& result,
                                                                   double minChunkCleanSpeech,
                                                                   double minTotalCleanSpeech,
                                                                   float maxDistanceToMedoid, double minConsensus,
                                                                   std::int64_t minChunks) {
  std::map<std::string, std::vector<float>> esito;
  if (!result.chunkEmbeddings) {
    registroPulite().warning("cleanEmbeddingsBySpeaker needs chunk embeddings; set exposeChunkEmbeddings = true");
    return esito;
  }
  std::map<std::string, std::vector<Span>> perParlante;
  for (const auto& s : result.segments)
    if (s.endTimeSeconds > s.startTimeSeconds)
      perParlante[s.speakerId].emplace_back(static_cast<double>(s.startTimeSeconds),
                                            static_cast<double>(s.endTimeSeconds));

  std::map<std::string, std::vector<Span>> soli;
  for (const auto& c : *result.chunkEmbeddings) {
    // Solo time is worked out once per speaker, at that speaker's first chunk.
    if (c.speakerId.empty() || soli.count(c.speakerId)) continue;
    std::vector<Span> altri;
    for (const auto& [id, spans] : perParlante)
      if (id != c.speakerId) altri.insert(altri.end(), spans.begin(), spans.end());
    // A speaker with chunks but no segments gets no solo time; the count test avoids adding an
    // empty entry to perParlante.
    auto propri = perParlante.count(c.speakerId) ? perParlante[c.speakerId] : std::vector<Span>{};
    soli[c.speakerId] = subtractIntervals(mergeIntervals(std::move(propri)), std::move(altri));
  }

  std::map<std::string, std::vector<std::vector<Span>>> ritagliati;
  std::map<std::string, std::vector<VocePulita>> voci;
  for (const auto& c : *result.chunkEmbeddings) {
    if (c.speakerId.empty()) continue;
    if (std::any_of(c.embedding256.begin(), c.embedding256.end(), [](float v) { return !std::isfinite(v); })) continue;
    if (!validateEmbedding(c.embedding256, 0.1f)) continue;
    std::vector<Span> tagliati;
    for (const auto& [s, e] : soli[c.speakerId]) {
      const double da = std::max(s, c.startTimeSeconds), a = std::min(e, c.endTimeSeconds);
      if (a > da) tagliati.emplace_back(da, a);
    }
    double pulito = 0;
    for (const auto& [s, e] : tagliati) pulito += e - s;
    auto& elenco = ritagliati[c.speakerId];
    // Stored before the length test, so chunks that are too short still enter the weights and the
    // total used for the consensus. The index size() - 1 then points at this chunk.
    elenco.push_back(std::move(tagliati));
    if (pulito >= minChunkCleanSpeech) voci[c.speakerId].push_back({l2Normalize(c.embedding256), elenco.size() - 1});
  }

  for (const auto& [id, elenco] : voci) {
    const std::size_t m = elenco.size(), lunghezza = elenco.front().embedding.size();
    if (std::any_of(elenco.begin(), elenco.end(), [&](const VocePulita& v) { return v.embedding.size() != lunghezza; })) {
      registroPulite().warning("Mixed embedding sizes for speaker " + id + "; skipping");
      continue;
    }
    std::vector<std::vector<float>> d(m, std::vector<float>(m, 0.0f));
    for (std::size_t i = 0; i < m; ++i)
      for (std::size_t j = i + 1; j < m; ++j) d[i][j] = d[j][i] = cosineDistance(elenco[i].embedding, elenco[j].embedding);
    std::vector<std::size_t> tenuti;
    if (m == 1) {
      tenuti = {0};
    } else if (m == 2) {
      // Two voices offer no majority, so they are kept together or the speaker is dropped. The
      // negated comparison also rejects a NaN distance.
      if (!(d[0][1] <= maxDistanceToMedoid)) continue;
      tenuti = {0, 1};
    } else {
      // The medoid is the voice with the smallest summed distance to the others; on a tie the
      // earlier one stays.
      std::size_t medoide = 0;
      float minima = std::numeric_limits<float>::infinity();
      for (std::size_t i = 0; i < m; ++i) {
        float somma = 0;
        for (std::size_t j = 0; j < m; ++j) somma += d[i][j];
        if (somma < minima) {
          minima = somma;
          medoide = i;
        }
      }
      // The medoid is kept whatever the threshold, so tenuti is not empty.
      for (std::size_t i = 0; i < m; ++i)
        if (i == medoide || d[i][medoide] <= maxDistanceToMedoid) tenuti.push_back(i);
    }
    if (static_cast<std::int64_t>(tenuti.size()) < minChunks) continue;
    // Computed over all the speaker's clipped chunks, so a rejected chunk still takes its share of
    // the time it overlaps with kept ones.
    const auto pesi = sharedSpanWeights(ritagliati[id]);
    float totale = 0, totaleTenuti = 0;
    for (float w : pesi) totale += w;
    std::vector<std::vector<float>> vettori;
    std::vector<float> pesiTenuti;
    for (auto k : tenuti) {
      vettori.push_back(elenco[k].embedding);
      pesiTenuti.push_back(pesi[elenco[k].slot]);
      totaleTenuti += pesi[elenco[k].slot];
    }
    // Both limits apply: with totale 10 and minConsensus 0.5 the kept chunks need at least 5
    // seconds, and minTotalCleanSpeech can demand more.
    if (!(static_cast<double>(totaleTenuti) >= minTotalCleanSpeech &&
          static_cast<double>(totaleTenuti) >= static_cast<double>(totale) * minConsensus))
      continue;
    esito[id] = l2Normalize(weightedSum(vettori, pesiTenuti, lunghezza));
  }
  return esito;
}

}  // namespace sonetrakit::SpeakerUtilities
