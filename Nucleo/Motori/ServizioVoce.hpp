#pragma once
// The one owner of the local speech service for the whole run: knows where it is
// installed, starts it on demand (a listening local socket it hands down, a fresh
// token, health wait), joins
// callers to a start in progress, watches its exit and restarts it a bounded number
// of times, switches it off on request and at quit, and publishes its state.
// An actor: its state lives on its own serial executor.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/Flusso.hpp"
#include "Fondamenta/Asincrono/Protetto.hpp"
#include "Fondamenta/Asincrono/Seriale.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Nucleo/Motori/Collegamento.hpp"
#include "Nucleo/Motori/LingueMotori.hpp"
#include "Nucleo/Motori/MotoreVoce.hpp"
#include "Piattaforma/Processi/ProcessoFiglio.hpp"

namespace piattaforma {
class Sessione;
}

namespace nucleo {

class ServizioVoce : public std::enable_shared_from_this<ServizioVoce> {
 public:
  // Where the service lives. The application ships the service program with its
  // install script beside it; the installation copies the program, the model, the
  // token table and the runtime into the working folder.
  struct Percorsi {
    std::filesystem::path cartella;  // the working folder
    std::filesystem::path script;    // the service program the application ships

    // $XDG_DATA_HOME/Velanto/voce.
    static std::filesystem::path cartellaPredefinita();
    // The installed service program that is run.
    std::filesystem::path interprete() const { return cartella / "velanto-voce"; }
    // HOME and TMPDIR of the service: its files stay inside its own folder.
    std::filesystem::path privata() const { return cartella / "privata"; }
    // The installed marker.
    std::filesystem::path segno() const { return cartella / "installato.json"; }
    // The install script beside the shipped program.
    std::filesystem::path installatore() const { return script.parent_path() / "installa.sh"; }

    // Nothing when `risorse` holds no service program ("velanto-voce").
    static std::optional<Percorsi> crea(const std::filesystem::path& risorse, const std::filesystem::path& cartella);
  };

  struct Stato {
    enum class Caso { errore, spento, nonInstallato, avvio, pronto };
    Caso caso = Caso::spento;
    std::string messaggio;  // the user text of `errore`

    static Stato errore(std::string messaggio) { return {Caso::errore, std::move(messaggio)}; }
    static Stato spento() { return {Caso::spento, {}}; }
    static Stato nonInstallato() { return {Caso::nonInstallato, {}}; }
    static Stato avvio() { return {Caso::avvio, {}}; }
    static Stato pronto() { return {Caso::pronto, {}}; }
    bool operator==(const Stato&) const = default;
  };

  // What the service needs from outside; tests script them.
  struct Dipendenze {
    // Spawns a child; the real one by default.
    std::function<std::shared_ptr<piattaforma::Processo>(piattaforma::LancioProcesso)> lanciatore;
    // The HTTP session of the connections; empty: the shared loopback one.
    std::shared_ptr<piattaforma::Sessione> sessione;
    // Our own process id, passed as "--genitore"; 0: this process's.
    int pidGenitore = 0;
    // How long a stop waits for the service to end after SIGTERM before it
    // kills it. A service run under a tracer ends far more slowly.
    fondamenta::Durata graziaSpegnimento = std::chrono::seconds(2);
  };

  static std::shared_ptr<ServizioVoce> crea(Percorsi percorsi);
  static std::shared_ptr<ServizioVoce> crea(Percorsi percorsi, Dipendenze dipendenze);
  ~ServizioVoce();

  const Percorsi& percorsi() const { return percorsi_; }

  // On the actor.
  fondamenta::Compito<Stato> stato();
  fondamenta::Compito<fondamenta::Durata> scadenzaAvvio();
  fondamenta::Compito<void> impostaScadenzaAvvio(fondamenta::Durata d);

  // Any thread; files and locked values only.
  MotoreVoce motoreInstallato() const;
  bool installato() const;
  bool installatoAltrove() const;
  bool versioneVecchia() const;
  std::optional<int> pidCorrente() const;
  // The model the service runs: the one the user chose, else the installed one.
  std::optional<std::filesystem::path> modelloScelto() const;
  // The token table of the model the service runs, and its header (nothing
  // while not installed).
  std::filesystem::path tabellaToken() const;
  std::optional<TabellaToken> modello() const;

