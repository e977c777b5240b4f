// The long lists by the keyboard, in the application's own composition on the
// harness's X display, keys pressed through XTest as a keyboard sends them: the
// glossary of 6,000 terms with its learnt words, and 300 snippets, are each one
// stop of the Tab chain between the form and the footer; the keys reach every
// row and keep the keyboard's row inside the list's visible area; and no key
// removes, or opens, a row the user cannot see. A settings page follows the
// keyboard: Tab's every stop and the caret of the snippets' text stay in view.
#include <QClipboard>
#include <QGuiApplication>

#include "Velanto/App/IncollaNeiCampi.hpp"
#include "Velanto/ComandoProva.hpp"
#include "Velanto/Hub/VistaGlossarioPersonale.hpp"
#include "Velanto/Hub/VistaSnippetHub.hpp"
#include "tests/Velanto/ImpostazioniDesktop/SchedeApp.hpp"

namespace {

using V = std::vector<std::string>;

struct ListeTastiera : prova_schede::SchedeApp {
  QQuickWindow* f = nullptr;     // the window with the keyboard
  QQuickItem* lista = nullptr;   // the page's list
  std::string pagina;            // its name: "glossario" or "snippet"

  // The page `nome` of window `finestra`, the keyboard given to that window as a
  // window manager gives it on a click.
  void suPagina(QQuickWindow* finestra, const char* nome) {
    f = finestra;
    pagina = nome;
    auto* p = trova(f, nome);
    ASSERT_NE(p, nullptr) << nome;
    lista = p->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(lista && lista->inherits("QQuickListView")) << nome;
    ASSERT_TRUE(prova_comando::esegui({"xdotool", "windowfocus", "--sync", std::to_string(f->winId())}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == f; }, prova_qt::kReteMs))
        << "the window did not take the keyboard";
  }

