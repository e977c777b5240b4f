#pragma once
// The application's account: sign-in state and profile for the views, the
// browser sign-in and its callback, the periodic rounds (profile, counts up,
// shared items down), the upload shortly after dictations, and sign-out.
// Confined to the main executor; it builds nothing of Qt.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Difetti.hpp"
#include "Fondamenta/Osservabile.hpp"
#include "Nucleo/Account/ServizioAccount.hpp"

namespace nucleo {

class StoricoSQLite;

class AccountApp : public fondamenta::OggettoOsservabile, public std::enable_shared_from_this<AccountApp> {
 public:
  struct Stato {
    enum class Caso { errore, scollegato, collegamento, collegato };
    Caso caso = Caso::scollegato;
    std::string messaggio;  // errore only

    static Stato errore(std::string m) { return {Caso::errore, std::move(m)}; }
    static Stato scollegato() { return {Caso::scollegato, {}}; }
    static Stato collegamento() { return {Caso::collegamento, {}}; }
    static Stato collegato() { return {Caso::collegato, {}}; }
    bool operator==(const Stato&) const = default;
    // "errore", "scollegato", "collegamento", "collegato".
    std::string nome() const;
  };

  struct Profilo {
    struct Utente {
      std::string nome, cognome, codiceReferral;
      bool operator==(const Utente&) const = default;
    };
    Utente utente;
    bool operator==(const Profilo&) const = default;
  };

  // Who is signed in, as the account and team pages show it: read from the
  // team's member list (the record marked as the user's own) and the team's
  // name; the e-mail address of a user without a team comes from the profile.
  struct Identita {
    std::string email, team, ruolo;
    bool operator==(const Identita&) const = default;
    bool admin() const { return ruolo == "admin"; }
  };

  // Settings keys of the two addresses, and their built-in values.
  static inline const fondamenta::Chiave<std::string> kIndirizzoApi{"indirizzoApi", ""};
  static inline const fondamenta::Chiave<std::string> kIndirizzoSito{"indirizzoSito", ""};
  static constexpr const char* kApiPredefinita = "https://api.velanto.app";
  static constexpr const char* kSitoPredefinito = "https://velanto.app";

  static constexpr std::chrono::seconds kPasso{60};
  static constexpr std::chrono::seconds kTraGiri{1800};
  static constexpr std::chrono::seconds kRitardoInvio{120};
  // A browser sign-in nobody completes is given up after this long.
  static constexpr std::chrono::seconds kAttesaBrowser{600};

  struct Collaboratori {
    std::shared_ptr<ServizioAccount> servizio;
    std::string indirizzoSito;
    std::filesystem::path dati;                              // the team caches' folder lives here
    // false: could not open. The closure it is given is called (any thread)
    // with the opener's status when the opener fails afterwards.
    std::function<bool(const std::string&, std::function<void(int)>)> apriBrowser;
  };

  // The addresses from the settings, else the environment (VELANTO_API,
  // VELANTO_SITO), else the built-in ones; an address that is not an absolute
  // http(s) URL counts as absent.
  static ServizioAccount::Configurazione configurazione(const fondamenta::Difetti& difetti);
  // The computer's name for the sign-in address, "Mac" when it has none.
  static std::string nomeDispositivo();
  // The production account: keychain item, machine fingerprint, shared session.
  static std::shared_ptr<AccountApp> crea(const fondamenta::Difetti& difetti, std::filesystem::path dati,
                                          std::string versioneApp);

  static std::shared_ptr<AccountApp> crea(Collaboratori c);

  const Stato& stato() const { return stato_.valore(); }
  const std::optional<Profilo>& profilo() const { return profilo_.valore(); }
  const std::optional<Identita>& identita() const { return identita_.valore(); }
  const std::string& indirizzoSito() const { return c_.indirizzoSito; }
  ServizioAccount& servizio() { return *c_.servizio; }
  bool collegato() const { return stato().caso == Stato::Caso::collegato; }

  std::function<void()> alCambioCondivisi;
  std::function<fondamenta::Compito<void>()> dopoIlGiro;

  // Schedules the start task and the refresh loop (replacing an earlier loop).
  void avvia(StoricoSQLite* storico);
  fondamenta::Compito<void> accedi();
  void dettaturaContata();
  void gestisciRitorno(std::string indirizzo);
  fondamenta::Compito<void> esci();
  fondamenta::Compito<void> giro();
  fondamenta::Compito<void> completaAccesso(std::string indirizzo);
  fondamenta::Compito<void> sincronizza();
  fondamenta::Compito<void> inviaConteggi();
  // The page's action: the account's site with `percorso` appended, in the
  // browser; false when it could not be handed over. `nonAperto` as the opener
  // calls it: the desktop found no browser for it.
  bool apriSito(const std::string& percorso, std::function<void(int)> nonAperto = {});
  std::string indirizzoPagina(const std::string& percorso) const;
  // Stops the loop and the pending tasks (the application's quit).
  void ferma();

 private:
  explicit AccountApp(Collaboratori c);
  fondamenta::Compito<void> caricaProfilo();
  void impostaStato(Stato s);

  Collaboratori c_;
  fondamenta::Osservabile<Stato> stato_{Stato::scollegato()};
  fondamenta::Osservabile<std::optional<Profilo>> profilo_;
  fondamenta::Osservabile<std::optional<Identita>> identita_;
  StoricoSQLite* storico_ = nullptr;
  fondamenta::ManigliaQualsiasi giri_, invioInAttesa_, attesaBrowser_;
  std::chrono::system_clock::time_point ultimoGiro_{};
  std::uint64_t tentativo_ = 0;
};

}  // namespace nucleo
