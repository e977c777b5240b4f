#pragma once
// Records one meeting at a time: creates it in the archive, opens one raw file
// per channel, starts the microphone (channel io) and what the computer plays
// (channel altri), places every chunk on the meeting clock, keeps both channels
// padded within half a second of the clock while a source is silent, feeds two
// level meters, and at the stop pads both files to one length and writes the
// length, the state and the notes of failed sources into the meeting. A failed
// source becomes a note; only when none starts does the start fail, and the
// half-made meeting is removed.
//
// An actor: its operations run one at a time on its own serial queue; the audio
// path (the microphone reader, the system audio's delivery, the guard) never
// waits for it.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Cervello/Riunioni/Riunione.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Errore.hpp"
#include "Fondamenta/Uuid.hpp"
#include "Nucleo/Onda/LivelliOnda.hpp"
#include "Nucleo/Orchestratore/Registratore.hpp"

namespace fondamenta {
class Seriale;
}
namespace piattaforma {
class SistemaAudio;
}

namespace nucleo {

class ArchivioRiunioni;
class CatturaSistema;
class MicrofonoAUHAL;
class OrologioRiunione;
class ScrittorePCM;

class RegistratoreRiunione : public std::enable_shared_from_this<RegistratoreRiunione> {
 public:
  class Errore : public fondamenta::Errore {
   public:
    enum class Caso { nessunAudio, giaInCorso };
    static Errore nessunAudio(const std::string& note);
    static Errore giaInCorso();
    Caso caso() const { return caso_; }

   private:
    Errore(Caso c, std::string t) : fondamenta::Errore(std::move(t)), caso_(c) {}
    Caso caso_;
  };

  // Where the two sources come from; the sound server's by default.
  struct Fonti {
    std::function<std::unique_ptr<MicrofonoAUHAL>(const OpzioniRegistrazione&)> microfono;
    std::function<std::shared_ptr<CatturaSistema>()> sistema;
  };
  static Fonti fontiPredefinite(std::shared_ptr<piattaforma::SistemaAudio> sistema);

  static std::shared_ptr<RegistratoreRiunione> crea(std::shared_ptr<ArchivioRiunioni> archivio, Fonti fonti);
  ~RegistratoreRiunione();

  // Readable from any thread.
  LivelliOnda& livelliIo() { return livelliIo_; }
  LivelliOnda& livelliAltri() { return livelliAltri_; }

  fondamenta::Compito<std::optional<fondamenta::Uuid>> riunioneInCorso();
  fondamenta::Compito<bool> inPausa();
  fondamenta::Compito<std::shared_ptr<OrologioRiunione>> orologioInCorso();
  fondamenta::Compito<double> secondi();

  // Throws Errore or the archive's error.
  fondamenta::Compito<void> avvia(cervello::Riunione riunione, OpzioniRegistrazione opzioni);
  fondamenta::Compito<bool> pausa();
  fondamenta::Compito<std::optional<cervello::Pausa>> riprendi();
  fondamenta::Compito<std::optional<fondamenta::Uuid>> ferma();

 private:
  RegistratoreRiunione(std::shared_ptr<ArchivioRiunioni> archivio, Fonti fonti);
  int accendiFonti(std::vector<std::string>& note);
  fondamenta::Compito<void> spegniFonti();
  void avviaGuardiano();
  void azzera();
  std::int64_t piuLungo() const;

  std::shared_ptr<ArchivioRiunioni> archivio_;
  Fonti fonti_;
  std::unique_ptr<fondamenta::Seriale> coda_;
  LivelliOnda livelliIo_;
  LivelliOnda livelliAltri_;

  // On the queue.
  std::optional<fondamenta::Uuid> id_;
  OpzioniRegistrazione opzioni_;
  std::shared_ptr<OrologioRiunione> orologio_;
  std::unique_ptr<MicrofonoAUHAL> microfono_;
  std::shared_ptr<CatturaSistema> sistema_;
  std::map<cervello::Canale, std::shared_ptr<ScrittorePCM>> scrittori_;
  std::optional<fondamenta::Maniglia<void>> lettore_;
  std::optional<fondamenta::Maniglia<void>> guardiano_;
  std::vector<std::string> note_;
  std::int64_t sonoriPrima_ = 0;
  std::optional<double> pausaDa_;
};

}  // namespace nucleo
