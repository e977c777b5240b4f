/*
 * Keeps an observable copy of the selectable inputs and of the default input, read whole at
 * creation and again at each notice from the sound system. The choice of a microphone works on
 * that copy and asks the hardware nothing.
 */
#include "Nucleo/Audio/ElencoMicrofoni.hpp"

#include "Nucleo/Audio/Dispositivi.hpp"
#include "Piattaforma/Audio/SistemaAudio.hpp"

namespace nucleo {

ElencoMicrofoni::ElencoMicrofoni(std::shared_ptr<piattaforma::SistemaAudio> sistema) : sistema_(std::move(sistema)) {}

std::shared_ptr<ElencoMicrofoni> ElencoMicrofoni::crea(std::shared_ptr<piattaforma::SistemaAudio> sistema,
                                                       fondamenta::Esecutore& principale) {
  std::shared_ptr<ElencoMicrofoni> e(new ElencoMicrofoni(std::move(sistema)));
  e->aggiorna();
  // Held weakly, so the listener does not keep the list alive: a refresh still queued when the
  // list goes finds nothing and returns.
  e->ascolto_ = e->sistema_->ascolta(principale, [debole = std::weak_ptr<ElencoMicrofoni>(e)] {
    if (auto io = debole.lock()) io->aggiorna();
  });
  return e;
}

ElencoMicrofoni::~ElencoMicrofoni() {
  if (ascolto_) sistema_->smettiDiAscoltare(*ascolto_);
}

void ElencoMicrofoni::aggiorna() {
  auto elenco = Dispositivi::ingressi(*sistema_);
  std::erase_if(elenco, [](const DispositivoAudio& d) { return d.uid.starts_with(kPrefissoPropri); });
  microfoni_.imposta(std::move(elenco));
  // Not filtered like the list, so this id may belong to a device missing from microfoni_.
  predefinito_.imposta(Dispositivi::ingressoPredefinito(*sistema_));
}

std::optional<DispositivoAudio> ElencoMicrofoni::microfonoScelto(const std::optional<std::string>& preferito,
                                                                 bool integrato) const {
  return Dispositivi::scegli(microfoni_.valore(), predefinito_.valore(), preferito, integrato);
}

}  // namespace nucleo
