#include "Nucleo/Glossario/GlossarioAppreso.hpp"

#include <mutex>

#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Fondamenta/FileAtomico.hpp"
#include "Fondamenta/Percorsi.hpp"

namespace nucleo::GlossarioAppreso {

namespace {
using fondamenta::FileAtomico;

Valore::Data adesso() { return fondamenta::orologioParete().adesso(); }

// The pages, the pill's undo, the trash and the correction watcher change the
// file from different threads: each read-modify-write runs alone, so no
// change is lost to an overlapping one.
std::unique_lock<std::mutex> unoAllaVolta() {
  static std::mutex m;
  return std::unique_lock(m);
}
}  // namespace

std::filesystem::path file(const std::filesystem::path& dati) { return dati / "glossario" / "appreso.json"; }
std::filesystem::path file() { return file(fondamenta::Percorsi::datiApplicazione()); }

Valore carica(const std::filesystem::path& percorso) {
  auto dati = FileAtomico::leggiSePresente(percorso);
  return dati ? Valore::decodifica(*dati) : Valore{};
}

void scriviFile(std::string_view dati, const std::filesystem::path& percorso) {
  FileAtomico::scrivi(percorso, dati, FileAtomico::Opzioni{.permessi = 0600, .creaCartella = true});
}

void salva(const Valore& glossario, const std::filesystem::path& percorso) {
  scriviFile(Valore::codifica(glossario), percorso);
}

void togliDalFile(std::string_view id, const std::filesystem::path& percorso) {
  auto l = unoAllaVolta();
  auto dati = FileAtomico::leggiSePresente(percorso);
  if (!dati) return;
  if (auto nuovi = Valore::togliNeiDati(id, *dati, adesso())) scriviFile(*nuovi, percorso);
}

bool modificaNelFile(std::string_view id, std::string_view da, std::string_view a,
                     const std::filesystem::path& percorso) {
  auto l = unoAllaVolta();
  auto dati = FileAtomico::leggiSePresente(percorso);
  if (!dati) return false;
  auto nuovi = Valore::modificaNeiDati(id, da, a, *dati, adesso());
  if (!nuovi) return false;
  scriviFile(*nuovi, percorso);
  return true;
}

void ripristinaNelFile(const Valore::Voce& voce, const std::filesystem::path& percorso) {
  auto l = unoAllaVolta();
  auto glossario = carica(percorso);
  if (glossario.ripristina(voce)) salva(glossario, percorso);
}

bool togliOra(Valore& glossario, std::string_view id) { return glossario.togli(id, adesso()); }

std::vector<Valore::Voce> imparaOra(Valore& glossario, const cervello::Apprendimento::Confronto& confronto) {
  return glossario.impara(confronto, adesso());
}

std::vector<Valore::Voce> registraNelFile(const cervello::Apprendimento::Confronto& confronto,
                                          const std::filesystem::path& percorso, Valore::Data quando) {
  if (confronto.correzioni.empty() && confronto.ritorni.empty()) return {};
  auto l = unoAllaVolta();
  auto r = Valore::registra(confronto, FileAtomico::leggiSePresente(percorso), quando);
  if (r.dati) scriviFile(*r.dati, percorso);
  return std::move(r.nuove);
}

}  // namespace nucleo::GlossarioAppreso