  // A stream of states that starts with the present one; a slow observer loses the
  // oldest undelivered states (the newest 8 are kept).
  fondamenta::Compito<fondamenta::Flusso<Stato>> osservaStato();
  // Makes sure the service runs and answers; joins a start in progress.
  fondamenta::Compito<void> avvia();
  // The connection for one request, without waiting: when there is none, throws
  // (nonPronto, nonInstallato or daReinstallare) and may start the service in the
  // background for the next request.
  fondamenta::Compito<Collegamento> collegamentoPronto();
  // Runs another model of the same form from now on (none: the installed one);
  // a running service is restarted with it.
  fondamenta::Compito<void> cambiaModello(std::optional<std::filesystem::path> modello);
  // The same before the service was ever started; any thread.
  void impostaModello(std::optional<std::filesystem::path> modello);
  // Switches the service off by request: SIGTERM, then SIGKILL after 2 s.
  fondamenta::Compito<void> spegni();
  // At application quit, from any thread: SIGTERM to the running child, no wait.
  void terminaSubito();

  // A listening local socket (close-on-exec), new for each launch, in a folder of
  // this run inside the user's private runtime folder (the private folder in /tmp
  // when that one's path leaves no room for a socket's): no other user can reach it,
  // so none can keep the app out of its service (a loopback port is open to every
  // local user, and a flood of their connects fills its queue). The app makes it
  // and hands it to the child, so it is held from the first moment and the token
  // goes to our child alone. Throws ErroreHelper::porta, or the runtime folder's
  // own error, or fondamenta::Errore saying that no folder leaves that room.
  struct Ascolto {
    int fd = -1;
    std::string presa;  // its path
  };
  static Ascolto apriAscolto();
  // 32 secure random bytes as URL-safe Base64 without padding (43 characters).
  static std::string nuovoToken();

 private:
  ServizioVoce(Percorsi percorsi, Dipendenze dipendenze);

  void cambiaStato(Stato nuovo);
  fondamenta::Compito<void> eseguiAvvio();
  std::shared_ptr<piattaforma::Processo> lancia(int ascolto, const std::string& token);
  fondamenta::Compito<Collegamento::Salute> aspettaPronto(Collegamento collegamento,
                                                          std::shared_ptr<piattaforma::Processo> figlio);
  void controllaModello();
  void sorvegliaUscita(int pid, int codice);
  void ferma();
  // An unstructured start on the actor after `attesa`; its outcome shows in the state.
  void avviaInSottofondo(fondamenta::Durata attesa);
  void dimenticaProcesso();
  std::optional<SegnoVoce> segnoLetto() const;

  const Percorsi percorsi_;
  const Dipendenze dipendenze_;
  fondamenta::Seriale coda_;

  // Actor state.
  Stato stato_ = Stato::spento();
  std::shared_ptr<piattaforma::Processo> processo_;
  std::optional<Collegamento> collegamento_;
  std::optional<fondamenta::Maniglia<void>> avvioInCorso_;
  bool fermatoApposta_ = false;
  std::vector<fondamenta::Istante> riavvii_;
  std::optional<fondamenta::Istante> ultimoTentativo_;
  std::map<std::uint64_t, fondamenta::Uscita<Stato>> osservatori_;
  std::map<int, std::string> prese_;  // by child: its socket's path, removed when it ends
  std::uint64_t prossimoOsservatore_ = 0;
  bool daReinstallare_ = false;
  // Why the last start could not even make its socket (the runtime folder, most
  // often): told to the callers instead of "still starting", since waiting does
  // not heal it. Cleared once a socket is made.
  std::exception_ptr erroreAscolto_;
  fondamenta::Durata scadenzaAvvio_ = std::chrono::seconds(120);

  // Read from any thread.
  fondamenta::Protetto<std::shared_ptr<piattaforma::Processo>> corrente_;
  fondamenta::Protetto<std::optional<MotoreVoce>> motoreAcceso_;
  fondamenta::Protetto<std::optional<std::filesystem::path>> modello_;
};

}  // namespace nucleo
