#pragma once
// The root object of the running application: built once from the composition
// root's engines, it opens the history store, loads the dictation resources,
// builds and starts the orchestrator, mirrors the core's state for the shell
// (tray, menu, settings window), applies every settings change to the running
// core and shuts everything down once at quit. Main executor only.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Difetti.hpp"
#include "Fondamenta/Osservabile.hpp"
#include "Nucleo/Audio/DispositivoAudio.hpp"
#include "Nucleo/Audio/MusicaMuta.hpp"
#include "Nucleo/Incolla/IncollaDiNuovo.hpp"
#include "Nucleo/Motori/LingueMotori.hpp"
#include "Nucleo/Motori/ServizioVoce.hpp"
#include "Nucleo/LLM/Formattatori.hpp"
#include "Nucleo/Orchestratore/Orchestratore.hpp"
#include "Nucleo/Prompt/ProponiPromptSelezione.hpp"
#include "Nucleo/OsservaCorrezioni/OsservaCorrezioni.hpp"
#include "Piattaforma/Portachiavi/Portachiavi.hpp"
#include "Piattaforma/Tastiera/MonitorTasti.hpp"
#include "Nucleo/Storico/StoricoSQLite.hpp"
#include "Cervello/Glossario/CorrezioneFuzzy.hpp"
#include "Cervello/LLM/ClienteLLM.hpp"
#include "Nucleo/LLM/AIVelanto.hpp"
#include "Nucleo/LLM/MotoreAI.hpp"
#include "Nucleo/Selezione/Selezione.hpp"
#include "Nucleo/VibeCoding/VibeCoding.hpp"
#include "Velanto/App/OsservaFile.hpp"
#include "Velanto/App/AppDiPrima.hpp"
#include "Velanto/App/Componenti.hpp"
#include "Velanto/App/Scorciatoie.hpp"
#include "Velanto/App/StatoDettatura.hpp"
#include "Velanto/Impostazioni/AvvioAllAccesso.hpp"
#include "Velanto/Impostazioni/ChiaviFornitori.hpp"
#include "Velanto/Impostazioni/Impostazioni.hpp"

namespace nucleo {
class Aggiornamenti;
namespace InvioStatistiche {
struct LetturaGlossario;
struct LetturaSnippet;
}  // namespace InvioStatistiche
class Taccuino;
class RiunioniApp;
}  // namespace nucleo

namespace velanto {

class CestinoApp;

class StatoApp : public fondamenta::OggettoOsservabile, public std::enable_shared_from_this<StatoApp> {
 public:
  // Where the app state keeps its files; the defaults are the user's folders.
  struct Cartelle {
    std::filesystem::path dati;  // $XDG_DATA_HOME/Velanto: history, glossary, snippets
  };
  // The desktop's services the app state reaches on its own; tests give substitutes.
  struct Desktop {
    Scorciatoie::Fabbrica tastiRapidi = [] { return piattaforma::creaTastiRapidiX11(); };
    std::function<std::shared_ptr<AppDiPrima>()> appDiPrima = [] { return AppDiPrima::crea(); };
    // The global key monitor of the correction watch (none: no keys are counted).
    std::function<std::shared_ptr<piattaforma::MonitorTasti>()> monitorTasti = [] {
      return piattaforma::creaMonitorTastiX();
    };
    // The muting while dictating, on its restore record (none: music is left alone).
    std::function<std::shared_ptr<nucleo::MusicaMuta>(std::filesystem::path)> musica = [](std::filesystem::path f) {
      return musicaDiSistema(std::move(f));
    };
    // The languages the system recogniser has models for (ISO 639 codes).
    std::function<std::vector<std::string>()> lingueRiserva = [] { return lingueDiSistema(); };
    // The meetings controller, made once the core runs (none: no meetings).
    std::function<std::shared_ptr<nucleo::RiunioniApp>(StatoApp&)> riunioni;
    // At the end, before what the program owns of the clipboard is handed on:
    // a copy the user made in the application's own fields, which the toolkit
    // holds, put on the clipboard as ours so that it is handed on too, and the
    // toolkit left owning nothing (it would hand the clipboard on again as it ends).
    std::function<fondamenta::Compito<>(piattaforma::Lavagna&)> copiaDeiCampi;
  };
  static std::vector<std::string> lingueDiSistema();

