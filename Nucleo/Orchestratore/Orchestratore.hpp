#pragma once
// The one object that drives dictation: it consumes the key's events, opens one
// recording session per dictation, processes finished recordings strictly one at a
// time, delivers the result at the cursor and keeps the pill in step. Lives on the
// main executor; every field is touched there only.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Cervello/Formattazione/ContestoDettatura.hpp"
#include "Cervello/Formattazione/LunghezzaPrompt.hpp"
#include "Cervello/Formattazione/Stile.hpp"
#include "Cervello/Glossario/VoceGlossario.hpp"
#include "Cervello/Contesto/TestoRicco.hpp"
#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Difetti.hpp"
#include "Fondamenta/Osservabile.hpp"
#include "Fondamenta/Uuid.hpp"
#include "Nucleo/Glossario/Osservazione.hpp"
#include "Nucleo/Incolla/DoveIncollare.hpp"
#include "Nucleo/Incolla/IndiziCampo.hpp"
#include "Nucleo/Motori/MotoreTrascrizione.hpp"
#include "Nucleo/Orchestratore/CatenaFormattazione.hpp"
#include "Nucleo/Orchestratore/CatturaContesto.hpp"
#include "Nucleo/Orchestratore/Inseritore.hpp"
#include "Nucleo/Orchestratore/LettoreSelezione.hpp"
#include "Nucleo/Orchestratore/MessaggiPillola.hpp"
#include "Nucleo/Orchestratore/Passaggi.hpp"
#include "Nucleo/Orchestratore/Pillola.hpp"
#include "Nucleo/Orchestratore/Registratore.hpp"
#include "Nucleo/Orchestratore/SorgenteTasto.hpp"
#include "Nucleo/Orchestratore/StatoPillola.hpp"
#include "Nucleo/Prompt/ClaudeCode.hpp"
#include "Nucleo/Prompt/ProponiPrompt.hpp"
#include "Nucleo/Prompt/PropostaAttiva.hpp"
#include "Nucleo/Prompt/Riscrittore.hpp"
#include "Nucleo/Prompt/ScriviPrompt.hpp"
#include "Nucleo/Prompt/Trasformazione.hpp"
#include "Nucleo/Storico/Conteggio.hpp"
#include "Nucleo/Storico/Storico.hpp"
#include "Nucleo/Storico/TempiDettatura.hpp"
#include "Nucleo/Storico/VoceStorico.hpp"

namespace nucleo {

class Orchestratore : public std::enable_shared_from_this<Orchestratore> {
 public:
  // The phase shown to the rest of the application.
  struct Fase {
    struct Registra {
      bool maniLibere = false;
      bool operator==(const Registra&) const = default;
    };
    struct Errore {
      std::string testo;
      bool operator==(const Errore&) const = default;
    };
    struct Pronta {
      bool operator==(const Pronta&) const = default;
    };
    struct Elabora {
      bool operator==(const Elabora&) const = default;
    };
    std::variant<Pronta, Registra, Errore, Elabora> valore;
    template <class T>
    bool e() const {
      return std::holds_alternative<T>(valore);
    }
    template <class T>
    const T* come() const {
      return std::get_if<T>(&valore);
    }
    bool operator==(const Fase&) const = default;
  };

  // The timings; a default value has the defaults below.
  struct Regolazioni {
    fondamenta::Durata sogliaTocco = std::chrono::milliseconds(200);
    fondamenta::Durata finestraDoppioTocco = std::chrono::milliseconds(500);
    fondamenta::Durata durataAvviso = std::chrono::seconds(3);
    fondamenta::Durata tettoTotale = std::chrono::seconds(3);
    fondamenta::Durata margineIncolla = std::chrono::milliseconds(150);
    fondamenta::Durata durataMassima = std::chrono::seconds(600);
    fondamenta::Durata durataProposta = std::chrono::seconds(8);
    fondamenta::Durata durataRecupero = std::chrono::seconds(8);
    fondamenta::Durata durataImparato = std::chrono::seconds(6);
    fondamenta::Durata attesaVerifica = std::chrono::milliseconds(250);
    bool operator==(const Regolazioni&) const = default;
  };

  using Adesso = std::function<fondamenta::Istante()>;
  using Glossario = std::vector<cervello::VoceGlossario>;

