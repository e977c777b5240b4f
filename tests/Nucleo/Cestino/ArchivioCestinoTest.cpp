// The trash folder on a real disk: index, owned files, failures and an index
// that disagrees with the folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Fondamenta/FileAtomico.hpp"
#include "Nucleo/Cestino/ArchivioCestino.hpp"
#include "Nucleo/Taccuino/NotaRapida.hpp"
#include "tests/Fondamenta/Basi/CartellaProvvisoria.hpp"

using namespace std::chrono;
using cervello::ElementoCestino;
using fondamenta::FileAtomico;
using fondamenta::Uuid;
using nucleo::ArchivioCestino;
using Tipo = ElementoCestino::Tipo;
namespace fs = std::filesystem;

namespace {

const ElementoCestino::Data kOggiCestino = sys_days{year{2026} / 3 / 14} + 10h;

Uuid uuidArchivio(int n) {
  char t[40];
  std::snprintf(t, sizeof t, "00000000-0000-4000-8000-%012d", n);
  return *Uuid::da(t);
}

ElementoCestino elemento(int n, Tipo tipo = Tipo::nota, ElementoCestino::Data quando = kOggiCestino,
                         std::optional<Uuid> riunione = std::nullopt) {
  return {uuidArchivio(n), tipo, "t" + std::to_string(n), quando, riunione, std::nullopt};
}

mode_t permessiCestino(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

struct Archivio : ::testing::Test {
  prova_basi::CartellaProvvisoria base;
  fs::path cartella = *base / "Velanto" / "cestino";

  std::vector<std::string> titoli(const ArchivioCestino& a) {
    std::vector<std::string> r;
    for (const auto& e : a.elencoOrdinato()) r.push_back(e.titolo);
    return r;
  }
  std::vector<std::string> titoliSuDisco() {
    std::vector<std::string> r;
    for (const auto& e : cervello::Cestino::decodificaElenco(FileAtomico::leggi(cartella / "cestino.json")).elementi)
      r.push_back(e.titolo);
    return r;
  }
  static void tocca(const fs::path& p) {
    fs::create_directories(p.parent_path());
    FileAtomico::scrivi(p, "x");
  }
};

}  // namespace

TEST_F(Archivio, PrimoAvvioVuotoSenzaCartellePoiLaPrimaAggiuntaLeCrea) {
  ArchivioCestino a(cartella);
  EXPECT_TRUE(a.elencoOrdinato().empty());
  EXPECT_FALSE(fs::exists(cartella));
  a.aggiungi(elemento(1, Tipo::nota, kOggiCestino - 1h));
  a.aggiungi(elemento(2));
  for (const auto* c : {"", "riunioni", "audio"}) EXPECT_EQ(permessiCestino(cartella / c), 0700u) << c;
  EXPECT_EQ(permessiCestino(cartella / "cestino.json"), 0600u);
  EXPECT_EQ(titoli(a), (std::vector<std::string>{"t2", "t1"}));  // latest first on screen
  EXPECT_EQ(titoliSuDisco(), (std::vector<std::string>{"t1", "t2"}));  // appended in the file
  EXPECT_EQ(titoli(ArchivioCestino(cartella)), titoli(a));
  EXPECT_EQ(a.cartellaRiunione(uuidArchivio(5)), cartella / "riunioni" / "00000000-0000-4000-8000-000000000005");
  EXPECT_EQ(a.fileAudio(uuidArchivio(5)), cartella / "audio" / "00000000-0000-4000-8000-000000000005.wav");
}

TEST_F(Archivio, AggiuntaFallitaLasciaLElencoComEra) {
  FileAtomico::scrivi(*base / "Velanto", "un file al posto della cartella");
  ArchivioCestino a(cartella);
  EXPECT_THROW(a.aggiungi(elemento(1)), std::exception);
  EXPECT_TRUE(a.elencoOrdinato().empty());
}

TEST_F(Archivio, TogliConESenzaFile) {
  ArchivioCestino a(cartella);
  a.aggiungi(elemento(1, Tipo::dettatura));
  a.aggiungi(elemento(2, Tipo::riunione, kOggiCestino, uuidArchivio(20)));
  a.aggiungi(elemento(3, Tipo::dettatura));
  tocca(a.fileAudio(uuidArchivio(1)));
  tocca(a.fileAudio(uuidArchivio(3)));
  tocca(a.cartellaRiunione(uuidArchivio(20)) / "nota.json");
  const auto prima = fs::last_write_time(cartella / "cestino.json");
  EXPECT_EQ(a.togli(uuidArchivio(9), true), std::nullopt);
  EXPECT_EQ(fs::last_write_time(cartella / "cestino.json"), prima);  // not rewritten
  ASSERT_TRUE(a.togli(uuidArchivio(1), false));
  EXPECT_TRUE(fs::exists(a.fileAudio(uuidArchivio(1))));  // restore takes the file back itself
  ASSERT_TRUE(a.togli(uuidArchivio(3), true));
  EXPECT_FALSE(fs::exists(a.fileAudio(uuidArchivio(3))));
  fs::remove_all(a.cartellaRiunione(uuidArchivio(20)));  // already gone: no error
  EXPECT_EQ(a.togli(uuidArchivio(2), true)->titolo, "t2");
  EXPECT_TRUE(titoliSuDisco().empty());
}

TEST_F(Archivio, DoppiIdTogliPrendeIlPrimoSvuotaTutti) {
  ArchivioCestino a(cartella);
  auto x = elemento(1);
  a.aggiungi(x);
  x.titolo = "doppio";
  a.aggiungi(x);
  a.aggiungi(elemento(2, Tipo::snippet));
  a.togli(uuidArchivio(1), true);
  EXPECT_EQ(titoliSuDisco(), (std::vector<std::string>{"doppio", "t2"}));
  a.aggiungi(elemento(1));
  a.svuota(Tipo::nota);
  EXPECT_EQ(titoliSuDisco(), (std::vector<std::string>{"t2"}));
}

TEST_F(Archivio, SvuotaEScadutiSenzaSelezioneNonScrivono) {
  ArchivioCestino a(cartella);
  a.aggiungi(elemento(1, Tipo::nota, kOggiCestino - 2'592'000s));
  a.aggiungi(elemento(2, Tipo::dettatura, kOggiCestino - 2'591'999s));
  tocca(a.fileAudio(uuidArchivio(2)));
  fs::remove(cartella / "cestino.json");  // any write would bring it back
  a.svuota(Tipo::snippet);
  EXPECT_EQ(a.eliminaScaduti(kOggiCestino - 1s), 0);
  EXPECT_FALSE(fs::exists(cartella / "cestino.json"));
  EXPECT_EQ(a.eliminaScaduti(kOggiCestino), 1);
  EXPECT_EQ(titoliSuDisco(), (std::vector<std::string>{"t2"}));
  a.svuota();
  EXPECT_TRUE(a.elencoOrdinato().empty());
  EXPECT_FALSE(fs::exists(a.fileAudio(uuidArchivio(2))));
  EXPECT_TRUE(fs::is_directory(cartella / "audio"));
  EXPECT_TRUE(fs::is_directory(cartella / "riunioni"));
}

TEST_F(Archivio, RimozioneConSalvataggioFallitoRestaInMemoria) {
  ArchivioCestino a(cartella);
  a.aggiungi(elemento(1));
  a.aggiungi(elemento(2));
  fs::remove_all(cartella / "riunioni");
  FileAtomico::scrivi(cartella / "riunioni", "un file");  // the folder cannot be prepared
  EXPECT_THROW(a.togli(uuidArchivio(1), true), std::exception);
  EXPECT_EQ(titoli(a), (std::vector<std::string>{"t2"}));
  EXPECT_THROW(a.svuota(), std::exception);
  EXPECT_TRUE(a.elencoOrdinato().empty());
  EXPECT_EQ(titoliSuDisco(), (std::vector<std::string>{"t1", "t2"}));
}

TEST_F(Archivio, IndiceIlleggibileSiApreVuotoEVieneMessoDaParte) {
  const std::string rovinato = R"([{"id":"00000000-0000-4000-8000-000000000001","tipo":"nota",)";
  tocca(cartella / "cestino.json");
  FileAtomico::scrivi(cartella / "cestino.json", rovinato);
  tocca(cartella / "audio" / "00000000-0000-4000-8000-000000000001.wav");
  ArchivioCestino a(cartella);
  EXPECT_TRUE(a.elencoOrdinato().empty());
  EXPECT_FALSE(a.lettoIntero());
  EXPECT_EQ(FileAtomico::leggi(cartella / "cestino.json"), rovinato);
  a.aggiungi(elemento(2));
  EXPECT_EQ(titoliSuDisco(), (std::vector<std::string>{"t2"}));
  int daParte = 0;
  for (const auto& e : fs::directory_iterator(cartella))
    if (e.path().filename().string().starts_with("cestino.json.corrotto-")) {
      ++daParte;
      EXPECT_EQ(FileAtomico::leggi(e.path()), rovinato);
    }
  EXPECT_EQ(daParte, 1);
  // The files the index kept aside may own stay, in this run and the next.
  EXPECT_EQ(a.eliminaOrfani(), 0);
  EXPECT_EQ(ArchivioCestino(cartella).eliminaOrfani(), 0);
  EXPECT_TRUE(fs::exists(cartella / "audio" / "00000000-0000-4000-8000-000000000001.wav"));
}

TEST_F(Archivio, ElementiIlleggibiliRestanoNellIndiceEINessunFileVa) {
  const std::string illeggibili[] = {
      // A kind a newer version knows.
      R"({"id":"00000000-0000-4000-8000-000000000009","tipo":"lavagna","titolo":"t9","toltoIl":"2026-03-14T09:30:00Z"})",
      R"({"id":"00000000-0000-4000-8000-000000000008","riunione":"riunione-8","tipo":"riunione","titolo":"t8","toltoIl":"2026-03-14T09:30:00Z"})",
  };
  for (const auto& rotto : illeggibili) {
    fs::remove_all(cartella);
    ArchivioCestino prima(cartella);
    prima.aggiungi(elemento(1, Tipo::riunione, kOggiCestino, uuidArchivio(10)));
    prima.aggiungi(elemento(2, Tipo::dettatura, kOggiCestino - 2'592'000s));
    tocca(prima.cartellaRiunione(uuidArchivio(10)) / "nota.json");
    tocca(prima.fileAudio(uuidArchivio(2)));
    tocca(cartella / "riunioni" / "riunione-8" / "nota.json");  // the unreadable item's, maybe
    auto indice = FileAtomico::leggi(cartella / "cestino.json");
    indice.insert(indice.size() - 1, "," + rotto);
    FileAtomico::scrivi(cartella / "cestino.json", indice);

    ArchivioCestino a(cartella);
    EXPECT_FALSE(a.lettoIntero()) << rotto;
    EXPECT_EQ(a.illeggibili(), 1u) << rotto;
    EXPECT_EQ(titoli(a), (std::vector<std::string>{"t1", "t2"})) << rotto;
    EXPECT_EQ(a.eliminaOrfani(), 0) << rotto;
    EXPECT_TRUE(fs::exists(a.cartellaRiunione(uuidArchivio(10)) / "nota.json")) << rotto;
    EXPECT_TRUE(fs::exists(cartella / "riunioni" / "riunione-8" / "nota.json")) << rotto;
    // Every save carries it as it was; an expiry or emptying never takes it.
    EXPECT_EQ(a.eliminaScaduti(kOggiCestino), 1) << rotto;
    EXPECT_FALSE(fs::exists(a.fileAudio(uuidArchivio(2)))) << rotto;
    a.svuota();
    EXPECT_TRUE(a.elencoOrdinato().empty()) << rotto;
    EXPECT_EQ(FileAtomico::leggi(cartella / "cestino.json"), "[" + rotto + "]");
    a.aggiungi(elemento(3));
    EXPECT_EQ(FileAtomico::leggi(cartella / "cestino.json"),
              "[" + cervello::Cestino::codifica(elemento(3)) + "," + rotto + "]");
  }
}

TEST_F(Archivio, IndiceCheNonCorrispondeAllaCartella) {
  ArchivioCestino a(cartella);
  // Items whose files are missing, and files no item owns.
  a.aggiungi(elemento(1, Tipo::dettatura));
  a.aggiungi(elemento(2, Tipo::riunione, kOggiCestino, uuidArchivio(20)));
  a.aggiungi(elemento(3, Tipo::dettatura));
  tocca(a.fileAudio(uuidArchivio(3)));
  tocca(a.fileAudio(uuidArchivio(8)));
  tocca(a.cartellaRiunione(uuidArchivio(21)) / "nota.json");
  tocca(cartella / "audio" / "estraneo.txt");
  EXPECT_EQ(a.eliminaOrfani(), 3);
  EXPECT_TRUE(fs::exists(a.fileAudio(uuidArchivio(3))));
  EXPECT_FALSE(fs::exists(a.fileAudio(uuidArchivio(8))));
  EXPECT_FALSE(fs::exists(a.cartellaRiunione(uuidArchivio(21))));
  EXPECT_EQ(a.eliminaOrfani(), 0);
  // Missing files do not stop removals.
  EXPECT_TRUE(a.togli(uuidArchivio(1), true));
  EXPECT_TRUE(a.togli(uuidArchivio(2), true));
  EXPECT_EQ(titoliSuDisco(), (std::vector<std::string>{"t3"}));
  // No folders at all: nothing to do.
  EXPECT_EQ(ArchivioCestino(*base / "altro").eliminaOrfani(), 0);
}

// A run killed while writing the index leaves its temporary beside it; the next
// open removes it, and only what is the index's.
TEST_F(Archivio, AllAperturaSiTolgonoIProvvisoriDellIndiceInterrotti) {
  {
    ArchivioCestino a(cartella);
    a.aggiungi(elemento(1));
  }
  const auto lasciato = cartella / ".cestino.json.0A1B2C3D.tmp";
  const auto altrui = cartella / ".cestino.json.bozza.tmp";
  FileAtomico::scrivi(lasciato, "[mezzo");
  FileAtomico::scrivi(altrui, "di qualcun altro");
  ArchivioCestino a(cartella);
  EXPECT_FALSE(fs::exists(lasciato));
  EXPECT_TRUE(fs::exists(altrui));
  EXPECT_EQ(titoli(a), std::vector<std::string>{"t1"});
}

// The trash keeps whole what the user deleted, whatever its length: an index
// past the 32 MB that bound a text from outside is read whole, and the note that
// makes it so long comes back from it whole.
TEST_F(Archivio, UnaNotaOltreI32MBTornaInteraDallIndiceRiaperto) {
  // One line of words, kept in the index as Base64: a third longer there.
  constexpr std::size_t kLimite = std::size_t{32} << 20;
  std::string testo = "Una nota lunga";
  testo.reserve(kLimite * 3 / 4 + 1024);
  while (testo.size() * 4 / 3 <= kLimite + 4096) testo += " di parole";
  const nucleo::NotaRapida nota{uuidArchivio(40), testo, kOggiCestino - 24h, kOggiCestino - 1h};
  {
    ArchivioCestino a(cartella);
    a.aggiungi(elemento(1));
    a.aggiungi(ElementoCestino::da(Tipo::nota, nota.titolo(), kOggiCestino, std::nullopt, nota));
  }
  ASSERT_GT(fs::file_size(cartella / "cestino.json"), kLimite);
  ArchivioCestino riaperto(cartella);
  EXPECT_TRUE(riaperto.lettoIntero());
  const auto elenco = riaperto.elencoOrdinato();
  ASSERT_EQ(elenco.size(), 2u);
  const auto lunga =
      std::find_if(elenco.begin(), elenco.end(), [&](const auto& e) { return e.titolo == nota.titolo(); });
  ASSERT_NE(lunga, elenco.end());
  const auto tornata = lunga->valore<nucleo::NotaRapida>();
  ASSERT_TRUE(tornata) << "la nota nel cestino non si legge";
  EXPECT_EQ(tornata->testo.size(), testo.size());
  EXPECT_EQ(*tornata, nota);
}
