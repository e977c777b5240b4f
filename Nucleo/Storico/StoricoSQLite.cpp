#include "Nucleo/Storico/StoricoSQLite.hpp"

#include "Fondamenta/Testo/Caratteri.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>
#include <tuple>

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Asincrono/Seriale.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Fondamenta/FileAtomico.hpp"
#include "Fondamenta/Json.hpp"
#include "Fondamenta/Percorsi.hpp"
#include "Fondamenta/Registro.hpp"

namespace nucleo {

namespace fs = std::filesystem;
using piattaforma::sqlite::ErroreSQLite;
using piattaforma::sqlite::Istruzione;
using Orologio = std::chrono::system_clock;

namespace {

double secondiDa1970(Orologio::time_point t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }
Orologio::time_point daSecondi1970(double s) {
  return Orologio::time_point(std::chrono::duration_cast<Orologio::duration>(std::chrono::duration<double>(s)));
}
double adesso() { return secondiDa1970(fondamenta::orologioParete().adesso()); }

std::string json(const std::vector<std::string>& v) { return nlohmann::json(v).dump(); }
std::string json(const TempiDettatura& t) {
  // NaN and infinities have no JSON form: refuse before anything is written.
  for (double x : {t.audio, t.avvioAudio, t.contesto, t.fermaAudio, t.trascrizione, t.formattazione, t.formattatore,
                   t.adatta, t.incolla, t.totale})
    if (!std::isfinite(x)) throw fondamenta::Errore("storico: tempi non finiti, la dettatura non si scrive");
  return nlohmann::json(t).dump();
}

std::vector<std::string> decodificaElenco(const std::string& testo) {
  nlohmann::json j;
  try {
    j = fondamenta::Json::analizza(testo);
  } catch (const fondamenta::ErroreJson&) {
    return {};
  }
  if (!j.is_array()) return {};
  std::vector<std::string> r;
  for (const auto& x : j) {
    if (!x.is_string()) return {};
    r.push_back(x.get<std::string>());
  }
  return r;
}

TempiDettatura decodificaTempi(const std::string& testo) {
  try {
    return fondamenta::Json::analizza(testo).get<TempiDettatura>();
  } catch (const std::exception&) {
    return {};
  }
}

VoceStorico voceDaRiga(const Istruzione& s) {
  auto c = [&](const char* nome) { return s.indice(nome); };
  VoceStorico v;
  v.id = s.intero(c("id"));
  v.data = daSecondi1970(s.reale(c("data")));
  if (!s.nulla(c("app"))) v.app = s.testo(c("app"));
  if (!s.nulla(c("programma"))) v.programma = s.testo(c("programma"));
  v.grezzo = s.testo(c("grezzo"));
  v.finale = s.testo(c("finale"));
  v.motoreTrascrizione = s.testo(c("motore_trascrizione"));
  v.motoreFormattazione = s.testo(c("motore_formattazione"));
  v.ripieghi = s.nulla(c("ripieghi")) ? std::vector<std::string>{} : decodificaElenco(s.testo(c("ripieghi")));
  v.note = s.nulla(c("note")) ? std::vector<std::string>{} : decodificaElenco(s.testo(c("note")));
  v.tempi = s.nulla(c("tempi")) ? TempiDettatura{} : decodificaTempi(s.testo(c("tempi")));
  v.esito = esitoIncollaDa(s.testo(c("esito"))).value_or(EsitoIncolla::incollato);
  if (!s.nulla(c("audio"))) v.fileAudio = s.testo(c("audio"));
  v.modo = cervello::da<cervello::ModoDettatura>(s.testo(c("modo"))).value_or(cervello::ModoDettatura::normale);
  return v;
}

RigaConteggio rigaDaConteggi(const Istruzione& s) {
  RigaConteggio r;
  r.giorno = s.testo(s.indice("giorno"));
  r.categoria = categoriaDa(s.testo(s.indice("categoria"))).value_or(CategoriaApp::altro);
  r.parole = s.intero(s.indice("parole"));
  r.dettature = s.intero(s.indice("dettature"));
  r.secondi = s.reale(s.indice("secondi"));
  r.correzioni = s.intero(s.indice("correzioni"));
  return r;
}

void scriviLE(std::string& b, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
std::uint32_t leggiLE(std::string_view b, std::size_t o, int n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[o + i])) << (8 * i);
  return v;
}

void creaCartellaAudio(const fs::path& p) { fondamenta::FileAtomico::creaCartella(p, 0700); }

constexpr const char* kCreaDettature =
    "CREATE TABLE IF NOT EXISTS dettature (\n"
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "  data REAL NOT NULL,\n"
    "  app TEXT,\n"
    "  grezzo TEXT NOT NULL,\n"
    "  finale TEXT NOT NULL,\n"
    "  motore_trascrizione TEXT NOT NULL,\n"
    "  motore_formattazione TEXT NOT NULL,\n"
    "  ripieghi TEXT NOT NULL,\n"
    "  note TEXT NOT NULL,\n"
    "  tempi TEXT NOT NULL,\n"
    "  latenza REAL NOT NULL,\n"
    "  durata_audio REAL NOT NULL,\n"
    "  esito TEXT NOT NULL,\n"
    "  audio TEXT\n"
    ");\n"
    "CREATE INDEX IF NOT EXISTS dettature_data ON dettature(data);";

// A trigram index of the searched texts, kept in step by triggers: a search finds
// its few candidates there instead of reading every row.
constexpr const char* kCreaTesto =
    "CREATE VIRTUAL TABLE IF NOT EXISTS dettature_testo USING fts5(finale, grezzo, app, content='dettature',\n"
    "  content_rowid='id', tokenize='trigram');\n"
    "CREATE TRIGGER IF NOT EXISTS dettature_testo_ai AFTER INSERT ON dettature BEGIN\n"
    "  INSERT INTO dettature_testo(rowid, finale, grezzo, app) VALUES (new.id, new.finale, new.grezzo, new.app);\n"
    "END;\n"
    "CREATE TRIGGER IF NOT EXISTS dettature_testo_ad AFTER DELETE ON dettature BEGIN\n"
    "  INSERT INTO dettature_testo(dettature_testo, rowid, finale, grezzo, app)\n"
    "    VALUES ('delete', old.id, old.finale, old.grezzo, old.app);\n"
    "END;\n"
    "CREATE TRIGGER IF NOT EXISTS dettature_testo_au AFTER UPDATE OF finale, grezzo, app ON dettature BEGIN\n"
    "  INSERT INTO dettature_testo(dettature_testo, rowid, finale, grezzo, app)\n"
    "    VALUES ('delete', old.id, old.finale, old.grezzo, old.app);\n"
    "  INSERT INTO dettature_testo(rowid, finale, grezzo, app) VALUES (new.id, new.finale, new.grezzo, new.app);\n"
    "END;\n"
    "INSERT INTO dettature_testo(dettature_testo) VALUES ('rebuild');";

// Past this many candidates the matches are dense: the date-ordered scan stops early.
constexpr std::int64_t kCandidatiTesto = 5000;

constexpr const char* kCreaConteggi =
    "CREATE TABLE IF NOT EXISTS conteggi (\n"
    "  giorno TEXT NOT NULL,\n"
    "  categoria TEXT NOT NULL,\n"
    "  parole INTEGER NOT NULL DEFAULT 0,\n"
    "  dettature INTEGER NOT NULL DEFAULT 0,\n"
    "  secondi REAL NOT NULL DEFAULT 0,\n"
    "  correzioni INTEGER NOT NULL DEFAULT 0,\n"
    "  aggiornato REAL NOT NULL,\n"
    "  inviato REAL,\n"
    "  PRIMARY KEY (giorno, categoria)\n"
    ");";

constexpr const char* kUpsert =
    "INSERT INTO conteggi (giorno, categoria, parole, dettature, secondi, correzioni, aggiornato)\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)\n"
    "ON CONFLICT(giorno, categoria) DO UPDATE SET parole = parole + ?3, dettature = dettature + ?4,\n"
    "    secondi = secondi + ?5, correzioni = correzioni + ?6, aggiornato = ?7";

}  // namespace

