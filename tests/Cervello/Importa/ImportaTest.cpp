// Import of glossary entries and snippets from plain lists, CSV, TSV and JSON:
// the kind read from the content, rows and quotes, headers, and the count of
// what was passed over.
#include <gtest/gtest.h>

#include <tuple>

#include "Cervello/Glossario/Importa.hpp"

using cervello::VoceGlossario;
using cervello::VoceSnippet;
namespace I = cervello::Importa;
using Righe = std::vector<std::vector<std::string>>;
using Lista = std::vector<std::string>;

namespace {
VoceGlossario v(std::string termine, Lista varianti = {}) {
  return {std::move(termine), std::move(varianti), "personale", "manuale", false, std::nullopt};
}

// One text and what its import gives.
template <class T>
struct Caso {
  std::string testo;
  std::vector<T> voci;
  int saltate;
};

template <class T, class F>
void verifica(const std::vector<Caso<T>>& casi, F importa) {
  for (const auto& c : casi) EXPECT_EQ(importa(c.testo), (I::Esito<T>{c.voci, c.saltate})) << c.testo;
}
}  // namespace

TEST(Importa, RowsChooseTheDelimiterFromTheFirstLineAndReadQuotes) {
  struct Caso {
    std::string testo;
    Righe atteso;
  };
  const std::vector<Caso> casi{
      {"a\tb,c\tx", {{"a", "b,c", "x"}}},   // two tabs, one comma
      {"a\tb;c", {{"a", "b;c"}}},           // tie: the tab comes first
      {"a,b;c", {{"a,b", "c"}}},            // tie: ";" before ","
      {"a b\nc,d", {{"a b"}, {"c", "d"}}},  // none in the first line: ","
      {R"(x,"uno, ""due""",  "tre")", {{"x", "uno, \"due\"", "tre"}}},
      {"ab\"c,d", {{"ab\"c", "d"}}},                       // a quote inside text is a character
      {"\"a\nb\",c\n", {{"a\nb", "c"}}},                   // a quoted line break; the final LF adds no row
      {"\"aperto", {{"aperto"}}},                          // an unclosed quote runs to the end
      {"a\n\n  \nb\n,,\n", {{"a"}, {"b"}, {"", "", ""}}},  // blank lines go, a row of delimiters stays
      {"\xEF\xBB\xBF"
       "a,b\r\nc,d\r\n",
       {{"a", "b"}, {"c", "d"}}},
      {"a,b\rc,d\xEF\xBB\xBF", {{"a", "b"}, {"c", "d"}}},
      {"", {}},
  };
  for (const auto& c : casi) EXPECT_EQ(I::righe(c.testo), c.atteso) << c.testo;
}

TEST(Importa, GlossaryFromRows) {
  const std::vector<Caso<VoceGlossario>> casi{
      {"Alfa\nBeta\nGamma\n", {v("Alfa"), v("Beta"), v("Gamma")}, 0},
      {"Termine\nAlfa\nBeta", {v("Alfa"), v("Beta")}, 0},
      {"Alfa\ntermine", {v("Alfa"), v("termine")}, 0},  // a header only on the first row
      {"Kubernetes, cubernetis , Cuber Netis", {v("Kubernetes", {"cubernetis", "Cuber Netis"})}, 0},
      {"Kubernetes\tcubernetis;Cuber Netis", {v("Kubernetes", {"cubernetis", "Cuber Netis"})}, 0},
      {"Kubernetes,cubernetis;Cuber Netis", {v("Kubernetes,cubernetis", {"Cuber Netis"})}, 0},
      {"\xEF\xBB\xBF"
       "word;variants\r\n\"Rossi; Mario\";\"rosi, rossy\"\r\n",
       {v("Rossi; Mario", {"rosi", "rossy"})},
       0},
      {"a,b\n,,\n  ,x\nc", {v("a", {"b"}), v("c")}, 0},  // blank first cells are not counted
      {"", {}, 0},
  };
  verifica(casi, I::glossario);
}

TEST(Importa, GlossaryFromJson) {
  const std::vector<Caso<VoceGlossario>> casi{
      {"[]", {}, 0},
      {R"( ["Alfa", "Beta", 3] )", {v("Alfa"), v("Beta")}, 1},
      {R"([{"word": 3, "phrase": "Gamma", "variants": ["gama", "gamma", "g,a"]}])",
       {v("Gamma", {"gama", "g", "a"})},
       0},
      {R"([{"term": "Delta", "varianti": "delta", "misspellings": ["dlta"]}])", {v("Delta")}, 0},
      {R"([{"term": "Delta", "variants": ["d", 1]}])", {v("Delta")}, 0},
      {R"([{"nome": "x"}, {"termine": "  "}, null, ["a"], "  "])", {}, 5},
      {R"({"versione": 2, "voci": [{"parola": "Eta"}]})", {v("Eta")}, 0},
      {R"({"versione": 2})", {v("{\"versione\": 2}")}, 0},  // no array: read as a row
      {"[non json, davvero", {v("[non json", {"davvero"})}, 0},
  };
  verifica(casi, I::glossario);
}

TEST(Importa, Snippets) {
  const std::vector<Caso<VoceSnippet>> casi{
      {"frase,testo\nfirma,Anna Rossi, Milano, Italia\n", {{"firma", "Anna Rossi, Milano, Italia"}}, 0},
      {"firma,Anna\nsolo frase\n  \n", {{"firma", "Anna"}}, 1},
      {"!!!,testo\nok,\n", {}, 2},  // no letter in the phrase; an empty text
      {"\"a, b\",\"uno\ndue\"", {{"a, b", "uno\ndue"}}, 0},
      {R"([{"trigger": "firma", "expansion": "Anna"}, "firma", {"frase": "x"}, {"testo": "y"}, {"frase": "?", "testo": "z"}])",
       {{"firma", "Anna"}},
       4},
  };
  verifica(casi, I::snippet);
  int saltate = 0;
  EXPECT_FALSE(I::rigaSnippet(0, {" Trigger ", "Testo"}, saltate));
  EXPECT_TRUE(I::rigaSnippet(1, {"trigger", "Testo"}, saltate));
  EXPECT_FALSE(I::rigaSnippet(3, {}, saltate));
  EXPECT_EQ(saltate, 0);
}

TEST(Importa, NoTextEverFails) {
  const char testa[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe,\"[{";
  std::string binario(testa, sizeof testa - 1);
  for (int i = 0; i < 2000; ++i) binario += static_cast<char>((i * 37) % 256);
  auto g = I::glossario(binario);
  for (const auto& e : g.voci) EXPECT_FALSE(e.termine.empty());
  EXPECT_NO_THROW(I::snippet(binario));
  // Deep nesting must not exhaust the stack.
  const auto profondo = std::string(200000, '[') + std::string(200000, ']');
  EXPECT_EQ(I::glossario(profondo).saltate, 1);
  EXPECT_EQ(I::snippet("{\"a\":" + profondo + "}").saltate, 1);
}

TEST(Importa, TermsAndVariantsOverTheLengthCapAreLeftOutAndCounted) {
  // Characters, not bytes: "è" is two bytes.
  const std::string giusto(I::kMassimoCaratteri, 'a');
  std::string accentato;
  for (std::size_t i = 0; i < I::kMassimoCaratteri; ++i) accentato += "è";
  const auto lungo = giusto + "a";
  const auto esito = I::glossario(giusto + "\n" + accentato + "\n" + lungo + "\nRossi," + lungo + "\nBianchi," +
                                  giusto + "\n");
  EXPECT_EQ(esito.voci, (std::vector<VoceGlossario>{v(giusto), v(accentato), v("Bianchi", {giusto})}));
  EXPECT_EQ(esito.troppoLunghe, 2);
  EXPECT_EQ(esito.saltate, 0);
  EXPECT_EQ(I::glossario("[\"" + lungo + "\", \"Verdi\"]").troppoLunghe, 1);
}

TEST(Importa, NoMoreThanTheCapOfItemsIsTakenAndTheRestIsCounted) {
  for (std::size_t n : {I::kMassimoVoci, I::kMassimoVoci + 1, I::kMassimoVoci + 25}) {
    std::string termini, snippet;
    for (std::size_t i = 0; i < n; ++i) {
      termini += "t" + std::to_string(i) + "\n";
      snippet += "f" + std::to_string(i) + ",testo\n";
    }
    const auto g = I::glossario(termini);
    EXPECT_EQ(g.voci.size(), I::kMassimoVoci) << n;
    EXPECT_EQ(g.oltreIlMassimo, static_cast<int>(n - I::kMassimoVoci)) << n;
    EXPECT_EQ(g.voci.back().termine, "t" + std::to_string(I::kMassimoVoci - 1));
    const auto s = I::snippet(snippet);
    EXPECT_EQ(s.voci.size(), I::kMassimoVoci) << n;
    EXPECT_EQ(s.oltreIlMassimo, static_cast<int>(n - I::kMassimoVoci)) << n;
  }
}

TEST(Importa, AFileIsAlmostNothingToUseWhenFewerThanOneItemInTenIs) {
  // Usable rows, rows passed over: the file's own counts, as the import reads them.
  const auto snippet = [](int buone, int cattive) {
    std::string t;
    for (int i = 0; i < buone; ++i) t += "f" + std::to_string(i) + ";testo\n";
    for (int i = 0; i < cattive; ++i) t += "riga senza testo " + std::to_string(i) + "\n";
    return I::snippet(t);
  };
  const std::vector<std::tuple<int, int, bool>> casi{
      {5, 2, false}, {1, 9, false}, {1, 10, true}, {52, 537, true}, {60, 537, false}, {0, 30, false}, {0, 0, false},
  };
  for (const auto& [buone, cattive, quasiNulla] : casi) {
    const auto e = snippet(buone, cattive);
    ASSERT_EQ(e.voci.size(), static_cast<std::size_t>(buone));
    ASSERT_EQ(e.saltate, cattive);
    EXPECT_EQ(I::lette(e), static_cast<std::size_t>(buone + cattive));
    EXPECT_EQ(I::quasiNullaDaUsare(e), quasiNulla) << buone << " usable, " << cattive << " passed over";
  }
  // Terms over the length cap count as unusable; those past the entry cap as usable.
  I::Esito<VoceGlossario> lunghe{{v("Rossi")}, 0, 0, 10};
  EXPECT_TRUE(I::quasiNullaDaUsare(lunghe));
  I::Esito<VoceGlossario> oltre{{v("Rossi")}, 10, 1, 0};
  EXPECT_FALSE(I::quasiNullaDaUsare(oltre));
}
