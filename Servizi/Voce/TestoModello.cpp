#include "Servizi/Voce/TestoModello.hpp"

namespace servizi::voce {

void UnioneTesti::aggiungi(const TestoModello& t, std::size_t campioni) {
  if (t.testo.empty()) return;
  if (!testo_.empty()) testo_ += ' ';
  testo_ += t.testo;
  if (!t.logProbabilitaMedia) {
    senzaPunteggio_ = true;
    return;
  }
  somma_ += *t.logProbabilitaMedia * static_cast<double>(campioni);
  campioni_ += static_cast<double>(campioni);
}

TestoModello UnioneTesti::risultato() const {
  if (testo_.empty() || senzaPunteggio_ || campioni_ <= 0) return {testo_};
  return {testo_, somma_ / campioni_};
}

}  // namespace servizi::voce