namespace {
const fondamenta::Registro& registroStorico() {
  static const fondamenta::Registro r("storico");
  return r;
}
}  // namespace

template <class F>
auto StoricoSQLite::sullaCoda(F f) {
  auto lavoro = [this, &f] {
    assicuraAperto();
    return f();
  };
  try {
    // From a job of its own (`inOrdine`, or one the destructor lets run, when
    // `coda_` is already let go): already in turn.
    if (fondamenta::esecutoreCorrente() == suaCoda_) return lavoro();
    return coda_->esegui(std::move(lavoro));
  } catch (const ErroreSQLite& e) {
    throw ErroreStorico::sql(e.messaggio(), e.danneggiato());
  }
}

fondamenta::Esecutore& StoricoSQLite::coda() { return *coda_; }

fs::path StoricoSQLite::cartellaPredefinita() { return fondamenta::Percorsi::datiApplicazione(); }

namespace {

constexpr std::string_view kIntestazione{"SQLite format 3\0", 16};

// The first `n` bytes of a file, opened without blocking (a FIFO in its place
// would hold the start for good): nullopt when it is missing or cannot be opened,
// which SQLite then reports. Anything other than a regular file is refused, as
// not a database to open or to move.
std::optional<std::string> inizioDi(const fs::path& file, std::size_t n) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw ErroreStorico::apertura("«" + file.filename().string() + "» non è un file regolare");
  }
  std::string letti(n, '\0');
  std::size_t fatti = 0;
  while (fatti < n) {
    const auto r = ::read(fd, letti.data() + fatti, n - fatti);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    fatti += static_cast<std::size_t>(r);
  }
  ::close(fd);
  letti.resize(fatti);
  return letti;
}

// The database and its journal files: each a regular file or nothing.
void soloFileRegolari(const fs::path& database) {
  for (const char* compagno : {"", "-wal", "-shm"}) inizioDi(database.string() + compagno, 0);
}

// The audio folder goes with the database, under the same mark so the pair stays
// together: the new database numbers its entries from 1 again, and each audio
// file is named after its entry. A folder that does not move stays, the new
// database numbering past its files.
void mettiDaParteLAudio(const fs::path& audio, const fs::path& database, const fs::path& spostato,
                        std::chrono::system_clock::time_point quando) {
  std::error_code e;
  if (!fs::exists(fs::symlink_status(audio, e))) return;
  const auto marca = spostato.string().substr(database.string().size());
  const fs::path accanto = audio.string() + marca;
  try {
    if (::renameat2(AT_FDCWD, audio.c_str(), AT_FDCWD, accanto.c_str(), RENAME_NOREPLACE) == 0) {
      registroStorico().notice("audio dello storico danneggiato spostato in {}", accanto.string());
      return;
    }
    if (errno != EEXIST) throw std::system_error(errno, std::generic_category(), audio.string());
    const auto altrove = fondamenta::FileAtomico::spostaDaParte(audio, quando);
    registroStorico().notice("audio dello storico danneggiato spostato in {}", altrove.string());
  } catch (const std::exception& x) {
    registroStorico().errore("audio dello storico danneggiato non spostato: {}", x.what());
  }
}

