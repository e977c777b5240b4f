/*
 * Gathers text, notes and a sample-weighted score sum stretch by stretch, and divides only when
 * the result is asked for.
 */
#include "Servizi/Voce/TestoModello.hpp"

namespace servizi::voce {

void UnioneTesti::aggiungi(const TestoModello& t, std::size_t campioni) {
  note_.insert(note_.end(), t.note.begin(), t.note.end());
  if (t.testo.empty()) return;
  if (!testo_.empty()) testo_ += ' ';
  testo_ += t.testo;
  if (!t.logProbabilitaMedia) {
    senzaPunteggio_ = true;
    return;
  }
  // Scores of -0.2 over 16000 samples and -0.5 over 32000 give -19200 / 48000 = -0.4.
  somma_ += *t.logProbabilitaMedia * static_cast<double>(campioni);
  campioni_ += static_cast<double>(campioni);
}

TestoModello UnioneTesti::risultato() const {
  TestoModello r{testo_};
  if (!testo_.empty() && !senzaPunteggio_ && campioni_ > 0) r.logProbabilitaMedia = somma_ / campioni_;
  r.note = note_;
  return r;
}

}  // namespace servizi::voce