  // The muting while dictating over the session's sound server and bus.
  static std::shared_ptr<nucleo::MusicaMuta> musicaDiSistema(std::filesystem::path file);
  const std::shared_ptr<nucleo::MusicaMuta>& musica() const { return musica_; }

  // The one live app state, for whoever has no other way to it.
  static std::shared_ptr<StatoApp> istanza();

  // Builds every long-lived model and starts the start-up task. Never fails.
  static std::shared_ptr<StatoApp> crea(Componenti componenti, fondamenta::Difetti& difetti, Cartelle cartelle,
                                        Desktop desktop);
  static std::shared_ptr<StatoApp> crea(Componenti componenti, fondamenta::Difetti& difetti, Cartelle cartelle);
  ~StatoApp() override;

  Impostazioni& impostazioni() { return impostazioni_; }
  AvvioAllAccesso& avvioAllAccesso() { return *avvioAllAccesso_; }
  const Componenti& componenti() const { return componenti_; }
  const std::shared_ptr<nucleo::Orchestratore>& orchestratore() const { return orchestratore_; }
  const std::shared_ptr<nucleo::StoricoSQLite>& storico() const { return storico_; }
  // The trash and the quick notes, made at construction for the whole run.
  const std::shared_ptr<CestinoApp>& cestino() const { return cestino_; }
  const std::shared_ptr<nucleo::Taccuino>& taccuino() const { return taccuino_; }
  const std::shared_ptr<nucleo::RiunioniApp>& riunioni() const { return riunioni_; }

  // Observable state (each change is announced through `cambiato` with the field's name).
  StatoDettatura statoDettatura() const;
  bool serveIlPrimoAvvio() const;
  const std::vector<cervello::VoceGlossario>& glossario() const { return glossario_; }
  const std::map<std::string, std::string>& snippet() const { return snippet_; }
  // What the last reading of the glossary files found in the personal and learnt
  // files, and of the snippets in the personal file: the pages that show them
  // follow it, so one change costs one reading whatever the pages open. None
  // before the first reading.
  const std::shared_ptr<const nucleo::InvioStatistiche::LetturaGlossario>& letturaGlossario() const {
    return letturaGlossario_;
  }
  const std::shared_ptr<const nucleo::InvioStatistiche::LetturaSnippet>& letturaSnippet() const {
    return letturaSnippet_;
  }
  const std::vector<nucleo::VoceStorico>& ultime() const { return ultime_; }
  const std::vector<std::string>& problemi() const { return problemi_; }
  const std::vector<std::string>& formattatori() const { return formattatori_; }
  bool chiaviInLettura() const { return chiaviInLettura_; }
  // The providers' keys were read at least once and no reading is under way.
  bool chiaviLette() const { return letturaChiavi_ > 0 && !chiaviInLettura_; }
  const std::optional<nucleo::ServizioVoce::Stato>& voce() const { return voce_; }
  // The speech service's installation in progress: its last message and fraction.
  const std::optional<nucleo::AvanzamentoVoce>& preparazione() const { return preparazione_; }
  // Why the last preparation of the speech service failed; none while one runs
  // and once one succeeded.
  const std::optional<std::string>& erroreVoce() const { return erroreVoce_; }
  // The input devices, kept up to date by the sound server's notices.
  const std::vector<nucleo::DispositivoAudio>& microfoni() const { return microfoni_; }
  const std::optional<std::uint32_t>& microfonoPredefinito() const { return microfonoPredefinito_; }
  bool tastoAttivo() const { return tastoAttivo_; }
  const std::optional<std::string>& problemaTasto() const { return problemaTasto_; }
  bool sospesa() const { return sospesa_; }
  void impostaSospesa(bool valore);
  bool chiusa() const { return chiusa_; }
  // A meeting is being recorded, or a dictation is recorded or processed.
  bool occupata() const;
  // A dictation is recorded or processed, meetings aside.
  bool dettaturaInCorso() const;
  // When the self-update may install: no meeting being recorded, the dictation
  // ready, and nothing dictated for longer than `quieteAggiornamenti`.
  bool inQuiete() const;
  // Starts the self-update with this idle test and `chiudi` before it installs,
  // and keeps its automatic install to the setting as it changes.
  void collegaAggiornamenti(std::shared_ptr<nucleo::Aggiornamenti> aggiornamenti);

