// The what's-new window on the harness's desktop: the built-in notes of a version,
// the line for a release without notes, and long notes wrapping in a fixed width.
#include <gtest/gtest.h>

#include <QApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <filesystem>

#include "FineDelProgramma.hpp"
#include "Velanto/Applicazione.hpp"
#include "Velanto/Avvio/FinestraNovita.hpp"
#include "tests/Velanto/NovitaProva.hpp"
#include "FinestraAssestata.hpp"

namespace {

TEST(Novita, NoteIncorporateDellaVersione) {
  static int argc = 1;
  static char nome[] = "velanto-prova";
  static char* argv[] = {nome, nullptr};
  if (!qApp) {
    velanto::Applicazione::preparaQt();
    new QApplication(argc, argv);
  }
  velanto::FinestraNovita f("0.1.0", "en");
  auto* w = f.mostra();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(prova_qt::esposta(w));
  ASSERT_TRUE(QTest::qWaitFor([&] { return prova_novita::elemento(w->contentItem(), "novita.nota.2") != nullptr; },
                              prova_qt::kReteMs));
  auto* radice = w->contentItem();
  EXPECT_EQ(prova_novita::elemento(radice, "novita.titolo")->property("text").toString(), "Le novità di Velanto 0.1.0");
  EXPECT_FALSE(prova_novita::elemento(radice, "novita.senzaNote")->isVisible());
  ASSERT_NE(prova_novita::elemento(radice, "novita.nota.2"), nullptr);  // Italian notes for an English interface
  EXPECT_EQ(w->width(), 480);
  // A long note wraps: its row is taller than one line.
  EXPECT_GT(prova_novita::elemento(radice, "novita.nota.1")->height(), 30);
  prova_novita::foto(w, "novita-0.1.0");
}

TEST(Novita, VersioneSenzaNote) {
  velanto::VistaNovita v("9.9.9", velanto::VistaNovita::fileIncorporato(), "it");
  EXPECT_TRUE(v.note().isEmpty());
  EXPECT_EQ(v.senzaNote(), "Questa versione sistema piccole cose.");
  velanto::VistaNovita senzaFile("0.1.0", "", "it");
  EXPECT_TRUE(senzaFile.note().isEmpty());
  velanto::VistaNovita conNote("0.1.0", velanto::VistaNovita::fileIncorporato(), "it");
  EXPECT_EQ(conNote.note().size(), 3);
  EXPECT_TRUE(conNote.senzaNote().isEmpty());
}

}  // namespace
