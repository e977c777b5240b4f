#include "Piattaforma/Audio/SistemaAudio.hpp"

#include <fmt/format.h>

namespace piattaforma {

std::uint32_t trasporto::daBus(std::string_view bus, std::string_view fattoreForma) {
  if (fattoreForma == "internal") return integrato;
  if (bus == "pci" || bus == "platform" || bus == "isa") return integrato;
  if (bus == "usb") return usb;
  if (bus == "bluetooth") return bluetooth;
  if (bus == "firewire") return firewire;
  if (bus == "thunderbolt") return thunderbolt;
  return 0;
}

std::string testoErroreCoreAudio(const std::string& operazione, std::int32_t codice) {
  return fmt::format("Server audio: {} non riuscito ({}).", operazione, codice);
}

}  // namespace piattaforma
