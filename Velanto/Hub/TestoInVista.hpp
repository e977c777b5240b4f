#pragma once
// Draws the part of a text edit's text that is in view, in place of the text
// edit's own drawing. Qt Quick 6.4's text edit makes scene-graph nodes for every
// glyph of its text, however little of it shows, and the software renderer walks
// them all at every frame: a 10 MB note took about a gigabyte and held the
// window a quarter of a second at each blink of the caret. Declared inside the
// text edit (its `campo`) over the part of it that shows; the text edit still
// lays out, edits, selects, takes the input method and answers accessibility,
// and only the blocks under this item are drawn, with the selection and the
// caret, whatever the length of the text.
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickPaintedItem>

class QTextDocument;

namespace velanto {

class TestoInVista : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* campo READ campo WRITE impostaCampo NOTIFY campoCambiato)

 public:
  explicit TestoInVista(QQuickItem* genitore = nullptr);

  QQuickItem* campo() const { return campo_; }
  void impostaCampo(QQuickItem* campo);
  void paint(QPainter* pittore) override;

  // Whether `campo` is drawn by one of these: it keeps any length responsive.
  static bool disegna(const QObject* campo);

 signals:
  void campoCambiato();

 protected:
  void componentComplete() override;
  void geometryChange(const QRectF& nuova, const QRectF& vecchia) override;

 private slots:
  void ridisegna();
  void cursoreMosso();
  void lampeggia();

 private:
  QTextDocument* documento() const;
  void spegniDisegnoDelCampo();
  void seguiDocumento();

  QPointer<QQuickItem> campo_;
  QPointer<QTextDocument> documento_;
  QTimer lampeggio_;
  bool cursoreAcceso_ = true;
  // The caret as the field last said, in its coordinates: asked again only when
  // it moves (the field finds it anew in the line's whole layout each time).
  QRectF cursore_;
};

}  // namespace velanto