  // Keys through the X server's XTest, then the app's work and the window's
  // until `atteso` holds, and still holds once the window has drawn what it
  // laid out: a key's effect arrives after the key, so a later key's effect also
  // says that the earlier one was handled.
  ::testing::AssertionResult premi(const V& tasti, const std::function<bool()>& atteso, const std::string& cosa) {
    V comando{"xdotool", "key"};
    comando.insert(comando.end(), tasti.begin(), tasti.end());
    if (!tasti.empty() && !prova_comando::esegui(comando))
      return ::testing::AssertionFailure() << "xdotool non riuscito";
    const auto fine = std::chrono::steady_clock::now() + prova_harness::kRete;
    while (std::chrono::steady_clock::now() < fine) {
      amb.eseguiFinoAQuiete();
      prova_qt::assesta(f);
      if (atteso() && prova_qt::assesta(f) && atteso()) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << cosa << " (keyboard on row " << riga() << ", focus on «"
                                         << fuoco().toStdString() << "»)";
  }
  QString fuoco() const {
    auto* i = f->activeFocusItem();
    return i ? i->objectName() : QString();
  }
  bool sulleRighe() const { return fuoco() == QString::fromStdString(pagina + ".righe"); }
  int riga() const { return lista->property("riga").toInt(); }
  int righe() const { return lista->property("count").toInt(); }
  QQuickItem* delegato(int i) const {
    QQuickItem* r = nullptr;
    QMetaObject::invokeMethod(lista, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, r), Q_ARG(int, i));
    return r;
  }
  // What the user sees of the list: its area inside the window.
  QRectF visibile() const {
    return lista->mapRectToScene(QRectF(0, 0, lista->width(), lista->height()))
        .intersected(QRectF(0, 0, f->width(), f->height()));
  }
  static QRectF inScena(QQuickItem* i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); }
  // Row `i` is made and wholly in view.
  bool inVista(int i) const {
    auto* r = delegato(i);
    return r && r->isVisible() && visibile().contains(inScena(r));
  }
  // The rings that show the keyboard's row, by the rows that draw one.
  static void anelli(QQuickItem* i, std::vector<QQuickItem*>& r) {
    if (i->objectName() == "tastiera.anello" && i->isVisible()) r.push_back(i);
    for (auto* c : i->childItems()) anelli(c, r);
  }
  // The keyboard is on row `i`: its ring alone is shown, wholly in view.
  ::testing::AssertionResult suRiga(int i) const {
    if (riga() != i) return ::testing::AssertionFailure() << "the keyboard is on row " << riga() << ", not " << i;
    if (!inVista(i)) return ::testing::AssertionFailure() << "row " << i << " is not wholly in view";
    std::vector<QQuickItem*> r;
    anelli(lista, r);
    if (r.size() != 1 || !delegato(i)->isAncestorOf(r[0]) || !visibile().contains(inScena(r[0])))
      return ::testing::AssertionFailure() << r.size() << " rings shown for row " << i;
    return ::testing::AssertionSuccess();
  }
  // The text a row shows first: the term, the learnt pair or the snippet's phrase.
  static QString testoDi(QQuickItem* i) {
    if (!i) return {};
    const auto n = i->objectName();
    if (n.startsWith("glossario.termine.") || n.startsWith("imparate.titolo.") || n.startsWith("snippet.frase."))
      return i->property("text").toString();
    for (auto* c : i->childItems())
      if (auto t = testoDi(c); !t.isEmpty()) return t;
    return {};
  }
  QString testoRiga(int i) const { return testoDi(delegato(i)); }

  // Tab (or Shift+Tab) from the focused control until the rows have the
  // keyboard: the stops passed on the way, each a control of the page's form or
  // footer or of the window, never one of a row.
  ::testing::AssertionResult finoAlleRighe(const std::string& tasto, QStringList& passate) {
    for (int i = 0; i < 40 && !sulleRighe(); ++i) {
      auto* prima = f->activeFocusItem();
      if (auto e = premi({tasto}, [&] { return f->activeFocusItem() != prima; }, "the focus did not move"); !e)
        return e;
      for (auto* p = f->activeFocusItem(); p; p = p->parentItem())
        if (p->parentItem() == lista->property("contentItem").value<QQuickItem*>() && p != headerItem() &&
            p != footerItem())
          return ::testing::AssertionFailure() << tasto << " took the keyboard to a row's control «"
                                               << fuoco().toStdString() << "»";
      passate.push_back(fuoco());
    }
    if (!sulleRighe()) return ::testing::AssertionFailure() << "40 presses of " << tasto << " never reached the rows";
    return ::testing::AssertionSuccess();
  }
  QQuickItem* headerItem() const { return lista->property("headerItem").value<QQuickItem*>(); }
  QQuickItem* footerItem() const { return lista->property("footerItem").value<QQuickItem*>(); }

  // The list scrolled as a user scrolls it, by the mouse wheel down or up, or
  // by dragging the scroll bar's handle up: the keyboard's row ends out of view,
  // and stays there once the view has laid out the rows it came to.
  enum class Scorrimento { rotellaGiu, rotellaSu, barra };
  void scorriVia(Scorrimento come) {
    const int r = riga();
    const auto punto = [](QPointF p) {
      const auto q = p.toPoint();
      return V{std::to_string(q.x()), std::to_string(q.y())};
    };
    const auto muovi = [&](QPointF p) {
      V c{"xdotool", "mousemove"};
      for (auto& v : punto(p)) c.push_back(v);
      return prova_comando::esegui(c).has_value();
    };
    if (come == Scorrimento::barra) {
      QQuickItem* barra = nullptr;
      for (auto* c : lista->childItems())
        if (c->inherits("QQuickScrollBar")) barra = c;
      ASSERT_NE(barra, nullptr);
      auto* maniglia = barra->property("contentItem").value<QQuickItem*>();
      ASSERT_NE(maniglia, nullptr);
      const auto da = maniglia->mapToGlobal(QPointF(maniglia->width() / 2, maniglia->height() / 2));
      ASSERT_TRUE(muovi(da));
      ASSERT_TRUE(prova_comando::esegui({"xdotool", "mousedown", "1"}));
      // In steps, as a hand drags it, the window drawing each.
      for (int i = 1; i <= 8; ++i) {
        ASSERT_TRUE(muovi(da - QPointF(0, i * lista->height() / 16)));
        prova_qt::assesta(f);
      }
      ASSERT_TRUE(prova_comando::esegui({"xdotool", "mouseup", "1"}));
    } else {
      ASSERT_TRUE(muovi(lista->mapToGlobal(QPointF(lista->width() / 2, lista->height() / 2))));
      for (int i = 0; i < 20 && inVista(r); ++i) {
        const double prima = lista->property("contentY").toDouble();
        ASSERT_TRUE(prova_comando::esegui({"xdotool", "click", "--repeat", "5", come == Scorrimento::rotellaGiu ? "5" : "4"}));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
              prova_qt::svuota();
              return lista->property("contentY").toDouble() != prima && !lista->property("moving").toBool();
            },
            prova_qt::kReteMs))
            << "the wheel did not scroll the list";
      }
    }
    for (int i = 0; i < 3; ++i) prova_qt::assesta(f);
    ASSERT_FALSE(inVista(r)) << "the list scrolled back to row " << r;
  }
};

