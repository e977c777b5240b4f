#pragma once
// Pastes an earlier result once more, into the application that was frontmost
// before the program's own; when it cannot, the text is left on the clipboard
// with a notice.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Nucleo/Orchestratore/Inseritore.hpp"

namespace nucleo {

class IncollaDiNuovo {
 public:
  enum class Esito { incollato, copiato };

  // Main executor. `occupata`: a dictation is under way. `tornaAllApp`: brings the
  // previous application back and answers its identity, or nothing.
  IncollaDiNuovo(std::shared_ptr<Inseritore> inseritore, std::function<bool()> occupata,
                 std::function<fondamenta::Compito<std::optional<std::string>>()> tornaAllApp,
                 std::function<void(std::string)> avvisa);

  fondamenta::Compito<Esito> incolla(std::string testo);
  // Leaves the text on the clipboard, with the notice.
  Esito soloCopia(const std::string& testo);

 private:
  std::shared_ptr<Inseritore> inseritore_;
  std::function<bool()> occupata_;
  std::function<fondamenta::Compito<std::optional<std::string>>()> tornaAllApp_;
  std::function<void(std::string)> avvisa_;
};

}  // namespace nucleo