// Its journal files go first: a new database must never replay the old one's
// pages, and when the database itself does not move the next start tries again.
fs::path mettiDaParte(const fs::path& cartella) {
  const auto database = cartella / "storico.sqlite";
  const auto quando = fondamenta::orologioParete().adesso();
  for (const char* compagno : {"-wal", "-shm"}) {
    const fs::path file = database.string() + compagno;
    std::error_code e;
    if (fs::exists(file, e)) fondamenta::FileAtomico::spostaDaParte(file, quando);
  }
  auto spostato = fondamenta::FileAtomico::spostaDaParte(database, quando);
  registroStorico().notice("storico danneggiato spostato in {}", spostato.string());
  mettiDaParteLAudio(cartella / "storico-audio", database, spostato, quando);
  return spostato;
}

// The mark of a copy moved aside, ".corrotto-<YYYYMMDDTHHMMSSZ>[-n]" after its
// name: the second of the move, then a number for a later move in that second.
struct MarcaCopiaStorico {
  std::string testo;  // as in the name
  std::string quando;
  int n = 1;
};

std::optional<MarcaCopiaStorico> marcaCopia(std::string_view nome, std::string_view di) {
  const std::string prima = std::string(di) + ".corrotto-";
  if (!nome.starts_with(prima)) return std::nullopt;
  auto resto = nome.substr(prima.size());
  if (resto.size() < 16 || resto[8] != 'T' || resto[15] != 'Z') return std::nullopt;
  for (std::size_t i = 0; i < 15; ++i)
    if (i != 8 && !std::isdigit(static_cast<unsigned char>(resto[i]))) return std::nullopt;
  MarcaCopiaStorico m{std::string(resto), std::string(resto.substr(0, 16))};
  resto.remove_prefix(16);
  if (resto.empty()) return m;
  if (resto.front() != '-') return std::nullopt;
  resto.remove_prefix(1);
  const auto [fine, errore] = std::from_chars(resto.data(), resto.data() + resto.size(), m.n);
  if (errore != std::errc() || fine != resto.data() + resto.size() || m.n < 2) return std::nullopt;
  return m;
}

// A disk that damages the history at every start would add a copy each time:
// the newest databases moved aside stay, each with the journal and audio under
// its mark, and what is older goes. Newest by the second in the mark, then by
// the time of the move itself: a number freed by an earlier removal is taken
// again by a later move of the same second.
void togliCopieVecchie(const fs::path& cartella) {
  struct Copia {
    MarcaCopiaStorico marca;
    fs::path percorso;
    std::int64_t spostata = 0;  // ns: the change time a move sets
  };
  std::vector<Copia> database, compagni;
  std::error_code e;
  for (auto it = fs::directory_iterator(cartella, e); !e && it != fs::directory_iterator(); it.increment(e)) {
    const auto nome = it->path().filename().string();
    struct stat st {};
    const std::int64_t spostata =
        ::lstat(it->path().c_str(), &st) == 0 ? st.st_ctim.tv_sec * std::int64_t{1000000000} + st.st_ctim.tv_nsec : 0;
    if (auto m = marcaCopia(nome, "storico.sqlite")) database.push_back({*m, it->path(), spostata});
    for (const char* di : {"storico.sqlite-wal", "storico.sqlite-shm", "storico-audio"})
      if (auto m = marcaCopia(nome, di)) compagni.push_back({*m, it->path(), spostata});
  }
  if (database.size() <= static_cast<std::size_t>(StoricoSQLite::copieTenute)) return;
  std::sort(database.begin(), database.end(), [](const Copia& a, const Copia& b) {
    return std::tie(a.marca.quando, a.spostata, a.marca.n) > std::tie(b.marca.quando, b.spostata, b.marca.n);
  });
  std::set<std::string> tenute;
  for (int i = 0; i < StoricoSQLite::copieTenute; ++i) tenute.insert(database[i].marca.testo);
  const std::string piuVecchia = database[StoricoSQLite::copieTenute - 1].marca.quando;
  database.erase(database.begin(), database.begin() + StoricoSQLite::copieTenute);
  std::set<std::string> tolte;
  for (const auto& c : database) tolte.insert(c.marca.testo);
  // A journal or folder goes with its database; one whose database is gone
  // (moved aside alone) goes once it is older than every database kept.
  for (auto& c : compagni)
    if (!tenute.count(c.marca.testo) && (tolte.count(c.marca.testo) || c.marca.quando < piuVecchia))
      database.push_back(std::move(c));
  for (const auto& c : database) {
    std::error_code r;
    fs::remove_all(c.percorso, r);
    if (r)
      registroStorico().errore("copia vecchia dello storico danneggiato non tolta: {}: {}", c.percorso.string(),
                               r.message());
    else registroStorico().notice("copia vecchia dello storico danneggiato tolta: {}", c.percorso.string());
  }
}

// Past this an audio file's name is no entry of ours (the history numbers from 1,
// one a dictation, and the views hold ids as doubles, exact up to here): numbering
// past it would leave few or no numbers for new entries.
constexpr std::int64_t kUltimoNumeroAudio = (std::int64_t{1} << 53) - 1;

// The highest entry number among the audio files "<n>.wav" of a folder, up to
// kUltimoNumeroAudio; 0 for none.
std::int64_t ultimoNumeroAudio(const fs::path& audio) {
  std::int64_t ultimo = 0;
  std::error_code e;
  for (auto it = fs::directory_iterator(audio, e); !e && it != fs::directory_iterator(); it.increment(e)) {
    const auto& p = it->path();
    if (p.extension() != ".wav") continue;
    const auto radice = p.stem().string();
    std::int64_t n = 0;
    const auto [fine, errore] = std::from_chars(radice.data(), radice.data() + radice.size(), n);
    if (errore == std::errc() && fine == radice.data() + radice.size() && n <= kUltimoNumeroAudio)
      ultimo = std::max(ultimo, n);
  }
  return ultimo;
}

}  // namespace