// 6,000 terms and two learnt words in the hub's glossary. Tab goes from the
// form to the rows, one stop, and on to the footer; the keys reach the first
// row, every row a page at a time with no row skipped unseen, the last learnt
// word and back, each shown whole with its ring; Space on the learnt words'
// heading turns learning off; the scroll bar dragged away is left where the
// user put it, and Return opens a learnt word's editor only once it is in view.
TEST_F(ListeTastiera, TheGlossaryIsOneTabStopWhoseKeysReachEveryRowInView) {
  std::vector<cervello::VoceGlossario> molti;
  for (int i = 0; i < 6000; ++i)
    molti.push_back({"Termine " + std::to_string(i), {"termine " + std::to_string(i)}, "personale", "manuale", false,
                     std::nullopt});
  nucleo::GlossarioPersonale::salva(molti, stato->fileGlossarioPersonale());
  dueImparate();
  auto* h = hub("glossario");
  ASSERT_NO_FATAL_FAILURE(suPagina(h, "glossario"));
  ASSERT_EQ(righe(), 6003);  // the terms, the learnt words' heading, the learnt words

  clic(h, "glossario.termine");
  QStringList passate;
  ASSERT_TRUE(finoAlleRighe("Tab", passate));
  // The form's controls come before the rows, the footer's after them.
  for (const auto& p : passate) EXPECT_FALSE(p == "glossario.importa" || p == "glossario.cartella") << p.toStdString();
  EXPECT_TRUE(suRiga(0));
  EXPECT_EQ(testoRiga(0), "Termine 0");
  ASSERT_TRUE(premi({"Tab"}, [&] { return fuoco() == "glossario.importa"; }, "the footer does not follow the rows"));
  ASSERT_TRUE(premi({"shift+Tab"}, [&] { return sulleRighe(); }, "Shift+Tab does not come back to the rows"));
  EXPECT_TRUE(suRiga(0)) << "the rows did not keep their row";

  ASSERT_TRUE(premi({"Down", "Down", "Down"}, [&] { return riga() == 3; }, "Down"));
  EXPECT_TRUE(suRiga(3));
  // A page down at a time: the row left stays in view with the new one, so no
  // row between them goes by unseen.
  for (int i = 0; i < 4; ++i) {
    const int prima = riga();
    ASSERT_TRUE(premi({"Next"}, [&] { return riga() > prima + 1; }, "Page Down moved by a row or none"));
    EXPECT_TRUE(suRiga(riga()));
    EXPECT_TRUE(inVista(prima)) << "the rows between " << prima << " and " << riga() << " went by unseen";
  }
  for (int i = 0; i < 2; ++i) {
    const int prima = riga();
    ASSERT_TRUE(premi({"Prior"}, [&] { return riga() < prima - 1; }, "Page Up moved by a row or none"));
    EXPECT_TRUE(suRiga(riga()));
    EXPECT_TRUE(inVista(prima)) << "the rows between " << riga() << " and " << prima << " went by unseen";
  }

  // The end of the list, 6,000 terms below: the learnt words, then the terms' last.
  const struct {
    const char* tasto;
    int riga;
    QString testo;
  } casi[] = {
      {"End", 6002, "Qlify → Coolify"},  {"Up", 6001, "jon → Johnny"}, {"Up", 6000, ""},
      {"Up", 5999, "Termine 5999"},      {"Home", 0, "Termine 0"},     {"End", 6002, "Qlify → Coolify"},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.tasto);
    ASSERT_TRUE(premi({c.tasto}, [&] { return riga() == c.riga && inVista(c.riga); }, "the row is not in view"));
    EXPECT_TRUE(suRiga(c.riga));
    EXPECT_EQ(testoRiga(c.riga), c.testo);
  }

  // Space on the learnt words' heading: learning from corrections turned off,
  // as its switch, which is reached only there, does.
  auto* impara = trova(h, "glossario.impara");
  ASSERT_TRUE(premi({"Up", "Up"}, [&] { return riga() == 6000 && inVista(6000); }, "Up"));
  ASSERT_TRUE(impara && impara->property("checked").toBool());
  ASSERT_TRUE(premi({"space"}, [&] { return !stato->impostazioni().vero("imparaDalleCorrezioni"); },
                    "Space did not turn learning off"));
  EXPECT_FALSE(impara->property("checked").toBool());

  // The scroll bar dragged away from the last learnt word: the view stays where
  // the user left it, and Return only brings the word back; on the word in view,
  // Return opens its editor, on that pair.
  ASSERT_TRUE(premi({"End"}, [&] { return riga() == 6002 && inVista(6002); }, "End"));
  ASSERT_NO_FATAL_FAILURE(scorriVia(Scorrimento::barra));
  ASSERT_TRUE(premi({"Return"}, [&] { return inVista(6002); }, "Return did not bring the row back into view"));
  EXPECT_EQ(trova(h, "imparate.editor.da"), nullptr) << "Return opened a learnt word out of view";
  ASSERT_TRUE(premi(
      {"Return"},
      [&] {
        auto* da = trova(h, "imparate.editor.da");
        return da && da->isVisible() && da->property("text").toString() == "Qlify";
      },
      "Return did not open the learnt word's editor"));
}

