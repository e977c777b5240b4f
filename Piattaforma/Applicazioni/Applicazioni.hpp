#pragma once
// Application identity on Linux: the window class (WM_CLASS) or desktop id of an
// application, mapped onto the identifiers the program's rules and tables are
// written against (editors, browsers, chat, mail, terminals). One table; an
// application it does not know keeps its own Linux key.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace piattaforma {

struct IdentitaApp {
  std::string bundleID;
  // Pastes with Control+Shift+V.
  bool terminale = false;
  bool operator==(const IdentitaApp&) const = default;
};

namespace Applicazioni {

// Velanto's own identity, as its windows are known by, and the name it goes by
// where no desktop entry names it (run from where it was built, or before its
// entry is installed).
inline constexpr std::string_view kVelanto = "com.morvalesolutions.velanto";
inline constexpr std::string_view kNomeVelanto = "Velanto";

struct Riga {
  std::string_view bundleID;
  bool terminale;
  // Window classes, instance names and desktop ids, in lower case, without ".desktop".
  std::span<const std::string_view> chiavi;
};

std::span<const Riga> tabella();

// The identity of a window by its WM_CLASS class and instance (either may be a
// desktop id): the class is looked up first, then the instance; an unknown
// application gets its class in lower case (its instance when it has no class).
IdentitaApp identita(std::string_view classe, std::string_view istanza = {});

// Whether the terminal of this window class pastes nothing but the primary
// selection, on Shift+Insert (xterm and the rxvt kind: no key of theirs pastes
// the clipboard, or none a dictation may press).
bool incollaSoloPrimaria(std::string_view classe, std::string_view istanza = {});

// The program itself behind a window, where the identity above may stand for a
// whole kind (every plain text editor is one): the id of its desktop entry
// (VociDesktop), else its own key as `identita` gives an unknown application's.
std::string programma(std::string_view classe, std::string_view istanza = {});

// Whether the process runs Qt WebEngine, Chromium inside a Qt application (its
// library is mapped in the process); false when that cannot be read. The
// libraries are read once per process (its id and start time); any thread.
bool conQtWebEngine(std::int32_t pid);

}  // namespace Applicazioni
}  // namespace piattaforma
