/*
 * Checks how a report written in light Markdown is turned into Markdown, HTML or a neutral list of
 * blocks, with an optional transcript after it. Lines are first classified as headings, bullets or
 * paragraphs, and their text is split into bold and italic runs. The same fixture meeting is used
 * for the Markdown and block exports, so the two can be compared row by row.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Cervello/Riunioni/EsportaRapporto.hpp"
#include "tests/Cervello/Resoconti/Comune.hpp"

using cervello::Appunto;
using cervello::Canale;
using cervello::LinguaDettatura;
using cervello::Pausa;
using cervello::VoceRiunione;
namespace E = cervello::EsportaRapporto;
using E::Blocco;
using E::Pezzo;
using namespace resoconti_prova;

namespace {

// The flags are bold, then italic, in the order the run is built.
Pezzo p(std::string t, bool g = false, bool c = false) { return {std::move(t), g, c}; }

E::Intestazione intestazione(LinguaDettatura l = LinguaDettatura::it) {
  // The title holds angle brackets, an ampersand and quotes so that escaping shows: HTML must
  // escape them, while Markdown and the blocks keep them as they are.
  return {"Listino <2025> & \"soci\"", "", std::nullopt, E::Etichette::per(l)};
}

TEST(EsportaRapporto, InlineRunsTable) {
  struct Caso {
    std::string riga;
    std::vector<Pezzo> attesi;
  };
  // A marker switches its style on or off as it is met, so an unclosed one lasts to the end of the
  // line, even with spaces around it. An underscore between letters stays text, accented letters
  // included. Runs without text are dropped, so "***" gives none.
  for (const auto& c : std::vector<Caso>{
           {"**Anna** dice *forse*", {p("Anna", true), p(" dice "), p("forse", false, true)}},
           {"**aperto e mai chiuso", {p("aperto e mai chiuso", true)}},
           {"prima * dopo", {p("prima "), p(" dopo", false, true)}},
           {"snake_case resta", {p("snake_case resta")}},
           {"una _parola_ corsiva", {p("una "), p("parola", false, true), p(" corsiva")}},
           {"__a__", {p("a_")}},
           {"***", {}},
           {"", {}},
           {"caff\u00E8_\u00E8", {p("caff\u00E8_\u00E8")}},
           {"***tutto*** fine", {p("tutto", true, true), p(" fine")}},
       }) {
    // Adds the row's text to a failure message, since all rows share one assertion.
    SCOPED_TRACE(c.riga);
    EXPECT_EQ(E::pezzi(c.riga), c.attesi);
  }
}

TEST(EsportaRapporto, ReportLinesBecomeBlocks) {
  // One and two hashes both become level 2, because level 1 is kept for the document title. Four
  // hashes, or a hash without a space, remain plain text. Blank lines and "---" produce no block,
  // but "***" produces an empty paragraph. Carriage returns and outer spaces or tabs are trimmed.
  const auto b = E::blocchiRapporto(
      "# Titolo\r\n## Sezione\n### Sotto\n#### Quattro\n#Parola\n---\n\n***\n  - [x] fatto\n* [ ] da fare\n\u2022 [X] "
      "anche\n- [y] no\n- semplice\n1. numerato\n\t> citazione ");
  // A bullet's second value is its checkbox: true, false, or unset for a plain bullet. An unknown
  // mark such as "[y]" is left in the text.
  const std::vector<Blocco> attesi{
      Blocco::titolo(2, {p("Titolo")}),
      Blocco::titolo(2, {p("Sezione")}),
      Blocco::titolo(3, {p("Sotto")}),
      Blocco::paragrafo({p("#### Quattro")}),
      Blocco::paragrafo({p("#Parola")}),
      Blocco::paragrafo({}),
      Blocco::punto({p("fatto")}, true),
      Blocco::punto({p("da fare")}, false),
      Blocco::punto({p("anche")}, true),
      Blocco::punto({p("[y] no")}, std::nullopt),
      Blocco::punto({p("semplice")}, std::nullopt),
      Blocco::paragrafo({p("1. numerato")}),
      Blocco::paragrafo({p("> citazione")}),
  };
  EXPECT_EQ(b, attesi);
}

cervello::Riunione conTrascrizione(LinguaDettatura l) {
  // The later segment comes first, so the exports have to sort. The note at 42 s and the pause at
  // 100 s fall between the two segments.
  auto r = riunione(l, {segmento(Canale::io, 3725.9, "ciao <tutti>", 0), segmento(Canale::altri, 10, "buongiorno", 1)});
  r.voci = std::vector<VoceRiunione>{{Canale::io, true, std::nullopt, std::nullopt},
                                     {Canale::altri, false, 2, "Anna"}};
  r.segmenti[1].traduzioni = std::map<std::string, std::string>{{"en", "good morning"}};
  r.appunti = std::vector<Appunto>{{kIdRiunione, 42, "prezzo"}};
  // The second value is the pause's length in seconds: 65 is written as "1:05", after its start at
  // 1:40.
  r.pause = std::vector<Pausa>{{100, 65}};
  return r;
}

TEST(EsportaRapporto, MarkdownKeepsTheReportAndWritesTheTranscript) {
  auto r = conTrascrizione(LinguaDettatura::en);
  auto i = intestazione(LinguaDettatura::en);
  i.dettagli = "March 5, 2025 \u00B7 10 min";
  i.partecipanti = "Anna, Bruno";
  // Outer blank lines of the report are trimmed and the rest is copied unchanged. The stored
  // translation is not written, because the meeting has no translation settings yet.
  EXPECT_EQ(E::markdown(r, "\n## Key <points>\n- **one**\n\n", i, true),
            "# Listino <2025> & \"soci\"\n\n*March 5, 2025 \u00B7 10 min*\n\n**Participants:** Anna, Bruno\n\n## Key "
            "<points>\n- **one**\n\n## Transcript\n\n**[0:10] Anna:** buongiorno\n\n*[0:42] \u270E Me: prezzo*\n\n*[1:40] "
            "\u2014 paused (1:05) \u2014*\n\n**[1:02:05] Me:** ciao <tutti>\n");
  // Translations only with translation settings, and not into the line's own language.
  r.traduzione = cervello::ImpostazioniTraduzione{{"en"}, "en", false};
  EXPECT_NE(E::markdown(r, "", i, true).find("**[0:10] Anna:** buongiorno\n\n*\u21B3 good morning*\n\n"), std::string::npos);
  r.segmenti[1].lingua = "en";
  EXPECT_EQ(E::markdown(r, "", i, true).find("\u21B3"), std::string::npos);
  // Empty participants and details print nothing, not even their labels.
  i.partecipanti = "";
  i.dettagli = "";
  // A report of only whitespace counts as empty, and the output still ends in exactly one newline.
  EXPECT_EQ(E::markdown(r, " \n", i, false), "# Listino <2025> & \"soci\"\n");
  EXPECT_EQ(E::markdown(r, "Corpo", i, false), "# Listino <2025> & \"soci\"\n\nCorpo\n");
}

TEST(EsportaRapporto, HtmlDocumentWithListsClosedAndTextEscaped) {
  auto r = italiana();
  // The heading sits between two bullets, so the first list must be closed before it and a new one
  // opened after it; otherwise the heading would land inside the list.
  const auto h = E::html(r, "- [x] uno\n## Mezzo\n- due & \"tre\"", intestazione(), false);
  EXPECT_EQ(h,
            "<!DOCTYPE html>\n<html lang=\"it\"><head><meta charset=\"utf-8\"><title>Listino &lt;2025&gt; &amp; "
            "&quot;soci&quot;</title>\n<style>\nbody { font-family: -apple-system, \"Segoe UI\", Helvetica, Arial, "
            "sans-serif; font-size: 11pt; line-height: 1.45; color: #1b1b1f; margin: 0; }\nh1 { font-size: 20pt; "
            "margin: 0 0 4pt; } h2 { font-size: 14pt; margin: 16pt 0 4pt; } h3 { font-size: 12pt; margin: 12pt 0 2pt; "
            "}\np { margin: 0 0 6pt; } ul { margin: 0 0 6pt; padding-left: 18pt; } li { margin: 0 0 3pt; } li.casella "
            "{ list-style: none; margin-left: -14pt; }\nem { color: #55555c; }\n</style></head><body>\n<h1>Listino "
            "&lt;2025&gt; &amp; &quot;soci&quot;</h1>\n<ul>\n<li class=\"casella\">\u2611 uno</li>\n</ul>\n<h2>Mezzo</h2>\n"
            "<ul>\n<li>due &amp; &quot;tre&quot;</li>\n</ul>\n</body></html>\n");
  // The apostrophe is left alone, since attributes and text here need only the other characters
  // escaped. Bold wraps italic, and the tags must close in reverse order.
  EXPECT_EQ(E::htmlPezzi({p("a'b", true, true), p("<c>")}), "<strong><em>a'b</em></strong>&lt;c&gt;");
  EXPECT_NE(E::html(r, "***", intestazione(), false).find("<p></p>\n"), std::string::npos);
  // The header labels are Italian here, yet the document says "en": the language attribute comes
  // from the meeting.
  EXPECT_NE(E::html(inglese(), "", intestazione(), false).find("<html lang=\"en\">"), std::string::npos);
}

TEST(EsportaRapporto, ExportBlocksCarryHeaderReportAndRows) {
  auto r = conTrascrizione(LinguaDettatura::it);
  r.traduzione = cervello::ImpostazioniTraduzione{{"en"}, "en", true};
  auto i = intestazione();
  i.dettagli = "d";
  i.partecipanti = "Anna";
  // The rows match the Markdown export, but styles are carried as flags instead of asterisks. The
  // bold run includes the colon and the space after it, so a writer adds no separator.
  const auto b = E::blocchi(r, "Testo", i, true);
  const std::vector<Blocco> attesi{
      Blocco::titolo(1, {p("Listino <2025> & \"soci\"")}),
      Blocco::paragrafo({p("d", false, true)}),
      Blocco::paragrafo({p("Partecipanti: ", true), p("Anna")}),
      Blocco::paragrafo({p("Testo")}),
      Blocco::titolo(2, {p("Trascrizione")}),
      Blocco::paragrafo({p("[0:10] Anna: ", true), p("buongiorno")}),
      Blocco::paragrafo({p("\u21B3 good morning", false, true)}),
      Blocco::paragrafo({p("[0:42] \u270E Io: prezzo", false, true)}),
      Blocco::paragrafo({p("[1:40] \u2014 pausa (1:05) \u2014", false, true)}),
      Blocco::paragrafo({p("[1:02:05] Io: ", true), p("ciao <tutti>")}),
  };
  EXPECT_EQ(b, attesi);
  // A voice number past the list names the channel.
  r.segmenti[1].voce = 2;
  // With an empty report its block is gone, so index 4 is the first transcript row, after title,
  // details, participants and section heading.
  EXPECT_EQ(E::blocchi(r, "", i, true)[4].pezzi[0].testo, "[0:10] Altri: ");
}

TEST(EsportaRapporto, HeaderJsonRoundTrip) {
  E::Intestazione i{"T", "d", std::nullopt, E::Etichette::per(LinguaDettatura::en)};
  nlohmann::json j = i;
  // An unset field is left out of the JSON, while an empty string is written. Both must read back
  // as they were, since the two are different values.
  EXPECT_FALSE(j.contains("partecipanti"));
  EXPECT_EQ(j.get<E::Intestazione>(), i);
  i.partecipanti = "";
  EXPECT_EQ(nlohmann::json(i).get<E::Intestazione>(), i);
  // The labels have no defaults: a missing one makes reading fail.
  j["etichette"].erase("pausa");
  EXPECT_ANY_THROW(j.get<E::Intestazione>());
}

}  // namespace