  // Which languages the installed engines serve, and the warning when the chosen
  // one is served by none.
  const nucleo::LingueMotori& lingue() const { return lingue_; }
  std::optional<std::string> avvisoLingua() const;
  // Reads the engines' languages again; on a first start also picks a served language.
  void aggiornaLingue();
  // The language a dictation started now is made in: the stored one, except on a
  // first start before the language is picked (the speech service still installing),
  // where a default no known engine serves gives way to one they serve.
  cervello::LinguaDettatura linguaDelleDettature() const;

  // What formats the dictation when the product's AI is away.
  std::string testoRipiegoAI() const;

  // Settings changes, by kind.
  void alCambioImpostazioni(Impostazioni::Cambio cambio);

  // The correction watcher of the run, made at start-up.
  const std::shared_ptr<nucleo::OsservaCorrezioni>& osservatore() const { return osservatore_; }
  // Corrections just learnt: the glossary reloaded and the first one announced in the pill.
  void alImparare(std::vector<cervello::GlossarioAppreso::Voce> nuove);
  // The pill's undo of the corrections last announced.
  void annullaImparato();
  const std::vector<cervello::GlossarioAppreso::Voce>& ultimeImparate() const { return ultimeImparate_; }

  // Dictation resources.
  void caricaGlossario();
  // The same on the next turn of the main loop, once however many ask in this
  // one: the page that changed a file answers at once, and dictation and the
  // other pages follow in a job of their own.
  void richiediGlossario();
  void caricaSnippet();
  fondamenta::Compito<void> aggiornaUltime();
  // The formatting chain rebuilt from the provider keys; the last reading started wins.
  fondamenta::Compito<void> ricaricaChiavi();
  // The prompt writer over the chain's providers; none without a provider.
  std::shared_ptr<nucleo::ScriviPrompt> scrittorePrompt(std::optional<nucleo::MotoreAI> principale,
                                                        std::optional<nucleo::MotoreAI> riserva,
                                                        const std::map<ChiaviFornitori::Servizio, std::string>& chiavi,
                                                        const nucleo::ModelliScelti& modelli) const;
  // The same two, started and not awaited.
  void richiediChiavi();
  void richiediUltime();
  // After a reading that found the desktop's keyring silent, the next one comes
  // when the keychain's spell of silence is over.
  static constexpr fondamenta::Durata kRiletturaChiavi = piattaforma::LimitiSegreti{}.riposo;

  // The key's health, checked periodically.
  void verificaTasto();
  void accendiTasto();

  // Retry of a stored dictation with the other speech engine.
  enum class CasoRiprova { fatta, nonRiuscita, interrotta, annullata };
  struct EsitoRiprova {
    CasoRiprova caso = CasoRiprova::annullata;
    std::optional<nucleo::VoceStorico> voce;  // fatta
    std::string testo;                        // nonRiuscita
    bool operator==(const EsitoRiprova&) const = default;
  };
  struct OffertaRiprova {
    std::string motore;  // the other engine's name as the user knows it
    bool troppoLunga = false;
    bool operator==(const OffertaRiprova&) const = default;
  };
  // Whether the entry can be retried (its audio kept, the other engine present),
  // with which engine, and whether it is too long for it.
  std::optional<OffertaRiprova> offertaRiprova(const nucleo::VoceStorico& voce) const;
  // Only on an idle orchestrator; a dictation starting stops it (interrotta).
  // The new entry is not stored.
  fondamenta::Compito<EsitoRiprova> riprova(nucleo::VoceStorico voce);
  // Stores a retried entry over the old one; false when there is no such row.
  fondamenta::Compito<bool> tieniRiprova(nucleo::VoceStorico voce);
  // Pastes the entry's text into the application used before.
  fondamenta::Compito<nucleo::IncollaDiNuovo::Esito> incollaVoce(nucleo::VoceStorico voce);
  // "Con <motore> si riprovano le dettature fino a 60 secondi".
  static std::string notaLimiteRiprova(const std::string& motore);
  // The system recogniser's name for the user on this platform.
  static constexpr const char* nomeRiconoscitoreDiSistema = "PocketSphinx";
  // How often a running retry looks for a dictation starting.
  static constexpr fondamenta::Durata passoGuardiaRiprova = std::chrono::milliseconds(50);

