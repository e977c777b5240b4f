/*
 * Lists the usable audio inputs and picks one to record from. ingressi filters and normalises what
 * the system reports, and scegli works only on such a list, so its choice needs no system access.
 */
#include "Nucleo/Audio/Dispositivi.hpp"

#include <algorithm>

#include "Piattaforma/Audio/SistemaAudio.hpp"

namespace nucleo::Dispositivi {

std::vector<DispositivoAudio> ingressi(piattaforma::SistemaAudio& sistema) {
  std::vector<DispositivoAudio> risultato;
  for (const auto& s : sistema.sorgenti()) {
    // Sources without a uid or input channels are dropped, as scegli matches preferences by uid.
    if (s.uid.empty() || s.canali <= 0) continue;
    risultato.push_back(DispositivoAudio{s.id, s.uid, s.nome.empty() ? s.uid : s.nome, s.trasporto, s.canali,
                                         s.frequenza > 0 ? s.frequenza : 0});
  }
  return risultato;
}

std::optional<std::uint32_t> ingressoPredefinito(piattaforma::SistemaAudio& sistema) {
  return sistema.ingressoPredefinito();
}

std::optional<double> frequenzaNominale(piattaforma::SistemaAudio& sistema, std::uint32_t id) {
  auto s = sistema.sorgente(id);
  // The negated test also turns a NaN rate into none.
  if (!s || !(s->frequenza > 0)) return std::nullopt;
  return s->frequenza;
}

int canaliIngresso(piattaforma::SistemaAudio& sistema, std::uint32_t id) {
  auto s = sistema.sorgente(id);
  return s ? std::max(s->canali, 0) : 0;
}

// Tries the preferred uid, then the system default, then a built-in input, then the first in the
// list. A preference that is not connected falls through.
std::optional<DispositivoAudio> scegli(const std::vector<DispositivoAudio>& dispositivi,
                                       std::optional<std::uint32_t> predefinito,
                                       const std::optional<std::string>& preferito, bool integrato) {
  auto primo = [&](auto pred) -> std::optional<DispositivoAudio> {
    auto it = std::find_if(dispositivi.begin(), dispositivi.end(), pred);
    if (it == dispositivi.end()) return std::nullopt;
    return *it;
  };
  auto primoIntegrato = [&] { return primo([](const DispositivoAudio& d) { return d.integrato(); }); };
  if (preferito)
    if (auto d = primo([&](const DispositivoAudio& d) { return d.uid == *preferito; })) return d;
  if (predefinito)
    if (auto d = primo([&](const DispositivoAudio& d) { return d.id == *predefinito; })) {
      // With integrato set, a Bluetooth default gives way to a built-in input, but is still used
      // when there is none.
      if (!d->bluetooth() || !integrato) return d;
      if (auto i = primoIntegrato()) return i;
      return d;
    }
  if (auto i = primoIntegrato()) return i;
  if (!dispositivi.empty()) return dispositivi.front();
  return std::nullopt;
}

}  // namespace nucleo::Dispositivi
