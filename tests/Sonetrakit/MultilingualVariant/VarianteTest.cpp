// The multilingual variant folder against the fake hub: family and path, a
// cached variant, the repair of a tokenizer with a stray blank, and a fresh download.
#include <gtest/gtest.h>

#include "Sonetrakit/Catalogue/Repo.hpp"
#include "Sonetrakit/CoreMLSupport/MLModelConfigurationUtils.hpp"
#include "Sonetrakit/Download/HubModelCacheAccess.hpp"
#include "Sonetrakit/Download/RepositoryDownload.hpp"
#include "Sonetrakit/Multilingual/StreamingNemotronMultilingualAsrManager.hpp"
#include "tests/Sonetrakit/Download/ProvaHub.hpp"

using namespace sonetrakit;
using namespace prova_download;
using finto_hub::FintoHub;
using finto_hub::Guasto;
using M = StreamingNemotronMultilingualAsrManager;

namespace {

const std::string kRemoto = remotePath(Repo::nemotronMultilingual);
const std::string kRevisione = ModelHub::revisionFor(descriptorOf(Repo::nemotronMultilingual));
// The metadata in these tests puts the blank at 13087. This text has it there alone; the next one
// also has it at 7, in place of an ordinary piece.
constexpr const char* kBuono = R"({"7": "\u2581ciao", "13087": "<blank>"})";
constexpr const char* kGuasto = R"({"7": "<blank>", "13087": "<blank>"})";

// Lays out a cached variant under the test's own root folder, in the place where downloadVariant
// looks for it. The path is fixed to latin/560ms, so tests that use it must ask for a language of
// that family and for 560.
struct VarianteMultilingue : ConHub {
  fs::path variante() const { return cartella / "nemotron-multilingual" / "latin" / "560ms"; }
  void inCache(const std::string& tokenizer) {
    scrivi(variante() / "metadata.json", R"({"blank_idx": 13087, "chunk_ms": 560})");
    scrivi(variante() / "tokenizer.json", tokenizer);
  }
};

}  // namespace

TEST(VarianteMultilingueFamiglia, FamigliaECartella) {
  // Case and region do not matter, and "english" lands in the same family as a two-letter code
  // would. Languages outside the Latin set, an empty code and a single letter all fall back to the
  // multilingual folder.
  const std::pair<const char*, const char*> casi[] = {{"IT-it", "latin"},        {"english", "latin"},
                                                      {"de-AT", "latin"},        {"pt", "latin"},
                                                      {"ja", "multilingual"},    {"pl", "multilingual"},
                                                      {"", "multilingual"},      {"e", "multilingual"}};
  for (const auto& [codice, famiglia] : casi) EXPECT_EQ(M::languageDirectory(codice), famiglia) << codice;
  // With no folder given, the path hangs off the default models directory.
  EXPECT_EQ(M::variantFolder("fr", 560, std::nullopt),
            MLModelConfigurationUtils::defaultModelsDirectory() / "nemotron-multilingual" / "latin" / "560ms");
  // Files inside a .mlpackage are skipped while those of a compiled .mlmodelc are fetched, however
  // deep the file lies.
  EXPECT_TRUE(M::skipsPackageFiles("latin/560ms/encoder.mlpackage/Data/x", false));
  EXPECT_FALSE(M::skipsPackageFiles("latin/560ms/encoder.mlmodelc/coremldata.bin", false));
}

TEST(VarianteMultilingueFamiglia, BlankFuoriPosto) {
  const auto dir = fs::temp_directory_path() / ("multi-blank-" + std::to_string(::getpid()));
  scrivi(dir / "metadata.json", R"({"blank_idx": 13087})");
  // A key counts as stray when it parses as an integer other than 13087 and its text is the blank.
  // So "+13087" is read as the right id and -1 is stray, while "x7" and a number too large for an
  // integer are passed over. One value that is not a string, a top-level array or broken JSON
  // makes the whole answer false.
  const std::pair<const char*, bool> casi[] = {
      {kBuono, false},
      {kGuasto, true},
      {R"({"+13087": "<blank>"})", false},
      {R"({"-1": "<blank>"})", true},
      {R"({"x7": "<blank>", "13087": "<blank>"})", false},
      {R"({"99999999999999999999": "<blank>"})", false},
      {R"({"7": "<blank>", "8": 3})", false},  // not an object of strings
      {R"(["<blank>"])", false},
      {"non json", false},
  };
  for (const auto& [testo, atteso] : casi) {
    scrivi(dir / "tokenizer.json", testo);
    EXPECT_EQ(M::tokenizerHasStrayBlank(dir / "tokenizer.json", dir / "metadata.json"), atteso) << testo;
  }
  EXPECT_FALSE(M::tokenizerHasStrayBlank(dir / "manca.json", dir / "metadata.json"));
  // The loop left broken text in the file. Writing the faulty tokenizer back ensures that the next
  // false comes from the missing metadata and not from an unreadable tokenizer.
  scrivi(dir / "tokenizer.json", kGuasto);
  EXPECT_FALSE(M::tokenizerHasStrayBlank(dir / "tokenizer.json", dir / "manca.json"));
  fs::remove_all(dir);
}

