#include "Velanto/Marchio/Marchio.hpp"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QSet>

#include "Fondamenta/Registro.hpp"
#include "Velanto/Marchio/Aspetto.hpp"

namespace velanto {
namespace {
const fondamenta::Registro registroMarchio("marchio");
}

QColor Marchio::fondo() { return fondo(Aspetto::scuroOra()); }
QColor Marchio::superficie() { return superficie(Aspetto::scuroOra()); }
QColor Marchio::bordo() { return bordo(Aspetto::scuroOra()); }
QColor Marchio::pannello() { return pannello(Aspetto::scuroOra()); }
QColor Marchio::testo() { return testo(Aspetto::scuroOra()); }
QColor Marchio::testoSecondario() { return testoSecondario(Aspetto::scuroOra()); }
bool Marchio::scuro() const { return Aspetto::scuroOra(); }

Marchio::Marchio(QObject* genitore) : QObject(genitore) {
  // The colours that follow the appearance are read again by every binding on a switch.
  connect(&Aspetto::desktop(), &Aspetto::cambiato, this, &Marchio::aspettoCambiato);
}

QStringList Marchio::caricaCaratteri() {
  QSet<QString> caricate;
  const QDir cartella(QStringLiteral(":/velanto/caratteri"));
  for (const auto& nome : cartella.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files)) {
    const int id = QFontDatabase::addApplicationFont(cartella.filePath(nome));
    if (id < 0) {
      registroMarchio.avviso("marchio: carattere {} non caricato", nome.toStdString());
      continue;
    }
    for (const auto& f : QFontDatabase::applicationFontFamilies(id)) caricate.insert(f);
  }
  QStringList mancanti;
  for (const auto& f : {famiglia(), famigliaTitoli(), famigliaMono(), famigliaIcone()})
    if (!caricate.contains(f)) mancanti << f;
  if (qGuiApp && caricate.contains(famiglia())) {
    QFont f(famiglia());
    f.setPixelSize(13);
    QGuiApplication::setFont(f);
  }
  return mancanti;
}

}  // namespace velanto
