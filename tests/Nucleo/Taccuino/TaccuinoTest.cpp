// The quick-notes store on a real folder, awaited on the virtual loop.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "Fondamenta/Asincrono/Prova.hpp"
#include "Fondamenta/FileAtomico.hpp"
#include "Nucleo/Taccuino/Taccuino.hpp"
#include "tests/Fondamenta/Basi/CartellaProvvisoria.hpp"
#include "tests/Fondamenta/Basi/DiscoPiccolo.hpp"

using namespace std::chrono;
using fondamenta::FileAtomico;
using fondamenta::Uuid;
using nucleo::NotaRapida;
using nucleo::Taccuino;
namespace fs = std::filesystem;

namespace {

Uuid uuidNota(int n) {
  char t[40];
  std::snprintf(t, sizeof t, "00000000-0000-4000-8000-%012d", n);
  return *Uuid::da(t);
}

NotaRapida nota(int n, std::string testo) {
  return {uuidNota(n), std::move(testo), sys_days{year{2026} / 1 / 1} + hours(n), sys_days{year{2026} / 1 / 1}};
}

struct TaccuinoProva : ::testing::Test {
  fondamenta::prova::Ambiente amb;
  prova_basi::CartellaProvvisoria base;
  fs::path file = *base / "Velanto" / "scratchpad.json";

  template <class T>
  T attendi(fondamenta::Compito<T> c) {
    auto m = fondamenta::avvia(amb.principale(), [c = std::move(c)]() mutable -> fondamenta::Compito<T> {
      co_return co_await std::move(c);
    });
    return amb.completa(m);
  }
  void attendi(fondamenta::Compito<void> c) {
    auto m = fondamenta::avvia(amb.principale(),
                               [c = std::move(c)]() mutable -> fondamenta::Compito<void> { co_await std::move(c); });
    amb.completa(m);
  }
  std::vector<std::string> testi(const std::shared_ptr<Taccuino>& t, std::string q) {
    std::vector<std::string> r;
    for (const auto& n : attendi(t->cerca(std::move(q)))) r.push_back(n.testo);
    return r;
  }
};

}  // namespace

TEST(NotaRapida, Titolo) {
  const std::string cento(100, 'a');
  const struct {
    std::string testo, titolo;
  } casi[] = {
      {"\n\n  Lista spesa \t\nlatte", "Lista spesa"},
      {"   \nseconda riga", "Nota senza titolo"},
      {"", "Nota senza titolo"},
      {cento, std::string(80, 'a')},
      {std::string(79, 'b') + "é", std::string(79, 'b') + "é"},
      {std::string(80, 'b') + "é", std::string(80, 'b')},
      {"\r\n\u2028\u2029\u0085\v\fTitolo\u2028resto", "Titolo"},
      {"città/1\rdue", "città/1"},
  };
  for (const auto& c : casi) EXPECT_EQ(nota(1, c.testo).titolo(), c.titolo) << c.testo;
}

