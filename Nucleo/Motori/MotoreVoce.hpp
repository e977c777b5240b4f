#pragma once
// The engine the local speech service runs, the installed-engine marker its
// installation leaves ("installato.json"), and the choice read once at launch.
// The program reads the marker and never writes it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace nucleo {

enum class MotoreVoce { mlx, parakeet };

// The raw value in the marker and the health answer: "mlx", "parakeet".
std::string_view valoreGrezzo(MotoreVoce);
std::optional<MotoreVoce> motoreVoceDa(std::string_view grezzo);
// The engine's name in notes and the history: "mlx-whisper", "parakeet".
std::string_view nome(MotoreVoce);
// Shown to the user: "Whisper", "Parakeet".
std::string_view nomeVisibile(MotoreVoce);

// The architecture this build runs on, as the marker names it.
#if defined(__aarch64__)
inline constexpr std::string_view architetturaCorrente = "arm64";
#else
inline constexpr std::string_view architetturaCorrente = "x86_64";
#endif

// The content of "installato.json". Every key may be missing; a key of the wrong
// type, or a file that is not a JSON object, makes the whole marker unreadable.
struct SegnoVoce {
  std::optional<std::int64_t> versione;
  std::optional<std::string> motore;
  std::optional<std::string> macchina;

  // `macchina`, "arm64" when absent.
  std::string macchinaEffettiva() const { return macchina.value_or("arm64"); }
  // Nothing when the file is missing, unreadable or undecodable; never throws.
  static std::optional<SegnoVoce> leggi(const std::filesystem::path& file);
  bool operator==(const SegnoVoce&) const = default;
};

// The marker's engine when it names `architettura` and a known engine; otherwise
// `mlx` on "arm64" and `parakeet` elsewhere.
MotoreVoce motoreVoceDaSegno(const std::optional<std::filesystem::path>& segno, std::string_view architettura);

// Read once at launch by the composition root.
struct VoceDelMac {
  MotoreVoce motore = MotoreVoce::mlx;
  // The system recogniser can stand in for the service.
  bool riservaApple = false;

  // On this platform the system recogniser is PocketSphinx: it can serve when its
  // English model is installed.
  static bool riservaDisponibile();
  // `segno` absent when no speech service ships with the application.
  static VoceDelMac leggi(const std::optional<std::filesystem::path>& segno);
  bool operator==(const VoceDelMac&) const = default;
};

}  // namespace nucleo
