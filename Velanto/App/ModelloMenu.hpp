#pragma once
// What the tray icon, its menu and the window that stands in for them read, as one
// plain value the app state fills, and the commands they call back. Equal values
// draw the same menu, so the shell rebuilds only when the value changes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Velanto/App/StatoDettatura.hpp"

namespace velanto {

enum class PermessoMicrofono : std::uint8_t { concesso, daChiedere, negato };

struct MicrofonoMenu {
  std::string id;    // the persistent identifier stored as the preferred device
  std::string nome;  // as the user sees it
  bool operator==(const MicrofonoMenu&) const = default;
};

struct ModelloMenu {
  StatoDettatura stato;
  // The speech helper's state line, or none when the app state keeps no helper state.
  std::optional<std::string> rigaVoce;
  // The helper is not installed: "Prepara la voce…" is offered.
  bool voceDaPreparare = false;
  bool esisteOrchestratore = false;
  std::vector<std::string> formattatori;  // main engine first
  bool chiaviInLettura = false;
  std::optional<std::string> problemaTasto;
  std::vector<std::string> problemi;
  PermessoMicrofono permessoMicrofono = PermessoMicrofono::daChiedere;
  bool accessibilita = false;
  // Final texts of the recent dictations, newest first, at most 10.
  std::vector<std::string> ultime;
  std::vector<MicrofonoMenu> microfoni;  // the input devices connected now
  // The preferred device; none means the automatic choice.
  std::optional<std::string> microfonoScelto;
  // The stored name of the preferred device, shown while it is not connected.
  std::optional<std::string> nomeMicrofonoScelto;
  // The name of the device the automatic choice would use now, if any.
  std::optional<std::string> microfonoAutomatico;
  bool sospesa = false;
  // How the dictation key reads in the status line ("Ctrl destro da solo", …).
  std::string descrizioneTasto;
  // Meetings: whether the app has them, the recording in progress (none: no
  // recording; true: paused) and the recorder panel closed by the user.
  bool riunioni = false;
  std::optional<bool> riunioneInPausa;
  std::string tempoRiunione;  // the recording's time, "01:15" or "1:02:05"
  bool riquadroChiuso = false;
  // Updates: the status line, the title of the check item, and the version a
  // verified update would install now.
  std::optional<std::string> rigaAggiornamenti;
  std::string titoloControllaAggiornamenti;
  std::optional<std::string> aggiornamentoPronto;
  std::string versioneApp;  // the running version, for "Le novità di Velanto …"
  // This complete copy runs from outside ~/.local: installing it there is offered.
  bool installabileInCasa = false;

  bool operator==(const ModelloMenu&) const = default;
};

// The commands. They run on the main thread and must return at once (long work
// goes into a task). A window that does not exist yet is left empty: its item is
// then not offered.
struct AzioniMenu {
  // The n-th recent dictation (0 = newest) and its text trimmed at both ends:
  // write it to the clipboard as plain text.
  std::function<void(std::size_t n, const std::string& testo)> copiaRecente;
  // None: the automatic choice.
  std::function<void(const std::optional<MicrofonoMenu>&)> scegliMicrofono;
  std::function<void(bool)> impostaSospesa;
  std::function<void()> apriImpostazioni;
  std::function<void()> apriHub;          // the "hub" window
  std::function<void()> apriStorico;      // the "storico" window
  std::function<void()> preparaVoce;      // the "primo-avvio" window, to install the voice
  std::function<void()> concediPermessi;  // the "primo-avvio" window, at the permissions
  // Meetings: start or stop, pause or resume, discard (asks first), import a
  // file (asks which), show or hide the recorder panel.
  std::function<void()> alternaRiunione;
  std::function<void()> alternaPausaRiunione;
  std::function<void()> scartaRiunione;
  std::function<void()> importaAudio;
  std::function<void()> alternaRiquadro;
  std::function<void()> avviaTour;        // the guided tour over the hub
  std::function<void()> apriNovita;       // the "novita" window
  std::function<void()> controllaAggiornamenti;  // a check now (installs a ready update at once)
  std::function<void()> installaInCasa;          // copies this copy into ~/.local and relaunches it
  // Awaits the app state's shutdown, then ends the application.
  std::function<void()> esci;
};

}  // namespace velanto
