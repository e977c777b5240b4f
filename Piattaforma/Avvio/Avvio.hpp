#pragma once
// Open at login through the XDG autostart entry
// $XDG_CONFIG_HOME/autostart/velanto.desktop: written whole (atomically) when
// switched on, removed when switched off; its presence is the state.
#include <filesystem>
#include <string>
#include <string_view>

namespace piattaforma::Avvio {

// The same four states a login-item service reports; "requires approval" never
// occurs with autostart entries.
enum class Stato { nonRegistrato, attivo, richiedeApprovazione, nonTrovato };

// The argument the entry passes, so the launch is recognised as a login launch.
inline constexpr std::string_view kArgomento = "--autostart";

// $XDG_CONFIG_HOME/autostart/velanto.desktop (~/.config when unset or relative).
std::filesystem::path voce();
// The running program (/proc/self/exe); empty when it cannot be read.
std::filesystem::path programma();

// One argument of an Exec key, quoted and escaped as the
// Desktop Entry format asks. Throws fondamenta::Errore for control characters, which
// an Exec line cannot carry.
std::string argomentoExec(std::string_view argomento);
// The whole entry for `programma`.
std::string contenuto(const std::filesystem::path& programma);

// attivo when the entry exists and is not hidden or disabled; nonTrovato when
// the program it would start cannot be found.
Stato stato(const std::filesystem::path& voce = Avvio::voce(),
            const std::filesystem::path& programma = Avvio::programma());
// Writes or removes the entry. Throws fondamenta::Errore (file errors in the
// system's own words).
void registra(const std::filesystem::path& voce = Avvio::voce(),
              const std::filesystem::path& programma = Avvio::programma());
void rimuovi(const std::filesystem::path& voce = Avvio::voce());

}  // namespace piattaforma::Avvio
