/*
 * Writes, reads and sets aside whole files through a replaceable table of system calls, and turns
 * a failed call's errno into an Italian ErroreFile. A write fills a hidden temporary beside the
 * target and reaches the real name only by rename, so a reader opening the target finds the old
 * text or the new one, not a mixture. The table is shared by the process behind one mutex; an
 * operation takes its own reference first and keeps it to the end. Temporaries left by a killed
 * write are recognised by name alone, so scrivi and togliProvvisori must agree on its shape.
 */
#include "Fondamenta/FileAtomico.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <ctime>
#include <memory>
#include <mutex>
#include <utility>

#include "Fondamenta/Compilatore.hpp"
#include "Fondamenta/Registro.hpp"
#include "Fondamenta/Uuid.hpp"

namespace fondamenta {
namespace fs = std::filesystem;

namespace {

std::string motivo(int codice) {
  switch (codice) {
    case ENOSPC: return "spazio su disco esaurito";
    case EDQUOT: return "quota del disco superata";
    case EACCES:
    case EPERM: return "permesso negato";
    case ENOENT: return "file o cartella inesistente";
    case EROFS: return "disco di sola lettura";
    case EIO: return "errore di lettura o scrittura sul disco";
    case EISDIR: return "è una cartella";
    case ENOTDIR: return "una parte del percorso non è una cartella";
    case EEXIST: return "esiste già";
    case ENAMETOOLONG: return "nome troppo lungo";
    case EMFILE:
    case ENFILE: return "troppi file aperti";
    case ELOOP: return "troppi collegamenti simbolici";
    default: return fmt::format("errore di sistema {}", codice);
  }
}

std::string descrivi(ErroreFile::Operazione op, const fs::path& p, int codice) {
  const char* cosa = "";
  switch (op) {
    case ErroreFile::Operazione::lettura: cosa = "Impossibile leggere il file"; break;
    case ErroreFile::Operazione::scrittura: cosa = "Impossibile salvare il file"; break;
    case ErroreFile::Operazione::spostamento: cosa = "Impossibile spostare il file"; break;
    case ErroreFile::Operazione::cartella: cosa = "Impossibile creare la cartella"; break;
  }
  return fmt::format("{} «{}»: {}.", cosa, p.string(), motivo(codice));
}

std::mutex& mutexChiamate() {
  static std::mutex m;
  return m;
}

// Reached only with mutexChiamate() held, since installaChiamate swaps the pointer itself. Being a
// local static, it is built on first use, whatever the order in which other globals start.
std::shared_ptr<const ChiamateFile>& tabella() {
  static std::shared_ptr<const ChiamateFile> t = std::make_shared<const ChiamateFile>(ChiamateFile::diSistema());
  return t;
}

// Returns a counted reference, not a bare one: an operation already under way keeps its table
// alive even if another is installed meanwhile.
std::shared_ptr<const ChiamateFile> chiamate() {
  std::lock_guard lock(mutexChiamate());
  return tabella();
}

// Repeats a call that a signal interrupted before it did its work. Other failures come back at
// once, with errno still set for the caller to read.
int conRiprova(const std::function<int()>& f) {
  int r;
  do r = f();
  while (r < 0 && errno == EINTR);
  return r;
}

[[noreturn]] void fallisci(ErroreFile::Operazione op, const fs::path& p, int codice) {
  throw ErroreFile(op, p, codice);
}

}  // namespace

// The base is built first, so descrivi reads percorso before the member initialiser moves it away.
ErroreFile::ErroreFile(Operazione operazione, std::filesystem::path percorso, int codice)
    : Errore(descrivi(operazione, percorso, codice)),
      operazione_(operazione),
      percorso_(std::move(percorso)),
      codice_(codice) {}

ChiamateFile ChiamateFile::diSistema() {
  ChiamateFile c;
  c.apri = [](const char* p, int flags, mode_t modo) { return ::open(p, flags, modo); };
  c.scrivi = [](int fd, const void* b, size_t n) { return ::write(fd, b, n); };
  c.leggi = [](int fd, void* b, size_t n) { return ::read(fd, b, n); };
  c.sincronizza = [](int fd) { return ::fsync(fd); };
  c.cambiaPermessi = [](int fd, mode_t modo) { return ::fchmod(fd, modo); };
  c.chiudi = [](int fd) { return ::close(fd); };
  // The paths are resolved against the current folder, as plain rename does. Flags 0 replaces an
  // existing target, RENAME_NOREPLACE refuses with EEXIST.
  c.rinomina = [](const char* da, const char* a, unsigned flags) {
    return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, da, AT_FDCWD, a, flags));
  };
  c.elimina = [](const char* p) { return ::unlink(p); };
  return c;
}

