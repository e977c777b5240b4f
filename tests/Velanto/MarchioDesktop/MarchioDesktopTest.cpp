// The brand's colours in light and dark as the desktop asks through its portal
// (a portal of the test on the harness's private session bus), and the logo and
// the key cap drawn on the harness's X server in both, kept as PNGs.
#include <gtest/gtest.h>

#include <QDBusVariant>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Harness.hpp"
#include "Velanto/ApplicazioneProva.hpp"
#include "Velanto/Marchio/Aspetto.hpp"
#include "Velanto/Marchio/Marchio.hpp"
#include "Velanto/ModuloQml.hpp"
#include "Velanto/ServizioDBusProva.hpp"
#include "FinestraAssestata.hpp"

namespace {

const char* const kIntrospezione =
    "<interface name=\"org.freedesktop.portal.Settings\">"
    "<method name=\"Read\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
    "<arg type=\"v\" direction=\"out\"/></method>"
    "<signal name=\"SettingChanged\"><arg type=\"s\"/><arg type=\"s\"/><arg type=\"v\"/></signal>"
    "</interface>";

// The desktop's settings portal: only the colour-scheme preference, which the
// test changes as a user would in the desktop's settings.
struct Portale {
  prova_dbus::ServizioProva servizio{"org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                     "org.freedesktop.portal.Settings", kIntrospezione};
  quint32 schema = 1;
  int letture = 0;
  Portale() {
    servizio.metodo("Read", [this](const QVariantList& a) -> QVariantList {
      ++letture;
      if (a.size() != 2 || a[0] != "org.freedesktop.appearance" || a[1] != "color-scheme") return {};
      // As the portal's first version answers: the value in a variant in a variant.
      return {QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(schema))))};
    });
  }
  void cambia(const QString& chiave, quint32 valore) {
    if (chiave == "color-scheme") schema = valore;
    ASSERT_TRUE(servizio.segnale(
        "SettingChanged", {QString("org.freedesktop.appearance"), chiave, QVariant::fromValue(QDBusVariant(valore))}));
  }
};

// Made before anything asks the desktop's appearance: the process follows it from then on.
Portale& portale() {
  static auto* p = new Portale;
  return *p;
}

std::filesystem::path cartellaArtefatti() { return std::filesystem::path(VELANTO_ARTEFATTI) / "marchio"; }

struct MarchioDesktop : ::testing::Test {
  void SetUp() override {
    VELANTO_SOLO_NEL_HARNESS();
    prova_app::applicazione("xcb");
    static const bool pubblicato = portale().servizio.pubblica();
    ASSERT_TRUE(pubblicato) << "the test's portal did not take its name on the session bus";
    motore = std::make_unique<QQmlEngine>();
    velanto::preparaMotore(*motore);
  }
  // A QML object of the module's types; null with the errors printed.
  std::unique_ptr<QObject> crea(const QByteArray& qml) {
    QQmlComponent c(motore.get());
    c.setData("import QtQuick\nimport Velanto\n" + qml, QUrl("qrc:/prova/Prova.qml"));
    std::unique_ptr<QObject> o(c.create());
    EXPECT_TRUE(o) << c.errorString().toStdString();
    return o;
  }
  bool scuro(bool atteso) {
    // Bounded generously for a loaded machine: it returns as soon as the switch arrives.
    return prova_app::attendi([&] { return velanto::Aspetto::desktop().scuro() == atteso; }, 30000);
  }
  std::unique_ptr<QQmlEngine> motore;
};

struct Colore {
  const char* nome;
  const char* chiaro;
  const char* scuro;
};
// Every name the views use, aliases included, each in both appearances.
const Colore kColori[] = {
    {"blu", "#2b4bff", "#2b4bff"},           {"bluMarchio", "#2b4bff", "#2b4bff"},
    {"bluNotte", "#1c33c4", "#1c33c4"},      {"bluMarchioScuro", "#1c33c4", "#1c33c4"},
    {"corallo", "#ff6b4a", "#ff6b4a"},       {"arancio", "#ff6b4a", "#ff6b4a"},
    {"fondo", "#f6f4ef", "#14161c"},         {"sfondo", "#f6f4ef", "#14161c"},
    {"sfondoMarchio", "#f6f4ef", "#14161c"}, {"superficie", "#ffffff", "#202128"},
    {"coloreScheda", "#ffffff", "#202128"},  {"sfondoScheda", "#ffffff", "#202128"},
    {"bordo", "#e7e3da", "#33353d"},         {"coloreBordo", "#e7e3da", "#33353d"},
    {"linea", "#e7e3da", "#33353d"},         {"pannello", "#191b22", "#30323c"},
};

