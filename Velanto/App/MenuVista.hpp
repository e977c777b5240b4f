#pragma once
// The tray menu as a plain description, built by one function from the model, so
// the tray's QMenu and the stand-in window draw the same lines, and tests read it
// without a display.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Velanto/App/ModelloMenu.hpp"

namespace velanto {

struct VoceMenu {
  enum class Tipo { testo, azione, separatore, sottomenu };
  Tipo tipo = Tipo::testo;
  std::string id;  // stable: "stato", "ultime.0", "microfono.automatico", "esci", …
  std::string titolo;
  std::optional<bool> spunta;  // set for toggles and picker entries
  std::string scorciatoia;     // shown beside the title, in QKeySequence's portable form
  std::vector<VoceMenu> voci;  // a submenu's lines
  std::function<void()> azione;
};

std::vector<VoceMenu> vociMenu(const ModelloMenu& m, const AzioniMenu& a);

// The line that says what dictation is doing.
std::string rigaStato(const ModelloMenu& m);
// Who formats the dictations, or none before the orchestrator exists.
std::optional<std::string> rigaFormattazione(const ModelloMenu& m);

// One-line preview of a text: lines joined by one space, spaces trimmed, at most
// 50 characters (longer ones keep 49 and end with "…").
std::string anteprima(std::string_view testo);
// What a click on a recent dictation copies: the text without surrounding
// whitespace and newlines.
std::string testoDaCopiare(std::string_view finale);

// The tray icon for a status: the symbol's name and the accessible label.
struct AspettoIcona {
  std::string simbolo;
  std::string etichetta;  // the tooltip, and the icon's accessible name
  bool punto = false;     // an update is ready
  bool operator==(const AspettoIcona&) const = default;
};
AspettoIcona aspettoIcona(const StatoDettatura& s);
// The whole icon: a meeting being recorded while dictation rests shows its
// symbol and time; otherwise the status's symbol, with a dot when an update is
// ready to install.
AspettoIcona aspettoIcona(const ModelloMenu& m);

// The first line with this id, at any depth; null when absent.
const VoceMenu* trovaVoce(const std::vector<VoceMenu>& voci, std::string_view id);

}  // namespace velanto
