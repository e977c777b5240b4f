#pragma once
// The picture of a video player drawn as an image: the views run on the software
// scene graph, which the multimedia module's own video item cannot draw into.
// The frames are read from `sorgente` (the sink of a hidden VideoOutput, which
// keeps the player's negotiation as the module expects); each is kept as an
// image and painted fitted inside the item, centred, its proportions kept.
#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QVideoSink>
#include <QtQml/qqmlregistration.h>

namespace velanto {

class ImmagineVideo : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVideoSink* sorgente READ sorgente WRITE impostaSorgente NOTIFY sorgenteCambiata)
  Q_PROPERTY(bool conImmagine READ conImmagine NOTIFY immagineCambiata)

 public:
  explicit ImmagineVideo(QQuickItem* genitore = nullptr);

  QVideoSink* sorgente() const { return sorgente_; }
  void impostaSorgente(QVideoSink* s);
  bool conImmagine() const { return !immagine_.isNull(); }
  void paint(QPainter* p) override;

 signals:
  void immagineCambiata();
  void sorgenteCambiata();

 private:
  QPointer<QVideoSink> sorgente_;
  QMetaObject::Connection fotogrammi_;
  QImage immagine_;
};

}  // namespace velanto
