#pragma once
// Writes an exported report to the file the user chose: the whole document or
// nothing, never a half-written file over an older one.
#include <filesystem>
#include <string_view>

#include "Cervello/Riunioni/EsportaRapporto.hpp"

namespace nucleo::EsportaFile {

// PDF is laid out from the HTML by the export panel.
enum class Formato { word, markdown, html };

// The document's bytes, as the report module makes them.
std::string contenuto(Formato formato, const cervello::Riunione& r, std::string_view rapporto,
                      const cervello::EsportaRapporto::Intestazione& i, bool conTrascrizione);
// Builds the document first, then writes it atomically (file 0644). Throws
// fondamenta::ErroreFile and the builder's errors; the old file then stays as it was.
void salva(const std::filesystem::path& percorso, Formato formato, const cervello::Riunione& r,
           std::string_view rapporto, const cervello::EsportaRapporto::Intestazione& i, bool conTrascrizione);

}  // namespace nucleo::EsportaFile
