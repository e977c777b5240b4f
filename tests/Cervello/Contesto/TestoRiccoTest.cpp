/*
 * Checks how a dictated text with a list gets an HTML form for pasting beside its plain one. The
 * text is cut into lines, the lines are read as list items or prose, and neighbours are grouped
 * into blocks that html writes out. Whether the target takes HTML depends on its application
 * identifier and, for a browser, on a window title that looks like mail. daIncollare joins both
 * decisions and keeps the plain text in either case.
 */
#include "Cervello/Contesto/TestoRicco.hpp"

#include <gtest/gtest.h>

namespace cervello::TestoRicco {
namespace {

using Opt = std::optional<std::string>;
const Opt no = std::nullopt;
const std::string meta = "<meta charset=\"utf-8\">";

TEST(TestoRicco, FormaHTML) {
  struct Caso {
    const char* testo;
    Opt atteso;
  };
  // "- a" stays plain while "- a\n" becomes a list, because the final break adds a second, empty
  // line. A numbered list takes its start from its first item and ignores the later numbers: "1.
  // uno\n7. due" has no start attribute. After a bullet has interrupted it, "2. due" opens a new
  // list with start="2" so that the count goes on. A blank line also closes a list or a paragraph.
  const Caso casi[] = {
      {"Una riga sola", no},
      {"Due righe\nsenza elenco", no},
      {"- a", no},
      {"", no},
      {"- a\n", meta + "<ul><li>a</li></ul>"},
      {"Spesa:\n- latte\n- pane", meta + "<p>Spesa:</p><ul><li>latte</li><li>pane</li></ul>"},
      {"Spesa:\r\n- latte\r\n- pane", meta + "<p>Spesa:</p><ul><li>latte</li><li>pane</li></ul>"},
      {"3. tre\n4. quattro", meta + "<ol start=\"3\"><li>tre</li><li>quattro</li></ol>"},
      {"1. uno\n7. due", meta + "<ol><li>uno</li><li>due</li></ol>"},
      {"1. uno\n- a\n2. due", meta + "<ol><li>uno</li></ol><ul><li>a</li></ul><ol start=\"2\"><li>due</li></ol>"},
      {" riga uno \nriga due\n- x", meta + "<p>riga uno<br>riga due</p><ul><li>x</li></ul>"},
      {"uno\n\ndue\n- x", meta + "<p>uno</p><p>due</p><ul><li>x</li></ul>"},
      {"- \n- b", meta + "<ul><li></li><li>b</li></ul>"},
      {"- a\n- b\n\n- c", meta + "<ul><li>a</li><li>b</li></ul><ul><li>c</li></ul>"},
      {"\t 05.  cinque \u2028- sei", meta + "<ol start=\"5\"><li>cinque</li></ol><ul><li>sei</li></ul>"},
      {"- a < b & \"c\"\n- l'\u00E8\tok \U0001F600",
       meta + "<ul><li>a &lt; b &amp; &quot;c&quot;</li><li>l&#39;&#232; ok &#128512;</li></ul>"},
      {"- a\nfine", meta + "<ul><li>a</li></ul><p>fine</p>"},
  };
  for (const Caso& c : casi) EXPECT_EQ(html(c.testo), c.atteso) << c.testo;
}

TEST(TestoRicco, Passi) {
  EXPECT_EQ(righe("a\rb\vc\u2029d\n"), (std::vector<std::string_view>{"a", "b", "c", "d", ""}));
  EXPECT_EQ(voceElenco("  12. dodici "), (Voce{true, 12, "dodici"}));
  // A bullet carries the number 1, which has no meaning for it but takes part in the comparison.
  EXPECT_EQ(voceElenco("-  punto\t"), (Voce{false, 1, "punto"}));
  EXPECT_EQ(voceElenco("123. no"), std::nullopt);
  EXPECT_EQ(blocchi({"1. uno", "- a", "2. due"}),
            (std::vector<Blocco>{Blocco::numerato(1, {"uno"}), Blocco::puntato({"a"}), Blocco::numerato(2, {"due"})}));
  // Equality must see the start number and the kind of block, or the blocchi check above could
  // pass with wrong blocks.
  EXPECT_NE(Blocco::numerato(1, {"a"}), Blocco::numerato(2, {"a"}));
  EXPECT_NE(Blocco::puntato({"a"}), Blocco::paragrafo({"a"}));
  // The control characters 0x01 and 0x1F are dropped, 0x7F passes through, and U+00A0 becomes a
  // numeric entity.
  EXPECT_EQ(codificaHTML("a\x01\x1F\x7F\u00A0b"), "a\x7F&#160;b");
}

TEST(TestoRicco, FinestraPosta) {
  struct Caso {
    Opt titolo;
    bool posta;
  };
  // A known mail name counts as a whole word, so "Outlookish" fails. A title ending in the word
  // "Mail" needs an address in an earlier part, with text before the "@" and a dot in the domain;
  // the same parts in reverse order do not match.
  const Caso casi[] = {
      {no, false},
      {" \n ", false},
      {"Posta in arrivo (3) - mario.rossi@esempio.it - Gmail", true},
      {"Documento senza titolo - Editor", false},
      {"Posta - Ufficio Acquisti - Outlook", true},
      {"Posta \u00B7 Outlook Web", true},
      {"Posta | Microsoft Outlook", true},
      {"Outlookish \u2014 Posta", false},
      {"Posta in arrivo \u2013 mario@esempio.it \u2013 Ufficio Mail", true},
      {"Ufficio Mail \u2013 mario@esempio.it \u2013 Posta in arrivo", false},
      {"Posta \u2013 mario @esempio.it \u2013 Ufficio Mail", false},
      {"Posta \u2013 @esempio.it \u2013 Ufficio Mail", false},
      {"Posta \u2013 mario@esempio \u2013 Ufficio Mail", false},
      {"Posta \u2013 mario@esempio.it \u2013 Ufficio Mailing", false},
      {"GMAIL", true},
  };
  for (const Caso& c : casi) EXPECT_EQ(finestraPosta(c.titolo), c.posta) << c.titolo.value_or("-");
  // A separator needs spaces around it, so "b|c" stays one part, and the empty part between the
  // two dashes is dropped.
  EXPECT_EQ(partiTitolo(" a -  - b|c | d "), (std::vector<std::string>{"a", "b|c", "d"}));
}

TEST(TestoRicco, DaIncollare) {
  const std::string elenco = "Spesa:\n- latte";
  const std::string forma = meta + "<p>Spesa:</p><ul><li>latte</li></ul>";
  const Opt gmail = "Posta in arrivo - Gmail";
  struct Caso {
    Opt bundle, titolo;
    bool html;
  };
  // Notes and winword take HTML without a title, browsers need the mail title as well, and gedit
  // refuses even with it. Identifiers are compared with their case.
  const Caso casi[] = {
      {no, gmail, false},
      {"com.apple.Notes", no, true},
      {"winword", no, true},
      {"com.apple.notes", no, false},
      {"com.google.Chrome", gmail, true},
      {"firefox", gmail, true},
      {"firefox", "Documento senza titolo - Editor", false},
      {"firefox", no, false},
      {"org.gnome.gedit", gmail, false},
  };
  for (const Caso& c : casi) {
    ContestoDettatura contesto;
    contesto.bundleID = c.bundle;
    contesto.titoloFinestra = c.titolo;
    EXPECT_EQ(accettaHTML(c.bundle, c.titolo), c.html) << c.bundle.value_or("-");
    EXPECT_EQ(daIncollare(elenco, contesto), (DaIncollare{elenco, c.html ? Opt(forma) : no, false}))
        << c.bundle.value_or("-");
    // Even a target that accepts HTML gets none for a text without a list.
    EXPECT_EQ(daIncollare("Riga sola", contesto), (DaIncollare{"Riga sola", no, false}));
  }
}

}  // namespace
}  // namespace cervello::TestoRicco