ChiamateFile FileAtomico::installaChiamate(ChiamateFile nuove) {
  auto sostituta = std::make_shared<const ChiamateFile>(std::move(nuove));
  std::lock_guard lock(mutexChiamate());
  auto vecchie = std::exchange(tabella(), std::move(sostituta));
  return *vecchie;
}

void FileAtomico::creaCartella(const fs::path& cartella, mode_t permessi) {
  fs::path parziale;
  for (const auto& parte : cartella) {
    parziale /= parte;
    // The root needs no mkdir, and a trailing slash yields an empty last part: "/a/b/" is walked
    // as "/", "a", "b", "", and only "/a" and "/a/b" are created.
    if (parte == parziale.root_path() || parte.empty()) continue;
    if (::mkdir(parziale.c_str(), permessi) == 0) {
      ::chmod(parziale.c_str(), permessi);  // exact mode whatever the umask
      continue;
    }
    const int e = errno;
    struct stat st;
    // EEXIST is the normal case for a parent already there, or one another process has just made.
    // If a plain file holds the name, ENOTDIR is reported instead, because "already exists" would
    // mislead.
    if (e == EEXIST && ::stat(parziale.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    fallisci(ErroreFile::Operazione::cartella, parziale, e == EEXIST ? ENOTDIR : e);
  }
}

void FileAtomico::scrivi(const fs::path& percorso, std::string_view contenuto, Opzioni opzioni) {
  using Op = ErroreFile::Operazione;
  const auto c = chiamate();
  const fs::path cartella = percorso.has_parent_path() ? percorso.parent_path() : fs::path(".");
  if (opzioni.creaCartella) creaCartella(cartella, opzioni.permessiCartella);

  fs::path provvisorio;
  int fd = -1;
  // O_EXCL makes a name already in use fail with EEXIST, and only that earns another random name,
  // up to eight tries; a full disk or a denied permission ends the loop at once. For "a.json" the
  // name looks like ".a.json.0f3a9c12.tmp". It must stay in the target's folder, because rename
  // cannot cross file systems.
  for (int tentativo = 0; fd < 0 && tentativo < 8; ++tentativo) {
    FONDAMENTA_FALSO_WRESTRICT(provvisorio = cartella / ("." + percorso.filename().string() + "." +
                                                         Uuid::casuale().testo().substr(0, 8) + ".tmp"));
    fd = conRiprova(
        [&] { return c->apri(provvisorio.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, opzioni.permessi); });
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) fallisci(Op::scrittura, percorso, errno);

  // From here on every failure closes and removes the temporary before reporting.
  auto abbandona = [&](int codice, bool aperto) {
    // codice was copied from errno before this point, so closing and deleting cannot change the
    // reported cause.
    if (aperto) c->chiudi(fd);
    c->elimina(provvisorio.c_str());
    fallisci(Op::scrittura, percorso, codice);
  };

  // open reduces the requested mode by the umask; setting it again on the descriptor gives exactly
  // opzioni.permessi before any content is written.
  if (c->cambiaPermessi(fd, opzioni.permessi) != 0) abbandona(errno, true);
  std::size_t scritti = 0;
  while (scritti < contenuto.size()) {
    // write may take fewer bytes than asked: of 10 bytes it may accept 6, and the next round then
    // sends the 4 from offset 6.
    const ssize_t n = c->scrivi(fd, contenuto.data() + scritti, contenuto.size() - scritti);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) abbandona(errno, true);
    // No progress and no errno would repeat forever, so it is reported as an input/output error.
    if (n == 0) abbandona(EIO, true);
    scritti += static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the rename; otherwise a power cut could leave the new name
  // on an empty or partial file.
  if (conRiprova([&] { return c->sincronizza(fd); }) != 0) abbandona(errno, true);
  // A failed close still counts as a write failure, but Linux has already released the descriptor,
  // hence false: closing it again could hit one that another thread has just opened.
  if (c->chiudi(fd) != 0) abbandona(errno, false);
  if (c->rinomina(provvisorio.c_str(), percorso.c_str(), 0) != 0) abbandona(errno, false);

  // The new content is in place; a folder that cannot be synced only weakens
  // durability across a power cut, so it is logged rather than reported as a failure.
  const int dir = conRiprova([&] { return c->apri(cartella.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0); });
  if (dir < 0 || conRiprova([&] { return c->sincronizza(dir); }) != 0) {
    Registro("file").avviso("sincronizzazione della cartella non riuscita dopo il salvataggio: {}", motivo(errno));
  }
  if (dir >= 0) c->chiudi(dir);
}

std::optional<std::string> FileAtomico::leggiSePresente(const fs::path& percorso) {
  using Op = ErroreFile::Operazione;
  const auto c = chiamate();
  const int fd = conRiprova([&] { return c->apri(percorso.c_str(), O_RDONLY | O_CLOEXEC, 0); });
  if (fd < 0) {
    // Only absence gives nullopt, so a caller can start from defaults without mistaking a denied
    // permission for a new file. An existing empty file gives an empty string.
    if (errno == ENOENT) return std::nullopt;
    fallisci(Op::lettura, percorso, errno);
  }
  std::string testo;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = c->leggi(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because chiudi may overwrite errno.
      const int e = errno;
      c->chiudi(fd);
      fallisci(Op::lettura, percorso, e);
    }
    if (n == 0) break;
    testo.append(buffer, static_cast<std::size_t>(n));
  }
  c->chiudi(fd);
  return testo;
}

// For callers to whom the file is required: absence becomes an ErroreFile with ENOENT.
std::string FileAtomico::leggi(const fs::path& percorso) {
  if (auto t = leggiSePresente(percorso)) return std::move(*t);
  fallisci(ErroreFile::Operazione::lettura, percorso, ENOENT);
}

fs::path FileAtomico::spostaDaParte(const fs::path& percorso, std::chrono::system_clock::time_point quando) {
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(quando));
  std::tm tm{};
  gmtime_r(&t, &tm);
  char marca[32];
  std::strftime(marca, sizeof marca, "%Y%m%dT%H%M%SZ", &tm);
  const auto c = chiamate();
  const std::string base = percorso.string() + ".corrotto-" + marca;
  for (int n = 1; n < 1000; ++n) {
    // The first name has no counter, the next ones end in -2, -3 and so on to -999. The kernel
    // checks and renames in one step, so two processes cannot both take the same name.
    const fs::path destinazione = n == 1 ? fs::path(base) : fs::path(fmt::format("{}-{}", base, n));
    // Never replaces an earlier copy kept aside.
    if (c->rinomina(percorso.c_str(), destinazione.c_str(), RENAME_NOREPLACE) == 0) return destinazione;
    if (errno != EEXIST) fallisci(ErroreFile::Operazione::spostamento, percorso, errno);
  }
  fallisci(ErroreFile::Operazione::spostamento, percorso, EEXIST);
}

