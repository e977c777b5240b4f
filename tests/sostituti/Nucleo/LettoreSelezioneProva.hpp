/*
 * Answers from two preset members and keeps count of the requests, with no delay or failure.
 */
#pragma once
// A selection reader that answers a given point and reading, and records the reads.
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "Nucleo/Orchestratore/LettoreSelezione.hpp"

namespace nucleo::prova {

class LettoreSelezioneProva : public LettoreSelezione {
 public:
  fondamenta::Compito<PuntoSelezione> punto() override {
    ++punti;
    co_return puntoAttuale;
  }
  fondamenta::Compito<LetturaSelezione> leggi(std::optional<std::string> bundleID, std::optional<int> lunghezza,
                                              bool rigaComeNiente) override {
    // Keeps the arguments in call order, as bundle id, length and line flag; they do not influence
    // the answer.
    letture.emplace_back(std::move(bundleID), lunghezza, rigaComeNiente);
    co_return lettura;
  }

  PuntoSelezione puntoAttuale;
  // An empty selection unless the test sets another reading.
  LetturaSelezione lettura{LetturaSelezione::Vuota{}};
  int punti = 0;
  std::vector<std::tuple<std::optional<std::string>, std::optional<int>, bool>> letture;
};

}  // namespace nucleo::prova
