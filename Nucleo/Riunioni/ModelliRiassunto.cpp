/*
 * Loads and saves the personal templates, merges them with the built-in and team ones, and picks
 * one by identifier. modelloRiassuntoPerId drives the rest: it reads both files afresh on each
 * call, merges the three lists and searches the result, so nothing is cached here. A failed read
 * of the personal file only shortens the offer, while a failed save reaches the caller.
 */
#include "Nucleo/Riunioni/ModelliRiassunto.hpp"

#include <algorithm>

#include "Cervello/Riunioni/ModelloPersonaleJson.hpp"
#include "Fondamenta/ElencoJson.hpp"
#include "Fondamenta/FileAtomico.hpp"
#include "Fondamenta/Percorsi.hpp"
#include "Nucleo/Glossario/FileGlossario.hpp"

namespace nucleo::ModelliRiassunto {

namespace fs = std::filesystem;
using cervello::ModelloPersonale;
using cervello::ModelloRiassunto;

fs::path fileModelliPersonali() { return fondamenta::Percorsi::datiApplicazione() / "riassunti" / "modelli.json"; }

std::vector<ModelloPersonale> caricaModelliPersonali(const fs::path& da) {
  // Any std::exception, from the read or from the decoding, ends in the same empty list as an
  // absent file, so callers cannot tell these cases apart.
  try {
    if (auto dati = fondamenta::FileAtomico::leggiSePresente(da))
      return fondamenta::ElencoJson::leggi<ModelloPersonale>(*dati).voci;
  } catch (const std::exception&) {}
  return {};
}

void salvaModelliPersonali(const std::vector<ModelloPersonale>& modelli, const fs::path& in) {
  fondamenta::FileAtomico::creaCartella(in.parent_path(), 0700);
  // Taken from the file about to be replaced, so it has to come before the write.
  const auto resto = fondamenta::ElencoJson::daRiportare<ModelloPersonale>(in);
  fondamenta::FileAtomico::scrivi(in, ModelloPersonale::codificaElenco(modelli, resto), {.permessi = 0600});
}

std::vector<ModelloRiassunto> modelliRiassuntoDisponibili(const std::vector<ModelloRiassunto>& predefiniti,
                                                          const std::vector<ModelloPersonale>& personali,
                                                          const std::vector<cervello::Condivisi::ModelloTeam>& team) {
  auto uscita = predefiniti;
  for (const auto& p : personali) uscita.push_back(p.comeModelloRiassunto());
  for (const auto& t : team) uscita.push_back(t.comeModelloRiassunto());
  return uscita;
}

std::optional<ModelloRiassunto> modelloRiassuntoPerId(std::string_view id,
                                                      const std::vector<ModelloRiassunto>& predefiniti,
                                                      const fs::path& filePersonali, const fs::path& fileTeam) {
  const auto team = cervello::Condivisi::decodificaModelli(Condivisi::leggiCache(fileTeam));
  const auto offerti = modelliRiassuntoDisponibili(predefiniti, caricaModelliPersonali(filePersonali), team);
  // The first match wins, so a personal template that shares a built-in's identifier is not
  // returned.
  auto it = std::find_if(offerti.begin(), offerti.end(), [&](const ModelloRiassunto& m) { return m.id == id; });
  if (it != offerti.end()) return *it;
  // Searches the built-in list alone: an unknown identifier does not fall back to a personal or
  // team template.
  auto automatico = std::find_if(predefiniti.begin(), predefiniti.end(),
                                 [](const ModelloRiassunto& m) { return m.id == idAutomatico; });
  if (automatico != predefiniti.end()) return *automatico;
  return std::nullopt;
}

}  // namespace nucleo::ModelliRiassunto