StoricoSQLite::StoricoSQLite(fs::path cartella, Rinviata)
    : cartella_(std::move(cartella)), coda_(std::make_unique<fondamenta::Seriale>("velanto.storico")) {
  suaCoda_ = coda_.get();
}

StoricoSQLite::StoricoSQLite(fs::path cartella) : StoricoSQLite(std::move(cartella), Rinviata{}) {
  sullaCoda([] {});
}

std::shared_ptr<StoricoSQLite> StoricoSQLite::avvia(fs::path cartella) {
  std::shared_ptr<StoricoSQLite> s(new StoricoSQLite(std::move(cartella), Rinviata{}));
  s->allAvvio_ = true;
  s->coda_->accoda([io = s.get(), presente = std::weak_ptr<char>(s->presenza_)] {
    if (presente.expired()) return;
    try {
      io->assicuraAperto();
    } catch (const std::exception&) {
      // Kept for the operations, which throw it.
    }
  });
  return s;
}

std::optional<fs::path> StoricoSQLite::attendiApertura() {
  return sullaCoda([this] { return spostato_; });
}

void StoricoSQLite::assicuraAperto() {
  if (!aperturaFatta_) {
    aperturaFatta_ = true;
    {
      std::lock_guard l(interruzione_);
      inCorso_ = true;
    }
    try {
      if (allAvvio_) spostato_ = apriAllAvvio();
      else apriCartella();
    } catch (...) {
      erroreApertura_ = std::current_exception();
    }
    std::lock_guard l(interruzione_);
    inCorso_ = false;
  }
  if (erroreApertura_) std::rethrow_exception(erroreApertura_);
}

void StoricoSQLite::apriCartella() {
  std::error_code e;
  fs::create_directories(cartella_, e);
  if (e) throw fs::filesystem_error("storico: cartella non creata", cartella_, e);
  ::chmod(cartella_.c_str(), 0700);
  apriDatabase();
}

void StoricoSQLite::apriDatabase() {
  soloFileRegolari(fileDatabase());
  try {
    db_ = piattaforma::sqlite::Connessione::apri(fileDatabase().string());
  } catch (const ErroreSQLite& x) {
    throw ErroreStorico::apertura(x.messaggio());
  }
  ::chmod(fileDatabase().c_str(), 0600);
  {
    std::lock_guard l(interruzione_);
    if (chiudendo_) {
      db_.reset();
      throw ErroreStorico::apertura("l'app si sta chiudendo");
    }
    inApertura_ = &*db_;
  }
  std::exception_ptr errore;
  try {
    db().esegui("PRAGMA busy_timeout = 2000");
    // A page damaged past the first passes the header and the schema: only a
    // check of the pages finds it before the writes fail one by one.
    std::string esito;
    {
      auto s = db().prepara("PRAGMA quick_check(1)");
      while (s.passo()) esito = s.testo(0);
    }
    if (esito != "ok") throw ErroreStorico::sql("controllo delle pagine: " + esito, true);
    preparaSchema();
  } catch (const ErroreSQLite& x) {
    errore = std::make_exception_ptr(ErroreStorico::sql(x.messaggio(), x.danneggiato()));
  } catch (...) {
    errore = std::current_exception();
  }
  {
    std::lock_guard l(interruzione_);
    inApertura_ = nullptr;
  }
  if (errore) {
    db_.reset();
    std::rethrow_exception(errore);
  }
}

piattaforma::sqlite::Connessione& StoricoSQLite::db() {
  if (!db_) throw ErroreStorico::apertura("il database non è aperto");
  return *db_;
}

fondamenta::Sottoscrizione StoricoSQLite::osservaRifatto(std::function<void(const fs::path&)> f) {
  return rifatto_->collega(std::move(f));
}

void StoricoSQLite::rifai(const ErroreSQLite& causa) {
  registroStorico().errore("storico danneggiato: {}", causa.messaggio());
  db_.reset();
  auto spostato = mettiDaParte(cartella_);
  apriDatabase();
  if (!rifatto_->vuoto()) fondamenta::principale().accoda([s = rifatto_, spostato] { s->emetti(spostato); });
}

template <class F>
auto StoricoSQLite::scrivendo(F f) {
  try {
    return f();
  } catch (const ErroreSQLite& e) {
    if (!e.danneggiato()) throw;
    rifai(e);
  }
  return f();
}

template <class F>
auto StoricoSQLite::scriviSullaCoda(F f) {
  return sullaCoda([&] { return scrivendo(f); });
}

StoricoSQLite::Apertura StoricoSQLite::apri(const fs::path& cartella) {
  auto s = avvia(cartella);
  auto spostato = s->attendiApertura();
  return {std::move(s), std::move(spostato)};
}

std::optional<fs::path> StoricoSQLite::apriAllAvvio() {
  // Moved before SQLite opens it: closing a file that is no database, SQLite
  // deletes the journal files beside it. A missing or empty one becomes a new
  // database.
  const auto inizio = inizioDi(fileDatabase(), kIntestazione.size());
  const bool danneggiato = inizio && !inizio->empty() && *inizio != kIntestazione;
  std::optional<fs::path> spostato;
  if (danneggiato) {
    registroStorico().errore("storico danneggiato: non è un database SQLite");
    spostato = mettiDaParte(cartella_);
  } else {
    try {
      apriCartella();
    } catch (const ErroreStorico& e) {
      if (!e.danneggiato()) throw;
      registroStorico().errore("storico danneggiato: {}", e.descrizione());
      spostato = mettiDaParte(cartella_);
    }
  }
  if (spostato) apriCartella();
  togliCopieVecchie(cartella_);
  return spostato;
}

