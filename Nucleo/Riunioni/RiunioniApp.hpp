#pragma once
// The meetings controller: starts, pauses, stops and discards recordings, drives
// the transcriber while a meeting records, processes a meeting after its stop,
// proposes recording a call, and takes half-done meetings up at launch. Main
// executor only; everything slow is an awaited call on another actor. Kept free
// of the UI toolkit so its decisions run on the virtual-time loop: the
// application hands it the recorder, the transcriber, the floating panels and
// the settings through the small interfaces below.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Cervello/Formattazione/LinguaDettatura.hpp"
#include "Cervello/LLM/ClienteLLM.hpp"
#include "Cervello/Riunioni/CartelleRiunioni.hpp"
#include "Cervello/Riunioni/ModelloRiassunto.hpp"
#include "Cervello/Riunioni/Riunione.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/LucchettoFifo.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Fondamenta/Osservabile.hpp"
#include "Fondamenta/Uuid.hpp"
#include "Nucleo/Orchestratore/Registratore.hpp"
#include "Nucleo/Registrazione/CodaImportazioni.hpp"
#include "Nucleo/Registrazione/RilevaChiamate.hpp"
#include "Piattaforma/Registrazione/CatturaSchermo.hpp"

namespace piattaforma {
class ProcessiAudio;
}

namespace nucleo {

class ArchivioRiunioni;
class OrologioRiunione;
class RegistratoreRiunione;
class TrascrittoreRiunione;
class ServizioAccount;
class LinkDalVivo;
class TraduttoreRiunione;

class RiunioniApp : public fondamenta::OggettoOsservabile, public std::enable_shared_from_this<RiunioniApp> {
 public:
  using Uuid = fondamenta::Uuid;
  using Riunione = cervello::Riunione;
  using Data = std::chrono::system_clock::time_point;

  // What the controller asks of the meeting recorder.
  class Registra {
   public:
    virtual ~Registra() = default;
    virtual fondamenta::Compito<void> avvia(Riunione riunione, OpzioniRegistrazione opzioni) = 0;
    virtual fondamenta::Compito<bool> pausa() = 0;
    virtual fondamenta::Compito<void> riprendi() = 0;
    virtual fondamenta::Compito<std::optional<Uuid>> ferma() = 0;
    virtual fondamenta::Compito<double> secondi() = 0;
  };

  // A grey phrase of what is being said right now, in meeting seconds.
  struct Provvisoria {
    cervello::Canale canale;
    std::string testo;
    double da = 0;
    std::optional<std::string> lingua;
    std::optional<double> fino;
    bool operator==(const Provvisoria&) const = default;
  };

  // What the controller asks of the meeting transcriber.
  class Trascrive {
   public:
    virtual ~Trascrive() = default;
    virtual fondamenta::Compito<void> trascrivi(Uuid id) = 0;
    virtual fondamenta::Compito<void> trascriviConRiprova(Uuid id, int tentativi, fondamenta::Durata pausa) = 0;
    virtual fondamenta::Compito<int> passataDefinitiva(Uuid id, int budget, bool chiusura) = 0;
    virtual fondamenta::Compito<std::vector<Provvisoria>> avanza(Uuid id) = 0;
    virtual fondamenta::Compito<void> chiudiFlusso(Uuid id) = 0;
    virtual fondamenta::Compito<void> fermaImportate(bool ferme) = 0;
    virtual fondamenta::Compito<bool> grigioPronto() = 0;
  };

  // The floating panels.
  class Pannelli {
   public:
    virtual ~Pannelli() = default;
    // The call proposal; `scelta` gets the user's answer once.
    virtual void mostraProposta(std::optional<std::string> app, std::function<void(bool)> scelta) = 0;
    virtual void chiudiProposta() = 0;
    virtual void mostraRegistratore() = 0;
    virtual void nascondiRegistratore() = 0;
    // The live translation proposal, next to the recorder panel.
    virtual void mostraPropostaTraduzione(std::function<void(bool)> scelta) { (void)scelta; }
  };

