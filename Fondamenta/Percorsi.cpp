#include "Fondamenta/Percorsi.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Fondamenta/Errore.hpp"
#include "Fondamenta/FileAtomico.hpp"
#include "Fondamenta/Registro.hpp"

namespace fondamenta {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNome = "Velanto";

fs::path casa() {
  if (const char* h = std::getenv("HOME"); h && *h == '/') return h;
  std::vector<char> buffer(16384);
  passwd pw{};
  passwd* trovato = nullptr;
  if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &trovato) == 0 && trovato && trovato->pw_dir)
    return trovato->pw_dir;
  throw Errore("Impossibile trovare la cartella personale dell'utente.");
}

// The XDG rule: an unset, empty or relative value is ignored.
fs::path base(const char* variabile, const char* predefinita) {
  if (const char* v = std::getenv(variabile); v && *v == '/') return v;
  return casa() / predefinita;
}

fs::path creata(fs::path p) {
  FileAtomico::creaCartella(p, 0700);
  return p;
}

// The temporary files' folder: $TMPDIR when absolute, else /tmp.
fs::path baseTemporanea() {
  if (const char* v = std::getenv("TMPDIR"); v && *v == '/') return v;
  return "/tmp";
}

// A real folder (not a link) of this user.
bool nostra(const fs::path& p, struct stat& st) {
  // lstat: a symbolic link planted there by someone else is refused, not followed.
  return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid();
}

// The file in a stand-in folder that its owner holds locked (shared) for the
// whole run: the lock goes with the process however it ends, so a folder whose
// lock can be taken has no owner left.
constexpr const char* kVivo = "vivo";

// The fresh folders made for this run in place of a foreign one, by the usual
// name, with the descriptor holding each one's lock; removed at exit.
struct Sostituta {
  fs::path cartella;
  int vivo = -1;
};
struct Sostitute {
  std::mutex m;
  std::map<fs::path, Sostituta> cartelle;
};
Sostitute& sostitute() {
  // Never destroyed: the exit handler reads it.
  static auto* s = [] {
    auto* n = new Sostitute;
    std::atexit([] { Percorsi::togliSostitute(); });
    return n;
  }();
  return *s;
}

// Another user took the usual name first (in a shared /tmp anyone may): a fresh
// private folder for this run, the same one on every call.
fs::path sostituta(const fs::path& usuale) {
  auto& s = sostitute();
  std::lock_guard l(s.m);
  if (auto it = s.cartelle.find(usuale); it != s.cartelle.end()) {
    struct stat st;
    if (nostra(it->second.cartella, st) && (st.st_mode & 077) == 0) return it->second.cartella;
    if (it->second.vivo >= 0) ::close(it->second.vivo);
    s.cartelle.erase(it);
  }
  std::string modello = usuale.string() + "-XXXXXX";
  if (!::mkdtemp(modello.data())) {
    const int e = errno;
    throw Errore("La cartella temporanea «" + usuale.string() + "» è di un altro utente e non se ne può creare un'altra: " +
                 ErroreFile(ErroreFile::Operazione::cartella, modello, e).descrizione());
  }
  // Locked under another name, then renamed: whoever finds the lock file finds it
  // already held. Without it the folder only lacks the later clean-up.
  const fs::path nuovo = fs::path(modello) / "vivo.nuovo";
  int vivo = ::open(nuovo.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (vivo >= 0 && (::flock(vivo, LOCK_SH) != 0 || ::rename(nuovo.c_str(), (fs::path(modello) / kVivo).c_str()) != 0)) {
    ::close(vivo);
    ::unlink(nuovo.c_str());
    vivo = -1;
  }
  s.cartelle.emplace(usuale, Sostituta{modello, vivo});
  return modello;
}

fs::path cartellaTemporaneaPrivata(const fs::path& base = baseTemporanea()) {
  const fs::path p = base / ("velanto-" + std::to_string(getuid()));
  if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) throw ErroreFile(ErroreFile::Operazione::cartella, p, errno);
  struct stat st;
  if (!nostra(p, st)) return sostituta(p);
  if ((st.st_mode & 077) != 0 && ::chmod(p.c_str(), 0700) != 0)
    throw ErroreFile(ErroreFile::Operazione::cartella, p, errno);
  return p;
}

bool contenuto(const fs::path& cartella, const fs::path& p) {
  auto c = cartella.begin();
  auto q = p.begin();
  for (; c != cartella.end(); ++c, ++q) {
    if (c->empty()) continue;  // trailing separator
    if (q == p.end() || *c != *q) return false;
  }
  return true;
}

}  // namespace

fs::path Percorsi::datiUtente() { return base("XDG_DATA_HOME", ".local/share"); }
fs::path Percorsi::datiApplicazione() { return creata(datiUtente() / kNome); }
fs::path Percorsi::cache() { return creata(base("XDG_CACHE_HOME", ".cache") / kNome); }
fs::path Percorsi::configurazione() { return creata(base("XDG_CONFIG_HOME", ".config") / kNome); }