// A removal by the keyboard takes only a row in view. Space on a term removes
// nothing; Delete on the keyboard's row once the wheel has scrolled it away
// only brings it back into view; Delete on the row in view removes that term,
// into the trash, and the keyboard goes on to the next one, in view.
TEST_F(ListeTastiera, TheGlossarysKeysRemoveNothingOutOfView) {
  std::vector<cervello::VoceGlossario> molti;
  for (int i = 0; i < 6000; ++i)
    molti.push_back({"Termine " + std::to_string(i), {}, "personale", "manuale", false, std::nullopt});
  nucleo::GlossarioPersonale::salva(molti, stato->fileGlossarioPersonale());
  auto* h = hub("glossario");
  ASSERT_NO_FATAL_FAILURE(suPagina(h, "glossario"));
  clic(h, "glossario.termine");
  QStringList passate;
  ASSERT_TRUE(finoAlleRighe("Tab", passate));
  const auto nelFile = [&] { return nucleo::GlossarioPersonale::carica(stato->fileGlossarioPersonale()).size(); };

  ASSERT_TRUE(premi({"Down", "Down", "Down", "Down", "Down"}, [&] { return riga() == 5; }, "Down"));
  // Space, then a Down whose effect says that Space was handled.
  ASSERT_TRUE(premi({"space", "Down"}, [&] { return riga() == 6; }, "Space and Down"));
  EXPECT_EQ(nelFile(), 6000u) << "Space removed a term";
  EXPECT_TRUE(suRiga(6));

  ASSERT_NO_FATAL_FAILURE(scorriVia(Scorrimento::rotellaGiu));
  ASSERT_TRUE(premi({"Delete"}, [&] { return inVista(6); }, "Delete did not bring the row back into view"));
  EXPECT_TRUE(suRiga(6));
  EXPECT_EQ(nelFile(), 6000u) << "Delete removed a term out of view";
  EXPECT_TRUE(nelCestino(ElementoCestino::Tipo::voceGlossario).empty());

  ASSERT_EQ(testoRiga(6), "Termine 6");
  ASSERT_TRUE(premi({"Delete"}, [&] { return nelFile() == 5999u; }, "Delete in view removed nothing"));
  EXPECT_EQ(nelCestino(ElementoCestino::Tipo::voceGlossario), V{"Termine 6"});
  const auto voci = nucleo::GlossarioPersonale::carica(stato->fileGlossarioPersonale());
  EXPECT_EQ(voci[6].termine, "Termine 7");
  ASSERT_TRUE(premi({}, [&] { return testoRiga(6) == "Termine 7"; }, "the list did not lose the row"));
  EXPECT_TRUE(suRiga(6));
}

