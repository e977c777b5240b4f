// The guide document's reading: entries by system, the language, the key's
// label, all-or-nothing decoding; the search's order; the bubble's place; and
// the shipped document itself.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <regex>
#include <set>

#include "Nucleo/Guida/Guida.hpp"

namespace {

using namespace nucleo::Guida;

// Builds one article in both languages. Without a system list the "sistemi" key is left out, which
// means every system; an empty list is written and means none. The English title repeats the
// Italian one after "EN ", so a placeholder in it reaches both.
nlohmann::json articolo(std::string id, std::optional<std::vector<std::string>> sistemi, std::string titolo,
                        std::string riassunto = "r", std::vector<std::string> paragrafi = {"p"}) {
  nlohmann::json e{{"id", id},
                   {"it", {{"titolo", titolo}, {"riassunto", riassunto}, {"paragrafi", paragrafi}}},
                   {"en", {{"titolo", "EN " + titolo}, {"riassunto", "EN"}, {"paragrafi", {"EN"}}}}};
  if (sistemi) e["sistemi"] = *sistemi;
  return e;
}

// Builds one tour step with no system list. The Italian title always carries a placeholder, so
// label replacement is exercised whatever text is passed.
nlohmann::json passo(std::string id, std::string testo) {
  return {{"id", id},
          {"sezione", "stili"},
          {"ancora", "stili"},
          {"it", {{"titolo", "T {tasto}"}, {"testo", testo}}},
          {"en", {{"titolo", "T"}, {"testo", "EN"}}}};
}

// Lists, not JSON values: braces around one JSON value make an array for one
// compiler and a copy of the value for another.
std::string documento(const std::vector<nlohmann::json>& articoli, const std::vector<nlohmann::json>& tour) {
  return nlohmann::json{{"articoli", articoli}, {"tour", tour}}.dump();
}

// Keeps the order of the articles, so comparing the result checks the sequence as well as the
// selection.
std::vector<std::string> ids(const std::vector<Articolo>& a) {
  std::vector<std::string> r;
  for (const auto& x : a) r.push_back(x.id);
  return r;
}

TEST(Guida, EntriesAreFilteredBySystem) {
  // The four articles cover no list, one system, two systems and an empty list. The last must not
  // appear for any system.
  const auto doc = documento({articolo("comune", std::nullopt, "A"), articolo("mac", std::vector<std::string>{"macos"}, "B"),
                              articolo("linux", std::vector<std::string>{"linux", "windows"}, "C"),
                              articolo("nessuno", std::vector<std::string>{}, "D")},
                             {});
  struct Caso {
    Sistema s;
    std::vector<std::string> attesi;
  };
  for (const auto& c : {Caso{Sistema::suLinux, {"comune", "linux"}}, Caso{Sistema::macos, {"comune", "mac"}},
                        Caso{Sistema::windows, {"comune", "linux"}}})
    EXPECT_EQ(ids(articoli(doc, c.s, "it", "Fn")), c.attesi) << nomeSistema(c.s);
}

TEST(Guida, LanguageAndKeyLabel) {
  // Placeholders sit in the title twice, in the summary and in a paragraph, since each of these
  // texts must be replaced at every occurrence. "{Tasto}" with a capital is not a placeholder and
  // stays as written.
  const auto doc = documento({articolo("a", std::nullopt, "Tieni {tasto} e {tasto}", "{tasto}", {"x {tasto}", "{Tasto}"})},
                             {passo("p", "premi {tasto}")});
  const auto it = articoli(doc, Sistema::suLinux, "it", "Ctrl destro");
  ASSERT_EQ(it.size(), 1u);
  EXPECT_EQ(it[0].titolo, "Tieni Ctrl destro e Ctrl destro");
  EXPECT_EQ(it[0].riassunto, "Ctrl destro");
  EXPECT_EQ(it[0].paragrafi, (std::vector<std::string>{"x Ctrl destro", "{Tasto}"}));
  // Anything but "en" gets Italian here: "en-GB" is not shortened to "en", and an unknown or empty
  // language falls back in the same way.
  for (const char* lingua : {"it", "en-GB", "de", ""})
    EXPECT_EQ(articoli(doc, Sistema::suLinux, lingua, "Fn")[0].titolo, "Tieni Fn e Fn") << lingua;
  EXPECT_EQ(articoli(doc, Sistema::suLinux, "en", "Fn")[0].titolo, "EN Tieni Fn e Fn");
  const auto t = tour(doc, Sistema::suLinux, "it", "Fn");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0], (Passo{"p", "stili", "stili", "T Fn", "premi Fn"}));
}

