#pragma once
// The watched field of a prompt proposal over the accessibility layer: every
// read runs on the field's own serial queue, and selection changes arrive as
// accessibility events posted to the main executor.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "Nucleo/Prompt/CampoSelezione.hpp"
#include "Piattaforma/Accessibilita/Accessibilita.hpp"

namespace fondamenta {
class Seriale;
}

namespace nucleo {

class CampoPropostaAX : public CampoSelezione, public std::enable_shared_from_this<CampoPropostaAX> {
 public:
  struct Sistema {
    std::shared_ptr<piattaforma::Accessibilita> ax;
    std::int32_t pidProprio = 0;  // this program: never opened
    std::function<std::optional<std::string>(std::int32_t)> bundlePerPid;
    // The process of the window in front (0: not known), when known: an element
    // of another process followed as the focus is not the field dictated into.
    std::function<std::optional<std::int32_t>()> pidDavanti;
  };
  static constexpr const char* etichettaCoda = "com.morvalesolutions.velanto.osserva-correzioni";

  // The focused field, unless it is excluded, ours, a password field or holds no
  // text; none otherwise. The proposer's `apri`.
  static fondamenta::Compito<std::shared_ptr<CampoSelezione>> apriCampo(Sistema sistema,
                                                                         cervello::ContestoDettatura contesto);

  CampoPropostaAX(piattaforma::ElementoAX elemento, Sistema sistema, std::shared_ptr<fondamenta::Seriale> coda);
  ~CampoPropostaAX() override;

  fondamenta::Compito<LetturaIntervallo> leggiSelezione() override;
  fondamenta::Compito<std::optional<std::string>> leggiTestoDi(IntervalloSelezione intervallo) override;
  fondamenta::Compito<std::optional<fondamenta::Flusso<Segnale>>> osservaSelezione() override;
  bool stessoCampo(const CampoSelezione& altro) const override;
  void smettiDiOsservare() override;

 private:
  template <class T, class F>
  fondamenta::Compito<T> inCoda(const char* nome, F f);

  piattaforma::ElementoAX elemento_;
  Sistema sistema_;
  std::shared_ptr<fondamenta::Seriale> coda_;
  // While observed: the layer's watch and the stream's producer (main executor).
  std::shared_ptr<piattaforma::OsservazioneSelezione> ascolto_;
  std::optional<fondamenta::Uscita<Segnale>> uscita_;
};

}  // namespace nucleo