TEST_F(TaccuinoProva, FileMancanteVuotoEPrimoSalvataggioCreaCartellaEFile) {
  auto t = Taccuino::crea(file);
  EXPECT_TRUE(attendi(t->cerca("")).empty());
  EXPECT_FALSE(fs::exists(file.parent_path()));
  attendi(t->salva(nota(1, "uno/due")));
  ASSERT_TRUE(fs::exists(file));
  struct stat st {};
  ::stat(file.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const auto testo = FileAtomico::leggi(file);
  EXPECT_NE(testo.find("uno\\/due"), std::string::npos);
  // Keys sorted, pretty-printed, dates to the second.
  EXPECT_LT(testo.find("\"creata\""), testo.find("\"id\""));
  EXPECT_LT(testo.find("\"id\""), testo.find("\"modificata\""));
  EXPECT_LT(testo.find("\"modificata\""), testo.find("\"testo\""));
  EXPECT_NE(testo.find("\n  {"), std::string::npos);
  EXPECT_NE(testo.find("\"2026-01-01T01:00:00Z\""), std::string::npos);
  EXPECT_NE(testo.find("\"00000000-0000-4000-8000-000000000001\""), std::string::npos);
  const auto riletta = Taccuino::crea(file);
  ASSERT_EQ(attendi(riletta->cerca("")).size(), 1u);
  EXPECT_EQ(attendi(riletta->cerca("")).front().testo, "uno/due");
}

TEST_F(TaccuinoProva, UnaNotaRovinataSvuotaTuttoEIlFileVieneMessoDaParte) {
  const struct {
    const char* nome;
    std::string dati;
  } casi[] = {
      {"senza modificata",
       R"([{"creata":"2026-01-01T00:00:00Z","id":"00000000-0000-4000-8000-000000000001","modificata":"2026-01-01T00:00:00Z","testo":"a"},
           {"creata":"2026-01-01T00:00:00Z","id":"00000000-0000-4000-8000-000000000002","testo":"b"}])"},
      {"non json", "{"},
      {"troncato", R"([{"id": "00000000-0000-4000-8000-000000000001", "testo": "importante")"},
      {"non elenco", R"({"a":1})"},
      {"uuid rotto", R"([{"creata":"2026-01-01T00:00:00Z","id":"x","modificata":"2026-01-01T00:00:00Z","testo":"a"}])"},
      {"data rotta",
       R"([{"creata":"ieri","id":"00000000-0000-4000-8000-000000000001","modificata":"2026-01-01T00:00:00Z","testo":"a"}])"},
  };
  for (const auto& c : casi) {
    fs::remove_all(file.parent_path());
    fs::create_directories(file.parent_path());
    FileAtomico::scrivi(file, c.dati);
    auto t = Taccuino::crea(file);
    EXPECT_TRUE(attendi(t->cerca("")).empty()) << c.nome;
    EXPECT_EQ(FileAtomico::leggi(file), c.dati) << c.nome;  // untouched until a save
    attendi(t->salva(nota(3, "nuova")));
    int daParte = 0;
    for (const auto& e : fs::directory_iterator(file.parent_path()))
      if (e.path().filename().string().starts_with("scratchpad.json.corrotto-")) {
        ++daParte;
        EXPECT_EQ(FileAtomico::leggi(e.path()), c.dati) << c.nome;
      }
    EXPECT_EQ(daParte, 1) << c.nome;
  }
}

TEST_F(TaccuinoProva, UnFileCheNonSiLeggeVieneMessoDaParteNonSovrascritto) {
  // A folder where the file should be: there, but it cannot be read.
  fs::create_directories(file);
  FileAtomico::scrivi(file / "dentro", "da non perdere");
  auto t = Taccuino::crea(file);
  EXPECT_TRUE(attendi(t->cerca("")).empty());
  attendi(t->salva(nota(1, "nuova")));
  EXPECT_EQ(Taccuino::decodifica(FileAtomico::leggi(file)).size(), 1u);
  int daParte = 0;
  for (const auto& e : fs::directory_iterator(file.parent_path()))
    if (e.path().filename().string().starts_with("scratchpad.json.corrotto-")) {
      ++daParte;
      EXPECT_EQ(FileAtomico::leggi(e.path() / "dentro"), "da non perdere");
    }
  EXPECT_EQ(daParte, 1);
}

// What it says of a file that did not read, before and after the first write
// sets it aside; a file that read, or none, says nothing.
TEST_F(TaccuinoProva, DiceCheIlFileNonSiLeggeEDoveLoMetteDaParte) {
  fs::create_directories(file.parent_path());
  FileAtomico::scrivi(file, "{");
  auto t = Taccuino::crea(file);
  int detti = 0;
  auto s = t->osservaSalvataggio([&] { ++detti; });
  ASSERT_TRUE(t->nonLetto());
  EXPECT_EQ(t->nonLetto()->motivo, "Il testo JSON non è valido (posizione 2).");
  EXPECT_FALSE(t->nonLetto()->daParte);
  attendi(t->salva(nota(1, "nuova")));
  amb.eseguiFinoAQuiete();
  ASSERT_TRUE(t->nonLetto() && t->nonLetto()->daParte);
  EXPECT_TRUE(t->nonLetto()->daParte->filename().string().starts_with("scratchpad.json.corrotto-"));
  EXPECT_EQ(FileAtomico::leggi(*t->nonLetto()->daParte), "{");
  EXPECT_GE(detti, 1);
  // The next start reads the new file and says nothing.
  EXPECT_FALSE(Taccuino::crea(file)->nonLetto());
  EXPECT_FALSE(Taccuino::crea(*base / "manca.json")->nonLetto());
}

