// The history store on the real SQLite library, each test in a folder of its own.
#include <gtest/gtest.h>

#include "tests/Fondamenta/Basi/CartellaProvvisoria.hpp"
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <thread>

#include "Fondamenta/Asincrono/Prova.hpp"
#include "Fondamenta/FileAtomico.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Storico/StoricoSQLite.hpp"
#include "PaginaRovinata.hpp"
#include "tests/Fondamenta/Basi/FileTrattenuto.hpp"

using namespace nucleo;
using namespace std::chrono;
namespace fs = std::filesystem;

namespace {

struct Cartella {
  prova_basi::CartellaProvvisoria c;
  fs::path p = *c;
};

// Raw SQL on the same file, for fixtures and checks outside the store.
struct Grezzo {
  sqlite3* db = nullptr;
  explicit Grezzo(const fs::path& f) { sqlite3_open(f.c_str(), &db); }
  ~Grezzo() { sqlite3_close(db); }
  void esegui(const std::string& s) {
    char* e = nullptr;
    ASSERT_EQ(sqlite3_exec(db, s.c_str(), nullptr, nullptr, &e), SQLITE_OK) << (e ? e : "") << "\n" << s;
  }
  std::vector<std::string> righe(const std::string& q) {
    std::vector<std::string> r;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, q.c_str(), -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
      std::string riga;
      for (int i = 0; i < sqlite3_column_count(s); ++i) {
        if (i) riga += "|";
        auto t = sqlite3_column_text(s, i);
        riga += t ? reinterpret_cast<const char*>(t) : "NULL";
      }
      r.push_back(riga);
    }
    sqlite3_finalize(s);
    return r;
  }
};

system_clock::time_point data(double s) {
  return system_clock::time_point(duration_cast<system_clock::duration>(duration<double>(s)));
}

VoceStorico voce(double quando, std::string finale, std::optional<std::string> app = std::nullopt) {
  VoceStorico v;
  v.data = data(quando);
  v.app = std::move(app);
  v.grezzo = "grezzo " + finale;
  v.finale = std::move(finale);
  v.motoreTrascrizione = "mlx-whisper";
  v.motoreFormattazione = "regole";
  v.ripieghi = {"principale: tempo scaduto"};
  v.note = {"silenzio tolto"};
  v.tempi.audio = 2.5;
  v.tempi.totale = 0.4;
  v.esito = EsitoIncolla::soloCopiato;
  v.modo = cervello::ModoDettatura::prompt;
  return v;
}

std::vector<std::int64_t> ids(const std::vector<VoceStorico>& v) {
  std::vector<std::int64_t> r;
  for (auto& x : v) r.push_back(*x.id);
  return r;
}

constexpr const char* kDettatureV1 =
    "CREATE TABLE dettature (id INTEGER PRIMARY KEY AUTOINCREMENT, data REAL NOT NULL, app TEXT, grezzo TEXT NOT NULL,"
    " finale TEXT NOT NULL, motore_trascrizione TEXT NOT NULL, motore_formattazione TEXT NOT NULL, ripieghi TEXT NOT "
    "NULL,"
    " note TEXT NOT NULL, tempi TEXT NOT NULL, latenza REAL NOT NULL, durata_audio REAL NOT NULL, esito TEXT NOT NULL,"
    " audio TEXT); CREATE INDEX dettature_data ON dettature(data);";

std::string riga(double data, const char* app, const char* finale, double durata) {
  return "INSERT INTO dettature (data, app, grezzo, finale, motore_trascrizione, motore_formattazione, ripieghi, note,"
         " tempi, latenza, durata_audio, esito) VALUES (" +
         std::to_string(data) + ", " + (app ? "'" + std::string(app) + "'" : "NULL") + ", 'g', '" + finale +
         "', 'm', 'f', '[]', '[]', '{}', 0, " + std::to_string(durata) + ", 'incollato');";
}

}  // namespace

