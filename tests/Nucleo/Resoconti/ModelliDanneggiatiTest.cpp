// A damaged templates file: the report falls back to the automatic template and
// the file is left as it was for the user to see.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>

#include "Cervello/Riunioni/Riassunto.hpp"
#include "Fondamenta/FileAtomico.hpp"
#include "Nucleo/Riunioni/ModelliRiassunto.hpp"
#include "tests/Cervello/Resoconti/Comune.hpp"

using cervello::LinguaDettatura;
using cervello::ModelloRiassunto;
namespace MR = nucleo::ModelliRiassunto;
namespace fs = std::filesystem;
using namespace resoconti_prova;

namespace {

TEST(ModelliDanneggiati, ReportFallsBackToTheAutomaticTemplate) {
  const auto cartella = fs::temp_directory_path() / ("velanto-modelli-" + std::to_string(::getpid()));
  fs::create_directories(cartella);
  const auto file = cartella / "modelli.json";
  const auto predefiniti = ModelloRiassunto::predefiniti(LinguaDettatura::en);
  // Four kinds of damage: JSON cut off midway, an object where a list is expected, bytes that are
  // not UTF-8, and an entry without its instructions. The third is given a length because it holds
  // a zero byte, at which the constructor would otherwise stop.
  for (const std::string& danneggiato : std::vector<std::string>{"[{\"id\":\"p1\",\"nome\":\"Mio\",\"istruzioni\":\"fai", "{\"id\":\"p1\"}", std::string("\xFF\xFE\x00", 3),
        "[{\"id\":\"p1\",\"nome\":\"Mio\"}]"}) {
    fondamenta::FileAtomico::scrivi(file, danneggiato);
    EXPECT_TRUE(MR::caricaModelliPersonali(file).empty());
    // The id is the prefix `personale:` followed by the id stored in the file. The team file is
    // never created here, so nothing can be found there either.
    const auto m = MR::modelloRiassuntoPerId("personale:p1", predefiniti, file, cartella / "team.json");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->id, "automatico");
    const auto q = cervello::Riassunto::richiesta(inglese(), m, std::nullopt);
    EXPECT_NE(q.sistema.find("Shape: notes by topic, quick to read."), std::string::npos);
    // The automatic template has no instructions of its own, so the request must leave the block
    // out and not send it empty.
    EXPECT_EQ(q.utente.find("<instructions>"), std::string::npos);
    // Loading and looking up must only read; the comparison is byte for byte.
    EXPECT_EQ(fondamenta::FileAtomico::leggi(file), danneggiato);
  }
  // Whole again, the personal template is found with its instructions.
  MR::salvaModelliPersonali({{"p1", "Mio", "Solo le decisioni."}}, file);
  const auto m = MR::modelloRiassuntoPerId("personale:p1", predefiniti, file, cartella / "team.json");
  EXPECT_EQ(m->istruzioni, "Solo le decisioni.");
  EXPECT_TRUE(cervello::Riassunto::richiesta(inglese(), m, std::nullopt)
                  .utente.ends_with("<instructions>\nSolo le decisioni.\n</instructions>"));
  fs::remove_all(cartella);
}

TEST(ModelliDanneggiati, AnUnreadableTemplateCostsNeitherTheOthersNorItselfWhenTheFileIsWritten) {
  const auto cartella = fs::temp_directory_path() / ("velanto-modelli-illeggibili-" + std::to_string(::getpid()));
  fs::create_directories(cartella);
  const auto file = cartella / "modelli.json";
  // `istruzioni` is a list where text is expected, so the entry is valid JSON that can't be loaded
  // as a template.
  const std::string straniero = R"({"id":"p9","istruzioni":["a","b"],"nome":"Di domani"})";
  fondamenta::FileAtomico::scrivi(file,
                                  R"([{"id":"p1","istruzioni":"Solo le decisioni.","nome":"Mio"},)" + straniero + "]");
  // The unreadable entry is skipped by itself and `p1` still loads, unlike a file that can't be
  // parsed, which gives no templates.
  ASSERT_EQ(MR::caricaModelliPersonali(file).size(), 1u);
  EXPECT_EQ(MR::caricaModelliPersonali(file)[0].id, "p1");
  // The call receives only `p1` and `p2`, so `p9` can survive only if saving reads the old file
  // before replacing it.
  MR::salvaModelliPersonali({{"p1", "Mio", "Solo le decisioni."}, {"p2", "Altro", "Tutto."}}, file);
  EXPECT_EQ(MR::caricaModelliPersonali(file).size(), 2u);
  const auto scritto = nlohmann::json::parse(fondamenta::FileAtomico::leggi(file));
  ASSERT_EQ(scritto.size(), 3u);
  // The file holds three entries although loading gives two: the unread one is kept after those
  // saved. Comparing parsed JSON ignores spacing and key order.
  EXPECT_EQ(scritto[2], nlohmann::json::parse(straniero));
  fs::remove_all(cartella);
}

}  // namespace
