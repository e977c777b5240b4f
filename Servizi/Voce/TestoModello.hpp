#pragma once
// What the model gives back for some audio: the text, and the decoder's own
// score of it. Speech in a language the model does not know scores low.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace servizi::voce {

struct TestoModello {
  std::string testo;
  // The search's score of the chosen text: its log-probability per token
  // (length penalty 1). Absent when the model does not give it.
  std::optional<double> logProbabilitaMedia;
  // What the service did with the decoder's text, for the app's notes (a decode
  // stopped as a runaway and not written).
  std::vector<std::string> note;

  TestoModello() = default;
  // A text alone is a TestoModello without a score.
  TestoModello(std::string t, std::optional<double> punteggio = std::nullopt)  // NOLINT(google-explicit-constructor)
      : testo(std::move(t)), logProbabilitaMedia(punteggio) {}
  bool operator==(const TestoModello&) const = default;
};

// The texts of consecutive stretches of audio, joined by single spaces. The
// score is the mean of those of the stretches that gave text, weighted by their
// samples; absent when one of them has none. The notes of every stretch, in order.
class UnioneTesti {
 public:
  void aggiungi(const TestoModello& t, std::size_t campioni);
  TestoModello risultato() const;

 private:
  std::string testo_;
  double somma_ = 0;
  double campioni_ = 0;
  bool senzaPunteggio_ = false;
  std::vector<std::string> note_;
};

}  // namespace servizi::voce
