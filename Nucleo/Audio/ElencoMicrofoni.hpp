#pragma once
// The microphones for the interface: the input devices the user may choose from
// (the program's own devices left out) and the system's default input, kept
// current as devices come and go. Observers hear of a field only when it really
// changed. Lives on the main executor; the recording makes its own choice.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Fondamenta/Osservabile.hpp"
#include "Nucleo/Audio/DispositivoAudio.hpp"

namespace fondamenta {
class Esecutore;
}
namespace piattaforma {
class SistemaAudio;
}

namespace nucleo {

class ElencoMicrofoni : public std::enable_shared_from_this<ElencoMicrofoni> {
 public:
  // Devices whose UID begins with this are the program's own (meeting capture).
  static constexpr std::string_view kPrefissoPropri = "it.morvale.velanto.";

  // Filled before it returns; its listener posts refreshes to `principale`.
  static std::shared_ptr<ElencoMicrofoni> crea(std::shared_ptr<piattaforma::SistemaAudio> sistema,
                                               fondamenta::Esecutore& principale);
  ~ElencoMicrofoni();
  ElencoMicrofoni(const ElencoMicrofoni&) = delete;
  ElencoMicrofoni& operator=(const ElencoMicrofoni&) = delete;

  const std::vector<DispositivoAudio>& microfoni() const { return microfoni_.valore(); }
  const std::optional<std::uint32_t>& predefinito() const { return predefinito_.valore(); }
  [[nodiscard]] fondamenta::Sottoscrizione osservaMicrofoni(std::function<void(const std::vector<DispositivoAudio>&)> f) {
    return microfoni_.osserva(std::move(f));
  }
  [[nodiscard]] fondamenta::Sottoscrizione osservaPredefinito(std::function<void(const std::optional<std::uint32_t>&)> f) {
    return predefinito_.osserva(std::move(f));
  }
  // The device recording would use now, by the shared rule; none without devices.
  std::optional<DispositivoAudio> microfonoScelto(const std::optional<std::string>& preferito, bool integrato) const;
  // Reads both fields again.
  void aggiorna();

 private:
  explicit ElencoMicrofoni(std::shared_ptr<piattaforma::SistemaAudio> sistema);

  std::shared_ptr<piattaforma::SistemaAudio> sistema_;
  fondamenta::Osservabile<std::vector<DispositivoAudio>> microfoni_;
  fondamenta::Osservabile<std::optional<std::uint32_t>> predefinito_;
  std::optional<std::uint64_t> ascolto_;
};

}  // namespace nucleo
