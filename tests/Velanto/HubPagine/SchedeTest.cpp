// The tab strips of the hub's pages as drawn: the chosen tab carries the
// accent, the others have the ordinary button's ground, and every label reads
// against the ground it is drawn on; a click moves the accent along.
#include <QImage>

#include "Nucleo/Glossario/FileGlossario.hpp"
#include "Velanto/BancoHub.hpp"
#include "Velanto/Hub/VistaGlossarioHub.hpp"
#include "Velanto/Marchio/Marchio.hpp"

using namespace banco_hub;

namespace {

// WCAG's contrast ratio of two colours.
double contrasto(const QColor& a, const QColor& b) {
  auto luce = [](const QColor& c) {
    auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
  };
  const double x = luce(a), y = luce(b);
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

struct Striscia {
  const char* sezione;
  std::vector<const char*> schede;
};

TEST(Schede, TheChosenTabCarriesTheAccentAndTheOthersTheButtonsGround) {
  Banco b{"offscreen"};
  b.contesto->registraVista("pagina:GlossarioHubVista.qml", [&b](QObject* genitore) -> QObject* {
    return new velanto::VistaGlossarioHub({.file = nucleo::GlossarioPersonale::file(b.dir)}, {.dati = b.dir}, genitore);
  });
  auto* w = b.apri("hub");
  ASSERT_TRUE(w);
  const Striscia strisce[] = {
      {"glossario", {"glossarioHub.tuoi", "glossarioHub.team"}},
      {"snippet", {"snippetHub.tuoi", "snippetHub.team"}},
      {"stili", {"stili.gruppo.0", "stili.gruppo.1", "stili.gruppo.2"}},
  };
  for (const auto& s : strisce) {
    b.hub->impostaSezione(s.sezione);
    b.disegna(w);
    for (const char* scelta : s.schede) {
      SCOPED_TRACE(std::string(s.sezione) + ", " + scelta + " chosen");
      clic(b, w, scelta);
      const QImage foto = w->grabWindow();
      for (const char* nome : s.schede) {
        SCOPED_TRACE(nome);
        auto* scheda = trova(w, nome);
        ASSERT_TRUE(mostrato(scheda));
        const bool scelto = std::string(nome) == scelta;
        ASSERT_EQ(scheda->property("checked").toBool(), scelto);
        // The ground at a corner, away from the label and the accent's line.
        const auto r = scheda->mapRectToScene(QRectF(0, 0, scheda->width(), scheda->height())).toRect();
        const QColor fondo = foto.pixelColor(r.left() + 3, r.top() + 3);
        if (scelto) {
          EXPECT_GT(fondo.red() - fondo.blue(), 15) << fondo.name().toStdString() << " is not tinted with the accent";
          EXPECT_EQ(foto.pixelColor(r.center().x(), r.bottom()).name().toStdString(), velanto::Marchio::corallo().name().toStdString());
        } else {
          const auto bottone = scheda->property("palette").value<QObject*>()->property("button").value<QColor>();
          EXPECT_EQ(fondo.name().toStdString(), bottone.name().toStdString());
        }
        auto* etichetta = scheda->property("contentItem").value<QQuickItem*>();
        ASSERT_TRUE(etichetta);
        EXPECT_GE(contrasto(etichetta->property("color").value<QColor>(), fondo), 4.5) << fondo.name().toStdString();
      }
    }
  }
}

}  // namespace