  // ---- live link, notes, live translation, fast phrases, voice print ----
  // The streaming model of the fast phrases: its download and its place on disk.
  class FrasiVeloci {
   public:
    virtual ~FrasiVeloci() = default;
    virtual bool adatto() = 0;
    virtual bool installato() = 0;
    // `avanzamento` may be called on any thread.
    virtual fondamenta::Compito<void> scarica(std::function<void(double)> avanzamento) = 0;
    virtual void elimina() = 0;
    // The network is metered or constrained now.
    virtual fondamenta::Compito<bool> reteCostosa() = 0;
  };
  // The speaker engine's side of the user's voice print.
  class MotoreImpronta {
   public:
    virtual ~MotoreImpronta() = default;
    virtual bool modelliPresenti() = 0;
    virtual fondamenta::Compito<void> prepara() = 0;
    virtual fondamenta::Compito<std::optional<std::vector<float>>> impronta(std::vector<float> campioni) = 0;
    virtual std::string modello() = 0;
  };
  // The screen recorder of the recording in progress: one movie per recorder,
  // kept while the screen is off so that it continues the same file.
  class Schermo {
   public:
    virtual ~Schermo() = default;
    // Called once, from any thread, when the capture stops by itself.
    virtual void impostaAlGuasto(std::function<void(std::exception_ptr)> f) = 0;
    virtual fondamenta::Compito<void> avvia(piattaforma::FiltroSchermo filtro) = 0;
    virtual fondamenta::Compito<void> cambiaFiltro(piattaforma::FiltroSchermo filtro) = 0;
    virtual bool attivo() = 0;
    virtual fondamenta::Compito<void> sospendi() = 0;
    virtual fondamenta::Compito<void> ferma() = 0;
    // The movie it writes; its name goes into the spans it records.
    virtual std::filesystem::path file() = 0;
  };
  // The calendar event a new meeting is named after.
  struct EventoCalendario {
    std::string id;
    std::string titolo;
    std::vector<cervello::Partecipante> partecipanti;
    bool operator==(const EventoCalendario&) const = default;
  };

  struct Collegamenti {
    // The account service while signed in; none otherwise.
    std::function<std::shared_ptr<ServizioAccount>()> account;
    // The live link; built over the account on first use when absent.
    std::shared_ptr<LinkDalVivo> link;
    // The translator; built over the archive and `clienteAI` when absent.
    std::shared_ptr<TraduttoreRiunione> traduttore;
    // The glossary terms the interpreter keeps as written.
    std::function<std::vector<std::string>()> terminiTraduzione;
    // Puts a text on the clipboard.
    std::function<void(std::string)> copia;
    // Shows the live translation window on a meeting.
    std::function<void(fondamenta::Uuid)> mostraTraduzione;
    // The trash takes a report of a meeting under a title; false when it does not.
    std::function<bool(Uuid, cervello::Rapporto, std::string)> mettiRapporto;
    // A screen recorder on the meeting's movie, timed by the recording's clock; none without a clock.
    std::function<fondamenta::Compito<std::shared_ptr<Schermo>>(Uuid)> nuovoSchermo;
    // The screen picker stops offering itself.
    std::function<void()> spegniSelettore;
    std::shared_ptr<FrasiVeloci> frasiVeloci;
    std::shared_ptr<MotoreImpronta> motoreImpronta;
    std::filesystem::path fileImpronta;
  };

  // The settings and the application's state read at each decision.
  struct Regolazioni {
    cervello::LinguaDettatura lingua = cervello::LinguaDettatura::it;
    int durataMassimaRiunione = 120;  // minutes
    bool rilevaChiamate = true;
    bool fermaAFineChiamata = true;
    bool sincronizzaNote = false;
    bool schemaAutomatico = false;
    bool cancellaAudioRiunioni = false;
    bool preferisciIntegrato = false;
    std::optional<std::string> uidMicrofono;
    bool sospesa = false;                // dictation suspended from the menu
    bool dettaturaInCorso = false;       // a dictation records or is processed
    std::optional<std::string> nomeIo;   // the signed-in user's first name
    std::string linguaMia = "it";
    // `linguaMia` is only the interface's language: the user set none for meetings.
    bool linguaMiaPresunta = false;
    std::string modelloRiassunto = "automatico";  // the default report template
    std::string linguaPonte = "en";               // empty: none
    bool proponiTraduzione = true;
    bool frasiVeloci = false;
    bool interfacciaInglese = false;
  };

