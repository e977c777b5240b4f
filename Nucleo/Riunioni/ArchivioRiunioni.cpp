/*
 * Holds the meetings' records and the folder list in memory as a mirror of the disk: the
 * constructor reads them once, and a save writes the file before it touches memory, so a failed
 * write leaves memory as it was. The coroutines hop onto coda_ and then call the helpers whose
 * names end in an underscore, which expect to be on it already and can be combined in one turn.
 * avvisa raises revisione_ and tells the observers which meeting changed. The path and probe
 * methods use none of that state and look at the file system directly, on the caller's thread.
 */
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Asincrono/Seriale.hpp"
#include "Fondamenta/ElencoJson.hpp"
#include "Fondamenta/FileAtomico.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Percorsi.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Motori/PCM16.hpp"
#include "Piattaforma/Registrazione/LeggiVideo.hpp"

namespace nucleo {

namespace fs = std::filesystem;
using cervello::CartellaRiunioni;
using cervello::CartellaTolta;
namespace Cartelle = cervello::CartelleRiunioni;
using fondamenta::Compito;
using fondamenta::ErroreFile;
using fondamenta::FileAtomico;

namespace {

const fondamenta::Registro& registroArchivioRiunioni() {
  static const fondamenta::Registro r("riunioni");
  return r;
}

constexpr const char* kNota = "nota.json";
constexpr const char* kCartelle = "cartelle.json";

// The record in a folder, or none when it cannot be read or decoded.
std::optional<cervello::Riunione> leggiNota(const fs::path& cartella) {
  try {
    auto dati = FileAtomico::leggiSePresente(cartella / kNota);
    if (!dati) return std::nullopt;
    return cervello::Riunione::daJSON(*dati);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Entries of a folder; none when it cannot be listed.
std::vector<fs::path> voci(const fs::path& cartella) {
  std::vector<fs::path> uscita;
  std::error_code e;
  fs::directory_iterator it(cartella, e);
  if (e) return uscita;
  for (fs::directory_iterator fine; it != fine; it.increment(e)) {
    // An error midway ends the listing but keeps the entries found until then.
    if (e) break;
    uscita.push_back(it->path());
  }
  return uscita;
}

// Looks at the entry itself and not at a link's target, so a dangling link is present. A path that
// cannot be examined counts as absent.
bool esiste(const fs::path& p) {
  std::error_code e;
  return fs::symlink_status(p, e).type() != fs::file_type::not_found && !e;
}

// Gives -1 for a path that cannot be examined and 0 for an empty file; the movie methods ask for
// more than 0, which excludes both.
std::int64_t dimensione(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

// The place of a screen movie among the meeting's: 1 for "schermo.mov", n for
// "schermo-<n>.mov" (n from 2, no leading zero); none for any other name.
std::optional<int> ordineFilmato(const std::string& nome) {
  if (nome == "schermo.mov") return 1;
  constexpr std::string_view prima = "schermo-", dopo = ".mov";
  // The length test leaves at least one character between prefix and suffix, which cifre.front()
  // relies on.
  if (nome.size() <= prima.size() + dopo.size() || !nome.starts_with(prima) || !nome.ends_with(dopo)) return std::nullopt;
  const auto cifre = std::string_view(nome).substr(prima.size(), nome.size() - prima.size() - dopo.size());
  // Six digits at most keep n well within an int. "schermo-12.mov" gives 12, while
  // "schermo-02.mov" gives none, so no two names share a place.
  if (cifre.size() > 6 || cifre.front() == '0') return std::nullopt;
  int n = 0;
  for (char c : cifre) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  // Place 1 belongs to "schermo.mov", so "schermo-1.mov" is not accepted.
  if (n < 2) return std::nullopt;
  return n;
}

// Every screen movie of a meeting's folder, empty ones too, by their place.
std::vector<std::pair<int, fs::path>> filmatiNellaCartella(const fs::path& cartella) {
  std::vector<std::pair<int, fs::path>> uscita;
  for (const auto& p : voci(cartella))
    if (auto n = ordineFilmato(p.filename().string())) uscita.emplace_back(*n, p);
  // Sorted by number, so 2 comes before 10, which sorting by name would reverse.
  std::sort(uscita.begin(), uscita.end());
  return uscita;
}

void creaCartelle(const fs::path& p, mode_t permessi) { FileAtomico::creaCartella(p, permessi); }

// rename does not cross file systems: there it fails with EXDEV, and the caller gets the error
// instead of a copy.
void sposta(const fs::path& da, const fs::path& a) {
  if (::rename(da.c_str(), a.c_str()) != 0) throw ErroreFile(ErroreFile::Operazione::spostamento, da, errno);
}

void rimuoviTutto(const fs::path& p) {
  std::error_code e;
  fs::remove_all(p, e);
  if (e) throw ErroreFile(ErroreFile::Operazione::scrittura, p, e.value());
}

}  // namespace

// The base is built first, so n is still whole when the message uses it and is moved into nome_
// only afterwards. fmt::runtime is needed because the translated format is not known at compile
// time.
ArchivioRiunioni::ErroreCartella::ErroreCartella(Caso c, std::string n)
    : fondamenta::Errore(c == Caso::nomeVuoto
                             ? fondamenta::tr("Scrivi un nome per la cartella.")
                             : fmt::format(fmt::runtime(fondamenta::tr("C'è già una cartella «{}».")), n)),
      caso_(c),
      nome_(std::move(n)) {}

fs::path ArchivioRiunioni::cartellaPredefinita() { return fondamenta::Percorsi::datiApplicazione() / "riunioni"; }

std::shared_ptr<ArchivioRiunioni> ArchivioRiunioni::apri(Percorso cartella, Compressore compressore) {
  return std::shared_ptr<ArchivioRiunioni>(new ArchivioRiunioni(std::move(cartella), std::move(compressore)));
}

ArchivioRiunioni::ArchivioRiunioni(Percorso cartella, Compressore compressore)
    : cartella_(std::move(cartella)),
      compressore_(std::move(compressore)),
      coda_(std::make_unique<fondamenta::Seriale>("velanto.riunioni")),
      codaCompressione_(std::make_unique<fondamenta::Seriale>("velanto.comprimi")) {
  // The temporaries of writes a killed run cut short stay for good otherwise.
  FileAtomico::togliProvvisori(cartella_ / kCartelle);
  // Records are keyed by the id inside the note, not by the folder's name. An entry without a
  // readable note is skipped and stays on disk.
  for (const auto& voce : voci(cartella_)) {
    FileAtomico::togliProvvisori(voce / kNota);
    if (auto r = leggiNota(voce)) riunioni_[r->id] = std::move(*r);
  }
  try {
    // An unreadable folder list leaves the archive without folders, but the meetings loaded above
    // are kept.
    if (auto dati = FileAtomico::leggiSePresente(cartella_ / kCartelle))
      elencoCartelle_ = fondamenta::ElencoJson::leggi<CartellaRiunioni>(*dati).voci;
  } catch (const std::exception&) {
    elencoCartelle_.clear();
  }
}

ArchivioRiunioni::~ArchivioRiunioni() = default;

// ---- records ----

std::vector<cervello::Riunione> ArchivioRiunioni::tutte_() const {
  std::vector<Riunione> uscita;
  uscita.reserve(riunioni_.size());
  for (const auto& [id, r] : riunioni_) uscita.push_back(r);
  std::sort(uscita.begin(), uscita.end(), [](const Riunione& x, const Riunione& y) { return x.inizio > y.inizio; });
  return uscita;
}

Compito<std::vector<cervello::Riunione>> ArchivioRiunioni::tutte() {
  auto io = shared_from_this();
  co_await fondamenta::passaA(*coda_);
  co_return io->tutte_();
}

// The caller hands back the revision it last saw; if nothing has changed it gets the revision
// alone, without the list. An empty `nota` equals no revision, so a first call gets the list. Both
// values are taken in one turn on the queue and so belong together.
Compito<ArchivioRiunioni::Elenco> ArchivioRiunioni::tutteDopo(std::optional<std::uint64_t> nota) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(*coda_);
  Elenco uscita{io->revisione_, std::nullopt};
  if (nota != io->revisione_) uscita.riunioni = io->tutte_();
  co_return uscita;
}

Compito<std::optional<cervello::Riunione>> ArchivioRiunioni::riunione(Uuid id) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(*coda_);
  auto it = io->riunioni_.find(id);
  if (it == io->riunioni_.end()) co_return std::nullopt;
  co_return it->second;
}

// Disk, then memory, then observers: a write that throws leaves the old record in place and tells
// nobody.
void ArchivioRiunioni::salva_(const Riunione& r) {
  const auto dati = r.datiJSON();
  // Atomic: a temporary beside the target, fsync, rename; the folder must exist.
  FileAtomico::scrivi(cartellaRiunione(r.id) / kNota, dati, {.permessi = 0600, .creaCartella = false});
  riunioni_[r.id] = r;
  avvisa(r.id);
}

Compito<void> ArchivioRiunioni::salva(Riunione r) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(*coda_);
  io->salva_(r);
}

Compito<void> ArchivioRiunioni::crea(Riunione r) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(*coda_);
  // salva_ does not create the meeting's folder, so it has to be there first.
  creaCartelle(io->cartellaRiunione(r.id), 0700);
  io->salva_(r);
}

