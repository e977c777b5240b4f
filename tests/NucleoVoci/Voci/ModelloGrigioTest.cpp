/*
 * Runs the model's download, verification and removal without a network: a fake client maps
 * addresses to contents and leaves downloads in a temporary folder, from which the model puts them
 * in place. A test publishes files together with a list of their sizes and digests, then runs the
 * download to its end on a virtual clock. The marker file decides whether the model is installed;
 * without it, files already present are verified and kept if they match. The closing tests check
 * the joining of tokens, the choice of machine and the verification of single files.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "Fondamenta/Asincrono/Attese.hpp"
#include "NucleoVoci/ModelloGrigio.hpp"
#include "Piattaforma/Crittografia/Crittografia.hpp"
#include "tests/Nucleo/Riunioni/Comune.hpp"

using fondamenta::Compito;
using nucleo::ModelloGrigio;
using prova_riunioni::attendi;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Ends with a slash because the relative paths are appended to it as they are.
const std::string kBase = "https://archivio.prova/modelli/nemotron/";

// Gives the digest as lower-case hexadecimal, the form the verification compares with.
std::string sha(const std::string& d) {
  const auto h = piattaforma::Crittografia::sha256(d);
  return piattaforma::Crittografia::esadecimale(std::string_view(reinterpret_cast<const char*>(h.data()), h.size()));
}

// Serves files from memory; downloads land in a temporary folder.
struct ClienteFinto : nucleo::ClienteModelli {
  // Keyed by full address; asking for one that was not published throws from at(), so a wrong
  // request fails the test.
  std::map<std::string, std::string> file;
  // Lists and files are recorded together in order of request; the length also numbers the
  // temporary files.
  std::vector<std::string> richieste;
  fs::path provvisori;
  fondamenta::Durata durata{0};
  Compito<std::string> dati(std::string indirizzo) override {
    richieste.push_back(indirizzo);
    co_return file.at(indirizzo);
  }
  Compito<fs::path> scarica(std::string indirizzo) override {
    richieste.push_back(indirizzo);
    if (durata.count() > 0) {
      auto d = fondamenta::dormi(durata);
      // The sleep reports false when cancelled. Throwing here, before the file is opened, leaves
      // no partial download behind.
      if (!co_await std::move(d)) throw fondamenta::Annullato();
    }
    auto p = provvisori / ("t" + std::to_string(richieste.size()));
    // The temporary stream closes at the end of the statement, so the contents are on disk before
    // the path is handed over.
    std::ofstream(p, std::ios::binary) << file.at(indirizzo);
    co_return p;
  }
};

struct Grigio : ::testing::Test {
  fondamenta::prova::Ambiente amb;
  prova_basi::CartellaProvvisoria base;
  std::shared_ptr<ClienteFinto> cliente = std::make_shared<ClienteFinto>();
  // Left empty, the free space is unknown and does not stop a download. The model reads it through
  // a callback, so a test can change it after publishing.
  std::optional<std::int64_t> libero;
  std::vector<double> avanzamenti;
  fs::path cartella = *base / "grigio" / "modello";

  void SetUp() override {
    cliente->provvisori = *base / "tmp";
    // An output stream does not create folders, so this one must exist before the first download.
    fs::create_directories(cliente->provvisori);
  }
  // Publishes the files and a list of them; the model expects `shaElenco`, else the list's own digest.
  ModelloGrigio pubblica(const std::vector<std::pair<std::string, std::string>>& file,
                         std::optional<std::string> shaElenco = std::nullopt) {
    // Made an array explicitly so that no files serialise as [] and not as null.
    nlohmann::json elenco = nlohmann::json::array();
    for (const auto& [percorso, dati] : file) {
      elenco.push_back({{"percorso", percorso}, {"byte", dati.size()}, {"sha256", sha(dati)}});
      cliente->file[kBase + percorso] = dati;
    }
    // The served text and the digest come from the same dump, since a digest holds for exact
    // bytes.
    cliente->file[kBase + "elenco.json"] = elenco.dump();
    return ModelloGrigio(cartella, kBase, shaElenco.value_or(sha(elenco.dump())),
                         [this](const fs::path&) { return libero; });
  }
  void scarica(const ModelloGrigio& m) {
    attendi(amb, m.scarica(cliente, [this](double v) { avanzamenti.push_back(v); }));
  }
};

}  // namespace

TEST_F(Grigio, FilesArriveVerifiedWithProgressAndTheMarkerLast) {
  auto m = pubblica({{"a.bin", "x"}, {"sub/b.bin", "y"}, {"c.bin", "zz"}});
  EXPECT_FALSE(m.installato());
  scarica(m);
  // Progress goes by bytes, not by files: sizes 1, 1 and 2 out of 4 give 0.25, 0.5 and 1.0.
  EXPECT_EQ(avanzamenti, (std::vector<double>{0.25, 0.5, 1.0}));
  EXPECT_TRUE(m.installato());
  EXPECT_EQ(prova_riunioni::leggi(cartella / "sub/b.bin"), "y");
  EXPECT_FALSE(fs::exists(cartella / "elenco.json")) << "the list stays in memory";
  EXPECT_TRUE(fs::is_empty(cliente->provvisori));

  // With the marker present the download ends at once, without even fetching the list.
  cliente->richieste.clear();
  scarica(m);
  EXPECT_TRUE(cliente->richieste.empty()) << "installed: no request";
  m.elimina();
  EXPECT_FALSE(fs::exists(cartella));
  // Removing a model that is already gone is no error.
  EXPECT_NO_THROW(m.elimina());
}

TEST_F(Grigio, AListWithAnotherDigestIsRefusedBeforeAnythingIsCreated) {
  auto m = pubblica({{"a.bin", "x"}}, std::string(64, '0'));
  try {
    scarica(m);
    FAIL();
  } catch (const ModelloGrigio::Errore& e) {
    EXPECT_EQ(e, ModelloGrigio::Errore::elenco());
    EXPECT_EQ(e.descrizione(), "Il modello delle frasi veloci non si può verificare.");
  }
  // The list is checked before the folder is made, so a refusal leaves nothing on disk.
  EXPECT_FALSE(fs::exists(cartella));
}

TEST_F(Grigio, AnEmptyListMakesTheFolderAndTheMarkerWithoutProgress) {
  auto m = pubblica({});
  scarica(m);
  EXPECT_TRUE(m.installato());
  // There are no bytes to measure progress against, so the callback is not called.
  EXPECT_TRUE(avanzamenti.empty());
}

TEST_F(Grigio, FreeSpaceMustHoldTheModelAndTwoBillionBytes) {
  auto m = pubblica({{"a.bin", "abc"}});
  // The model is 3 bytes, so the limit is 2000000003: one byte less is refused, exactly that much
  // is accepted.
  libero = 3 + 2000000000 - 1;
  EXPECT_THROW(scarica(m), ModelloGrigio::Errore);
  EXPECT_TRUE(fs::exists(cartella)) << "the folder stays";
  EXPECT_FALSE(m.installato());
  libero = 3 + 2000000000;
  scarica(m);
  EXPECT_TRUE(m.installato());
}

TEST_F(Grigio, UnsafePathsAreRefused) {
  const ModelloGrigio m(cartella, kBase, "");
  // Refused are absolute paths, empty parts, and "." or ".." as a part, also where the path would
  // still end inside the folder.
  for (const std::string p : {"/x", "a/../b", "a//b", "./a", "a/", "", ".."})
    EXPECT_THROW(m.destinazione(p), ModelloGrigio::Errore) << p;
  EXPECT_EQ(m.destinazione("sub/file.bin"), cartella / "sub/file.bin");
  // Paths are checked as the list is worked through, not beforehand, so the first file is already
  // in place when the second is refused.
  auto pubblicato = pubblica({{"a.bin", "x"}, {"../fuori.bin", "y"}});
  EXPECT_THROW(scarica(pubblicato), ModelloGrigio::Errore);
  EXPECT_TRUE(fs::exists(cartella / "a.bin")) << "files placed before it stay";
  EXPECT_FALSE(fs::exists(*base / "grigio" / "fuori.bin"));
}

TEST_F(Grigio, OnlyFilesThatDoNotVerifyAreFetchedAndAnErrorPageFails) {
  auto m = pubblica({{"a.bin", "giusto"}, {"b.bin", "bianco"}});
  // Files are put here without a marker, so the download has to verify them one by one.
  fs::create_directories(cartella);
  std::ofstream(cartella / "a.bin") << "giusto";
  std::ofstream(cartella / "b.bin") << "sbagli";  // right size, wrong digest
  scarica(m);
  EXPECT_EQ(cliente->richieste, (std::vector<std::string>{kBase + "elenco.json", kBase + "b.bin"}));
  EXPECT_EQ(prova_riunioni::leggi(cartella / "b.bin"), "bianco");

  auto pagina = pubblica({{"c.bin", "modello"}});
  // Both models share the folder; with the first one's marker still there the second download
  // would return at once.
  fs::remove(cartella / ".completo");
  // The page has 16 bytes where the list says 7, and its digest differs too; the rejected download
  // is also removed from the temporary folder.
  cliente->file[kBase + "c.bin"] = "<html>404</html>";
  try {
    scarica(pagina);
    FAIL();
  } catch (const ModelloGrigio::Errore& e) {
    EXPECT_EQ(e.descrizione(), "Il file c.bin non è arrivato intero.");
  }
  EXPECT_TRUE(fs::is_empty(cliente->provvisori));
}

TEST_F(Grigio, ACancelledDownloadLeavesNoMarkerAndTheNextOneResumes) {
  auto m = pubblica({{"a.bin", "x"}, {"b.bin", "y"}});
  cliente->durata = 1s;
  auto giro = fondamenta::avvia(amb.principale(), [m, c = cliente]() { return m.scarica(c, {}); });
  // Each download takes one virtual second, so at 1.5 s the first file is in place and the second
  // is still sleeping when the cancellation comes.
  amb.avanza(1500ms);
  giro.annulla();
  EXPECT_THROW(amb.completa(giro), fondamenta::Annullato);
  EXPECT_FALSE(m.installato());
  EXPECT_TRUE(fs::exists(cartella / "a.bin"));
  cliente->richieste.clear();
  scarica(m);
  // The list is fetched again because it is not kept on disk; a.bin verifies and is not requested.
  EXPECT_EQ(cliente->richieste, (std::vector<std::string>{kBase + "elenco.json", kBase + "b.bin"}));
  EXPECT_TRUE(m.installato());
}

TEST(ModelloGrigioTesto, TokensJoinIntoWords) {
  EXPECT_EQ(ModelloGrigio::unisciPezzi({"<it>", "\u2581buon", "giorno"}), "buongiorno");
  EXPECT_EQ(ModelloGrigio::unisciPezzi({"\u2581buon", "giorno", "\u2581a", "\u2581tutti"}), "buongiorno a tutti");
  EXPECT_EQ(ModelloGrigio::unisciPezzi({"<en>", "<nospeech>"}), "");
}

TEST(ModelloGrigioTesto, OnlyLargeArmMachinesRunTheModelAndNeverThisBuild) {
  EXPECT_FALSE(ModelloGrigio::adatto("x86_64", 64LL << 30));
  EXPECT_FALSE(ModelloGrigio::adatto("arm64", 8LL << 30));
  // One byte below 16 GiB is refused and 16 GiB is accepted. The architecture name must be exactly
  // "arm64", so "aarch64" does not match.
  EXPECT_FALSE(ModelloGrigio::adatto("arm64", (16LL << 30) - 1));
  EXPECT_TRUE(ModelloGrigio::adatto("arm64", 16LL << 30));
  EXPECT_FALSE(ModelloGrigio::adatto("aarch64", 64LL << 30));
  EXPECT_FALSE(ModelloGrigio::macAdatto());
}

// A wrong size, a missing file, a digest in another case and a folder all give false instead of an
// exception.
TEST(ModelloGrigioTesto, VerificationIsFalseForAnyProblem) {
  prova_basi::CartellaProvvisoria c;
  std::ofstream(*c / "f") << "abc";
  EXPECT_TRUE(ModelloGrigio::verifica(*c / "f", 3, sha("abc")));
  EXPECT_FALSE(ModelloGrigio::verifica(*c / "f", 4, sha("abc")));
  EXPECT_FALSE(ModelloGrigio::verifica(*c / "manca", 3, sha("abc")));
  std::string maiuscolo = sha("abc");
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (auto& ch : maiuscolo) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_FALSE(ModelloGrigio::verifica(*c / "f", 3, maiuscolo)) << "an upper-case digest never matches";
  EXPECT_FALSE(ModelloGrigio::verifica(*c, 3, sha("abc"))) << "a folder";
}