  struct Servizi {
    std::shared_ptr<ArchivioRiunioni> archivio;
    std::shared_ptr<Registra> registratore;
    std::shared_ptr<Pannelli> pannelli;
    std::function<Regolazioni()> regolazioni;
    // The processes playing audio now; none when they cannot be read.
    std::function<fondamenta::Compito<std::optional<std::vector<ProcessoCheSuona>>>()> processiAudio;
    std::int32_t mioPid = 0;
    // Another copy of the application runs.
    std::function<bool()> altreIstanze;
    // Whether the installed speech engine transcribes a language.
    std::function<bool(cervello::LinguaDettatura)> linguaServita;
    // The language-model client of long jobs; none without an AI key.
    std::function<std::shared_ptr<cervello::ClienteLLM>()> clienteAI;
    // The AI providers have been read: a missing client is final, not on its way.
    std::function<bool()> chiaviLette;
    // The report template with an identifier (the automatic one when none has it).
    std::function<std::optional<cervello::ModelloRiassunto>(const std::string&, cervello::LinguaDettatura)>
        modelloRiassunto;
    // Steps of the work after a stop in place of the controller's own note
    // upload and diagram; absent ones take the controller's.
    std::function<fondamenta::Compito<void>(Uuid)> caricaNota;
    std::function<fondamenta::Compito<void>(Uuid)> creaSchema;
    // The trash: records a meeting (throws with the user's words), the folder a
    // meeting's files go to there, and the record taken out again.
    std::function<void(Uuid, std::string)> mettiNelCestino;
    std::function<std::filesystem::path(Uuid)> cartellaNelCestino;
    std::function<void(Uuid)> togliDalCestino;
    // The calendar event under way at a moment; none without one, or without
    // access to the calendar.
    std::function<fondamenta::Compito<std::optional<EventoCalendario>>(Data)> eventoInCorso;
    // Asks for access to the calendar: whether its events can be read.
    std::function<fondamenta::Compito<bool>()> chiediCalendario;
    // A short notice in the dictation pill.
    std::function<void(std::string)> avvisa;
    // Work folder of audio imports, emptied at launch.
    std::filesystem::path importazioni;
    // The user closed the recorder panel, and where that choice is kept.
    bool riquadroChiuso = false;
    std::function<void(bool)> salvaRiquadroChiuso;
    Collegamenti collegamenti;
    // The meeting's note on the server: its sharing and its public link (throw
    // with the user's words).
    std::function<fondamenta::Compito<void>(std::string, Riunione::Condivisione)> condividiNota;
    std::function<fondamenta::Compito<std::optional<std::string>>(std::string, bool)> linkNota;
    // Speaker recognition of a finished meeting (true when it worked, the voices
    // saved), and the live translation run again after a correction.
    std::function<fondamenta::Compito<bool>(Uuid)> riconosciVoci;
    // Why speakers cannot be recognised on this system; none while they may.
    std::function<std::optional<std::string>()> vociNonDisponibili;
    std::function<fondamenta::Compito<void>(Uuid)> ritraduci;
  };

