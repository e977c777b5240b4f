/*
 * Compares, checks and blends voice embeddings with functions that share nothing but a logger.
 * cosineDistance feeds findClosestSpeaker and yields the kind of distance shouldAssignSpeaker
 * expects, with infinity standing for a comparison that could not be made. New embeddings pass
 * validateEmbedding before they are normalised and stored by speaker creation or by the functions
 * that add to a history, and updateEmbedding blends one into the current representative. Refused
 * input comes back as an empty optional or a failure variant, so callers must test the result
 * before using it.
 */
#include "Sonetrakit/Diarizer/SpeakerUtilities.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"
#include "Sonetrakit/Foundation/Normalize.hpp"
#include "Sonetrakit/Foundation/DecimalText.hpp"

namespace sonetrakit {

const AssignmentConfig AssignmentConfig::macOS{0.65f, 0.45f, 4.0f, 1.0f};
const AssignmentConfig AssignmentConfig::iOS{0.55f, 0.45f, 4.0f, 1.0f};
// Copies macOS, so it has to stay below that definition: within one source file, objects of this
// kind are initialised from top to bottom.
const AssignmentConfig AssignmentConfig::current = AssignmentConfig::macOS;

// The default name reads the member id, not the parameter id_, which has already been moved from.
// This works because id is declared before name in the struct, and members are initialised in
// declaration order. An id of "7" without a name gives "Speaker 7"; an empty but present name is
// kept as it is.
SpeakerCreationParams::SpeakerCreationParams(std::string id_, std::optional<std::string> name_, float duration_,
                                             std::vector<float> embedding_, TimePoint creato, TimePoint aggiornato)
    : id(std::move(id_)), name(name_ ? *name_ : "Speaker " + id), duration(duration_), embedding(std::move(embedding_)),
      createdAt(creato), updatedAt(aggiornato) {}

namespace SpeakerUtilities {

namespace {

// The logger is built on the first call, so it is ready even if a function here runs during the
// static initialisation of another source file.
const AppLogger& registroUtilita() {
  static const AppLogger r("SpeakerUtilities");
  return r;
}

constexpr float kInfinito = std::numeric_limits<float>::infinity();

}  // namespace

// One minus the cosine similarity, so 0 means the same direction, 1 a right angle and 2 opposite
// directions. For {3,4} and {4,3} the dot product is 24 and both squared lengths are 25, giving 24
// / (5 * 5) = 0.96 and a distance of about 0.04.
float cosineDistance(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size() || a.empty()) {
    registroUtilita().error("Invalid embeddings: a.count=" + std::to_string(a.size()) +
                            ", b.count=" + std::to_string(b.size()));
    return kInfinito;
  }
  float dot = 0, sa = 0, sb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    dot += a[i] * b[i];
    sa += a[i] * a[i];
    sb += b[i] * b[i];
  }
  // Written as a negated comparison so that a NaN sum is caught along with zero; a plain "sa <= 0"
  // would let NaN through.
  if (!(sa > 0) || !(sb > 0)) {
    registroUtilita().warning("Zero magnitude embedding detected");
    return kInfinito;
  }
  // When both squared lengths are within 0.001 of 1 the dot product already serves as the
  // similarity, which spares two square roots and a division.
  const float simile =
      (std::fabs(sa - 1) <= 0.001f && std::fabs(sb - 1) <= 0.001f) ? dot : dot / (std::sqrt(sa) * std::sqrt(sb));
  // Rounding can push the similarity slightly past -1 or 1; these two lines keep the result
  // between 0 and 2.
  if (simile <= -1) return 2.0f;
  return 1 - std::min(simile, 1.0f);
}

bool validateEmbedding(const std::vector<float>& e, float minMagnitude) {
  if (e.empty()) {
    registroUtilita().error("Empty embedding");
    return false;
  }
  float s = 0;
  for (float x : e) s += x * x;
  const float modulo = std::sqrt(s);
  // A NaN entry makes the magnitude NaN, which fails this test too and is reported as low
  // magnitude. An infinite entry gives an infinite magnitude, passes here and is caught by the
  // loop below.
  if (!(modulo > minMagnitude)) {
    registroUtilita().warning("Low magnitude embedding: " + decimalText(modulo));
    return false;
  }
  for (float x : e) {
    if (!std::isfinite(x)) {
      registroUtilita().error("Embedding contains NaN or Inf");
      return false;
    }
  }
  return true;
}

