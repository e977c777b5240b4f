#pragma once
// Records one microphone into 16 kHz mono float blocks, delivered in order through
// a stream while the recording runs. The capture on the chosen device stays open
// between recordings so a start is quick; it is rebuilt when the choice, the
// device's rate or a setting changes, and the device-change listener rebuilds it
// in place while idle. Every state change runs on the capture's own serial queue;
// the audio thread only copies samples into a ring set aside with the capture and
// wakes the queue every few tens of milliseconds. Samples that find the ring full
// are dropped and counted in the recording's notes ("campioni persi: N").
//
// The public operations block their caller until they have run on the queue:
// never call them from the queue itself.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono/Flusso.hpp"
#include "Fondamenta/Errore.hpp"
#include "Nucleo/Audio/DispositivoAudio.hpp"

namespace fondamenta {
class Seriale;
}
namespace piattaforma {
class SistemaAudio;
}

namespace nucleo {

class MicrofonoAUHAL {
 public:
  struct Registrazione {
    std::vector<float> audio;  // 16 kHz mono; empty unless the audio is kept
    std::optional<DispositivoAudio> dispositivo;
    std::vector<std::string> note;
    bool microfonoMuto = false;
  };

  class Errore : public fondamenta::Errore {
   public:
    enum class Caso { coreAudio, formato, nessunMicrofono, giaInCorso };
    static Errore coreAudio(std::string operazione, std::int32_t codice);
    static Errore formato(double frequenza);
    static Errore nessunMicrofono();
    static Errore giaInCorso();
    Caso caso() const { return caso_; }
    const std::string& operazione() const { return operazione_; }
    std::int32_t codice() const { return codice_; }
    double frequenza() const { return frequenza_; }

   private:
    Errore(Caso c, std::string testo) : fondamenta::Errore(std::move(testo)), caso_(c) {}
    Caso caso_;
    std::string operazione_;
    std::int32_t codice_ = 0;
    double frequenza_ = 0;
  };

  MicrofonoAUHAL(std::shared_ptr<piattaforma::SistemaAudio> sistema, std::optional<std::string> preferito,
                 bool integrato, bool tieneAudio);
  ~MicrofonoAUHAL();
  MicrofonoAUHAL(const MicrofonoAUHAL&) = delete;
  MicrofonoAUHAL& operator=(const MicrofonoAUHAL&) = delete;

  // Any thread; return at once. The capture is rebuilt at the next start.
  void impostaPreferito(std::optional<std::string> uid);
  void impostaIntegrato(bool integrato);

  // Opens the capture on the chosen device ahead of a recording. Throws Errore.
  void prepara();
  // Starts a recording: the stream of its 16 kHz blocks. Throws Errore.
  fondamenta::Flusso<std::vector<float>> avvia();
  // Ends the recording: every block already captured, then the converter's tail,
  // reach the stream before it finishes. Never fails.
  Registrazione ferma();
  // Ends the recording without a result; the converter's tail is dropped.
  void annulla();

  class Interno;

 private:
  std::unique_ptr<fondamenta::Seriale> coda_;
  std::shared_ptr<Interno> interno_;
};

}  // namespace nucleo