  // The production adapters over the recorder and the sound server's processes.
  static std::shared_ptr<Trascrive> trascriveCon(std::shared_ptr<nucleo::TrascrittoreRiunione> trascrittore);
  static std::shared_ptr<Registra> registraCon(std::shared_ptr<nucleo::RegistratoreRiunione> registratore);
  static std::function<fondamenta::Compito<std::optional<std::vector<ProcessoCheSuona>>>()> processiCon(
      std::shared_ptr<piattaforma::ProcessiAudio> processi);
  // `Collegamenti::nuovoSchermo` over the real screen recorder: the clock of the
  // recording in progress (none: no recorder) and the meeting's next movie in the
  // archive, beside the earlier ones and at their size.
  static std::function<fondamenta::Compito<std::shared_ptr<Schermo>>(Uuid)> schermoCon(
      std::function<fondamenta::Compito<std::shared_ptr<OrologioRiunione>>()> orologio,
      std::shared_ptr<ArchivioRiunioni> archivio);

  // Builds the live translator into the services when absent, and runs a batch
  // on it after a line correction.
  static void collegaTraduttore(Servizi& servizi);

  static std::shared_ptr<RiunioniApp> crea(Servizi servizi);

  // ---- observed state ----
  const std::shared_ptr<ArchivioRiunioni>& archivio() const { return s_.archivio; }
  const std::vector<Riunione>& elenco() const { return elenco_; }
  const std::optional<Uuid>& registrando() const { return registrando_; }
  const std::optional<Data>& inizio() const { return inizio_; }
  const std::optional<Data>& inPausaDa() const { return inPausaDa_; }
  double tempoInPausa() const { return tempoInPausa_; }
  bool daChiamata() const { return daChiamata_; }
  const std::optional<std::string>& errore() const { return errore_; }
  const std::set<Uuid>& inLavorazione() const { return inLavorazione_; }
  bool importateFerme() const { return importateFerme_; }
  const std::map<Uuid, std::vector<Provvisoria>>& provvisorie() const { return provvisorie_; }
  bool inPausa() const { return inPausaDa_.has_value(); }
  double durataRegistrata(Data adesso) const;
  std::optional<double> restaPrimaDelLimite() const { return restaPrimaDelLimite_; }
  std::optional<Riunione> riunioneInCorso() const;
  const RilevaChiamate& rileva() const { return rileva_; }
  bool haTrascrittore() const { return static_cast<bool>(trascrittore_); }
  bool riquadroChiuso() const { return riquadroChiuso_; }
  const std::optional<Uuid>& ultimaImportata() const { return ultimaImportata_; }
  // The meetings window took the import result.
  void dimenticaImportata() { cambia(ultimaImportata_, std::optional<Uuid>{}, "ultimaImportata"); }
  // Stores the choice and hides or shows the panel of the recording in progress.
  void impostaRiquadroChiuso(bool chiuso);

  // ---- launch ----
  // Takes the transcriber (none without the local speech service) and starts the
  // archive follow, the recovery and the call check every 3 s.
  void preparaTrascrittore(std::shared_ptr<Trascrive> trascrittore);

  // ---- recording ----
  fondamenta::Compito<void> avvia(bool daChiamata, std::optional<std::string> app);
  fondamenta::Compito<void> pausa();
  fondamenta::Compito<void> riprendi();
  fondamenta::Compito<void> alternaPausa();
  fondamenta::Compito<void> alternaRegistrazione();
  fondamenta::Compito<void> ferma();
  fondamenta::Compito<void> chiudi();
  fondamenta::Compito<void> scarta();
  fondamenta::Compito<void> aggiungiAppunto(std::string testo);
  void armaLimite(double secondi);

  // ---- work on meetings ----
  fondamenta::Compito<void> completaRiunione(Uuid id);
  fondamenta::Compito<void> riprendiRiunioni();
  fondamenta::Compito<void> riprendiImportate();
  fondamenta::Compito<void> trattieniImportate();

