/*
 * Pins the text tools that the formatting steps build on, then the snippets that use them. Line
 * and word splitting come first, followed by list detection and HTML removal. Snippets are matched
 * by a reduced key rather than by their spelling, and that one key decides lookup, replacement,
 * removal and merging. The last test carries a list through its JSON form, where a change returns
 * both the new list and the data to store.
 */
#include <gtest/gtest.h>

#include "Cervello/Formattazione/Codifica.hpp"
#include "Cervello/Formattazione/Snippet.hpp"
#include "Cervello/Formattazione/StrumentiTesto.hpp"

using namespace cervello;
using V = std::vector<std::string>;

TEST(StrumentiTesto, NormalizzaRighe) {
  EXPECT_EQ(StrumentiTesto::normalizzaRighe("riga uno\r\nriga due\rriga tre"), "riga uno\nriga due\nriga tre");
  EXPECT_EQ(StrumentiTesto::normalizzaRighe("\r\n"), "\n");
  // The pair is consumed as one break: "\r", "\r\n" and "\n" make three line feeds, not four.
  EXPECT_EQ(StrumentiTesto::normalizzaRighe("\r\r\n\n"), "\n\n\n");
  EXPECT_EQ(StrumentiTesto::normalizzaRighe(""), "");
}

TEST(StrumentiTesto, RigheEUnione) {
  using R = std::vector<std::string_view>;
  // Only "\n" splits, so a "\r" stays on its line unless normalizzaRighe ran before. A final line
  // feed yields a last empty line, and an empty text still has one line.
  EXPECT_EQ(StrumentiTesto::righe("a\n\nb\r\n"), (R{"a", "", "b\r", ""}));
  EXPECT_EQ(StrumentiTesto::righe(""), R{""});
  EXPECT_EQ(StrumentiTesto::unisci({"a", "", "b"}, ", "), "a, , b");
  EXPECT_EQ(StrumentiTesto::unisci({}, "\n"), "");
}

TEST(StrumentiTesto, Parole) {
  // Here the apostrophe separates words and accents, case and full width are folded away, so the
  // result suits comparison and not display.
  const std::pair<const char*, V> normalizzate[] = {
      {"L\u2019Universit\u00e0 \u00e8 a 2 km", {"l", "universita", "e", "a", "2", "km"}},
      {"Perch\u00e9 PERCHE", {"perche", "perche"}},
      {"\uFF21\uFF22\uFF23 x", {"abc", "x"}},
      {"", {}},
      {"l'uomo", {"l", "uomo"}},
  };
  for (const auto& [t, atteso] : normalizzate) EXPECT_EQ(StrumentiTesto::paroleNormalizzate(t), atteso) << t;
  // This variant keeps the spelling: marks are trimmed from the edges only, so "l'uomo" stays
  // whole, and a piece made of marks alone vanishes.
  const std::pair<const char*, V> scritte[] = {
      {"\u00abCiao\u00bb, disse l'uomo \u2014 va bene?", {"Ciao", "disse", "l'uomo", "va", "bene"}},
      {"(vedi: pag. 3)", {"vedi", "pag", "3"}},
      {"... \u2014", {}},
      {"a\nb\u00A0c", {"a", "b", "c"}},
      {"caf\u00e9\u0301!", {"caf\u00e9\u0301"}},
  };
  for (const auto& [t, atteso] : scritte) EXPECT_EQ(StrumentiTesto::parole(t), atteso) << t;
}

TEST(StrumentiTesto, VoceDiElenco) {
  // The space after the mark is what decides: "- " passes with nothing behind it, "  -" does not.
  // Numbers have at most two digits and a full stop; "1)" and the round bullet are not recognised
  // here.
  const std::pair<const char*, bool> casi[] = {
      {"- latte", true},     {"  3. uova", true}, {"12. fine", true}, {"- ", true},
      {"\t\u00A0- x", true}, {"123. x", false},   {"1) x", false},    {"1.x", false},
      {"-x", false},         {"\u2022 x", false}, {"  -", false},     {"", false},
  };
  for (auto [riga, atteso] : casi) EXPECT_EQ(Regole::voceDiElenco(riga), atteso) << riga;
}

