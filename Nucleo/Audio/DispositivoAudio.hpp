#pragma once
// An audio input device as the recording sees it.
#include <cstdint>
#include <functional>
#include <string>

#include "Piattaforma/Audio/SistemaAudio.hpp"

namespace nucleo {

struct DispositivoAudio {
  std::uint32_t id = 0;         // valid while the device is present
  std::string uid;              // persistent: the key of the user's preferred device
  std::string nome;             // the UID when the device has no name
  std::uint32_t trasporto = 0;  // four-character code, 0 when unknown
  int canaliIngresso = 0;
  double frequenza = 0;  // nominal rate when read, 0 when unknown

  bool integrato() const { return trasporto == piattaforma::trasporto::integrato; }
  bool bluetooth() const {
    return trasporto == piattaforma::trasporto::bluetooth || trasporto == piattaforma::trasporto::bluetoothLE;
  }
  bool operator==(const DispositivoAudio&) const = default;
};

}  // namespace nucleo

template <>
struct std::hash<nucleo::DispositivoAudio> {
  std::size_t operator()(const nucleo::DispositivoAudio& d) const noexcept {
    std::size_t h = 0;
    auto unisci = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    unisci(std::hash<std::uint32_t>{}(d.id));
    unisci(std::hash<std::string>{}(d.uid));
    unisci(std::hash<std::string>{}(d.nome));
    unisci(std::hash<std::uint32_t>{}(d.trasporto));
    unisci(std::hash<int>{}(d.canaliIngresso));
    unisci(std::hash<double>{}(d.frequenza));
    return h;
  }
};
