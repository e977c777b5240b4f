// The personal glossary as values: the typed entry, the merge with precedence to
// the earlier list, the file form, and the ordering of the built-in and local lists.
#include <gtest/gtest.h>

#include "Cervello/Formattazione/Codifica.hpp"
#include "Cervello/Glossario/Glossario.hpp"
#include "Cervello/Glossario/GlossarioPersonale.hpp"

#include <nlohmann/json.hpp>

using cervello::ErroreDecodifica;
using cervello::VoceGlossario;
namespace GP = cervello::GlossarioPersonale;
using Lista = std::vector<std::string>;

namespace {
// The source is fixed to "manuale"; the defaults describe a personal entry kept out of the prompt.
VoceGlossario v(std::string termine, Lista varianti = {}, bool nelPrompt = false, std::string categoria = "personale") {
  return {std::move(termine), std::move(varianti), std::move(categoria), "manuale", nelPrompt, std::nullopt};
}
Lista termini(const std::vector<VoceGlossario>& g) {
  Lista t;
  for (const auto& x : g) t.push_back(x.termine);
  return t;
}
}  // namespace

TEST(GlossarioPersonale, TypedEntryIsTrimmedAndKeepsOnlyVariantsThatDifferFromTheTerm) {
  struct Caso {
    std::string termine, varianti;
    std::optional<VoceGlossario> atteso;
  };
  // Variants are split at commas and trimmed, and empty pieces vanish. A piece with the term's key
  // is dropped: "kubernetes" in the first case and "RÒSSI" in the last. "Cuber Netis" stays, since
  // its key contains a space. A term made only of blanks gives no entry at all.
  const std::vector<Caso> casi{
      {"  Kubernetes \n", "cubernetis,, kubernetes ,Cuber Netis", v("Kubernetes", {"cubernetis", "Cuber Netis"}, true)},
      {" \n\t ", "qualcosa", std::nullopt},
      {"Rossi", "", v("Rossi", {}, true)},
      {"Rossi", " , ,\n", v("Rossi", {}, true)},
      {"Rossi", "rosi,rosi,RÒSSI", v("Rossi", {"rosi", "rosi"}, true)},  // repeats stay, the term's key goes
  };
  for (const auto& c : casi)
    EXPECT_EQ(GP::voce(c.termine, c.varianti, true), c.atteso) << c.termine << "|" << c.varianti;
  // The flag is passed straight through from the caller.
  EXPECT_EQ(GP::voce("Rossi", "", false)->nelPrompt, false);
}

TEST(GlossarioPersonale, MergeKeepsTheEarlierFormAndAddsOnlyNewVariants) {
  struct Caso {
    const char* nome;
    std::vector<VoceGlossario> base, nuove, atteso;
  };
  // Entries match by key and the earlier one keeps its spelling and category. An incoming variant
  // is checked against the term and the variants present before that entry was merged, not against
  // its own siblings, which is why "Rosi" and "rosi" both go in. Duplicate keys already in the
  // base are left apart, and the first of them receives the additions.
  const std::vector<Caso> casi{
      {"same key folds in, nelPrompt switched on, category kept",
       {v("Rossi", {"rosy"}, false, "team")},
       {v("rossi", {"Rosi"}, true)},
       {v("Rossi", {"rosy", "Rosi"}, true, "team")}},
      {"nelPrompt is never switched off", {v("Rossi", {}, true)}, {v("Rossi", {}, false)}, {v("Rossi", {}, true)}},
      {"variants already there by key change nothing",
       {v("Rossi", {"rosy"})},
       {v("ROSSI", {"Rosy", "rossi"})},
       {v("Rossi", {"rosy"})}},
      {"two new variants with the same new key are both added",
       {v("Rossi")},
       {v("Rossi", {"Rosi", "rosi"})},
       {v("Rossi", {"Rosi", "rosi"})}},
      {"a term with an empty key is dropped", {}, {v("?!"), v("…")}, {}},
      {"a new key opens an entry and later ones fold into it",
       {v("Anna")},
       {v("Velanto", {"velanto app"}), v("velanto", {"vela"})},
       {v("Anna"), v("Velanto", {"velanto app", "vela"})}},
      {"merges go into the first base entry of a key",
       {v("Rossi"), v("rossi", {"x"})},
       {v("Rossi", {"rosy"})},
       {v("Rossi", {"rosy"}), v("rossi", {"x"})}},
  };
  for (const auto& c : casi) EXPECT_EQ(GP::unisci(c.base, c.nuove), c.atteso) << c.nome;
}

TEST(GlossarioPersonale, FileFormIsAPrettySortedArrayThatReadsBack) {
  auto e = v("CI/CD", {"ci cd"});
  // One entry with the optional list and one without, so that the reading back covers both forms.
  e.variantiConMaiuscola = Lista{"Cicd"};
  const std::vector<VoceGlossario> lista{e, v("Rossi")};
  const auto testo = GP::codifica(lista);
  // Keys are sorted, the indent is two spaces and the slash is plain.
  EXPECT_EQ(GP::codifica({e}),
            "[\n  {\n    \"categoria\": \"personale\",\n    \"fonte\": \"manuale\",\n    \"nelPrompt\": false,\n"
            "    \"termine\": \"CI/CD\",\n    \"varianti\": [\n      \"ci cd\"\n    ],\n"
            "    \"variantiConMaiuscola\": [\n      \"Cicd\"\n    ]\n  }\n]");
  EXPECT_EQ(GP::decodifica(testo), lista);
  EXPECT_EQ(GP::codifica({}), "[]");
}

