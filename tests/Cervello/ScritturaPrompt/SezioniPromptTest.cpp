// The sections of a written prompt, rendered for its destination or compacted.
#include <gtest/gtest.h>

#include "Cervello/Formattazione/ScritturaPrompt.hpp"

namespace cervello::ScritturaPrompt {
namespace {

using Righe = std::vector<std::string>;
// Samples shared by the tests below. Each is already in the exact layout its own style produces,
// so adapting it to that style must return it unchanged. The second section of kTag has two lines
// on purpose: that makes the label form put the body under the label instead of beside it.
constexpr std::string_view kTitoli = "## Ruolo\nSei un esperto.\n## Formato\nUn elenco.";
constexpr std::string_view kTag = "<ruolo>\nSei un esperto.\n</ruolo>\n<esempi_pratici>\nUno.\nDue.\n</esempi_pratici>";

// A result holds the lines before the first section, the sections as title and body lines, and the
// style they were written in. Titles lose their bold marks and final colon, so "**Formato:**"
// reads as "Formato". Rules such as "---" vanish, and blank lines at the edges of a body are cut.
TEST(SezioniPrompt, LeggeTitoliETag) {
  EXPECT_EQ(leggiSezioni("Intro\n## Ruolo\nSei un esperto.\n\n---\n## **Formato:**\n\nUn elenco.\n\n"),
            (Sezioni{{"Intro"}, {{"Ruolo", {"Sei un esperto."}}, {"Formato", {"Un elenco."}}}, Stile::titoli}));
  // Inside a body nothing is trimmed: indentation, trailing blanks and blank lines between two
  // text lines survive, while the "* * *" rule goes.
  EXPECT_EQ(leggiSezioni("## A\n  riga  \n* * *\n\n  \nfine\n## B\nb"),
            (Sezioni{{}, {{"A", {"  riga  ", "", "  ", "fine"}}, {"B", {"b"}}}, Stile::titoli}));
  // A block may be indented or sit on a single line, and blank lines between blocks are allowed.
  EXPECT_EQ(leggiSezioni("<ruolo>\nSei.\n</ruolo>\n\n  <formato>Un elenco.</formato>"),
            (Sezioni{{}, {{"ruolo", {"Sei."}}, {"formato", {"Un elenco."}}}, Stile::tag}));
  // A section with no lines is kept with an empty body, so it still counts towards the two that
  // are needed.
  EXPECT_EQ(leggiSezioni("<a>\n</a>\n<b>x</b>"), (Sezioni{{}, {{"a", {}}, {"b", {"x"}}}, Stile::tag}));
  // Code fences: inside a section, or before the first one.
  EXPECT_EQ(leggiSezioni("## A\n```\n# non un titolo\n```\n## B\nb"),
            (Sezioni{{}, {{"A", {"```", "# non un titolo", "```"}}, {"B", {"b"}}}, Stile::titoli}));
  // The "</a>" inside the fence is body text; the block ends at the one after the fence closes.
  // The earlier fence comes before any section and goes to the leading lines.
  EXPECT_EQ(leggiSezioni("```\nx\n```\n<a>\n```\n</a>\n```\n</a>\n<b>y</b>"),
            (Sezioni{{"```", "x", "```"}, {{"a", {"```", "</a>", "```"}}, {"b", {"y"}}}, Stile::tag}));
}

// Reading is all or nothing: text that mixes styles, leaves something open or has fewer than two
// sections gives no result at all, rather than the part that could be read.
TEST(SezioniPrompt, NienteSeNonESezionatoPulito) {
  for (std::string_view testo : {
           "## Ruolo\nSei un esperto.",                      // one section
           "## Ruolo\nx\n<formato>y</formato>",              // heading, then tag
           "<ruolo>x</ruolo>\n## Formato\ny",                // tag, then heading
           "<ruolo>x</ruolo>\naltro\n<formato>y</formato>",  // a line outside the blocks
           "<ruolo>\nx\n<formato>y</formato>",               // unclosed tag
           "## A\na\n## B\n```\nb",                          // unclosed fence
           "<a>x</a>\n```\ny\n```\n<b>z</b>",                // fence outside the blocks
           "Solo testo.\nSu due righe.",
           "",
       })
    EXPECT_EQ(leggiSezioni(testo), std::nullopt) << testo;
}

// Letters are lower-cased, accents dropped and blanks turned into "_". In "Passo 2: verifica" the
// digit and the colon disappear but both blanks remain, hence the double "_". "Criteri di qualità"
// does not follow the general rule, which would give "criteri_di_qualita": it has the short tag
// "criteri".
TEST(SezioniPrompt, TagPerUnTitolo) {
  struct Caso {
    std::string_view titolo, tag;
  };
  const Caso casi[] = {
      {"Criteri di qualità", "criteri"},        {"Esempi pratici", "esempi_pratici"},
      {"OUTPUT FORMAT", "output_format"},       {"Prima di agire", "prima_di_agire"},
      {"Passo 2: verifica", "passo__verifica"}, {"Perché sì", "perche_si"},
  };
  for (const auto& c : casi) EXPECT_EQ(tagPer(c.titolo), c.tag) << c.titolo;
}

// Sections are read from either style and written in the requested one. A tag becomes a title by
// turning "_" into a blank and raising the first letter: "esempi_pratici" gives "Esempi pratici".
// In the label form a one-line body follows the label, a longer one goes below it, and an empty
// one leaves a blank line. Text that leggiSezioni refuses, such as a single section, comes back as
// it was.
TEST(SezioniPrompt, AdattaAllaDestinazione) {
  struct Caso {
    std::string_view testo;
    Forma forma;
    std::string_view atteso;
  };
  const Caso casi[] = {
      {kTitoli, Forma::tag, "<ruolo>\nSei un esperto.\n</ruolo>\n<formato>\nUn elenco.\n</formato>"},
      {kTitoli, Forma::titoli, kTitoli},
      {kTitoli, Forma::etichette, "Ruolo: Sei un esperto.\nFormato: Un elenco."},
      {kTag, Forma::titoli, "## Ruolo\nSei un esperto.\n\n## Esempi pratici\nUno.\nDue."},
      {kTag, Forma::tag, kTag},
      {kTag, Forma::etichette, "Ruolo: Sei un esperto.\nEsempi pratici:\nUno.\nDue."},
      {"## Criteri di qualità\nChiaro.\n## Esempi pratici\nUno.", Forma::tag,
       "<criteri>\nChiaro.\n</criteri>\n<esempi_pratici>\nUno.\n</esempi_pratici>"},
      {"\n Ciao. \n\n## A\na\n## B\nb", Forma::etichette, "Ciao.\nA: a\nB: b"},
      {"<a>\n</a>\n<b>x</b>", Forma::etichette, "A:\n\nB: x"},
      {"## Ruolo\nSei un esperto.", Forma::tag, "## Ruolo\nSei un esperto."},
      {"Solo testo.", Forma::etichette, "Solo testo."},
  };
  for (const auto& c : casi)
    EXPECT_EQ(adattaStruttura(c.testo, c.forma, LunghezzaPrompt::adatta, LinguaDettatura::it), c.atteso) << c.testo;
  // For this sample the extended length gives the same layout as the adaptive one.
  EXPECT_EQ(adattaStruttura(kTitoli, Forma::tag, LunghezzaPrompt::esteso, LinguaDettatura::it),
            "<ruolo>\nSei un esperto.\n</ruolo>\n<formato>\nUn elenco.\n</formato>");
  // The compact length takes no sections, whatever the destination.
  EXPECT_EQ(adattaStruttura(kTitoli, Forma::titoli, LunghezzaPrompt::compatto, LinguaDettatura::it),
            "Sei un esperto.\nRispondi con un elenco.");
}

// Headings go and their bodies stay, with the first letter raised: "Role: you are a reviewer"
// becomes "You are a reviewer". A format body that opens with an article turns into an
// instruction, and the article is lower-cased: "A table." gives "Reply with a table.". An empty
// label such as "Role:" leaves nothing behind. Several blank lines in a row shrink to one.
TEST(SezioniPrompt, Compatta) {
  struct Caso {
    std::string_view testo;
    LinguaDettatura lingua;
    std::string_view atteso;
  };
  constexpr auto it = LinguaDettatura::it;
  constexpr auto en = LinguaDettatura::en;
  const Caso casi[] = {
      {"## Ruolo\nSei un esperto.\n## Formato\nUn elenco puntato.", it,
       "Sei un esperto.\nRispondi con un elenco puntato."},
      {"Output format: A table.", en, "Reply with a table."},
      {"Role: you are a reviewer", en, "You are a reviewer"},
      {"Role:\nGoal: fix the bug", en, "Fix the bug"},
      {"**Output format:** An outline", en, "Reply with an outline"},
      {"Formato: l'elenco dei file\nRuolo: sei un revisore", it, "Rispondi con l'elenco dei file\nSei un revisore"},
      {"<ruolo>Sei un revisore.</ruolo>\n<formato>Una tabella.</formato>", it,
       "Sei un revisore.\nRispondi con una tabella."},
      {"<ruolo>\nSei X.\n</ruolo>\n\n\n<formato>\n\nUna lista.\n</formato>", it, "Sei X.\n\nRispondi con una lista."},
      {"<note>Tabella semplice.</note>\n<formato>Tabella.</formato>", it, "Tabella semplice.\nTabella."},
      // A format section whose line starts with no article keeps it.
      {"## Formato\nElenco puntato.\nUna riga.", it, "Elenco puntato.\nUna riga."},
      {"## Formato\n```\ncodice\n```\nUn elenco.", it, "```\ncodice\n```\nUn elenco."},
      // Nothing to fold, or an unclosed fence: the same text.
      {"Criteri di qualità: chiari", it, "Criteri di qualità: chiari"},
      {"Testo semplice\nsenza intestazioni", it, "Testo semplice\nsenza intestazioni"},
      {"## Ruolo\n```\nx", it, "## Ruolo\n```\nx"},
      {"", it, ""},
  };
  for (const auto& c : casi) EXPECT_EQ(compatta(c.testo, c.lingua), c.atteso) << c.testo;
}

}  // namespace
}  // namespace cervello::ScritturaPrompt

