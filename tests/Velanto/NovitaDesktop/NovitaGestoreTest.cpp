// The what's-new window under a real window manager, which holds a window to
// the size limits it was mapped with: every note of a version can be read.
// Screenshots go under artefatti/novita.
#include <gtest/gtest.h>

#include <QApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "FineDelProgramma.hpp"
#include "FinestraAssestata.hpp"
#include "Velanto/Applicazione.hpp"
#include "Velanto/Avvio/FinestraNovita.hpp"
#include "tests/Velanto/NovitaProva.hpp"
#include "Velanto/RiunioniPannelliDesktop/Gestore.hpp"

namespace {

// Every note of the version is on screen inside the window, whole, once the
// text has wrapped, under a window manager that holds a window to the size
// limits it was mapped with; with more notes than the screen holds, the rest
// scroll in.
TEST(Novita, OgniNotaSiVedeONeScorre) {
  auto& qt = prova_app::applicazione("xcb");
  (void)qt;
  prova_gestore::Gestore gestore(std::string(VELANTO_ARTEFATTI) + "/openbox");
  ASSERT_TRUE(gestore.pronto()) << "openbox non è partito";
  const std::string molte = [] {
    std::string note;
    for (int i = 0; i < 40; ++i)
      note += std::string(note.empty() ? "" : ",") + "\"Nota " + std::to_string(i) +
              ": una riga lunga che va a capo nella finestra delle novità, con altre parole ancora.\"";
    return "{\"0.1.0\": {\"linux\": {\"it\": [" + note + "]}}}";
  }();
  struct Caso {
    const char* nome;
    std::optional<std::string> file;  // none: the built-in notes
    int note;
  };
  const Caso casi[] = {{"novita-0.1.0-tutte", std::nullopt, 3}, {"novita-molte-note", molte, 40}};
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    auto f = c.file ? std::make_unique<velanto::FinestraNovita>("0.1.0", "it", *c.file)
                    : std::make_unique<velanto::FinestraNovita>("0.1.0", "it");
    auto* w = f->mostra();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(prova_qt::esposta(w));
    const auto nota = [&](int i) {
      return prova_novita::elemento(w->contentItem(), "novita.nota." + QString::number(i));
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return nota(c.note - 1) != nullptr; }, prova_qt::kReteMs));
    EXPECT_EQ(w->width(), 480);
    EXPECT_LE(w->height(), w->screen()->availableGeometry().height());
    // Laid out with its wrapped text: each note, brought into view, lies whole inside the window.
    auto* scorre = prova_novita::elemento(w->contentItem(), "novita.scorre");
    if (c.note > 3) ASSERT_NE(scorre, nullptr) << "many notes scroll";
    for (int i = 0; i < c.note; ++i) {
      if (scorre) QMetaObject::invokeMethod(scorre, "mostraNota", Q_ARG(QVariant, i));
      // Read once the layout the move set off is polished and drawn.
      ASSERT_TRUE(prova_qt::assesta(w));
      const QRectF r = nota(i)->mapRectToItem(w->contentItem(), QRectF(0, 0, nota(i)->width(), nota(i)->height()));
      EXPECT_GE(r.top(), 0) << "nota " << i;
      EXPECT_LE(r.bottom(), w->height()) << "nota " << i << " fuori dalla finestra alta " << w->height();
    }
    // The short list needs no scrolling: the window is as tall as its notes.
    if (c.note == 3 && scorre) EXPECT_LE(scorre->property("contentHeight").toDouble(), scorre->height() + 0.5);
    if (scorre) scorre->setProperty("contentY", 0);
    // The picture once the scrolled-back view has been drawn.
    ASSERT_TRUE(prova_qt::assesta(w));
    prova_novita::foto(w, c.nome);
    w->close();
  }
}

}  // namespace
