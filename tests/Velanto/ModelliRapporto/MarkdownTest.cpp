// The report's text read line by line (block rules and the inline reader) and
// the view built from it, offscreen.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include "Piattaforma/Apertura/Apertura.hpp"
#include "Velanto/ApplicazioneProva.hpp"
#include "Velanto/ModelliRapporto/LettoreMarkdown.hpp"
#include "Velanto/ModuloQml.hpp"
#include "tests/Velanto/LinkDaProvare.hpp"
#include "tests/Velanto/ModelliRapporto/ElementoVista.hpp"

using prova_modelli::elemento;
using velanto::RigaMarkdown;
using T = RigaMarkdown::Tipo;
using S = RigaMarkdown::Segno;

namespace {

// One input line and the four fields its single parsed row must hold. They are compared as a
// whole, so a row with the right type but a wrong level, mark or text still fails.
struct CasoRiga {
  const char* riga;
  T tipo;
  int livello;
  S segno;
  const char* testo;
};

TEST(LettoreMarkdown, EachLineIsReadByItsStart) {
  // The level of a title is its count of hashes, and neither a space nor any text has to follow
  // them. White space at both ends goes before the marker is looked for: "- [x] " shrinks to "-
  // [x]", has no text after its box, and so is a plain bullet reading "[x]". A dash needs a space
  // after it to make an item, and just that one space is taken, which is why "-  due spazi" keeps
  // its second one. Numbered lines have no type of their own and stay paragraphs.
  const CasoRiga casi[] = {
      {"## Decisioni", T::titolo, 2, S::nessuno, "Decisioni"},
      {"### Dettagli", T::titolo, 3, S::nessuno, "Dettagli"},
      {"# Titolo", T::titolo, 1, S::nessuno, "Titolo"},
      {"#Parola", T::titolo, 1, S::nessuno, "Parola"},
      {"###", T::titolo, 3, S::nessuno, ""},
      {"- [x] fatto", T::voce, 0, S::fatta, "fatto"},
      {"- [X] Fatto", T::voce, 0, S::fatta, "Fatto"},
      {"* [ ] da fare", T::voce, 0, S::aperta, "da fare"},
      {"- [x] ", T::voce, 0, S::punto, "[x]"},
      {"- [ ]", T::voce, 0, S::punto, "[ ]"},
      {"-parola", T::paragrafo, 0, S::nessuno, "-parola"},
      {"1. primo", T::paragrafo, 0, S::nessuno, "1. primo"},
      {"-  due spazi", T::voce, 0, S::punto, " due spazi"},
      {"• voce", T::voce, 0, S::punto, "voce"},
      {"\t  - rientrata", T::voce, 0, S::punto, "rientrata"},
      {" \t testo \t", T::paragrafo, 0, S::nessuno, "testo"},
      {"\u00a0\u2003", T::vuota, 0, S::nessuno, ""},
  };
  for (const auto& c : casi) {
    const auto r = velanto::righeMarkdown(QString::fromUtf8(c.riga));
    // Stops the test before r[0] is read from an empty result.
    ASSERT_EQ(r.size(), 1u) << c.riga;
    EXPECT_EQ(r[0], (RigaMarkdown{c.tipo, c.livello, c.segno, QString::fromUtf8(c.testo)})) << c.riga;
  }
}

TEST(LettoreMarkdown, LinesAreSplitAtEveryLineFeed) {
  // Rows number one more than the line feeds, so even an empty text gives one row.
  EXPECT_EQ(velanto::righeMarkdown("").size(), 1u);
  // Four line feeds give five rows: a, blank, blank, b, blank. Runs of blank lines are not merged
  // and the feed at the end opens a last, blank row.
  const auto r = velanto::righeMarkdown("a\n\n\nb\n");
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[1].tipo, T::vuota);
  EXPECT_EQ(r[2].tipo, T::vuota);
  EXPECT_EQ(r[3].testo, "b");
  EXPECT_EQ(r[4].tipo, T::vuota);
}

TEST(LettoreMarkdown, InlineSyntaxBecomesRichTextAndTheRestStaysAsWritten) {
  // Each pair is the text as written and the exact HTML expected. Marks turn into tags when they
  // close and hug their words: an unclosed "**", stars between spaces and underscores inside a
  // word stay as they are. Inside backquotes nothing is read further, so a*b* keeps its stars. The
  // characters < and & are escaped, because the result is shown as rich text.
  const std::pair<const char*, const char*> casi[] = {
      {"crescita del **10%**", "crescita del <b>10%</b>"},
      {"*corsivo* e __forte__", "<i>corsivo</i> e <b>forte</b>"},
      {"***entrambi***", "<i><b>entrambi</b></i>"},
      {"~~tolto~~", "<s>tolto</s>"},
      {"`a*b*`", "<code>a*b*</code>"},
      {"[sito](https://velanto.it)", "<a href=\"https://velanto.it\">sito</a>"},
      {"[**forte**](https://a.it)", "<a href=\"https://a.it\"><b>forte</b></a>"},
      {"a < b & c", "a &lt; b &amp; c"},
      {"**aperto", "**aperto"},
      {"2 * 3 * 4", "2 * 3 * 4"},
      {"snake_case_nome", "snake_case_nome"},
      {"\\*letterale\\*", "*letterale*"},
      {"`non chiuso", "`non chiuso"},
      {"[senza indirizzo]", "[senza indirizzo]"},
      {"due  spazi", "due  spazi"},
  };
  for (const auto& [testo, html] : casi) EXPECT_EQ(velanto::htmlInline(QString::fromUtf8(testo)), html) << testo;
}