TEST(Guida, ADamagedDocumentGivesNothing) {
  auto senzaTesto = passo("p", "x");
  senzaTesto["it"].erase("testo");
  auto senzaEn = articolo("a", std::nullopt, "A");
  senzaEn.erase("en");
  auto tipoSbagliato = articolo("a", std::nullopt, "A");
  tipoSbagliato["sistemi"] = "linux";
  const std::string buono = documento({articolo("a", std::nullopt, "A")}, {passo("p", "x")});
  // The cases run from broken syntax to valid JSON with the wrong shape: a step without its text,
  // an article without English, a string where a list is due, no tour at all, and bytes that are
  // not UTF-8.
  for (const std::string& doc :
       {std::string(), std::string("{"), std::string("[]"), buono.substr(0, buono.size() / 2),
        documento({articolo("a", std::nullopt, "A")}, {senzaTesto}), documento({senzaEn}, {passo("p", "x")}),
        documento({tipoSbagliato}, {passo("p", "x")}), nlohmann::json{{"articoli", nlohmann::json::array()}}.dump(),
        std::string("\xff\xfe{\"articoli\":[]}")}) {
    // Both readers are checked on each document because a fault in either half empties both: a bad
    // step also hides the good article beside it.
    EXPECT_TRUE(articoli(doc, Sistema::suLinux, "it", "Fn").empty()) << doc;
    EXPECT_TRUE(tour(doc, Sistema::suLinux, "it", "Fn").empty()) << doc;
  }
  // The intact document does read, so the empty results above come from the damage and not from
  // the builders.
  EXPECT_EQ(articoli(buono, Sistema::suLinux, "it", "Fn").size(), 1u);
}

TEST(Guida, SearchPutsTitleMatchesFirst) {
  // The words are spread over titles, summaries and paragraphs, so a match can be told apart by
  // where it was found.
  std::vector<Articolo> tutti{{"1", "Microfono", "r", {"il volume d'ingresso"}},
                              {"2", "Glossario", "nomi", {"volume e microfono"}},
                              {"3", "Perché il volume", "r", {"microfono"}},
                              {"4", "Altro", "r", {"niente"}}};
  struct Caso {
    std::string query;
    std::vector<std::string> attesi;
  };
  // A blank query returns everything. Otherwise each word must occur somewhere in the article,
  // ignoring case and accents, and one word in the title is enough to move it ahead. For "volume
  // microfono", 1 and 3 have a title match and 2 matches only in its paragraph, giving 1, 3, 2;
  // within each group the original order holds.
  for (const auto& c : {Caso{"", {"1", "2", "3", "4"}}, Caso{"  \t ", {"1", "2", "3", "4"}},
                        Caso{"volume microfono", {"1", "3", "2"}}, Caso{"MICROFONO", {"1", "2", "3"}},
                        Caso{"perche", {"3"}}, Caso{"ingresso", {"1"}}, Caso{"assente", {}},
                        Caso{"nomi", {"2"}}})
    EXPECT_EQ(ids(cerca(c.query, tutti)), c.attesi) << c.query;
}

