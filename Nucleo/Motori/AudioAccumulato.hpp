#pragma once
// The samples a session has received and whether it is closed, behind one lock
// held only for one append, one close-and-take or one close-and-empty.
#include <vector>

#include "Fondamenta/Asincrono/Protetto.hpp"

namespace nucleo {

class AudioAccumulato {
 public:
  // False when the buffer was already closed: the chunk is dropped.
  bool aggiungi(const std::vector<float>& pezzo) {
    return stato_.con([&](Stato& s) {
      if (s.chiuso) return false;
      s.campioni.insert(s.campioni.end(), pezzo.begin(), pezzo.end());
      return true;
    });
  }
  std::vector<float> chiudiEPrendi() {
    return stato_.con([](Stato& s) {
      s.chiuso = true;
      return std::move(s.campioni);
    });
  }
  void chiudiESvuota() {
    std::vector<float> via = chiudiEPrendi();  // freed outside the lock
  }

 private:
  struct Stato {
    std::vector<float> campioni;
    bool chiuso = false;
  };
  fondamenta::Protetto<Stato> stato_;
};

}  // namespace nucleo
