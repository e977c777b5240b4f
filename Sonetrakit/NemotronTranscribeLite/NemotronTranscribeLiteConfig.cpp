/*
 * Converts timed words to and from JSON and derives plain text and speaker turns from a result's
 * word list.
 */
#include "Sonetrakit/NemotronTranscribeLite/NemotronTranscribeLiteConfig.hpp"

namespace sonetrakit {

namespace {

std::string unisciParoleNtl(const std::vector<NemotronTranscribeLiteWord>& parole) {
  std::string s;
  for (std::size_t i = 0; i < parole.size(); ++i) {
    if (i) s += ' ';
    s += parole[i].text;
  }
  return s;
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const NemotronTranscribeLiteWord& w) {
  j = nlohmann::ordered_json{{"text", w.text}, {"start", w.start}};
  if (w.speaker) j["speaker"] = *w.speaker;
}

void from_json(const nlohmann::ordered_json& j, NemotronTranscribeLiteWord& w) {
  j.at("text").get_to(w.text);
  j.at("start").get_to(w.start);
  // Clears a speaker left in a reused word, since a missing or null key assigns nothing below.
  w.speaker.reset();
  if (auto i = j.find("speaker"); i != j.end() && !i->is_null()) w.speaker = i->get<int>();
}

std::string NemotronTranscribeLiteResult::Turn::text() const { return unisciParoleNtl(words); }

std::string NemotronTranscribeLiteResult::text() const { return unisciParoleNtl(words); }

std::vector<NemotronTranscribeLiteResult::Turn> NemotronTranscribeLiteResult::turns() const {
  std::vector<Turn> r;
  for (const auto& w : words) {
    // Two words without a speaker compare equal, so an undiarized result is one turn. Speakers 0,
    // 0, 1, 0 give three turns.
    if (r.empty() || r.back().speaker != w.speaker) r.push_back({w.speaker, w.start, {}});
    r.back().words.push_back(w);
  }
  return r;
}

}  // namespace sonetrakit