// The change works on a copy. If the copy ends up equal to the record, nothing is written and no
// observer is told, so setting a value it already has costs nothing. An unknown id gives none.
std::optional<cervello::Riunione> ArchivioRiunioni::aggiorna_(const Uuid& id, const Cambio& cambio) {
  auto it = riunioni_.find(id);
  if (it == riunioni_.end()) return std::nullopt;
  Riunione copia = it->second;
  cambio(copia);
  if (copia == it->second) return copia;
  salva_(copia);
  return copia;
}

Compito<std::optional<cervello::Riunione>> ArchivioRiunioni::aggiorna(Uuid id, Cambio cambio) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(*coda_);
  // Reading, changing and saving happen in one turn on the queue, so two updates of the same
  // meeting cannot overwrite each other.
  co_return io->aggiorna_(id, cambio);
}

Compito<std::optional<cervello::Riunione>> ArchivioRiunioni::spostaFuori(Uuid id, Percorso destinazione) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(*coda_);
  auto it = io->riunioni_.find(id);
  if (it == io->riunioni_.end()) co_return std::nullopt;
  creaCartelle(destinazione.parent_path(), 0700);
  // rename does not replace a folder that has something in it, so an earlier destination is
  // removed first.
  if (esiste(destinazione)) rimuoviTutto(destinazione);
  // The move comes before the erase: if it throws, the record is still in memory and the folder
  // still in the archive.
  sposta(io->cartellaRiunione(id), destinazione);
  auto tolta = std::move(it->second);
  io->riunioni_.erase(it);
  io->avvisa(id);
  co_return tolta;
}

