/*
 * Turns a meeting and its report into the bytes of one of three formats by handing the same
 * arguments to the matching builder, then passes the finished bytes to the atomic file writer.
 */
#include "Nucleo/Riunioni/EsportaFile.hpp"

#include "Fondamenta/FileAtomico.hpp"

namespace nucleo::EsportaFile {

std::string contenuto(Formato formato, const cervello::Riunione& r, std::string_view rapporto,
                      const cervello::EsportaRapporto::Intestazione& i, bool conTrascrizione) {
  namespace E = cervello::EsportaRapporto;
  switch (formato) {
    case Formato::word: return E::docx(r, rapporto, i, conTrascrizione);
    case Formato::markdown: return E::markdown(r, rapporto, i, conTrascrizione);
    case Formato::html: return E::html(r, rapporto, i, conTrascrizione);
  }
  // Reached only with a Formato outside the three cases; the result is then an empty string.
  return {};
}

void salva(const std::filesystem::path& percorso, Formato formato, const cervello::Riunione& r,
           std::string_view rapporto, const cervello::EsportaRapporto::Intestazione& i, bool conTrascrizione) {
  const auto dati = contenuto(formato, r, rapporto, i, conTrascrizione);
  // A document the user sends on: readable by others, like any saved file.
  fondamenta::FileAtomico::scrivi(percorso, dati, {0644, false, 0700});
}

}  // namespace nucleo::EsportaFile