  static constexpr int massimoAvvisiCreami = 3;
  static constexpr const char* chiaveAvvisiCreami = "avvisiCreamiPrompt";
  static constexpr const char* destinazioneClaudeCode = "claude-code";
  // A chain that overruns its budget by more than this is given up: the dictation
  // goes on as transcribed rather than staying stuck in processing.
  static constexpr fondamenta::Durata graziaCatena = std::chrono::seconds(1);
  // The longest selection a command rewrites, in characters.
  static constexpr int limiteComando = 20000;

  // The history note of a prompt from a proposal, answered by voice or with a click.
  static std::string notaProposta(cervello::LunghezzaPrompt lunghezza, const PropostaAttiva& proposta, bool clic);
  // The length as the raw text of a prompt accepted in the pill names it.
  static std::string etichettaLunghezza(cervello::LunghezzaPrompt lunghezza);
  // Whether a selection point read now is the one seen when the dictation started.
  static bool stessaSelezione(const PuntoSelezione& punto, std::optional<std::int32_t> pid,
                              const cervello::ContestoDettatura& contesto);

  Orchestratore(std::shared_ptr<SorgenteTasto> tasto, std::shared_ptr<Registratore> registratore,
                std::shared_ptr<MotoreTrascrizione> trascrizione, std::shared_ptr<CatenaFormattazione> formattazione,
                std::shared_ptr<CatturaContesto> contesto, std::shared_ptr<Inseritore> inseritore,
                std::shared_ptr<Pillola> pillola, std::shared_ptr<Storico> storico, Glossario glossario,
                Regolazioni regolazioni, Adesso adesso = nullptr);
  ~Orchestratore();
  Orchestratore(const Orchestratore&) = delete;
  Orchestratore& operator=(const Orchestratore&) = delete;

  // Starts the event loop; a second call does nothing.
  void avvia();
  // Returns when every processing task and the recorder queue have finished.
  fondamenta::Compito<void> attendiElaborazioni();

  // Observable state: observers hear only real changes.
  const Fase& fase() const { return fase_.valore(); }
  const std::optional<VoceStorico>& ultima() const { return ultima_.valore(); }
  bool sospesa() const { return sospesa_.valore(); }
  void impostaSospesa(bool valore);
  [[nodiscard]] fondamenta::Sottoscrizione osservaFase(std::function<void(const Fase&)> f) {
    return fase_.osserva(std::move(f));
  }
  [[nodiscard]] fondamenta::Sottoscrizione osservaUltima(std::function<void(const std::optional<VoceStorico>&)> f) {
    return ultima_.osserva(std::move(f));
  }
  [[nodiscard]] fondamenta::Sottoscrizione osservaSospesa(std::function<void(const bool&)> f) {
    return sospesa_.osserva(std::move(f));
  }

  // Assigning wires the proposer's callbacks (and unwires the previous one).
  void impostaProponiPrompt(std::shared_ptr<ProponiPrompt> proponi);
  const std::shared_ptr<ProponiPrompt>& proponiPrompt() const { return proponiPrompt_; }

  // Actions from the pill and the application.
  void alternaManiLibere();
  // The command shortcut: starts a command on the selection, or ends its recording.
  void alternaComando();
  // The proposal's buttons: "Non ora" (also before a transform runs), and a length.
  void rifiutaProposta();
  void accettaProposta(cervello::LunghezzaPrompt lunghezza);
  void avvisa(std::string testo, std::function<void()> azione = {});
  // A notice said once the pill's other messages are over, which later notices
  // do not replace (said once, it must be seen).
  void avvisaDopo(std::string testo);
  void annunciaImparato(std::string testo);
  // The learnt notice gives way to a plain notice with `testo`; nothing when it is gone.
  void toltaImparata(std::string testo);
  void toccoPillola();
  void copiaRecupero();
  void chiudiRecupero();
  void pausaRecupero(bool pausa);

  // Collaborators the application replaces.
  std::shared_ptr<CatenaFormattazione> formattazione;
  Glossario glossario;

  // The user's settings, copied in by the application.
  struct Impostazioni {
    bool teniAudio = false;
    bool comandoInvio = false;
    bool comandiPrompt = true;
    bool promptConClaudeCode = false;
    cervello::LinguaDettatura lingua = cervello::LinguaDettatura::it;
    std::map<cervello::Stile::Gruppo, cervello::Stile> stili;
    std::optional<Trasformazione> trasformazioneAutomatica;
  };
  Impostazioni impostazioni;

  // The spoken-command recognisers of the text module.
  passaggi::Riconoscitori riconoscitori = passaggi::Riconoscitori::delModulo();

