#pragma once
// The brand and theme for every view: colours, font families and text styles.
// Views name colours and families only through it. The pill is always dark.
#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velanto {

class Marchio : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

  // The brand's colours. The fixed ones; the aliases name one value each.
  Q_PROPERTY(QColor blu READ blu CONSTANT)
  Q_PROPERTY(QColor bluMarchio READ blu CONSTANT)
  Q_PROPERTY(QColor bluNotte READ bluNotte CONSTANT)
  Q_PROPERTY(QColor bluMarchioScuro READ bluNotte CONSTANT)
  Q_PROPERTY(QColor corallo READ corallo CONSTANT)
  Q_PROPERTY(QColor arancio READ corallo CONSTANT)
  // Those that follow the desktop's light or dark appearance.
  Q_PROPERTY(QColor fondo READ fondo NOTIFY aspettoCambiato)
  Q_PROPERTY(QColor sfondo READ fondo NOTIFY aspettoCambiato)
  Q_PROPERTY(QColor sfondoMarchio READ fondo NOTIFY aspettoCambiato)
  Q_PROPERTY(QColor superficie READ superficie NOTIFY aspettoCambiato)
  Q_PROPERTY(QColor coloreScheda READ superficie NOTIFY aspettoCambiato)
  Q_PROPERTY(QColor sfondoScheda READ superficie NOTIFY aspettoCambiato)
  Q_PROPERTY(QColor bordo READ bordo NOTIFY aspettoCambiato)
  Q_PROPERTY(QColor coloreBordo READ bordo NOTIFY aspettoCambiato)
  Q_PROPERTY(QColor linea READ bordo NOTIFY aspettoCambiato)
  Q_PROPERTY(QColor pannello READ pannello NOTIFY aspettoCambiato)
  Q_PROPERTY(bool scuro READ scuro NOTIFY aspettoCambiato)

  // The pill's own tints (it is dark on every desktop).
  Q_PROPERTY(QColor coloreFondo READ coloreFondo CONSTANT)
  Q_PROPERTY(QColor coloreAccento READ corallo CONSTANT)
  Q_PROPERTY(QColor coloreErrore READ coloreErrore CONSTANT)

  // Text on the grounds above, and the success and error colours.
  Q_PROPERTY(QColor testo READ testo NOTIFY aspettoCambiato)
  Q_PROPERTY(QColor testoSecondario READ testoSecondario NOTIFY aspettoCambiato)
  Q_PROPERTY(QColor verde READ verde CONSTANT)
  Q_PROPERTY(QColor rosso READ rosso CONSTANT)

  // Families.
  Q_PROPERTY(QString famiglia READ famiglia CONSTANT)
  Q_PROPERTY(QString famigliaTitoli READ famigliaTitoli CONSTANT)
  Q_PROPERTY(QString famigliaMono READ famigliaMono CONSTANT)
  Q_PROPERTY(QString famigliaIcone READ famigliaIcone CONSTANT)

  // Text styles in pixels (1 design point = 1 pixel).
  Q_PROPERTY(int largeTitle MEMBER largeTitle_ CONSTANT)
  Q_PROPERTY(int title MEMBER title_ CONSTANT)
  Q_PROPERTY(int title2 MEMBER title2_ CONSTANT)
  Q_PROPERTY(int title3 MEMBER title3_ CONSTANT)
  Q_PROPERTY(int headline MEMBER headline_ CONSTANT)
  Q_PROPERTY(int body MEMBER body_ CONSTANT)
  Q_PROPERTY(int callout MEMBER callout_ CONSTANT)
  Q_PROPERTY(int subheadline MEMBER subheadline_ CONSTANT)
  Q_PROPERTY(int footnote MEMBER footnote_ CONSTANT)
  Q_PROPERTY(int caption MEMBER caption_ CONSTANT)
  Q_PROPERTY(int caption2 MEMBER caption2_ CONSTANT)

 public:
  explicit Marchio(QObject* genitore = nullptr);

  static QColor blu() { return QColor(43, 75, 255); }
  static QColor bluNotte() { return QColor(28, 51, 196); }
  static QColor corallo() { return QColor(255, 107, 74); }
  // Without an argument, in the desktop's appearance now (see Aspetto).
  static QColor fondo(bool scuro) { return scuro ? QColor(20, 22, 28) : QColor(246, 244, 239); }
  static QColor fondo();
  static QColor sfondo() { return fondo(); }
  static QColor superficie(bool scuro) { return scuro ? QColor(32, 33, 40) : QColor(255, 255, 255); }
  static QColor superficie();
  static QColor bordo(bool scuro) { return scuro ? QColor(51, 53, 61) : QColor(231, 227, 218); }
  static QColor bordo();
  // Dark in both appearances: the floating meeting recorder's fill.
  static QColor pannello(bool scuro) { return scuro ? QColor(48, 50, 60) : QColor(25, 27, 34); }
  static QColor pannello();
  static QColor testo(bool scuro) { return scuro ? QColor(245, 245, 247) : QColor(29, 29, 31); }
  static QColor testo();
  static QColor testoSecondario(bool scuro) { return scuro ? QColor(152, 152, 157) : QColor(110, 110, 115); }
  static QColor testoSecondario();

  static QColor coloreFondo() { return QColor(25, 27, 34); }
  static QColor coloreErrore() { return QColor(217, 48, 37); }
  static QColor verde() { return QColor(46, 139, 87); }
  static QColor rosso() { return QColor(209, 53, 43); }

  bool scuro() const;

  static QString famiglia() { return QStringLiteral("Inter"); }
  static QString famigliaTitoli() { return QStringLiteral("Space Grotesk"); }
  static QString famigliaMono() { return QStringLiteral("Space Mono"); }
  static QString famigliaIcone() { return QStringLiteral("Material Icons"); }

  // Loads the fonts built into the resources and makes Inter the application font.
  // Returns the families that did not load (empty when all are there).
  static QStringList caricaCaratteri();

 signals:
  void aspettoCambiato();

 private:
  int largeTitle_ = 26, title_ = 22, title2_ = 17, title3_ = 15, headline_ = 13, body_ = 13, callout_ = 12,
      subheadline_ = 11, footnote_ = 10, caption_ = 10, caption2_ = 10;
};

}  // namespace velanto