  // ---- audio import ----
  // Files wait in `coda` and are read into new meetings one at a time, each
  // then processed like a recording; reading waits while a recording holds it.
  const CodaImportazioni& coda() const { return coda_; }
  // Importing needs the meeting transcriber; `errore` says so when it is missing.
  bool puoImportare();
  // Queues the files into the folder (none when it is no longer there) and starts the queue.
  void importa(const std::vector<std::filesystem::path>& file, std::optional<Uuid> cartella);
  // Starts the next queued entry when none is active.
  void avviaImportazioni();
  // The reader's progress of an entry; any thread.
  void avanzamentoImportazione(Uuid voce, double frazione);
  // Cancels a queue entry, waiting or running; returns once a running one has ended.
  fondamenta::Compito<void> annullaImportazione(Uuid voce);
  // The notice of a meeting whose file is very quiet.
  static constexpr std::string_view notaAudioBasso =
      "L'audio di questo file è molto basso: potrei non trovarci parlato da trascrivere.";
  // The note of a report asked for with no AI client.
  static constexpr std::string_view notaSenzaChiave = "Per il report serve una chiave AI (Impostazioni › Formattazione).";

  // Writes a report of the meeting with the default template; its failures end
  // in the meeting's note.
  fondamenta::Compito<void> creaRapporto(Uuid id);

  // ---- edits from the meeting page ----
  fondamenta::Compito<void> rinomina(Uuid id, std::string titolo);
  fondamenta::Compito<void> impostaDettagli(Uuid id, std::optional<std::string> luogo,
                                            std::optional<std::string> azienda);
  fondamenta::Compito<void> cambiaCondivisione(Uuid id, Riunione::Condivisione condivisione);
  fondamenta::Compito<void> linkNota(Uuid id, bool accendi);
  fondamenta::Compito<void> nominaVoce(Uuid id, int voce, std::string nome);
  fondamenta::Compito<void> nominaCanale(Uuid id, cervello::Canale canale, std::string nome);
  fondamenta::Compito<void> assegnaVoce(Uuid id, std::vector<int> indici, int voce, bool nuova);
  fondamenta::Compito<std::optional<Riunione::RigaFissata>> fissaRiga(Uuid id, std::vector<int> indici);
  fondamenta::Compito<void> annullaRigaFissata(Uuid id, Riunione::RigaFissata fissata);
  fondamenta::Compito<void> correggiRiga(Uuid id, std::vector<int> indici, std::string testo);
  bool puoRiconoscereVoci(const Riunione& riunione) const;
  fondamenta::Compito<void> riconosciVoci(Uuid id);
  // Notes sync is on: the page offers team sharing and the note's public link.
  bool sincronizzaNote() const { return regolazioni().sincronizzaNote; }
  // The wiring's word that the setting behind sincronizzaNote() changed: its
  // observers hear "sincronizzaNote".
  void sincronizzaNoteCambiata() { notificaCambio("sincronizzaNote"); }
  // Why speakers cannot be recognised here (the page then offers no recognition).
  std::optional<std::string> vociNonDisponibili() const;
  // Whether the calendar names new meetings: asks for its access; false
  // without a calendar.
  fondamenta::Compito<bool> chiediAccessoCalendario();
  // The wiring's word that the answer above may have changed: observers hear "voci".
  void disponibilitaVociCambiata() { notificaCambio("voci"); }
  // Said where a recording is started when the meeting's language is one the
  // engine does not serve; none otherwise.
  std::optional<std::string> avvisoLingua() const;
  // Said by the recorder panel while the meeting in progress is one the engine
  // does not transcribe, where its live pane would promise lines; none otherwise.
  std::optional<std::string> avvisoLinguaInCorso() const;
  // The wiring's word that the answer above may have changed: observers hear "lingua".
  void linguaCambiata() { notificaCambio("lingua"); }
  // What the work on an imported meeting is doing now; none for other meetings.
  std::optional<FaseImportata> faseImportata(const Riunione& riunione) const;
  // The meeting's import still has an entry in the queue, so it can be cancelled.
  bool voceInCoda(const Riunione& riunione) const;
  // Takes the meeting's import out of the queue, stops its work and deletes the
  // meeting made from it; the imported file stays. Nothing without an entry.
  fondamenta::Compito<void> annullaImportazioneRiunione(Uuid id);

  // ---- trash ----
  class NonRipristinata : public fondamenta::Errore {
   public:
    enum class Caso { riunione, senzaRiunione };
    explicit NonRipristinata(Caso c);
    Caso caso() const { return caso_; }