// The reverse of spostaFuori. It gives none, and leaves the outside folder where it is, when the
// note cannot be read, when the id is already held, or when a folder with that id exists on disk
// even without a record in memory.
Compito<std::optional<cervello::Riunione>> ArchivioRiunioni::accogli(Percorso esterna) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(*coda_);
  auto r = leggiNota(esterna);
  if (!r) co_return std::nullopt;
  if (io->riunioni_.count(r->id)) co_return std::nullopt;
  const auto destinazione = io->cartellaRiunione(r->id);
  if (esiste(destinazione)) co_return std::nullopt;
  std::error_code e;
  // The archive's own folder may not exist yet, and rename needs the destination's parent.
  fs::create_directories(io->cartella_, e);
  if (e) throw ErroreFile(ErroreFile::Operazione::cartella, io->cartella_, e.value());
  sposta(esterna, destinazione);
  io->riunioni_[r->id] = *r;
  io->avvisa(r->id);
  co_return r;
}

// An unknown id is not an error: a folder on disk without a record in memory is removed too, and
// the observers are told once the removal succeeds.
Compito<void> ArchivioRiunioni::elimina(Uuid id) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(*coda_);
  io->riunioni_.erase(id);
  const auto cartella = io->cartellaRiunione(id);
  if (esiste(cartella)) rimuoviTutto(cartella);
  io->avvisa(id);
}

void ArchivioRiunioni::eliminaPCM_(const Uuid& id) {
  for (auto c : cervello::tuttiCanali) {
    // Errors are dropped, so a raw file that is already gone does not matter.
    std::error_code e;
    fs::remove(filePCM(id, c), e);
  }
}

Compito<void> ArchivioRiunioni::eliminaPCM(Uuid id) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(*coda_);
  io->eliminaPCM_(id);
}