StoricoSQLite::~StoricoSQLite() {
  {
    std::lock_guard l(interruzione_);
    chiudendo_ = true;
    // A quit does not wait for a large history's check of its pages: the opening
    // stops at its next step, the check at once.
    if (inCorso_ || inApertura_) {
      registroStorico().notice("apertura dello storico interrotta: l'app si chiude");
      if (inApertura_) inApertura_->interrompi();
    }
  }
  // The jobs still queued run now, while everything they touch is here.
  coda_.reset();
}

void StoricoSQLite::preparaSchema() {
  db().esegui("PRAGMA journal_mode = WAL");
  int versione = 0;
  {
    auto s = db().prepara("PRAGMA user_version");
    while (s.passo()) versione = static_cast<int>(s.intero(0));
  }
  if (versione < versioneSchema) {
    if (versione <= 0) {
      db().esegui(kCreaDettature);
      // Audio files a new database finds beside it (of a history removed by hand,
      // or one moved aside without its folder) keep their numbers.
      if (const auto ultimo = ultimoNumeroAudio(cartellaAudio()); ultimo > 0) {
        for (const char* istruzione :
             {"INSERT INTO sqlite_sequence (name, seq) SELECT 'dettature', ?1 WHERE NOT EXISTS "
              "(SELECT 1 FROM sqlite_sequence WHERE name = 'dettature')",
              "UPDATE sqlite_sequence SET seq = ?1 WHERE name = 'dettature' AND seq < ?1"}) {
          auto s = db().prepara(istruzione);
          s.lega({ultimo});
          while (s.passo()) {}
        }
      }
    }
    if (versione <= 1) riempiConteggi();
    aggiungiColonna("modo", "TEXT NOT NULL DEFAULT 'normale'");
    // The program the text went to; the entries before it keep none.
    aggiungiColonna("programma", "TEXT");
    if (versione <= 3) {
      // Without FTS5 in the library the search reads every row, as before.
      try {
        db().esegui("SAVEPOINT testo");
        db().esegui(kCreaTesto);
        db().esegui("RELEASE testo");
      } catch (const ErroreSQLite&) {
        db().esegui("ROLLBACK TO testo");
        db().esegui("RELEASE testo");
      }
    }
    db().esegui("PRAGMA user_version = " + std::to_string(versioneSchema));
  }
  rimediaNumerazione();
  auto s = db().prepara("SELECT count(*) FROM sqlite_master WHERE name = 'dettature_testo'");
  while (s.passo()) haTesto_ = s.intero(0) > 0;
}

// A stray audio file's name could push the numbering to the top, where no entry
// fits any more and every dictation is lost: taken back past the entries and the
// audio files within reach, when no entry was numbered up there.
void StoricoSQLite::rimediaNumerazione() {
  std::int64_t seq = 0, ultimoId = 0;
  bool numerata = false;
  {
    auto s = db().prepara("SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_sequence'");
    while (s.passo()) numerata = s.intero(0) > 0;
  }
  if (!numerata) return;
  {
    auto s = db().prepara("SELECT seq FROM sqlite_sequence WHERE name = 'dettature'");
    while (s.passo()) seq = s.intero(0);
  }
  if (seq <= kUltimoNumeroAudio) return;
  {
    auto s = db().prepara("SELECT max(id) FROM dettature");
    while (s.passo()) ultimoId = s.nulla(0) ? 0 : s.intero(0);
  }
  if (ultimoId > kUltimoNumeroAudio) return;
  const auto nuovo = std::max(ultimoId, ultimoNumeroAudio(cartellaAudio()));
  auto s = db().prepara("UPDATE sqlite_sequence SET seq = ?1 WHERE name = 'dettature'");
  s.lega({nuovo});
  while (s.passo()) {}
  registroStorico().notice("numerazione dello storico riportata da {} a {}", seq, nuovo);
}

void StoricoSQLite::riempiConteggi() {
  db().esegui(kCreaConteggi);
  std::vector<Conteggio> conteggi;
  {
    auto s = db().prepara("SELECT data, app, finale, durata_audio FROM dettature");
    while (s.passo()) {
      Conteggio c;
      c.data = daSecondi1970(s.reale(0));
      std::optional<std::string> app;
      if (!s.nulla(1)) app = s.testo(1);
      c.categoria = classifica(app, std::nullopt);
      c.parole = Conteggio::contaParole(s.testo(2));
      c.secondi = s.reale(3);
      conteggi.push_back(std::move(c));
    }
  }
  for (const auto& c : conteggi) upsert_(RigaConteggio::giornoDi(c.data), c.categoria, c.parole, 1, c.secondi, 0);
}

void StoricoSQLite::aggiungiColonna(std::string_view nome, std::string_view definizione) {
  bool ha = false;
  {
    auto s = db().prepara("PRAGMA table_info(dettature)");
    while (s.passo()) ha = ha || s.testo(1) == nome;
  }
  if (!ha) db().esegui("ALTER TABLE dettature ADD COLUMN " + std::string(nome) + " " + std::string(definizione));
}

void StoricoSQLite::esegui_(const std::string& istruzione, const std::vector<Valore>& valori) {
  if (valori.empty()) {
    db().esegui(istruzione);
    cambi_.annuncia();
    return;
  }
  auto s = db().prepara(istruzione);
  s.lega(valori);
  while (s.passo()) {}
  cambi_.annuncia();
}

std::vector<VoceStorico> StoricoSQLite::leggiVoci_(const std::string& istruzione, const std::vector<Valore>& valori) {
  auto s = db().prepara(istruzione);
  s.lega(valori);
  std::vector<VoceStorico> r;
  while (s.passo()) r.push_back(voceDaRiga(s));
  return r;
}

