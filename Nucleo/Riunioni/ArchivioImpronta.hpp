#pragma once
// The user's voice print on disk: "impronta-voce.json" in the application's data
// folder. Every call reads or writes the file afresh; writes are atomic.
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "Cervello/Riunioni/ImprontaVoce.hpp"

namespace nucleo::ArchivioImpronta {

// $XDG_DATA_HOME/Velanto/impronta-voce.json.
std::filesystem::path file();
// Its place in the data folder `dati`.
std::filesystem::path file(const std::filesystem::path& dati);
// None when the file is missing, unreadable or not a voice print.
std::optional<cervello::ImprontaVoce> carica(const std::filesystem::path& da);
// Merges one dictation's embedding into the stored print (a new one when none)
// and writes it (0600). Throws the folder's and the write's errors.
cervello::ImprontaVoce aggiorna(const std::vector<float>& vettore, std::string_view modello,
                                const std::filesystem::path& file);
// Removes the file; never fails.
void elimina(const std::filesystem::path& file);

}  // namespace nucleo::ArchivioImpronta
