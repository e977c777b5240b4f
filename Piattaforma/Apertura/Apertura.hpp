#pragma once
// Addresses handed to the desktop to open (the browser for web pages, the
// registered handler for other schemes) through xdg-open, started from an
// argument vector and never waited for; files shown selected in the desktop's
// file manager.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace piattaforma::Apertura {

// True for an absolute URL with a scheme, no control characters and no leading
// "-" (which a program could read as an option).
bool indirizzoAccettabile(std::string_view indirizzo);

// How long xdg-open is watched for a failure: past it, it is taking the time a
// browser it waits for takes, and the address counts as opened.
inline constexpr std::chrono::seconds attesaEsito{10};

// Starts xdg-open (found in PATH) on the address, detached; false when the
// address is not acceptable or the program cannot be started. When xdg-open
// ends with a failure within `attesaEsito` (no browser or handler could be
// started: it exits 3 or 4), `nonAperto` is called, on a thread of its own,
// with its exit status.
bool apri(const std::string& indirizzo, std::function<void(int)> nonAperto = {});

// The same for a web page only: an acceptable "http:" or "https:" address (any
// case), with a host. Links that text from outside wrote (a model's report)
// open through this one: never "file:", "javascript:" or a handler's scheme.
bool apriWeb(const std::string& indirizzo, std::function<void(int)> nonAperto = {});

// How long the file manager has to take a file to show: D-Bus starts it when it
// is not running yet.
inline constexpr std::chrono::seconds attesaGestoreFile{5};

// Asks the file manager on the session bus (org.freedesktop.FileManager1) to
// show the file at `indirizzo` (its file: address) selected in its folder; false
// when none owns the name, or it fails or does not answer within
// `attesaGestoreFile`. Waits for the answer: never on the window's thread.
bool mostraNelGestoreFile(const std::string& indirizzo);

// Tests: replaces how addresses are opened; nullptr restores xdg-open.
void installaApritore(std::function<bool(const std::string&)> apritore);

}  // namespace piattaforma::Apertura