// 300 snippets in the settings window. Their text editor takes Tab as text, so
// the rows are reached backwards from the footer; Space or Return loads the row
// in view into the form, one scrolled away is only brought back; Delete removes
// only the row in view; the last row is reached.
TEST_F(ListeTastiera, TheSnippetsAreOneTabStopWhoseKeysActOnlyInView) {
  std::vector<cervello::VoceSnippet> molti;
  for (int i = 0; i < 300; ++i) molti.push_back({"frase " + std::to_string(i), "Il testo numero " + std::to_string(i)});
  nucleo::Snippet::salva(molti, stato->fileSnippet());
  scheda("snippet");
  ASSERT_NO_FATAL_FAILURE(suPagina(w, "snippet"));
  auto* snippet = vista<velanto::VistaSnippetHub>(w, "snippet");
  ASSERT_NE(snippet, nullptr);
  ASSERT_EQ(righe(), 300);

  clic(w, "snippet.frase");
  QStringList passate;
  ASSERT_TRUE(finoAlleRighe("shift+Tab", passate));
  // Backwards: the footer's controls come just before the rows.
  ASSERT_GE(passate.size(), 2u);
  EXPECT_EQ(passate[passate.size() - 2], "snippet.importa") << passate.join(" ").toStdString();
  EXPECT_TRUE(suRiga(riga()));

  const struct {
    const char* tasto;
    int riga;
    QString testo;
  } casi[] = {{"Home", 0, "«frase 0»"}, {"End", 299, "«frase 299»"}, {"Up", 298, "«frase 298»"}};
  for (const auto& c : casi) {
    SCOPED_TRACE(c.tasto);
    ASSERT_TRUE(premi({c.tasto}, [&] { return riga() == c.riga && inVista(c.riga); }, "the row is not in view"));
    EXPECT_TRUE(suRiga(c.riga));
    EXPECT_EQ(testoRiga(c.riga), c.testo);
  }

  ASSERT_NO_FATAL_FAILURE(scorriVia(Scorrimento::rotellaSu));
  ASSERT_TRUE(premi({"space"}, [&] { return inVista(298); }, "Space did not bring the row back into view"));
  EXPECT_EQ(snippet->frase(), "") << "Space loaded a snippet out of view";
  ASSERT_TRUE(premi({"space"}, [&] { return snippet->frase() == "frase 298"; }, "Space did not load the row in view"));
  EXPECT_EQ(snippet->testo(), "Il testo numero 298");

  ASSERT_NO_FATAL_FAILURE(scorriVia(Scorrimento::rotellaSu));
  ASSERT_TRUE(premi({"Delete"}, [&] { return inVista(298); }, "Delete did not bring the row back into view"));
  EXPECT_EQ(nucleo::Snippet::carica(stato->fileSnippet()).size(), 300u) << "Delete removed a snippet out of view";
  ASSERT_TRUE(premi(
      {"Delete"}, [&] { return nucleo::Snippet::carica(stato->fileSnippet()).size() == 299u; },
      "Delete in view removed nothing"));
  EXPECT_EQ(nelCestino(ElementoCestino::Tipo::snippet), V{"frase 298"});
  ASSERT_TRUE(premi({}, [&] { return testoRiga(298) == "«frase 299»"; }, "the list did not lose the row"));
  EXPECT_TRUE(suRiga(298));
}

}  // namespace