Compito<std::vector<fondamenta::Uuid>> ArchivioRiunioni::daComprimere() {
  auto io = shared_from_this();
  co_await fondamenta::passaA(*coda_);
  std::vector<Uuid> uscita;
  for (const auto& [id, r] : io->riunioni_) {
    if (r.stato != Riunione::Stato::riassunto && r.stato != Riunione::Stato::pronta) continue;
    if (!r.tieniAudio) continue;
    // A raw file still present marks the work as pending, so a compression that kept the PCM
    // leaves its meeting in this list.
    if (esiste(io->filePCM(id, Canale::io)) || esiste(io->filePCM(id, Canale::altri))) uscita.push_back(id);
  }
  co_return uscita;
}

// Gives false for an unknown meeting, for one without raw files and for a compression that failed;
// the failure is logged and not thrown.
Compito<bool> ArchivioRiunioni::comprimiAudio(Uuid id, bool togliPCM) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(*coda_);
  auto it = io->riunioni_.find(id);
  if (it == io->riunioni_.end()) co_return false;
  std::vector<std::pair<Percorso, double>> canali;
  bool qualcuno = false;
  for (auto c : cervello::tuttiCanali) {
    // A channel with no entry in ritardo gets a delay of 0. Both channels go into the list even
    // when only one file exists, and one is enough to go on.
    auto r = it->second.ritardo.find(std::string(cervello::nome(c)));
    canali.emplace_back(io->filePCM(id, c), r == it->second.ritardo.end() ? 0.0 : r->second);
    qualcuno = qualcuno || esiste(canali.back().first);
  }
  if (!qualcuno) co_return false;
  // The compression runs on its own queue; the archive serves other callers meanwhile.
  auto lavoro = fondamenta::avvia(
      *io->codaCompressione_,
      [compressore = io->compressore_, canali,
       destinazione = io->fileAudio(id)]() -> Compito<std::optional<std::string>> {
        // The job works on copies of the compressor and the paths, because the archive's state
        // belongs to another queue. Failures come back as the job's value, a text, and the same
        // way covers an absent compressor.
        if (!compressore) co_return std::string("compressione non disponibile");
        try {
          (void)compressore(canali, destinazione);
          co_return std::nullopt;
        } catch (...) {
          co_return fondamenta::descrizioneDi(std::current_exception());
        }
      },
      "comprimi audio riunione");
  // Other operations may change riunioni_ during this wait, so `it` may no longer be valid and the
  // lines below use only the id.
  auto errore = co_await lavoro.valore();
  if (errore) {
    registroArchivioRiunioni().errore("audio della riunione non compresso: {}", *errore);
    co_return false;
  }
  // A failed compression has already returned, so the raw files go only after a successful one.
  if (togliPCM) io->eliminaPCM_(id);
  co_return true;
}

Compito<void> ArchivioRiunioni::eliminaSchermo(Uuid id) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(*coda_);
  std::error_code e;
  // The loop below finds this file as well; removing it by name works even when the folder cannot
  // be listed.
  fs::remove(io->fileSchermo(id), e);
  for (const auto& [n, p] : filmatiNellaCartella(io->cartellaRiunione(id))) fs::remove(p, e);
  // Observers are told only if the record still named a screen recording, since aggiorna_ skips a
  // change that alters nothing.
  io->aggiorna_(id, [](Riunione& r) { r.schermo.reset(); });
}

Compito<int> ArchivioRiunioni::togliFilmatiVuoti(Uuid id) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(*coda_);
  int tolti = 0;
  for (const auto& [n, p] : filmatiNellaCartella(io->cartellaRiunione(id))) {
    // What decides is whether the file can be described as a video, not its size: a file with
    // bytes but no readable video goes too.
    if (piattaforma::ffmpeg::descriviVideo(p)) continue;
    std::error_code e;
    if (fs::remove(p, e)) ++tolti;
  }
  co_return tolti;
}

// ---- observers ----

fondamenta::Flusso<fondamenta::Uuid> ArchivioRiunioni::osserva() {
  auto [flusso, uscita] = fondamenta::creaFlusso<Uuid>(fondamenta::Politica::piuNuovi(64));
  const auto gettone = Uuid::casuale();
  // Weak, so an open stream does not keep the archive alive, and one that ends after the archive
  // is gone does nothing.
  std::weak_ptr<ArchivioRiunioni> debole = weak_from_this();
  uscita.allaTerminazione([debole, gettone](fondamenta::Terminazione) {
    auto io = debole.lock();
    if (!io) return;
    // Never inside the stream's lock: the removal is a job of the archive's own.
    io->coda_->accoda([debole, gettone] {
      if (auto io = debole.lock()) io->osservatori_.erase(gettone);
    });
  });
  // Registered before the stream is handed out, so a change made after this method returns reaches
  // the new observer.
  coda_->esegui([&, u = uscita] { osservatori_.emplace(gettone, u); });
  return std::move(flusso);
}

