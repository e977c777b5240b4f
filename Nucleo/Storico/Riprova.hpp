#pragma once
// Transcribing a stored dictation again with the other engine: the system
// recogniser for text that came from the speech service, the service for text that
// came from the recogniser. Formats, adapts and styles the new text as a dictation
// would be; the caller stores the returned entry.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Cervello/Formattazione/ContestoDettatura.hpp"
#include "Cervello/Formattazione/Stile.hpp"
#include "Cervello/Glossario/VoceGlossario.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Errore.hpp"
#include "Nucleo/Motori/MotoreTrascrizione.hpp"
#include "Nucleo/Orchestratore/CatenaFormattazione.hpp"
#include "Nucleo/Storico/VoceStorico.hpp"

namespace nucleo {

struct MotoriRiprova {
  std::shared_ptr<MotoreTrascrizione> helper;  // the speech service's engine
  std::shared_ptr<MotoreTrascrizione> apple;   // the system recogniser
};

namespace Riprova {

inline constexpr const char* prefissoApple = "apple-";
inline constexpr const char* prefissoPrompt = "prompt: ";
inline constexpr double sogliaLunga = 60;  // seconds
inline constexpr std::chrono::seconds tempoFormattazione{3};

enum class Quale { helper, apple };

struct Altro {
  Quale quale;
  std::shared_ptr<MotoreTrascrizione> motore;
};

class Errore : public fondamenta::Errore {
 public:
  enum class Caso { trascrizione, senzaAudio, senzaVoce, senzaTesto };
  static Errore trascrizione(std::string m) { return {Caso::trascrizione, std::move(m)}; }
  static Errore senzaAudio() { return {Caso::senzaAudio, {}}; }
  static Errore senzaVoce() { return {Caso::senzaVoce, {}}; }
  static Errore senzaTesto() { return {Caso::senzaTesto, {}}; }
  Caso caso() const { return caso_; }
  // The engine's error as text (transcription failures only).
  const std::string& dettaglio() const { return dettaglio_; }
  // The user's text.
  std::string messaggio() const;
  bool operator==(const Errore& a) const { return caso_ == a.caso_ && dettaglio_ == a.dettaglio_; }

 private:
  Errore(Caso c, std::string m);
  Caso caso_;
  std::string dettaglio_;
};

std::vector<std::string> righePrompt(const VoceStorico& voce);
bool sePuo(const VoceStorico& voce);
std::optional<Altro> altroMotore(const std::string& etichetta, const MotoriRiprova& motori);
bool lunga(Quale quale, double secondi);

// Throws Riprova::Errore, or the task's cancellation (unchanged).
fondamenta::Compito<VoceStorico> esegui(VoceStorico voce, std::optional<std::vector<float>> campioni,
                                        std::shared_ptr<MotoreTrascrizione> motore,
                                        std::shared_ptr<CatenaFormattazione> catena,
                                        std::vector<cervello::VoceGlossario> glossario,
                                        cervello::LinguaDettatura lingua, bool comandoInvio,
                                        std::map<cervello::Stile::Gruppo, cervello::Stile> stili);

}  // namespace Riprova
}  // namespace nucleo