namespace {

// The snippets' text takes Tab as text; Ctrl+Tab leaves it for the controls
// after it, and Tab then goes on to the rows, so the list is reached forwards
// from the form too; Ctrl+Shift+Tab leaves it backwards, for the phrase.
TEST_F(ListeTastiera, CtrlTabLeavesTheSnippetsTextForwardsAndBack) {
  std::vector<cervello::VoceSnippet> molti;
  for (int i = 0; i < 30; ++i) molti.push_back({"frase " + std::to_string(i), "Il testo numero " + std::to_string(i)});
  nucleo::Snippet::salva(molti, stato->fileSnippet());
  scheda("snippet");
  ASSERT_NO_FATAL_FAILURE(suPagina(w, "snippet"));
  auto* snippet = vista<velanto::VistaSnippetHub>(w, "snippet");
  ASSERT_NE(snippet, nullptr);

  clic(w, "snippet.testo");
  ASSERT_TRUE(premi({"a", "Tab", "b"}, [&] { return snippet->testo() == "a\tb"; }, "Tab was not taken as text"));
  EXPECT_EQ(fuoco(), "snippet.testo");
  ASSERT_TRUE(premi({"ctrl+Tab"}, [&] { return fuoco() != "snippet.testo"; }, "Ctrl+Tab stayed in the text"));
  EXPECT_EQ(snippet->testo(), "a\tb") << "Ctrl+Tab wrote in the text";
  QStringList passate{fuoco()};
  ASSERT_TRUE(finoAlleRighe("Tab", passate)) << passate.join(" ").toStdString();
  EXPECT_TRUE(suRiga(riga()));

  clic(w, "snippet.testo");
  ASSERT_TRUE(premi({"ctrl+shift+Tab"}, [&] { return fuoco() == "snippet.frase"; }, "Ctrl+Shift+Tab did not go back"));
  EXPECT_EQ(snippet->testo(), "a\tb");
}

}  // namespace

