#include "Velanto/Marchio/Marchio.hpp"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QSet>

#include "Fondamenta/Registro.hpp"

namespace velanto {
namespace {
const fondamenta::Registro registroMarchio("marchio");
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
