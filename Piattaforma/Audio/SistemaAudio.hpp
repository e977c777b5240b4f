#pragma once
// Audio inputs and their capture, shaped like what the core's device choice and
// microphone capture need: the list of input sources with their properties, the
// default input, change listeners, and a capture ("unit") on one source that is
// opened stopped, started and stopped many times, and closed.
//
// Threads: queries and unit operations block the caller for a round trip to the
// sound server; call them from a serial queue, never from the audio thread.
// The sample callback runs on the real-time audio thread: it may only copy the
// samples into memory set aside beforehand, never allocate or wait. Listeners are posted to the executor given with them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Errore.hpp"

namespace fondamenta {
class Esecutore;
}

namespace piattaforma {

// Transport types as four-character codes, the values the device records carry.
constexpr std::uint32_t codiceQuattro(const char (&s)[5]) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[3]));
}
namespace trasporto {
inline constexpr std::uint32_t integrato = codiceQuattro("bltn");
inline constexpr std::uint32_t usb = codiceQuattro("usb ");
inline constexpr std::uint32_t bluetooth = codiceQuattro("blue");
inline constexpr std::uint32_t bluetoothLE = codiceQuattro("blea");
inline constexpr std::uint32_t firewire = codiceQuattro("1394");
inline constexpr std::uint32_t thunderbolt = codiceQuattro("thun");
inline constexpr std::uint32_t virtuale = codiceQuattro("virt");
// The code for a source's bus as the sound server names it ("pci", "usb",
// "bluetooth", …, with the form factor "internal" counting as built in); 0 unknown.
std::uint32_t daBus(std::string_view bus, std::string_view fattoreForma);
}  // namespace trasporto

// One input source as the sound server describes it.
struct Sorgente {
  std::uint32_t id = 0;  // server index, valid while the source exists
  std::string uid;       // source name: stable across reconnection
  std::string nome;      // description, the name when it has none
  std::uint32_t trasporto = 0;
  int canali = 0;
  double frequenza = 0;  // native rate, Hz
  bool operator==(const Sorgente&) const = default;
};

// "Server audio: <operation> non riuscito (<code>)." with the sound server's code.
std::string testoErroreCoreAudio(const std::string& operazione, std::int32_t codice);

class ErroreAudio : public fondamenta::Errore {
 public:
  ErroreAudio(std::string operazione, std::int32_t codice)
      : Errore(testoErroreCoreAudio(operazione, codice)), operazione_(std::move(operazione)), codice_(codice) {}
  const std::string& operazione() const { return operazione_; }
  std::int32_t codice() const { return codice_; }

 private:
  std::string operazione_;
  std::int32_t codice_;
};

// Real-time thread: copy the samples (mono float) into memory set aside
// beforehand; no allocation, no lock.
using RiceviCampioni = std::function<void(const float* campioni, std::size_t n)>;
// The capture failed while open (its source vanished, the server went away):
// called at most once, on the audio thread: post only.
using GuastoCattura = std::function<void(std::int32_t codice)>;

// A capture on one source, opened stopped. Destroying it stops and closes it;
// once the destructor returns the callbacks are never called again.
class UnitaIngresso {
 public:
  virtual ~UnitaIngresso() = default;
  // Rate of the delivered samples, Hz (the source's own rate).
  virtual double frequenza() const = 0;
  // 0, or the server's code.
  virtual std::int32_t avvia() = 0;
  // When it returns, every slice read before the stop has gone to the callback.
  virtual void ferma() = 0;
};

class SistemaAudio {
 public:
  virtual ~SistemaAudio() = default;
  // The input sources (monitors of outputs excluded) in the server's order;
  // empty when the server cannot be reached.
  virtual std::vector<Sorgente> sorgenti() = 0;
  // Id of the default input, or none.
  virtual std::optional<std::uint32_t> ingressoPredefinito() = 0;
  // The source with that id now, or none.
  virtual std::optional<Sorgente> sorgente(std::uint32_t id) = 0;
  // `f` is posted to `e` whenever the sources or the default input change, and
  // when the server goes away. Returns an id for smettiDiAscoltare.
  virtual std::uint64_t ascolta(fondamenta::Esecutore& e, std::function<void()> f) = 0;
  // After it returns, nothing more is posted for that id.
  virtual void smettiDiAscoltare(std::uint64_t id) = 0;
  // Opens a stopped capture of the source delivering mono float at its own rate,
  // in slices of at most kCampioniMassimi. Throws ErroreAudio.
  virtual std::unique_ptr<UnitaIngresso> apri(const Sorgente& s, RiceviCampioni ricevi, GuastoCattura guasto) = 0;

  static constexpr std::size_t kCampioniMassimi = 8192;

  // Audio thread: hands one fragment to the callback in slices of at most
  // kCampioniMassimi.
  static void consegnaFrammento(const RiceviCampioni& ricevi, const float* f, std::size_t n) {
    for (std::size_t i = 0; i < n; i += kCampioniMassimi) ricevi(f + i, std::min(kCampioniMassimi, n - i));
  }
};

// The PulseAudio system (also served by PipeWire). `server`: an address
// ("unix:/percorso"); none for the session's server.
std::shared_ptr<SistemaAudio> creaSistemaAudioPulse(std::optional<std::string> server = std::nullopt,
                                                    std::string nomeClient = "Velanto");

}  // namespace piattaforma
