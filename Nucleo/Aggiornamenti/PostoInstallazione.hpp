#pragma once
// Where the running copy is installed, and the per-user layout that lets it replace
// itself: ~/.local/lib/velanto/<version>/ (bin/velanto, share/…), a `current` link
// to the version in use swapped atomically, ~/.local/bin/velanto and the desktop
// entry pointing through `current`. Files a package manager owns are never touched.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace nucleo::PostoInstallazione {

enum class Tipo {
  perUtente,  // installed by itself under ~/.local: it can replace itself
  pacchetto,  // a package manager's files (/usr, /opt): updates are only announced
  prova,      // anywhere else (a build tree): updates are off
};

struct Posto {
  Tipo tipo = Tipo::prova;
  std::filesystem::path radice;  // ~/.local/lib/velanto (per-user only)
};

std::filesystem::path radicePerUtente(const std::filesystem::path& home);
// From the real path of the running executable (symbolic links resolved).
Posto riconosci(const std::filesystem::path& eseguibile, const std::filesystem::path& home);

// Where a copy found at launch should live. A complete tree (bin/velanto with
// share/velanto/versione beside it) run from anywhere but the per-user place is
// offered the install there; nothing is offered to a package manager's copy, to a
// build tree, or when the setting turns the check off.
struct Situazione {
  std::filesystem::path eseguibile;  // links resolved
  std::filesystem::path home;
  std::string attuale;                           // the running version
  std::optional<bool> impostazione;              // the setting, when stored
  std::optional<std::string> versioneInstallata; // what `current` of the per-user place holds
  // Whether the tree around the executable is complete.
  std::function<bool(const std::filesystem::path& radiceAlbero)> alberoCompleto;
};

struct Decisione {
  enum class Caso {
    giaInstallata,       // runs from the per-user place
    pacchetto,           // a package manager's copy
    spentaDaImpostazione,
    copiaDiSviluppo,     // not a complete tree (a build tree)
    piuNuovaInstallata,  // the per-user place holds a newer version: run that one
    proponi,             // install this tree into the per-user place
  };
  Caso caso = Caso::copiaDiSviluppo;
  std::filesystem::path origine;      // the tree to install (proponi)
  bool sostituisce = false;           // an older per-user install is replaced (proponi)
  bool operator==(const Decisione&) const = default;
};

Decisione decidi(const Situazione& s);
// The decision as the launch log writes it: "resta dov'è: <reason>", that the
// newer per-user copy is used, or where the copy runs from and what is proposed.
std::string descrivi(const Decisione& d);

// Moves the unpacked tree `albero` to <radice>/<versione> and points `current` at
// it with one rename; the command and the desktop entry are made when missing.
// The error text, or none on success; on failure `current` is unchanged.
std::optional<std::string> sostituisci(const std::filesystem::path& home, const std::filesystem::path& albero,
                                       const std::string& versione);
// Installs the tree at `sorgente` (a copy, not a move) as the per-user copy of
// `versione`. Same result as `sostituisci`.
std::optional<std::string> installaPerUtente(const std::filesystem::path& home, const std::filesystem::path& sorgente,
                                             const std::string& versione);
// The command that runs the version in use: <radice>/current/bin/velanto.
std::filesystem::path eseguibileCorrente(const std::filesystem::path& home);

}  // namespace nucleo::PostoInstallazione
