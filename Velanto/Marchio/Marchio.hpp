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

  // Brand colours; the aliases name one value each.
  Q_PROPERTY(QColor corallo READ corallo CONSTANT)
  Q_PROPERTY(QColor arancio READ corallo CONSTANT)
  // The pill's own tints.
  Q_PROPERTY(QColor coloreFondo READ coloreFondo CONSTANT)
  Q_PROPERTY(QColor coloreAccento READ corallo CONSTANT)
  Q_PROPERTY(QColor coloreErrore READ coloreErrore CONSTANT)

  // Window views: the form's grounds, text and the success and error colours (light).
  Q_PROPERTY(QColor sfondo READ sfondo CONSTANT)
  Q_PROPERTY(QColor superficie READ superficie CONSTANT)
  Q_PROPERTY(QColor bordo READ bordo CONSTANT)
  Q_PROPERTY(QColor testo READ testo CONSTANT)
  Q_PROPERTY(QColor testoSecondario READ testoSecondario CONSTANT)
  Q_PROPERTY(QColor verde READ verde CONSTANT)
  Q_PROPERTY(QColor rosso READ rosso CONSTANT)
  // The brand's blues (the hub's sign-in card); `blu` and `bluNotte` name the same two.
  Q_PROPERTY(QColor bluMarchio READ bluMarchio CONSTANT)
  Q_PROPERTY(QColor blu READ bluMarchio CONSTANT)
  Q_PROPERTY(QColor bluMarchioScuro READ bluMarchioScuro CONSTANT)
  Q_PROPERTY(QColor bluNotte READ bluMarchioScuro CONSTANT)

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
  explicit Marchio(QObject* genitore = nullptr) : QObject(genitore) {}

  static QColor corallo() { return QColor(255, 107, 74); }
  static QColor coloreFondo() { return QColor(25, 27, 34); }
  static QColor coloreErrore() { return QColor(217, 48, 37); }

  static QColor sfondo() { return QColor(245, 244, 241); }
  static QColor superficie() { return QColor(255, 255, 255); }
  static QColor bordo() { return QColor(222, 219, 212); }
  static QColor testo() { return QColor(29, 29, 31); }
  static QColor testoSecondario() { return QColor(110, 110, 115); }
  static QColor verde() { return QColor(46, 139, 87); }
  static QColor rosso() { return QColor(209, 53, 43); }
  static QColor bluMarchio() { return QColor(47, 107, 255); }
  static QColor bluMarchioScuro() { return QColor(27, 58, 140); }

  static QString famiglia() { return QStringLiteral("Inter"); }
  static QString famigliaTitoli() { return QStringLiteral("Space Grotesk"); }
  static QString famigliaMono() { return QStringLiteral("Space Mono"); }
  static QString famigliaIcone() { return QStringLiteral("Material Icons"); }

  // Loads the fonts built into the resources and makes Inter the application font.
  // Returns the families that did not load (empty when all are there).
  static QStringList caricaCaratteri();

 private:
  int largeTitle_ = 26, title_ = 22, title2_ = 17, title3_ = 15, headline_ = 13, body_ = 13, callout_ = 12,
      subheadline_ = 11, footnote_ = 10, caption_ = 10, caption2_ = 10;
};

}  // namespace velanto
