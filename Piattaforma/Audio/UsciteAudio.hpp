#pragma once
// Audio outputs as the muting while dictating needs them: who plays now (and
// who also listens, as in a call), the default output, the mute and volume of
// its elements read and set by the output's stable name, notice of outputs
// coming and going, and muting only the playing applications.
//
// Outputs are sound-server sinks addressed by name (stable across reconnection
// and restarts), translated at each call, so a record kept across a crash still
// names the right output. Element 0 is the whole output; 1…n its channels. No
// operation throws: failures come back as none, an empty list or false. Every
// operation blocks for a round trip to the server: call them from a serial
// queue, never from the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Piattaforma/Audio/ProcessoCheSuona.hpp"

namespace fondamenta {
class Esecutore;
}

namespace piattaforma {

// The two ways an output can be silenced; stored as their text in the restore record.
enum class ProprietaUscita { muto, volume };
std::string_view testo(ProprietaUscita p);
std::optional<ProprietaUscita> proprietaDa(std::string_view testo);

// The muting of playing applications while it lasts; releasing it (or dropping
// it) puts their sound back. Releasing twice is harmless.
class AppSilenziate {
 public:
  virtual ~AppSilenziate() = default;
  virtual void rilascia() = 0;
};

class UsciteAudio {
 public:
  virtual ~UsciteAudio() = default;
  // The processes producing sound, in the server's order; none when the server
  // cannot be asked.
  virtual std::optional<std::vector<ProcessoCheSuona>> processiCheSuonano() = 0;
  // Name of the default output; none without one.
  virtual std::optional<std::string> uscitaPredefinita() = 0;
  // The elements of the output whose property can be set, ascending; empty when
  // the output is not present. At most elements 0…32 are ever looked at.
  virtual std::vector<std::uint32_t> proprietaRegolabili(ProprietaUscita p, const std::string& uid) = 0;
  // Mute as 1.0 or 0.0, volume as a level (1.0 is the output's nominal full
  // level); none when the output or the element is not there.
  virtual std::optional<float> leggi(ProprietaUscita p, const std::string& uid, std::uint32_t elemento) = 0;
  // Mute on from 0.5; volume clamped to 0…1. True when the server accepted it.
  virtual bool imposta(ProprietaUscita p, const std::string& uid, std::uint32_t elemento, float valore) = 0;
  // `f` is posted to `e` each time an output comes or goes or the default output
  // changes. Returns an id for smettiDiOsservare.
  virtual std::uint64_t osservaDispositivi(fondamenta::Esecutore& e, std::function<void()> f) = 0;
  // After it returns, nothing more is posted for that id.
  virtual void smettiDiOsservare(std::uint64_t id) = 0;
  // Mutes the sound of those processes until the handle is released; none when
  // the list is empty or none of them plays.
  virtual std::unique_ptr<AppSilenziate> silenziaApp(const std::vector<std::int32_t>& pid) = 0;

  static constexpr std::uint32_t kElementiMassimi = 32;
};

// Over PulseAudio (also served by PipeWire). `server`: an address
// ("unix:/percorso"); none for the session's server.
std::shared_ptr<UsciteAudio> creaUscitePulse(std::optional<std::string> server = std::nullopt,
                                             std::string nomeClient = "Velanto");

}  // namespace piattaforma
