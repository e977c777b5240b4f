// Windows open inside the work area of the harness's screen: one larger than the
// screen shrinks to it, a kept frame whose bottom fell past the edge comes back
// inside, and a window of the shared engine (Settings, the shell) is centred in it.
#include <QQmlContext>
#include <QQmlEngine>

#include <fstream>

#include "Fondamenta/Registro.hpp"
#include "Harness.hpp"
#include "Velanto/BancoHub.hpp"
#include "Velanto/ModuloQml.hpp"
#include "Velanto/RiunioniPannelliDesktop/Gestore.hpp"

using namespace banco_hub;

namespace {

struct AreaLavoroDesktop : ::testing::Test {
  void SetUp() override { VELANTO_SOLO_NEL_HARNESS(); }
  QUrl fileQml(Banco& b, const std::string& nome, const std::string& testo) {
    std::filesystem::create_directories(b.dir);
    const auto p = b.dir / nome;
    std::ofstream(p) << testo;
    return QUrl::fromLocalFile(QString::fromStdString(p.string()));
  }
  static QRect area() { return QGuiApplication::primaryScreen()->availableGeometry(); }
  static std::string descrivi(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "×" +
           std::to_string(r.height());
  }
};

TEST_F(AreaLavoroDesktop, AWindowLargerThanTheScreenOrKeptPastItsEdgeOpensInsideTheWorkArea) {
  Banco b("xcb");
  const auto qml = fileQml(b, "Prova.qml", "import QtQuick\nWindow { title: \"prova\" }\n");
  const QRect a = area();
  b.finestre->registra("grande", {.qml = qml,
                                  .dimensione = {a.width() + 300, a.height() + 200},
                                  .minima = {a.width() + 100, a.height() + 100}});
  auto* f = b.apri("grande");
  ASSERT_TRUE(f);
  EXPECT_TRUE(a.contains(f->frameGeometry())) << descrivi(f->frameGeometry()) << " in " << descrivi(a);
  b.finestre->chiudi("grande");

  // As the main window came back at y 335 with its 680 pixels on a 1000-pixel screen.
  const int y = a.y() + a.height() - 200;
  b.difetti.imposta({"finestra.bassa", nullptr},
                    nlohmann::json{{"x", a.x() + 100}, {"y", y}, {"larghezza", 600}, {"altezza", 500}});
  b.finestre->registra("bassa", {.qml = qml, .dimensione = {600, 500}, .ricordaCornice = true});
  f = b.apri("bassa");
  ASSERT_TRUE(f);
  EXPECT_TRUE(a.contains(f->frameGeometry())) << descrivi(f->frameGeometry()) << " in " << descrivi(a);
  EXPECT_EQ(f->size(), QSize(600, 500)) << "it fits: only moved";
  EXPECT_EQ(f->x(), a.x() + 100) << "only moved up";
  b.finestre->chiudi("bassa");
}

TEST_F(AreaLavoroDesktop, AWindowOfTheSharedEngineOpensCentredInsideTheWorkArea) {
  Banco b("xcb");
  const QRect a = area();
  const auto qml = fileQml(b, "Alta.qml",
                           "import QtQuick\nWindow { title: \"alta\"; width: 640; height: " +
                               std::to_string(a.height() + 300) + " }\n");
  velanto::FinestraNelMotore finestra;
  const fondamenta::Registro registro("prova");
  auto* f = finestra.crea(qml.toString(), {}, registro, "la finestra di prova");
  ASSERT_TRUE(f);
  f->show();
  ASSERT_TRUE(prova_qt::esposta(f));
  b.disegna(f);
  EXPECT_TRUE(a.contains(f->frameGeometry())) << descrivi(f->frameGeometry()) << " in " << descrivi(a);
  EXPECT_EQ(f->width(), 640);
  EXPECT_NEAR(f->frameGeometry().center().x(), a.center().x(), 2);
}

// Under a real window manager the frame it draws is kept inside too: the title
// bar on the screen, the bottom above its edge.
TEST_F(AreaLavoroDesktop, UnderAWindowManagerTheDrawnFrameStaysInsideTheWorkArea) {
  prova_app::applicazione("xcb");
  prova_gestore::Gestore gestore(std::string(VELANTO_ARTEFATTI) + "/openbox");
  ASSERT_TRUE(gestore.pronto()) << "openbox non è partito";
  Banco b("xcb");
  const QRect a = area();
  const auto qml = fileQml(b, "Prova.qml", "import QtQuick\nWindow { title: \"prova\" }\n");
  b.difetti.imposta({"finestra.bassa", nullptr},
                    nlohmann::json{{"x", a.x() + 100}, {"y", a.y() + a.height() - 200}, {"larghezza", 600},
                                   {"altezza", 500}});
  b.finestre->registra("bassa", {.qml = qml, .dimensione = {600, 500}, .ricordaCornice = true});
  b.finestre->registra("grande", {.qml = qml, .dimensione = {a.width() + 300, a.height() + 200}});
  for (const char* id : {"grande", "bassa"}) {
    auto* f = b.apri(id);
    ASSERT_TRUE(f) << id;
    EXPECT_TRUE(prova_app::attendi([&] { return !f->frameMargins().isNull() && a.contains(f->frameGeometry()); }))
        << id << ": " << descrivi(f->frameGeometry()) << " in " << descrivi(a);
    b.finestre->chiudi(id);
  }
}

}  // namespace