namespace {

// 300 snippets in the settings window, the first half one line each and the rest
// three: a jump of the keyboard lays out rows taller than the view guessed, and
// the keyboard's row stays wholly in view while they take their heights. Rows
// above it removed by their own buttons leave the keyboard on the same snippet,
// wholly in view, and Delete removes that one; the last one removed, the
// keyboard is on the row now last.
TEST_F(ListeTastiera, TheKeyboardsRowStaysInViewWhileRowsTakeTheirHeightsAndRowsAboveGo) {
  std::vector<cervello::VoceSnippet> molti;
  const std::string lungo =
      "Un testo lungo che nella riga dello snippet va a capo due volte, perché la riga ne mostra fino a tre righe "
      "prima di tagliarlo con i puntini: così le righe in fondo all'elenco sono più alte di quelle in cima, che ne "
      "hanno una sola, e la vista lo scopre solo quando le fa.";
  for (int i = 0; i < 300; ++i)
    molti.push_back({"frase " + std::to_string(i), i < 150 ? "Breve " + std::to_string(i) : lungo});
  nucleo::Snippet::salva(molti, stato->fileSnippet());
  scheda("snippet");
  ASSERT_NO_FATAL_FAILURE(suPagina(w, "snippet"));
  clic(w, "snippet.frase");
  QStringList passate;
  ASSERT_TRUE(finoAlleRighe("shift+Tab", passate));
  // The view's layout once it changes no more: the same over three frames.
  const auto ferma = [&] {
    double prima = -1, primaY = -1;
    for (int stabili = 0, giri = 0; stabili < 3 && giri < 200; ++giri) {
      amb.eseguiFinoAQuiete();
      prova_qt::assesta(f);
      const double h = lista->property("contentHeight").toDouble(), y = lista->property("contentY").toDouble();
      stabili = h == prima && y == primaY ? stabili + 1 : 0;
      prima = h;
      primaY = y;
    }
  };
  const struct {
    const char* tasto;
    int riga;
  } salti[] = {{"End", 299}, {"Home", 0}, {"End", 299}, {"Prior", -1}, {"Prior", -1}, {"Home", 0}, {"End", 299}};
  for (const auto& s : salti) {
    SCOPED_TRACE(s.tasto);
    const int prima = riga();
    ASSERT_TRUE(premi({s.tasto}, [&] { return s.riga >= 0 ? riga() == s.riga : riga() < prima; }, "the key did not move"));
    ferma();
    EXPECT_TRUE(suRiga(riga()));
  }
  ASSERT_EQ(riga(), 299);
  EXPECT_EQ(testoRiga(299), "«frase 299»");

  // "Togli" clicked on rows above the keyboard's, in view, as a mouse does (the
  // rows' buttons leave the keyboard where it is).
  ASSERT_TRUE(premi({"Up", "Up", "Up", "Up"}, [&] { return riga() == 295; }, "Up"));
  ferma();
  ASSERT_TRUE(suRiga(295));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const int sopra = riga() - 2;
    ASSERT_TRUE(inVista(sopra)) << "row " << sopra << " is not in view to be clicked";
    auto* togli = trova(f, ("snippet.togli." + std::to_string(sopra)).c_str());
    ASSERT_TRUE(togli && togli->isVisible());
    QTest::mouseClick(f, Qt::LeftButton, Qt::NoModifier,
                      togli->mapToScene(QPointF(togli->width() / 2, togli->height() / 2)).toPoint());
    ASSERT_TRUE(premi({}, [&] { return righe() == 299 - i; }, "the row did not go"));
    ferma();
    EXPECT_EQ(testoRiga(riga()), "«frase 295»") << "the keyboard left its snippet";
    EXPECT_TRUE(suRiga(riga()));
  }
  ASSERT_TRUE(premi(
      {"Delete"}, [&] { return nelCestino(ElementoCestino::Tipo::snippet).size() == 4u; },
      "Delete removed nothing"));
  EXPECT_EQ(nelCestino(ElementoCestino::Tipo::snippet), (V{"frase 291", "frase 292", "frase 293", "frase 295"}));
  // The last row removed: the keyboard goes to the row now last, in view.
  ASSERT_TRUE(premi({"End"}, [&] { return riga() == righe() - 1 && inVista(riga()); }, "End"));
  ASSERT_EQ(testoRiga(riga()), "«frase 299»");
  ASSERT_TRUE(premi(
      {"Delete"}, [&] { return nelCestino(ElementoCestino::Tipo::snippet).size() == 5u; }, "Delete removed nothing"));
  ferma();
  EXPECT_EQ(testoRiga(riga()), "«frase 298»");
  EXPECT_TRUE(suRiga(riga()));
}

}  // namespace

namespace {

// The flickable the item scrolls in, if any.
QQuickItem* vistaDi(QQuickItem* i) {
  for (auto* p = i ? i->parentItem() : nullptr; p; p = p->parentItem())
    if (p->inherits("QQuickFlickable")) return p;
  return nullptr;
}
// What shows of `vista` in its window.
QRectF visibileDi(QQuickItem* vista) {
  return vista->mapRectToScene(QRectF(0, 0, vista->width(), vista->height()))
      .intersected(QRectF(0, 0, vista->window()->width(), vista->window()->height()));
}

// Tab through the settings' first tab, from its top, far past the window's
// first height: the page follows the keyboard, each control it reaches wholly
// in view.
TEST_F(ListeTastiera, TabKeepsEachControlOfASettingsPageInView) {
  f = w;
  ASSERT_TRUE(prova_comando::esegui({"xdotool", "windowfocus", "--sync", std::to_string(f->winId())}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == f; }, prova_qt::kReteMs));
  QStringList fuori;
  int raggiunti = 0, sotto = 0;
  QQuickItem* primo = nullptr;
  for (int i = 0; i < 80; ++i) {
    auto* prima = f->activeFocusItem();
    ASSERT_TRUE(premi(
        {"Tab"}, [&] { return f->activeFocusItem() != prima; }, "Tab did not move the focus"));
    auto* ora = f->activeFocusItem();
    if (ora == primo) break;  // round the whole window
    if (!primo) primo = ora;
    auto* vista = vistaDi(ora);
    if (!vista || ora->width() <= 0 || ora->height() <= 0) continue;  // the tabs, the footer, a list's stop
    ++raggiunti;
    auto* contenuto = vista->property("contentItem").value<QQuickItem*>();
    if (ora->mapToItem(contenuto, QPointF(0, ora->height())).y() > vista->height()) ++sotto;
    if (!visibileDi(vista).contains(inScena(ora)))
      fuori.push_back(ora->objectName().isEmpty() ? QString::fromLatin1(ora->metaObject()->className())
                                                  : ora->objectName());
  }
  EXPECT_GT(sotto, 5) << "the page's controls below its first height were not reached (" << raggiunti << " reached)";
  EXPECT_TRUE(fuori.isEmpty()) << fuori.size() << " of " << raggiunti
                               << " out of view: " << fuori.join(", ").toStdString();
}

