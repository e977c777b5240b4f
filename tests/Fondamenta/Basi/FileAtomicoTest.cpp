/*
 * Checks that a file is replaced whole or not at all. Faults are injected by copying the system's
 * table of calls, replacing an entry and installing the copy for a scope; the results are then
 * examined through the folder's entries and the file's content. The remaining tests cover
 * interrupted and short writes, the wording of read errors, and moving a damaged file aside
 * without losing an earlier one.
 */
#include "Fondamenta/FileAtomico.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <memory>

#include "CartellaProvvisoria.hpp"
#include "Fondamenta/Registro.hpp"

using namespace fondamenta;
using prova_basi::CartellaProvvisoria;

namespace {

mode_t modo(const std::filesystem::path& p) {
  struct stat st;
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  // The mask keeps the setuid, setgid and sticky bits too, so an unexpected one would make the
  // comparison fail.
  return st.st_mode & 07777;
}

void scriviSemplice(const std::filesystem::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

struct Guasto {
  const char* nome;
  int codice;
  std::function<void(ChiamateFile&)> installa;
};

// Fails the n-th call (1-based) of a wrapped entry with `codice`.
template <class F>
F fallisciAllaChiamata(F originale, int n, int codice) {
  // Held through a shared pointer so that copies of the returned callable, which std::function may
  // make, go on with the same count. With n = 2 the first call passes, the second fails, and the
  // third passes again.
  auto contatore = std::make_shared<int>(0);
  // Spelling out the return type turns the -1 into whatever the wrapped call returns, int or
  // ssize_t; otherwise the two returns could deduce different types.
  return [=](auto... a) -> decltype(originale(a...)) {
    if (++*contatore == n) {
      errno = codice;
      return -1;
    }
    return originale(a...);
  };
}

}  // namespace

TEST(FileAtomico, ScriveConIPermessiECreaLaCartella) {
  CartellaProvvisoria c;
  const auto file = *c / "sotto/dentro/dati.json";
  FileAtomico::Opzioni o;
  o.creaCartella = true;
  ::umask(022);
  FileAtomico::scrivi(file, "primo", o);
  FileAtomico::scrivi(file, "secondo", o);
  EXPECT_EQ(FileAtomico::leggi(file), "secondo");
  EXPECT_EQ(modo(file), 0600u);
  EXPECT_EQ(modo(*c / "sotto"), 0700u);
  EXPECT_EQ(modo(*c / "sotto/dentro"), 0700u);
  EXPECT_EQ(c.voci(), std::set<std::string>{"sotto"});

  // The file already exists with 0600, so this shows that the requested mode also applies when
  // replacing. A umask of 022 takes nothing from 0644.
  o.permessi = 0644;
  FileAtomico::scrivi(file, "terzo", o);
  EXPECT_EQ(modo(file), 0644u);
}

TEST(FileAtomico, OgniGuastoLasciaIlVecchioFileENessunProvvisorio) {
  const auto sistema = ChiamateFile::diSistema();
  // Each row holds a name for the trace, the code the exception must carry, and the change to the
  // table. A write that returns 0 sets no errno, so EIO in that row has to come from the writer
  // itself, which must also stop instead of looping.
  const std::vector<Guasto> guasti = {
      {"scrittura corta poi disco pieno", ENOSPC,
       [&](ChiamateFile& t) {
         auto n = std::make_shared<int>(0);
         t.scrivi = [=](int fd, const void* b, size_t len) -> ssize_t {
           if (++*n == 1) return sistema.scrivi(fd, b, len / 2);
           errno = ENOSPC;
           return -1;
         };
       }},
      {"disco pieno", ENOSPC, [&](ChiamateFile& t) { t.scrivi = fallisciAllaChiamata(sistema.scrivi, 1, ENOSPC); }},
      {"scrittura che non avanza", EIO,
       [&](ChiamateFile& t) { t.scrivi = [](int, const void*, size_t) -> ssize_t { return 0; }; }},
      {"fsync del file", EIO,
       [&](ChiamateFile& t) { t.sincronizza = fallisciAllaChiamata(sistema.sincronizza, 1, EIO); }},
      {"chiusura", EIO, [&](ChiamateFile& t) { t.chiudi = fallisciAllaChiamata(sistema.chiudi, 1, EIO); }},
      {"rinomina", EACCES, [&](ChiamateFile& t) { t.rinomina = fallisciAllaChiamata(sistema.rinomina, 1, EACCES); }},
      {"permessi", EPERM,
       [&](ChiamateFile& t) { t.cambiaPermessi = fallisciAllaChiamata(sistema.cambiaPermessi, 1, EPERM); }},
      {"creazione del provvisorio", EDQUOT,
       [&](ChiamateFile& t) { t.apri = fallisciAllaChiamata(sistema.apri, 1, EDQUOT); }},
  };
  // Different letters and lengths make a truncated or mixed file impossible to mistake for the old
  // one.
  const std::string vecchio(100000, 'v');
  const std::string nuovo(300000, 'n');
  for (const auto& g : guasti) {
    SCOPED_TRACE(g.nome);
    CartellaProvvisoria c;
    const auto file = c / "dati.json";
    scriviSemplice(file, vecchio);
    // A new copy for each fault, so that they do not pile up from one round to the next.
    auto tabella = sistema;
    g.installa(tabella);
    {
      ChiamateFileProvvisorie guasto(tabella);
      try {
        FileAtomico::scrivi(file, nuovo);
        ADD_FAILURE() << "nessun errore";
      } catch (const ErroreFile& e) {
        EXPECT_EQ(e.codice(), g.codice);
        EXPECT_EQ(e.operazione(), ErroreFile::Operazione::scrittura);
        EXPECT_NE(e.descrizione().find("Impossibile salvare il file"), std::string::npos);
      }
    }
    EXPECT_EQ(FileAtomico::leggi(file), vecchio);
    // An exact set of names: a temporary file left behind by any of the faults would show up here.
    EXPECT_EQ(c.voci(), std::set<std::string>{"dati.json"});
  }
}

TEST(FileAtomico, ScrittureCorteCheAvanzanoCompletanoIlFile) {
  CartellaProvvisoria c;
  auto t = ChiamateFile::diSistema();
  const auto sistema = t.scrivi;
  t.scrivi = [=](int fd, const void* b, size_t n) -> ssize_t {
    static int volta = 0;
    // Every third call is interrupted and the others take at most 7 bytes. The 51-byte text
    // therefore needs at least eight successful writes, with interruptions among them. The counter
    // is static because the lambda can't change what it captures by value.
    if (++volta % 3 == 0) {
      errno = EINTR;
      return -1;
    }
    return sistema(fd, b, std::min<size_t>(n, 7));
  };
  ChiamateFileProvvisorie corte(t);
  const std::string testo = "una frase più lunga di sette byte, scritta a pezzi";
  FileAtomico::scrivi(c / "f", testo);
  EXPECT_EQ(FileAtomico::leggi(c / "f"), testo);
}

TEST(FileAtomico, CartellaNonSincronizzataSiSegnalaMaIlFileESalvato) {
  CartellaProvvisoria c;
  scriviSemplice(c / "f", "vecchio");
  auto registro = std::make_shared<MemoriaRegistro>();
  auto precedente = installaDestinazioneRegistro(registro);
  auto t = ChiamateFile::diSistema();
  t.sincronizza = fallisciAllaChiamata(t.sincronizza, 2, EIO);  // the second fsync is the folder's
  {
    ChiamateFileProvvisorie guasto(t);
    // Must not throw: when the folder's fsync fails, the new content is already in place under its
    // final name. The failure goes to the log alone.
    FileAtomico::scrivi(c / "f", "nuovo");
  }
  installaDestinazioneRegistro(precedente);
  EXPECT_EQ(FileAtomico::leggi(c / "f"), "nuovo");
  EXPECT_EQ(c.voci(), std::set<std::string>{"f"});
  EXPECT_TRUE(registro->contiene("sincronizzazione della cartella"));
}

TEST(FileAtomico, LetturaConErroreChiaro) {
  CartellaProvvisoria c;
  EXPECT_EQ(FileAtomico::leggiSePresente(c / "assente"), std::nullopt);
  try {
    FileAtomico::leggi(c / "assente");
    ADD_FAILURE();
  } catch (const ErroreFile& e) {
    EXPECT_EQ(e.descrizione(),
              "Impossibile leggere il file «" + (c / "assente").string() + "»: file o cartella inesistente.");
  }
  // Absence is the one case answered with an empty optional. Something that exists but can't be
  // read, such as a folder or a file with a failing disk, is an error.
  EXPECT_THROW(FileAtomico::leggiSePresente(*c), ErroreFile);  // a folder

  auto t = ChiamateFile::diSistema();
  t.leggi = fallisciAllaChiamata(t.leggi, 1, EIO);
  scriviSemplice(c / "f", "x");
  ChiamateFileProvvisorie guasto(t);
  EXPECT_THROW(FileAtomico::leggiSePresente(c / "f"), ErroreFile);
}

TEST(FileAtomico, SpostaDaParteSenzaMaiSovrascrivere) {
  CartellaProvvisoria c;
  // A fixed instant makes both moves want the same name, ending in 20240501T093000Z. The second
  // must then take the suffix -2 instead of replacing the first.
  const auto quando =
      std::chrono::sys_days{std::chrono::year{2024} / 5 / 1} + std::chrono::hours{9} + std::chrono::minutes{30};
  scriviSemplice(c / "impostazioni.json", "uno");
  EXPECT_EQ(FileAtomico::spostaDaParte(c / "impostazioni.json", quando),
            c / "impostazioni.json.corrotto-20240501T093000Z");
  scriviSemplice(c / "impostazioni.json", "due");
  EXPECT_EQ(FileAtomico::spostaDaParte(c / "impostazioni.json", quando),
            c / "impostazioni.json.corrotto-20240501T093000Z-2");
  EXPECT_EQ(FileAtomico::leggi(c / "impostazioni.json.corrotto-20240501T093000Z"), "uno");
  EXPECT_EQ(FileAtomico::leggi(c / "impostazioni.json.corrotto-20240501T093000Z-2"), "due");
  EXPECT_THROW(FileAtomico::spostaDaParte(c / "assente", quando), ErroreFile);
}