std::vector<RigaConteggio> StoricoSQLite::leggiConteggi_(const std::string& istruzione,
                                                         const std::vector<Valore>& valori) {
  auto s = db().prepara(istruzione);
  s.lega(valori);
  std::vector<RigaConteggio> r;
  while (s.passo()) r.push_back(rigaDaConteggi(s));
  return r;
}

void StoricoSQLite::esegui(const std::string& istruzione, const std::vector<Valore>& valori) {
  scriviSullaCoda([&] { esegui_(istruzione, valori); });
}
std::vector<VoceStorico> StoricoSQLite::leggiVoci(const std::string& istruzione, const std::vector<Valore>& valori) {
  return sullaCoda([&] { return leggiVoci_(istruzione, valori); });
}
std::vector<RigaConteggio> StoricoSQLite::leggiConteggi(const std::string& istruzione,
                                                        const std::vector<Valore>& valori) {
  return sullaCoda([&] { return leggiConteggi_(istruzione, valori); });
}

// --- Entries and audio ---

std::string StoricoSQLite::datiWAV(const std::vector<float>& campioni, int frequenza) {
  auto n = static_cast<std::uint32_t>(campioni.size());
  std::string b;
  b.reserve(44 + 2 * campioni.size());
  b += "RIFF";
  scriviLE(b, 36 + 2 * n, 4);
  b += "WAVEfmt ";
  scriviLE(b, 16, 4);
  scriviLE(b, 1, 2);
  scriviLE(b, 1, 2);
  scriviLE(b, static_cast<std::uint32_t>(frequenza), 4);
  scriviLE(b, static_cast<std::uint32_t>(frequenza) * 2, 4);
  scriviLE(b, 2, 2);
  scriviLE(b, 16, 2);
  b += "data";
  scriviLE(b, 2 * n, 4);
  for (float x : campioni) {
    // Limited to -1…1, halves away from zero; NaN gives the top value.
    double v = std::isnan(x) ? 1.0 : std::clamp(static_cast<double>(x), -1.0, 1.0);
    auto s = static_cast<std::int16_t>(std::round(v * 32767.0));
    scriviLE(b, static_cast<std::uint16_t>(s), 2);
  }
  return b;
}

std::optional<std::vector<float>> StoricoSQLite::campioniWAV(std::string_view b, int frequenzaAttesa) {
  if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE") return std::nullopt;
  std::size_t o = 12;
  bool formatoValido = false;
  while (true) {
    if (o + 8 > b.size()) return std::nullopt;
    auto id = b.substr(o, 4);
    std::uint64_t dim = leggiLE(b, o + 4, 4);
    std::size_t inizio = o + 8;
    if (id == "fmt ") {
      if (dim < 16 || inizio + 16 > b.size()) return std::nullopt;
      if (leggiLE(b, inizio, 2) != 1 || leggiLE(b, inizio + 2, 2) != 1 ||
          leggiLE(b, inizio + 4, 4) != static_cast<std::uint32_t>(frequenzaAttesa) || leggiLE(b, inizio + 14, 2) != 16)
        return std::nullopt;
      formatoValido = true;
    } else if (id == "data") {
      if (!formatoValido) return std::nullopt;
      std::size_t fine = std::min<std::uint64_t>(inizio + dim, b.size());
      std::vector<float> c;
      c.reserve((fine - inizio) / 2);
      for (std::size_t i = inizio; i + 1 < fine; i += 2)
        c.push_back(static_cast<float>(static_cast<std::int16_t>(leggiLE(b, i, 2))) / 32767.0f);
      return c;
    }
    o = inizio + dim + (dim % 2);
  }
}

std::string StoricoSQLite::modelloRicerca(const std::string& testo) {
  std::string r = "%";
  for (char c : testo) {
    if (c == '\\') r += "\\\\";
    else if (c == '%') r += "\\%";
    else if (c == '_') r += "\\_";
    else r += c;
  }
  return r + "%";
}

VoceStorico StoricoSQLite::aggiungi_(VoceStorico voce, const std::optional<std::vector<float>>& campioni) {
  std::vector<Valore> valori{secondiDa1970(voce.data),
                             voce.app,
                             voce.grezzo,
                             voce.finale,
                             voce.motoreTrascrizione,
                             voce.motoreFormattazione,
                             json(voce.ripieghi),
                             json(voce.note),
                             json(voce.tempi),
                             voce.tempi.totale,
                             voce.tempi.audio,
                             std::string(nome(voce.esito)),
                             std::string(cervello::nome(voce.modo)),
                             voce.programma};
  esegui_(
      "INSERT INTO dettature (data, app, grezzo, finale, motore_trascrizione, motore_formattazione, ripieghi, note,\n"
      "                       tempi, latenza, durata_audio, esito, audio, modo, programma)\n"
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, ?, ?)",
      valori);
  voce.id = db().ultimoId();
  voce.fileAudio.reset();
  if (!campioni || campioni->empty()) return voce;
  creaCartellaAudio(cartellaAudio());
  std::string nomeFile = std::to_string(*voce.id) + ".wav";
  fondamenta::FileAtomico::scrivi(cartellaAudio() / nomeFile, datiWAV(*campioni, frequenza));
  esegui_("UPDATE dettature SET audio = ? WHERE id = ?", {nomeFile, *voce.id});
  voce.fileAudio = nomeFile;
  return voce;
}

VoceStorico StoricoSQLite::aggiungiSubito(VoceStorico voce, const std::optional<std::vector<float>>& campioni) {
  return scriviSullaCoda([&] { return aggiungi_(voce, campioni); });
}

fondamenta::Compito<VoceStorico> StoricoSQLite::aggiungi(VoceStorico voce, std::optional<std::vector<float>> campioni) {
  co_await fondamenta::passaA(*coda_);
  assicuraAperto();
  try {
    co_return scrivendo([&] { return aggiungi_(voce, campioni); });
  } catch (const ErroreSQLite& e) {
    throw ErroreStorico::sql(e.messaggio());
  }
}