TEST_F(MarchioDesktop, ColoursFollowTheDesktopsLightOrDarkPreference) {
  // Bound as a view binds them, so a switch must reach the bindings too.
  auto o = crea(
      "QtObject { readonly property QtObject m: Marchio; property color fondo: Marchio.fondo;"
      " property color scheda: Marchio.superficie }");
  ASSERT_TRUE(o);
  auto* m = o->property("m").value<QObject*>();
  ASSERT_NE(m, nullptr);
  auto confronta = [&](bool buio) {
    for (const auto& c : kColori) {
      const auto letto = m->property(c.nome).value<QColor>();
      EXPECT_EQ(letto.name(), buio ? c.scuro : c.chiaro) << c.nome << (buio ? " (scuro)" : " (chiaro)");
      EXPECT_EQ(letto.alpha(), 255) << c.nome;
    }
    EXPECT_EQ(o->property("fondo").value<QColor>().name(), buio ? "#14161c" : "#f6f4ef");
    EXPECT_EQ(o->property("scheda").value<QColor>().name(), buio ? "#202128" : "#ffffff");
    EXPECT_EQ(m->property("scuro").toBool(), buio);
  };
  // The portal's answer at start: dark.
  ASSERT_TRUE(scuro(true));
  EXPECT_GE(portale().letture, 1);
  confronta(true);

  // The user's later switches, one after another; "no preference" is light.
  struct Passo {
    quint32 schema;
    bool scuro;
  };
  for (const auto p : {Passo{0, false}, Passo{1, true}, Passo{2, false}, Passo{1, true}, Passo{7, false}}) {
    portale().cambia("color-scheme", p.schema);
    ASSERT_TRUE(scuro(p.scuro)) << p.schema;
    confronta(p.scuro);
  }
  // Another setting of the same portal changes nothing; a later switch still arrives.
  portale().cambia("contrast", 1);
  portale().cambia("color-scheme", 1);
  ASSERT_TRUE(scuro(true));
  confronta(true);
}

TEST(AspettoDesktop, ThePortalsValuesAndThePaletteWithoutIt) {
  struct Caso {
    std::optional<quint32> schema;
    QColor finestra;
    bool scuro;
  };
  const Caso casi[] = {
      {1, QColor("#ffffff"), true},
      {0, QColor("#000000"), false},
      {2, QColor("#000000"), false},
      {5, QColor("#000000"), false},
      {std::nullopt, QColor("#202020"), true},
      {std::nullopt, QColor("#efefef"), false},
      {std::nullopt, QColor(), false},
  };
  for (const auto& c : casi)
    EXPECT_EQ(velanto::Aspetto::scuroDa(c.schema, c.finestra), c.scuro)
        << (c.schema ? std::to_string(*c.schema) : "nessuno") << " " << c.finestra.name().toStdString();
}