TEST(StrumentiTesto, TogliHTML) {
  struct Caso {
    const char* uscita;
    const char* grezzo;
    const char* atteso;
  };
  // Entities are decoded only when a known tag is found, and only once: "&amp;nbsp;" becomes
  // "&nbsp;", not a space. A "<b>" in the raw text leaves the answer whole. A list that is never
  // closed loses its tags without gaining marks, giving "ab"; a closed list inside it is still
  // converted, and unknown tags such as <ulx> remain.
  const Caso casi[] = {
      {"<ul><li>uno</li><li><b>due</b></li></ul>", "uno due", "- uno\n- due"},
      {"<OL type=\"1\">\n<li> uno </li>\n<li>due</li></ol>", "", "1. uno\n2. due"},
      {"Lista: <ul><li>a</li></ul> fine", "", "Lista:\n- a\nfine"},
      {"A<br>B", "", "A\nB"},
      {"<p>uno</p> <p class=\"x\">due</p>", "", "uno\n\ndue"},
      {"<b>x</b> &amp;nbsp; &lt;y&gt; &quot;z&quot; &#39;", "", "x &nbsp; <y> \"z\" '"},
      {"senza tag &amp; <x>", "", "senza tag &amp; <x>"},
      {"<b>x</b>", "dico <b> grassetto", "<b>x</b>"},
      {"<h1>Titolo</h1>", "", "<h1>Titolo</h1>"},
      {"a < b", "", "a < b"},
      {"<ul></ul>", "", ""},
      {"Lista:  \n <UL class=x><LI>a</LI></UL> \n fine", "", "Lista:\n- a\nfine"},
      {"<ul><li>x <ulx> <ol><li>y</li></ol>", "", "x <ulx>\n1. y"},
      {"<ul><li>a<ul><li>b</li></ul></li></ul>", "", "- ab"},
      {"<ul><li>a</li><li>b", "", "ab"},
  };
  for (const auto& c : casi) EXPECT_EQ(Regole::togliHTML(c.uscita, c.grezzo), c.atteso) << c.uscita;
}

TEST(StrumentiTesto, CercaSnippet) {
  const std::map<std::string, std::string> mappa{{"La mia firma!", "Mario\nRossi"}, {"indirizzo", "Via Roma 1"}};
  EXPECT_EQ(Regole::cercaSnippet("la mia firma", mappa), "Mario\nRossi");
  EXPECT_EQ(Regole::cercaSnippet("LAMIAFIRMA.", mappa), "Mario\nRossi");
  // The whole dictation must be the phrase; a snippet is not expanded inside a longer sentence.
  EXPECT_FALSE(Regole::cercaSnippet("ecco la mia firma", mappa));
  // Marks alone reduce to an empty key, which must match nothing.
  EXPECT_FALSE(Regole::cercaSnippet("...", mappa));
  EXPECT_FALSE(Regole::cercaSnippet("indirizzo", {}));
}

TEST(Snippet, Chiave) {
  EXPECT_EQ(Snippet::chiave("\u00c8 l\u2019ora"), "elora");
  EXPECT_EQ(Snippet::chiave("L\u2019ufficio"), Snippet::chiave("lufficio"));
  EXPECT_EQ(Snippet::chiave("\uFF26\uFF49\uFF52\uFF4D\uFF41"), "firma");
  EXPECT_EQ(Snippet::chiave("!!! \U0001F600"), "");
}

TEST(Snippet, Validazione) {
  // Turns the thrown error into its case, or into an empty optional when valida accepts the pair.
  // Both returns must have the same type, since the lambda's return type is deduced; a bare
  // nullopt would not compile.
  auto errore = [](const char* f, const char* t) {
    try {
      VoceSnippet::valida(f, t);
    } catch (const Snippet::Errore& e) {
      return std::optional(e.caso());
    }
    return std::optional<Snippet::Errore::Caso>();
  };
  // Both values are bad here, and the phrase is reported first.
  EXPECT_EQ(errore("?!", " "), Snippet::Errore::Caso::fraseVuota);
  EXPECT_EQ(errore("firma", " \n "), Snippet::Errore::Caso::testoVuoto);
  // The phrase is trimmed, but the text keeps its spaces and line breaks because they are part of
  // what gets pasted.
  EXPECT_EQ(VoceSnippet::valida("  firma \n", " Mario \n"), (VoceSnippet{"firma", " Mario \n"}));
  EXPECT_EQ(Snippet::Errore(Snippet::Errore::Caso::testoVuoto).descrizione(), "Il testo da incollare è vuoto.");
  EXPECT_EQ(Snippet::Errore(Snippet::Errore::Caso::fraseVuota).descrizione(),
            "La frase deve avere almeno una lettera o una cifra.");
}

