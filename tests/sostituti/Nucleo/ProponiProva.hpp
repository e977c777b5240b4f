#pragma once
// A prompt proposer that counts how often it is stopped and told of a paste.
#include <string>
#include <vector>

#include "Nucleo/Prompt/ProponiPrompt.hpp"

namespace nucleo::prova {

class ProponiProva : public ProponiPrompt {
 public:
  void ferma() override {
    ++fermate;
    aSchermo = false;
  }
  void dopoIncolla(std::string testo, cervello::ContestoDettatura) override { incollati.push_back(std::move(testo)); }

  int fermate = 0;
  std::vector<std::string> incollati;
};

}  // namespace nucleo::prova
