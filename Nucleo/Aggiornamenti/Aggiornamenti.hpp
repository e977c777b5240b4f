#pragma once
// The self-update: decides whether this copy can update itself, checks the release
// repository with `gh` on a schedule, downloads and verifies an archive (SHA-256
// and an Ed25519 signature), swaps it in when the user is idle or asks, and
// relaunches. A package manager's copy only announces a newer version; a copy
// anywhere else stays off. Each download has a folder ".scarico-XXXXXX" of its
// own in the install root, gone once it is refused, replaced or installed (or
// with this object); those an earlier run left are removed when it is made.
// Lives on the main executor.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Fondamenta/Osservabile.hpp"
#include "Nucleo/Aggiornamenti/PostoInstallazione.hpp"
#include "Piattaforma/Processi/Comando.hpp"

namespace nucleo {

class Aggiornamenti {
 public:
  struct Stato {
    enum class Caso { spento, controllo, aggiornata, scarica, pronta, installa, errore, disponibile };
    Caso caso = Caso::spento;
    std::string testo;  // the version, or the error's text
    bool operator==(const Stato&) const = default;
  };

  // What the object needs of the world; tests give their own.
  struct Contesto {
    std::filesystem::path home;
    std::filesystem::path eseguibile;  // the running executable, links resolved
    std::string attuale;               // the running version
    std::string path;                  // PATH, where gh is looked for
    // Where gh is looked for instead of the usual places (tests).
    std::optional<std::vector<std::filesystem::path>> percorsiGh;
    std::string chiave = "";           // the release signing key (PEM); empty: the built-in one
    std::function<piattaforma::EsitoComando(const std::string&, const std::vector<std::string>&,
                                            fondamenta::Durata)>
        esegui;  // empty: the real processes
    // Starts the new copy, with `argomenti`, once process `pid` has ended; false
    // when it could not start.
    std::function<bool(const std::filesystem::path& eseguibile, int pid, const std::vector<std::string>& argomenti)>
        rilancia;
    std::function<void()> termina;  // asks the application to quit
    int pid = 0;                    // the process the relaunch waits for (0: this one)
    // This launch was started by a copy that gave way (it carries the relaunch's
    // mark): it never gives way in its turn.
    bool riaperta = false;
  };

  // The variable the real relaunch sets in the environment of the copy it starts.
  static constexpr const char* kSegnoRiapertura = "VELANTO_RIAPERTA";

  explicit Aggiornamenti(Contesto c);
  ~Aggiornamenti();
  Aggiornamenti(const Aggiornamenti&) = delete;
  Aggiornamenti& operator=(const Aggiornamenti&) = delete;

  fondamenta::Osservabile<Stato> stato{Stato{}};
  bool automatico = true;

  // Stores the two closures and (re)starts the loop.
  void avvia(std::function<bool()> inQuiete, std::function<fondamenta::Compito<void>()> chiudi);
  // The menu action.
  fondamenta::Compito<void> controllaAdesso();
  std::optional<std::string> rigaMenu() const;
  std::string titoloControlla() const;
  // The version that the immediate-update item names, while one is ready.
  std::optional<std::string> prontaDaInstallare() const;

  fondamenta::Compito<void> controlla();
  fondamenta::Compito<void> installaPronta();
  const PostoInstallazione::Posto& posto() const { return posto_; }
  const std::optional<std::filesystem::path>& nuova() const { return nuova_; }

  // The real process runner: gh without prompts or its own update notices.
  static piattaforma::EsitoComando eseguiReale(const std::string& eseguibile, const std::vector<std::string>& argomenti,
                                               fondamenta::Durata tetto);
  // The real relaunch: a detached /bin/sh that waits for `pid` to end, then execs
  // `eseguibile` with `argomenti` and the relaunch's mark. False, with nothing started, when `eseguibile`
  // is no executable regular file.
  static bool rilanciaReale(const std::filesystem::path& eseguibile, int pid, const std::vector<std::string>& argomenti);

 private:
  class Scarico;

  bool puoAggiornare();
  fondamenta::Compito<piattaforma::EsitoComando> esegui(std::string eseguibile, std::vector<std::string> argomenti,
                                                         fondamenta::Durata tetto);
  // The download holding only the verified tree, or throws fondamenta::Errore
  // with the user's text (the folder then gone).
  fondamenta::Compito<std::unique_ptr<Scarico>> scaricaEVerifica(std::string gh, std::string tag, std::string archivio,
                                                                 std::string versione);
  fondamenta::Compito<void> giro();
  bool occupato() const;

  Contesto c_;
  PostoInstallazione::Posto posto_;
  std::optional<std::filesystem::path> nuova_;
  std::unique_ptr<Scarico> pronta_;  // holds nuova_
  std::function<bool()> inQuiete_ = [] { return false; };
  std::function<fondamenta::Compito<void>()> chiudi_;
  fondamenta::Maniglia<void> giro_;
  std::shared_ptr<bool> vivo_ = std::make_shared<bool>(true);
};

}  // namespace nucleo