TEST(Snippet, OperazioniSullaLista) {
  using L = std::vector<VoceSnippet>;
  // Holds two entries with the key "firma". Inserting replaces the first in its place and drops
  // the second; excluding removes both.
  const L stored{{"a", "1"}, {"firma!", "x"}, {"b", "2"}, {"FIRMA", "y"}};
  EXPECT_EQ(Snippet::inserisci({"Firma", "z"}, stored), (L{{"a", "1"}, {"Firma", "z"}, {"b", "2"}}));
  EXPECT_EQ(Snippet::inserisci({"nuova", "n"}, L{{"a", "1"}}), (L{{"a", "1"}, {"nuova", "n"}}));
  EXPECT_EQ(Snippet::escludi("FIRMA", stored), (L{{"a", "1"}, {"b", "2"}}));
  // The first list wins over the second: "B!" takes the place of "b", and of the two new "d"
  // entries the later one is kept.
  EXPECT_EQ(Snippet::unisci(L{{"B!", "c"}, {"d", "D"}, {"D.", "E"}}, L{{"a", "A"}, {"b", "B"}}),
            (L{{"a", "A"}, {"B!", "c"}, {"D.", "E"}}));
  EXPECT_EQ(Snippet::unisci({}, stored), stored);
  // The later duplicate wins with its own spelling as the map key; a blank text or a phrase
  // without letters or digits gives no entry.
  auto m = Snippet::dizionario(L{{"firma", "x"}, {"vuoto", " \n"}, {"Firma!", "y"}, {"...", "z"}});
  EXPECT_EQ(m, (std::map<std::string, std::string>{{"Firma!", "y"}}));
}

TEST(Snippet, Documento) {
  auto r = Snippet::aggiungiNeiDati("firma/2", "Mario", std::nullopt);
  EXPECT_EQ(r.lista, (std::vector<VoceSnippet>{{"firma/2", "Mario"}}));
  ASSERT_TRUE(r.dati);
  EXPECT_EQ(*r.dati, "[\n  {\n    \"frase\": \"firma/2\",\n    \"testo\": \"Mario\"\n  }\n]");
  EXPECT_EQ(Snippet::decodifica(r.dati), r.lista);
  auto t = Snippet::togliDaiDati("altro", r.dati);
  EXPECT_EQ(t.lista, r.lista);
  // No data means that nothing changed and there is nothing to write, unlike "[]" below, which
  // stores an emptied list.
  EXPECT_FALSE(t.dati);
  auto u = Snippet::togliDaiDati("FIRMA 2", r.dati);
  EXPECT_TRUE(u.lista.empty());
  EXPECT_EQ(u.dati, "[]");
  EXPECT_THROW(Snippet::decodifica(std::string()), ErroreDecodifica);
  EXPECT_THROW(Snippet::decodifica(std::string(R"([{"frase":"a"}])")), ErroreDecodifica);
  EXPECT_THROW(Snippet::decodifica(std::string("{}")), ErroreDecodifica);
  EXPECT_EQ(Snippet::decodifica(std::string(R"( [ {"frase":"a","testo":"b","x":1} ] )")),
            (std::vector<VoceSnippet>{{"a", "b"}}));
  EXPECT_TRUE(Snippet::decodifica(std::string("[]")).empty());
  // The phrase is checked before the stored data is decoded, so the error is about "?" and not
  // about the broken JSON.
  EXPECT_THROW(Snippet::aggiungiNeiDati("?", "x", std::string("rotto")), Snippet::Errore);
}