// A link a model wrote into a report, activated in the view: only a web page
// reaches the application's opener; a local file, a script or another scheme
// opens nothing.
TEST(MarkdownRiunioneVista, ALinkOpensOnlyAWebPageThroughTheApplicationsOpener) {
  prova_app::applicazione("offscreen");
  std::vector<std::string> aperti;
  // The opener is installed for the whole process rather than for this view, and it writes into a
  // local vector by reference.
  piattaforma::Apertura::installaApritore([&](const std::string& u) {
    aperti.push_back(u);
    return true;
  });
  QQmlEngine motore;
  velanto::preparaMotore(motore);
  QQmlComponent c(&motore);
  c.setData("import QtQuick\nimport Velanto\nMarkdownRiunione { width: 500; testo: \"vedi [qui](https://a.it)\" }",
            QUrl("qrc:/prova/Link.qml"));
  // Declared after the engine and the component, so it is destroyed before them: a QML object must
  // not outlive its engine.
  std::unique_ptr<QObject> o(c.create());
  ASSERT_TRUE(o) << c.errorString().toStdString();
  auto* radice = qobject_cast<QQuickItem*>(o.get());
  ASSERT_TRUE(prova_app::attendi([&] { return elemento(radice, "markdown.riga.0") != nullptr; }));
  // The inner lookup may give null, which the outer one takes and passes on, so a missing row and
  // a missing paragraph both end at the assertion below.
  auto* paragrafo = elemento(elemento(radice, "markdown.riga.0"), "markdown.paragrafo");
  ASSERT_TRUE(paragrafo);
  for (const auto& caso : prova_link::casi()) {
    // Emptied for each address, or one opened earlier would be counted against the next.
    aperti.clear();
    // The signal is raised by name, with no click, so the address in the paragraph's own text
    // plays no part and addresses the inline reader might never turn into a link are tried as
    // well.
    ASSERT_TRUE(QMetaObject::invokeMethod(paragrafo, "linkActivated", Q_ARG(QString, QString::fromStdString(caso.indirizzo))));
    EXPECT_EQ(aperti, caso.apre ? std::vector<std::string>{caso.indirizzo} : std::vector<std::string>{})
        << caso.indirizzo;
  }
  // Taken out before the vector it refers to goes out of scope.
  piattaforma::Apertura::installaApritore(nullptr);
}

// The view: one child per line, blank lines 2 high with the spacing of 8 around.
TEST(MarkdownRiunioneVista, OneViewPerLineWithItsLook) {
  prova_app::applicazione("offscreen");
  QQmlEngine motore;
  velanto::preparaMotore(motore);
  QQmlComponent c(&motore);
  // Five lines, hence rows 0 to 4: a level 2 title, a blank, a level 3 title, an open task and a
  // paragraph. The doubled backslashes leave the line feeds for QML to read.
  c.setData("import QtQuick\nimport Velanto\nMarkdownRiunione { width: 500; testo: \"## Due\\n\\n### Tre\\n- [ ] "
            "compito\\ntesto **forte**\" }",
            QUrl("qrc:/prova/Markdown.qml"));
  std::unique_ptr<QObject> o(c.create());
  ASSERT_TRUE(o) << c.errorString().toStdString();
  auto* radice = qobject_cast<QQuickItem*>(o.get());
  ASSERT_TRUE(radice);
  // Index 4 is the last row of the text; the lookups below rely on the rows before it too.
  ASSERT_TRUE(prova_app::attendi([&] { return elemento(radice, "markdown.riga.4") != nullptr; }));
  auto riga = [&](int i) { return elemento(radice, QStringLiteral("markdown.riga.%1").arg(i)); };
  auto* vuota = riga(1);
  ASSERT_TRUE(vuota);
  EXPECT_EQ(vuota->height(), 2);
  // With the blank row at y, the next one starts at y + 10: 2 of height and 8 of spacing.
  EXPECT_DOUBLE_EQ(riga(2)->y(), vuota->y() + 2 + 8);
  auto* titolo2 = elemento(riga(0), "markdown.titolo");
  auto* titolo3 = elemento(riga(2), "markdown.titolo");
  ASSERT_TRUE(titolo2 && titolo3);
  EXPECT_EQ(titolo2->property("topPadding").toDouble(), 10);
  EXPECT_EQ(titolo3->property("topPadding").toDouble(), 6);
  EXPECT_GT(titolo2->property("font").value<QFont>().pixelSize(), titolo3->property("font").value<QFont>().pixelSize());
  auto* segno = elemento(riga(3), "markdown.segno");
  ASSERT_TRUE(segno);
  EXPECT_EQ(segno->property("name").toString(), "square");
  EXPECT_TRUE(segno->property("mappata").toBool());
  auto* paragrafo = elemento(riga(4), "markdown.paragrafo");
  ASSERT_TRUE(paragrafo);
  EXPECT_EQ(paragrafo->property("html").toString(), "testo <b>forte</b>");
  // The html property holds the inline reader's own output, while text comes back as the document
  // Qt writes out again, where the bold tag has become a CSS weight.
  EXPECT_TRUE(paragrafo->property("text").toString().contains("font-weight:700"));
  EXPECT_TRUE(paragrafo->property("selectByMouse").toBool());
}

}  // namespace
