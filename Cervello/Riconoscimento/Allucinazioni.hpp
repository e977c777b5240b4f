#pragma once
// Text a recogniser invents on silence, noise or very short clips: subtitle
// credits and channel farewells, greetings on their own, one phrase repeated in
// a loop. Pure functions; nothing fails.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Fondamenta/Testo/CorsaRipetuta.hpp"

namespace cervello::Allucinazioni {

// One phrase repeated in a row: words [inizio, fine) of the text split at white space.
struct Loop {
  std::string frase;  // the first occurrence as written
  std::size_t ripetizioni = 0;
  std::size_t inizio = 0;
  std::size_t fine = 0;
  bool operator==(const Loop&) const = default;
};

struct SogliaLoop {
  std::size_t lunghezza;  // words; the last row covers 3 up to a third of the text
  std::size_t ripetizioni;
};
inline constexpr SogliaLoop soglieLoop[] = {{1, 8}, {2, 5}, {3, 3}};

// One unit repeated with nothing between its repetitions, inside one word
// ("1.0.0.0.0.…"): bytes [inizio, fine) of the text.
struct LoopAttaccato {
  std::string unita;  // the first occurrence
  std::size_t ripetizioni = 0;
  std::size_t inizio = 0;
  std::size_t fine = 0;
  bool operator==(const LoopAttaccato&) const = default;
};

struct Pulito {
  std::string testo;
  std::vector<std::string> note;
  bool operator==(const Pulito&) const = default;
};

// The recogniser's own notes removed first (a text that is only notes becomes
// empty: no speech it could write), then credit sentences, loops inside words
// and loops of words collapsed (at most five of each), with a note for each.
Pulito pulisci(std::string_view testo);
// A note the recogniser writes, in parentheses or square brackets, for what it
// does not transcribe: speech in a language it does not know, music, blank audio,
// applause, laughter, noise… ("(Speaking in foreign language)", "[BLANK_AUDIO]").
bool notaDelModello(std::string_view traParentesi);
// The text without those notes (other text in parentheses stays), spaces tidied,
// and the notes removed as written.
std::pair<std::string, std::vector<std::string>> togliNote(std::string_view testo);

// Below this log-probability per token the recogniser was guessing: speech in a
// language it does not know, turned into invented words ("goodbye, see you
// immediately." for "Grazie mille."). Chosen on espeak-ng Italian dictations
// against the real English recordings of the speech benchmarks, none of which
// scores below -0.75 (bench_servizio_voce: BM_ItalianoNonScritto, BM_ErroriParole).
inline constexpr double sogliaLogProbabilita = -0.78;
// Whether a text scored so is not to be written.
bool linguaNonRiconosciuta(std::optional<double> logProbabilitaMedia);
// Every sentence is only a greeting or thanks (false for no sentence).
bool soloSaluti(std::string_view testo);
// Whether a greeting-only segment is invented, from its repetitions and scores.
bool salutoFasullo(std::string_view testo, std::optional<double> durata, std::optional<double> probabilitaSilenzio,
                   std::optional<double> logProbabilitaMedia, std::optional<std::string_view> precedente);

std::vector<std::string> frasi(std::string_view testo);
std::string normalizzaFrase(std::string_view frase);
std::vector<std::string> frasiNormalizzate(std::string_view testo);
// At least one letter or decimal digit.
bool haTesto(std::string_view testo);
bool creditoSottotitoli(std::string_view frase);
// The kept sentences joined by single spaces, and how many were removed.
std::pair<std::string, std::size_t> togliCrediti(std::string_view testo);
// The loop covering the most words (the earliest on a tie).
std::optional<Loop> trovaLoop(std::string_view testo);
// The loop inside a word covering the most characters (the shortest unit, then
// the earliest, on a tie).
std::optional<LoopAttaccato> trovaLoopAttaccato(std::string_view testo);

}  // namespace cervello::Allucinazioni
