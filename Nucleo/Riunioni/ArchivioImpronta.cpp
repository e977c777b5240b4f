/*
 * Loads, merges and removes one JSON file; aggiorna reads, changes and rewrites it without a lock,
 * so two updates of the same file must not overlap, or one of them is lost.
 */
#include "Nucleo/Riunioni/ArchivioImpronta.hpp"

#include <system_error>

#include "Fondamenta/FileAtomico.hpp"
#include "Fondamenta/Percorsi.hpp"

namespace nucleo::ArchivioImpronta {

namespace fs = std::filesystem;

fs::path file(const fs::path& dati) { return dati / "impronta-voce.json"; }
fs::path file() { return file(fondamenta::Percorsi::datiApplicazione()); }

std::optional<cervello::ImprontaVoce> carica(const fs::path& da) {
  try {
    auto dati = fondamenta::FileAtomico::leggiSePresente(da);
    if (!dati) return std::nullopt;
    return cervello::ImprontaVoce::decodifica(*dati);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

cervello::ImprontaVoce aggiorna(const std::vector<float>& vettore, std::string_view modello, const fs::path& f) {
  // A file that cannot be decoded counts as none: the merge starts from an empty print and the
  // write replaces the file.
  auto impronta = carica(f).value_or(cervello::ImprontaVoce{std::string(modello), {}, 0});
  impronta.aggiungi(vettore, modello);
  std::error_code e;
  fs::create_directories(f.parent_path(), e);
  if (e) throw fondamenta::ErroreFile(fondamenta::ErroreFile::Operazione::cartella, f.parent_path(), e.value());
  fondamenta::FileAtomico::scrivi(f, impronta.codifica(), {.permessi = 0600});
  return impronta;
}

void elimina(const fs::path& f) {
  std::error_code e;
  // The error is collected and dropped; a file already gone is not an error.
  fs::remove(f, e);
}

}  // namespace nucleo::ArchivioImpronta