// revisione_ and osservatori_ belong to the queue, so a call from elsewhere queues itself again
// and returns at once. Every notice raises the revision by one, which makes tutteDopo send the
// list again.
void ArchivioRiunioni::avvisa(const Uuid& id) {
  if (!coda_->corrente()) {
    coda_->accoda([debole = weak_from_this(), id] {
      if (auto io = debole.lock()) io->avvisa(id);
    });
    return;
  }
  ++revisione_;
  for (const auto& [gettone, uscita] : osservatori_) (void)uscita.invia(id);
}

// ---- paths and probes ----

fs::path ArchivioRiunioni::cartellaRiunione(const Uuid& id) const { return cartella_ / id.testo(); }

fs::path ArchivioRiunioni::filePCM(const Uuid& id, Canale c) const {
  return cartellaRiunione(id) / (std::string(cervello::nome(c)) + ".pcm");
}

fs::path ArchivioRiunioni::fileAudio(const Uuid& id) const { return cartellaRiunione(id) / "audio.m4a"; }

fs::path ArchivioRiunioni::fileSchermo(const Uuid& id) const { return cartellaRiunione(id) / "schermo.mov"; }

std::optional<fs::path> ArchivioRiunioni::videoSchermo(const Uuid& id) const {
  auto p = fileSchermo(id);
  if (dimensione(p) > 0) return p;
  auto tutti = videiSchermo(id);
  if (tutti.empty()) return std::nullopt;
  return tutti.front();
}

std::vector<fs::path> ArchivioRiunioni::videiSchermo(const Uuid& id) const {
  std::vector<fs::path> uscita;
  for (auto& [n, p] : filmatiNellaCartella(cartellaRiunione(id)))
    if (dimensione(p) > 0) uscita.push_back(std::move(p));
  return uscita;
}

std::optional<fs::path> ArchivioRiunioni::filmatoSchermo(const Uuid& id, const std::string& nome) const {
  // Only a name in the movies' own form is joined to the path, so a name such as "../nota.json"
  // gives none and cannot lead out of the meeting's folder.
  if (!ordineFilmato(nome)) return std::nullopt;
  auto p = cartellaRiunione(id) / nome;
  if (dimensione(p) > 0) return p;
  return std::nullopt;
}

// While no movie has content, the name is schermo.mov again, even over an empty file. Otherwise it
// is one past the highest place, with empty files counted and gaps left open: schermo.mov and an
// empty schermo-3.mov give schermo-4.mov.
fs::path ArchivioRiunioni::nuovoFileSchermo(const Uuid& id) const {
  const auto tutti = filmatiNellaCartella(cartellaRiunione(id));
  const bool conFilmato =
      std::any_of(tutti.begin(), tutti.end(), [](const auto& f) { return dimensione(f.second) > 0; });
  if (!conFilmato) return fileSchermo(id);
  return cartellaRiunione(id) / fmt::format("schermo-{}.mov", tutti.back().first + 1);
}

std::optional<fs::path> ArchivioRiunioni::audioCompresso(const Uuid& id) const {
  auto p = fileAudio(id);
  if (esiste(p)) return p;
  return std::nullopt;
}

// Two bytes make a sample; an odd last byte is not counted, so 32001 bytes are 16000 samples. A
// missing file has 0.
std::int64_t ArchivioRiunioni::campioniNelFile(const Percorso& file) {
  const auto n = dimensione(file);
  return n < 0 ? 0 : n / 2;
}

std::int64_t ArchivioRiunioni::campioni(const Uuid& id, Canale c) const { return campioniNelFile(filePCM(id, c)); }