TEST(StoricoDB, ANewDatabaseHasTheCurrentSchemaAndPrivateFiles) {
  Cartella c;
  auto cartella = c.p / "a" / "Velanto";
  { StoricoSQLite s(cartella); }
  Grezzo g(cartella / "storico.sqlite");
  EXPECT_EQ(g.righe("PRAGMA user_version"), std::vector<std::string>{"5"});
  EXPECT_EQ(g.righe("PRAGMA journal_mode"), std::vector<std::string>{"wal"});
  EXPECT_EQ(
      g.righe(
          "SELECT name FROM sqlite_master WHERE type IN ('table','index') AND name NOT LIKE 'sqlite_%' ORDER BY name"),
      (std::vector<std::string>{"conteggi", "dettature", "dettature_data", "dettature_testo", "dettature_testo_config",
                                "dettature_testo_data", "dettature_testo_docsize", "dettature_testo_idx"}));
  EXPECT_EQ(g.righe("SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY name"),
            (std::vector<std::string>{"dettature_testo_ad", "dettature_testo_ai", "dettature_testo_au"}));
  auto colonne = g.righe("SELECT name FROM pragma_table_info('dettature')");
  EXPECT_EQ(colonne.back(), "programma");
  EXPECT_EQ(colonne.size(), 16u);
  EXPECT_EQ(fs::status(cartella).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(cartella / "storico.sqlite").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST(StoricoDB, MigrationsKeepEveryDictationAndBackFillTheCounts) {
  for (int partenza : {0, 1, 2, 3, 4}) {
    Cartella c;
    {
      Grezzo g(c.p / "storico.sqlite");
      g.esegui(kDettatureV1);
      // Two on one day (one in a chat app), one two days later; 2025-01-01 12:00 UTC = 1735732800.
      g.esegui(riga(1735732800, "com.apple.mail", "ciao a tutti", 2.0));
      g.esegui(riga(1735732900, "com.apple.mail", "seconda", 1.5));
      g.esegui(riga(1735905600, nullptr, "tre parole qui", 3.0));
      if (partenza >= 2) {
        g.esegui(
            "CREATE TABLE conteggi (giorno TEXT NOT NULL, categoria TEXT NOT NULL, parole INTEGER NOT NULL DEFAULT 0,"
            " dettature INTEGER NOT NULL DEFAULT 0, secondi REAL NOT NULL DEFAULT 0, correzioni INTEGER NOT NULL "
            "DEFAULT 0,"
            " aggiornato REAL NOT NULL, inviato REAL, PRIMARY KEY (giorno, categoria))");
      }
      if (partenza == 0) g.esegui("ALTER TABLE dettature ADD COLUMN modo TEXT NOT NULL DEFAULT 'normale'");
      g.esegui("PRAGMA user_version = " + std::to_string(partenza));
    }
    {
      StoricoSQLite s(c.p);
      auto tutte = s.ultime(10);
      ASSERT_EQ(tutte.size(), 3u) << partenza;
      for (auto& v : tutte) EXPECT_EQ(v.modo, cervello::ModoDettatura::normale);
      // Kept before the program was: the identity alone, the program unknown.
      EXPECT_EQ(tutte.back().app, "com.apple.mail") << partenza;
      for (auto& v : tutte) EXPECT_EQ(v.programma, std::nullopt) << partenza;
      // A new one keeps its program beside them.
      auto nuova = voce(1736000000, "nuova", "com.apple.TextEdit");
      nuova.programma = "org.xfce.mousepad";
      s.aggiungiSubito(nuova, std::nullopt);
      EXPECT_EQ(s.ultime(1).at(0).programma, "org.xfce.mousepad") << partenza;
      s.elimina(*s.ultime(1).at(0).id);
      auto righe = s.conteggiTra(std::nullopt, std::nullopt);
      if (partenza <= 1) {
        ASSERT_EQ(righe.size(), 2u) << partenza;
        EXPECT_EQ(righe[0], (RigaConteggio{"2025-01-01", CategoriaApp::email, 4, 2, 3.5, 0}));
        EXPECT_EQ(righe[1], (RigaConteggio{"2025-01-03", CategoriaApp::altro, 3, 1, 3.0, 0}));
        EXPECT_EQ(s.conteggiDaInviare(10).size(), 2u) << "back-filled days count as not sent";
      } else {
        EXPECT_TRUE(righe.empty()) << "a version-2 database already had its counts";
      }
    }
    StoricoSQLite ancora(c.p);  // a second opening changes nothing
    EXPECT_EQ(ancora.conteggiTra(std::nullopt, std::nullopt).size(), partenza <= 1 ? 2u : 0u);
    EXPECT_EQ(ancora.conta(), 3);
    // The text index is built from the rows already there.
    EXPECT_EQ(ancora.cerca("PAROLE", 10).size(), 1u) << partenza;
  }
}

TEST(StoricoDB, ANewerSchemaIsUsedUnchangedAndAnUnreadableFileIsAnOpeningError) {
  Cartella c;
  {
    Grezzo g(c.p / "storico.sqlite");
    g.esegui(kDettatureV1);
    g.esegui("PRAGMA user_version = " + std::to_string(StoricoSQLite::versioneSchema + 1));
  }
  { StoricoSQLite s(c.p); }
  Grezzo g(c.p / "storico.sqlite");
  EXPECT_EQ(g.righe("SELECT count(*) FROM pragma_table_info('dettature') WHERE name = 'modo'"),
            std::vector<std::string>{"0"});
  EXPECT_EQ(g.righe("SELECT count(*) FROM sqlite_master WHERE name = 'conteggi'"), std::vector<std::string>{"0"});

  Cartella d;
  fs::create_directories(d.p / "storico.sqlite");  // a folder where the file should be
  try {
    StoricoSQLite s(d.p);
    ADD_FAILURE() << "opened";
  } catch (const ErroreStorico& e) {
    EXPECT_EQ(e.caso(), ErroreStorico::Caso::apertura);
    EXPECT_TRUE(e.descrizione().starts_with("storico: non si apre (")) << e.descrizione();
  }
  Cartella n;
  std::ofstream(n.p / "storico.sqlite") << std::string(4096, 'x');  // not a database
  try {
    StoricoSQLite s(n.p);
    ADD_FAILURE() << "opened";
  } catch (const ErroreStorico& e) {
    EXPECT_EQ(e, ErroreStorico::sql("file is not a database"));
    EXPECT_EQ(e.descrizione(), "storico: file is not a database");
  }
  EXPECT_EQ(fs::file_size(n.p / "storico.sqlite"), 4096u) << "a foreign file is never overwritten";
}

TEST(StoricoDB, EntriesRoundTripAndDamagedColumnsReadAsDefaults) {
  Cartella c;
  StoricoSQLite s(c.p);
  auto scritta = voce(1000, "Ciao.", "org.telegram.desktop");
  scritta.programma = "org.telegram.desktop";
  auto v = s.aggiungiSubito(scritta, std::nullopt);
  ASSERT_TRUE(v.id);
  EXPECT_EQ(v.programma, "org.telegram.desktop");
  EXPECT_FALSE(v.fileAudio);
  auto letta = s.voce(*v.id);
  ASSERT_TRUE(letta);
  EXPECT_EQ(*letta, v);
  {
    Grezzo g(s.fileDatabase());
    g.esegui(
        "UPDATE dettature SET tempi = '{\"audio\":1}', ripieghi = 'non json', esito = 'boh', modo = 'altro' WHERE id "
        "= " +
        std::to_string(*v.id));
    EXPECT_EQ(g.righe("SELECT latenza, durata_audio, esito FROM dettature WHERE id = 999"), std::vector<std::string>{});
  }
  letta = s.voce(*v.id);
  EXPECT_EQ(letta->tempi, TempiDettatura{});
  EXPECT_TRUE(letta->ripieghi.empty());
  EXPECT_EQ(letta->esito, EsitoIncolla::incollato);
  EXPECT_EQ(letta->modo, cervello::ModoDettatura::normale);
  EXPECT_EQ(letta->note, std::vector<std::string>{"silenzio tolto"});

  auto nuova = *letta;
  nuova.finale = "Riscritta.";
  EXPECT_TRUE(s.aggiorna(nuova));
  EXPECT_EQ(s.voce(*v.id)->finale, "Riscritta.");
  nuova.id = 12345;
  EXPECT_FALSE(s.aggiorna(nuova));
  nuova.id.reset();
  EXPECT_FALSE(s.aggiorna(nuova));

  auto nan = voce(1001, "x");
  nan.tempi.totale = NAN;
  EXPECT_THROW(s.aggiungiSubito(nan, std::nullopt), fondamenta::Errore);
  EXPECT_EQ(s.conta(), 1) << "nothing written for timings that have no JSON form";
  s.elimina(999);  // no such entry: nothing happens
  EXPECT_EQ(s.conta(), 1);
}

TEST(StoricoDB, AudioIsAWavBesideTheEntryAndReadsBack) {
  Cartella c;
  StoricoSQLite s(c.p);
  EXPECT_FALSE(s.aggiungiSubito(voce(1, "a"), std::vector<float>{}).fileAudio);
  auto v = s.aggiungiSubito(voce(2, "b"), std::vector<float>(16000, 0.25f));
  ASSERT_EQ(v.fileAudio, std::to_string(*v.id) + ".wav");
  EXPECT_EQ(fs::file_size(s.cartellaAudio() / *v.fileAudio), 32044u);

  auto dati = StoricoSQLite::datiWAV({1.5f, -1.5f, 0.5f, NAN, -0.5f}, 16000);
  ASSERT_EQ(dati.size(), 54u);
  auto campione = [&](int i) {
    return static_cast<std::int16_t>(static_cast<unsigned char>(dati[44 + 2 * i]) |
                                     (static_cast<unsigned char>(dati[45 + 2 * i]) << 8));
  };
  EXPECT_EQ(campione(0), 32767);
  EXPECT_EQ(campione(1), -32767);
  EXPECT_EQ(campione(2), 16384);
  EXPECT_EQ(campione(3), 32767);
  EXPECT_EQ(campione(4), -16384);
  EXPECT_EQ(dati.substr(0, 4), "RIFF");
  EXPECT_EQ(dati.substr(36, 4), "data");

  auto letti = s.audio(v);
  ASSERT_TRUE(letti);
  ASSERT_EQ(letti->size(), 16000u);
  EXPECT_FLOAT_EQ((*letti)[0], 8192.0f / 32767.0f);  // 0.25 * 32767 = 8191.75 -> 8192

  // Reading: only 16 kHz mono 16-bit PCM, "fmt " before "data", other chunks skipped.
  auto wav = StoricoSQLite::datiWAV({0.5f, -0.5f}, 16000);
  auto con = [&](std::size_t o, std::string_view nuovo) {
    auto w = wav;
    w.replace(o, nuovo.size(), nuovo);
    return w;
  };
  std::string altroPezzo = wav.substr(0, 36) + std::string("LIST\x03\0\0\0abc\0", 12) + wav.substr(36);
  std::string dataPrima = wav.substr(0, 12) + wav.substr(36) + wav.substr(12, 24);
  EXPECT_EQ(StoricoSQLite::campioniWAV(altroPezzo, 16000), (std::vector<float>{16384 / 32767.0f, -16384 / 32767.0f}));
  EXPECT_EQ(StoricoSQLite::campioniWAV(wav, 48000), std::nullopt);
  EXPECT_EQ(StoricoSQLite::campioniWAV(con(22, std::string("\x02\0", 2)), 16000), std::nullopt);  // two channels
  EXPECT_EQ(StoricoSQLite::campioniWAV(con(34, std::string("\x08\0", 2)), 16000), std::nullopt);  // 8-bit
  EXPECT_EQ(StoricoSQLite::campioniWAV(con(20, std::string("\x03\0", 2)), 16000), std::nullopt);  // float
  EXPECT_EQ(StoricoSQLite::campioniWAV(dataPrima, 16000), std::nullopt);
  EXPECT_EQ(StoricoSQLite::campioniWAV(wav.substr(0, 40), 16000), std::nullopt);  // cut inside a chunk header
  EXPECT_EQ(StoricoSQLite::campioniWAV(wav.substr(0, 47), 16000),
            (std::vector<float>{16384 / 32767.0f}));  // data cut short
  EXPECT_EQ(StoricoSQLite::campioniWAV("RIFX", 16000), std::nullopt);
}

TEST(StoricoDB, PagesContinueAfterTheLastEntryAndSearchMatchesLiterally) {
  Cartella c;
  StoricoSQLite s(c.p);
  for (const char* f : {"100% sicuro", "1000 sicuro", "a_b", "axb", "c\\d", "cd", "niente"})
    s.aggiungiSubito(voce(50, f), std::nullopt);
  s.aggiungiSubito(voce(60, "dopo", "com.app_x"), std::nullopt);
  s.aggiungiSubito(voce(40, "prima"), std::nullopt);
  EXPECT_EQ(ids(s.ultime(3)), (std::vector<std::int64_t>{8, 7, 6}));
  auto settima = s.voce(7);
  EXPECT_EQ(ids(s.pagina(settima, 10)), (std::vector<std::int64_t>{6, 5, 4, 3, 2, 1, 9}));
  EXPECT_EQ(ids(s.pagina(std::nullopt, 2)), (std::vector<std::int64_t>{8, 7}));
  EXPECT_EQ(ids(s.vociTra(data(40), data(60), 10)), (std::vector<std::int64_t>{7, 6, 5, 4, 3, 2, 1, 9}));

  const std::pair<const char*, std::vector<std::int64_t>> casi[] = {{"100%", {1}},
                                                                    {"a_b", {3}},
                                                                    {"c\\d", {5}},
                                                                    {"SICURO", {2, 1}},
                                                                    {"app_x", {8}},
                                                                    {"' OR 1=1 --", {}},
                                                                    {"", {8, 7, 6, 5, 4, 3, 2, 1, 9}}};
  for (const auto& [testo, attesi] : casi) EXPECT_EQ(ids(s.cerca(testo, 20)), attesi) << testo;
}

TEST(StoricoDB, SearchThroughTheTextIndexFindsWhatTheFullScanFinds) {
  // Two stores with the same rows: one with the trigram index, one without it
  // (a library without FTS5), which reads every row.
  Cartella c, d;
  const char* testi[] = {"Ciao a tutti", "CIAO MONDO", "ciaone", "perché no", "PERCHÉ sì", "virgolette \"citate\"",
                         "100% sicuro", "a_b c", "niente qui", "riga\ncon a capo", "ÀÈÌ maiuscole", "mail a Anna"};
  {
    StoricoSQLite con(c.p), senza(d.p);
    for (const char* t : testi) {
      con.aggiungiSubito(voce(50, t, "org.mozilla.Thunderbird"), std::nullopt);
      senza.aggiungiSubito(voce(50, t, "org.mozilla.Thunderbird"), std::nullopt);
    }
    Grezzo g(d.p / "storico.sqlite");
    g.esegui("DROP TRIGGER dettature_testo_ai; DROP TRIGGER dettature_testo_ad; DROP TRIGGER dettature_testo_au;"
             "DROP TABLE dettature_testo");
  }
  StoricoSQLite con(c.p), senza(d.p);
  for (const char* q : {"ciao", "CIAO M", "perche", "PERCHÉ", "perché", "\"citate\"", "100%", "a_b", "o\nc", "àèì",
                        "ÀÈÌ", "thunder", "MAIL", "   ", "zzzz", "ci", "i"})
    EXPECT_EQ(ids(con.cerca(q, 50)), ids(senza.cerca(q, 50))) << q;
  EXPECT_EQ(con.cerca("ciao", 50).size(), 3u);
  // Changed and deleted rows leave the index with them.
  auto v = con.ultime(50).back();
  v.finale = "testo nuovo di zecca";
  con.aggiorna(v);
  EXPECT_EQ(ids(con.cerca("zecca", 50)), std::vector<std::int64_t>{*v.id});
  con.elimina(*v.id);
  EXPECT_TRUE(con.cerca("zecca", 50).empty());
}

TEST(StoricoDB, OldAudioIsClearedAndKeptAudioStays) {
  Cartella c;
  StoricoSQLite s(c.p);
  double ora = 2'000'000'000;
  auto vecchia = s.aggiungiSubito(voce(ora - 15 * 86400, "vecchia"), std::vector<float>(10, 0.1f));
  auto giaSparita = s.aggiungiSubito(voce(ora - 20 * 86400, "sparita"), std::vector<float>(10, 0.1f));
  auto recente = s.aggiungiSubito(voce(ora - 13 * 86400, "recente"), std::vector<float>(10, 0.1f));
  fs::remove(s.cartellaAudio() / *giaSparita.fileAudio);
  auto tocca = [](const fs::path& p, double quando) {
    std::ofstream(p) << "x";
    fs::last_write_time(p, fs::file_time_type::clock::now() +
                               duration_cast<fs::file_time_type::duration>(duration<double>(
                                   quando - duration<double>(system_clock::now().time_since_epoch()).count())));
  };
  tocca(s.cartellaAudio() / "orfana-vecchia.wav", ora - 15 * 86400);
  tocca(s.cartellaAudio() / "orfana-nuova.wav", ora - 86400);
  tocca(s.cartellaAudio() / "intrusa.txt", ora);

  EXPECT_EQ(s.togliAudioVecchio(14, data(ora)), 3);  // the old entry's file, the old orphan, the stranger
  EXPECT_FALSE(s.voce(*vecchia.id)->fileAudio);
  EXPECT_FALSE(s.voce(*giaSparita.id)->fileAudio);
  EXPECT_EQ(s.voce(*recente.id)->fileAudio, recente.fileAudio);
  EXPECT_TRUE(fs::exists(s.cartellaAudio() / *recente.fileAudio));
  EXPECT_TRUE(fs::exists(s.cartellaAudio() / "orfana-nuova.wav"));
  EXPECT_FALSE(fs::exists(s.cartellaAudio() / "intrusa.txt"));

  s.elimina(*recente.id);
  EXPECT_FALSE(fs::exists(s.cartellaAudio() / *recente.fileAudio));
  EXPECT_EQ(s.togliTuttoLAudio(), 1);
  EXPECT_FALSE(fs::exists(s.cartellaAudio()));
}

TEST(StoricoDB, CountsAddUpPerDayAndCategoryAndComeBackUnsentAfterAChange) {
  fondamenta::prova::Ambiente amb;  // the wall clock of the marks moves only when the test says
  Cartella c;
  StoricoSQLite s(c.p);
  setenv("TZ", "Europe/Rome", 1);
  tzset();
  auto t = sys_days(2025y / 3 / 10) + 22h + 59min;  // 23:59 in Rome
  s.contaDettaturaSubito({t, CategoriaApp::email, 3, 2.0});
  s.contaDettaturaSubito({t, CategoriaApp::email, 4, 1.0});
  s.contaDettaturaSubito({t + 2min, CategoriaApp::email, 1, 1.0});  // after local midnight
  s.contaDettaturaSubito({t, CategoriaApp::prompt, 5, 1.0});
  s.contaCorrezioni(0, t, CategoriaApp::lavoro);
  s.contaCorrezioni(-2, t, CategoriaApp::lavoro);
  s.contaCorrezioni(3, t, CategoriaApp::lavoro);
  auto righe = s.conteggiTra("2025-03-10", "2025-03-10");
  std::sort(righe.begin(), righe.end(), [](auto& a, auto& b) { return nome(a.categoria) < nome(b.categoria); });
  EXPECT_EQ(righe, (std::vector<RigaConteggio>{{"2025-03-10", CategoriaApp::email, 7, 2, 3.0, 0},
                                               {"2025-03-10", CategoriaApp::lavoro, 0, 0, 0, 3},
                                               {"2025-03-10", CategoriaApp::prompt, 5, 1, 1.0, 0}}));
  EXPECT_EQ(s.conteggiTra(std::nullopt, std::nullopt).size(), 4u);
  EXPECT_EQ(s.conteggiTra("2025-03-11", std::nullopt),
            (std::vector<RigaConteggio>{{"2025-03-11", CategoriaApp::email, 1, 1, 1.0, 0}}));

  auto daInviare = s.conteggiDaInviare(400);
  ASSERT_EQ(daInviare.size(), 4u);
  EXPECT_EQ(daInviare.back().giorno, "2025-03-11");
  amb.avanza(1s);
  s.segnaInviati(daInviare, amb.adessoParete());
  EXPECT_TRUE(s.conteggiDaInviare(400).empty());

  amb.avanza(1s);
  s.contaDettaturaSubito({t, CategoriaApp::prompt, 1, 1.0});
  EXPECT_EQ(s.conteggiDaInviare(400), (std::vector<RigaConteggio>{{"2025-03-10", CategoriaApp::prompt, 6, 2, 2.0, 0}}));

  // Counted between the upload's read and its mark: stays unsent.
  auto lette = s.conteggiDaInviare(400);
  amb.avanza(1s);
  auto momento = amb.adessoParete();
  amb.avanza(1s);
  s.contaDettaturaSubito({t, CategoriaApp::prompt, 1, 1.0});
  s.segnaInviati(lette, momento);
  EXPECT_EQ(s.conteggiDaInviare(400).size(), 1u);
}

// A process killed in the middle of writing leaves SQLite at its last commit.
TEST(StoricoDB, AKilledWriterLeavesEveryCommittedDictation) {
  Cartella c;
  {
    StoricoSQLite s(c.p);
    s.aggiungiSubito(voce(1, "prima"), std::nullopt);
  }
  int tubo[2];
  ASSERT_EQ(pipe(tubo), 0);
  pid_t figlio = fork();
  if (figlio == 0) {
    sqlite3* db = nullptr;
    sqlite3_open((c.p / "storico.sqlite").c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, ("BEGIN; " + riga(2, nullptr, "mai", 1) + riga(3, nullptr, "mai", 1)).c_str(), nullptr, nullptr,
                 nullptr);
    (void)!write(tubo[1], "x", 1);
    pause();
    _exit(0);
  }
  char x;
  ASSERT_EQ(read(tubo[0], &x, 1), 1);
  kill(figlio, SIGKILL);
  waitpid(figlio, nullptr, 0);
  close(tubo[0]);
  close(tubo[1]);
  StoricoSQLite s(c.p);
  auto tutte = s.ultime(10);
  ASSERT_EQ(tutte.size(), 1u);
  EXPECT_EQ(tutte[0].finale, "prima");
  EXPECT_EQ(*s.aggiungiSubito(voce(4, "dopo"), std::nullopt).id, 2);
}

// Another connection holding the write lock: the store waits its busy time-out,
// then fails with SQLite's message; nothing stored before is lost.
TEST(StoricoDB, ALockedDatabaseFailsAfterTheBusyTimeoutAndKeepsEarlierEntries) {
  Cartella c;
  StoricoSQLite s(c.p);
  s.aggiungiSubito(voce(1, "prima"), std::nullopt);
  Grezzo altro(s.fileDatabase());
  altro.esegui("BEGIN IMMEDIATE");
  try {
    s.aggiungiSubito(voce(2, "bloccata"), std::nullopt);
    ADD_FAILURE() << "written through a lock";
  } catch (const ErroreStorico& e) {
    EXPECT_EQ(e, ErroreStorico::sql("database is locked"));
  }
  altro.esegui("ROLLBACK");
  EXPECT_EQ(s.conta(), 1);
  s.aggiungiSubito(voce(3, "dopo"), std::nullopt);
  EXPECT_EQ(s.conta(), 2);
}

// A full disk, shown by a file-size limit in a child process: the audio that does
// not fit fails with the file system's error and leaves the entry without audio
// and no partial file; a database that cannot grow fails with the store's error.
// Nothing stored before is lost.
TEST(StoricoDB, AFullDiskFailsTheWriteAndLosesNoEarlierEntry) {
  Cartella c;
  {
    StoricoSQLite s(c.p);
    s.aggiungiSubito(voce(1, "prima"), std::vector<float>(100, 0.25f));
  }
  pid_t figlio = fork();
  if (figlio == 0) {
    signal(SIGXFSZ, SIG_IGN);
    int esito = 0;
    {
      StoricoSQLite s(c.p);
      rlimit limite{256 * 1024, 256 * 1024};
      setrlimit(RLIMIT_FSIZE, &limite);
      try {
        s.aggiungiSubito(voce(2, "seconda"), std::vector<float>(16000 * 30, 0.1f));  // ~960 KB of audio
        esito |= 1;
      } catch (const fondamenta::ErroreFile&) {}
      auto seconda = s.voce(2);
      if (!seconda || seconda->fileAudio) esito |= 2;
      for (auto& f : fs::directory_iterator(s.cartellaAudio()))
        if (f.path().filename() != "1.wav") esito |= 4;  // no temporary left behind
      rlimit zero{0, 0};
      setrlimit(RLIMIT_FSIZE, &zero);
      try {
        for (int i = 0; i < 200; ++i) s.aggiungiSubito(voce(3 + i, std::string(4000, 'x')), std::nullopt);
        esito |= 8;
      } catch (const ErroreStorico& e) {
        if (e.caso() != ErroreStorico::Caso::sql) esito |= 16;
      }
    }
    _exit(esito);
  }
  int stato = 0;
  waitpid(figlio, &stato, 0);
  ASSERT_TRUE(WIFEXITED(stato));
  EXPECT_EQ(WEXITSTATUS(stato), 0)
      << "1: audio written, 2: entry lost or audio named, 4: partial file, 8: no failure, 16: wrong error";
  StoricoSQLite s(c.p);
  auto prima = s.voce(1);
  ASSERT_TRUE(prima);
  EXPECT_EQ(prima->finale, "prima");
  auto audio = s.audio(*prima);
  ASSERT_TRUE(audio);
  EXPECT_EQ(audio->size(), 100u);
  EXPECT_TRUE(s.voce(2)) << "the entry stays, without its audio";
}

namespace {
// A history of a few entries whose second page is then overwritten.
std::string dannoOltreLaPrimaPagina() {
  Cartella t;
  {
    StoricoSQLite s(t.p);
    for (int i = 0; i < 5; ++i) s.aggiungiSubito(voce(1000 + i, "vecchia " + std::to_string(i)), std::nullopt);
  }
  prova_storico::rovinaLaSecondaPagina(t.p / "storico.sqlite", 3);
  return fondamenta::FileAtomico::leggi(t.p / "storico.sqlite");
}
}  // namespace

// At start a damaged database goes aside, with its journal files, under a dated
// name, and a new one opens in its place; the next start has nothing to move.
TEST(StoricoDB, AtStartADamagedDatabaseIsMovedAsideWithItsJournalAndANewOneOpens) {
  std::string rovina(64 * 1024, '\0');
  std::mt19937 caso(11);
  for (auto& b : rovina) b = static_cast<char>(caso());
  const std::string intestazione("SQLite format 3\0", 16);
  const struct {
    const char* nome;
    std::string contenuto;
  } casi[] = {
      {"random bytes", rovina},
      {"a database header over random pages", intestazione + rovina.substr(16)},
      // Its header and schema sound: only the check of the pages at open finds it.
      {"a database damaged past its first page", dannoOltreLaPrimaPagina()},
  };
  for (const auto& k : casi) {
    SCOPED_TRACE(k.nome);
    Cartella c;
    std::ofstream(c.p / "storico.sqlite", std::ios::binary) << k.contenuto;
    std::ofstream(c.p / "storico.sqlite-wal", std::ios::binary) << rovina.substr(0, 4096);
    auto a = StoricoSQLite::apri(c.p);
    ASSERT_TRUE(a.storico);
    ASSERT_TRUE(a.spostato);
    const auto nome = a.spostato->filename().string();
    ASSERT_TRUE(nome.starts_with("storico.sqlite.corrotto-")) << nome;
    EXPECT_EQ(fondamenta::FileAtomico::leggi(*a.spostato), k.contenuto);
    // The journal is kept beside it, under the same mark (SQLite itself may have
    // dropped it while finding the header sound).
    const auto marca = nome.substr(std::string("storico.sqlite").size());
    if (k.contenuto == rovina)
      EXPECT_EQ(fondamenta::FileAtomico::leggi(c.p / ("storico.sqlite-wal" + marca)), rovina.substr(0, 4096));
    a.storico->aggiungiSubito(voce(1, "nella nuova"), std::nullopt);
    a.storico.reset();
    auto di = StoricoSQLite::apri(c.p);
    EXPECT_FALSE(di.spostato);
    ASSERT_EQ(di.storico->ultime(10).size(), 1u);
    EXPECT_EQ(di.storico->ultime(10)[0].finale, "nella nuova");
  }
}

// What does not open for another reason stays where it is: the start goes on
// without a history, as before.
TEST(StoricoDB, AtStartADatabaseThatIsOnlyBusyOrAFolderInItsPlaceIsNotMoved) {
  Cartella c;
  {
    StoricoSQLite s(c.p);
    s.aggiungiSubito(voce(1, "prima"), std::nullopt);
  }
  {
    Grezzo altro(c.p / "storico.sqlite");
    altro.esegui("PRAGMA locking_mode = EXCLUSIVE");
    altro.esegui("BEGIN EXCLUSIVE");
    try {
      auto a = StoricoSQLite::apri(c.p);
      EXPECT_FALSE(a.spostato);
    } catch (const ErroreStorico& e) {
      EXPECT_FALSE(e.danneggiato()) << e.descrizione();
    }
    altro.esegui("ROLLBACK");
  }
  auto dopo = StoricoSQLite::apri(c.p);
  EXPECT_FALSE(dopo.spostato);
  EXPECT_EQ(dopo.storico->conta(), 1);

  Cartella d;
  fs::create_directories(d.p / "storico.sqlite");
  EXPECT_THROW(StoricoSQLite::apri(d.p), ErroreStorico);
  EXPECT_TRUE(fs::is_directory(d.p / "storico.sqlite"));
  EXPECT_EQ(std::distance(fs::directory_iterator(d.p), fs::directory_iterator()), 1);
}

namespace {

std::vector<std::string> nomiIn(const fs::path& cartella) {
  std::vector<std::string> r;
  for (const auto& e : fs::directory_iterator(cartella)) r.push_back(e.path().filename().string());
  std::sort(r.begin(), r.end());
  return r;
}

}  // namespace

// Damage a running store meets on a write: the database goes aside, a new one
// takes its place in the same store, the write is made there, and the move is
// told once on the main executor.
TEST(StoricoDB, ADatabaseFoundDamagedOnAWriteIsMovedAsideAndTheWriteIsKept) {
  fondamenta::prova::Ambiente amb;
  Cartella c;
  StoricoSQLite s(c.p);
  std::vector<fs::path> rifatti;
  auto osserva = s.osservaRifatto([&](const fs::path& p) { rifatti.push_back(p); });
  for (int i = 0; i < 5; ++i) s.aggiungiSubito(voce(1000 + i, "vecchia " + std::to_string(i)), std::nullopt);
  prova_storico::rovinaLaSecondaPagina(s.fileDatabase(), 5);
  const auto rovinato = fondamenta::FileAtomico::leggi(s.fileDatabase());
  // The store's page cache still holds the sound pages: let it go, as a long
  // run does, so the next write reads the damaged page.
  s.esegui("PRAGMA shrink_memory");
  const auto scritta = s.aggiungiSubito(voce(2000, "da non perdere"), std::vector<float>(160, 0.25f));
  ASSERT_TRUE(scritta.id);
  amb.eseguiFinoAQuiete();
  ASSERT_EQ(rifatti.size(), 1u);
  EXPECT_TRUE(rifatti[0].filename().string().starts_with("storico.sqlite.corrotto-"));
  EXPECT_EQ(fondamenta::FileAtomico::leggi(rifatti[0]), rovinato);
  const auto ora = s.ultime(10);
  ASSERT_EQ(ora.size(), 1u);
  EXPECT_EQ(ora[0].finale, "da non perdere");
  EXPECT_TRUE(s.audio(ora[0]));
  // Counts too, and nothing more moves.
  s.contaDettaturaSubito({data(2000), CategoriaApp::altro, 3, 1.5});
  EXPECT_EQ(s.conteggiTra(std::nullopt, std::nullopt).size(), 1u);
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(rifatti.size(), 1u);
}

namespace {

// Every file of a folder with its bytes.
std::map<std::string, std::string> fileIn(const fs::path& cartella) {
  std::map<std::string, std::string> r;
  for (const auto& e : fs::directory_iterator(cartella))
    r[e.path().filename().string()] = fondamenta::FileAtomico::leggi(e.path());
  return r;
}

}  // namespace

// The new database numbers its entries from 1 again and audio files are named
// after their entries: the damaged history's audio goes aside with it, under the
// same mark, and a new dictation's audio never replaces one of them.
TEST(StoricoDB, TheAudioOfAHistoryMovedAsideGoesWithItAndIsNeverReplaced) {
  for (const bool allaPartenza : {true, false}) {
    SCOPED_TRACE(allaPartenza ? "damaged at start" : "damage met by a write");
    fondamenta::prova::Ambiente amb;
    Cartella c;
    std::map<std::string, std::string> vecchi;
    std::shared_ptr<StoricoSQLite> s;
    std::vector<fs::path> rifatti;
    {
      auto prima = std::make_shared<StoricoSQLite>(c.p);
      for (int i = 0; i < 5; ++i)
        prima->aggiungiSubito(voce(1000 + i, "vecchia " + std::to_string(i)), std::vector<float>(160, 0.1f * i));
      vecchi = fileIn(prima->cartellaAudio());
      ASSERT_EQ(vecchi.size(), 5u);
      if (!allaPartenza) s = prima;
    }
    prova_storico::rovinaLaSecondaPagina(c.p / "storico.sqlite", 7);
    std::optional<fondamenta::Sottoscrizione> osserva;
    if (allaPartenza) {
      auto a = StoricoSQLite::apri(c.p);
      ASSERT_TRUE(a.spostato);
      rifatti.push_back(*a.spostato);
      s = a.storico;
    } else {
      osserva = s->osservaRifatto([&](const fs::path& p) { rifatti.push_back(p); });
      s->esegui("PRAGMA shrink_memory");
    }
    const auto nuova = s->aggiungiSubito(voce(2000, "nuova"), std::vector<float>(320, -0.5f));
    amb.eseguiFinoAQuiete();
    ASSERT_EQ(rifatti.size(), 1u);
    ASSERT_TRUE(nuova.fileAudio);
    const auto marca = rifatti[0].filename().string().substr(std::string("storico.sqlite").size());
    const auto accanto = c.p / ("storico-audio" + marca);
    ASSERT_TRUE(fs::is_directory(accanto)) << accanto;
    EXPECT_EQ(fileIn(accanto), vecchi);
    EXPECT_EQ(fileIn(s->cartellaAudio()), (std::map<std::string, std::string>{
                                               {*nuova.fileAudio, StoricoSQLite::datiWAV(std::vector<float>(320, -0.5f),
                                                                                         StoricoSQLite::frequenza)}}));
    EXPECT_TRUE(s->audio(nuova));
  }
}

// A new database beside audio files it does not know (a history removed by hand,
// or moved aside while its folder could not be) numbers its entries past them.
TEST(StoricoDB, ANewDatabaseBesideAudioFilesNumbersItsEntriesPastThem) {
  Cartella c;
  fs::create_directories(c.p / "storico-audio");
  const auto suo = StoricoSQLite::datiWAV(std::vector<float>(80, 0.75f), StoricoSQLite::frequenza);
  for (const char* nome : {"3.wav", "12.wav", "orfana.wav", "40.txt"})
    fondamenta::FileAtomico::scrivi(c.p / "storico-audio" / nome, suo);
  StoricoSQLite s(c.p);
  const auto v = s.aggiungiSubito(voce(1, "nuova"), std::vector<float>(160, 0.25f));
  ASSERT_TRUE(v.id);
  EXPECT_EQ(*v.id, 13);
  for (const char* nome : {"3.wav", "12.wav"})
    EXPECT_EQ(fondamenta::FileAtomico::leggi(c.p / "storico-audio" / nome), suo) << nome;
  // A database that already has entries keeps its own numbering.
  Cartella d;
  {
    StoricoSQLite prima(d.p);
    prima.aggiungiSubito(voce(1, "a"), std::nullopt);
  }
  fs::create_directories(d.p / "storico-audio");
  fondamenta::FileAtomico::scrivi(d.p / "storico-audio" / "50.wav", suo);
  StoricoSQLite dopo(d.p);
  EXPECT_EQ(*dopo.aggiungiSubito(voce(2, "b"), std::nullopt).id, 2);
}

// Something other than a regular file in the database's place (a FIFO would hold
// the start for good if opened as a file) is not a database to open or to move:
// the start goes on without a history, as for a folder. Run in a child with a
// bound, so a start that blocks fails instead of hanging the suite.
TEST(StoricoDB, AFifoInTheDatabasesPlaceIsRefusedWithoutBlockingAndNotMoved) {
  for (const char* dove : {"storico.sqlite", "storico.sqlite-wal"}) {
    SCOPED_TRACE(dove);
    Cartella c;
    if (std::string(dove) != "storico.sqlite") StoricoSQLite{c.p};
    ASSERT_EQ(::mkfifo((c.p / dove).c_str(), 0600), 0);
    const auto prima = nomiIn(c.p);
    const pid_t figlio = fork();
    ASSERT_GE(figlio, 0);
    if (figlio == 0) {
      ::alarm(20);  // only a bound: a refusal comes at once
      int esito = 1;
      try {
        StoricoSQLite::apri(c.p);
      } catch (const ErroreStorico& e) {
        esito = e.caso() == ErroreStorico::Caso::apertura && !e.danneggiato() ? 0 : 2;
      } catch (...) {
        esito = 3;
      }
      _exit(esito);
    }
    int stato = 0;
    waitpid(figlio, &stato, 0);
    ASSERT_TRUE(WIFEXITED(stato)) << "the start blocked on the FIFO";
    EXPECT_EQ(WEXITSTATUS(stato), 0) << "1: opened, 2: wrong error, 3: another error";
    EXPECT_EQ(nomiIn(c.p), prima);
    struct stat st {};
    ASSERT_EQ(::lstat((c.p / dove).c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
  }
}

// The start's opening is the first job of the store's own queue: the caller goes
// on at once while the database is held (as a disk that does not answer holds
// it, or as a large history's check of its pages does), and a write asked for
// meanwhile waits behind it and is kept.
TEST(StoricoDB, TheStartsOpeningRunsOnTheStoresQueueAndAWriteMeanwhileWaitsForIt) {
  Cartella c;
  {
    StoricoSQLite prima(c.p);
    prima.aggiungiSubito(voce(1000, "prima"), std::nullopt);
  }
  prova_basi::FileTrattenuto tenuto(c.p / "storico.sqlite");
  ASSERT_TRUE(tenuto.preso()) << tenuto.perche();
  auto s = StoricoSQLite::avvia(c.p);
  ASSERT_TRUE(tenuto.attendiAttesaDa(::getpid(), 10s)) << "the opening did not reach the database";
  std::optional<VoceStorico> scritta;
  std::thread scrittore([&] { scritta = s->aggiungiSubito(voce(2000, "durante"), std::vector<float>(160, 0.5f)); });
  EXPECT_TRUE(tenuto.attesoDa(::getpid())) << "the opening ended while the database was held";
  tenuto.lascia();
  scrittore.join();
  ASSERT_TRUE(scritta && scritta->id);
  EXPECT_FALSE(s->attendiApertura());
  const auto ora = s->ultime(10);
  ASSERT_EQ(ora.size(), 2u);
  EXPECT_EQ(ora[0].finale, "durante");
  EXPECT_TRUE(s->audio(ora[0]));
  EXPECT_EQ(ora[1].finale, "prima");
}

// A quit releases the store while its opening is still held: the opening stops
// there (for a check of the pages, at once) instead of holding the quit for the
// rest of it, and the file is left as it was.
TEST(StoricoDB, AStoreReleasedWhileItsOpeningIsHeldGoesNoFurther) {
  auto registro = std::make_shared<fondamenta::MemoriaRegistro>();
  const auto primaDestinazione = fondamenta::installaDestinazioneRegistro(registro);
  Cartella c;
  std::ofstream(c.p / "storico.sqlite").close();  // empty: it would become a new history
  {
    prova_basi::FileTrattenuto tenuto(c.p / "storico.sqlite");
    ASSERT_TRUE(tenuto.preso()) << tenuto.perche();
    auto s = StoricoSQLite::avvia(c.p);
    ASSERT_TRUE(tenuto.attendiAttesaDa(::getpid(), 10s)) << "the opening did not reach the database";
    std::thread chiude([s = std::move(s)]() mutable { s.reset(); });
    const auto limite = steady_clock::now() + 10s;
    while (!registro->contiene("apertura dello storico interrotta") && steady_clock::now() < limite)
      std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(registro->contiene("apertura dello storico interrotta"));
    tenuto.lascia();
    chiude.join();
  }
  fondamenta::installaDestinazioneRegistro(primaDestinazione);
  Grezzo g(c.p / "storico.sqlite");
  EXPECT_EQ(g.righe("SELECT name FROM sqlite_master"), std::vector<std::string>{});
  EXPECT_EQ(fs::file_size(c.p / "storico.sqlite"), 0u);
}

namespace {

// A history damaged at the start: random bytes in place of the database, a
// journal and an audio folder beside it.
void storicoRovinato(const fs::path& cartella, unsigned seme) {
  std::string rovina(16 * 1024, '\0');
  std::mt19937 caso(seme);
  for (auto& b : rovina) b = static_cast<char>(caso());
  fondamenta::FileAtomico::scrivi(cartella / "storico.sqlite", rovina);
  fondamenta::FileAtomico::scrivi(cartella / "storico.sqlite-wal", rovina.substr(0, 4096));
  fs::create_directories(cartella / "storico-audio");
  fondamenta::FileAtomico::scrivi(cartella / "storico-audio" / "1.wav", rovina.substr(0, 100));
}

// The copies moved aside in a folder: "<name>.corrotto-<moment>[-n]".
std::vector<std::string> copieIn(const fs::path& cartella) {
  static const std::regex copia(
      R"((storico\.sqlite|storico\.sqlite-wal|storico\.sqlite-shm|storico-audio)\.corrotto-\d{8}T\d{6}Z(-\d+)?)");
  std::vector<std::string> r;
  for (const auto& n : nomiIn(cartella))
    if (std::regex_match(n, copia)) r.push_back(n);
  return r;
}

}  // namespace

// A disk that damages the history at every start adds a copy each time: of the
// copies moved aside (named by their moment, "-n" after the first of one
// second) the newest three stay, each with its journal and audio, and the older
// go, said in the log. What is not such a copy stays.
TEST(StoricoDB, OfTheHistoriesMovedAsideTheNewestThreeStayWithTheirAudio) {
  auto registro = std::make_shared<fondamenta::MemoriaRegistro>();
  const auto primaDestinazione = fondamenta::installaDestinazioneRegistro(registro);
  Cartella c;
  const std::string x = ".corrotto-20010101T000000Z";
  const std::vector<std::string> marche{x, x + "-2", x + "-3", x + "-10", ".corrotto-20001231T235959Z-3"};
  for (const auto& m : marche) {
    fondamenta::FileAtomico::scrivi(c.p / ("storico.sqlite" + m), "vecchia");
    fondamenta::FileAtomico::scrivi(c.p / ("storico.sqlite-wal" + m), "vecchio");
    fs::create_directories(c.p / ("storico-audio" + m));
    fondamenta::FileAtomico::scrivi(c.p / ("storico-audio" + m) / "7.wav", "vecchio");
  }
  // A journal moved aside alone, at a start whose database did not move.
  fondamenta::FileAtomico::scrivi(c.p / "storico.sqlite-shm.corrotto-19990101T000000Z", "vecchio");
  const std::vector<std::string> altri{"storico.sqlite.corrotto-nota.txt", "storico.sqlite.corrotto-20010101T000000Z-x"};
  for (const auto& n : altri) fondamenta::FileAtomico::scrivi(c.p / n, "non una copia");

  storicoRovinato(c.p, 3);
  auto a = StoricoSQLite::apri(c.p);
  ASSERT_TRUE(a.spostato);
  std::vector<std::string> tenute{a.spostato->filename().string().substr(std::string("storico.sqlite").size()),
                                  x + "-10", x + "-3"};
  a.storico.reset();
  std::vector<std::string> attese;
  for (const auto& m : tenute)
    for (const char* di : {"storico-audio", "storico.sqlite", "storico.sqlite-wal"}) attese.push_back(di + m);
  std::sort(attese.begin(), attese.end());
  EXPECT_EQ(copieIn(c.p), attese);
  EXPECT_EQ(fondamenta::FileAtomico::leggi(c.p / ("storico-audio" + tenute[1]) / "7.wav"), "vecchio");
  for (const auto& n : altri) EXPECT_TRUE(fs::exists(c.p / n)) << n;
  EXPECT_TRUE(registro->contiene("storico.sqlite.corrotto-20001231T235959Z-3"));
  EXPECT_TRUE(registro->contiene("storico-audio" + x + "-2"));

  // Damaged again at every start: still three, the newest.
  for (unsigned giro = 0; giro < 4; ++giro) {
    storicoRovinato(c.p, 4 + giro);
    auto di = StoricoSQLite::apri(c.p);
    ASSERT_TRUE(di.spostato);
    tenute.insert(tenute.begin(), di.spostato->filename().string().substr(std::string("storico.sqlite").size()));
  }
  EXPECT_FALSE(StoricoSQLite::apri(c.p).spostato);
  attese.clear();
  for (int i = 0; i < StoricoSQLite::copieTenute; ++i)
    for (const char* di : {"storico-audio", "storico.sqlite", "storico.sqlite-wal"}) attese.push_back(di + tenute[i]);
  std::sort(attese.begin(), attese.end());
  EXPECT_EQ(copieIn(c.p), attese);
  fondamenta::installaDestinazioneRegistro(primaDestinazione);
}

// An audio file whose name is a number past what the history can number new
// entries after (the largest 64-bit one leaves none) is no entry of ours: a new
// history numbers past the others, and one already pushed to the top by such a
// file takes new entries again at its next opening. The files stay.
TEST(StoricoDB, AStrayAudioFileNamedPastTheHistorysReachNeverBlocksNewEntries) {
  const auto suo = StoricoSQLite::datiWAV(std::vector<float>(80, 0.75f), StoricoSQLite::frequenza);
  const std::vector<std::string> estranei{"9223372036854775807.wav", "9007199254740992.wav",
                                          "99999999999999999999.wav"};
  Cartella c;
  fs::create_directories(c.p / "storico-audio");
  for (const auto& nome : estranei) fondamenta::FileAtomico::scrivi(c.p / "storico-audio" / nome, suo);
  fondamenta::FileAtomico::scrivi(c.p / "storico-audio" / "12.wav", suo);
  {
    StoricoSQLite s(c.p);
    const auto v = s.aggiungiSubito(voce(1, "nuova"), std::vector<float>(160, 0.25f));
    ASSERT_TRUE(v.id);
    EXPECT_EQ(*v.id, 13);
  }
  Cartella d;
  fs::create_directories(d.p / "storico-audio");
  {
    StoricoSQLite prima(d.p);
    prima.aggiungiSubito(voce(1, "a"), std::nullopt);
    prima.aggiungiSubito(voce(2, "b"), std::nullopt);
  }
  for (const auto& nome : estranei) fondamenta::FileAtomico::scrivi(d.p / "storico-audio" / nome, suo);
  fondamenta::FileAtomico::scrivi(d.p / "storico-audio" / "5.wav", suo);
  {
    Grezzo g(d.p / "storico.sqlite");
    g.esegui("UPDATE sqlite_sequence SET seq = 9223372036854775807 WHERE name = 'dettature'");
  }
  {
    StoricoSQLite s(d.p);
    const auto v = s.aggiungiSubito(voce(3, "c"), std::vector<float>(160, 0.25f));
    ASSERT_TRUE(v.id);
    EXPECT_EQ(*v.id, 6);
    EXPECT_EQ(s.conta(), 3);
  }
  for (const auto& nome : estranei) {
    EXPECT_EQ(fondamenta::FileAtomico::leggi(c.p / "storico-audio" / nome), suo) << nome;
    EXPECT_EQ(fondamenta::FileAtomico::leggi(d.p / "storico-audio" / nome), suo) << nome;
  }
}
