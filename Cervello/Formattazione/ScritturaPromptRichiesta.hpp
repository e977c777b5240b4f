#pragma once
// The prompt writer's request and texts: the system prompt with its rules,
// destination forms and examples, the user message, the provider requests with
// each quality's model and limits, and the checks and clean-up of the reply.
// Values and pure functions; the shared tables are built once on first use.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Cervello/Formattazione/ContestoDettatura.hpp"
#include "Cervello/Formattazione/LinguaDettatura.hpp"
#include "Cervello/Formattazione/LunghezzaPrompt.hpp"
#include "Cervello/Glossario/VoceGlossario.hpp"
#include "Cervello/LLM/RichiestaHTTP.hpp"
#include "Fondamenta/Errore.hpp"

namespace cervello::ScritturaPrompt {

enum class Origine { dettato, testo };
enum class Qualita { curato, veloce };
enum class Servizio { gemini, groq, anthropic, openai };
// The kinds of destination, in the order and with the names the core's
// destination rule uses.
enum class Destinazione { agente, claude, chatgpt, gemini, universale };

inline constexpr Destinazione tutteDestinazioni[] = {Destinazione::agente, Destinazione::claude, Destinazione::chatgpt,
                                                     Destinazione::gemini, Destinazione::universale};
inline constexpr Servizio tuttiServizi[] = {Servizio::gemini, Servizio::groq, Servizio::anthropic, Servizio::openai};

std::string_view nome(Origine o);
std::string_view nome(Qualita q);
std::string_view nome(Servizio s);
std::string_view nome(Destinazione d);
std::optional<Origine> origineDa(std::string_view nome);
std::optional<Qualita> qualitaDa(std::string_view nome);
std::optional<Servizio> servizioDa(std::string_view nome);

// The writer's refusal of a reply ("uscita troppo lunga: …") or of an empty request.
class Errore : public fondamenta::Errore {
 public:
  enum class Caso { uscitaRifiutata, testoVuoto };
  static Errore uscitaRifiutata(std::string motivo) { return Errore(Caso::uscitaRifiutata, std::move(motivo)); }
  static Errore testoVuoto() { return Errore(Caso::testoVuoto, "testo vuoto"); }
  Caso caso() const { return caso_; }

 private:
  Errore(Caso c, std::string d) : fondamenta::Errore(std::move(d)), caso_(c) {}
  Caso caso_;
};

// One attempt of the writer.
struct Scrittura {
  LunghezzaPrompt lunghezza = LunghezzaPrompt::adatta;
  Origine origine = Origine::dettato;
  Destinazione destinazione = Destinazione::universale;
  Qualita qualita = Qualita::curato;
  LinguaDettatura lingua = LinguaDettatura::it;
  ContestoDettatura contesto;
  std::vector<VoceGlossario> glossario;
  bool operator==(const Scrittura&) const = default;
};

struct Esempio {
  Destinazione destinazione;
  LunghezzaPrompt lunghezza;
  std::string_view richiesta;
  std::string_view prompt;
};

// ---- request and texts ----

std::string sistema(const Scrittura& s);
std::string utente(const Scrittura& s, std::string_view richiesta);
std::optional<std::string> schermo(const Scrittura& s);
std::string regole(const std::vector<Destinazione>& destinazioni, bool conUscita);
std::string nomiSezioni(LinguaDettatura lingua, bool conXML);
std::string questoPrompt(const Scrittura& s);
const std::vector<Esempio>& esempi();
std::string esempio(const Esempio& e);
std::string blocchiEsempi();
// "<richiesta", "</Schermo", "<glossario" lose their bracket to "‹".
std::string defanga(std::string_view testo);
// The request opens by asking for the very prompt being written, for a task
// that is not itself a prompt living in a product.
bool chiedeIlPrompt(std::string_view richiesta, LinguaDettatura lingua);
// The origin note of a dictated request, as the rules and the skill file word it.
std::string_view notaDettato();

// ---- providers, models and limits ----

struct Tetti {
  double curato = 15;
  double veloce = 6;
  double selezione = 30;
  static Tetti predefiniti() { return {}; }
  bool operator==(const Tetti&) const = default;
};

// Where each provider's API lives: settings, so tests can point them at fakes.
struct Indirizzi {
  std::string gemini;
  std::string groq;
  std::string anthropic;
  std::string openai;
  Indirizzi();  // the public servers
  const std::string& per(Servizio s) const;
  bool operator==(const Indirizzi&) const = default;
};

inline constexpr int limiteGroq = 6000;

std::string_view modelloCurato(Servizio s);
std::string_view modelloVeloce(Servizio s);
std::string modelloPer(Servizio s, Qualita q, const std::optional<std::string>& modelloFormattazione);
int stimaToken(std::string_view testo);
std::optional<std::string> controlloGroq(const Scrittura& s, Servizio servizio, std::string_view richiesta);
bool entraInGroq(const Scrittura& s, Servizio servizio, std::string_view richiesta);
int riservaRagionamento(Servizio s, std::string_view modello, Qualita q);
int tokenMassimi(const Scrittura& s, std::string_view richiesta, Servizio servizio, std::string_view modello);
// Throws Errore testoVuoto for a blank request.
RichiestaHTTP richiestaHTTP(const Scrittura& s, std::string_view richiesta, Servizio servizio, std::string_view modello,
                            std::string_view chiave, const Indirizzi& indirizzi = {});

// The completion text of a reply body, read with the service's reader; throws
// what the reader throws (ErroreFormattatore, fondamenta::ErroreJson).
std::string testoRisposta(std::string_view corpo, Servizio servizio);

// ---- checks and clean-up of the reply ----

struct Regolazioni {
  double quotaTenute = 0.6;
  double quotaTenuteTesto = 0.35;
  int minimoPerse = 3;
  double quotaRarePerse = 0.2;
  int minimoRarePerse = 2;
  int paroleCompattoDa = 60;
  int paroleCompattoA = 600;
  double quotaTenuteCompatto = 0.35;
  double quotaTenuteTestoCompatto = 0.25;
  double quotaRarePerseCompatto = 0.7;
  static Regolazioni predefinite() { return {}; }
  bool operator==(const Regolazioni&) const = default;
};

// The cleaned prompt in its destination's form; throws Errore uscitaRifiutata.
std::string controlla(const Scrittura& s, std::string_view uscita, std::string_view richiesta,
                      const Regolazioni& regolazioni = {});
std::string pulisci(std::string_view testo, std::string_view richiesta);
std::string togliNota(std::string_view testo, std::string_view richiesta);
int lunghezzaMassima(const Scrittura& s, std::string_view richiesta);
std::pair<double, double> soglie(const Regolazioni& r, bool compatto, int parole, Origine origine);
std::map<std::string, std::vector<std::string>> paroleRare(std::string_view richiesta,
                                                           const std::vector<VoceGlossario>& glossario);
std::vector<std::string> rarePerse(const std::map<std::string, std::vector<std::string>>& rare,
                                   std::string_view uscita);
std::optional<std::string> aperturaDaRisposta(std::string_view uscita, std::string_view richiesta);
std::optional<std::string> parlaAllaPersona(std::string_view uscita, std::string_view richiesta);
std::optional<std::string> parolaGlossario(std::string_view testo);

}  // namespace cervello::ScritturaPrompt
