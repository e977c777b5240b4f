#pragma once
// Short cue sounds: decoded once into memory (any format FFmpeg reads, the sound
// theme's .oga included) and played through PulseAudio, each play on a playback
// stream of its own that carries our marks, so that whoever records the system's
// audio can tell our cues from other programs' sound:
//   application.id = "it.morvale.velanto.suoni", media.role = "event",
//   velanto.suono = the key of the sound ("inizio", "fine").
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace piattaforma {

inline constexpr const char* kIdSuoni = "it.morvale.velanto.suoni";
inline constexpr const char* kProprietaSuono = "velanto.suono";

struct Suono {
  std::vector<float> campioni;  // interleaved
  int canali = 1;
  int frequenza = 48000;
  double durata() const {
    return static_cast<double>(campioni.size()) / canali / static_cast<double>(frequenza);
  }
};

// The sound in `file` with every sample scaled by `volume`; none when the file
// cannot be read or holds no sound.
std::optional<Suono> caricaSuono(const std::filesystem::path& file, float volume);

// A sound of the desktop's sound theme by name ("bell"), as the XDG sound theme
// lookup finds it in the data folders (theme "freedesktop", stereo); none when
// no folder holds it.
std::optional<std::filesystem::path> suonoDelTema(std::string_view nome);

class Riproduttore {
 public:
  virtual ~Riproduttore() = default;
  // Stops the sound of `chiave` when it still plays and starts `suono` from its
  // beginning. Blocks for a round trip to the server at most; never throws (no
  // server: nothing plays, and it is logged).
  virtual void suona(const std::string& chiave, std::shared_ptr<const Suono> suono) = 0;
};

// `server`: an address ("unix:/percorso"); none for the session's server.
std::unique_ptr<Riproduttore> creaRiproduttorePulse(std::optional<std::string> server = std::nullopt);

}  // namespace piattaforma
