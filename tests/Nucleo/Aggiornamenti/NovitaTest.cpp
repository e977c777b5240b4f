// The release notes by version, system and language, and when the news are due.
#include <gtest/gtest.h>

#include "Nucleo/Aggiornamenti/Novita.hpp"

namespace nucleo::Novita {
namespace {

TEST(Novita, NotePerVersioneTabella) {
  // Nested as version, system, language and list of notes. The malformed entries share the
  // document with good ones to show that they do not spoil other versions.
  const std::string file = R"({
    "1.4.2": {"linux": {"it": ["Uno", "Due"], "de": []}, "windows": {"it": ["Solo Windows"]}},
    "v1.5.0": {"linux": {"it": ["Con la v"]}},
    "1.6.0": {"linux": {"it": ["Buona"], "en": "non una lista"}},
    "1.7.0": {"linux": {"en": ["Only English"]}},
    "altro": 3
  })";
  struct Caso {
    std::string versione;
    Sistema sistema;
    std::string lingua;
    std::vector<std::string> attese;
  };
  // Only Italian serves as the fallback: 1.4.2 in "en" gives the Italian list, while 1.7.0, which
  // has only "en", gives nothing when asked for "it". A missing system or version gives an empty
  // list too.
  const Caso casi[] = {
      {"1.4.2", Sistema::perLinux, "it", {"Uno", "Due"}},
      {"1.4.2", Sistema::perLinux, "en", {"Uno", "Due"}},  // absent: Italian
      {"1.4.2", Sistema::perLinux, "de", {}},               // present and empty: no fallback
      {"1.4.2", Sistema::windows, "it", {"Solo Windows"}},
      {"1.4.2", Sistema::macos, "it", {}},
      {"1.5.0", Sistema::perLinux, "it", {}},  // the key is exact
      {"v1.5.0", Sistema::perLinux, "it", {"Con la v"}},
      {"1.6.0", Sistema::perLinux, "it", {}},  // one malformed member spoils the system
      {"1.7.0", Sistema::perLinux, "it", {}},
      {"9.9.9", Sistema::perLinux, "it", {}},
      {"altro", Sistema::perLinux, "it", {}},
  };
  for (const auto& c : casi) EXPECT_EQ(notePerVersione(file, c.versione, c.sistema, c.lingua), c.attese) << c.versione;
  // Text that is not JSON, or not an object at the top, counts as having no notes and must not
  // throw.
  EXPECT_TRUE(notePerVersione("non json", "1.4.2", Sistema::perLinux, "it").empty());
  EXPECT_TRUE(notePerVersione("[]", "1.4.2", Sistema::perLinux, "it").empty());
}

TEST(Novita, DaMostrareTabella) {
  struct Caso {
    std::optional<std::string> ultima;
    std::string attuale;
    // Decides only when ultima is empty; with any text in ultima it has no effect.
    bool seMai;
    bool atteso;
  };
  // News are due when the current version is above the last one: 1.4.1 to 1.4.2 shows them, while
  // the same version or a step back from 1.5.0 does not. An unreadable last version counts as
  // older, but an unreadable current one never shows anything.
  const Caso casi[] = {
      {"1.4.1", "1.4.2", false, true},  {"1.4.2", "1.4.2", true, false}, {"1.5.0", "1.4.2", true, false},
      {std::nullopt, "1.4.2", true, true}, {std::nullopt, "1.4.2", false, false}, {"?", "1.4.2", false, true},
      {"1.4.1", "?", true, false},       {std::nullopt, "?", true, false},
  };
  for (const auto& c : casi) EXPECT_EQ(daMostrare(c.ultima, c.attuale, c.seMai), c.atteso) << c.attuale;
}

}  // namespace
}  // namespace nucleo::Novita