fondamenta::Compito<void> StoricoSQLite::contaDettatura(Conteggio c) {
  co_await fondamenta::passaA(*coda_);
  assicuraAperto();
  try {
    scrivendo([&] { upsert_(RigaConteggio::giornoDi(c.data), c.categoria, c.parole, 1, c.secondi, 0); });
  } catch (const ErroreSQLite& e) {
    throw ErroreStorico::sql(e.messaggio());
  }
}

VoceStorico StoricoSQLite::impostaAudio(VoceStorico voce, const std::optional<fs::path>& file) {
  return scriviSullaCoda([&] {
    auto v = aggiungi_(voce, std::nullopt);
    std::error_code e;
    if (file && fs::exists(*file, e) && v.id) {
      creaCartellaAudio(cartellaAudio());
      std::string nomeFile = std::to_string(*v.id) + ".wav";
      fs::remove(cartellaAudio() / nomeFile, e);
      fs::rename(*file, cartellaAudio() / nomeFile);  // a failure is the caller's
      esegui_("UPDATE dettature SET audio = ? WHERE id = ?", {nomeFile, *v.id});
      v.fileAudio = nomeFile;
    }
    return v;
  });
}

bool StoricoSQLite::aggiorna(const VoceStorico& voce) {
  if (!voce.id) return false;
  return scriviSullaCoda([&] {
    esegui_(
        "UPDATE dettature SET grezzo = ?1, finale = ?2, motore_trascrizione = ?3, motore_formattazione = ?4,\n"
        "                     ripieghi = ?5, note = ?6 WHERE id = ?7",
        {voce.grezzo, voce.finale, voce.motoreTrascrizione, voce.motoreFormattazione, json(voce.ripieghi),
         json(voce.note), *voce.id});
    return db().modificate() > 0;
  });
}

std::optional<std::string> StoricoSQLite::percorsoAudio_(std::int64_t id) {
  auto s = db().prepara("SELECT audio FROM dettature WHERE id = ?");
  s.lega({id});
  std::optional<std::string> r;
  while (s.passo()) r = s.nulla(0) ? std::nullopt : std::optional<std::string>(s.testo(0));
  return r;
}

std::optional<std::string> StoricoSQLite::percorsoAudio(std::int64_t id) {
  return sullaCoda([&] { return percorsoAudio_(id); });
}

void StoricoSQLite::elimina(std::int64_t id) {
  scriviSullaCoda([&] {
    if (auto nome = percorsoAudio_(id)) {
      std::error_code e;
      // The name comes from our own column, but a damaged database must not make
      // us delete outside the audio folder.
      try {
        fs::remove(fondamenta::Percorsi::dentro(cartellaAudio(), *nome), e);
      } catch (const fondamenta::Errore&) {}
    }
    esegui_("DELETE FROM dettature WHERE id = ?", {id});
  });
}

void StoricoSQLite::eliminaTutto() {
  scriviSullaCoda([&] {
    esegui_("DELETE FROM dettature", {});
    std::error_code e;
    fs::remove_all(cartellaAudio(), e);
  });
}

int StoricoSQLite::togliAudioVecchio(int giorni, Orologio::time_point adesso) {
  return scriviSullaCoda([&] {
    double limite = secondiDa1970(adesso) - static_cast<double>(giorni) * 86400;
    std::vector<std::pair<std::int64_t, std::string>> vecchi;
    {
      auto s = db().prepara("SELECT id, audio FROM dettature WHERE audio IS NOT NULL AND data < ?");
      s.lega({limite});
      while (s.passo()) vecchi.emplace_back(s.intero(0), s.testo(1));
    }
    int tolti = 0;
    for (const auto& [id, nome] : vecchi) {
      std::error_code e;
      try {
        if (fs::remove(fondamenta::Percorsi::dentro(cartellaAudio(), nome), e)) ++tolti;
      } catch (const fondamenta::Errore&) {}
      esegui_("UPDATE dettature SET audio = NULL WHERE id = ?", {id});
    }
    std::set<std::string> nominati;
    {
      auto s = db().prepara("SELECT audio FROM dettature WHERE audio IS NOT NULL");
      while (s.passo()) nominati.insert(s.testo(0));
    }
    std::error_code e;
    for (auto it = fs::directory_iterator(cartellaAudio(), e); !e && it != fs::directory_iterator(); it.increment(e)) {
      auto nome = it->path().filename().string();
      if (nominati.count(nome)) continue;
      struct stat st {};
      double modificato = ::lstat(it->path().c_str(), &st) == 0
                              ? static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9
                              : -1e300;  // unknown: the distant past
      if (!(modificato < limite) && it->path().extension() == ".wav") continue;
      std::error_code r;
      if (fs::remove(it->path(), r)) ++tolti;
    }
    return tolti;
  });
}

int StoricoSQLite::togliTuttoLAudio() {
  return scriviSullaCoda([&] {
    int n = 0;
    std::error_code e;
    for (auto it = fs::directory_iterator(cartellaAudio(), e); !e && it != fs::directory_iterator(); it.increment(e))
      ++n;
    fs::remove_all(cartellaAudio(), e);
    esegui_("UPDATE dettature SET audio = NULL WHERE audio IS NOT NULL", {});
    return n;
  });
}

std::vector<VoceStorico> StoricoSQLite::vociTra(Orologio::time_point da, Orologio::time_point a, std::int64_t limite) {
  return leggiVoci("SELECT * FROM dettature WHERE data >= ? AND data < ? ORDER BY data DESC, id DESC LIMIT ?",
                   {secondiDa1970(da), secondiDa1970(a), limite});
}

