#pragma once
// What the dictation needs of this desktop, read without asking anything: a sound
// server with a real microphone (the "microphone permission"), an X11 display
// offering XTest and XInput2 (the "trust" to hear the dictation key and paste),
// and the accessibility bus (context features only: a warning, never a block).
// Each missing piece comes with what the user can do about it. Main thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Fondamenta/Osservabile.hpp"

namespace piattaforma {

class Permessi {
 public:
  enum class Stato { concesso, daChiedere, negato };
  // soloMonitor: the server has sources, but only the outputs' monitors (the computer's own sound).
  enum class Microfono { pronto, nessunServer, nessunaSorgente, soloMonitor };
  enum class Display { pronto, nessunDisplay, mancaXTest, mancaXInput2 };

  // The readings of the system; tests give their own.
  struct Sonde {
    std::function<Microfono()> microfono;
    std::function<Display()> display;
    std::function<bool()> busAccessibilita;
  };
  // `serverAudio`: an address ("unix:/percorso"); none for the session's sound server.
  static Sonde sondeReali(std::optional<std::string> serverAudio = std::nullopt);

  explicit Permessi(Sonde sonde = sondeReali());

  fondamenta::Osservabile<Stato> microfono{Stato::daChiedere};
  fondamenta::Osservabile<bool> accessibilita{false};
  fondamenta::Osservabile<bool> busAccessibilita{false};
  // What the user can do, empty while nothing is missing.
  fondamenta::Osservabile<std::string> rimedioMicrofono;
  fondamenta::Osservabile<std::string> rimedioTasto;
  fondamenta::Osservabile<std::string> avvisoAccessibilita;

  // Reads the three again; observers hear only of real changes.
  void aggiorna();
  // Something dictation needs is missing (the menu offers "Concedi i permessi…").
  bool mancaQualcosa() const { return microfono.valore() != Stato::concesso || !accessibilita.valore(); }

  static std::string testoMicrofono(Microfono m);
  static std::string testoDisplay(Display d);
  static std::string testoBusAccessibilita(bool presente);

 private:
  Sonde sonde_;
};

}  // namespace piattaforma
