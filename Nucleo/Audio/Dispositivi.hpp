#pragma once
// Stateless reads of the input devices and the one rule that picks the device a
// recording uses. They keep nothing between calls; the sound system is passed in.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Nucleo/Audio/DispositivoAudio.hpp"

namespace piattaforma {
class SistemaAudio;
}

namespace nucleo::Dispositivi {

// Input devices (at least one input channel) in the system's order; a device
// without a UID does not exist for the system.
std::vector<DispositivoAudio> ingressi(piattaforma::SistemaAudio& sistema);
// Id of the default input, or none.
std::optional<std::uint32_t> ingressoPredefinito(piattaforma::SistemaAudio& sistema);
// Nominal rate in Hz, or none (also for a rate not greater than 0).
std::optional<double> frequenzaNominale(piattaforma::SistemaAudio& sistema, std::uint32_t id);
// Total input channels, 0 on any failure.
int canaliIngresso(piattaforma::SistemaAudio& sistema, std::uint32_t id);

// The preferred UID when listed; else the default input (the first built-in device
// instead when the default is Bluetooth and `integrato` asks for it); else the
// first built-in device, else the first device; none for an empty list.
std::optional<DispositivoAudio> scegli(const std::vector<DispositivoAudio>& dispositivi,
                                       std::optional<std::uint32_t> predefinito,
                                       const std::optional<std::string>& preferito, bool integrato);

}  // namespace nucleo::Dispositivi
