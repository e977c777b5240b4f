// The pill's views, offscreen: what each phase draws, its texts, the panel's
// flags and width per phase, the buttons' wiring, fonts and symbols.
#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <QRegularExpression>
#include <QTest>
#include <mutex>
#include <string>
#include <vector>

#include "Velanto/BancoPillola.hpp"
#include "Velanto/Marchio/Icone.hpp"
#include "Velanto/Marchio/Marchio.hpp"

using namespace banco_pillola;
using namespace std::chrono_literals;
using S = nucleo::StatoPillola;

namespace {

// QML warnings fail the test that caused them.
std::mutex mAvvisi;
// Guarded by mAvvisi, because Qt calls the handler on whichever thread logs the message.
std::vector<std::string> avvisi;
QtMessageHandler precedente = nullptr;
void raccogli(QtMsgType tipo, const QMessageLogContext& ctx, const QString& msg) {
  if (tipo != QtDebugMsg && tipo != QtInfoMsg && (msg.contains("qrc:") || msg.contains(".qml"))) {
    std::lock_guard l(mAvvisi);
    avvisi.push_back(msg.toStdString());
  }
  // The lock's scope has ended by here, so the earlier handler runs without holding the mutex.
  if (precedente) precedente(tipo, ctx, msg);
}

struct VistaPillola : ::testing::Test {
  // Installed once for the suite and left in place; the list is emptied and checked around each
  // test instead.
  static void SetUpTestSuite() { precedente = qInstallMessageHandler(raccogli); }
  // The bench is a member and so already built when this runs: the list starts empty for the test
  // body.
  void SetUp() override {
    std::lock_guard l(mAvvisi);
    avvisi.clear();
  }
  void TearDown() override {
    std::lock_guard l(mAvvisi);
    EXPECT_TRUE(avvisi.empty()) << avvisi.front();
  }
  // The framework makes a new fixture for each test, so no pill state passes from one to the next.
  Banco b{"offscreen"};

  // A missing item gives an empty string, so a comparison with real text fails cleanly instead of
  // following a null pointer.
  QString testoDi(const char* nome) {
    auto* i = trova(nome);
    return i ? i->property("text").toString() : QString();
  }
  // Sends a real mouse click to the item's centre, so the item must be shown and the panel must
  // take input. Scene coordinates are those of the panel's window. Events are then processed, so
  // the effects are in place on return.
  void clic(const char* nome) {
    auto* i = trova(nome);
    ASSERT_TRUE(mostrato(i)) << nome;
    const auto centro = i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint();
    QTest::mouseClick(pannello(), Qt::LeftButton, Qt::NoModifier, centro);
    QCoreApplication::processEvents();
  }
};

}  // namespace

TEST_F(VistaPillola, PanelIsAFramelessToolWindowOnTopThatNeverTakesFocus) {
  b.mostra(S::Elabora{});
  auto* w = pannello();
  ASSERT_TRUE(w);
  const auto f = w->flags();
  // testFlag wants all the bits of a value made of several, such as Qt::Tool, so an ordinary
  // window does not pass.
  for (auto flag : {Qt::Tool, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::WindowDoesNotAcceptFocus})
    EXPECT_TRUE(f.testFlag(flag)) << flag;
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->height(), 54);
}

TEST_F(VistaPillola, EachPhaseDrawsItsContentWidthAndClickThrough) {
  struct Caso {
    S stato;
    int larghezza;
    bool trasparente;
    const char* elemento;  // an item only this phase shows
  };
  // The error is the only phase here without anything to click, and the only one that lets clicks
  // through to what lies below.
  const Caso casi[] = {
      {S::Ascolto{true, cervello::ModoDettatura::normale}, 172, false, "pillola.fine"},
      {S::Errore{"Nessun microfono"}, 380, true, "pillola.messaggio"},
      {S::DaToccare{"Tocca per riprovare"}, 380, false, "pillola.daToccare"},
      {S::Recupero{"uno\n\ndue", 8s}, 380, false, "pillola.copia"},
      {S::Imparato{"Corretto e imparato: aple → Apple", 6s}, 360, false, "pillola.annullaImparato"},
      {S::Proposta{}, 360, false, "pillola.compatto"},
  };
  // The phases follow one another on the same panel without hiding it, so width and input flag
  // must also change back: the error turns click-through on and the next case turns it off.
  for (const auto& c : casi) {
    b.mostra(c.stato);
    auto* w = pannello();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->width(), c.larghezza);
    EXPECT_EQ(w->flags().testFlag(Qt::WindowTransparentForInput), c.trasparente) << c.elemento;
    EXPECT_TRUE(mostrato(trova(c.elemento))) << c.elemento;
    auto* cap = trova("pillola.capsula");
    EXPECT_TRUE(mostrato(cap)) << c.elemento;
    // The handle belongs to the resting pill and must not show beside a phase's capsule.
    EXPECT_FALSE(mostrato(trova("pillola.maniglia")));
  }
}

