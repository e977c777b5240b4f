// The snippet and transform files on disk, and the rewriter over a client.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include "Fondamenta/Asincrono/Prova.hpp"
#include "Fondamenta/FileAtomico.hpp"
#include "Nucleo/Prompt/FileTrasformazioni.hpp"
#include "Nucleo/Prompt/RiscrittoreLLM.hpp"

using namespace fondamenta;
namespace fs = std::filesystem;

namespace {

// GoogleTest builds a new fixture for each test, and the process id plus the test's name keep
// parallel runs apart. The folder is only named here, not created, so a test either relies on the
// first save to make it or creates it itself.
struct FileProva : ::testing::Test {
  fs::path cartella = fs::temp_directory_path() / ("velanto-trasf-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // Runs after a failed assertion too, and remove_all accepts a folder that was never made.
  void TearDown() override { fs::remove_all(cartella); }
  static std::string leggi(const fs::path& p) { return FileAtomico::leggi(p); }
};

TEST_F(FileProva, TrasformazioniMancantiORovinateDannoLePredefinite) {
  const auto f = cartella / "sotto" / "trasformazioni.json";
  // Neither the file nor its parent folder exists yet; the save below has to create both.
  EXPECT_EQ(nucleo::Trasformazioni::carica(f), nucleo::Trasformazioni::predefinite());
  std::vector<cervello::Trasformazione> mie{{"x", "Mia", "d", "usa a/b", std::nullopt}};
  nucleo::Trasformazioni::salva(mie, f);
  EXPECT_EQ(nucleo::Trasformazioni::carica(f), mie);
  // An absent shortcut leaves its key out of the file altogether, rather than writing a null.
  EXPECT_EQ(leggi(f).find("scorciatoia"), std::string::npos);
  nucleo::Trasformazioni::salva({}, f);
  EXPECT_TRUE(nucleo::Trasformazioni::carica(f).empty());  // an empty list stays empty
  // Valid JSON, but its only entry cannot be read as a transform. That gives the defaults, unlike
  // the empty list above, which is a choice to keep.
  FileAtomico::scrivi(f, "[{\"id\": 1}]");
  EXPECT_EQ(nucleo::Trasformazioni::carica(f), nucleo::Trasformazioni::predefinite());
  EXPECT_EQ(leggi(f), "[{\"id\": 1}]");  // not rewritten until the user saves
  nucleo::Trasformazioni::salva(nucleo::Trasformazioni::predefinite(), f);
  EXPECT_EQ(nucleo::Trasformazioni::perScorciatoia(f, 2)->id, "prompt");
  EXPECT_EQ(nucleo::Trasformazioni::perScorciatoia(f, 7), std::nullopt);
  EXPECT_EQ(nucleo::Trasformazioni::cerca(f, "polish")->scorciatoia, 1);
}

TEST_F(FileProva, UnaTrasformazioneIlleggibileNonCostaLeAltreERestaNelFile) {
  const auto f = cartella / "trasformazioni.json";
  const std::string straniera = R"({"id":"nuova","nome":"Di una versione più recente","tipo":"catena"})";
  fs::create_directories(cartella);
  FileAtomico::scrivi(f, R"([{"descrizione":"d","id":"x","istruzioni":"i","nome":"Mia"},)" + straniera + "]");
  const std::vector<cervello::Trasformazione> mie{{"x", "Mia", "d", "i", std::nullopt}};
  EXPECT_EQ(nucleo::Trasformazioni::carica(f), mie);
  auto nuove = mie;
  nuove.push_back({"y", "Altra", "d", "i", 3});
  // The caller passes only the two entries it could read, so the save must fetch the unreadable
  // one from the file on disk or it would be lost.
  nucleo::Trasformazioni::salva(nuove, f);
  EXPECT_EQ(nucleo::Trasformazioni::carica(f), nuove);
  const auto scritto = nlohmann::json::parse(leggi(f));
  ASSERT_EQ(scritto.size(), 3u);
  // The foreign entry follows the two known ones, with its unknown "tipo" field intact. Comparing
  // parsed values leaves key order and spacing out of the check.
  EXPECT_EQ(scritto[2], nlohmann::json::parse(straniera));
  // A file that is not a list at all is kept aside before the first save.
  FileAtomico::scrivi(f, "{rotto");
  nucleo::Trasformazioni::salva(mie, f);
  EXPECT_EQ(nucleo::Trasformazioni::carica(f), mie);
  // Each match adds 1, and it needs both the prefix and the old bytes, so exactly one faithful
  // copy must exist.
  int daParte = 0;
  for (const auto& e : fs::directory_iterator(cartella))
    daParte += e.path().filename().string().starts_with("trasformazioni.json.corrotto-") && leggi(e.path()) == "{rotto";
  EXPECT_EQ(daParte, 1);
}

TEST_F(FileProva, SnippetScrittiSoloPerIlProprietarioEMaiSopraUnFileRovinato) {
  const auto f = cartella / "snippet.json";
  EXPECT_TRUE(nucleo::Snippet::carica(f).empty());
  auto elenco = nucleo::Snippet::aggiungi("Firma", "Mario Rossi", f);
  ASSERT_EQ(elenco.size(), 1u);
  struct stat st {};
  ASSERT_EQ(::stat(f.c_str(), &st), 0);
  // The mask drops the file type bits that stat returns along with the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600);
  // Case, accents and punctuation do not count in the key: "Firma" and "firmà!" are one snippet,
  // so the list stays at one entry.
  EXPECT_EQ(nucleo::Snippet::aggiungi("firmà!", "M. R.", f).size(), 1u);  // the same key replaces
  EXPECT_EQ(nucleo::Snippet::caricaDizionario(f).begin()->second, "M. R.");
  const auto prima = leggi(f);
  // Removing a phrase that is not there returns the current list and leaves the file's bytes
  // alone.
  EXPECT_EQ(nucleo::Snippet::togli("altro", f).size(), 1u);
  EXPECT_EQ(leggi(f), prima);
  try {
    // Dots alone leave nothing to build a key from, so the call throws before writing.
    nucleo::Snippet::aggiungi("...", "x", f);
    FAIL();
  } catch (const cervello::Snippet::Errore& e) {
    EXPECT_EQ(e.descrizione(), "La frase deve avere almeno una lettera o una cifra.");
  }
  EXPECT_EQ(leggi(f), prima);
  // Damaged snippets throw on reading, where damaged transforms fall back to defaults. Adding and
  // removing read first, so they stop before they could replace the file.
  FileAtomico::scrivi(f, "[non json");
  EXPECT_ANY_THROW(nucleo::Snippet::carica(f));
  EXPECT_ANY_THROW(nucleo::Snippet::aggiungi("nuova", "x", f));
  EXPECT_ANY_THROW(nucleo::Snippet::togli("firma", f));
  EXPECT_EQ(leggi(f), "[non json");
}

TEST(Riscrittore, RichiestaAlClienteERispostaPulita) {
  prova::Ambiente amb;
  std::vector<cervello::RichiestaLLM> inviate;
  auto r = std::make_shared<nucleo::RiscrittoreLLM>([&](cervello::RichiestaLLM q) -> Compito<std::string> {
    inviate.push_back(q);
    co_return "Ecco: \u00ABTesto chiaro.\u00BB";
  });
  auto m = avvia(principale(), [r]() -> Compito<std::string> {
    auto c = r->riscrivi("  testo confuso \n", "rendilo chiaro");
    co_return co_await std::move(c);
  });
  EXPECT_EQ(amb.completa(m), "Testo chiaro.");
  ASSERT_EQ(inviate.size(), 1u);
  // The text is trimmed before it is wrapped in its tags, while the instruction goes in its own
  // block.
  EXPECT_EQ(inviate[0].utente, "<istruzione>\nrendilo chiaro\n</istruzione>\n<testo>\ntesto confuso\n</testo>");

  auto vuota = avvia(principale(), [r]() -> Compito<std::string> {
    // Whitespace trims to nothing, so the rewriter fails before calling the client, and the error
    // comes out of completa. The count stays at the one request made earlier.
    auto c = r->riscrivi(" \n ", "x");
    co_return co_await std::move(c);
  });
  EXPECT_THROW(amb.completa(vuota), cervello::Riscrittura::Errore);
  EXPECT_EQ(inviate.size(), 1u);  // nothing sent
}

}  // namespace
