/*
 * Exercises the learnt glossary as a value: a list of pairs seen in corrections (voci) and a list
 * of pairs the user took out (tolte). The checks go from the identity of a pair to its JSON form,
 * then to folding learnt pairs into the ordinary glossary, and end with removing, editing and
 * restoring. Those last operations touch both lists together, since a pair that leaves voci is
 * blocked in tolte and one that returns is unblocked. Dates are passed in by the caller, so each
 * outcome is fixed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Cervello/Formattazione/Codifica.hpp"
#include "Cervello/Glossario/Glossario.hpp"
#include "Cervello/Glossario/GlossarioAppreso.hpp"

using namespace cervello;
using namespace std::chrono;
using Voce = GlossarioAppreso::Voce;
using Tolta = GlossarioAppreso::Tolta;

namespace {
GlossarioAppreso::Data giorno(int m, int g, int ora = 0) { return sys_days{year{2024} / m / g} + hours(ora); }
// A learnt pair has its imparata date set; here it equals the last sighting, with two sightings
// counted from 1 January.
Voce imparata(std::string da, std::string a, GlossarioAppreso::Data quando, std::optional<bool> maiuscola = {}) {
  return Voce{std::move(da), std::move(a), std::nullopt, 2, giorno(1, 1), quando, quando, maiuscola};
}
// The absent imparata date is what marks a pair as still watched.
Voce inAttesa(std::string da, std::string a) {
  return Voce{std::move(da), std::move(a), std::nullopt, 1, giorno(1, 1), giorno(1, 1), std::nullopt, std::nullopt};
}
VoceGlossario voce(std::string termine, std::vector<std::string> varianti = {}) {
  return VoceGlossario{std::move(termine), std::move(varianti), "personale", "manuale", true, std::nullopt};
}
}  // namespace

TEST(GlossarioAppresoVoce, IdAndTarget) {
  // The id joins the key of the source with the exact target. Case in the source is therefore
  // ignored, while "Perché" and "perché" as targets make two different pairs.
  Voce v = inAttesa("Perche", "Perch\u00e9");
  EXPECT_EQ(v.id(), "perche \u2192 Perch\u00e9");
  EXPECT_EQ(inAttesa("PERCHE", "Perch\u00e9").id(), v.id());
  EXPECT_NE(inAttesa("Perche", "perch\u00e9").id(), v.id());
  EXPECT_EQ(v.bersaglio(), "Perch\u00e9");
  // A glossary term, when present, takes the place of the raw target.
  v.termine = "Perché?";
  EXPECT_EQ(v.bersaglio(), "Perché?");
}

TEST(GlossarioAppresoJson, WrittenSortedPrettyWithPlainSlashes) {
  GlossarioAppreso g;
  g.voci.push_back(Voce{"ci cd", "CI/CD", "CI/CD", 2, giorno(3, 1, 9), giorno(3, 2, 10), giorno(3, 2, 10), true});
  g.voci.push_back(inAttesa("Rossini", "Rossetti"));
  g.tolte.push_back(Tolta{"cubo", "Cuba", giorno(2, 29, 23)});
  // Object keys come out in alphabetical order, the slash in CI/CD is not escaped, and absent
  // optionals are left out instead of written as null. The entries themselves keep their list
  // order.
  const std::string atteso = R"({
  "tolte": [
    {
      "a": "Cuba",
      "da": "cubo",
      "data": "2024-02-29T23:00:00Z"
    }
  ],
  "voci": [
    {
      "a": "CI/CD",
      "da": "ci cd",
      "imparata": "2024-03-02T10:00:00Z",
      "prima": "2024-03-01T09:00:00Z",
      "soloMaiuscola": true,
      "termine": "CI/CD",
      "ultima": "2024-03-02T10:00:00Z",
      "volte": 2
    },
    {
      "a": "Rossetti",
      "da": "Rossini",
      "prima": "2024-01-01T00:00:00Z",
      "ultima": "2024-01-01T00:00:00Z",
      "volte": 1
    }
  ]
})";
  EXPECT_EQ(GlossarioAppreso::codifica(g), atteso);
  EXPECT_EQ(GlossarioAppreso::decodifica(atteso), g);
  // Both arrays are written even when empty, because reading demands both.
  EXPECT_EQ(GlossarioAppreso::codifica({}), "{\n  \"tolte\": [],\n  \"voci\": []\n}");
}

TEST(GlossarioAppresoJson, NullsReadAsAbsent) {
  auto g = GlossarioAppreso::decodifica(
      R"({"voci":[{"da":"x","a":"y","volte":1,"prima":"2024-01-01T00:00:00Z","ultima":"2024-01-01T00:00:00Z",)"
      R"("termine":null,"imparata":null,"soloMaiuscola":null}],"tolte":[]})");
  ASSERT_EQ(g.voci.size(), 1u);
  EXPECT_EQ(g.voci[0], inAttesa("x", "y"));
}

TEST(GlossarioAppresoJson, AnyOtherShapeFailsAsAWhole) {
  const std::string voce =
      R"({"da":"x","a":"y","volte":1,"prima":"2024-01-01T00:00:00Z","ultima":"2024-01-01T00:00:00Z"})";
  // Each text breaks one rule. Dates must be full UTC timestamps, so a number and a bare day are
  // both refused. The last case puts a good entry before a bad one, to show that no partial list
  // is returned.
  const std::string casi[] = {
      R"({"voci":[]})",             // no "tolte"
      R"({"tolte":[]})",            // no "voci"
      R"({"tolte":{},"voci":[]})",  // not an array
      R"([])",                      // not an object
      "non json",
      R"({"tolte":[],"voci":[{"da":"x","a":"y","prima":"2024-01-01T00:00:00Z","ultima":"2024-01-01T00:00:00Z"}]})",
      R"({"tolte":[],"voci":[{"da":"x","a":"y","volte":1,"prima":725846400,"ultima":"2024-01-01T00:00:00Z"}]})",
      R"({"tolte":[],"voci":[{"da":"x","a":"y","volte":1,"prima":"2024-01-01","ultima":"2024-01-01T00:00:00Z"}]})",
      R"({"tolte":[{"da":"x","a":"y"}],"voci":[]})",  // a removal without its date
      R"({"tolte":[],"voci":[)" + voce + R"(,{"da":"x"}]})",
  };
  for (const auto& c : casi) EXPECT_THROW(GlossarioAppreso::decodifica(c), ErroreDecodifica) << c;
  // The control: the same good entry alone decodes, so the failure above comes from its broken
  // neighbour.
  EXPECT_NO_THROW(GlossarioAppreso::decodifica(R"({"tolte":[],"voci":[)" + voce + "]}"));
}

TEST(GlossarioAppresoImparate, NewestFirstWithoutWatched) {
  // The pair a, b has no learnt date and drops out. Of the other three, May comes before the two
  // from March.
  std::vector<Voce> voci{inAttesa("a", "b"), imparata("c", "d", giorno(3, 1)), imparata("e", "f", giorno(5, 1)),
                         imparata("g", "h", giorno(3, 1))};
  auto r = GlossarioAppreso::imparate(voci);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].da, "e");
  EXPECT_EQ(r[1].da, "c");
  EXPECT_EQ(r[2].da, "g");  // equal dates keep their order
}

TEST(GlossarioAppresoAggiungi, FoldsLearntPairs) {
  struct Caso {
    const char* nome;
    std::vector<VoceGlossario> glossario;
    std::vector<Voce> imparate;
    std::vector<VoceGlossario> atteso;
  };
  // Sets the list explicitly, because an entry with an absent list would not compare equal to one
  // that has it.
  auto conMaiuscola = [](VoceGlossario v, std::vector<std::string> m) {
    v.variantiConMaiuscola = std::move(m);
    return v;
  };
  // Targets find their term by key, and the term's own spelling wins. Pairs are folded in oldest
  // first: in the first case "cubo" of 1 March goes in and "Cubo" of 2 March, having the same key,
  // adds nothing. In the fourth, "Use" is listed first but learnt in May, so "u s b" from March
  // precedes it, and only that capital-only pair reaches variantiConMaiuscola. "USB" gets category
  // sigla, "Usb" does not, as it has lowercase letters.
  const Caso casi[] = {
      {"target already a term: da joins its variants, the rest stays",
       {voce("Kubernetes", {"cubernetes"})},
       {imparata("cubo", "kubernetes", giorno(3, 1)), imparata("Cubo", "Kubernetes", giorno(3, 2))},
       {voce("Kubernetes", {"cubernetes", "cubo"})}},
      {"capital-only pair: also in variantiConMaiuscola",
       {voce("Rossetti")},
       {imparata("Rossini", "Rossetti", giorno(3, 1), true)},
       {conMaiuscola(voce("Rossetti", {"Rossini"}), {"Rossini"})}},
      {"acronym target: a new entry of category sigla",
       {},
       {imparata("u s b", "USB", giorno(3, 1))},
       {VoceGlossario{"USB", {"u s b"}, "sigla", "appreso", false, std::nullopt}}},
      {"two pairs, one target: one new entry, earlier learnt first",
       {},
       {imparata("Use", "Usb", giorno(5, 1)), imparata("u s b", "Usb", giorno(3, 1), true)},
       {VoceGlossario{"Usb", {"u s b", "Use"}, "appreso", "appreso", false, std::vector<std::string>{"u s b"}}}},
      {"target with an empty key, or the same key as da: nothing",
       {},
       {imparata("punto", "...", giorno(3, 1)), imparata("Perche", "perché", giorno(3, 1))},
       {}},
  };
  for (const auto& c : casi) EXPECT_EQ(GlossarioAppreso::aggiungiImparate(c.glossario, c.imparate), c.atteso) << c.nome;
}

TEST(GlossarioAppresoAggiungi, DecodeWithLearntFile) {
  const std::string base = R"([{"termine":"GitHub","varianti":[],"categoria":"c","fonte":"f","nelPrompt":false}])";
  const std::string appreso =
      R"({"tolte":[],"voci":[{"da":"git hub","a":"GitHub","volte":2,"prima":"2024-01-01T00:00:00Z",)"
      R"("ultima":"2024-01-01T00:00:00Z","imparata":"2024-01-01T00:00:00Z"}]})";
  // Without a learnt file the result is the plain base, which also serves below as the expected
  // value for the broken files.
  auto solo = Glossario::decodificaConAppreso(base, std::nullopt, std::nullopt);
  ASSERT_EQ(solo.size(), 1u);
  EXPECT_TRUE(solo[0].varianti.empty());
  EXPECT_EQ(Glossario::decodificaConAppreso(base, std::nullopt, appreso)[0].varianti,
            (std::vector<std::string>{"git hub"}));
  // A learnt file that does not decode is left out; the base still loads.
  for (const std::string& rotto : {std::string("{"), std::string(R"({"voci":[]})"), [&] {
                                     auto s = appreso;
                                     // The timestamp is 20 characters long and only its first
                                     // occurrence is replaced. One bad date in one entry is thus
                                     // enough to discard the whole learnt file.
                                     s.replace(s.find("2024-01-01T00:00:00Z"), 20, "1 gennaio");
                                     return s;
                                   }()})
    EXPECT_EQ(Glossario::decodificaConAppreso(base, std::nullopt, rotto), solo) << rotto;
  // Only the base and local documents fail.
  EXPECT_THROW(Glossario::decodificaConAppreso("{", std::nullopt, appreso), ErroreDecodifica);
  // The local document is valid JSON here, but its element is not an object.
  EXPECT_THROW(Glossario::decodificaConAppreso(base, std::string("[1]"), appreso), ErroreDecodifica);
}

TEST(GlossarioAppresoTogli, RemovesAndBlocks) {
  GlossarioAppreso g;
  g.voci = {inAttesa("Rossini", "Rossetti"), inAttesa("cubo", "Cuba")};
  // Written in other capitals than the entry, so that the later removal of "cubo" has to recognise
  // the block by key.
  g.tolte = {Tolta{"CUBO", "cuba", giorno(1, 1)}};
  const auto d = giorno(4, 1);

  // An id that matches no entry changes neither list.
  EXPECT_FALSE(g.togli("rossini \u2192 Rossi", d));
  EXPECT_EQ(g.voci.size(), 2u);
  EXPECT_EQ(g.tolte.size(), 1u);

  EXPECT_TRUE(g.togli("rossini \u2192 Rossetti", d));
  EXPECT_EQ(g.voci, std::vector<Voce>{inAttesa("cubo", "Cuba")});
  // The block takes its spelling from the stored entry, not from the lowercase source inside the
  // id.
  EXPECT_EQ(g.tolte.back(), (Tolta{"Rossini", "Rossetti", d}));

  // The result is true because the entry went, even though no second block was added.
  EXPECT_TRUE(g.togli("cubo \u2192 Cuba", d));
  EXPECT_EQ(g.tolte.size(), 2u) << "the pair was already blocked by keys";

  // Blocks compare both sides by key, so they are broader than ids: a target in other capitals is
  // blocked too.
  EXPECT_TRUE(GlossarioAppreso::giaTolta("rossini", "ROSSETTI", g.tolte));
  EXPECT_FALSE(GlossarioAppreso::giaTolta("rossini", "Rossi", g.tolte));
}

TEST(GlossarioAppresoModifica, Cases) {
  const auto d = giorno(6, 1);
  // Three entries, two of which share the source key "rossini": one learnt and one watched. The
  // first also has a termine, which the edit further down must clear.
  auto base = [] {
    GlossarioAppreso g;
    Voce v = imparata("Rossini", "Rossetti", giorno(2, 1), true);
    v.termine = "Rossetti";
    v.volte = 3;
    g.voci = {v, inAttesa("rossini", "Rossi"), inAttesa("Marco", "Mirco")};
    return g;
  };
  const std::string id = "rossini \u2192 Rossetti";
  struct Rifiuto {
    const char *id, *da, *a;
  };
  // In order: nothing changed, nothing changed once trimmed, an empty source, a blank target, a
  // target with the source's key, and an unknown id. The structs hold bare pointers, so the id
  // string has to outlive this loop.
  for (const auto& r : {Rifiuto{id.c_str(), "Rossini", "Rossetti"}, Rifiuto{id.c_str(), " Rossini ", "Rossetti\n"},
                        Rifiuto{id.c_str(), "", "Rossetti"}, Rifiuto{id.c_str(), "Rossini", "  "},
                        Rifiuto{id.c_str(), "Rossini", "ROSSINI"}, Rifiuto{"nessuna \u2192 x", "a", "b"}}) {
    auto g = base();
    EXPECT_FALSE(g.modifica(r.id, r.da, r.a, d)) << r.da << " / " << r.a;
    // A refused edit leaves no trace, neither in the entries nor in the blocks.
    EXPECT_EQ(g, base());
  }

  auto g = base();
  // Blocks the very pair the edit is about to create; it differs only in case.
  g.tolte = {Tolta{"rossini", "ROSSETTI bis", giorno(1, 1)}};
  ASSERT_TRUE(g.modifica(id, "  Rossini  ", "Rossetti bis", d));
  // The edit keeps the count, the first sighting, the learnt date and the capital-only mark. It
  // moves the last sighting to the day of the edit and drops the old termine.
  Voce attesa = imparata("Rossini", "Rossetti bis", giorno(2, 1), true);
  attesa.volte = 3;
  attesa.ultima = d;
  EXPECT_EQ(g.voci, (std::vector<Voce>{attesa, inAttesa("Marco", "Mirco")})) << "the other target of rossini goes";
  EXPECT_EQ(g.tolte, std::vector<Tolta>{(Tolta{"Rossini", "Rossetti", d})}) << "old pair blocked, new pair unblocked";

  g = base();
  ASSERT_TRUE(g.modifica("marco \u2192 Mirco", "Marco", "Marcello", d));
  // Index 2 still holds Marco, so an edit happens in place and does not move the entry.
  EXPECT_EQ(g.voci[2].imparata, d) << "an edited watched entry becomes learnt";
}

TEST(GlossarioAppresoDati, NoBytesWhenNothingChanges) {
  GlossarioAppreso g;
  g.voci = {inAttesa("Rossini", "Rossetti")};
  const auto dati = GlossarioAppreso::codifica(g);
  const auto d = giorno(4, 1);
  // An empty result tells the caller that there is nothing to write, both for an unknown id and
  // for an edit that changes nothing.
  EXPECT_FALSE(GlossarioAppreso::togliNeiDati("x \u2192 y", dati, d));
  EXPECT_FALSE(GlossarioAppreso::modificaNeiDati("rossini \u2192 Rossetti", "Rossini", "Rossetti", dati, d));
  EXPECT_THROW(GlossarioAppreso::togliNeiDati("x \u2192 y", "rotto", d), ErroreDecodifica);

  auto tolto = GlossarioAppreso::togliNeiDati("rossini \u2192 Rossetti", dati, d);
  ASSERT_TRUE(tolto);
  auto letto = GlossarioAppreso::decodifica(*tolto);
  EXPECT_TRUE(letto.voci.empty());
  EXPECT_EQ(letto.tolte, std::vector<Tolta>{(Tolta{"Rossini", "Rossetti", d})});
  // Starts again from the original bytes, not from the result of the removal, so the entry is
  // still there to edit.
  auto modificato = GlossarioAppreso::modificaNeiDati("rossini \u2192 Rossetti", "Rossini", "Rossi", dati, d);
  ASSERT_TRUE(modificato);
  EXPECT_EQ(GlossarioAppreso::decodifica(*modificato).voci.at(0).a, "Rossi");
}

TEST(GlossarioAppresoRipristina, PutsBackAndUnblocks) {
  GlossarioAppreso g;
  // The first block matches the restored pair by key only; the second is unrelated and has to
  // survive.
  g.tolte = {Tolta{"ROSSINI", "rossetti", giorno(1, 1)}, Tolta{"cubo", "Cuba", giorno(1, 1)}};
  const Voce v = imparata("Rossini", "Rossetti", giorno(2, 1));
  EXPECT_TRUE(g.ripristina(v));
  EXPECT_EQ(g.voci, std::vector<Voce>{v});
  EXPECT_EQ(g.tolte, std::vector<Tolta>{(Tolta{"cubo", "Cuba", giorno(1, 1)})});
  EXPECT_FALSE(g.ripristina(v)) << "already there, nothing blocked";
  // A lowercase source gives the same id, so the entry is not added twice, and the true result
  // comes from lifting the block alone.
  Voce stessoId = v;
  stessoId.da = "rossini";
  g.tolte.push_back(Tolta{"rossini", "Rossetti", giorno(1, 1)});
  EXPECT_TRUE(g.ripristina(stessoId)) << "only the block goes";
  EXPECT_EQ(g.voci.size(), 1u);
}