// Reads the samples from `da` up to but not including `a`; `da` must not be negative. From 16000
// to 32000 it asks for 32000 bytes starting at byte 32000.
std::vector<float> ArchivioRiunioni::leggiCampioni(const Uuid& id, Canale c, std::int64_t da, std::int64_t a) const {
  if (a <= da) return {};
  const auto p = filePCM(id, c);
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ErroreFile(ErroreFile::Operazione::lettura, p, errno);
  std::string byte(static_cast<std::size_t>(2 * (a - da)), '\0');
  std::size_t letti = 0;
  // pread may return less than asked or be interrupted by a signal, so it is repeated from where
  // it stopped.
  while (letti < byte.size()) {
    const auto n = ::pread(fd, byte.data() + letti, byte.size() - letti, static_cast<off_t>(2 * da + letti));
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved before close, which may change errno.
      const int e = errno;
      ::close(fd);
      throw ErroreFile(ErroreFile::Operazione::lettura, p, e);
    }
    // End of the file: a range that goes past it gives fewer samples instead of an error.
    if (n == 0) break;
    letti += static_cast<std::size_t>(n);
  }
  ::close(fd);
  byte.resize(letti);
  return pcm16InCampioni(byte);
}

// Reads the notes from the disk and not from an open archive's memory, and maps each meeting in
// the recording state to the length of its longer raw file.
std::map<fondamenta::Uuid, std::int64_t> ArchivioRiunioni::pcmInRegistrazione(const Percorso& cartella) {
  std::map<Uuid, std::int64_t> uscita;
  for (const auto& voce : voci(cartella)) {
    auto r = leggiNota(voce);
    if (!r || r->stato != Riunione::Stato::registrazione) continue;
    const auto io = campioniNelFile(voce / "io.pcm");
    const auto altri = campioniNelFile(voce / "altri.pcm");
    uscita[r->id] = std::max(io, altri);
  }
  return uscita;
}

// Compares two results of pcmInRegistrazione: a meeting going from 1000 to 1600 samples, or
// appearing only in the second, gives true. One that has vanished or kept its length does not
// count.
bool ArchivioRiunioni::registrazioneCresciuta(const std::map<Uuid, std::int64_t>& prima,
                                              const std::map<Uuid, std::int64_t>& dopo) {
  for (const auto& [id, n] : dopo) {
    auto it = prima.find(id);
    if (it == prima.end() || it->second < n) return true;
  }
  return false;
}

// ---- folders ----

void ArchivioRiunioni::salvaCartelle_(std::vector<CartellaRiunioni> elenco) {
  creaCartelle(cartella_, 0700);
  // Taken from the file before it is overwritten, so that what it yields goes back in beside the
  // new list.
  const auto resto = fondamenta::ElencoJson::daRiportare<CartellaRiunioni>(cartella_ / kCartelle);
  FileAtomico::scrivi(cartella_ / kCartelle, Cartelle::codificaElenco(elenco, resto), {.permessi = 0600});
  // Memory follows only after the write. No observer is told of a change to the list itself, only
  // of meetings saved along with it.
  elencoCartelle_ = std::move(elenco);
}

Compito<void> ArchivioRiunioni::salvaCartelle(std::vector<CartellaRiunioni> elenco) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(*coda_);
  io->salvaCartelle_(std::move(elenco));
}

Compito<std::vector<CartellaRiunioni>> ArchivioRiunioni::cartelle() {
  auto io = shared_from_this();
  co_await fondamenta::passaA(*coda_);
  co_return Cartelle::ordinate(io->elencoCartelle_);
}

Compito<CartellaRiunioni> ArchivioRiunioni::creaCartella(std::string nome, Riunione::Data creataIl) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(*coda_);
  auto pulito = Cartelle::nomeValido(nome);
  if (!pulito) throw ErroreCartella::nomeVuoto();
  // The cleaned name is the one compared and the one stored, so both checks see what the list will
  // hold.
  if (Cartelle::nomeUsato(*pulito, io->elencoCartelle_, std::nullopt)) throw ErroreCartella::doppione(*pulito);
  CartellaRiunioni nuova{Uuid::casuale(), *pulito, creataIl};
  // The change is made on a copy, so elencoCartelle_ keeps its content if the write throws;
  // renaming, removing and restoring do the same.
  auto elenco = io->elencoCartelle_;
  elenco.push_back(nuova);
  io->salvaCartelle_(std::move(elenco));
  co_return nuova;
}

