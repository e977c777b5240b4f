#pragma once
// A rewriter that answers "RISCRITTO: " and the text after a virtual delay, or
// refuses; the requests (text, instruction) are recorded.
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Errore.hpp"
#include "Nucleo/Prompt/Riscrittore.hpp"

namespace nucleo::prova {

struct RiscrittoreProva : Riscrittore {
  std::vector<std::pair<std::string, std::string>> richieste;
  bool fallisce = false;
  fondamenta::Durata ritardo = std::chrono::seconds(1);
  fondamenta::Compito<std::string> riscrivi(std::string testo, std::string istruzioni) override {
    richieste.emplace_back(testo, istruzioni);
    (void)co_await fondamenta::dormi(ritardo);
    if (fallisce) throw fondamenta::Errore("rifiutato");
    co_return "RISCRITTO: " + testo;
  }
};

}  // namespace nucleo::prova
