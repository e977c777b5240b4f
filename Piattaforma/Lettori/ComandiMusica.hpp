#pragma once
// Music players that may play somewhere other than this computer (a speaker or
// another device they control): whether they play, pause and play again, over
// their media-player interface on the session bus (MPRIS). Each call waits at
// most one second for the player. The players' own notices of their playback
// state are followed, for when a player does not answer in time.
//
// Every operation may block its thread up to a second per call: call them from
// a serial queue, never from the main thread. Thread-safe.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace piattaforma {

// A known player.
struct AppMusicale {
  std::string bundleID;  // the identity its playing streams carry
  std::string nome;      // display name, for logs and notices
  std::string servizio;  // its well-known name on the session bus
  bool operator==(const AppMusicale&) const = default;

  static AppMusicale spotify();
  static AppMusicale rhythmbox();
  // Spotify, then Rhythmbox.
  static std::vector<AppMusicale> conosciute();
};

// Whether a player may be driven. On this platform there are no per-application
// grants: a running player is `concesso`, one not running `chiusa`.
enum class PermessoComando { concesso, daChiedere, negato, chiusa };
std::string_view testo(PermessoComando p);

class ComandiMusica {
 public:
  virtual ~ComandiMusica() = default;
  // The known players running and playing, with their process id, in the order of the list.
  virtual std::vector<std::pair<AppMusicale, std::int32_t>> inRiproduzione() = 0;
  virtual PermessoComando permesso(const AppMusicale& app, bool chiedi) = 0;
  // True when the player answered the pause.
  virtual bool pausa(const AppMusicale& app) = 0;
  virtual void riprendi(const AppMusicale& app) = 0;
};

// Over the session bus. `lettori`: the players it knows (tests give their own).
std::shared_ptr<ComandiMusica> creaComandiMpris(std::vector<AppMusicale> lettori = AppMusicale::conosciute());

}  // namespace piattaforma
