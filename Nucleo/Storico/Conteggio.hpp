#pragma once
// The count of one dictation for the daily counters.
#include <chrono>
#include <cstdint>
#include <string_view>

#include "Nucleo/Storico/CategoriaApp.hpp"

namespace nucleo {

struct Conteggio {
  std::chrono::system_clock::time_point data;
  CategoriaApp categoria = CategoriaApp::altro;
  std::int64_t parole = 0;
  double secondi = 0;
  bool operator==(const Conteggio&) const = default;

  // The words of a text: runs of letters and digits.
  static std::int64_t contaParole(std::string_view testo);
};

}  // namespace nucleo
