#pragma once
// Addresses handed to the desktop to open (the browser for web pages, the
// registered handler for other schemes) through xdg-open, started from an
// argument vector and never waited for.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace piattaforma::Apertura {

// True for an absolute URL with a scheme, no control characters and no leading
// "-" (which a program could read as an option).
bool indirizzoAccettabile(std::string_view indirizzo);

// Starts xdg-open (found in PATH) on the address, detached; false when the
// address is not acceptable or the program cannot be started. Whether the
// desktop then opens it is not known here.
bool apri(const std::string& indirizzo);

// Tests: replaces how addresses are opened; nullptr restores xdg-open.
void installaApritore(std::function<bool(const std::string&)> apritore);

}  // namespace piattaforma::Apertura