TEST_F(TaccuinoProva, SalvaSpostaInFondoTimbraEUnTestoVuotoToglie) {
  auto t = Taccuino::crea(file);
  amb.avanza(seconds(1));
  attendi(t->salva(nota(1, "uno")));
  amb.avanza(seconds(1));
  attendi(t->salva(nota(2, "due")));
  amb.avanza(seconds(1));
  auto cambiata = nota(1, "uno bis");
  attendi(t->salva(cambiata));
  const auto tutte = attendi(t->cerca(""));
  ASSERT_EQ(tutte.size(), 2u);
  EXPECT_EQ(tutte[0].testo, "uno bis");  // latest save first
  EXPECT_EQ(tutte[0].creata, cambiata.creata);
  EXPECT_EQ(tutte[0].modificata, amb.adessoParete());
  // The file holds them in save order, the latest last.
  const auto su = Taccuino::decodifica(FileAtomico::leggi(file));
  ASSERT_EQ(su.size(), 2u);
  EXPECT_EQ(su[1].testo, "uno bis");
  attendi(t->salva(nota(2, " \n\t\r\n ")));
  EXPECT_EQ(testi(t, ""), (std::vector<std::string>{"uno bis"}));
  attendi(t->salva(nota(9, "  ")));  // unknown and blank: only a rewrite
  EXPECT_EQ(Taccuino::decodifica(FileAtomico::leggi(file)).size(), 1u);
}

// The pieces of a split note are kept whatever they hold, a run of line breaks
// too; a blank edit of one of them still removes it, as any other.
TEST_F(TaccuinoProva, SalvaTutteTieneAncheIPezziVuotiInOrdine) {
  auto t = Taccuino::crea(file);
  const std::vector<std::string> pezzi{"inizio\n", std::string(70, '\n'), " \t\r\n", "fine"};
  std::vector<NotaRapida> note;
  for (std::size_t i = 0; i < pezzi.size(); ++i) note.push_back(nota(static_cast<int>(i) + 1, pezzi[i]));
  attendi(t->salvaTutte(note));
  EXPECT_EQ(testi(t, ""), pezzi);
  EXPECT_EQ(testi(Taccuino::crea(file), ""), pezzi) << "read again from the file";
  amb.avanza(seconds(1));
  attendi(t->salva(nota(2, "\n\n")));
  EXPECT_EQ(testi(Taccuino::crea(file), ""), (std::vector<std::string>{"inizio\n", " \t\r\n", "fine"}));
}

TEST_F(TaccuinoProva, CercaPerContenimentoSenzaMaiuscoleConGliAccenti) {
  auto t = Taccuino::crea(file);
  const std::vector<std::string> note{"Comprare PANE", "panettone", "perché no", "riga\nriga", "altro"};
  for (std::size_t i = 0; i < note.size(); ++i) {
    amb.avanza(seconds(1));
    attendi(t->salva(nota(static_cast<int>(i) + 1, note[i])));
  }
  const struct {
    std::string query;
    std::vector<std::string> attese;
  } casi[] = {
      {"  pane ", {"panettone", "Comprare PANE"}},
      {"perche", {}},
      {"PERCHÉ", {"perché no"}},
      {" \t ", {"altro", "riga\nriga", "perché no", "panettone", "Comprare PANE"}},
      {"\n", {"riga\nriga"}},
  };
  for (const auto& c : casi) EXPECT_EQ(testi(t, c.query), c.attese) << c.query;
}

TEST_F(TaccuinoProva, StessoSecondoDopoRiletturaInOrdineDiFile) {
  auto t = Taccuino::crea(file);
  attendi(t->salva(nota(1, "prima")));
  attendi(t->salva(nota(2, "seconda")));
  EXPECT_EQ(testi(Taccuino::crea(file), ""), (std::vector<std::string>{"prima", "seconda"}));
}

TEST_F(TaccuinoProva, TogliAncheDiUnIdAssenteRiscriveIlFile) {
  auto t = Taccuino::crea(file);
  attendi(t->salva(nota(1, "uno")));
  fs::remove(file);
  attendi(t->togli(uuidNota(7)));
  EXPECT_EQ(Taccuino::decodifica(FileAtomico::leggi(file)).size(), 1u);
  attendi(t->togli(uuidNota(1)));
  EXPECT_TRUE(Taccuino::decodifica(FileAtomico::leggi(file)).empty());
  EXPECT_TRUE(testi(t, "").empty());
}

TEST_F(TaccuinoProva, ScritturaFallitaPassaLErroreETieneLaModificaInMemoria) {
  FileAtomico::scrivi(*base / "sola", "un file, non una cartella");
  auto t = Taccuino::crea(*base / "sola" / "Velanto" / "scratchpad.json");
  EXPECT_THROW(attendi(t->salva(nota(1, "uno"))), std::exception);
  EXPECT_EQ(testi(t, ""), (std::vector<std::string>{"uno"}));
}

