#pragma once
// The two short sounds that can frame a dictation, and how long each lasts, so
// that the muting can wait for the start sound to be heard before silencing the
// output. The player never decides when to play: its owner does.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace fondamenta {
class Seriale;
}
namespace piattaforma {
class Riproduttore;
struct Suono;
}  // namespace piattaforma

namespace nucleo {

enum class SuonoDettatura { inizio, fine };

class SuoniDettatura {
 public:
  virtual ~SuoniDettatura() = default;
  // Starts the sound (from its beginning when it still plays) and returns its
  // whole length in seconds at once, without waiting; 0, playing nothing, when the
  // sound could not be loaded. Any thread.
  virtual double suona(SuonoDettatura s) = 0;
};

// The desktop's sound theme: "device-added" to start, "device-removed" to end,
// with "bell" and "message" as the theme names to fall back on.
class SuoniDiSistema final : public SuoniDettatura {
 public:
  // Finds a sound of the theme by name (piattaforma::suonoDelTema by default).
  using CercaNelTema = std::function<std::optional<std::filesystem::path>(std::string_view)>;

  // Loads both sounds now, scaled by `volume` (0…1). Plays go through `riproduttore`
  // on a queue of their own.
  SuoniDiSistema(float volume, std::shared_ptr<piattaforma::Riproduttore> riproduttore,
                 std::filesystem::path cartella = cartellaSuoni(), CercaNelTema tema = {});
  ~SuoniDiSistema() override;

  double suona(SuonoDettatura s) override;
  double durataInizio() const { return durataInizio_; }
  double durataFine() const { return durataFine_; }

  // The theme's folder of stereo sounds.
  static std::filesystem::path cartellaSuoni();

 private:
  std::shared_ptr<piattaforma::Riproduttore> riproduttore_;
  std::shared_ptr<const piattaforma::Suono> inizio_, fine_;
  double durataInizio_ = 0, durataFine_ = 0;
  std::unique_ptr<fondamenta::Seriale> coda_;
};

}  // namespace nucleo
