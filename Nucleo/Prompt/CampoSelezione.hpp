#pragma once
// The field a prompt proposal watches, as the proposer needs it: one read of its
// selection, the text of a range, a stream of its selection changes, whether it
// is the same field as another, and the end of the watch.
#include <memory>
#include <optional>
#include <string>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/Flusso.hpp"
#include "Nucleo/Prompt/PropostaAttiva.hpp"

namespace nucleo {

struct LetturaIntervallo {
  enum class Caso { selezione, altroCampo, protetto, illeggibile };
  Caso caso = Caso::illeggibile;
  IntervalloSelezione intervallo;  // selezione only
  static LetturaIntervallo selezione(IntervalloSelezione i) { return {Caso::selezione, i}; }
  static LetturaIntervallo di(Caso c) { return {c, {}}; }
  bool operator==(const LetturaIntervallo&) const = default;
};

struct Segnale {};

class CampoSelezione : public CampoProposta {
 public:
  // Focus first, then protection, then the range.
  virtual fondamenta::Compito<LetturaIntervallo> leggiSelezione() = 0;
  // None for an empty range or an unreadable text.
  virtual fondamenta::Compito<std::optional<std::string>> leggiTestoDi(IntervalloSelezione intervallo) = 0;
  // One signal per selection change (the newest pending one kept); none when the
  // field cannot be observed. Starting again first stops the previous watch.
  virtual fondamenta::Compito<std::optional<fondamenta::Flusso<Segnale>>> osservaSelezione() = 0;
  virtual bool stessoCampo(const CampoSelezione& altro) const = 0;
  // Idempotent.
  virtual void smettiDiOsservare() = 0;

  // CampoProposta, for the orchestrator's last check before acting.
  fondamenta::Compito<std::optional<IntervalloSelezione>> leggiIntervallo() override;
  fondamenta::Compito<std::optional<std::string>> leggiTesto() override;
};

}  // namespace nucleo