   private:
    Caso caso_;
  };
  // Moves a meeting that is neither recording nor being processed to the trash;
  // its note on the server goes while signed in.
  fondamenta::Compito<void> togliRiunione(Uuid id);
  // Moves a hand-written note of the meeting to the trash; nothing when the
  // trash does not take it.
  fondamenta::Compito<void> togliAppunto(Uuid id, Uuid appunto);
  // The trash's restores; they throw with the user's words.
  fondamenta::Compito<void> ripristinaRiunione(Uuid id, std::filesystem::path cartella);
  fondamenta::Compito<void> ripristinaInRiunione(Uuid id, std::function<void(Riunione&)> cambio);
  fondamenta::Compito<void> ripristinaCartella(cervello::CartellaTolta tolta);

  // ---- live link, notes, live translation, fast phrases, voice print ----
  const std::map<Uuid, std::string>& linkDalVivo() const { return linkDalVivo_; }
  const std::map<Uuid, int>& spettatori() const { return spettatori_; }
  const std::optional<std::string>& erroreTraduzione() const { return erroreTraduzione_; }
  const std::optional<double>& scaricandoGrigio() const { return scaricandoGrigio_; }
  const std::set<Uuid>& proposte() const { return proposte_; }
  const std::set<Uuid>& colonneAMano() const { return colonneAMano_; }
  std::shared_ptr<LinkDalVivo> link();
  std::shared_ptr<TraduttoreRiunione> traduttore();

  fondamenta::Compito<void> creaLinkDalVivo(Uuid id);
  void copiaLinkDalVivo(const Uuid& id);
  // Every copy the meetings make (a report, a transcript, a line, a link) goes
  // to the clipboard the one way the application gave.
  void copia(const std::string& testo);
  fondamenta::Compito<void> spegniLinkDalVivo(Uuid id);
  fondamenta::Compito<void> apriTraduzione(std::optional<Uuid> id);
  fondamenta::Compito<void> impostaTraduzione(Uuid id, std::vector<std::string> colonne);
  fondamenta::Compito<void> spegniTraduzione(Uuid id);
  fondamenta::Compito<void> impostaLinguaCanale(Uuid id, std::optional<std::string> lingua);
  // The live loops' grey phrases of a meeting; an equal list notifies nobody.
  void impostaProvvisorie(const Uuid& id, std::vector<Provvisoria> frasi);
  // The grey phrases no final transcript line of their channel has caught up with.
  std::vector<Provvisoria> provvisorieDaMostrare(const Riunione& r) const;
  // The live refresh of a recording meeting: its link, its translation.
  fondamenta::Compito<void> aggiornaDalVivo(Uuid id);
  // Lets the translator finish the meeting's sentences before the final work.
  fondamenta::Compito<void> attendiTraduzioni(Uuid id);
  static std::string testoErroreTraduzione(const std::string& codice);

  // Uploads a finished meeting as a note while signed in; never fails.
  fondamenta::Compito<void> caricaNota(Uuid id);
  fondamenta::Compito<void> ricaricaSeSincronizzata(Uuid id);

  // Reports: a new one, or one written again, with its template and language.
  fondamenta::Compito<void> creaRapporto(Uuid id, std::optional<cervello::ModelloRiassunto> modello,
                                         std::optional<Uuid> sostituisci, bool principale,
                                         std::optional<std::string> lingua);
  fondamenta::Compito<void> rendiPrincipale(Uuid id, Uuid rapporto);
  fondamenta::Compito<void> modificaRapporto(Uuid id, Uuid rapporto, std::string testo);
  fondamenta::Compito<void> togliRapporto(Uuid id, Uuid rapporto);