  // A global shortcut's action; nothing while dictation is suspended.
  void eseguiScorciatoia(Scorciatoie::Azione azione);
  // Opens (or brings forward) a window by id: set by the shell.
  std::function<void(const std::string&)> apriFinestra;
  Scorciatoie& scorciatoie() { return *scorciatoie_; }
  const std::shared_ptr<AppDiPrima>& appDiPrima() const { return appDiPrima_; }

  // The product's AI, made once at construction; it leads the chain while the
  // account is signed in, "usaAIVelanto" is on and it is not suspended.
  const std::shared_ptr<nucleo::AIVelanto>& aiVelanto() const { return aiVelanto_; }
  bool aiNellaCatena() const { return aiNellaCatena_; }
  // The long-job client of the chain's engines (none without one).
  const std::shared_ptr<cervello::ClienteLLM>& clienteAI() const { return clienteAI_; }
  // `f` after each change that may give or take clienteAI(): a reading of the keys
  // ending, the chain's providers changing.
  [[nodiscard]] fondamenta::Sottoscrizione seguiClienteAI(std::function<void()> f);
  // The suspension of the product's AI: said in the pill, then the chain rebuilt.
  void allaSospensioneAI(const nucleo::AIVelanto::Sospensione& sospensione);
  // The orchestrator's project-lexicon hooks from "vibeCoding" and "tagFile".
  void configuraVibeCoding();
  const std::shared_ptr<nucleo::LessicoProgetto>& lessico() const { return lessico_; }
  // The runner of the transforms on the selection, made on first use.
  nucleo::EseguiTrasformazione& trasformazioni();
  // The automatic transform resolved again from the settings and the transforms file.
  void applicaTrasformazioneAutomatica();
  // Notice actions of the muting reports.
  void pausaAncheAltrove(const piattaforma::AppMusicale& app);
  void silenziaAncheApp();
  void chiediPermessoMusica(const piattaforma::AppMusicale& app);

  // A short notice in the pill (dropped while there is no orchestrator).
  void avvisa(std::string testo, std::function<void()> azione = {});
  // A notice of something that happened, shown once the pill's other messages
  // are over: a later notice never replaces it while it waits.
  void avvisaDopo(std::string testo);
  // Called at the end of each dictation, after its own bookkeeping (the news of an update).
  std::function<void()> dopoDettatura;

  // Pastes a text again into the application used before.
  nucleo::IncollaDiNuovo& incollatore();

  // The speech service's preparation (install, then start) with progress in the pill.
  fondamenta::Compito<void> preparaVoce();
  // The same then the engine's warm-up, started unless a preparation runs.
  void richiediPreparazioneVoce();

  // Shutdown: once per process; every caller awaits the same task.
  fondamenta::Compito<void> chiudi();
  // Waits (0.25 s steps, 45 s at most) while a dictation is being recorded, then shuts down.
  fondamenta::Compito<void> chiudiAllUscita();

  // Constants.
  static constexpr fondamenta::Durata attesaMassimaUscita = std::chrono::seconds(45);
  static constexpr fondamenta::Durata passoUscita = std::chrono::milliseconds(250);
  static constexpr fondamenta::Durata intervalloControlli = std::chrono::seconds(2);
  static constexpr fondamenta::Durata intervalloControlliQuieti = std::chrono::seconds(5);
  static constexpr int massimoUltime = 10;
  // Settings whose write failed are written again this long after, until it succeeds.
  static constexpr fondamenta::Durata riprovaImpostazioni = std::chrono::seconds(10);
  static constexpr fondamenta::Durata intervalloPotatura = std::chrono::seconds(3600);
  static constexpr fondamenta::Durata quieteAggiornamenti = std::chrono::seconds(180);

  // Stored audio older than the kept days goes (only while audio is kept);
  // with audio no longer kept, all of it goes.
  void potaAudio();
  void conservaAudio();

