/*
 * Downloads the model's files into a folder, checks them and tells whether the folder is complete.
 * scarica fetches a list, compares its digest with the fixed one, then brings each entry through
 * destinazione (where it may go) and verifica (whether its bytes are right). An empty ".completo"
 * file, written last, is all that installato looks at. The remaining functions decide whether the
 * machine is suitable, measure free space and join the recogniser's pieces into text.
 */
#include "NucleoVoci/ModelloGrigio.hpp"

#include <sys/statvfs.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "Fondamenta/FileAtomico.hpp"
#include "Fondamenta/FileFlussi.hpp"
#include "Fondamenta/Json.hpp"
#include "Fondamenta/Percorsi.hpp"
#include "Piattaforma/Crittografia/Crittografia.hpp"
#include "Sonetrakit/Audio/AudioSampleSource.hpp"

namespace nucleo {

namespace fs = std::filesystem;
using fondamenta::Compito;

namespace {

// Digests are compared as hexadecimal text, character by character, so the list must use the same
// letter case as esadecimale.
std::string shaGrigio(std::string_view dati) {
  const auto d = piattaforma::Crittografia::sha256(dati);
  return piattaforma::Crittografia::esadecimale(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
}

// Errors are ignored on purpose: scarica also calls this on paths that may no longer exist.
void togliGrigio(const fs::path& p) {
  std::error_code e;
  fs::remove(p, e);
}

// A folder that already exists is not an error, which lets an interrupted download start again in
// it.
void creaCartellaGrigio(const fs::path& p) {
  std::error_code e;
  fs::create_directories(p, e);
  if (e) throw fondamenta::ErroreFile(fondamenta::ErroreFile::Operazione::cartella, p, e.value());
}

}  // namespace

ModelloGrigio::Errore ModelloGrigio::Errore::file(std::string percorso) {
  return Errore(Caso::file, "Il file " + percorso + " non è arrivato intero.");
}
ModelloGrigio::Errore ModelloGrigio::Errore::elenco() {
  return Errore(Caso::elenco, "Il modello delle frasi veloci non si può verificare.");
}
ModelloGrigio::Errore ModelloGrigio::Errore::spazio() {
  return Errore(Caso::spazio, "Non c'è abbastanza spazio sul disco per il modello delle frasi veloci.");
}

// nlohmann finds this function through the namespace of Voce, so it has to stay in nucleo. The key
// names are those of the downloaded list.
void from_json(const nlohmann::json& j, ModelloGrigio::Voce& v) {
  using fondamenta::Json;
  v.percorso = Json::campo<std::string>(j, "percorso");
  v.byte = Json::campo<std::int64_t>(j, "byte");
  v.sha256 = Json::campo<std::string>(j, "sha256");
}

fs::path ModelloGrigio::cartellaPredefinita() {
  return fondamenta::Percorsi::datiApplicazione() / "modelli" / "grigio" / "nemotron-latin-560-1a41b75";
}

ModelloGrigio::ModelloGrigio(fs::path cartella, std::string indirizzo, std::string shaElenco, SpazioLibero spazio)
    : cartella_(std::move(cartella)),
      indirizzo_(std::move(indirizzo)),
      shaElenco_(std::move(shaElenco)),
      spazio_(std::move(spazio)) {}

// The memory limit is inclusive: 17179869184 bytes pass, one byte less does not.
bool ModelloGrigio::adatto(std::string_view architettura, std::int64_t memoria) {
  return architettura == "arm64" && memoria >= memoriaMinima;
}

bool ModelloGrigio::macAdatto() {
#if defined(__aarch64__) && defined(__APPLE__)
  // Physical pages times page size: 1048576 pages of 16384 bytes give 17179869184, just enough.
  const std::int64_t memoria = static_cast<std::int64_t>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGE_SIZE);
  return adatto("arm64", memoria);
#else
  // The arm64 branch assumes the other platform's neural engine: every Linux build,
  // aarch64 included, stays on the Intel road.
  return false;
#endif
}

// Looks at the marker alone and does not check the model files again. An error while looking
// counts as not installed.
bool ModelloGrigio::installato() const {
  std::error_code e;
  return fs::exists(cartella_ / ".completo", e);
}

void ModelloGrigio::elimina() const {
  std::error_code e;
  fs::remove_all(cartella_, e);
}

// Counts the blocks open to ordinary users (f_bavail), not those reserved for root. statvfs needs
// an existing path, so scarica creates the folder before asking.
std::optional<std::int64_t> ModelloGrigio::spazioDelVolume(const fs::path& cartella) {
  struct statvfs v {};
  if (statvfs(cartella.c_str(), &v) != 0) return std::nullopt;
  return static_cast<std::int64_t>(v.f_bavail) * static_cast<std::int64_t>(v.f_frsize);
}

fs::path ModelloGrigio::destinazione(const std::string& percorso) const {
  // The path comes from the list and must stay inside cartella_: joining an absolute path with "/"
  // would replace cartella_ altogether, and ".." would climb out of it.
  if (!percorso.empty() && percorso.front() == '/') throw Errore::elenco();
  std::size_t da = 0;
  // Checks one part at a time: "a/b.bin" gives "a" and "b.bin" and passes, while "a//b", "a/" and
  // an empty path each give an empty part and throw.
  for (;;) {
    const auto fine = percorso.find('/', da);
    const auto parte = percorso.substr(da, fine == std::string::npos ? std::string::npos : fine - da);
    if (parte.empty() || parte == "." || parte == "..") throw Errore::elenco();
    if (fine == std::string::npos) break;
    da = fine + 1;
  }
  return cartella_ / percorso;
}

bool ModelloGrigio::verifica(const fs::path& file, std::int64_t byte, const std::string& sha256) {
  std::error_code e;
  // The size is compared first because it is cheap; a file of the wrong length is rejected without
  // being hashed.
  const auto dimensione = fs::file_size(file, e);
  if (e || static_cast<std::int64_t>(dimensione) != byte) return false;
  try {
    // An empty file is hashed without mapping it, since mmap refuses a length of zero.
    if (dimensione == 0) return shaGrigio({}) == sha256;
    auto mappa = sonetrakit::MappedBytes::map(file);
    return shaGrigio(std::string_view(reinterpret_cast<const char*>(mappa->data()), mappa->size())) == sha256;
  } catch (const std::exception&) {
    // A file that cannot be mapped counts as not matching, so scarica fetches it again instead of
    // failing here.
    return false;
  }
}

std::string ModelloGrigio::unisciPezzi(const std::vector<std::string>& pezzi) {
  std::string unito;
  for (const auto& p : pezzi)
    if (p.empty() || p.front() != '<') unito += p;
  static const std::string kInizioParola = "\u2581";
  // The mark is replaced by one byte, so the search goes on at the byte right after the new space.
  for (auto at = unito.find(kInizioParola); at != std::string::npos; at = unito.find(kInizioParola, at + 1))
    unito.replace(at, kInizioParola.size(), " ");
  const auto spazi = " \t\r\n\v\f";
  const auto a = unito.find_first_not_of(spazi);
  if (a == std::string::npos) return {};
  return unito.substr(a, unito.find_last_not_of(spazi) - a + 1);
}

Compito<void> ModelloGrigio::scarica(std::shared_ptr<ClienteModelli> cliente,
                                     std::function<void(double)> avanzamento) const {
  // The coroutine works on its own copy, so after a wait it does not depend on the original object
  // still being there.
  const ModelloGrigio io = *this;
  if (io.installato()) co_return;
  // Addresses are made by plain concatenation, so indirizzo_ has to end with its own separator.
  auto richiesta = cliente->dati(io.indirizzo_ + "elenco.json");
  const std::string elenco = co_await std::move(richiesta);
  // Checked before parsing: the paths, sizes and digests used below are those of the one list that
  // the fixed digest names.
  if (shaGrigio(elenco) != io.shaElenco_) throw Errore::elenco();
  const auto voci = fondamenta::Json::decodifica<std::vector<Voce>>(fondamenta::Json::analizza(elenco));
  std::int64_t totale = 0;
  for (const auto& v : voci) totale += v.byte;
  creaCartellaGrigio(io.cartella_);
  // The full total is asked for even when some files are already in place: a list of 600000000
  // bytes needs 2600000000 free. An unknown amount of space skips the check.
  if (auto libero = io.spazio_ ? io.spazio_(io.cartella_) : std::nullopt; libero && *libero < totale + margineSpazio)
    throw Errore::spazio();
  std::int64_t fatto = 0;
  // Progress is weighted by bytes: after the first of two files of 300 and 100 bytes it is 0.75,
  // then 1.
  auto avanza = [&](std::int64_t byte) {
    fatto += byte;
    if (avanzamento) avanzamento(static_cast<double>(fatto) / static_cast<double>(totale));
  };
  for (const auto& v : voci) {
    fondamenta::verificaAnnullamento();
    const auto dest = io.destinazione(v.percorso);
    // This is how a download resumes: a file already in place and intact is counted and not
    // fetched again.
    if (verifica(dest, v.byte, v.sha256)) {
      avanza(v.byte);
      continue;
    }
    creaCartellaGrigio(dest.parent_path());
    auto trasferimento = cliente->scarica(io.indirizzo_ + v.percorso);
    const fs::path provvisorio = co_await std::move(trasferimento);
    // Checked while still in its temporary place, so a damaged download does not replace what is
    // at dest.
    if (!verifica(provvisorio, v.byte, v.sha256)) {
      togliGrigio(provvisorio);
      throw Errore::file(v.percorso);
    }
    togliGrigio(dest);
    std::error_code e;
    fs::rename(provvisorio, dest, e);
    if (e) {
      // Another volume: copy, then drop the temporary file.
      std::error_code c;
      fs::copy_file(provvisorio, dest, fs::copy_options::overwrite_existing, c);
      togliGrigio(provvisorio);
      if (c) throw fondamenta::ErroreFile(fondamenta::ErroreFile::Operazione::spostamento, dest, c.value());
    }
    avanza(v.byte);
    togliGrigio(provvisorio);
  }
  // Must stay last: an exception or a cancellation above leaves the marker out, and the next call
  // goes through the files again.
  fondamenta::FileInScrittura(io.cartella_ / ".completo");
}

}  // namespace nucleo