TEST_F(MarchioDesktop, TheLogoAndTheKeyCapInLightAndDark) {
  auto o = crea(
      "Window { width: 360; height: 200; visible: true; title: \"Marchio\"; color: Marchio.sfondo\n"
      "  Column { x: 16; y: 16; spacing: 16\n"
      "    LogoVelanto { objectName: \"piccolo\"; lato: 24 }\n"
      "    LogoVelanto { objectName: \"grande\"; lato: 48 } }\n"
      // At whole pixels: its hairline falls on one row of pixels.
      "  TastoScorciatoia { objectName: \"tasto\"; x: 220; y: 24; testo: \"Ctrl+Alt+1\" } }");
  ASSERT_TRUE(o);
  auto* w = qobject_cast<QQuickWindow*>(o.get());
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(prova_qt::esposta(w));
  auto trova = [&](const char* nome, QQuickItem* in = nullptr) {
    return in ? in->findChild<QQuickItem*>(nome) : w->findChild<QQuickItem*>(nome);
  };

  // Every size of the logo follows its side.
  for (const double lato : {24.0, 48.0}) {
    auto* logo = trova(lato == 24 ? "piccolo" : "grande");
    ASSERT_NE(logo, nullptr);
    auto* immagine = trova("logo.immagine", logo);
    auto* parola = trova("logo.parola", logo);
    ASSERT_TRUE(immagine && parola);
    EXPECT_EQ(immagine->size(), QSizeF(lato, lato));
    EXPECT_DOUBLE_EQ(logo->property("spacing").toDouble(), 0.4 * lato);
    EXPECT_DOUBLE_EQ(parola->x() - immagine->width(), 0.4 * lato);
    const auto f = parola->property("font").value<QFont>();
    EXPECT_EQ(f.pixelSize(), qRound(0.78 * lato));
    // Fonts keep letter spacing in 64ths of a pixel.
    EXPECT_NEAR(f.letterSpacing(), -0.025 * lato, 1.0 / 64);
    EXPECT_EQ(f.weight(), QFont::DemiBold);
    EXPECT_EQ(f.family(), velanto::Marchio::famigliaTitoli());
    EXPECT_EQ(parola->property("text").toString(), "Velanto");
    // Centred on one line.
    EXPECT_NEAR(immagine->y() + immagine->height() / 2, parola->y() + parola->height() / 2, 0.5);
  }
  auto* tasto = trova("tasto");
  ASSERT_NE(tasto, nullptr);
  auto* testo = trova("tasto.testo", tasto);
  ASSERT_NE(testo, nullptr);
  EXPECT_EQ(testo->property("text").toString(), "Ctrl+Alt+1");
  EXPECT_EQ(testo->property("font").value<QFont>().pixelSize(), 12);
  EXPECT_EQ(testo->property("font").value<QFont>().family(), velanto::Marchio::famigliaMono());
  EXPECT_DOUBLE_EQ(tasto->width(), testo->width() + 14);
  EXPECT_DOUBLE_EQ(tasto->height(), testo->height() + 4);
  EXPECT_DOUBLE_EQ(tasto->property("radius").toDouble(), 6);

  const auto cartella = cartellaArtefatti();
  std::filesystem::create_directories(cartella);
  // Drawn in each appearance: the key cap's fill and hairline are the brand's.
  for (const bool buio : {false, true}) {
    portale().cambia("color-scheme", buio ? 1 : 2);
    ASSERT_TRUE(scuro(buio));
    QImage foto;
    const auto dentro = tasto->mapToScene(QPointF(3, tasto->height() / 2)).toPoint();
    const auto bordo = tasto->mapToScene(QPointF(tasto->width() / 2, 0)).toPoint();
    ASSERT_TRUE(prova_app::attendi(
        [&] {
          foto = w->grabWindow();
          return !foto.isNull() && foto.pixelColor(dentro) == velanto::Marchio::fondo(buio) &&
                 foto.pixelColor(bordo) == velanto::Marchio::bordo(buio);
        },
        30000))
        << (buio ? "scuro: " : "chiaro: ") << foto.pixelColor(dentro).name().toStdString() << " "
        << foto.pixelColor(bordo).name().toStdString();
    // The logo's mark starts in the brand's blue at its top.
    auto* immagine = trova("logo.immagine", trova("grande"));
    const auto cima = immagine->mapToScene(QPointF(immagine->width() / 2, 1)).toPoint();
    const auto blu = foto.pixelColor(cima);
    EXPECT_LE(std::abs(blu.red() - 43) + std::abs(blu.green() - 75) + std::abs(blu.blue() - 255), 12)
        << blu.name().toStdString();
    const auto file = cartella / (buio ? "logo-tasto-scuro.png" : "logo-tasto-chiaro.png");
    ASSERT_TRUE(foto.save(QString::fromStdString(file.string())));
  }
}

}  // namespace
