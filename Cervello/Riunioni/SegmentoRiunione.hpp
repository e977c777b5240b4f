#pragma once
// The small values a meeting record is made of: transcribed segments, invited
// participants, spans of recorded screen and the fragments a transcription returns
// before they become segments.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Cervello/Riunioni/Canale.hpp"

namespace cervello {

// One transcribed stretch of one channel; times are seconds of meeting time.
struct SegmentoRiunione {
  bool visibile() const { return !nascosto.value_or(false); }
  bool conOriginale() const { return originale.has_value(); }
  // The non-empty translation into `codice`, unless the segment is in that language.
  std::optional<std::string> traduzioneIn(std::string_view codice) const {
    if ((lingua && *lingua == codice) || !traduzioni) return std::nullopt;
    auto it = traduzioni->find(std::string(codice));
    if (it == traduzioni->end() || it->second.empty()) return std::nullopt;
    return it->second;
  }

  Canale canale = Canale::io;
  double da = 0;
  double a = 0;
  std::string testo;                     // as shown, the user's correction included
  std::optional<std::string> originale;  // as transcribed, on corrected segments only
  std::optional<bool> nascosto;          // absent counts as false
  std::optional<std::string> lingua;
  std::optional<std::map<std::string, std::string>> traduzioni;  // language code → text
  std::optional<bool> definitivo;                                // from the final re-transcription pass
  std::optional<int> voce;                                       // index into the meeting's `voci`
  std::optional<std::vector<double>> parole;                     // one time per word

  bool nascostoDavvero() const { return nascosto.value_or(false); }
  // The live link's key of a phrase: tenths of a second of its start, doubled, odd on `altri`.
  long long chiaveFrase() const;
  bool operator==(const SegmentoRiunione&) const = default;
};

struct Partecipante {
  std::string nome;
  std::optional<std::string> email;
  bool operator==(const Partecipante&) const = default;
};

// A span of the meeting's timeline with the screen recorded; open while `a` is absent.
// `file`: the movie in the meeting's folder that holds its frames, absent for
// "schermo.mov" (the first recorder's, and every span of older meetings).
struct TrattoSchermo {
  double da = 0;
  std::optional<double> a;
  std::optional<std::string> file;
  bool operator==(const TrattoSchermo&) const = default;
};

// A fragment of text the transcription of one span returned; times from the span's start.
struct PezzoTrascritto {
  double da = 0;
  double a = 0;
  std::string testo;
  std::optional<double> silenzio;  // engine's no-speech score
  std::optional<double> logprob;   // engine's mean log-probability
  std::optional<std::vector<double>> parole;
  bool operator==(const PezzoTrascritto&) const = default;
};

}  // namespace cervello
