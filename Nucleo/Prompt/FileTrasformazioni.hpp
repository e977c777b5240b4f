#pragma once
// The user's snippet and transform files in the application's data folder:
// "snippet.json" (owner-only, a damaged file is never overwritten) and
// "trasformazioni.json" (missing or damaged: the built-in transforms).
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Cervello/Formattazione/Snippet.hpp"
#include "Cervello/Prompt/Trasformazioni.hpp"
#include "Nucleo/Prompt/Trasformazione.hpp"

namespace nucleo {

// True when the interface runs in English.
bool interfacciaInglese();

namespace Trasformazioni {

std::filesystem::path file();
// The built-in transforms of this run, in the language of the interface at first use.
const std::vector<cervello::Trasformazione>& predefinite();
// Never fails: a missing, unreadable or malformed file gives the built-ins.
std::vector<cervello::Trasformazione> carica(const std::filesystem::path& file);
// Throws on a folder or write failure; the old file then stays as it was.
void salva(const std::vector<cervello::Trasformazione>& elenco, const std::filesystem::path& file);
// The first transform with this `id`, or none.
std::optional<cervello::Trasformazione> cerca(const std::filesystem::path& file, std::string_view id);
// The first transform in list order holding the shortcut digit, or none.
std::optional<cervello::Trasformazione> perScorciatoia(const std::filesystem::path& file, int cifra);
// As the orchestrator and the transform runner take it.
Trasformazione comeTrasformazione(const cervello::Trasformazione& t);

}  // namespace Trasformazioni

namespace Snippet {

std::filesystem::path file();
// Throw on a read or decoding failure.
std::vector<cervello::VoceSnippet> carica(const std::filesystem::path& file);
std::map<std::string, std::string> caricaDizionario(const std::filesystem::path& file);
// Throw cervello::Snippet::Errore, a read, decoding or write failure; nothing is
// written when they fail before the write.
std::vector<cervello::VoceSnippet> aggiungi(std::string_view frase, std::string_view testo,
                                            const std::filesystem::path& file);
std::vector<cervello::VoceSnippet> togli(std::string_view frase, const std::filesystem::path& file);
void salva(const std::vector<cervello::VoceSnippet>& elenco, const std::filesystem::path& file);

}  // namespace Snippet

}  // namespace nucleo