  // Files of the dictation resources.
  std::filesystem::path fileGlossarioPersonale() const;
  std::filesystem::path fileSnippet() const;
  std::filesystem::path fileAppreso() const;

 private:
  // Why the chain has no formatter though the keyring may hold keys: the reading
  // under way has not given the formatter's key yet, or the keyring did not answer.
  enum class SenzaChiavi { no, inLettura, muto };
  // Builds the chain, the long-job client and the prompt writer from `chiavi`;
  // false, the chain left as it is, when a later reading has started.
  bool componiFormattazione(std::vector<std::pair<ChiaviFornitori::Servizio, std::string>> chiavi,
                            std::uint64_t generazione);
  // The fuzzy correction over the glossary dictation uses, made again on the
  // pool when the glossary changed since: over thousands of entries its index
  // takes tens of milliseconds, which the windows would wait for.
  static fondamenta::Compito<void> preparaCorrezione(std::weak_ptr<StatoApp> w);
  cervello::CorrezioneFuzzy::Correzione correzione();
  // The pill says once that a dictation went to the rules for want of the keys:
  // still being read, or kept by a silent keyring.
  void diSeSenzaChiavi(const nucleo::VoceStorico& voce);
  void impostaSenzaChiavi(SenzaChiavi perche);
  StatoApp(Componenti componenti, fondamenta::Difetti& difetti, Cartelle cartelle, Desktop desktop);
  void costruisci();
  fondamenta::Compito<void> avvia();
  // The history store once its opening ended: none when it threw (`errore`).
  struct PrimoSguardoStorico {
    std::optional<std::filesystem::path> spostato;  // a damaged one went there
    std::vector<nucleo::VoceStorico> ultime;
  };
  void storicoAperto(std::optional<PrimoSguardoStorico> visto, const std::string& errore);
  void avviaAccount();
  void configuraOrchestratore();
  // The key source's mode keys and emoji-picker blocking from the settings.
  void applicaOpzioniTasto();
  void installaCallback();
  void avviaControlli();
  static fondamenta::Compito<void> osservaVoce(std::weak_ptr<StatoApp> w,
                                               std::shared_ptr<nucleo::ServizioVoce> servizio);
  fondamenta::Compito<void> preparaTrascrizione();
  // Starts one of the app state's operations as a task that holds it weakly.
  void lancia(const char* nome, fondamenta::Compito<void> (StatoApp::*operazione)());
  void aggiornaMicrofoni();
  void aggiungiProblema(const std::string& testo);
  void togliProblema(const std::string& testo);
  template <class T>
  void cambia(T& campo, T valore, const char* nome) {
    if (campo == valore) return;
    campo = std::move(valore);
    notificaCambio(nome);
  }
  fondamenta::Compito<void> eseguiChiusura();
  // "Whisper" or "Parakeet" for the speech service, by the bundle's engine.
  std::string nomeMotoreRiprova(nucleo::Riprova::Quale quale) const;
  // The writing styles of the settings, by group.
  std::map<cervello::Stile::Gruppo, cervello::Stile> stiliImpostati() const;
  void applicaAspetto();
  void creaOsservatore();
  void creaCestino();
  // The music options from the settings.
  void applicaMusica();
  // The muting's reports of outputs and players it could not silence.
  void installaAvvisiMusica();
  void creaAIVelanto();
  void osservaAccount();
  void osservaTrasformazioni();
  void eseguiTrasformazione(int cifra);
  // The settings' file behind their values: said among the problems while it lasts, retried.
  void osservaSalvataggioImpostazioni();
  void leggiSalvataggioImpostazioni();

  Componenti componenti_;
  fondamenta::Difetti& difetti_;
  std::shared_ptr<nucleo::RiunioniApp> riunioni_;
  fondamenta::Sottoscrizione osservaRiunioni_;
  Cartelle cartelle_;
  Desktop desktop_;
  Impostazioni impostazioni_;
  std::unique_ptr<AvvioAllAccesso> avvioAllAccesso_;
  std::shared_ptr<nucleo::StoricoSQLite> storico_;
  fondamenta::Sottoscrizione osservaStoricoRifatto_;  // a history found damaged on a write, said once
  std::shared_ptr<nucleo::Taccuino> taccuino_;
  std::shared_ptr<CestinoApp> cestino_;
  std::shared_ptr<nucleo::Orchestratore> orchestratore_;
  std::vector<fondamenta::Sottoscrizione> osservazioni_;