// A full disk: the note stays in memory, the store says why the file lacks it and
// writes it again every kRiprova until the disk has room, then stops trying.
TEST_F(TaccuinoProva, SuDiscoPienoDiceCheNonHaSalvatoERiprovaFinoAQuandoCEPosto) {
  prova_basi::DiscoPiccolo disco;
  if (!disco.montato()) GTEST_SKIP() << disco.perche();
  auto t = Taccuino::crea(disco / "scratchpad.json");
  int avvisi = 0;
  auto osserva = t->osservaSalvataggio([&] { ++avvisi; });
  attendi(t->salva(nota(1, "uno")));
  EXPECT_FALSE(t->nonSalvato());
  disco.riempi();
  EXPECT_THROW(attendi(t->salva(nota(2, "due"))), fondamenta::ErroreFile);
  amb.eseguiFinoAQuiete();
  ASSERT_TRUE(t->nonSalvato());
  EXPECT_NE(t->nonSalvato()->find("spazio su disco esaurito"), std::string::npos) << *t->nonSalvato();
  EXPECT_EQ(avvisi, 1);
  const auto sulDisco = [&] {
    std::vector<std::string> r;
    for (const auto& n : Taccuino::decodifica(FileAtomico::leggi(disco / "scratchpad.json"))) r.push_back(n.testo);
    return r;
  };
  EXPECT_EQ(sulDisco(), std::vector<std::string>{"uno"});
  // Still full at the first retry.
  amb.avanza(Taccuino::kRiprova);
  EXPECT_TRUE(t->nonSalvato());
  EXPECT_EQ(sulDisco(), std::vector<std::string>{"uno"});
  disco.libera();
  amb.avanza(Taccuino::kRiprova - 1ms);
  EXPECT_EQ(sulDisco(), std::vector<std::string>{"uno"});
  amb.avanza(1ms);
  EXPECT_EQ(sulDisco(), (std::vector<std::string>{"uno", "due"}));
  EXPECT_FALSE(t->nonSalvato());
  EXPECT_EQ(avvisi, 2);
  EXPECT_EQ(amb.timerPendenti(), 0u);
  // No temporary of the failed writes is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(*disco), fs::directory_iterator()), 1);
}

TEST_F(TaccuinoProva, ScriviInSospesoScriveSoloDopoUnaScritturaFallita) {
  prova_basi::DiscoPiccolo disco;
  if (!disco.montato()) GTEST_SKIP() << disco.perche();
  auto t = Taccuino::crea(disco / "scratchpad.json");
  attendi(t->scriviInSospeso());
  EXPECT_FALSE(fs::exists(disco / "scratchpad.json"));  // nothing pending: nothing written
  disco.riempi();
  EXPECT_THROW(attendi(t->salva(nota(1, "uno"))), fondamenta::ErroreFile);
  EXPECT_THROW(attendi(t->scriviInSospeso()), fondamenta::ErroreFile);
  disco.libera();
  attendi(t->scriviInSospeso());
  EXPECT_EQ(Taccuino::decodifica(FileAtomico::leggi(disco / "scratchpad.json")).size(), 1u);
  EXPECT_FALSE(t->nonSalvato());
}

// A process killed mid-write leaves its temporary beside the file: gone at the
// next start, while look-alikes that are not ours stay.
TEST_F(TaccuinoProva, IProvvisoriDiUnSalvataggioInterrottoSonoToltiAllAvvio) {
  fs::create_directories(file.parent_path());
  attendi(Taccuino::crea(file)->salva(nota(1, "uno")));
  const std::string lasciati[] = {".scratchpad.json.1A2B3C4D.tmp", ".scratchpad.json.0f9e8d7c.tmp"};
  const std::string altrui[] = {".scratchpad.json.bozza.tmp", ".snippet.json.1A2B3C4D.tmp", "scratchpad.json.1A2B3C4D.tmp",
                                ".scratchpad.json.1A2B3C4D5.tmp"};
  for (const auto& n : lasciati) FileAtomico::scrivi(file.parent_path() / n, "[mezzo");
  for (const auto& n : altrui) FileAtomico::scrivi(file.parent_path() / n, "altro");
  auto t = Taccuino::crea(file);
  for (const auto& n : lasciati) EXPECT_FALSE(fs::exists(file.parent_path() / n)) << n;
  for (const auto& n : altrui) EXPECT_TRUE(fs::exists(file.parent_path() / n)) << n;
  EXPECT_EQ(testi(t, ""), std::vector<std::string>{"uno"});
}