TEST_F(VistaPillola, TextsOfThePhases) {
  // 31 characters stay on one line, while the 51 further down are allowed two.
  b.mostra(S::Avviso{"Copiato: premi Ctrl+V dove vuoi"});
  EXPECT_EQ(testoDi("pillola.messaggio"), QString::fromUtf8("Copiato: premi Ctrl+V dove vuoi"));
  EXPECT_EQ(trova("pillola.messaggio")->property("maximumLineCount").toInt(), 1);
  b.mostra(S::Avviso{std::string(51, 'x')});
  EXPECT_EQ(trova("pillola.messaggio")->property("maximumLineCount").toInt(), 2);
  // The preview is a single line: the four line-break characters between the words become one
  // space.
  b.mostra(S::Recupero{"primo\r\n\r\nsecondo", 8s});
  EXPECT_EQ(testoDi("pillola.anteprima"), "primo secondo");
}

// The learnt-correction notice is at most 230 wide and cuts only the learnt pair,
// in its middle: its own sentence is never cut.
TEST_F(VistaPillola, TheLearntNoticeCutsOnlyThePair) {
  struct Caso {
    std::string testo;
    bool tagliata;
  };
  // The part up to the colon and its space goes to the prefix item, the rest to the pair item. In
  // the last case only "Ferreiro de Almeida Castelo Branco → Ferraro +2" may be shortened.
  const std::vector<Caso> casi{
      {"Corretto e imparato: aple → Apple", false},
      {"Corretto e imparato: Ferreiro → Ferraro", false},
      {"Corretto e imparato: Ferreiro de Almeida Castelo Branco → Ferraro +2", true},
  };
  for (const auto& c : casi) {
    b.mostra(S::Imparato{c.testo, 6s});
    auto* prefisso = trova("pillola.imparato.prefisso");
    auto* coppia = trova("pillola.imparato.coppia");
    ASSERT_TRUE(prefisso && coppia) << c.testo;
    EXPECT_EQ(testoDi("pillola.imparato.prefisso"), "Corretto e imparato: ") << c.testo;
    EXPECT_FALSE(prefisso->property("truncated").toBool()) << c.testo;
    EXPECT_EQ(coppia->property("truncated").toBool(), c.tagliata) << c.testo;
    // Text widths can be fractional, hence half a pixel above the limit of 230.
    EXPECT_LE(prefisso->width() + coppia->width(), 230.5) << c.testo;
    EXPECT_TRUE(mostrato(coppia)) << c.testo;
  }
}

// A message is never cut: one wider than a line of the capsule goes on two
// smaller lines even when it has few characters.
TEST_F(VistaPillola, EveryMessageFitsWhole) {
  struct Caso {
    std::string testo;
    int righe;
  };
  // Forty W and forty i have the same length but need two lines and one: the drawn width decides,
  // not the number of characters alone.
  const std::vector<Caso> casi{
      {"Nessun microfono", 1},
      {"Serve una chiave AI (Impostazioni › Formattazione)", 2},
      {std::string(40, 'W'), 2},
      {std::string(40, 'i'), 1},
      {"Il servizio di trascrizione non risponde: riprova tra qualche secondo", 2},
  };
  // The three phases share one message item, so each text is tried in all of them. The S(...)
  // gives the list elements one common type, which a braced list in a loop requires.
  for (const auto& c : casi)
    for (auto stato : {S(S::Errore{c.testo}), S(S::Avviso{c.testo}), S(S::DaToccare{c.testo})}) {
      b.mostra(stato);
      auto* t = trova("pillola.messaggio");
      ASSERT_TRUE(t) << c.testo;
      EXPECT_EQ(testoDi("pillola.messaggio"), QString::fromStdString(c.testo));
      // The text property keeps the full string even when the drawing is cut, so the comparison
      // above would not notice; truncated does.
      EXPECT_FALSE(t->property("truncated").toBool()) << c.testo;
      EXPECT_EQ(t->property("maximumLineCount").toInt(), c.righe) << c.testo;
      EXPECT_LE(t->mapRectToScene(QRectF(0, 0, t->width(), t->height())).right(), pannello()->width()) << c.testo;
    }
}