AssignmentDecision shouldAssignSpeaker(float distance, float duration, const AssignmentConfig& c) {
  AssignmentDecision d;
  d.confidence = 1 - distance;
  // Below 0.2 the match is accepted however short the segment is; duration then decides only
  // whether the speaker may be updated.
  if (distance < 0.2f) {
    d.shouldAssign = true;
    d.shouldUpdate = duration >= c.minSpeakerDuration;
    d.reason = "Very high confidence match";
  } else if (distance < c.maxDistanceForAssignment && duration >= c.minSegmentDuration) {
    d.shouldAssign = true;
    // Updating is stricter than assigning. With the macOS values, distance 0.5 over 5 seconds
    // assigns but does not update, because 0.5 exceeds 0.45; distance 0.3 over 2 seconds also only
    // assigns, because 2 is under 4.
    d.shouldUpdate = duration >= c.minSpeakerDuration && distance <= c.maxDistanceForUpdate;
    d.reason = "Sufficient confidence and duration";
  } else {
    d.reason = distance >= c.maxDistanceForAssignment ? "Distance too far" : "Duration too short";
  }
  return d;
}

std::pair<std::optional<Speaker>, float> findClosestSpeaker(const std::vector<float>& embedding,
                                                            const std::vector<Speaker>& candidates) {
  float migliore = kInfinito;
  const Speaker* scelto = nullptr;
  for (const auto& s : candidates) {
    const float d = cosineDistance(embedding, s.currentEmbedding);
    // The strict comparison keeps the earliest candidate on a tie. It also skips candidates at
    // infinite distance, such as those whose embedding has another length, so scelto stays null
    // when nobody is comparable.
    if (d < migliore) {
      migliore = d;
      scelto = &s;
    }
  }
  if (!scelto) return {std::nullopt, kInfinito};
  return {*scelto, migliore};
}

SpeakerCreationResult validateSpeakerCreation(const std::string& id, std::optional<std::string> name, float duration,
                                              const std::vector<float>& embedding, const AssignmentConfig& c) {
  // The negated form refuses a NaN duration as well as a short one.
  if (!(duration >= c.minSpeakerDuration))
    return SpeakerCreationFailure{"Duration " + decimalText(duration) + " < minimum " +
                                  decimalText(c.minSpeakerDuration)};
  if (!validateEmbedding(embedding, 0.1f)) return SpeakerCreationFailure{"Invalid embedding: failed quality checks"};
  const auto creato = fondamenta::orologioParete().adesso();
  const auto aggiornato = fondamenta::orologioParete().adesso();
  return SpeakerCreationParams(id, std::move(name), duration, l2Normalize(embedding), creato, aggiornato);
}

std::optional<Speaker> createSpeaker(const std::string& id, std::optional<std::string> name, float duration,
                                     const std::vector<float>& embedding, const AssignmentConfig& c) {
  auto esito = validateSpeakerCreation(id, std::move(name), duration, embedding, c);
  if (auto* f = std::get_if<SpeakerCreationFailure>(&esito)) {
    registroUtilita().error("Failed to create speaker: " + f->reason);
    return std::nullopt;
  }
  const auto& p = std::get<SpeakerCreationParams>(esito);
  return Speaker(p.id, p.name, p.embedding, p.duration, p.createdAt, p.updatedAt, false);
}

std::optional<std::vector<float>> updateEmbedding(const std::vector<float>& current, const std::vector<float>& next,
                                                  float alpha) {
  // Only the incoming vector gets the quality check; the current one just has to be non-empty and
  // of equal length.
  if (current.empty() || current.size() != next.size() || !validateEmbedding(next, 0.1f)) {
    registroUtilita().error("Invalid embeddings for update");
    return std::nullopt;
  }
  const auto c = l2Normalize(current), n = l2Normalize(next);
  std::vector<float> r(c.size());
  // Both sides are normalised first so that alpha weighs directions and not loudness of the raw
  // vectors. With alpha 0.9, {1,0} and {0,1} blend to {0.9,0.1}, which is shorter than unit length
  // and so is normalised again.
  for (std::size_t i = 0; i < c.size(); ++i) r[i] = alpha * c[i] + (1 - alpha) * n[i];
  return l2Normalize(r);
}

namespace {

std::optional<RawEmbedding> voceStorico(const fondamenta::Uuid& segmentId, const std::vector<float>& embedding,
                                        TimePoint istante) {
  if (!validateEmbedding(embedding, 0.1f)) {
    registroUtilita().warning("Invalid embedding for segment " + segmentId.testo());
    return std::nullopt;
  }
  return RawEmbedding(segmentId, l2Normalize(embedding), istante);
}

void aggiungiConTetto(std::vector<RawEmbedding>& lista, RawEmbedding voce, std::size_t tetto) {
  // Drops a single entry from the front, the one inserted earliest, whatever its timestamp. A full
  // list therefore keeps its size, and a list already over the cap stays over it. The empty check
  // protects erase when the cap is 0.
  if (lista.size() >= tetto && !lista.empty()) lista.erase(lista.begin());
  lista.push_back(std::move(voce));
}

}  // namespace

