#pragma once
// The release notes shipped with the application, keyed by version, system and
// language, and whether the running version's news are still to be told.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nucleo::Novita {

enum class Sistema { macos, windows, perLinux };  // raw values "macos", "windows", "linux"
std::string_view nome(Sistema s);
// This build's system.
inline constexpr Sistema sistemaAttuale = Sistema::perLinux;

// The notes of `versione` (an exact key) for the system and language, falling back
// to "it" when the language is absent; empty on any malformed or missing part.
std::vector<std::string> notePerVersione(std::string_view json, std::string_view versione, Sistema sistema,
                                         std::string_view lingua);
// Whether the news of `attuale` are due, given the version last told.
bool daMostrare(const std::optional<std::string>& ultimaDetta, std::string_view attuale, bool seMaiDetta);

}  // namespace nucleo::Novita