// The snippets' text, nearly full and taller than the tab, typed into at its
// end: the page follows the caret, and the word on the keys the text refuses
// is said at the caret, in view.
TEST_F(ListeTastiera, TheSnippetsTextKeepsItsCaretAndItsWordInView) {
  velanto::IncollaNeiCampi filtro(qApp, lavagna);
  scheda("snippet");
  ASSERT_NO_FATAL_FAILURE(suPagina(w, "snippet"));
  auto* snippet = vista<velanto::VistaSnippetHub>(w, "snippet");
  ASSERT_NE(snippet, nullptr);
  QString quasi;
  for (int i = 1; quasi.size() < 32 * 1024; ++i) quasi += QStringLiteral("Riga %1 di uno snippet lungo.\n").arg(i);
  quasi.truncate(32 * 1024 - 10);
  snippet->impostaTesto(quasi);
  auto* campo = trova(w, "snippet.testo");
  ASSERT_TRUE(campo);
  assesta(w);
  // A click in the part of the text that shows, at the top of the page.
  const auto punto = campo->mapToGlobal(QPointF(campo->width() / 2, 20)).toPoint();
  ASSERT_TRUE(prova_comando::esegui(
      {"xdotool", "mousemove", "--sync", std::to_string(punto.x()), std::to_string(punto.y()), "click", "1"}));
  ASSERT_TRUE(premi(
      {}, [&] { return campo->hasActiveFocus(); }, "the click gave the text no focus"));
  const auto cursore = [&] { return campo->mapRectToScene(campo->property("cursorRectangle").toRectF()); };
  ASSERT_TRUE(premi(
      {"ctrl+End"}, [&] { return campo->property("cursorPosition").toInt() == quasi.size(); },
      "Ctrl+End did not reach the end"));
  EXPECT_TRUE(visibileDi(lista).contains(cursore())) << "the caret at " << cursore().y() << " is out of view";
  ASSERT_TRUE(prova_comando::esegui({"xdotool", "type", "--delay", "10", "abcdefghijklmnopqrst"}));
  QQuickItem* avviso = nullptr;
  ASSERT_TRUE(premi(
      {}, [&] { return (avviso = trova(w, "campo.avviso")) && avviso->isVisible(); }, "nothing said"));
  EXPECT_EQ(snippet->testo(), quasi + "abcdefghij");
  EXPECT_EQ(avviso->property("testo").toString().toStdString(),
            "Questo campo è pieno: accoglie 32 KB in tutto. Togli qualcosa per scrivere ancora.");
  const auto c = cursore(), a = inScena(avviso);
  EXPECT_TRUE(visibileDi(lista).contains(c)) << "the caret at " << c.y() << " is out of view";
  // Right under the caret's line, or right above it.
  EXPECT_TRUE(std::abs(a.top() - c.bottom()) <= 8 || std::abs(c.top() - a.bottom()) <= 8)
      << "the word at " << a.top() << "–" << a.bottom() << ", the caret at " << c.top() << "–" << c.bottom();
  QGuiApplication::clipboard()->blockSignals(false);
}

}  // namespace