  std::vector<cervello::VoceGlossario> glossario_;
  std::map<std::string, std::string> snippet_;
  std::shared_ptr<const nucleo::InvioStatistiche::LetturaGlossario> letturaGlossario_;
  std::shared_ptr<const nucleo::InvioStatistiche::LetturaSnippet> letturaSnippet_;
  std::vector<nucleo::VoceStorico> ultime_;
  std::vector<std::string> problemi_;
  std::vector<std::string> formattatori_;
  bool chiaviInLettura_ = false;
  std::uint64_t letturaChiavi_ = 0;
  // Each reading of the glossary counts; the correction made for which.
  std::uint64_t letturaGlossarioN_ = 0, correzionePer_ = 0;
  bool glossarioChiesto_ = false;
  cervello::CorrezioneFuzzy::Correzione correzione_;
  // Its thread: one of its own, so that the allocator keeps one arena for the
  // indexes made one after the other, not one per thread of the pool.
  std::unique_ptr<fondamenta::Seriale> codaCorrezione_;
  // Why the chain has no formatter though the keyring may hold keys; said on the pill.
  SenzaChiavi senzaChiavi_ = SenzaChiavi::no;
  bool senzaChiaviDetto_ = false;
  fondamenta::Maniglia<> rilettura_;
  std::optional<nucleo::Chiavi::Servizio> principalePersona_;
  std::optional<nucleo::ServizioVoce::Stato> voce_;
  std::optional<nucleo::AvanzamentoVoce> preparazione_;
  std::optional<std::string> erroreVoce_;
  bool inPreparazione_ = false;
  std::vector<nucleo::DispositivoAudio> microfoni_;
  std::optional<std::uint32_t> microfonoPredefinito_;
  std::uint64_t ascoltoMicrofoni_ = 0;
  bool tastoAttivo_ = false;
  std::optional<std::string> problemaTasto_;
  bool sospesa_ = false;
  bool chiusa_ = false;
  std::optional<fondamenta::Maniglia<>> chiusura_;
  // The last recording start or dictation end; the creation until the first.
  fondamenta::Istante ultimaAttivita_ = fondamenta::orologio().adesso();
  std::weak_ptr<nucleo::Aggiornamenti> aggiornamenti_;
  std::unique_ptr<nucleo::IncollaDiNuovo> incollatore_;
  std::unique_ptr<Scorciatoie> scorciatoie_;
  std::shared_ptr<AppDiPrima> appDiPrima_;
  std::vector<fondamenta::Maniglia<>> compiti_;
  fondamenta::Sottoscrizione osservaImpostazioniSalvate_;
  bool impostazioniInRiprova_ = false;
  std::shared_ptr<nucleo::OsservaCorrezioni> osservatore_;
  std::shared_ptr<nucleo::ProponiPromptSelezione> proponi_;
  std::vector<cervello::GlossarioAppreso::Voce> ultimeImparate_;
  std::shared_ptr<nucleo::MusicaMuta> musica_;
  nucleo::LingueMotori lingue_;
  std::vector<std::string> lingueRiserva_;
  // No language was stored when the run began: the first served one is chosen.
  bool linguaDaScegliere_ = false;
  bool linguaAvvisata_ = false;
  std::shared_ptr<nucleo::AIVelanto> aiVelanto_;
  bool aiNellaCatena_ = false;
  std::shared_ptr<cervello::ClienteLLM> clienteAI_;
  std::shared_ptr<nucleo::ScriviPrompt> scrittorePrompt_;
  std::shared_ptr<nucleo::LessicoProgetto> lessico_;
  std::shared_ptr<nucleo::EseguiTrasformazione> trasformazioni_;
  std::unique_ptr<OsservaFile> osservaTrasformazioni_;
  std::set<std::string> usciteSenzaMutoDette_;
  std::set<std::string> musicaAltroveDetta_;
};

}  // namespace velanto