TEST(Guida, BubblePlacement) {
  struct Caso {
    std::optional<Rettangolo> evidenza;
    double w, h;
    Rettangolo atteso;
  };
  // With no highlight the bubble is centred: (980 - 320) / 2 = 330 and (680 - 160) / 2 = 260.
  // Beside a highlight it is centred on that side: in the second case x is 100 + 200 + 14 = 314
  // and y is 100 + 20 - 80 = 40.
  const Caso casi[] = {
      {std::nullopt, 320, 160, {330, 260, 320, 160}},
      {Rettangolo{100, 100, 200, 40}, 320, 160, {314, 40, 320, 160}},
      // Right does not fit: below.
      {Rettangolo{700, 100, 200, 40}, 320, 160, {640, 154, 320, 160}},
      // Right and below do not fit: left.
      {Rettangolo{700, 500, 200, 100}, 320, 160, {366, 470, 320, 160}},
      // Whole window: inside at the bottom right less the gap, clamped to the safe area.
      {Rettangolo{0, 0, 980, 680}, 320, 160, {646, 506, 320, 160}},
      // Larger than the safe area: sticks to its top left.
      {Rettangolo{0, 0, 980, 680}, 2000, 2000, {12, 12, 2000, 2000}},
  };
  for (const auto& c : casi) {
    // The window is 980 by 680, the gap to the highlight 14 and the margin of the safe area 12, so
    // a bubble may reach x = 968 and y = 668.
    const auto r = posizioneFumetto(c.evidenza, c.w, c.h, 980, 680, 14, 12);
    EXPECT_EQ(r, c.atteso) << r.x << "," << r.y;
  }
  // Both sides of the right side's limit (equality fits).
  EXPECT_EQ(posizioneFumetto(Rettangolo{100, 100, 534, 40}, 320, 160, 980, 680, 14, 12).x, 648);
  // At width 534 the bubble starts at 100 + 534 + 14 = 648 and ends at 968, exactly the limit. One
  // more unit ends at 969, so it moves below, to 100 + 40 + 14 = 154.
  EXPECT_EQ(posizioneFumetto(Rettangolo{100, 100, 535, 40}, 320, 160, 980, 680, 14, 12).y, 154);
}

// The document the application ships: it decodes, Linux gets its own article,
// both languages are complete, every step names a real section and anchor, and
// no text speaks of the other system.
TEST(Guida, TheShippedDocument) {
  const auto doc = leggiDocumento(std::filesystem::path(VELANTO_SORGENTI) / "share/velanto/guida.json");
  // Stops here when the document cannot be read, as every later check depends on its text.
  ASSERT_FALSE(doc.empty());
  const std::set<std::string> sezioni{"home", "rorurorad", "statistiche", "glossario", "snippet",
                                      "stili", "transforms", "scratchpad", "cestino"};
  // Wider than the sections, because a step may also point at parts of the window that are not
  // pages, such as "campanella". A new section or anchor used by the guide must be added to these
  // sets.
  const std::set<std::string> ancore{"finestra", "home", "rorurorad", "registra", "statistiche", "glossario", "snippet",
                                     "stili", "transforms", "scratchpad", "cestino", "impostazioni", "campanella", "guida"};
  // The word boundaries keep "Mac" and "Dock" from matching inside longer words such as "Docker".
  const std::regex vietate(R"(\bMac\b|macOS|Finder|\bDock\b|⌘|⌥|⌃|Impostazioni di Sistema)");
  for (const char* lingua : {"it", "en"}) {
    const auto a = articoli(doc, Sistema::suLinux, lingua, "Ctrl destro");
    const auto t = tour(doc, Sistema::suLinux, lingua, "Ctrl destro");
    // A document that fails to decode gives empty lists, and the loops below would then pass
    // without checking anything.
    ASSERT_GE(a.size(), 5u) << lingua;
    ASSERT_GE(t.size(), 5u) << lingua;
    EXPECT_NE(std::find(ids(a).begin(), ids(a).end(), "desktop-linux"), ids(a).end());
    for (const auto& x : a) {
      // Joins all the article's texts so that one search covers them; the id in the message tells
      // which article failed.
      std::string tutto = x.titolo + x.riassunto;
      for (const auto& p : x.paragrafi) tutto += p;
      EXPECT_FALSE(std::regex_search(tutto, vietate)) << x.id;
      EXPECT_EQ(tutto.find("{tasto}"), std::string::npos) << x.id;
    }
    for (const auto& p : t) {
      // A step may name no section, but it must always have an anchor, hence the assertion after
      // this block.
      if (p.sezione) {
        EXPECT_TRUE(sezioni.contains(*p.sezione)) << p.id;
      }
      ASSERT_TRUE(p.ancora) << p.id;
      EXPECT_TRUE(ancore.contains(*p.ancora)) << p.id;
      EXPECT_FALSE(std::regex_search(p.titolo + p.testo, vietate)) << p.id;
    }
  }
  // The strict comparison shows that the system filter has an effect on the real document: Linux
  // must get more articles than macOS.
  EXPECT_TRUE(articoli(doc, Sistema::macos, "it", "Fn").size() < articoli(doc, Sistema::suLinux, "it", "Fn").size());
}

}  // namespace