// The file's bytes are the JSON library's own dump of the entries, whatever
// their texts: escapes, control characters, accents, bytes that are not UTF-8,
// empty and absent lists.
TEST(GlossarioPersonale, FileFormIsTheLibrarysDumpOfTheEntriesForAnyText) {
  // Builds the expected bytes straight from the library.
  auto dump = [](const std::vector<VoceGlossario>& voci) {
    // Starting from an explicit array makes an empty list give [] and not null.
    nlohmann::json j = nlohmann::json::array();
    for (const auto& x : voci) j.push_back(x);
    // The false keeps accents as raw UTF-8 instead of escapes. The replace handler puts U+FFFD
    // where bytes are not valid UTF-8; the default handler would throw on them.
    return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  };
  // clang-format off
  const Lista testi{"", "Rossi", "Città", "\u201cvirgolette\u201d", "emoji \U0001F600", "a\"b", "a\\b",
                    "riga\nnuova", "tab\t", std::string("nul\0x", 5), "\x01\x1f\x7f", "\xff", "caff\xe8",
                    "\xed\xa0\x80", "\xc0\xaf", "\xe2\x82", "CI/CD", "\xef\xbf\xbe"};
  // clang-format on
  const auto n = testi.size();
  std::vector<VoceGlossario> voci;
  for (std::size_t i = 0; i < n; ++i) {
    // The index rotates through the texts and wraps round, so each text turns up as term, variant,
    // category and source.
    VoceGlossario x{testi[i], {testi[(i + 1) % n], testi[(i + 2) % n]}, testi[(i + 3) % n], testi[(i + 4) % n]};
    x.nelPrompt = i % 2 == 0;
    // The remainder by three picks an empty list at 0, a list of one at 1 and an absent list at 2.
    // Emptying varianti at multiples of four is independent of that, so the two lists meet in
    // different mixes; at 0 and 12 both are empty.
    if (i % 3 == 0) x.variantiConMaiuscola = Lista{};
    if (i % 3 == 1) x.variantiConMaiuscola = Lista{testi[(i + 5) % n]};
    if (i % 4 == 0) x.varianti.clear();
    voci.push_back(x);
  }
  EXPECT_EQ(GP::codifica(voci), dump(voci));
  // One by one as well, so that a mismatch names the entry that caused it.
  for (const auto& x : voci) EXPECT_EQ(GP::codifica({x}), dump({x})) << x.termine;
}

TEST(GlossarioPersonale, ReadingFailsWholeOnAnyBadElement) {
  // A valid element, reused below with a trailing comma and no closing bracket to show that a good
  // beginning does not rescue the rest. The last broken text nests 200000 arrays: it has to end in
  // the ordinary decoding error, not exhaust the stack.
  const std::string buona = R"({"termine":"a","varianti":[],"categoria":"c","fonte":"f","nelPrompt":true})";
  EXPECT_TRUE(GP::decodifica("[]").empty());
  EXPECT_EQ(GP::decodifica("[" + buona + "]").size(), 1u);
  // Unknown keys are ignored; an absent or null variantiConMaiuscola reads as absent.
  auto conAltro = GP::decodifica(
      R"([{"termine":"a","varianti":[],"categoria":"c","fonte":"f","nelPrompt":true,"x":1,"variantiConMaiuscola":null}])");
  ASSERT_EQ(conAltro.size(), 1u);
  EXPECT_FALSE(conAltro[0].variantiConMaiuscola);
  for (const std::string& rotto :
       Lista{"", "{}", "[", "[" + buona + ",", "non json", "[1]",
             R"([{"termine":"a","varianti":[],"categoria":"c","fonte":"f"}])",
             R"([{"termine":"a","varianti":"b","categoria":"c","fonte":"f","nelPrompt":true}])",
             std::string(200000, '[') + std::string(200000, ']')})
    EXPECT_THROW(GP::decodifica(rotto), ErroreDecodifica) << rotto;
}

TEST(GlossarioBase, EntriesWithAnOrderComeFirstThenTheOthersInFileOrderBuiltInBeforeLocal) {
  // The order is inserted as raw JSON text, which lets the cases pass a number, null or a quoted
  // string. Left empty, the key is absent.
  auto el = [](const std::string& t, const std::string& ordine = "") {
    return R"({"termine":")" + t + R"(","varianti":[],"categoria":"c","fonte":"f","nelPrompt":false)" +
           (ordine.empty() ? "" : R"(,"ordine":)" + ordine) + "}";
  };
  EXPECT_TRUE(cervello::Glossario::decodifica("[]", std::nullopt).empty());
  EXPECT_EQ(termini(cervello::Glossario::decodifica(
                "[" + el("senza") + "," + el("due", "2") + "," + el("uno", "1") + "]", std::nullopt)),
            (Lista{"uno", "due", "senza"}));
  // The two lists are sorted as one. The local "zero" has order 0 and goes ahead of the built-in
  // ones, while b and c tie at 5 and keep their file order. A null order counts as none, so
  // "locale" follows "a".
  EXPECT_EQ(termini(cervello::Glossario::decodifica("[" + el("a") + "," + el("b", "5") + "," + el("c", "5") + "]",
                                                    "[" + el("zero", "0") + "," + el("locale", "null") + "]")),
            (Lista{"zero", "b", "c", "a", "locale"}));
  // An order that is present must be a number.
  EXPECT_THROW(cervello::Glossario::decodifica("[" + el("a", "\"uno\"") + "]", std::nullopt), ErroreDecodifica);
  // A local document that is not an array fails the whole load, even beside a valid base.
  EXPECT_THROW(cervello::Glossario::decodifica("[]", std::string("{}")), ErroreDecodifica);
}