// The window's edit waiting out its pause is a draft: the quit's write takes it;
// the save of an older text, or the note's removal, decide what is left of it.
TEST_F(TaccuinoProva, UnaBozzaArrivaNelFileConLaScritturaDellUscita) {
  const struct {
    const char* caso;
    std::function<void(Taccuino&)> poi;
    std::vector<std::string> nelFile;
  } casi[] = {
      {"sola", [](Taccuino&) {}, {"uno", "due bis"}},
      {"salvata prima una versione più vecchia",
       [this](Taccuino& t) { attendi(t.salva(nota(2, "due b"))); },
       {"uno", "due bis"}},
      {"salvata con lo stesso testo", [this](Taccuino& t) { attendi(t.salva(nota(2, "due bis"))); }, {"uno", "due bis"}},
      {"nota tolta", [this](Taccuino& t) { attendi(t.togli(uuidNota(2))); }, {"uno"}},
      {"bozza scartata", [](Taccuino& t) { t.scartaBozza(uuidNota(2)); }, {"uno", "due"}},
      {"svuotata", [](Taccuino& t) { t.bozza(nota(2, "  \n")); }, {"uno"}},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.caso);
    fs::remove(file);
    auto t = Taccuino::crea(file);
    attendi(t->salva(nota(1, "uno")));
    attendi(t->salva(nota(2, "due")));
    t->bozza(nota(2, "due b"));
    t->bozza(nota(2, "due bis"));
    c.poi(*t);
    attendi(t->scriviInSospeso());
    std::vector<std::string> r;
    for (const auto& n : Taccuino::decodifica(FileAtomico::leggi(file))) r.push_back(n.testo);
    EXPECT_EQ(r, c.nelFile);
    // Written once: nothing is left for the next quit.
    fs::remove(file);
    attendi(t->scriviInSospeso());
    EXPECT_FALSE(fs::exists(file));
  }
}

// On a full disk the notes the file lacks are known, drafts included, and none
// once the file has them all.
// A note removed (into the trash) while the window still edits it: the window's
// later save and draft, already on their way, do not store it again; a save (a
// restore from the trash) does, and edits are taken again from then on.
TEST_F(TaccuinoProva, UnaNotaToltaNonTornaConLeModificheDellaFinestraMaSiRipristina) {
  auto t = Taccuino::crea(file);
  attendi(t->salva(nota(1, "resta")));
  attendi(t->salva(nota(2, "da togliere")));
  t->bozza(nota(2, "da togliere bis"));
  attendi(t->togli(uuidNota(2)));
  EXPECT_TRUE(t->tolta(uuidNota(2)));
  EXPECT_FALSE(t->tolta(uuidNota(1)));
  t->bozza(nota(2, "da togliere ter"));
  EXPECT_FALSE(attendi(t->salvaModifica(nota(2, "da togliere ter"))));
  attendi(t->scriviInSospeso());
  EXPECT_EQ(testi(t, ""), std::vector<std::string>{"resta"});
  EXPECT_EQ(testi(Taccuino::crea(file), ""), std::vector<std::string>{"resta"});
  // Other notes are edited as before.
  EXPECT_TRUE(attendi(t->salvaModifica(nota(1, "resta bis"))));
  attendi(t->salva(nota(2, "da togliere")));
  EXPECT_FALSE(t->tolta(uuidNota(2)));
  EXPECT_TRUE(attendi(t->salvaModifica(nota(2, "ripristinata e cambiata"))));
  auto dopo = testi(Taccuino::crea(file), "");
  std::sort(dopo.begin(), dopo.end());
  EXPECT_EQ(dopo, (std::vector<std::string>{"resta bis", "ripristinata e cambiata"}));
}

TEST_F(TaccuinoProva, LeNoteCheIlFileNonHaSonoQuelleCambiateDopoLUltimaScritturaRiuscita) {
  prova_basi::DiscoPiccolo disco;
  if (!disco.montato()) GTEST_SKIP() << disco.perche();
  auto t = Taccuino::crea(disco / "scratchpad.json");
  attendi(t->salva(nota(1, "uno")));
  attendi(t->salva(nota(2, "due")));
  EXPECT_TRUE(attendi(t->nonScritte()).empty());
  disco.riempi();
  amb.avanza(1s);
  EXPECT_THROW(attendi(t->salva(nota(2, "due bis"))), fondamenta::ErroreFile);
  amb.avanza(1s);
  t->bozza(nota(3, "tre"));
  EXPECT_THROW(attendi(t->scriviInSospeso()), fondamenta::ErroreFile);
  std::vector<std::string> perse;
  for (const auto& n : attendi(t->nonScritte())) perse.push_back(n.testo);
  EXPECT_EQ(perse, (std::vector<std::string>{"tre", "due bis"}));
  disco.libera();
  attendi(t->scriviInSospeso());
  EXPECT_TRUE(attendi(t->nonScritte()).empty());
  EXPECT_EQ(testi(t, ""), (std::vector<std::string>{"tre", "due bis", "uno"}));
}