  // Screen recording while a meeting records: the picked content, turning it
  // off while the meeting goes on, and a capture that stopped by itself.
  bool schermoInCorso() const { return schermoInCorso_; }
  fondamenta::Compito<void> avviaSchermo(piattaforma::FiltroSchermo filtro);
  fondamenta::Compito<void> sospendiSchermo();
  fondamenta::Compito<void> schermoFermato(std::exception_ptr errore);
  static std::string testoSchermoFermato(const std::exception_ptr& errore);

  // Starts the fast-phrase model's download when it is wanted and missing.
  void scaricaGrigio();
  // Refines the user's voice print with a dictation (16 kHz mono) of 4 s or more.
  static constexpr int campioniMinimiImpronta = 64000;
  bool improntaDaDettatura(std::vector<float> campioni);

  // ---- folders, diagram and questions ----
  // What the trash does for folders and questions; absent ones refuse.
  struct CestinoRiunioni {
    // The stored item's id, none when the trash cannot take the folder.
    std::function<std::optional<std::string>(const cervello::CartellaTolta&)> mettiCartella;
    // An item taken out of the trash again, its files left alone.
    std::function<void(const std::string&)> ritira;
    std::function<bool(Uuid riunione, const cervello::DomandaRiunione&)> mettiDomanda;
    std::function<bool(Uuid riunione, const cervello::Appunto&)> mettiAppunto;
  };
  void impostaCestino(CestinoRiunioni c) { cestino_ = std::move(c); }
  const std::vector<cervello::CartellaRiunioni>& cartelle() const { return cartelle_; }
  const std::set<Uuid>& inSchema() const { return inSchema_; }
  const std::map<Uuid, std::string>& erroreSchema() const { return erroreSchema_; }
  const std::set<Uuid>& inDomanda() const { return inDomanda_; }
  // The last question about a meeting that got no answer, with why; told in the
  // meeting's ask tab and kept until the next question about it.
  struct DomandaFallita {
    std::string domanda;
    std::string errore;
    bool operator==(const DomandaFallita&) const = default;
  };
  const std::map<Uuid, DomandaFallita>& domandeFallite() const { return domandeFallite_; }
  // Each failure ends in `errore`; the lists are reloaded after a change.
  fondamenta::Compito<std::optional<cervello::CartellaRiunioni>> nuovaCartella(std::string nome);
  fondamenta::Compito<void> rinominaCartella(Uuid id, std::string nome);
  fondamenta::Compito<void> togliCartella(Uuid id);
  static std::string testoErroreCartella(const std::exception& e);
  // The meeting's card diagram made again; failures in `erroreSchema`.
  fondamenta::Compito<void> creaSchema(Uuid id);
  // A free question about one meeting, stored with its answer; a failure in
  // `domandeFallite`.
  fondamenta::Compito<void> chiedi(Uuid id, std::string domanda);
  fondamenta::Compito<void> togliDomanda(Uuid riunione, Uuid domanda);

  // One call check with the processes playing now.
  void controllaChiamata(const std::vector<ProcessoCheSuona>& processi, Data adesso);

  // The title of a new meeting without a calendar event.
  static std::string titoloPredefinito(const std::optional<std::string>& app, cervello::LinguaDettatura lingua,
                                       Data quando);
  // What a meeting in a language the engine does not serve says.
  static std::string testoLinguaNonServita(cervello::LinguaDettatura lingua);

 private:
  explicit RiunioniApp(Servizi servizi);
  Regolazioni regolazioni() const;
  void azzera();
  fondamenta::Compito<void> fermaSenzaLavoro(std::optional<Uuid>& fermata);
  fondamenta::Compito<void> caricaElenco();
  void avviaGiri(Uuid id);
  // Loads the speaker models in the background, so the first voices found do not
  // wait for them; nothing waits for it and its failure is the next use's.
  void preparaVoci();
  bool trascrivibile(const Riunione& r) const;
  // One change through the archive; a failed save is only logged.
  fondamenta::Compito<std::optional<Riunione>> cambiaRiunione(Uuid id, std::function<void(Riunione&)> cambio);
  template <class T>
  void cambia(T& campo, T valore, const char* nome) {
    if (campo == valore) return;
    campo = std::move(valore);
    notificaCambio(nome);
  }

