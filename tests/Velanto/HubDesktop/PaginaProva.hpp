#pragma once
// One page of the main window in a window of its own on the harness's desktop,
// over real stores in a temporary folder: find by objectName, real clicks,
// waits on conditions, pictures kept as artefacts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FineDelProgramma.hpp"
#include "FinestraAssestata.hpp"
#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Harness.hpp"
#include "Velanto/Applicazione.hpp"
#include "Velanto/BordiPagina.hpp"
#include "Velanto/EsecutoreQt.hpp"
#include "Velanto/Hub/FinestraPagina.hpp"
#include "tests/Fondamenta/Basi/CartellaProvvisoria.hpp"

namespace prova_hub {

inline QApplication& applicazioneHub() {
  static int argc = 1;
  static char nome[] = "velanto-prova";
  static char* argv[] = {nome, nullptr};
  velanto::Applicazione::preparaQt();
  static auto* a = new QApplication(argc, argv);
  return *a;
}

inline std::filesystem::path artefattiHub() {
  std::filesystem::path d = VELANTO_ARTEFATTI;
  std::filesystem::create_directories(d);
  return d;
}

struct PaginaProva : ::testing::Test {
  prova_basi::CartellaProvvisoria base;
  std::filesystem::path dati = *base / "Velanto";
  std::unique_ptr<velanto::EsecutoreQt> principale;
  std::unique_ptr<velanto::FinestraPagina> pagina;
  QQuickWindow* w = nullptr;

  void SetUp() override {
    VELANTO_SOLO_NEL_HARNESS();
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    applicazioneHub();
    principale = std::make_unique<velanto::EsecutoreQt>();
    fondamenta::installaPrincipale(principale.get());
  }
  void TearDown() override {
    pagina.reset();
    fondamenta::installaPrincipale(nullptr);
  }

  void apri(const QString& file, QObject* vista, QSize dimensione = {720, 600}) {
    pagina = std::make_unique<velanto::FinestraPagina>(file, vista, QStringLiteral("Velanto"), dimensione);
    w = pagina->mostra();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(prova_qt::esposta(w));
  }

  QQuickItem* trova(const QString& nome) { return cerca(w->contentItem(), nome); }
  static QQuickItem* cerca(QQuickItem* i, const QString& nome) {
    if (i->objectName() == nome) return i;
    for (auto* c : i->childItems())
      if (auto* r = cerca(c, nome)) return r;
    return nullptr;
  }
  // Visible for real: every ancestor visible, some opacity, inside the window.
  bool mostrato(const QString& nome) {
    auto* i = trova(nome);
    if (!i) return false;
    for (auto* p = i; p; p = p->parentItem())
      if (!p->isVisible() || p->opacity() <= 0) return false;
    const auto r = i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
    return r.intersects(QRectF(0, 0, w->width(), w->height()));
  }
  QString testo(const QString& nome) {
    auto* i = trova(nome);
    return i ? i->property("text").toString() : QString();
  }
  bool abilitato(const QString& nome) {
    auto* i = trova(nome);
    return i && i->isEnabled();
  }
  // A real click at the centre: disabled, hidden and covered controls miss it.
  void clic(const QString& nome) {
    ASSERT_TRUE(prova_qt::assesta(w));  // laid out after the last change
    auto* i = trova(nome);
    ASSERT_NE(i, nullptr) << nome.toStdString();
    const auto c = i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint();
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, c);
    QTest::mouseMove(w, QPoint(w->width() - 2, w->height() - 2));  // no tooltip left over the page
  }
  template <class F>
  bool aspetta(F condizione, int ms = prova_qt::kReteMs) {
    return QTest::qWaitFor(condizione, ms);
  }
  // The page at the room the hub gives its pages at the hub's default and
  // smallest window sizes: nothing of it leaves the page or is cut; a picture of each.
  // The window keeps its size after.
  void allaMisuraDelHub(const std::string& nome) {
    const QSize prima = w->size();
    for (const auto& [m, quale] : std::vector<std::pair<QSize, std::string>>{{{769, 634}, "predefinita"},
                                                                            {{609, 514}, "minima"}}) {
      SCOPED_TRACE(nome + " " + quale);
      const QSize misura = m;
      w->resize(misura);
      ASSERT_TRUE(aspetta([&] { return w->size() == misura; })) << nome;
      ASSERT_TRUE(prova_qt::assesta(w));
      for (const auto& t : prova_bordi::tagliati(w->contentItem())) ADD_FAILURE() << t;
      foto(nome + "-" + quale);
    }
    w->resize(prima);
    ASSERT_TRUE(aspetta([&] { return w->size() == prima; })) << nome;
    ASSERT_TRUE(prova_qt::assesta(w));
  }
  void foto(const std::string& nome) {
    ASSERT_TRUE(prova_qt::assesta(w));
    const auto immagine = w->grabWindow();
    ASSERT_FALSE(immagine.isNull());
    ASSERT_TRUE(immagine.save(QString::fromStdString((artefattiHub() / (nome + ".png")).string())));
  }
};

}  // namespace prova_hub
