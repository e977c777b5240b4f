/*
 * Checks the summary templates themselves: the built-in table, the numbers derived from it, and
 * the conversion and storage of personal templates. A template carries a factor, a minimum and a
 * maximum; parole turns the transcript's word count into a target length with them, and
 * tokenMassimi and ragiona set the answer's token limit and whether the model reasons first.
 * Personal templates are turned into ones that carry instructions. Whether instructions are absent
 * or merely empty is a distinction that equality and JSON both have to keep.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Cervello/Riunioni/ModelloPersonale.hpp"
#include "Cervello/Riunioni/ModelloRiassunto.hpp"

using cervello::LinguaDettatura;
using cervello::ModelloPersonale;
using cervello::ModelloRiassunto;

namespace {

ModelloRiassunto predefinito(const char* id) { return *ModelloRiassunto::predefinito(id, LinguaDettatura::it); }

TEST(ModelliRiassunto, TheTenBuiltInTemplatesShareIdsAndNumbersAcrossLanguages) {
  const auto it = ModelloRiassunto::predefiniti(LinguaDettatura::it);
  const auto en = ModelloRiassunto::predefiniti(LinguaDettatura::en);
  ASSERT_EQ(it.size(), 10u);
  ASSERT_EQ(en.size(), 10u);
  const std::vector<std::string> ids{"automatico", "riunione", "consulenza", "commerciale", "requisito",
                                     "colloquio",  "lezione",  "verbale",    "cosedafare",  "email"};
  // Position counts as well as content: both languages must list the same ids in this order, with
  // equal numbers and only the texts translated.
  for (std::size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(ids[i]);
    EXPECT_EQ(it[i].id, ids[i]);
    EXPECT_EQ(en[i].id, ids[i]);
    EXPECT_EQ(it[i].fattore, en[i].fattore);
    EXPECT_EQ(it[i].minimo, en[i].minimo);
    EXPECT_EQ(it[i].massimo, en[i].massimo);
    EXPECT_TRUE(it[i].integrato());
    EXPECT_NE(it[i].nome, en[i].nome);
  }
  EXPECT_EQ(it[0].descrizione, "Un'apertura, poi argomento per argomento con i dettagli e le attivit\u00E0 da svolgere");
  EXPECT_EQ(en[9].nome, "Follow-up email");
  EXPECT_EQ(it[7], (ModelloRiassunto{"verbale", "Verbale dettagliato",
                                     "Argomento per argomento, chi ha detto cosa, con i numeri", std::nullopt, 0.4,
                                     350, 5000}));
  EXPECT_EQ(ModelloRiassunto::predefinito("lezione", LinguaDettatura::en)->nome, "Lecture");
  // The lookup is case-sensitive and does not strip a personal prefix.
  EXPECT_FALSE(ModelloRiassunto::predefinito("Lezione", LinguaDettatura::en));
  EXPECT_FALSE(ModelloRiassunto::predefinito("personale:lezione", LinguaDettatura::it));
}

TEST(ModelliRiassunto, TargetLengthsAndBudgetsFollowTheTable) {
  struct Caso {
    const char* id;
    std::int64_t n, parole, token;
  };
  // The target is the word count times the factor, rounded to the nearest ten and held within the
  // limits: for riunione 1020 × 0.25 = 255 becomes 260, and 100 words are raised to 200. The token
  // limit fits 4000 + 4 × target, between 5048 and 16384, so 750 gives 7000. The rows of
  // cosedafare follow the transcript instead: 3400 + n / 8, between 3800 and 7000, so 5000 words
  // give 4025.
  for (auto c : std::vector<Caso>{
           {"riunione", 100, 200, 5048},   {"riunione", 1020, 260, 5048},  {"riunione", 3000, 750, 7000},
           {"riunione", 5000, 1250, 9000}, {"riunione", 20000, 4000, 16384}, {"riunione", 980, 250, 5048},
           {"lezione", 100, 250, 5048},    {"lezione", 1020, 310, 5240},    {"lezione", 3000, 900, 7600},
           {"lezione", 5000, 1500, 10000}, {"lezione", 20000, 4500, 16384}, {"verbale", 100, 350, 5400},
           {"verbale", 1020, 410, 5640},   {"verbale", 3000, 1200, 8800},   {"verbale", 5000, 2000, 12000},
           {"verbale", 20000, 5000, 16384}, {"email", 100, 120, 5048},      {"email", 3000, 150, 5048},
           {"email", 5000, 250, 5048},     {"email", 20000, 450, 5800},     {"cosedafare", 100, 200, 3800},
           {"cosedafare", 3199, 800, 3800}, {"cosedafare", 3200, 800, 3800}, {"cosedafare", 5000, 1250, 4025},
           {"cosedafare", 20000, 4000, 5900}, {"cosedafare", 28800, 4000, 7000}, {"cosedafare", 90000, 4000, 7000}}) {
    SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.n));
    const auto m = predefinito(c.id);
    EXPECT_EQ(ModelloRiassunto::parole(m, c.n), c.parole);
    EXPECT_EQ(ModelloRiassunto::tokenMassimi(m, c.n), c.token);
  }
}

TEST(ModelliRiassunto, OnlyLongTargetsDropReasoning) {
  const auto verbale = predefinito("verbale");
  // 12600 × 0.4 = 5040 is held at 5000, which is long enough to drop reasoning. The other two
  // templates stop at 4000 words, so they keep it however long the transcript is.
  EXPECT_EQ(ModelloRiassunto::parole(verbale, 12600), 5000);
  EXPECT_FALSE(ModelloRiassunto::ragiona(verbale, 12600));
  EXPECT_EQ(ModelloRiassunto::tokenMassimi(verbale, 12600), 16384);
  EXPECT_TRUE(ModelloRiassunto::ragiona(verbale, 10000));  // 4000 words: still reasons
  EXPECT_TRUE(ModelloRiassunto::ragiona(predefinito("cosedafare"), 90000));
  EXPECT_TRUE(ModelloRiassunto::ragiona(predefinito("riunione"), 90000));
}

TEST(ModelliRiassunto, OverviewSentencesAndTopicsAtTheirLimits) {
  // Whole sentences per 120 words, from 2 to 8: 359 still gives 2 and 360 gives 3.
  for (auto [p, frasi] : std::vector<std::pair<int, int>>{{0, 2}, {239, 2}, {240, 2}, {359, 2}, {360, 3}, {450, 3},
                                                          {959, 7}, {960, 8}, {1250, 8}, {5000, 8}})
    EXPECT_EQ(ModelloRiassunto::frasiPanoramica(p), frasi) << p;
  // Topics round at the half instead of truncating: 374 / 250 is just under 1.5 and gives 1, while
  // 375 gives 2.
  for (auto [p, k] : std::vector<std::pair<int, int>>{{0, 1}, {300, 1}, {374, 1}, {375, 2}, {500, 2}, {625, 3},
                                                      {1000, 4}, {1250, 5}, {3624, 14}, {3625, 15}, {9000, 15}})
    EXPECT_EQ(ModelloRiassunto::argomenti(p), k) << p;
}

TEST(ModelliRiassunto, PersonalTemplatesBecomeInstructionTemplates) {
  const auto vuota = ModelloPersonale{"p1", "Mio", ""}.comeModelloRiassunto();
  // Empty instructions become an empty string, not nullopt, and the template does not count as
  // built-in.
  EXPECT_EQ(vuota, (ModelloRiassunto{"personale:p1", "Mio", "", std::string(), 0.25, 200, 4000}));
  EXPECT_FALSE(vuota.integrato());
  std::string lunghe;
  for (int i = 0; i < 5000; ++i) lunghe += "\u00E8";
  const auto m = ModelloPersonale{"p2", "X", lunghe}.comeModelloRiassunto();
  EXPECT_EQ(m.istruzioni->size(), 8000u);  // 4000 two-byte characters
  // Instructions keep their outer spaces here, and the numbers left out of the expected value are
  // the type's defaults.
  EXPECT_EQ(ModelloRiassunto::daIstruzioni("team:1", "T", "  a  "), (ModelloRiassunto{"team:1", "T", "", "  a  "}));
}

// Names are limited to 60 characters, not bytes: the accented name takes 120 bytes and comes back
// whole, while the 70 letters lose ten.
TEST(ModelliRiassunto, PersonalListEncodingTrimsAndCutsByCharacters) {
  std::string sessanta;
  for (int i = 0; i < 60; ++i) sessanta += "\u00E0";
  const auto bytes = ModelloPersonale::codificaElenco(
      {{"a", "  Nome lungo \n", " fai / cos\u00EC \n"}, {"b", std::string(70, 'x'), ""}, {"c", sessanta, "i"}});
  const auto letti = ModelloPersonale::decodificaElenco(bytes);
  ASSERT_TRUE(letti);
  EXPECT_EQ(*letti, (std::vector<ModelloPersonale>{
                        {"a", "Nome lungo", "fai / cos\u00EC"}, {"b", std::string(60, 'x'), ""}, {"c", sessanta, "i"}}));
  EXPECT_NE(bytes.find("fai / cos"), std::string::npos);  // "/" not escaped
  EXPECT_LT(bytes.find("\"id\""), bytes.find("\"istruzioni\""));
  // One bad entry, such as a missing key or a numeric id, refuses the whole list. An empty array
  // is a valid, empty list.
  for (const char* rotto : {"", "{}", "[{\"id\":\"a\",\"nome\":\"n\"}]", "[1]", "[{\"id\":1,\"nome\":\"n\",\"istruzioni\":\"\"}]"})
    EXPECT_FALSE(ModelloPersonale::decodificaElenco(std::string(rotto))) << rotto;
  EXPECT_FALSE(ModelloPersonale::decodificaElenco(std::nullopt));
  EXPECT_EQ(ModelloPersonale::decodificaElenco(std::string("[]")), std::vector<ModelloPersonale>{});
}

TEST(ModelliRiassunto, TemplateJsonKeepsAbsentInstructionsAbsent) {
  const auto m = predefinito("riunione");
  nlohmann::json j = m;
  EXPECT_FALSE(j.contains("istruzioni"));
  EXPECT_EQ(j.get<ModelloRiassunto>(), m);
  auto conIstruzioni = ModelloRiassunto::daIstruzioni("personale:x", "X", "");
  EXPECT_EQ(nlohmann::json(conIstruzioni).get<ModelloRiassunto>(), conIstruzioni);
  j.erase("descrizione");
  EXPECT_ANY_THROW(j.get<ModelloRiassunto>());
  // Restores the erased description, so that the next failure can only come from the number given
  // as text.
  j = m;
  j["minimo"] = "200";
  EXPECT_ANY_THROW(j.get<ModelloRiassunto>());
}

}  // namespace