std::optional<std::pair<std::vector<RawEmbedding>, bool>> addRawEmbedding(std::vector<RawEmbedding> to,
                                                                          const fondamenta::Uuid& segmentId,
                                                                          const std::vector<float>& embedding,
                                                                          TimePoint timestamp,
                                                                          std::int64_t maxCapacity) {
  auto voce = voceStorico(segmentId, embedding, timestamp);
  if (!voce) return std::nullopt;
  // Raising the capacity to at least 1 also keeps a negative value from turning into a huge
  // unsigned cap.
  aggiungiConTetto(to, std::move(*voce), static_cast<std::size_t>(std::max<std::int64_t>(maxCapacity, 1)));
  // The size is read before the list is moved into the result; afterwards it would no longer be
  // reliable.
  const bool ricalcola = to.size() >= 3;
  return std::make_pair(std::move(to), ricalcola);
}

std::tuple<std::vector<RawEmbedding>, std::optional<RawEmbedding>, bool> removeRawEmbedding(
    std::vector<RawEmbedding> from, const fondamenta::Uuid& segmentId) {
  auto it = std::find_if(from.begin(), from.end(), [&](const RawEmbedding& r) { return r.segmentId == segmentId; });
  if (it == from.end()) return {std::move(from), std::nullopt, false};
  // Copied out before the erase, which shifts later entries into this slot and invalidates the
  // iterator. Only the first entry with this segment id goes; further duplicates stay.
  RawEmbedding tolta = *it;
  from.erase(it);
  const bool ricalcola = !from.empty();
  return {std::move(from), std::move(tolta), ricalcola};
}

std::optional<SpeakerUpdateResult> updateSpeakerWithSegment(const std::vector<float>& currentMainEmbedding,
                                                            const std::vector<RawEmbedding>& currentRawEmbeddings,
                                                            float currentDuration, float segmentDuration,
                                                            const std::vector<float>& segmentEmbedding,
                                                            const fondamenta::Uuid& segmentId, float alpha,
                                                            float minSegmentDuration) {
  if (segmentDuration < minSegmentDuration) return std::nullopt;
  if (!validateEmbedding(segmentEmbedding, 0.1f)) return std::nullopt;
  const auto n = l2Normalize(segmentEmbedding);
  SpeakerUpdateResult r;
  r.updatedRawEmbeddings = currentRawEmbeddings;
  aggiungiConTetto(r.updatedRawEmbeddings, RawEmbedding(segmentId, n, fondamenta::orologioParete().adesso()),
                   Speaker::kRawEmbeddingCap);
  // Can be empty while the rest of the result is filled: if the current embedding is empty or of
  // another length, the history and duration still advance. Callers must check this field
  // separately.
  r.updatedMainEmbedding = updateEmbedding(currentMainEmbedding, n, alpha);
  r.updatedDuration = currentDuration + segmentDuration;
  r.shouldRecalculate = r.updatedRawEmbeddings.size() >= 3;
  return r;
}

std::tuple<std::vector<RawEmbedding>, float, std::optional<std::vector<float>>> mergeSpeakers(
    const std::vector<RawEmbedding>& primo, float durata1, const std::vector<RawEmbedding>& secondo, float durata2,
    std::int64_t maxCapacity) {
  std::vector<RawEmbedding> insieme = primo;
  insieme.insert(insieme.end(), secondo.begin(), secondo.end());
  // A negative capacity means no trimming, and then the order is simply primo followed by secondo.
  // When trimming is needed the list comes out newest first: 30 and 40 entries with a cap of 50
  // lose the 20 oldest. On equal timestamps the stable sort prefers entries from primo.
  if (maxCapacity >= 0 && static_cast<std::size_t>(maxCapacity) < insieme.size()) {
    std::stable_sort(insieme.begin(), insieme.end(),
                     [](const RawEmbedding& a, const RawEmbedding& b) { return a.timestamp > b.timestamp; });
    insieme.resize(static_cast<std::size_t>(maxCapacity));
  }
  std::vector<std::vector<float>> vettori;
  for (const auto& r : insieme) vettori.push_back(r.embedding);
  auto media = averageEmbeddings(vettori);
  // The duration is the full sum, even if trimming dropped some of the entries behind it.
  return {std::move(insieme), durata1 + durata2, std::move(media)};
}

std::optional<std::vector<float>> averageEmbeddings(const std::vector<std::vector<float>>& embeddings) {
  if (embeddings.empty() || embeddings.front().empty()) return std::nullopt;
  const std::size_t n = embeddings.front().size();
  std::vector<float> somma(n, 0.0f);
  std::size_t conto = 0;
  for (const auto& e : embeddings) {
    // The first vector sets the expected length and vectors of another length are left out of both
    // sum and count. The first one matches itself, so conto is at least 1 and the division below
    // never has a zero divisor.
    if (e.size() != n) continue;
    for (std::size_t i = 0; i < n; ++i) somma[i] += e[i];
    ++conto;
  }
  for (float& x : somma) x /= static_cast<float>(conto);
  return l2Normalize(somma);
}

}  // namespace SpeakerUtilities

}  // namespace sonetrakit
