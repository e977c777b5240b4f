// The proposal card offscreen: its two kinds with their texts and symbol, the
// answer of each button, a new card replacing the one shown, and where the
// translation card goes beside the recorder panel.
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <filesystem>
#include <optional>

#include "Banco.hpp"
#include "Velanto/Riunioni/PannelliRiunioni.hpp"

using namespace banco_riunioni;
using velanto::PannelliRiunioni;

namespace {

// Holds the panels under test and the answers their cards give. The panels are built with the
// fixture, before SetUp, so the clearing there also drops warnings from that construction.
struct Proposta : ::testing::Test {
  void SetUp() override {
    motore();
    avvisi().clear();
  }
  void TearDown() override {
    pannelli.reset();
    QCoreApplication::processEvents();
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(avvisi().empty()) << avvisi().front();
  }
  // Asked for anew at each use: the window changes when another card is shown and is null once the
  // card is closed.
  QQuickWindow* w() { return pannelli->proposta(); }
  // Saves a picture beside the program's directory: with the program in build/bin, the card
  // "registra" goes to build/artefatti/riunioni-pannelli/proposta-registra.png. Directories that
  // exist already are left alone.
  void foto(const std::string& nome) {
    disegna(w());
    const auto cartella = std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()).parent_path() /
                          "artefatti" / "riunioni-pannelli";
    std::filesystem::create_directories(cartella);
    EXPECT_TRUE(w()->grabWindow().save(QString::fromStdString((cartella / (nome + ".png")).string())));
  }

  std::unique_ptr<PannelliRiunioni> pannelli = std::make_unique<PannelliRiunioni>(motore());
  std::vector<bool> risposte;
  std::function<void(bool)> rispondi() {
    // The callback keeps a pointer to the fixture. TearDown destroys the panels, which hold the
    // callback, while risposte still exists.
    return [this](bool si) { risposte.push_back(si); };
  }
};

TEST_F(Proposta, EachKindSaysWhatItOffersAndItsButtonsAnswer) {
  // Showing is a function in the table because the kinds take different arguments: a named app, no
  // app, or the separate call for the translation card.
  struct Caso {
    const char* nome;
    std::function<void(PannelliRiunioni&, std::function<void(bool)>)> mostra;
    const char *titolo, *sottotitolo, *azione, *simbolo;
  };
  const std::vector<Caso> casi = {
      {"registra-app",
       [](PannelliRiunioni& p, std::function<void(bool)> f) { p.mostraProposta("Jitsi Meet", std::move(f)); },
       "Registro la riunione su Jitsi Meet?", "Ricorda di avvisare chi partecipa.", "Registra", "record.circle"},
      {"registra", [](PannelliRiunioni& p, std::function<void(bool)> f) { p.mostraProposta(std::nullopt, std::move(f)); },
       "Registro la riunione?", "Ricorda di avvisare chi partecipa.", "Registra", "record.circle"},
      {"traduzione",
       [](PannelliRiunioni& p, std::function<void(bool)> f) { p.mostraPropostaTraduzione(std::move(f)); },
       "Sei in una call internazionale?", "Ti apro le frasi tradotte nella tua lingua, mentre parlate.",
       "Apri la traduzione", "character.bubble"},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    // Each kind is shown twice, once per button, which makes six rounds in all. A card is closed
    // after its answer, so each round starts without one.
    for (const bool si : {true, false}) {
      risposte.clear();
      c.mostra(*pannelli, rispondi());
      ASSERT_TRUE(w());
      disegna(w());
      EXPECT_EQ(testo(trova(w(), "proposta.titolo")), QString::fromUtf8(c.titolo));
      EXPECT_EQ(testo(trova(w(), "proposta.sottotitolo")), QString::fromUtf8(c.sottotitolo));
      EXPECT_EQ(testo(trova(w(), "proposta.registra")), QString::fromUtf8(c.azione));
      EXPECT_EQ(trova(w(), "proposta.simbolo")->property("name").toString(), c.simbolo);
      // One picture per kind is enough, as the card looks the same before either answer.
      if (si) foto(std::string("proposta-") + c.nome);
      clic(w(), si ? "proposta.registra" : "proposta.no");
      // Comparing the whole vector also proves that the click answered once, not twice.
      EXPECT_EQ(risposte, std::vector<bool>{si});
      pannelli->chiudiProposta();  // the controller closes it on an answer
      EXPECT_FALSE(w());
    }
  }
}

