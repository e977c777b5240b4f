#pragma once
// Where the application keeps its files (XDG base directories), and the check that a
// path built from outside input stays inside its folder.
#include <filesystem>
#include <string_view>

namespace fondamenta {

class Percorsi {
 public:
  // Each is created on first use with mode 0700 (missing parents too).
  static std::filesystem::path datiApplicazione();  // $XDG_DATA_HOME/Velanto, ~/.local/share/Velanto
  // The user's data folder itself ($XDG_DATA_HOME, ~/.local/share), computed only:
  // nothing is created.
  static std::filesystem::path datiUtente();
  static std::filesystem::path cache();             // $XDG_CACHE_HOME/Velanto, ~/.cache/Velanto
  static std::filesystem::path configurazione();    // $XDG_CONFIG_HOME/Velanto, ~/.config/Velanto
  // $XDG_RUNTIME_DIR/velanto; without it velanto-<uid> in $TMPDIR (else /tmp), a
  // real folder of ours closed to others. When another user holds that name, a
  // fresh private folder beside it for the whole run, removed at exit;
  // fondamenta::Errore when not even that can be made.
  static std::filesystem::path esecuzione();
  // The same private folder made in /tmp whatever $TMPDIR and $XDG_RUNTIME_DIR
  // say: for a path that must stay short (a Unix socket's).
  static std::filesystem::path esecuzioneInTmp();
  // Removes the stand-in folders `esecuzione` made; run at exit and by
  // fondamenta::fineProcesso, whose end skips the exit handlers.
  static void togliSostitute();
  // Removes the stand-in folders of earlier runs that ended without removing
  // theirs (killed, crashed): only real folders of this user closed to others, by
  // the stand-ins' name, whose owner is gone (each run holds a lock in its own
  // for as long as it lives). Run at start; returns how many went, never fails.
  static int togliSostituteAbbandonate();

  // True when `percorso` (symbolic links resolved as far as it exists) lies inside
  // `cartella` or is it.
  static bool staDentro(const std::filesystem::path& cartella, const std::filesystem::path& percorso);
  // cartella / relativo, refusing an empty or absolute `relativo`, NUL bytes, and
  // anything that leads outside the folder (fondamenta::Errore).
  static std::filesystem::path dentro(const std::filesystem::path& cartella, std::string_view relativo);
};

}  // namespace fondamenta
