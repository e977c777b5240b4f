/*
 * Splits a running transcript into committed text, which grows until a reset, and ghost text,
 * which the next transcript replaces. A punctuation mark commits everything up to it; an end of
 * utterance, a manual commit or, if enabled, a timeout commits the ghost as a whole. A transcript
 * without a mark arms the timer, and each later transcript, explicit commit or reset cancels it
 * and moves a generation number on, so a late timer can tell that it is stale. Changes are made
 * first and then published as one update, to the callback and in most cases to the caller.
 */
#include "Sonetrakit/Unified/PunctuationCommitLayer.hpp"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "Fondamenta/Asincrono/PerProprietario.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Pieghe.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"

namespace sonetrakit {

namespace {
// A character is whitespace when its first code point is.
bool eSpazioCarattere(std::string_view c) {
  if (c.empty()) return false;
  const auto b = static_cast<unsigned char>(c[0]);
  // The lead byte gives the UTF-8 length; a view shorter than that is not whitespace.
  const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  if (c.size() < static_cast<std::size_t>(n)) return false;
  // The lead byte's payload bits, then six more from each following byte: E2 80 89 starts at 2,
  // becomes 0x80 and ends as 0x2009, a thin space.
  char32_t u = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (int i = 1; i < n; ++i) u = (u << 6) | (static_cast<unsigned char>(c[static_cast<std::size_t>(i)]) & 0x3F);
  return fondamenta::testo::eSpazio(u);
}
std::chrono::system_clock::time_point adesso() { return fondamenta::orologioParete().adesso(); }
}  // namespace

bool CommitReason::operator==(const CommitReason& o) const {
  if (kind != o.kind) return false;
  // The character counts only for punctuation, and by canonical equivalence, so composed and
  // decomposed spellings of one mark are equal.
  return kind != Kind::punctuation || fondamenta::testo::ugualiCanonici(character, o.character);
}

std::shared_ptr<PunctuationCommitLayer> PunctuationCommitLayer::make(fondamenta::Esecutore& executor,
                                                                     double debounceTimeout,
                                                                     std::set<std::string> marks,
                                                                     bool commitOnTimeout) {
  // The timer waits this long in whole nanoseconds: anything else cannot be waited.
  if (!std::isfinite(debounceTimeout) || debounceTimeout < 0 || debounceTimeout * 1e9 >= 9.2e18)
    throw std::invalid_argument("debounceTimeout must be a finite, non-negative number of seconds");
  // The timer uses weak_from_this, which works only on an object that a shared_ptr owns.
  return std::shared_ptr<PunctuationCommitLayer>(
      new PunctuationCommitLayer(executor, debounceTimeout, std::move(marks), commitOnTimeout));
}

PunctuationCommitLayer::PunctuationCommitLayer(fondamenta::Esecutore& executor, double debounceTimeout,
                                               std::set<std::string> marks, bool commitOnTimeout)
    : executor_(executor), debounceTimeout_(debounceTimeout), commitOnTimeout_(commitOnTimeout),
      lastUpdateTime_(adesso()) {
  // Stored in NFC form because isMark looks up the NFC form of each character; the two must fold
  // alike.
  for (const auto& m : marks) punctuationMarks_.insert(fondamenta::testo::chiaveNFC(m));
}

bool PunctuationCommitLayer::isMark(std::string_view c) const {
  return punctuationMarks_.count(fondamenta::testo::chiaveNFC(c)) > 0;
}

CommitLayerUpdate PunctuationCommitLayer::publish(std::optional<CommitReason> reason) {
  CommitLayerUpdate u{committedText_, ghostText_, committedText_ + ghostText_, std::move(reason), adesso()};
  // Runs inside the call that made the change, before that call returns, so the texts must be in
  // their final state by now.
  if (updateCallback_) updateCallback_(u);
  return u;
}

// The text is what follows the committed part, not the whole transcript: a sentence passed again
// after its commit is appended again. "Hello. How are" adds "Hello. " to the committed text and
// leaves "How are" as ghost.
CommitLayerUpdate PunctuationCommitLayer::processTranscript(const std::string& testo) {
  cancelDebounce();
  lastUpdateTime_ = adesso();
  const auto caratteri = fondamenta::testo::caratteri(testo);
  std::size_t p = caratteri.size();
  // Searched from the end, so the last mark decides: with both marks in the set, "One. Two, three"
  // commits through the comma.
  for (std::size_t i = caratteri.size(); i-- > 0;)
    if (isMark(caratteri[i])) {
      p = i;
      break;
    }
  // The size itself stands for no mark found; the whole text then becomes the ghost.
  if (p == caratteri.size()) {
    ghostText_ = testo;
    scheduleDebounce();
    return publish(std::nullopt);
  }
  // Turns a character index into a byte offset, as the characters are views into the text; an
  // index past the last one gives the text's end.
  auto offset = [&](std::size_t i) {
    return i < caratteri.size() ? static_cast<std::size_t>(caratteri[i].data() - testo.data()) : testo.size();
  };
  // Whitespace after the mark goes with the committed part, so the ghost never starts with it.
  std::size_t s = p + 1;
  while (s < caratteri.size() && eSpazioCarattere(caratteri[s])) ++s;
  std::string separatore = testo.substr(offset(p + 1), offset(s) - offset(p + 1));
  // Keeps the next commit from running into the mark: "Done." is committed as "Done. ".
  if (separatore.empty()) separatore = " ";
  committedText_ += testo.substr(0, offset(p + 1)) + separatore;
  ghostText_ = testo.substr(offset(s));
  return publish(CommitReason::punctuation(std::string(caratteri[p])));
}

void PunctuationCommitLayer::appendGhostToCommitted() {
  // A space is added only where none stands: "one" and "two" give "one two", while "One. " and
  // "two" give "One. two".
  if (!committedText_.empty()) {
    const auto ultimo = fondamenta::testo::suffissoCaratteri(committedText_, 1);
    if (!eSpazioCarattere(ultimo)) committedText_ += " ";
  }
  committedText_ += ghostText_;
  ghostText_.clear();
}

CommitLayerUpdate PunctuationCommitLayer::commitWith(CommitReason reason) {
  cancelDebounce();
  lastUpdateTime_ = adesso();
  // With no ghost the committed text stays the same, yet the update is still published with its
  // reason.
  if (!ghostText_.empty()) appendGhostToCommitted();
  return publish(std::move(reason));
}

CommitLayerUpdate PunctuationCommitLayer::endUtterance() { return commitWith(CommitReason::endOfUtterance()); }
CommitLayerUpdate PunctuationCommitLayer::commit() { return commitWith(CommitReason::manualCommit()); }

void PunctuationCommitLayer::commitGhost(const CommitReason& reason) {
  // Unlike an explicit commit, a timeout with nothing to commit publishes nothing.
  if (ghostText_.empty()) return;
  appendGhostToCommitted();
  publish(reason);
}

void PunctuationCommitLayer::reset() {
  cancelDebounce();
  committedText_.clear();
  ghostText_.clear();
  lastUpdateTime_ = adesso();
  publish(std::nullopt);
}

void PunctuationCommitLayer::cancelDebounce() {
  if (debounceTask_) debounceTask_.annulla();
  debounceTask_ = {};
  // Moves on even when no timer was set; a timer that fires despite the cancellation no longer
  // matches.
  ++debounceGeneration_;  // wraps
}

void PunctuationCommitLayer::scheduleDebounce() {
  cancelDebounce();
  // Read after the cancellation, which has just changed it; a value taken earlier would never
  // match.
  const std::uint64_t generazione = debounceGeneration_;
  const bool commette = commitOnTimeout_;
  // 0.5 seconds becomes 500,000,000; the range check in make keeps the conversion within 64 bits.
  const auto attesa = fondamenta::Durata(static_cast<std::int64_t>(debounceTimeout_ * 1e9));
  // The timer holds the layer weakly; a superseded timer finds a newer generation.
  debounceTask_ = fondamenta::dopoPer(executor_, attesa, weak_from_this(),
                                      [generazione, commette](PunctuationCommitLayer& io) {
                                        // With commits on timeout turned off, the timer fires
                                        // without effect and the ghost stays.
                                        if (!commette) return;
                                        if (io.debounceGeneration_ == generazione)
                                          io.commitGhost(CommitReason::debounceTimeout());
                                      });
}

}  // namespace sonetrakit
