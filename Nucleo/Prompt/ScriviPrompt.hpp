#pragma once
// The prompt writer as the orchestrator calls it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Cervello/Formattazione/ContestoDettatura.hpp"
#include "Cervello/Formattazione/LunghezzaPrompt.hpp"
#include "Cervello/Glossario/VoceGlossario.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Fondamenta/Errore.hpp"
#include "Nucleo/Prompt/DestinazionePrompt.hpp"

namespace nucleo {

// One prompt request: its length, origin, destination, language, context and glossary.
struct ScritturaPrompt {
  enum class Origine { dettato, testo };
  cervello::LunghezzaPrompt lunghezza = cervello::LunghezzaPrompt::adatta;
  Origine origine = Origine::dettato;
  DestinazionePrompt::Tipo destinazione = DestinazionePrompt::Tipo::universale;
  cervello::LinguaDettatura lingua = cervello::LinguaDettatura::it;
  cervello::ContestoDettatura contesto;
  std::vector<cervello::VoceGlossario> glossario;

  // The language of a text from its first 2000 characters' function words; the
  // default when fewer than 3 are found or neither language reaches 60 %.
  static cervello::LinguaDettatura rilevaLingua(std::string_view testo, cervello::LinguaDettatura predefinita);
};

class ScriviPrompt {
 public:
  struct Esito {
    std::string testo;
    std::string motore;
    std::vector<std::string> ripieghi;
    double secondi = 0;
    bool operator==(const Esito&) const = default;
  };
  // No provider produced a prompt: one line per failed attempt.
  class Errore : public fondamenta::Errore {
   public:
    explicit Errore(std::vector<std::string> ripieghi)
        : fondamenta::Errore("Nessun prompt scritto"), ripieghi(std::move(ripieghi)) {}
    std::vector<std::string> ripieghi;
  };

  virtual ~ScriviPrompt() = default;
  // Without a cap the writer's own default for the origin applies.
  virtual fondamenta::Compito<Esito> scrivi(std::string sorgente, ScritturaPrompt richiesta,
                                            std::optional<fondamenta::Durata> tetto) = 0;
};

}  // namespace nucleo