fs::path Percorsi::esecuzione() {
  if (const char* v = std::getenv("XDG_RUNTIME_DIR"); v && *v == '/') return creata(fs::path(v) / "velanto");
  return cartellaTemporaneaPrivata();
}

fs::path Percorsi::esecuzioneInTmp() { return cartellaTemporaneaPrivata("/tmp"); }

bool Percorsi::staDentro(const fs::path& cartella, const fs::path& percorso) {
  std::error_code e1, e2;
  const auto c = fs::weakly_canonical(fs::absolute(cartella), e1);
  const auto p = fs::weakly_canonical(fs::absolute(percorso), e2);
  if (e1 || e2) return false;
  return contenuto(c, p);
}

fs::path Percorsi::dentro(const fs::path& cartella, std::string_view relativo) {
  const fs::path r(relativo);
  if (relativo.empty() || relativo.find('\0') != std::string_view::npos || r.is_absolute() || r.has_root_name())
    throw Errore("Percorso non valido: «" + std::string(relativo.substr(0, relativo.find('\0'))) + "».");
  fs::path risultato = (cartella / r).lexically_normal();
  if (!staDentro(cartella, risultato))
    throw Errore("Percorso non valido: «" + std::string(relativo) + "» esce dalla sua cartella.");
  return risultato;
}

void Percorsi::togliSostitute() {
  auto& s = sostitute();
  std::lock_guard l(s.m);
  std::error_code ec;
  for (auto& [usuale, fatta] : s.cartelle) {
    fs::remove_all(fatta.cartella, ec);
    if (fatta.vivo >= 0) ::close(fatta.vivo);
  }
  s.cartelle.clear();
}

namespace {

// The name mkdtemp gives a stand-in of ours: "velanto-<uid>-" and six characters.
bool nomeDiSostituta(const std::string& nome) {
  const std::string prima = "velanto-" + std::to_string(getuid()) + "-";
  if (nome.size() != prima.size() + 6 || !nome.starts_with(prima)) return false;
  for (std::size_t i = prima.size(); i < nome.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(nome[i]))) return false;
  return true;
}

// A folder made before stand-ins held a lock names its owners only by the
// speech service's "voce-<pid>" folders: abandoned when there is at least one
// and every one of them names a process that is gone (and nothing else is there).
bool senzaProprietariVecchia(int cartella) {
  const int copia = ::dup(cartella);
  DIR* d = copia >= 0 ? ::fdopendir(copia) : nullptr;
  if (!d) {
    if (copia >= 0) ::close(copia);
    return false;
  }
  int morti = 0;
  bool altro = false;
  while (const dirent* e = ::readdir(d)) {
    const std::string nome = e->d_name;
    if (nome == "." || nome == "..") continue;
    char* fine = nullptr;
    const long pid = nome.starts_with("voce-") ? std::strtol(nome.c_str() + 5, &fine, 10) : 0;
    if (pid > 0 && fine && *fine == 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) ++morti;
    else altro = true;
  }
  ::closedir(d);
  return morti > 0 && !altro;
}

}  // namespace

int Percorsi::togliSostituteAbbandonate() {
  const fs::path base = baseTemporanea();
  int tolte = 0;
  std::error_code e;
  for (fs::directory_iterator it(base, e), fine; !e && it != fine; it.increment(e)) {
    const auto nome = it->path().filename().string();
    struct stat st;
    // Ours as the folder in use is checked: a real folder of this user, closed to others.
    if (!nomeDiSostituta(nome) || !nostra(it->path(), st) || (st.st_mode & 077) != 0) continue;
    const int cartella = ::open(it->path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (cartella < 0) continue;
    struct stat aperta;
    bool abbandonata = false;
    int vivo = -1;
    if (::fstat(cartella, &aperta) == 0 && aperta.st_dev == st.st_dev && aperta.st_ino == st.st_ino) {
      vivo = ::openat(cartella, kVivo, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      struct stat sv;
      if (vivo >= 0)
        // Held by the owner while it runs; taken here, it stays held until the folder is gone.
        abbandonata = ::fstat(vivo, &sv) == 0 && S_ISREG(sv.st_mode) && sv.st_uid == getuid() &&
                      ::flock(vivo, LOCK_EX | LOCK_NB) == 0;
      else if (errno == ENOENT)
        abbandonata = senzaProprietariVecchia(cartella);
    }
    ::close(cartella);
    if (abbandonata) {
      std::error_code r;
      if (fs::remove_all(it->path(), r) > 0 && !r) ++tolte;
    }
    if (vivo >= 0) ::close(vivo);
  }
  if (tolte > 0) Registro("percorsi").notice("{} cartelle di esecuzione lasciate da processi finiti tolte", tolte);
  return tolte;
}

}  // namespace fondamenta