TEST_F(VarianteMultilingue, InCacheSenzaDifettiNienteRete) {
  inCache(kBuono);
  EXPECT_EQ(completa(M::downloadVariant("it", 560, cartella)), variante());
  // The hub records its requests, so an empty list shows that the cached folder was used with no
  // network access.
  EXPECT_TRUE(hub.richieste().empty());
  EXPECT_TRUE(registro->contiene("Using cached multilingual variant at " + variante().string()));
  // Without a tokenizer the cached folder is used too.
  fs::remove(variante() / "tokenizer.json");
  EXPECT_EQ(completa(M::downloadVariant("it", 560, cartella)), variante());
  EXPECT_TRUE(hub.richieste().empty());
}

TEST_F(VarianteMultilingue, RiparaIlTokenizer) {
  // The tokenizer is the one faulty file here. The hub also offers a package file, which must not
  // be fetched along with the repair.
  inCache(kGuasto);
  hub.aggiungi(kRemoto, "latin/560ms/tokenizer.json", kBuono);
  hub.aggiungi(kRemoto, "latin/560ms/encoder.mlpackage/x.bin", "pacchetto");
  // "en-US" resolves to the same latin/560ms folder that inCache() filled.
  EXPECT_EQ(completa(M::downloadVariant("en-US", 560, cartella)), variante());
  EXPECT_EQ(leggi(variante() / "tokenizer.json"), kBuono);
  // The .corrupt name is where the old file would be set aside during the repair. It must be gone
  // on success, and also when the old copy is put back.
  EXPECT_FALSE(fs::exists(variante() / "tokenizer.json.corrupt"));
  EXPECT_FALSE(fs::exists(variante() / "encoder.mlpackage"));
  EXPECT_TRUE(registro->contiene("has a corrupt duplicate '<blank>' entry"));
  EXPECT_TRUE(registro->contiene("Repaired tokenizer.json for latin/560ms"));
}

TEST_F(VarianteMultilingue, RiparazioneFallitaRimetteIlVecchio) {
  inCache(kGuasto);
  // Offline mode makes the fresh download fail after the fault has been found in the cached file.
  ModelHub::setOfflineMode(true);
  // A failed repair is not fatal: the variant folder is still returned, with the old tokenizer
  // under its usual name and a warning in the log.
  EXPECT_EQ(completa(M::downloadVariant("it", 560, cartella)), variante());
  EXPECT_EQ(leggi(variante() / "tokenizer.json"), kGuasto);
  EXPECT_FALSE(fs::exists(variante() / "tokenizer.json.corrupt"));
  EXPECT_TRUE(registro->contiene("Could not re-download tokenizer.json (Sonetrakit offline mode"));
  EXPECT_TRUE(registro->contiene("; keeping the cached copy"));
}

TEST_F(VarianteMultilingue, ScaricaUnaVarianteNuovaPoiRifiutaDiCaricarla) {
  // Japanese belongs to the multilingual family, so the files are offered under that folder and
  // nothing is cached beforehand.
  hub.aggiungi(kRemoto, "multilingual/1120ms/metadata.json", R"({"blank_idx": 13087})");
  hub.aggiungi(kRemoto, "multilingual/1120ms/encoder.mlmodelc/coremldata.bin", "modello");
  const auto attesa = cartella / "nemotron-multilingual" / "multilingual" / "1120ms";
  EXPECT_EQ(completa(M::downloadVariant("ja", 1120, cartella)), attesa);
  EXPECT_TRUE(fs::exists(attesa / "encoder.mlmodelc" / "coremldata.bin"));
  EXPECT_TRUE(registro->contiene("Downloading multilingual variant multilingual/1120ms (.mlmodelc only)..."));
  // The variant is on disk by now, so what fails is the loading step.
  const auto e = errore(M::downloadAndPreloadShared("ja", 1120, cartella, std::nullopt));
  // Position 0 requires the description to begin with this sentence, not merely to contain it.
  EXPECT_EQ(fondamenta::descrizioneDi(e).find("Nemotron multilingual int8 streaming models require Apple Silicon (ANE)."),
            0u);
  // With the cached folder gone and the network off, the download error is the one reported. This
  // pins the order: the files are fetched before the platform is judged.
  ModelHub::setOfflineMode(true);
  fs::remove_all(cartella / "nemotron-multilingual");
  const auto rete = errore(M::downloadAndPreloadShared("ja", 1120, cartella, std::nullopt));
  EXPECT_NE(fondamenta::descrizioneDi(rete).find("offline mode"), std::string::npos);
}