int FileAtomico::togliProvvisori(const fs::path& percorso) {
  const fs::path cartella = percorso.has_parent_path() ? percorso.parent_path() : fs::path(".");
  const std::string prima = "." + percorso.filename().string() + ".";
  const std::string_view dopo = ".tmp";
  const auto nostro = [&](const std::string& nome) {
    // The exact length comes first, so the loop below stays within the name. For "a.json" it is 8
    // + 8 + 4 = 20 characters; a user's ".a.json.old.tmp" has 15 and is kept.
    if (nome.size() != prima.size() + 8 + dopo.size() || !nome.starts_with(prima) || !nome.ends_with(dopo)) return false;
    for (std::size_t i = prima.size(); i < prima.size() + 8; ++i)
      if (!std::isxdigit(static_cast<unsigned char>(nome[i]))) return false;
    return true;
  };
  const auto c = chiamate();
  int tolti = 0;
  std::error_code e;
  // With the error_code forms a missing or unreadable folder ends the scan instead of throwing.
  for (fs::directory_iterator it(cartella, e), fine; !e && it != fine; it.increment(e)) {
    // Kept apart from e, so that one entry whose type cannot be read is skipped without stopping
    // the scan.
    std::error_code tipo;
    if (!nostro(it->path().filename().string()) || !it->is_regular_file(tipo)) continue;
    if (c->elimina(it->path().c_str()) == 0) ++tolti;
  }
  if (tolti > 0) Registro("file").notice("{} salvataggi interrotti tolti accanto a {}", tolti, percorso.filename().string());
  return tolti;
}

fs::path FileAtomico::spostaDaParte(const fs::path& percorso) {
  return spostaDaParte(percorso, std::chrono::system_clock::now());
}

}  // namespace fondamenta
