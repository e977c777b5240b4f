#pragma once
// A history store that keeps counts and entries in memory, numbers the entries,
// and can be told to fail.
#include <optional>
#include <string>
#include <vector>

#include "Nucleo/Storico/Storico.hpp"

namespace nucleo::prova {

class StoricoProva : public Storico {
 public:
  fondamenta::Compito<void> contaDettatura(Conteggio conteggio) override;
  fondamenta::Compito<VoceStorico> aggiungi(VoceStorico voce, std::optional<std::vector<float>> campioni) override;

  std::optional<std::string> erroreConteggio;
  std::optional<std::string> erroreVoce;

  std::vector<Conteggio> conteggi;
  std::vector<VoceStorico> voci;
  std::vector<std::optional<std::vector<float>>> audio;
};

}  // namespace nucleo::prova
