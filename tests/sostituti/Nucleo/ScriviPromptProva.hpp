#pragma once
// A prompt writer that answers a given prompt after a given virtual delay, or
// gives up with its notes, or breaks down; the requests are recorded.
#include <optional>
#include <string>
#include <vector>

#include "Nucleo/Prompt/ScriviPrompt.hpp"

namespace nucleo::prova {

class ScriviPromptProva : public ScriviPrompt {
 public:
  fondamenta::Compito<Esito> scrivi(std::string sorgente, ScritturaPrompt richiesta,
                                    std::optional<fondamenta::Durata> tetto) override;

  std::string prompt = "Scrivi una mail al cliente.";
  fondamenta::Durata ritardo{};
  std::optional<std::vector<std::string>> nessunPrompt;  // gives up with these notes
  std::optional<std::string> errore;                     // breaks down with this error

  std::vector<std::string> sorgenti;
  std::vector<ScritturaPrompt> richieste;
};

}  // namespace nucleo::prova
