#include "Fondamenta/Uuid.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <unordered_set>

#include "Fondamenta/Errore.hpp"

using namespace fondamenta;

TEST(Uuid, CasualeVersione4InMaiuscolo) {
  const std::regex forma("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
  std::unordered_set<Uuid> visti;
  for (int i = 0; i < 1000; ++i) {
    const auto u = Uuid::casuale();
    ASSERT_TRUE(std::regex_match(u.testo(), forma)) << u.testo();
    visti.insert(u);
  }
  EXPECT_EQ(visti.size(), 1000u);
}

TEST(Uuid, TestoAndataERitorno) {
  const auto u = Uuid::da("3f2504e0-4f89-11d3-9a0c-0305e82c3301");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->testo(), "3F2504E0-4F89-11D3-9A0C-0305E82C3301");
  EXPECT_EQ(Uuid::da(u->testo()), u);
  EXPECT_EQ(nlohmann::json(*u), "3F2504E0-4F89-11D3-9A0C-0305E82C3301");
  EXPECT_EQ(nlohmann::json("3f2504e0-4F89-11d3-9a0c-0305e82c3301").get<Uuid>(), *u);

  for (const char* cattivo : {"", "3F2504E0-4F89-11D3-9A0C-0305E82C330", "3F2504E0-4F89-11D3-9A0C-0305E82C33011",
                              "3F2504E04F89-11D3-9A0C-0305E82C33011", "3F2504E0-4F89-11D3-9A0C-0305E82C330G",
                              "{3F2504E0-4F89-11D3-9A0C-0305E82C33}", "3F2504E0-4F8-911D3-9A0C-0305E82C3301"}) {
    EXPECT_FALSE(Uuid::da(cattivo)) << cattivo;
  }
  EXPECT_THROW(nlohmann::json(42).get<Uuid>(), Errore);
}