TEST_F(Proposta, ANewCardReplacesTheOneShownWhichAnswersNothing) {
  // The first card gets its own list, so an answer sent to the replaced callback can't be mistaken
  // for one from the new card.
  std::vector<bool> prima;
  pannelli->mostraProposta("Jitsi Meet", [&](bool si) { prima.push_back(si); });
  pannelli->mostraPropostaTraduzione(rispondi());
  ASSERT_TRUE(w());
  disegna(w());
  EXPECT_EQ(pannelli->tipoProposta(), "traduzione");
  clic(w(), "proposta.registra");
  EXPECT_TRUE(prima.empty());
  EXPECT_EQ(risposte, std::vector<bool>{true});
}

TEST_F(Proposta, WithoutTheRecorderPanelTheTranslationCardTakesTheTopRightCorner) {
  pannelli->mostraPropostaTraduzione(rispondi());
  ASSERT_TRUE(w());
  const QRect v = QGuiApplication::primaryScreen()->availableGeometry();
  // QRect::right() is the last pixel inside, hence the + 1. On an available area 1600 wide
  // starting at 0, right() is 1599 and the card, 340 wide with a margin of 12, starts at 1248.
  EXPECT_EQ(w()->position(), QPoint(v.right() + 1 - 340 - 12, v.top() + 8));
}

// Beside the panel: left of it with a gap of 8, else right of it, kept 4 inside the visible area.
TEST(PropostaAccanto, TheCardGoesLeftOfTheAnchorElseRightOfItInsideTheScreen) {
  const QRect schermo(0, 0, 1600, 1000);
  struct Caso {
    QRectF ancora;
    QPoint atteso;
  };
  // The left side needs 340 + 8 + 4 = 352 before the anchor: at 352 the card starts at 4, at 351
  // it would start at 3 and so goes right, to 659. In the last row the right side would begin at
  // 1508 and end at 1848, beyond 1600, so it is pulled back to 1256. The height always follows the
  // anchor's top.
  const Caso casi[] = {
      {QRectF(1200, 40, 380, 200), QPoint(1200 - 340 - 8, 40)},  // room on the left
      {QRectF(352, 40, 300, 200), QPoint(4, 40)},                // just enough room: 4 inside
      {QRectF(351, 40, 300, 200), QPoint(351 + 300 + 8, 40)},    // one short: on the right
      {QRectF(100, 10, 1400, 200), QPoint(1600 - 340 - 4, 10)},  // no room either side: kept inside
  };
  for (const auto& c : casi)
    EXPECT_EQ(PannelliRiunioni::accanto(c.ancora, schermo, QSize(340, 96)), c.atteso) << c.ancora.left();
}


// Discarding cannot be undone: Scarta stays marked destructive, but the box
// opens on Annulla and Return there keeps the recording; a click on Scarta discards.
TEST(DomandaScarto, OpensOnAnnullaSoReturnKeepsTheRecording) {
  prova_app::applicazione("offscreen");
  int scarti = 0;
  // A QPointer turns null if the box deletes itself on closing, which the wait further down allows
  // for.
  QPointer<QMessageBox> domanda = PannelliRiunioni::domandaScarto([&] { ++scarti; });
  domanda->open();
  domanda->activateWindow();
  QCoreApplication::processEvents();
  QPushButton* scarta = nullptr;
  QPushButton* annulla = nullptr;
  for (auto* b : domanda->buttons()) {
    auto* p = qobject_cast<QPushButton*>(b);
    // The buttons are told apart by their visible text, so a changed label ends the test at the
    // assertion below.
    if (b->text() == "Scarta") scarta = p;
    if (b->text() == "Annulla") annulla = p;
  }
  ASSERT_TRUE(scarta && annulla);
  EXPECT_EQ(domanda->buttonRole(scarta), QMessageBox::DestructiveRole);
  EXPECT_EQ(domanda->defaultButton(), annulla);
  EXPECT_EQ(domanda->escapeButton(), annulla);
  EXPECT_TRUE(annulla->hasFocus());
  EXPECT_FALSE(scarta->isDefault());
  // The key goes to whichever widget has the focus, with the box as fallback, so the test goes
  // through the real handling of Return and not through a direct click.
  QTest::keyClick(domanda->focusWidget() ? domanda->focusWidget() : domanda.data(), Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_EQ(scarti, 0);
  // Either outcome counts as closed: the box is gone or merely hidden.
  ASSERT_TRUE(prova_app::attendi([&] { return domanda.isNull() || !domanda->isVisible(); }));

  // A fresh box, because the first was used up by Return. The counter is shared and still 0, so
  // the final 1 comes from this click alone.
  QPointer<QMessageBox> seconda = PannelliRiunioni::domandaScarto([&] { ++scarti; });
  seconda->open();
  QCoreApplication::processEvents();
  for (auto* b : seconda->buttons())
    if (b->text() == "Scarta") qobject_cast<QPushButton*>(b)->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(scarti, 1);
}

}  // namespace