  static fondamenta::Compito<void> giroTrascrizione(std::weak_ptr<RiunioniApp> debole, Uuid id);
  static fondamenta::Compito<void> giroPassata(std::weak_ptr<RiunioniApp> debole, Uuid id);
  static fondamenta::Compito<void> giroGrigio(std::weak_ptr<RiunioniApp> debole, Uuid id);
  static fondamenta::Compito<void> battitoChiamate(std::weak_ptr<RiunioniApp> debole);
  static fondamenta::Compito<void> seguiArchivio(std::weak_ptr<RiunioniApp> debole);

  Servizi s_;
  std::shared_ptr<Trascrive> trascrittore_;

  std::vector<Riunione> elenco_;
  std::optional<std::uint64_t> revisioneElenco_;  // the archive's revision `elenco_` was read at
  std::optional<Uuid> registrando_;
  std::optional<Data> inizio_;
  std::optional<Data> inPausaDa_;
  double tempoInPausa_ = 0;
  bool daChiamata_ = false;
  std::optional<std::string> errore_;
  std::set<Uuid> inLavorazione_;
  bool importateFerme_ = false;
  std::map<Uuid, std::vector<Provvisoria>> provvisorie_;

  std::set<Uuid> trascrivendoDalVivo_;
  std::set<Uuid> nonServite_;  // meetings whose language the engine does not serve
  RilevaChiamate rileva_;
  std::vector<fondamenta::ManigliaQualsiasi> giri_;
  std::optional<fondamenta::Maniglia<void>> limite_;
  std::optional<double> restaPrimaDelLimite_;
  bool riquadroChiuso_ = false;
  std::optional<Uuid> ultimaImportata_;
  static fondamenta::Compito<void> eseguiImportazione(std::weak_ptr<RiunioniApp> debole, CodaImportazioni::Voce voce);
  fondamenta::Compito<std::optional<Uuid>> importaVoce(CodaImportazioni::Voce voce);
  static void avanzamentoDi(std::weak_ptr<RiunioniApp> debole, Uuid voce, double frazione);
  CodaImportazioni coda_;
  std::map<Uuid, fondamenta::ManigliaQualsiasi> lavoriImportazione_;

  // ---- live link, notes, live translation, fast phrases, voice print ----
  void impostaErroreTraduzione(std::optional<std::string> testo);
  void mostraErroreTraduzione(const Uuid& id);
  void propostaTraduzione(const Riunione& r, const std::string& lingua);
  std::map<Uuid, std::string> linkDalVivo_;
  std::map<Uuid, int> spettatori_;
  std::optional<std::string> erroreTraduzione_;
  std::optional<double> scaricandoGrigio_;
  std::set<Uuid> proposte_;
  std::set<Uuid> colonneAMano_;
  fondamenta::Compito<void> avviaSchermoInTurno(piattaforma::FiltroSchermo filtro);
  fondamenta::Compito<void> chiudiSchermo(Uuid id);
  static fondamenta::Compito<void> chiudiFilmato(std::shared_ptr<Schermo> schermo);
  fondamenta::Compito<void> chiudiTrattoSchermo(Uuid id);
  void schermoSpento();
  std::shared_ptr<Schermo> schermo_;
  bool schermoInCorso_ = false;
  // Counts the closes of the screen at a stop or a discard: a start that was
  // awaiting its capture meanwhile must not leave it running.
  int chiusureSchermo_ = 0;
  // One pick at a time: two starts at once would make two recorders of one movie.
  fondamenta::LucchettoFifo turnoSchermo_;

  fondamenta::Compito<void> caricaCartelle();
  CestinoRiunioni cestino_;
  std::vector<cervello::CartellaRiunioni> cartelle_;
  std::set<Uuid> inSchema_;
  std::map<Uuid, std::string> erroreSchema_;
  std::set<Uuid> inDomanda_;
  std::map<Uuid, DomandaFallita> domandeFallite_;
};

}  // namespace nucleo
