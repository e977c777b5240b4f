/*
 * Works out from its path how the running copy is installed, decides whether to offer a per-user
 * install, and carries it out on disk. decidi builds on riconosci and only returns a Decisione,
 * which descrivi turns into log text. Installing runs in a fixed order: installaPerUtente copies
 * the tree beside its destination, sostituisci renames it into place, postoPuntaA switches the
 * current link, and postoCollegamenti then prepares the command and desktop entry.
 */
#include "Nucleo/Aggiornamenti/PostoInstallazione.hpp"

#include <fstream>
#include <system_error>

#include "Fondamenta/FileAtomico.hpp"
#include "Nucleo/Aggiornamenti/Aggiornamento.hpp"

namespace nucleo::PostoInstallazione {

namespace fs = std::filesystem;

fs::path radicePerUtente(const fs::path& home) { return home / ".local/lib/velanto"; }

fs::path eseguibileCorrente(const fs::path& home) { return radicePerUtente(home) / "current/bin/velanto"; }

// Compares paths as text, without touching the disk, which is why the executable's links must be
// resolved beforehand.
Posto riconosci(const fs::path& eseguibile, const fs::path& home) {
  const auto e = eseguibile.lexically_normal();
  const auto radice = radicePerUtente(home).lexically_normal();
  const auto relativo = e.lexically_relative(radice);
  // <radice>/<version>/bin/velanto
  std::vector<fs::path> parti(relativo.begin(), relativo.end());
  // Exactly three components are needed. The ".." test matters: ~/.local/lib/bin/velanto is
  // "../bin/velanto" relative to the root, also three components.
  if (parti.size() == 3 && parti[0] != ".." && parti[0] != "." && parti[1] == "bin" && parti[2] == "velanto")
    return {Tipo::perUtente, radice};
  const auto s = e.string();
  if (s.starts_with("/usr/") || s.starts_with("/opt/")) return {Tipo::pacchetto, {}};
  return {Tipo::prova, {}};
}

// The first matching case wins, so the kind of place outranks the setting, and the tree is
// examined only after both.
Decisione decidi(const Situazione& s) {
  using C = Decisione::Caso;
  const auto posto = riconosci(s.eseguibile, s.home);
  if (posto.tipo == Tipo::perUtente) return {C::giaInstallata, {}, false};
  if (posto.tipo == Tipo::pacchetto) return {C::pacchetto, {}, false};
  // An unset optional does not equal false, so only a stored "off" stops here.
  if (s.impostazione == false) return {C::spentaDaImpostazione, {}, false};
  const auto albero = s.eseguibile.parent_path().parent_path();
  // An empty alberoCompleto counts as an incomplete tree, which also avoids calling an empty
  // function.
  if (s.eseguibile.filename() != "velanto" || s.eseguibile.parent_path().filename() != "bin" || !s.alberoCompleto ||
      !s.alberoCompleto(albero))
    return {C::copiaDiSviluppo, {}, false};
  const auto attuale = Aggiornamento::Versione::leggi(s.attuale);
  if (!attuale) return {C::copiaDiSviluppo, {}, false};
  const auto installata = s.versioneInstallata ? Aggiornamento::Versione::leggi(*s.versioneInstallata) : std::nullopt;
  if (installata && *attuale < *installata) return {C::piuNuovaInstallata, {}, false};
  // An equal installed version is still offered, with sostituisce true. An unreadable one counts
  // as not installed.
  return {C::proponi, albero, installata.has_value()};
}

std::string descrivi(const Decisione& d) {
  using C = Decisione::Caso;
  const char* motivo = "";
  switch (d.caso) {
    case C::giaInstallata: motivo = "giaInstallata"; break;
    case C::pacchetto: motivo = "pacchetto"; break;
    case C::spentaDaImpostazione: motivo = "spentaDaImpostazione"; break;
    case C::copiaDiSviluppo: motivo = "copiaDiSviluppo"; break;
    case C::piuNuovaInstallata: return "c'è una Velanto più nuova installata per l'utente: uso quella";
    case C::proponi:
      return "gira da " + d.origine.string() + ": propongo " + (d.sostituisce ? "di sostituire" : "di installare") +
             " la copia per l'utente";
  }
  return std::string("resta dov'è: resta(") + motivo + ")";
}

namespace {

std::optional<std::string> postoCollegamenti(const fs::path& home) {
  std::error_code e;
  const auto comando = home / ".local/bin/velanto";
  fs::create_directories(comando.parent_path(), e);
  // exists follows links, so is_symlink is asked too: a dangling link is left alone, as is any
  // file already there.
  if (!fs::is_symlink(comando, e) && !fs::exists(comando, e))
    fs::create_symlink("../lib/velanto/current/bin/velanto", comando, e);
  if (e) return "non riesco a creare " + comando.string();
  const auto voce = home / ".local/share/applications/velanto.desktop";
  fs::create_directories(voce.parent_path(), e);
  // Unlike the command link, the entry is rewritten on each call. Its Exec goes through current,
  // so it stays valid when the version changes.
  const std::string testo =
      "[Desktop Entry]\nType=Application\nName=Velanto\nComment=Dettatura sul tuo computer\n"
      "Exec=\"" + eseguibileCorrente(home).string() + "\"\nIcon=velanto\nTerminal=false\nCategories=Utility;\n";
  try {
    fondamenta::FileAtomico::scrivi(voce, testo);
  } catch (const std::exception&) {
    return "non riesco a scrivere " + voce.string();
  }
  return std::nullopt;
}

std::optional<std::string> postoPuntaA(const fs::path& home, const std::string& versione) {
  std::error_code e;
  const auto radice = radicePerUtente(home);
  const auto temporaneo = radice / ".current-nuovo";
  // Clears a link left by an interrupted attempt, which would make the creation below fail.
  fs::remove(temporaneo, e);
  // The target is the bare version name, resolved beside the link, so current leads to
  // <radice>/<versione>.
  fs::create_directory_symlink(versione, temporaneo, e);
  // Renaming over the old link replaces it in one step, so current is not missing in between.
  if (!e) fs::rename(temporaneo, radice / "current", e);
  if (e) {
    fs::remove(temporaneo, e);
    return "non riesco a sostituire l'app";
  }
  return postoCollegamenti(home);
}

}  // namespace

std::optional<std::string> sostituisci(const fs::path& home, const fs::path& albero, const std::string& versione) {
  std::error_code e;
  const auto radice = radicePerUtente(home);
  const auto destinazione = radice / versione;
  fs::create_directories(radice, e);
  // A leftover of an earlier attempt is replaced; the version in use never is.
  if (fs::exists(destinazione, e)) {
    if (fs::equivalent(destinazione, radice / "current", e)) return "non riesco a sostituire l'app";
    fs::remove_all(destinazione, e);
  }
  // A rename cannot cross file systems, so albero must be on the same one as the per-user root.
  // The old folder is removed first because a rename onto a non-empty folder fails.
  fs::rename(albero, destinazione, e);
  if (e) return "non riesco a sostituire l'app";
  return postoPuntaA(home, versione);
}

std::optional<std::string> installaPerUtente(const fs::path& home, const fs::path& sorgente,
                                             const std::string& versione) {
  std::error_code e;
  const auto radice = radicePerUtente(home);
  fs::create_directories(radice, e);
  // The copy is made inside the root so that the later rename stays on one file system, and a
  // partial copy does not appear under a version name.
  const auto provvisoria = radice / (".installa-" + versione);
  fs::remove_all(provvisoria, e);
  // Links are copied as links; following them would duplicate their targets.
  fs::copy(sorgente, provvisoria, fs::copy_options::recursive | fs::copy_options::copy_symlinks, e);
  if (e) {
    fs::remove_all(provvisoria, e);
    return "non riesco a copiare Velanto in " + radice.string();
  }
  return sostituisci(home, provvisoria, versione);
}

}  // namespace nucleo::PostoInstallazione
