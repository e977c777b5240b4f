/*
 * Checks how a model's free-form answer becomes a SchemaRiunione, the set of cards and figures
 * shown for a meeting. daRisposta finds the JSON object in the answer, cleans and bounds the
 * fields, then compares figures and quotations with the transcript and removes what was not said,
 * counting it in tolti. An answer left without cards gives no schema. The later tests call the
 * single steps directly, and disponi, tried last, orders the cards and widens them to fill rows of
 * three.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Cervello/Riunioni/SchemaRiunione.hpp"
#include "tests/Cervello/Resoconti/Comune.hpp"

using cervello::Canale;
using cervello::SchemaRiunione;
using Scheda = SchemaRiunione::Scheda;
using nlohmann::json;
using namespace resoconti_prova;

namespace {

// What counts as said in this file comes from these two sentences: 1500 and 12 in digits, and
// thirty-one in words, which has to match a 31 in an answer. The duration of 300 seconds bounds
// the times on the cards.
cervello::Riunione trascritta() {
  auto r = italiana({segmento(Canale::io, 0, "Il listino nuovo costa 1500 euro, sconto del 12 per cento."),
                     segmento(Canale::altri, 5, "Va bene, ne parliamo con Marco entro trentuno marzo.")});
  r.durata = 300;
  return r;
}

std::optional<SchemaRiunione> leggi(const std::string& risposta) {
  return SchemaRiunione::daRisposta(risposta, trascritta(), kInizioRiunione, 4);
}

// Unknown icon and colour names fall back to argomento and grigio, and a width of 5 is held at 3.
// "1.500 €" passes because 1500 was said. "dodici" is refused for having no digit, before any
// comparison, so it isn't counted in tolti. 04:12 is 4 × 60 + 12 = 252 seconds, within the
// duration.
TEST(SchemaRisposta, WrappedAnswerReadsAsTheObjectInside) {
  const auto s = leggi(
      "Ecco lo schema:\n```json\n{\"etichetta\":\"  Allineamento \\n lungo \",\"titolo\":\"Listino\",\"numeri\":[{"
      "\"valore\":\"12%\",\"didascalia\":\"Sconto\"},{\"valore\":\"1.500 \u20AC\"},{\"valore\":\"99\"},{\"valore\":"
      "\"dodici\"}],\"schede\":[{\"titolo\":\"Prezzi\",\"icona\":\"soldo\",\"colore\":\"blu\",\"larghezza\":5,\"testo\":"
      "\"Costa 1500 euro. Poi 70 pezzi.\",\"ora\":\"04:12\"}]}\n```\nFine.");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->etichetta, "Allineamento lungo");
  EXPECT_EQ(s->titolo, "Listino");
  EXPECT_EQ(s->creatoIl, kInizioRiunione);
  EXPECT_EQ(s->versioneTrascrizione, 4);
  ASSERT_TRUE(s->numeri);
  EXPECT_EQ(*s->numeri, (std::vector<SchemaRiunione::Numero>{{"12%", "Sconto"}, {"1.500 \u20AC", std::nullopt}}));
  ASSERT_EQ(s->schede.size(), 1u);
  const auto& c = s->schede[0];
  EXPECT_EQ(c.icona, SchemaRiunione::Icona::argomento);
  EXPECT_EQ(c.colore, SchemaRiunione::Colore::grigio);
  EXPECT_EQ(c.larghezza, 3);
  EXPECT_EQ(c.testo, "Costa 1500 euro.");
  EXPECT_EQ(c.da, 252);
  EXPECT_EQ(s->tolti, 2);  // the figure 99 and the sentence with 70
}

// One entry of the wrong type spoils the whole answer. A card with only a title and a status has
// no content, and one whose sole content is an unsaid quotation loses it; with no cards left,
// there is no schema.
TEST(SchemaRisposta, UnreadableAnswersGiveNone) {
  for (const char* r : {"", "non \u00E8 JSON", "} prima {", "[1,2]", "{\"schede\":[{\"titolo\":\"x\",\"testo\":\"y\"},\"z\"]}",
                        "{\"schede\":{}}", "{\"titolo\":\"x\"}", "{\"schede\":[]}",
                        "{\"schede\":[{\"titolo\":\"Solo stato\",\"stato\":\"Aperto\"}]}",
                        "{\"schede\":[{\"testo\":\"senza titolo\"}]}",
                        "{\"schede\":[{\"titolo\":\"Q\",\"citazione\":\"mai detto davvero\"}]}",
                        "{\"schede\":[{\"titolo\":\"x\",\"testo\":\"y\"}"})
    EXPECT_FALSE(leggi(r)) << r;
}

TEST(SchemaRisposta, CardFieldsAreCleanedAndBounded) {
  const auto d = 300.0;
  // Title and text are set last so that the card is valid whatever the field under test holds.
  auto scheda = [&](json o) {
    o["titolo"] = "T";
    o["testo"] = "x";
    return Scheda::daRisposta(o, d);
  };
  for (auto [v, l] : std::vector<std::pair<json, int>>{
           {5, 3}, {0, 1}, {-2, 1}, {"2", 2}, {2.5, 1}, {"tre", 1}, {nullptr, 1}, {3, 3}})
    EXPECT_EQ(scheda({{"larghezza", v}})->larghezza, l) << v;
  // An entry that isn't an object discards the whole list. Below, an object without its text is
  // only skipped, and the limit of three applies after the skipping, so the last one kept is "f".
  EXPECT_FALSE(scheda({{"riquadri", {{{"titolo", "a"}, {"testo", "b"}}, "c"}}})->riquadri);
  const auto q = scheda({{"riquadri", json::array({{{"titolo", "a"}, {"testo", "b"}}, {{"titolo", "c"}},
                                                   {{"titolo", "d"}, {"testo", "e"}}, {{"titolo", "f"}, {"testo", "g"}},
                                                   {{"titolo", "h"}, {"testo", "i"}}})}});
  EXPECT_EQ(q->riquadri->size(), 3u);
  EXPECT_EQ(q->riquadri->back().titolo, "f");
  const auto a = scheda({{"attivita", json::array({{{"chi", "Giulia"}, {"cose", {"a", 1, " ", "b"}}},
                                                   {{"chi", "Marco"}, {"cose", json::array()}}})},
                         {"punti", {"1", "2", "3", "4", "5", "6", "7"}},
                         {"stato", std::string(40, 's')}});
  EXPECT_EQ(*a->attivita, (std::vector<SchemaRiunione::Attivita>{{"Giulia", {"a", "b"}}}));
  EXPECT_EQ(a->punti->size(), 6u);
  EXPECT_EQ(a->stato, std::string(30, 's'));
  EXPECT_EQ(SchemaRiunione::testoPulito(nullptr, 5), std::nullopt);
  // 91 characters in 92 bytes: the limit counts characters, so nothing is cut.
  json lungo = std::string(90, 'a') + "\u00E8";
  EXPECT_EQ(SchemaRiunione::testoPulito(&lungo, 91), std::string(90, 'a') + "\u00E8");
  json numero = 7;
  EXPECT_EQ(SchemaRiunione::testoPulito(&numero, 5), std::nullopt);
  // Minutes may go past 59, and an empty part between colons is skipped, so "4::12" reads as 4:12.
  // Two or three parts are needed: "12" alone is refused, and so are four.
  for (auto [ora, secondi] : std::vector<std::pair<const char*, std::optional<double>>>{
           {"04:12", 252}, {"1:02:03", 3723}, {"75:00", 4500}, {" 4:12\t", 252}, {"4::12", 252}, {"4:12:00:01", {}},
           {"-1:10", {}}, {"4m12", {}}, {"12", {}}, {"", {}}, {"+1:00", 60}})
    EXPECT_EQ(SchemaRiunione::secondiDaOra(ora), secondi) << ora;
  // A time may go past the 300-second duration by one second: 301 is kept, 302 is not.
  EXPECT_EQ(scheda({{"ora", "5:01"}})->da, 301);
  EXPECT_FALSE(scheda({{"ora", "5:02"}})->da);
  EXPECT_FALSE(scheda({{"ora", 252}})->da);
  EXPECT_EQ(scheda({{"icona", "rischio"}, {"colore", "viola"}})->icona, SchemaRiunione::Icona::rischio);
  EXPECT_FALSE(SchemaRiunione::Numero::daRisposta({{"valore", "dodici"}}));
  EXPECT_TRUE(SchemaRiunione::Numero::daRisposta({{"valore", "\u0665"}}));  // an Arabic-Indic five
}

TEST(SchemaRisposta, OnlyTheFirstEightCardsAndFourFigures) {
  json o{{"schede", json::array()}, {"numeri", json::array()}};
  for (int i = 0; i < 10; ++i) o["schede"].push_back({{"titolo", "S" + std::to_string(i)}, {"testo", "t"}});
  for (int i = 0; i < 6; ++i) o["numeri"].push_back({{"valore", "12"}});
  const auto s = leggi(o.dump());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->schede.size(), 8u);
  EXPECT_EQ(s->schede.back().titolo, "S7");
  EXPECT_EQ(s->numeri->size(), 4u);
  // Cards and figures cut by the limits are not counted: tolti is for content that fails the
  // comparison with the transcript.
  EXPECT_EQ(s->tolti, 0);
  EXPECT_EQ(s->titolo, "Listino");  // the meeting's title when the answer has none
}

TEST(SchemaRisposta, NumberTokensSentencesAndSaidFigures) {
  using V = std::vector<std::string>;
  // A dot or comma belongs to the number only when a digit follows, so "3.." gives 3 and "4,a"
  // gives 4. Digits outside ASCII are ignored.
  EXPECT_EQ(SchemaRiunione::cifre("1.500 e 12,5 poi 1.234.567, 3.. 4,a \u0665 7"),
            (V{"1.500", "12,5", "1.234.567", "3", "4", "7"}));
  EXPECT_EQ(SchemaRiunione::frasi("Uno. Due!\nTre? quattro.5 fine  "), (V{"Uno.", "Due!", "Tre?", "quattro.5 fine"}));
  // A figure matches whole, without separators, or by its parts: 1.500 as 1500, and 12,5 as 12 and
  // 5, both needed. Leading zeros don't matter, and decimals may differ by trailing zeros, so 12,5
  // also matches 12 and 50.
  const SchemaRiunione::Numeri n{"1500", "12", "5", "1", "500", "50", "0"};
  EXPECT_TRUE(SchemaRiunione::cifraDetta("1.500", n));
  EXPECT_TRUE(SchemaRiunione::cifraDetta("12,5", n));
  EXPECT_TRUE(SchemaRiunione::cifraDetta("0012", n));
  EXPECT_TRUE(SchemaRiunione::cifraDetta("000", n));
  EXPECT_FALSE(SchemaRiunione::cifraDetta("70", n));
  EXPECT_TRUE(SchemaRiunione::cifraDetta("1,50", SchemaRiunione::Numeri{"1", "500"}));
  EXPECT_TRUE(SchemaRiunione::cifraDetta("12,5", SchemaRiunione::Numeri{"12", "50"}));
  EXPECT_FALSE(SchemaRiunione::cifraDetta("12,5", SchemaRiunione::Numeri{"12"}));
  EXPECT_FALSE(SchemaRiunione::valoreDetto("dodici", n));
  EXPECT_FALSE(SchemaRiunione::valoreDetto("\u0665", n));
  std::int64_t tolti = 0;
  // Text is judged sentence by sentence. The bare 7 passes although it isn't in the set, but 7%
  // does not: a percent sign or a currency makes a small figure count. tolti is only ever added
  // to, hence the running totals below.
  EXPECT_EQ(SchemaRiunione::testoVerificato("Ci sono 7 casi. Ci sono 7% casi. Sono 70. Sono 12.", n, tolti),
            "Ci sono 7 casi. Sono 12.");
  EXPECT_EQ(tolti, 2);
  EXPECT_EQ(SchemaRiunione::testoVerificato("Costa 9 \u20AC.", n, tolti), std::nullopt);
  EXPECT_EQ(tolti, 3);
  // List items are kept or dropped whole: the first goes entirely because of 70, although 12 was
  // said.
  EXPECT_EQ(SchemaRiunione::elencoVerificato(std::vector<std::string>{"12 pezzi. 70 altri.", "99"}, n, tolti),
            std::nullopt);
  EXPECT_EQ(tolti, 5);
}

// Quotations are compared without regard to case, punctuation or repeated spaces. A box or an
// activity emptied by the check disappears with its owner, and so does the third card, which had
// only its quotation; tolti counts the removed pieces, not their containers.
TEST(SchemaRisposta, CheckAgainstTheTranscriptCountsWhatItRemoves) {
  const auto s = leggi(json{{"schede",
                             json::array({{{"titolo", "A"},
                                           {"numero", {{"valore", "44"}}},
                                           {"citazione", "Va bene ne PARLIAMO con  Marco"},
                                           {"riquadri", json::array({{{"titolo", "r"}, {"testo", "Sono 70."}},
                                                                     {{"titolo", "s"}, {"testo", "Sono 12."}}})}},
                                          {{"titolo", "B"},
                                           {"attivita", json::array({{{"chi", "Marco"}, {"cose", {"entro il 31"}}},
                                                                     {{"chi", "Anna"}, {"cose", {"80 pezzi"}}}})}},
                                          {{"titolo", "C"}, {"citazione", "frase mai detta"}}})}}
                           .dump());
  ASSERT_TRUE(s);
  ASSERT_EQ(s->schede.size(), 2u);
  EXPECT_FALSE(s->schede[0].numero);
  EXPECT_EQ(s->schede[0].citazione, "Va bene ne PARLIAMO con Marco");
  EXPECT_EQ(*s->schede[0].riquadri, (std::vector<SchemaRiunione::Riquadro>{{"s", "Sono 12."}}));
  EXPECT_EQ(*s->schede[1].attivita, (std::vector<SchemaRiunione::Attivita>{{"Marco", {"entro il 31"}}}));
  EXPECT_EQ(s->tolti, 4);  // 44, "Sono 70.", "80 pezzi", the unsaid quotation
}

TEST(SchemaRisposta, LayoutFillsEveryRow) {
  auto larghezze = [](std::vector<int> l, std::vector<bool> conAttivita = {}) {
    SchemaRiunione s;
    for (std::size_t i = 0; i < l.size(); ++i) {
      Scheda c;
      // The title records the original position, so the output shows any reordering as well as the
      // final widths.
      c.titolo = std::to_string(i);
      c.larghezza = l[i];
      if (i < conAttivita.size() && conAttivita[i])
        c.attivita = std::vector<SchemaRiunione::Attivita>{{"x", {"y"}}};
      s.schede.push_back(c);
    }
    s.disponi();
    std::vector<std::string> uscita;
    for (const auto& c : s.schede) uscita.push_back(c.titolo + ":" + std::to_string(c.larghezza));
    return uscita;
  };
  using V = std::vector<std::string>;
  // Rows are three units wide, and the last card of a row takes up what is left: two cards of
  // width 2 don't fit together, so each becomes 3. Widths out of range are brought within 1 to 3
  // first.
  EXPECT_EQ(larghezze({2, 2}), (V{"0:3", "1:3"}));
  EXPECT_EQ(larghezze({1, 1, 1, 2}), (V{"0:1", "1:1", "2:1", "3:3"}));
  EXPECT_EQ(larghezze({1, 3}), (V{"0:3", "1:3"}));
  EXPECT_EQ(larghezze({1}), (V{"0:3"}));
  EXPECT_EQ(larghezze({9, 0}), (V{"0:3", "1:3"}));
  // Cards with activities move to the end and the order within each group is kept, giving 1, 3, 0,
  // 2. The first three fill a row, and the last is widened to 3.
  EXPECT_EQ(larghezze({1, 1, 1, 1}, {true, false, true, false}), (V{"1:1", "3:1", "0:1", "2:3"}));
}

}  // namespace