std::vector<VoceStorico> StoricoSQLite::ultime(std::int64_t limite) {
  return leggiVoci("SELECT * FROM dettature ORDER BY data DESC, id DESC LIMIT ?", {limite});
}

std::vector<VoceStorico> StoricoSQLite::pagina(const std::optional<VoceStorico>& ultima, std::int64_t limite) {
  if (!ultima || !ultima->id) return ultime(limite);
  return leggiVoci(
      "SELECT * FROM dettature WHERE data < ?1 OR (data = ?1 AND id < ?2)\nORDER BY data DESC, id DESC LIMIT ?3",
      {secondiDa1970(ultima->data), *ultima->id, limite});
}

std::vector<VoceStorico> StoricoSQLite::cerca(const std::string& testo, std::int64_t limite) {
  constexpr const char* kSimile = "(finale LIKE ?1 ESCAPE '\\' OR grezzo LIKE ?1 ESCAPE '\\' OR app LIKE ?1 ESCAPE '\\')";
  return sullaCoda([&] {
    // The trigram index needs three characters; its matches (case folded more
    // widely than LIKE's) are only candidates, each checked by the same LIKE.
    if (haTesto_ && fondamenta::testo::contaCaratteri(testo) >= 3) {
      std::string frase = "\"";
      for (char c : testo) frase += c == '"' ? std::string("\"\"") : std::string(1, c);
      frase += '"';
      std::int64_t candidati = 0;
      {
        auto s = db().prepara("SELECT count(*) FROM (SELECT rowid FROM dettature_testo WHERE dettature_testo MATCH ?1 "
                              "LIMIT ?2)");
        s.lega({frase, kCandidatiTesto + 1});
        while (s.passo()) candidati = s.intero(0);
      }
      if (candidati <= kCandidatiTesto)
        return leggiVoci_(std::string("SELECT * FROM dettature WHERE id IN (SELECT rowid FROM dettature_testo WHERE "
                                      "dettature_testo MATCH ?3) AND ") +
                              kSimile + "\nORDER BY data DESC, id DESC LIMIT ?2",
                          {modelloRicerca(testo), limite, frase});
    }
    return leggiVoci_(std::string("SELECT * FROM dettature WHERE ") + kSimile + "\nORDER BY data DESC, id DESC LIMIT ?2",
                      {modelloRicerca(testo), limite});
  });
}

std::optional<VoceStorico> StoricoSQLite::voce(std::int64_t id) {
  auto v = leggiVoci("SELECT * FROM dettature WHERE id = ?", {id});
  if (v.empty()) return std::nullopt;
  return v.front();
}

std::int64_t StoricoSQLite::conta() {
  return sullaCoda([&] {
    auto s = db().prepara("SELECT COUNT(*) FROM dettature");
    std::int64_t n = 0;
    while (s.passo()) n = s.intero(0);
    return n;
  });
}

std::optional<fs::path> StoricoSQLite::fileAudioDi(const VoceStorico& voce) const {
  if (!voce.fileAudio) return std::nullopt;
  try {
    auto p = fondamenta::Percorsi::dentro(cartellaAudio(), *voce.fileAudio);
    std::error_code e;
    if (!fs::exists(p, e)) return std::nullopt;
    return p;
  } catch (const fondamenta::Errore&) {
    return std::nullopt;
  }
}

std::optional<std::vector<float>> StoricoSQLite::audio(const VoceStorico& voce) const {
  auto p = fileAudioDi(voce);
  if (!p) return std::nullopt;
  try {
    auto byte = fondamenta::FileAtomico::leggi(*p);
    return campioniWAV(byte, frequenza);
  } catch (const fondamenta::Errore&) {
    return std::nullopt;
  }
}

// --- Daily counts ---

void StoricoSQLite::upsert_(const std::string& giorno, CategoriaApp c, std::int64_t parole, std::int64_t dettature,
                            double secondi, std::int64_t correzioni) {
  esegui_(kUpsert, {giorno, std::string(nome(c)), parole, dettature, secondi, correzioni, adesso()});
}

void StoricoSQLite::contaDettaturaSubito(const Conteggio& c) {
  scriviSullaCoda([&] { upsert_(RigaConteggio::giornoDi(c.data), c.categoria, c.parole, 1, c.secondi, 0); });
}

void StoricoSQLite::contaCorrezioni(std::int64_t n, Orologio::time_point data, CategoriaApp categoria) {
  if (n <= 0) return;
  scriviSullaCoda([&] { upsert_(RigaConteggio::giornoDi(data), categoria, 0, 0, 0, n); });
}

std::vector<RigaConteggio> StoricoSQLite::conteggiTra(const std::optional<std::string>& primo,
                                                      const std::optional<std::string>& ultimo) {
  return leggiConteggi("SELECT * FROM conteggi WHERE giorno >= ? AND giorno <= ? ORDER BY giorno",
                       {primo.value_or("0000-00-00"), ultimo.value_or("9999-99-99")});
}

std::vector<RigaConteggio> StoricoSQLite::conteggiDaInviare(std::int64_t limite) {
  return leggiConteggi("SELECT * FROM conteggi WHERE inviato IS NULL OR inviato < aggiornato ORDER BY giorno LIMIT ?",
                       {limite});
}

void StoricoSQLite::segnaInviati(const std::vector<RigaConteggio>& righe, Orologio::time_point momento) {
  scriviSullaCoda([&] {
    for (const auto& r : righe)
      esegui_("UPDATE conteggi SET inviato = ?1 WHERE giorno = ?2 AND categoria = ?3 AND aggiornato <= ?1",
              {secondiDa1970(momento), r.giorno, std::string(nome(r.categoria))});
  });
}

}  // namespace nucleo
