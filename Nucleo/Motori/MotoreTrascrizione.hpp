#pragma once
// A speech-to-text engine. Engines live in shared pointers: the default session
// keeps its engine alive, and engines are shared by wrappers and tasks.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Cervello/Formattazione/ContestoDettatura.hpp"
#include "Cervello/Glossario/VoceGlossario.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"
#include "Nucleo/Motori/SessioneTrascrizione.hpp"
#include "Nucleo/Motori/Trascrizione.hpp"

namespace nucleo {

class MotoreTrascrizione : public std::enable_shared_from_this<MotoreTrascrizione> {
 public:
  virtual ~MotoreTrascrizione() = default;
  // The name written into notes and the history.
  virtual std::string nome() const = 0;
  virtual fondamenta::Compito<void> prepara() = 0;
  virtual fondamenta::Compito<Trascrizione> trascrivi(std::vector<float> campioni,
                                                      std::vector<cervello::VoceGlossario> glossario) = 0;
  // By default `trascrivi`, the context dropped.
  virtual fondamenta::Compito<Trascrizione> trascriviConPrompt(std::vector<float> campioni,
                                                               std::vector<cervello::VoceGlossario> glossario,
                                                               std::optional<cervello::ContestoDettatura> contesto);
  // By default a `SessioneIntera` over this engine: the audio is collected and
  // transcribed once, whole, at `concludi`.
  virtual fondamenta::Compito<std::shared_ptr<SessioneTrascrizione>> apriSessione(
      std::vector<cervello::VoceGlossario> glossario, std::optional<cervello::ContestoDettatura> contesto);
};

}  // namespace nucleo