  // Fixed configuration.
  fondamenta::Durata tettoTrasformazione = std::chrono::seconds(8);
  std::shared_ptr<fondamenta::Difetti> difetti;

  // What the composition root provides; an empty one means the feature is unavailable.
  struct Fornitori {
    std::function<std::shared_ptr<Riscrittore>()> riscrittore;
    std::function<fondamenta::Compito<std::optional<std::string>>()> leggiSelezione;
    std::function<std::shared_ptr<ScriviPrompt>()> scrittorePrompt;
    std::shared_ptr<LettoreSelezione> lettoreSelezione;
    std::function<fondamenta::Compito<ClaudeCode::Campo>()> leggiCampo;
    std::function<fondamenta::Compito<std::pair<DoveIncollare, IndiziCampo>>()> leggiDestinazione;
    std::function<fondamenta::Compito<bool>(std::string)> verificaArrivo;
    std::function<fondamenta::Compito<cervello::ContestoDettatura>(cervello::ContestoDettatura)> arricchisci;
    std::function<fondamenta::Compito<std::vector<std::string>>(cervello::ContestoDettatura)> nomiFilePerTag;
    // Why a dictation in this language could not be transcribed, when the
    // application knows (no installed engine serves the language, the speech
    // service still being prepared): the reason a failed transcription shows.
    std::function<std::optional<std::string>(cervello::LinguaDettatura)> motivoNonTrascritta;
    // What an empty transcript of clear speech shows in place of "nothing heard":
    // the language may be one no engine here transcribes.
    std::function<std::optional<std::string>()> vuotoConVoce;
  };
  Fornitori fornitori;

  // What the application hears of a dictation.
  struct Richiami {
    std::function<void()> allInizioRegistrazione;
    std::function<void()> allaFineRegistrazione;
    std::function<void(const VoceStorico&)> allaFine;
    std::function<void(const std::string&, const std::optional<std::string>&)> dopoIncolla;
    std::function<void(const std::vector<float>&)> audioDettato;
    std::function<void(const Conteggio&)> allaFineConteggio;
  };
  Richiami richiami;

  const Regolazioni& regolazioni() const { return regolazioni_; }

 private:
  struct Sessione;
  struct Decisione;
  struct Uscita;
  struct Lavoro;
  using Rilascio = std::pair<std::vector<float>, double>;

  // Key events and sessions.
  void gestisci(const EventoTasto& evento);
  std::shared_ptr<Sessione> avviaSessione(bool maniLibere, fondamenta::Istante ora);
  void fermaSessione(std::shared_ptr<Sessione> sessione, fondamenta::Istante ora);
  void scartaSessione(std::shared_ptr<Sessione> sessione);
  void annullaElaborazioni();
  void chiudiProposta();
  void sospendi();
  fondamenta::Compito<bool> attendiRilascio();
  template <class F>
  auto inCodaAudio(F operazione);
  static void abbandonaTrascrizione(const std::shared_ptr<Sessione>& sessione);

  // Pill and messages.
  void aggiornaPillola();
  void mostraMessaggio(StatoPillola stato);
  void cancellaMessaggio();
  bool mostraProposta(PropostaAttiva proposta);

