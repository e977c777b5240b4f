#include "Nucleo/Glossario/FileGlossario.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>

#include "Cervello/Formattazione/Snippet.hpp"
#include "Cervello/Glossario/Glossario.hpp"
#include "Cervello/Glossario/GlossarioPersonale.hpp"
#include "Cervello/Glossario/Importa.hpp"
#include "Fondamenta/FileAtomico.hpp"
#include "Nucleo/Glossario/GlossarioAppreso.hpp"
#include "Fondamenta/Testo/Utf8.hpp"

namespace nucleo {

namespace GlossarioLocale {
// Generated at build time from Nucleo/Glossario/glossario.json.
extern const std::string_view kIncorporato;
}  // namespace GlossarioLocale

namespace {
using cervello::VoceGlossario;
using fondamenta::FileAtomico;

// No file there, also when a folder on the way is a plain file.
std::optional<std::string> leggiSePresente(const std::filesystem::path& file) {
  try {
    return FileAtomico::leggiSePresente(file);
  } catch (const fondamenta::ErroreFile& e) {
    if (e.codice() == ENOTDIR) return std::nullopt;
    throw;
  }
}

std::filesystem::path fileAppreso(const std::filesystem::path& dati) { return GlossarioAppreso::file(dati); }

// A file the user chose, which may be anything: it is opened without blocking
// (a named pipe would wait for a writer for ever), must be a regular file (a
// device can be endless), and is read only up to the cap.
std::string leggiScelto(const std::filesystem::path& scelto) {
  using Op = fondamenta::ErroreFile::Operazione;
  const int fd = ::open(scelto.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw fondamenta::ErroreFile(Op::lettura, scelto, errno);
  struct Chiudi {
    int fd;
    ~Chiudi() { ::close(fd); }
  } chiudi{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw fondamenta::ErroreFile(Op::lettura, scelto, errno);
  if (!S_ISREG(st.st_mode)) throw fondamenta::Errore("Il file scelto non è un file ordinario.");
  const auto troppoGrande = [] {
    return fondamenta::Errore("Il file scelto è troppo grande: si importano file fino a " +
                              std::to_string(GlossarioPersonale::kMassimoByte / (1024 * 1024)) + " MB.");
  };
  if (static_cast<std::uint64_t>(st.st_size) > GlossarioPersonale::kMassimoByte) throw troppoGrande();
  std::string byte;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw fondamenta::ErroreFile(Op::lettura, scelto, errno);
    if (n == 0) break;
    byte.append(buffer, static_cast<std::size_t>(n));
    // A file that grows while it is read is held to the same cap.
    if (byte.size() > GlossarioPersonale::kMassimoByte) throw troppoGrande();
  }
  return byte;
}

// A PDF by its signature, a NUL, or control characters (tab, line breaks and
// form feed aside) past one byte in a hundred: a list someone keeps may carry a
// stray one, an image or a PDF's compressed streams carry them by the dozen, in
// any encoding. A PDF whose streams are not compressed has hardly any.
bool nonETesto(std::string_view byte) {
  if (byte.starts_with("%PDF-")) return true;
  if (byte.find('\0') != std::string_view::npos) return true;
  std::size_t controlli = 0;
  for (unsigned char c : byte)
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r') || c == 0x7F) ++controlli;
  return controlli * 100 > byte.size();
}
}  // namespace

std::filesystem::path cartellaGlossario(const std::filesystem::path& dati) { return dati / "glossario"; }

namespace GlossarioPersonale {

std::filesystem::path file(const std::filesystem::path& dati) {
  return cartellaGlossario(dati) / "glossario-personale.json";
}

namespace {

// The last bytes read from or written to a personal file and their entries: a
// file read again whose bytes are the same is not decoded again (thousands of
// entries decode in tens of milliseconds, their bytes compare in a fraction of
// one), so a page's change, the dictation's reading after it and every open
// page cost one decoding at most.
struct Ultima {
  std::mutex m;
  std::filesystem::path file;
  std::string dati;
  std::vector<VoceGlossario> voci;
};
Ultima& ultima() {
  static Ultima u;
  return u;
}

}  // namespace

std::vector<VoceGlossario> carica(const std::filesystem::path& file) {
  auto dati = leggiSePresente(file);
  if (!dati) return {};
  auto& u = ultima();
  {
    std::lock_guard l(u.m);
    if (u.file == file && u.dati == *dati) return u.voci;
  }
  auto voci = cervello::GlossarioPersonale::decodifica(*dati);
  std::lock_guard l(u.m);
  u.file = file;
  u.dati = std::move(*dati);
  u.voci = voci;
  return voci;
}

void salva(const std::vector<VoceGlossario>& voci, const std::filesystem::path& file) {
  FileAtomico::Opzioni opzioni;
  opzioni.creaCartella = true;
  auto dati = cervello::GlossarioPersonale::codifica(voci);
  FileAtomico::scrivi(file, dati, opzioni);
  // The entries read back from these bytes are these entries, unless a text
  // that is not UTF-8 was written with replacement characters.
  auto utf8 = [](const std::string& t) { return fondamenta::testo::eUtf8Valido(t); };
  const bool uguali = std::all_of(voci.begin(), voci.end(), [&](const VoceGlossario& v) {
    return utf8(v.termine) && utf8(v.categoria) && utf8(v.fonte) &&
           std::all_of(v.varianti.begin(), v.varianti.end(), utf8) &&
           (!v.variantiConMaiuscola ||
            std::all_of(v.variantiConMaiuscola->begin(), v.variantiConMaiuscola->end(), utf8));
  });
  auto& u = ultima();
  std::lock_guard l(u.m);
  u.file = uguali ? file : std::filesystem::path();
  u.dati = uguali ? std::move(dati) : std::string();
  u.voci = uguali ? voci : std::vector<VoceGlossario>();
}

std::vector<VoceGlossario> caricaUnito(const std::filesystem::path& dati, const std::filesystem::path& file) {
  auto base = GlossarioLocale::carica(GlossarioLocale::file(dati), fileAppreso(dati));
  return cervello::GlossarioPersonale::unisci(std::move(base), carica(file));
}

std::string leggiTesto(const std::filesystem::path& scelto) {
  auto byte = leggiScelto(scelto);
  if (nonETesto(byte)) throw fondamenta::Errore("Il file scelto non è un file di testo.");
  if (fondamenta::testo::eUtf8Valido(byte)) return byte;
  std::string testo;
  testo.reserve(byte.size() * 2);
  for (unsigned char c : byte) {
    if (c < 0x80) {
      testo += static_cast<char>(c);
    } else {
      testo += static_cast<char>(0xC0 | (c >> 6));
      testo += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return testo;
}

Importate importa(const std::filesystem::path& scelto, const std::filesystem::path& file) {
  auto esito = cervello::Importa::glossario(leggiTesto(scelto));
  if (!esito.voci.empty()) salva(cervello::GlossarioPersonale::unisci(carica(file), esito.voci), file);
  return {esito.voci.size(), esito.saltate, esito.oltreIlMassimo, esito.troppoLunghe};
}

std::string riepilogo(const Importate& i) {
  // Built by appending: GCC 12 at -O2 misreads a literal prefixed to a temporary string.
  std::string r;
  auto numero = [&r](std::size_t n, const char* uno, const char* tanti) {
    r += std::to_string(n);
    r += ' ';
    r += n == 1 ? uno : tanti;
  };
  if (i.voci == 1) {
    r = "Importato 1 termine";
  } else {
    r = "Importati ";
    numero(i.voci, "termine", "termini");
  }
  if (i.saltate > 0) {
    r += ", ";
    numero(static_cast<std::size_t>(i.saltate), "riga saltata", "righe saltate");
  }
  r += ".";
  if (i.troppoLunghe > 0) {
    r += ' ';
    numero(static_cast<std::size_t>(i.troppoLunghe), "termine tralasciato perché più lungo",
           "termini tralasciati perché più lunghi");
    r += " di ";
    r += std::to_string(cervello::Importa::kMassimoCaratteri);
    r += " caratteri.";
  }
  if (i.oltreIlMassimo > 0) {
    r += " Si importano al massimo ";
    r += std::to_string(cervello::Importa::kMassimoVoci);
    r += " termini per file: ";
    numero(static_cast<std::size_t>(i.oltreIlMassimo), "termine in più è stato tralasciato",
           "termini in più sono stati tralasciati");
    r += ".";
  }
  return r;
}

}  // namespace GlossarioPersonale

namespace GlossarioLocale {

std::filesystem::path file(const std::filesystem::path& dati) {
  return cartellaGlossario(dati) / "glossario-locale.json";
}

std::string_view datiIncorporati() { return kIncorporato.empty() ? std::string_view("[]") : kIncorporato; }

std::vector<VoceGlossario> incorporato() { return cervello::Glossario::decodifica(datiIncorporati(), std::nullopt); }

std::vector<VoceGlossario> carica(const std::filesystem::path& fileLocale,
                                  const std::optional<std::filesystem::path>& fileAppreso) {
  auto locale = leggiSePresente(fileLocale);
  // A damaged learnt file must never cost dictation its glossary.
  std::optional<std::string> appreso;
  if (fileAppreso) appreso = Condivisi::leggiCache(*fileAppreso);
  return cervello::Glossario::decodificaConAppreso(datiIncorporati(), locale, appreso);
}

}  // namespace GlossarioLocale

namespace Condivisi {

std::optional<std::string> leggiCache(const std::filesystem::path& file) {
  try {
    return FileAtomico::leggiSePresente(file);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::vector<VoceGlossario> termini(const std::filesystem::path& file) {
  return cervello::Condivisi::vociGlossario(cervello::Condivisi::decodificaTermini(leggiCache(file)));
}

std::vector<cervello::VoceSnippet> snippet(const std::filesystem::path& file) {
  return cervello::Condivisi::vociSnippet(cervello::Condivisi::decodificaSnippet(leggiCache(file)));
}

std::vector<cervello::ModelloRiassunto> modelli(const std::filesystem::path& file) {
  std::vector<cervello::ModelloRiassunto> r;
  for (const auto& m : cervello::Condivisi::decodificaModelli(leggiCache(file))) r.push_back(m.comeModelloRiassunto());
  return r;
}

}  // namespace Condivisi

namespace InvioStatistiche {

std::filesystem::path fileGlossarioTeam(const std::filesystem::path& dati) {
  return cartellaGlossario(dati) / "glossario-team.json";
}
std::filesystem::path fileSnippetTeam(const std::filesystem::path& dati) {
  return cartellaGlossario(dati) / "snippet-team.json";
}
std::filesystem::path fileModelliTeam(const std::filesystem::path& dati) {
  return cartellaGlossario(dati) / "modelli-team.json";
}

LetturaGlossario leggiGlossario(const std::filesystem::path& dati, const std::filesystem::path& filePersonale,
                                const std::filesystem::path& fileTeam) {
  LetturaGlossario l;
  try {
    l.personali = GlossarioPersonale::carica(filePersonale);
  } catch (...) {
    l.errorePersonali = std::current_exception();
  }
  try {
    l.appreso = GlossarioAppreso::carica(fileAppreso(dati));
  } catch (...) {
    l.erroreAppreso = std::current_exception();
  }
  try {
    auto base = cervello::Glossario::decodifica(GlossarioLocale::datiIncorporati(),
                                                leggiSePresente(GlossarioLocale::file(dati)));
    // A damaged learnt file must never cost dictation its glossary.
    if (!l.erroreAppreso)
      base = cervello::GlossarioAppreso::aggiungiImparate(std::move(base),
                                                          cervello::GlossarioAppreso::imparate(l.appreso.voci));
    if (l.errorePersonali) std::rethrow_exception(l.errorePersonali);
    l.unito = cervello::Condivisi::unisciGlossario(std::move(base), Condivisi::termini(fileTeam), l.personali);
  } catch (...) {
    l.erroreUnito = std::current_exception();
  }
  return l;
}

std::vector<VoceGlossario> glossarioUnito(const std::filesystem::path& dati, const std::filesystem::path& filePersonale,
                                          const std::filesystem::path& fileTeam) {
  auto l = leggiGlossario(dati, filePersonale, fileTeam);
  if (l.erroreUnito) std::rethrow_exception(l.erroreUnito);
  return std::move(l.unito);
}

LetturaSnippet leggiSnippet(const std::filesystem::path& filePersonale, const std::filesystem::path& fileTeam) {
  LetturaSnippet l;
  try {
    l.personali = cervello::Snippet::decodifica(leggiSePresente(filePersonale));
    l.uniti = cervello::Condivisi::unisciSnippet(Condivisi::snippet(fileTeam), l.personali);
  } catch (...) {
    l.errorePersonali = std::current_exception();
  }
  return l;
}

std::map<std::string, std::string> snippetUniti(const std::filesystem::path& filePersonale,
                                                const std::filesystem::path& fileTeam) {
  auto l = leggiSnippet(filePersonale, fileTeam);
  if (l.errorePersonali) std::rethrow_exception(l.errorePersonali);
  return std::move(l.uniti);
}

}  // namespace InvioStatistiche

}  // namespace nucleo
