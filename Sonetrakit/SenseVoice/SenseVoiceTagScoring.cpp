/*
 * Finds the tag tokens in the vocabulary and turns a row of logits into probabilities within one
 * group of tags. makeCandidates runs once per vocabulary; leadingFrameLogits then supplies the
 * rows, and score is applied to each row with the candidates of its group. The probabilities
 * compare only the tags of that group, not the whole vocabulary.
 */
#include "Sonetrakit/SenseVoice/SenseVoiceTagScoring.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace sonetrakit {

const SenseVoiceTagScores& SenseVoiceTagScores::empty() {
  static const SenseVoiceTagScores v;
  return v;
}

const std::vector<std::string>& SenseVoiceTagScoring::emotionTags() {
  static const std::vector<std::string> v{"HAPPY", "SAD", "ANGRY", "NEUTRAL", "FEARFUL",
                                          "DISGUSTED", "SURPRISED", "OTHER", "EMO_UNKNOWN"};
  return v;
}

const std::vector<std::string>& SenseVoiceTagScoring::eventTags() {
  static const std::vector<std::string> v{"Speech", "BGM",    "Laughter", "Applause",     "Cry",      "Sneeze",
                                          "Breath", "Cough",  "Sing",     "Speech_Noise", "Event_UNK"};
  return v;
}

bool SenseVoiceTagScoring::isLanguageTag(const std::string& name) {
  // Lower case of ASCII letters only: tag names are ASCII.
  for (unsigned char c : name)
    if (std::isupper(c)) return false;
  return name.find("itn") == std::string::npos;
}

SenseVoiceTagScoring::Candidates SenseVoiceTagScoring::makeCandidates(const std::map<int, std::string>& vocabulary) {
  std::map<std::string, int> nomi;
  // Five characters are the least that leave a name between the marks, so "<||>" is passed over;
  // "<|en|>" gives "en". Ids are visited in ascending order, so of two tokens with one name the
  // higher id is kept.
  for (const auto& [id, testo] : vocabulary)
    if (testo.size() >= 5 && testo.starts_with("<|") && testo.ends_with("|>"))
      nomi[testo.substr(2, testo.size() - 4)] = id;
  Candidates c;
  auto elenco = [&](const std::vector<std::string>& ordine, std::vector<Candidate>& in) {
    // Names that the vocabulary lacks are skipped, so a group can be shorter than its list or
    // empty.
    for (const auto& n : ordine)
      if (auto it = nomi.find(n); it != nomi.end()) in.push_back({it->second, n});
  };
  elenco(emotionTags(), c.emotion);
  elenco(eventTags(), c.event);
  for (const auto& [n, id] : nomi)
    if (isLanguageTag(n)) c.language.push_back({id, n});
  // nomi is ordered by name, so the language group has to be sorted to come out by id.
  std::sort(c.language.begin(), c.language.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  return c;
}

std::vector<std::vector<float>> SenseVoiceTagScoring::leadingFrameLogits(const piattaforma::mlcore::MultiArray& logits,
                                                                         int n) {
  const auto& forma = logits.shape();
  // No rows for any other rank; the manager then reports empty scores instead of failing.
  if (forma.size() != 3) return {};
  const std::int64_t m = std::min<std::int64_t>(forma[1], n);
  std::vector<std::vector<float>> righe;
  for (std::int64_t i = 0; i < m; ++i) {
    std::vector<float> r(static_cast<std::size_t>(forma[2]));
    for (std::int64_t k = 0; k < forma[2]; ++k) r[static_cast<std::size_t>(k)] = static_cast<float>(logits.get({0, i, k}));
    righe.push_back(std::move(r));
  }
  return righe;
}

std::vector<SenseVoiceTagScore> SenseVoiceTagScoring::score(const std::vector<float>& row,
                                                            const std::vector<Candidate>& candidates) {
  std::vector<const Candidate*> tenuti;
  // An id beyond the row is left out, and so is a NaN or infinite logit, which would spoil the sum
  // for the other candidates.
  for (const auto& c : candidates)
    if (c.id >= 0 && static_cast<std::size_t>(c.id) < row.size() && std::isfinite(row[static_cast<std::size_t>(c.id)]))
      tenuti.push_back(&c);
  if (tenuti.empty()) return {};
  float massimo = -INFINITY;
  for (const auto* c : tenuti) massimo = std::max(massimo, row[static_cast<std::size_t>(c->id)]);
  std::vector<float> e;
  float somma = 0;
  for (const auto* c : tenuti) {
    // Taking the maximum off first makes the largest term 1, so exp cannot overflow. Logits 2 and
    // 1 give 1 and 0.368, hence probabilities of about 0.73 and 0.27.
    e.push_back(std::exp(row[static_cast<std::size_t>(c->id)] - massimo));
    somma += e.back();
  }
  if (!(somma > 0)) return {};
  std::vector<SenseVoiceTagScore> r;
  for (std::size_t i = 0; i < tenuti.size(); ++i) r.push_back({tenuti[i]->tag, e[i] / somma});
  // Stable, so tags of equal probability keep the order of the candidates.
  std::stable_sort(r.begin(), r.end(), [](const auto& a, const auto& b) { return a.probability > b.probability; });
  return r;
}

}  // namespace sonetrakit