TEST_F(VistaPillola, ModeBadgeAndSignature) {
  b.mostra(S::Ascolto{false, cervello::ModoDettatura::normale});
  EXPECT_FALSE(mostrato(trova("pillola.firma")));
  // Changed while the phase is already showing, so the view has to follow without a new phase; it
  // is drawn before being read.
  b.pillola->impostaFirma(true);
  Banco::disegna();
  EXPECT_EQ(testoDi("pillola.firma"), "Dettato con Velanto");
  EXPECT_TRUE(mostrato(trova("pillola.firma")));
  // The signature is still switched on here, but the mode badge takes its place.
  b.mostra(S::Ascolto{false, cervello::ModoDettatura::prompt});
  EXPECT_TRUE(mostrato(trova("pillola.modoPrompt")));
  EXPECT_FALSE(mostrato(trova("pillola.firma")));
  b.mostra(S::Ascolto{true, cervello::ModoDettatura::punteggiatura});
  EXPECT_TRUE(mostrato(trova("pillola.modoPunteggiatura")));
  // With a mode badge, listening needs more room: 250 here against 172 in normal mode.
  EXPECT_EQ(pannello()->width(), 250);
}

TEST_F(VistaPillola, ButtonsCallTheirClosures) {
  // The closures below refer to this local list, so they may run only while the test body does.
  std::vector<std::string> chiamate;
  auto& m = b.pillola->modello();
  m.impostaSuFine([&] { chiamate.push_back("fine"); });
  m.impostaSuAnnulla([&] { chiamate.push_back("annulla"); });
  m.impostaSuCopiaRecupero([&] { chiamate.push_back("copia"); });
  m.impostaSuChiudiRecupero([&] { chiamate.push_back("chiudi"); });
  // Records the name of the length received, so the two entries "compatto" and "esteso" also prove
  // that each button passes its own value.
  m.impostaSuProposta([&](cervello::LunghezzaPrompt l) { chiamate.push_back(std::string(cervello::nome(l))); });
  m.impostaSuChiudiProposta([&] { chiamate.push_back("nonOra"); });
  m.impostaSuAnnullaImparato([&] { chiamate.push_back("annullaImparato"); });
  m.impostaSuTocco([&] { chiamate.push_back("tocco"); });
  m.impostaSuRiposo([&] { chiamate.push_back("riposo"); });
  b.mostra(S::Ascolto{true, cervello::ModoDettatura::normale});
  clic("pillola.fine");
  // The capsule is still up after the previous click: a button only calls its closure, and these
  // closures change no phase. The same holds for the other groups of clicks.
  clic("pillola.annulla");
  b.mostra(S::Recupero{"x", 8s});
  clic("pillola.copia");
  clic("pillola.chiudiRecupero");
  b.mostra(S::Proposta{});
  clic("pillola.compatto");
  clic("pillola.esteso");
  clic("pillola.nonOra");
  b.mostra(S::Imparato{"x", 6s});
  clic("pillola.annullaImparato");
  b.mostra(S::DaToccare{"Apri"});
  clic("pillola.daToccare");
  // With rest enabled, hiding ends in the small handle instead of an empty screen. The simulated
  // clock runs until nothing is pending, so the hiding is over before the width is read.
  b.pillola->impostaARiposo(true);
  b.pillola->nascondi();
  b.amb.eseguiFinoAQuiete();
  Banco::disegna();
  EXPECT_EQ(pannello()->width(), 66);
  EXPECT_FALSE(mostrato(trova("pillola.capsula")));
  clic("pillola.maniglia");
  // Comparing the whole list checks the order too, and that each of the ten clicks arrived exactly
  // once.
  EXPECT_EQ(chiamate, (std::vector<std::string>{"fine", "annulla", "copia", "chiudi", "compatto", "esteso", "nonOra",
                                                "annullaImparato", "tocco", "riposo"}));
}