Compito<void> ArchivioRiunioni::rinominaCartella(Uuid id, std::string nome) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(*coda_);
  auto elenco = io->elencoCartelle_;
  auto it = std::find_if(elenco.begin(), elenco.end(), [&](const CartellaRiunioni& c) { return c.id == id; });
  if (it == elenco.end()) co_return;
  auto pulito = Cartelle::nomeValido(nome);
  if (!pulito) throw ErroreCartella::nomeVuoto();
  // The folder's own id is passed along so that its present name does not count as a duplicate of
  // itself.
  if (Cartelle::nomeUsato(*pulito, elenco, id)) throw ErroreCartella::doppione(*pulito);
  it->nome = *pulito;
  io->salvaCartelle_(std::move(elenco));
}

// Takes a picture of the folder and its meetings without changing anything. It has to be asked for
// before eliminaCartella, which erases both, and is what ripristinaCartella needs to put them
// back.
Compito<std::optional<CartellaTolta>> ArchivioRiunioni::cartellaTolta(Uuid id) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(*coda_);
  const auto& elenco = io->elencoCartelle_;
  auto it = std::find_if(elenco.begin(), elenco.end(), [&](const CartellaRiunioni& c) { return c.id == id; });
  if (it == elenco.end()) co_return std::nullopt;
  std::vector<Uuid> dentro;
  for (const auto& [rid, r] : io->riunioni_)
    if (r.cartella == id) dentro.push_back(rid);
  // Ordered by the id's text, so the same content gives the same list.
  std::sort(dentro.begin(), dentro.end(), [](const Uuid& x, const Uuid& y) { return x.testo() < y.testo(); });
  co_return CartellaTolta{*it, std::move(dentro)};
}

Compito<void> ArchivioRiunioni::eliminaCartella(Uuid id) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(*coda_);
  auto elenco = io->elencoCartelle_;
  std::erase_if(elenco, [&](const CartellaRiunioni& c) { return c.id == id; });
  io->salvaCartelle_(std::move(elenco));
  // The ids are gathered first because salva_ assigns into riunioni_, which this loop is walking.
  std::vector<Uuid> dentro;
  for (const auto& [rid, r] : io->riunioni_)
    if (r.cartella == id) dentro.push_back(rid);
  for (const auto& rid : dentro) {
    auto r = io->riunioni_.at(rid);
    r.cartella.reset();
    io->salva_(r);
  }
}

// Puts a removed folder back under its old id, together with its meetings. A folder that is
// already there is not added twice, and a name taken meanwhile by another folder stops the restore
// before anything is written.
Compito<void> ArchivioRiunioni::ripristinaCartella(CartellaTolta tolta) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(*coda_);
  const auto& c = tolta.cartella;
  if (Cartelle::nomeUsato(c.nome, io->elencoCartelle_, c.id)) throw ErroreCartella::doppione(c.nome);
  const bool presente = std::any_of(io->elencoCartelle_.begin(), io->elencoCartelle_.end(),
                                    [&](const CartellaRiunioni& x) { return x.id == c.id; });
  if (!presente) {
    auto elenco = io->elencoCartelle_;
    elenco.push_back(c);
    io->salvaCartelle_(std::move(elenco));
  }
  // Built after the folder is back in the list, so its own id is among them.
  std::vector<Uuid> esistenti;
  for (const auto& x : io->elencoCartelle_) esistenti.push_back(x.id);
  for (const auto& rid : tolta.riunioni) {
    auto it = io->riunioni_.find(rid);
    if (it == io->riunioni_.end()) continue;
    const auto& attuale = it->second.cartella;
    // A meeting moved since then to a folder that still exists stays there. One with no folder, or
    // with the id of a folder that is gone, returns to this one.
    if (attuale && std::find(esistenti.begin(), esistenti.end(), *attuale) != esistenti.end()) continue;
    auto r = it->second;
    r.cartella = c.id;
    io->salva_(r);
  }
}

Compito<void> ArchivioRiunioni::mettiInCartella(Uuid riunione, std::optional<Uuid> cartella) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(*coda_);
  // A folder not in the list is ignored, so a record never gets an id without a folder from here.
  // An empty `cartella` passes and takes the meeting out of its folder.
  if (cartella && std::none_of(io->elencoCartelle_.begin(), io->elencoCartelle_.end(),
                               [&](const CartellaRiunioni& c) { return c.id == *cartella; }))
    co_return;
  io->aggiorna_(riunione, [cartella](Riunione& r) { r.cartella = cartella; });
}

}  // namespace nucleo
