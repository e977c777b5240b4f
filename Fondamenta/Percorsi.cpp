#include "Fondamenta/Percorsi.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Fondamenta/Errore.hpp"
#include "Fondamenta/FileAtomico.hpp"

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

// The fresh folders made for this run in place of a foreign one, by the usual
// name; removed at exit.
struct Sostitute {
  std::mutex m;
  std::map<fs::path, fs::path> cartelle;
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
    if (nostra(it->second, st) && (st.st_mode & 077) == 0) return it->second;
    s.cartelle.erase(it);
  }
  std::string modello = usuale.string() + "-XXXXXX";
  if (!::mkdtemp(modello.data())) {
    const int e = errno;
    throw Errore("La cartella temporanea «" + usuale.string() + "» è di un altro utente e non se ne può creare un'altra: " +
                 ErroreFile(ErroreFile::Operazione::cartella, modello, e).descrizione());
  }
  s.cartelle.emplace(usuale, modello);
  return modello;
}

fs::path cartellaTemporaneaPrivata() {
  const fs::path p = baseTemporanea() / ("velanto-" + std::to_string(getuid()));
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
  for (auto& [usuale, fatta] : s.cartelle) fs::remove_all(fatta, ec);
  s.cartelle.clear();
}

}  // namespace fondamenta
