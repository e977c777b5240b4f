/*
 * Matches voice embeddings against a database of speakers keyed by id, and creates, merges and
 * removes entries. A new segment goes to the closest speaker when it is near enough; otherwise it
 * founds a numbered speaker if it holds enough speech. Two counters track the highest numeric id
 * and the next one to hand out, and bulk loads and resets recompute them from the remaining ids.
 * The permanent flag protects a speaker only in calls whose arguments ask for it. Lookups return
 * copies, so changing a returned speaker does not change the database.
 */
#include "Sonetrakit/Diarizer/SpeakerManager.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Sonetrakit/Diarizer/SpeakerUtilities.hpp"
#include "Sonetrakit/Foundation/DecimalText.hpp"
#include "Sonetrakit/Foundation/Normalize.hpp"

namespace sonetrakit {

SpeakerManager::SpeakerManager(float soglia, float sogliaEmbedding, float minimo, float minimoAggiornamento)
    : speakerThreshold(soglia),
      embeddingThreshold(sogliaEmbedding),
      minSpeechDuration(minimo),
      minEmbeddingUpdateDuration(minimoAggiornamento) {}

// Linear scan for the smallest distance. The strict comparison lets the first speaker visited win
// a tie and keeps a NaN distance from ever winning, so an empty database yields no id and
// infinity.
std::pair<std::optional<std::string>, float> SpeakerManager::closestSpeaker(const std::vector<float>& embedding) const {
  std::optional<std::string> migliore;
  float distanza = std::numeric_limits<float>::infinity();
  for (const auto& [id, s] : speakerDatabase_) {
    const float d = SpeakerUtilities::cosineDistance(embedding, s.currentEmbedding);
    if (d < distanza) {
      distanza = d;
      migliore = id;
    }
  }
  return {migliore, distanza};
}

std::optional<Speaker> SpeakerManager::assignSpeaker(const std::vector<float>& embedding, float speechDuration,
                                                     std::optional<float> soglia) {
  // Checked before anything else, so an embedding of the wrong length neither touches a speaker
  // nor uses up a number.
  if (embedding.size() != embeddingSize) {
    logger_.error("Invalid embedding size: " + std::to_string(embedding.size()));
    return std::nullopt;
  }
  const auto n = l2Normalize(embedding);
  const float limite = soglia.value_or(speakerThreshold);
  const auto [vicino, distanza] = closestSpeaker(n);
  // The limit itself does not count as a match here: at a limit of 0.6, a distance of 0.6 goes on
  // to the new-speaker branch, whereas findSpeaker accepts it. A match has no minimum duration;
  // that applies only to founding a speaker.
  if (vicino && distanza < limite) {
    updateExistingSpeaker(*vicino, n, speechDuration, distanza);
    return speakerDatabase_.at(*vicino);
  }
  if (speechDuration >= minSpeechDuration) {
    // Taking the number and raising the highest together keeps nextSpeakerId_ above
    // highestSpeakerId_.
    const std::int64_t numero = nextSpeakerId_++;
    highestSpeakerId_ = std::max(highestSpeakerId_, numero);
    const std::string id = std::to_string(numero);
    const auto adesso = fondamenta::orologioParete().adesso();
    Speaker s(id, "Speaker " + id, n, speechDuration, adesso, adesso, false);
    // The history is seeded with the founding embedding because later updates rebuild the main
    // embedding from the history; without this entry the first segment would drop out of the mean.
    s.addRawEmbedding(RawEmbedding(fondamenta::Uuid::casuale(), n, fondamenta::orologioParete().adesso()));
    auto [it, _] = speakerDatabase_.insert_or_assign(id, std::move(s));
    logger_.info("Created new speaker " + id + " (distance to closest: " + decimalText(distanza) + ")");
    return it->second;
  }
  logger_.debug("Audio segment too short (" + decimalText(speechDuration) + "s) to create new speaker");
  return std::nullopt;
}

void SpeakerManager::updateExistingSpeaker(const std::string& id, const std::vector<float>& embedding, float durata,
                                           float distanza) {
  auto it = speakerDatabase_.find(id);
  if (it == speakerDatabase_.end()) {
    logger_.error("Speaker " + id + " not found in database");
    return;
  }
  // A second threshold decides how much a match may change. With a speaker threshold of 0.7 and an
  // embedding threshold of 0.4, a distance of 0.3 refines the voice, while 0.5 adds only speech
  // time and a new timestamp, leaving the embedding, history and updateCount alone. This keeps
  // doubtful matches from pulling the profile away.
  if (distanza < embeddingThreshold) {
    // Too weak an embedding (sum of squares ≤ 0.01) changes nothing there.
    it->second.updateMainEmbedding(durata, embedding, fondamenta::Uuid::casuale(), 0.9f);
    return;
  }
  it->second.duration += durata;
  it->second.updatedAt = fondamenta::orologioParete().adesso();
}

std::pair<std::optional<std::string>, float> SpeakerManager::findSpeaker(const std::vector<float>& embedding,
                                                                         std::optional<float> soglia) const {
  const auto [id, d] = closestSpeaker(embedding);
  if (id && d <= soglia.value_or(speakerThreshold)) return {id, d};
  // Infinity goes with the missing id even when a closest speaker exists but lies beyond the
  // limit, so the distance of a near miss is not reported.
  return {std::nullopt, std::numeric_limits<float>::infinity()};
}

std::vector<std::pair<std::string, float>> SpeakerManager::findMatchingSpeakers(const std::vector<float>& embedding,
                                                                                std::optional<float> soglia) const {
  const float limite = soglia.value_or(speakerThreshold);
  std::vector<std::pair<std::string, float>> r;
  for (const auto& [id, s] : speakerDatabase_) {
    const float d = SpeakerUtilities::cosineDistance(embedding, s.currentEmbedding);
    if (d <= limite) r.emplace_back(id, d);
  }
  // Closest first; equal distances keep the order in which the database was walked.
  std::stable_sort(r.begin(), r.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  return r;
}

void SpeakerManager::upsertSpeaker(const Speaker& s) {
  upsertSpeaker(s.id(), s.name, s.currentEmbedding, s.duration, s.rawEmbeddings, s.updateCount, s.createdAt,
                s.updatedAt, s.isPermanent);
}

void SpeakerManager::upsertSpeaker(const std::string& id, std::optional<std::string> name,
                                   const std::vector<float>& embedding, float duration,
                                   std::vector<RawEmbedding> raw, std::int64_t updateCount,
                                   std::optional<TimePoint> createdAt, std::optional<TimePoint> updatedAt,
                                   bool isPermanent) {
  const auto adesso = fondamenta::orologioParete().adesso();
  auto it = speakerDatabase_.find(id);
  // An insert goes through the Speaker constructor, which brings the embedding to unit length and
  // falls back to the id for a missing name. The history and update count are set afterwards
  // because the constructor takes neither.
  if (it == speakerDatabase_.end()) {
    Speaker s(id, name ? *name : id, embedding, duration, createdAt.value_or(adesso), updatedAt.value_or(adesso),
              isPermanent);
    s.rawEmbeddings = std::move(raw);
    s.updateCount = updateCount;
    speakerDatabase_.insert_or_assign(id, std::move(s));
    // Keeps automatic numbering clear of ids supplied by callers: inserting "12" while the next
    // number is 4 moves the highest to 12 and the next to 13. An id that is not a number leaves
    // both alone.
    if (auto n = speakerNumber(id)) {
      highestSpeakerId_ = std::max(highestSpeakerId_, *n);
      nextSpeakerId_ = std::max(nextSpeakerId_, *n + 1);
    }
    logger_.info("Inserted new speaker: " + id);
    return;
  }
  Speaker& s = it->second;
  s.currentEmbedding = embedding;
  s.duration = duration;
  s.rawEmbeddings = std::move(raw);
  s.updateCount = updateCount;
  // On an update createdAt keeps its stored value and the createdAt argument goes unused, while a
  // missing updatedAt becomes now.
  s.updatedAt = updatedAt.value_or(adesso);
  if (name) s.name = *name;
  // An update can set the permanent flag but not clear it; revokePermanence and
  // resetPermanentFlags do that.
  if (isPermanent) s.isPermanent = true;
  logger_.info("Updated existing speaker: " + id);
}

void SpeakerManager::ricalcolaContatori() {
  // Starting at 0 means that a database without positive numeric ids gives 1 as the next number.
  // Ids "3", "9" and "anna" give 9 and 10.
  std::int64_t massimo = 0;
  for (const auto& [id, _] : speakerDatabase_)
    if (auto n = speakerNumber(id)) massimo = std::max(massimo, *n);
  highestSpeakerId_ = massimo;
  nextSpeakerId_ = massimo + 1;
}

void SpeakerManager::initializeKnownSpeakers(const std::vector<Speaker>& speakers, SpeakerInitializationMode mode,
                                             bool preserveIfPermanent) {
  using M = SpeakerInitializationMode;
  // Permanent speakers can survive this reset. An incoming speaker with the same id then reaches
  // the last branch below, as in overwrite mode, and is turned away there by the same preserve
  // flag.
  if (mode == M::reset) reset(preserveIfPermanent);
  for (const auto& nota : speakers) {
    const std::string& id = nota.id();
    if (nota.currentEmbedding.size() != embeddingSize) {
      logger_.warning("Skipping speaker " + id + " - invalid embedding size: " +
                      std::to_string(nota.currentEmbedding.size()));
      continue;
    }
    auto it = speakerDatabase_.find(id);
    if (it == speakerDatabase_.end()) {
      // Stored as supplied, with its history, counters and permanent flag. A later entry in the
      // list with the same id therefore meets this one and is handled by the mode.
      speakerDatabase_.insert_or_assign(id, nota);
    } else if (mode == M::merge) {
      if (it->second.isPermanent && preserveIfPermanent) {
        logger_.warning("Failed to merge Speaker " + id + " into Speaker " + it->second.id() +
                        " because the existing speaker is permanent. Skipping");
        continue;
      }
      logger_.warning("Speaker " + id + " is already initialized. Merging with old speaker.");
      // Passing the incoming name makes it replace the stored one; mergeWith leaves the permanent
      // flag as it was.
      it->second.mergeWith(nota, nota.name);
    } else if (mode == M::skip) {
      logger_.warning("Speaker " + id + " is already initialized. Skipping new speaker.");
      continue;
    } else {
      if (it->second.isPermanent && preserveIfPermanent) {
        logger_.warning("Failed to overwrite Speaker " + id + " because it is permanent. Skipping");
        continue;
      }
      logger_.warning("Speaker " + id + " is already initialized. Overwriting old speaker.");
      it->second = nota;
    }
    logger_.info("Initialized known speaker: " + id + " with " + std::to_string(nota.rawEmbeddings.size()) +
                 " raw embeddings");
  }
  // Entries were written without touching the counters, so one pass at the end brings them in line
  // before the next automatic id is handed out.
  ricalcolaContatori();
  logger_.info("Initialized with " + std::to_string(speakerDatabase_.size()) +
               " known speakers, next ID will be: " + std::to_string(nextSpeakerId_));
}

void SpeakerManager::reset(bool keepIfPermanent) {
  if (!keepIfPermanent) {
    speakerDatabase_.clear();
    nextSpeakerId_ = 1;
    highestSpeakerId_ = 0;
  } else {
    std::erase_if(speakerDatabase_, [](const auto& voce) { return !voce.second.isPermanent; });
    // The surviving permanent speakers may hold numeric ids, so numbering resumes after the
    // highest of them instead of at 1.
    ricalcolaContatori();
  }
  logger_.info("Speaker database reset");
}

void SpeakerManager::makeSpeakerPermanent(const std::string& id) {
  auto it = speakerDatabase_.find(id);
  if (it == speakerDatabase_.end()) {
    logger_.warning("Failed to mark speaker " + id + " as permanent (speaker not found).");
    return;
  }
  logger_.info("Marking speaker " + id + " as permanent.");
  it->second.isPermanent = true;
}

void SpeakerManager::revokePermanence(const std::string& id) {
  auto it = speakerDatabase_.find(id);
  if (it == speakerDatabase_.end()) {
    logger_.warning("Failed to revoke permanence from speaker " + id + " (speaker not found).");
    return;
  }
  logger_.info("Revoking permanence from speaker " + id + ".");
  it->second.isPermanent = false;
}

void SpeakerManager::resetPermanentFlags() {
  for (auto& [_, s] : speakerDatabase_) s.isPermanent = false;
}

void SpeakerManager::mergeSpeaker(const std::string& sorgente, const std::string& destinazione,
                                  std::optional<std::string> mergedName, bool stopIfPermanent) {
  // Without this check a speaker would be merged with itself, doubling its duration, and then
  // erased.
  if (sorgente == destinazione) return;
  auto da = speakerDatabase_.find(sorgente);
  auto a = speakerDatabase_.find(destinazione);
  if (da == speakerDatabase_.end() || a == speakerDatabase_.end()) return;
  // Only the source's flag matters, since the destination survives. If a permanent source is
  // merged anyway, its flag is not carried over.
  if (stopIfPermanent && da->second.isPermanent) return;
  a->second.mergeWith(da->second, std::move(mergedName));
  speakerDatabase_.erase(da);
}

std::vector<SpeakerManager::MergeablePair> SpeakerManager::findMergeablePairs(std::optional<float> soglia,
                                                                              bool excludeIfBothPermanent) const {
  const float limite = soglia.value_or(speakerThreshold);
  // Pointers avoid copying the embeddings and stay valid because the database does not change
  // during this method.
  std::vector<const Speaker*> elenco;
  for (const auto& [_, s] : speakerDatabase_) elenco.push_back(&s);
  std::vector<MergeablePair> coppie;
  for (std::size_t i = 0; i < elenco.size(); ++i) {
    // Starting at i + 1 compares each pair once: four speakers give six comparisons. One speaker
    // can appear in several pairs, so a later pair may name an id that an earlier merge has
    // erased; mergeSpeaker ignores such an id.
    for (std::size_t j = i + 1; j < elenco.size(); ++j) {
      const Speaker& a = *elenco[i];
      const Speaker& b = *elenco[j];
      if (excludeIfBothPermanent && a.isPermanent && b.isPermanent) {
        logger_.info("findMergeablePairs: Skipping " + a.id() + " and " + b.id() + " as both are permanent");
        continue;
      }
      // When exactly one of the two is permanent, its id is placed second.
      if (SpeakerUtilities::cosineDistance(a.currentEmbedding, b.currentEmbedding) < limite)
        coppie.push_back(b.isPermanent ? MergeablePair{a.id(), b.id()} : MergeablePair{b.id(), a.id()});
    }
  }
  return coppie;
}

void SpeakerManager::removeSpeaker(const std::string& id, bool keepIfPermanent) {
  auto it = speakerDatabase_.find(id);
  if (keepIfPermanent && it != speakerDatabase_.end() && it->second.isPermanent) {
    logger_.warning("Failed to remove speaker: " + id + " (Speaker is permanent)");
    return;
  }
  if (it == speakerDatabase_.end()) {
    logger_.warning("Failed to remove speaker: " + id + " (Speaker not found)");
    return;
  }
  // The counters stay as they are, so a removed number is not handed out again until a load or
  // reset recomputes them.
  speakerDatabase_.erase(it);
  logger_.info("Removing speaker: " + id);
}

void SpeakerManager::removeSpeakersInactive(TimePoint since, bool keepIfPermanent) {
  // The loop walks a copy because erasing the current entry from the database would invalidate the
  // iterator of a loop over it. The id also lives in the copy, so it is still valid for the log
  // line after the erase.
  const auto istantanea = speakerDatabase_;
  for (const auto& [id, s] : istantanea) {
    // A speaker updated exactly at the cutoff stays.
    if (!(s.updatedAt < since)) continue;
    if (keepIfPermanent && s.isPermanent) continue;
    speakerDatabase_.erase(id);
    logger_.info("Removing speaker " + id + " due to inactivity");
  }
}

void SpeakerManager::removeSpeakersInactiveFor(double seconds, bool keepIfPermanent) {
  // For 300 seconds the cutoff is five minutes before now, so a speaker last updated 299 seconds
  // ago is kept.
  const auto limite = fondamenta::orologioParete().adesso() -
                      std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double>(seconds));
  removeSpeakersInactive(limite, keepIfPermanent);
}

void SpeakerManager::removeSpeakers(const std::function<bool(const Speaker&)>& predicate, bool keepIfPermanent) {
  const auto istantanea = speakerDatabase_;
  for (const auto& [id, s] : istantanea) {
    // The predicate also sees permanent speakers, since the flag is checked only after it accepts
    // one. It works on the copy, so earlier removals do not affect what it is shown.
    if (!predicate(s)) continue;
    if (keepIfPermanent && s.isPermanent) continue;
    speakerDatabase_.erase(id);
    logger_.info("Removing speaker " + id + " based on predicate");
  }
}

bool SpeakerManager::reassignSegment(const fondamenta::Uuid& segmentId, const std::string& from,
                                     const std::string& to) {
  auto da = speakerDatabase_.find(from);
  auto a = speakerDatabase_.find(to);
  // Both speakers and the segment are looked up before anything changes, so a false result means
  // that the database is untouched.
  if (da == speakerDatabase_.end() || a == speakerDatabase_.end()) {
    logger_.warning("One or both speakers not found: from=" + from + ", to=" + to);
    return false;
  }
  auto& sorgente = da->second.rawEmbeddings;
  auto voce = std::find_if(sorgente.begin(), sorgente.end(),
                           [&](const RawEmbedding& r) { return r.segmentId == segmentId; });
  if (voce == sorgente.end()) {
    logger_.warning("Segment " + segmentId.testo() + " not found in speaker " + from);
    return false;
  }
  // The entry is copied before the erase invalidates its iterator. This also covers equal from and
  // to ids, where the entry simply moves to the end of the same history.
  RawEmbedding spostata = *voce;
  sorgente.erase(voce);
  a->second.rawEmbeddings.push_back(std::move(spostata));
  logger_.info("Reassigned segment " + segmentId.testo() + " from " + from + " to " + to);
  return true;
}

std::vector<std::string> SpeakerManager::speakerIds() const {
  std::vector<std::string> ids;
  for (const auto& [id, _] : speakerDatabase_) ids.push_back(id);
  // Ids sort as text, so "10" comes before "2".
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::vector<std::string> SpeakerManager::permanentSpeakerIds() const {
  std::vector<std::string> ids;
  for (const auto& [id, s] : speakerDatabase_)
    if (s.isPermanent) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::vector<Speaker> SpeakerManager::getSpeakerList() const {
  std::vector<Speaker> r;
  for (const auto& [_, s] : speakerDatabase_) r.push_back(s);
  return r;
}

std::optional<Speaker> SpeakerManager::getSpeaker(const std::string& id) const {
  auto it = speakerDatabase_.find(id);
  if (it == speakerDatabase_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> SpeakerManager::findSpeakers(const std::function<bool(const Speaker&)>& predicate) const {
  std::vector<std::string> ids;
  // Unlike the two id listings above, the result keeps the database's own order.
  for (const auto& [id, s] : speakerDatabase_)
    if (predicate(s)) ids.push_back(id);
  return ids;
}

SpeakerManager::GlobalStats SpeakerManager::getGlobalSpeakerStats() const {
  GlobalStats g;
  // Returning early avoids a division by zero speakers below; no statistics line is logged either.
  if (speakerDatabase_.empty()) return g;
  std::int64_t aggiornamenti = 0;
  for (const auto& [_, s] : speakerDatabase_) {
    ++g.totalSpeakers;
    g.totalDuration += s.duration;
    aggiornamenti += s.updateCount;
    if (!s.rawEmbeddings.empty()) ++g.speakersWithHistory;
  }
  // Ten updates per speaker on average count as full confidence: two speakers with 3 and 5 updates
  // average 4, giving 0.4. An average of 15 is logged as 1.50 but returned as 1.0, because the cap
  // is applied after the log line.
  const float media = static_cast<float>(aggiornamenti) / static_cast<float>(g.totalSpeakers) / 10.0f;
  char riga[160];
  std::snprintf(riga, sizeof riga, "Global stats - Speakers: %zu, Duration: %.1fs, Avg confidence: %.2f, With history: %zu",
                g.totalSpeakers, static_cast<double>(g.totalDuration), static_cast<double>(media), g.speakersWithHistory);
  logger_.info(riga);
  g.averageConfidence = std::min(media, 1.0f);
  return g;
}

}  // namespace sonetrakit