namespace cervello::ScritturaPrompt {
namespace {

// Every operation gives its result for any text: empty, invalid bytes, orphan
// marks, stray tags and fences.
TEST(SezioniPrompt, OgniTestoDaUnRisultato) {
  // One difficult text with the results that vary from row to row; checks that hold for all of
  // them are written in the loop. An empty senzaNumeri means that the text must come back
  // unchanged.
  struct Caso {
    std::string testo;
    bool elenco;                            // haElenco
    std::string senzaNumeri;                // senzaNumeriElenco, when it changes the text
    std::vector<std::string> numeriNuovi;   // English, against a request that states none
    // False only for the row whose "</a>" lies inside a fence: its tag stays open, so the sections
    // added after it cannot make the whole text readable.
    bool sezionabile = true;                // with two sections after it, a clean sectioned prompt
  };
  // In the last row the invalid byte does not split the phrase, which is reported as "twenty five
  // hundred", and the markers 1) 2) 3) form a run and so are not reported.
  const std::vector<Caso> casi = {
      {"", false, {}, {}},
      {"\xC3(\xFF\xE2\x82 1. ciao\xF0\x9F\n2. b", true, "\xC3(\xFF\xE2\x82 #. ciao\xF0\x9F\n#. b", {}},
      {"\u0301\u0301 a\u0301\n## \u0301\n\xFF", false, {}, {}},
      {"\r\r\n\n\n\n", false, {}, {}},
      {"<a>\n```\n</a>\n```", false, {}, {}, false},
      {"## \n##\n<>\n</>\n<a></a>", false, {}, {}},
      {"**:**\n: x\n**Formato:**\n\xFF", false, {}, {}},
      {"\U0001F600\u200D\U0001F600 twenty \xFF five hundred 1) 2) 3)", false,
       "\U0001F600\u200D\U0001F600 twenty \xFF five hundred #) #) #)", {"twenty five hundred"}},
  };
  for (const auto& c : casi) {
    const auto& t = c.testo;
    EXPECT_TRUE(numeriNuovi(t, t, LinguaDettatura::it, {}, {}).empty()) << t;  // the request justifies itself
    EXPECT_EQ(numeriNuovi(t, "x", LinguaDettatura::en, {}, {}), c.numeriNuovi) << t;
    EXPECT_EQ(senzaNumeriElenco(t), c.senzaNumeri.empty() ? t : c.senzaNumeri) << t;
    EXPECT_EQ(haElenco(t), c.elenco) << t;
    // None of the texts is sectioned by itself. Below, the same texts are readable once two
    // sections follow, apart from the row marked otherwise.
    EXPECT_EQ(leggiSezioni(t), std::nullopt) << t;
    EXPECT_TRUE(aggiunteUscita(t, t, {}, {}).empty()) << t;
    // A tag name is made of lower-case letters, digits and "_" whatever the title.
    const auto tag = tagPer(t);
    // The search finds no character outside the set. An empty tag passes too, which matters for
    // texts without a single usable letter.
    EXPECT_EQ(tag.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_"), std::string::npos) << t << " -> " << tag;
    // Compacting twice must equal compacting once: the first pass may leave nothing that a second
    // one would fold again.
    EXPECT_EQ(compatta(compatta(t, LinguaDettatura::en), LinguaDettatura::en), compatta(t, LinguaDettatura::en)) << t;
    // Two headings are added because a single section would not be read.
    const std::string conSezioni = t + "\n## A\na\n## B\nb";
    const std::pair<Forma, std::string> forme[] = {
        {Forma::etichette, "A: a\nB: b"}, {Forma::tag, "<a>\na\n</a>\n<b>\nb\n</b>"}, {Forma::titoli, "## A\na\n## B\nb"}};
    // Only the end of the result is compared, since what the difficult text leaves ahead of the
    // two sections differs from row to row.
    for (const auto& [forma, sezioni] : forme) {
      auto r = adattaStruttura(conSezioni, forma, LunghezzaPrompt::adatta, LinguaDettatura::it);
      if (c.sezionabile)
        EXPECT_TRUE(r.ends_with(sezioni)) << t << " -> " << r;
      else
        EXPECT_EQ(r, conSezioni);  // not a clean sectioned prompt: unchanged
    }
  }
  // Joint values come from neighbouring pairs, after all the single ones: 20 + 5 = 25, then 5 x
  // 100 = 500. The three words are not merged into one value, and the invalid byte between them
  // does not keep the pair apart.
  EXPECT_EQ(numeriInglesi("twenty \xFF five hundred"), (std::vector<std::string>{"20", "5", "100", "25", "500"}));
}

}  // namespace
}  // namespace cervello::ScritturaPrompt