TEST_F(VistaPillola, CountdownBarShrinksAndStandsStillWhilePaused) {
  b.mostra(S::Recupero{"x", 8s});
  // Looks the bar up again at each call, so polling reads its current width.
  auto larghezza = [] { return trova("pillola.barra")->width(); };
  auto* barra = trova("pillola.barra");
  ASSERT_TRUE(mostrato(barra));
  // The bar's parent is the full track, so the expected widths are fractions of it.
  const double piena = barra->parentItem()->width();
  // mostra() moved the clock 0.2 s; the bar follows at its next frame.
  EXPECT_TRUE(attendi([&] { return std::abs(larghezza() - piena * 7.8 / 8) < 1.0; }, 2000)) << larghezza();
  // The pointer over the pill pauses the countdown: the 4 s that follow must not count, leaving
  // 7.8 s of 8.
  b.pillola->alPassaggio(true);
  b.amb.avanza(4s);
  // The condition is never met on purpose: this only runs the event loop for a while, giving a bar
  // that was still moving the frames to show it.
  attendi([] { return false; }, 150);
  EXPECT_NEAR(larghezza(), piena * 7.8 / 8, 1.0) << "paused";
  b.pillola->alPassaggio(false);
  // 7.8 s less 3.8 s leaves 4 s of 8, half the track. Had the paused 4 s counted, nothing would be
  // left.
  b.amb.avanza(3800ms);
  EXPECT_TRUE(attendi([&] { return std::abs(larghezza() - piena / 2) < 1.0; }, 2000)) << larghezza();
}

TEST_F(VistaPillola, FadeOutKeepsTheContentUntilItEnds) {
  b.mostra(S::Avviso{"ciao"});
  // The phase becomes hidden at once, while the panel is still fading: until the fade ends the old
  // text must stay, and clicks must already pass through.
  b.pillola->nascondi();
  QCoreApplication::processEvents();
  EXPECT_EQ(b.pillola->fase().caso, nucleo::FasePillola::Caso::nascosta);
  EXPECT_EQ(testoDi("pillola.messaggio"), "ciao");
  EXPECT_TRUE(pannello()->flags().testFlag(Qt::WindowTransparentForInput));
  // Moves the simulated clock to the end of the fade; only then does the window go away.
  b.amb.avanza(180ms);
  QCoreApplication::processEvents();
  EXPECT_FALSE(pannello()->isVisible());
}

TEST(Marchio, EveryFamilyResolves) {
  applicazione("offscreen");
  EXPECT_TRUE(velanto::Marchio::caricaCaratteri().isEmpty());
  for (const auto& f : {velanto::Marchio::famiglia(), velanto::Marchio::famigliaTitoli(),
                        velanto::Marchio::famigliaMono(), velanto::Marchio::famigliaIcone()}) {
    QFont font(f);
    // QFont accepts any name and quietly falls back to another family; QFontInfo tells which one
    // is really used.
    EXPECT_EQ(QFontInfo(font).family(), f);
  }
}

TEST(Icone, EveryMappedGlyphIsInTheFontAndEveryNameUsedIsMapped) {
  applicazione("offscreen");
  QFont f(velanto::Marchio::famigliaIcone());
  // A raw font has no fallback, so the check below concerns this font alone and not a glyph
  // borrowed from another.
  const QRawFont grezzo = QRawFont::fromFont(f);
  ASSERT_TRUE(grezzo.isValid());
  // First half of the chain: each symbol in the table has its glyph. The scan below adds that each
  // name found in the views is in the table.
  for (const auto& i : velanto::Icone::tabella()) EXPECT_TRUE(grezzo.supportsCharacter(i.glifo)) << i.nome;
  // Names given to SfIcon and Pulsante in the views, and by the driver.
  const QRegularExpression uso(R"((?:\bname|\bsimbolo)\s*:\s*"([^"]+)\")");
  int trovati = 0;
  QDirIterator it(QStringLiteral(VELANTO_SORGENTI "/Velanto"), {QStringLiteral("*.qml")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString testo = QString::fromUtf8(file.readAll());
    // Only a literal right after the colon is matched: simbolo: "x" yields x, while a name chosen
    // by an expression is not seen.
    for (auto m = uso.globalMatch(testo); m.hasNext();) {
      const auto nome = m.next().captured(1).toStdString();
      ++trovati;
      EXPECT_TRUE(velanto::Icone::trova(nome))
          << "simbolo senza glifo: " << nome << " in " << file.fileName().toStdString();
    }
  }
  // Without this minimum, a wrong folder or a pattern that no longer matches would find nothing
  // and still pass.
  EXPECT_GE(trovati, 8);
  // An unknown name gives an empty glyph rather than a substitute.
  EXPECT_TRUE(velanto::Icone().glifo("nome.inesistente").isEmpty());
}