  // Processing.
  fondamenta::Compito<void> elaboraSessione(std::shared_ptr<Sessione> sessione, fondamenta::Maniglia<Rilascio> stop,
                                            fondamenta::Istante fine);
  // Files a processing task that runs after every earlier one, then ends with fineElaborazione.
  void accodaElaborazione(fondamenta::Uuid id, std::function<fondamenta::Compito<void>(Orchestratore&)> corpo,
                          const char* nome);
  void fineElaborazione(const fondamenta::Uuid& id);
  void microfonoNonParte(std::shared_ptr<Sessione> sessione, std::string errore);
  fondamenta::Compito<Decisione> decidi(std::shared_ptr<Sessione> sessione, std::string testo,
                                        cervello::ContestoDettatura contesto);
  fondamenta::Compito<void> eseguiDecisione(std::shared_ptr<Sessione> sessione, Lavoro lavoro, Decisione decisione);
  fondamenta::Compito<void> formattaDettato(Lavoro lavoro, bool daPrompt, std::optional<StatoPillola> avviso,
                                            std::vector<std::string> ripieghi);
  struct Scritto;
  // The output of a written prompt, with the writing's timings.
  Uscita uscitaDelPrompt(Lavoro& lavoro, const ScriviPrompt::Esito& esito, fondamenta::Istante inizio);
  fondamenta::Compito<Scritto> componiPrompt(fondamenta::Uuid id, PropostaAttiva proposta,
                                             cervello::LunghezzaPrompt lunghezza,
                                             std::shared_ptr<ScriviPrompt> scrittore);
  fondamenta::Compito<void> scriviPromptSelezione(Lavoro lavoro, fondamenta::Uuid id, std::string selezionato,
                                                  cervello::LunghezzaPrompt lunghezza,
                                                  std::shared_ptr<ScriviPrompt> scrittore,
                                                  std::shared_ptr<LettoreSelezione> lettore);
  // Every provider failed on a proposal's text: said, and the selection left alone.
  void propostaNonRiuscita(const std::vector<std::string>& tentativi);
  // The still-there check of a prompt written over a proposal's selection.
  static std::function<fondamenta::Compito<bool>()> ancoraSelezionata(PropostaAttiva proposta);
  fondamenta::Compito<void> promptDallaProposta(fondamenta::Uuid id, PropostaAttiva proposta,
                                                cervello::LunghezzaPrompt lunghezza);
  fondamenta::Compito<void> scriviPromptProposta(Lavoro lavoro, fondamenta::Uuid id, PropostaAttiva proposta,
                                                 cervello::LunghezzaPrompt lunghezza,
                                                 std::shared_ptr<ScriviPrompt> scrittore);
  // True when the dictation is over: the skill command went to the coding
  // assistant's empty input, or the task was cancelled while the field was read.
  fondamenta::Compito<bool> promptPerClaudeCode(Lavoro& lavoro, std::string richiesta,
                                                cervello::LunghezzaPrompt lunghezza, bool creami);
  fondamenta::Compito<void> scriviPromptDettato(Lavoro lavoro, fondamenta::Uuid id, std::string richiesta,
                                                cervello::LunghezzaPrompt lunghezza, bool creami);
  fondamenta::Compito<void> eseguiComando(std::shared_ptr<Sessione> sessione, std::string istruzione);
  fondamenta::Compito<void> consegna(std::chrono::system_clock::time_point data, Uscita uscita,
                                     cervello::ContestoDettatura contesto, TempiDettatura tempi,
                                     fondamenta::Istante rilascio, std::optional<Trascrizione> trascritto,
                                     std::vector<float> audio);
  fondamenta::Compito<void> dopoConsegna(std::chrono::system_clock::time_point data, Uscita uscita,
                                         cervello::ContestoDettatura contesto, TempiDettatura tempi,
                                         std::optional<Trascrizione> trascritto, std::vector<float> audio,
                                         EsitoIncolla esito, bool aspettato, std::vector<std::string> noteConsegna);

  fondamenta::Istante ora() const { return adesso_(); }

  // Collaborators fixed at construction.
  std::shared_ptr<SorgenteTasto> tasto_;
  std::shared_ptr<Registratore> registratore_;
  std::shared_ptr<MotoreTrascrizione> trascrizione_;
  std::shared_ptr<CatturaContesto> contesto_;
  std::shared_ptr<Inseritore> inseritore_;
  std::shared_ptr<Pillola> pillola_;
  std::shared_ptr<Storico> storico_;
  Regolazioni regolazioni_;
  Adesso adesso_;

  // Observable state.
  fondamenta::Osservabile<Fase> fase_;
  fondamenta::Osservabile<std::optional<VoceStorico>> ultima_;
  fondamenta::Osservabile<bool> sospesa_{false};
  std::shared_ptr<ProponiPrompt> proponiPrompt_;

  // Sessions and processing.
  std::shared_ptr<Sessione> sessione_;
  std::map<fondamenta::Uuid, fondamenta::Maniglia<>> elaborazioni_;
  fondamenta::Maniglia<> ultimaElaborazione_;
  fondamenta::Maniglia<> codaAudio_;
  std::optional<fondamenta::Istante> ultimoTocco_;
  fondamenta::Maniglia<> compitoEventi_;
  std::set<fondamenta::Uuid> promptInCorso_;

  // Pill and messages.
  MessaggiPillola messaggi_;
  bool inCorsoDetto_ = false;

  // Prompt proposal.
  std::optional<PropostaAttiva> proposta_;
  fondamenta::Maniglia<> compitoProposta_;
  std::optional<PropostaAttiva> propostaDelTocco_;
};

}  // namespace nucleo
