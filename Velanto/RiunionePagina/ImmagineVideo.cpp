/*
 * Copies the frames of a video sink into an image of its own and paints the latest one. Each valid
 * frame goes through immagineDi, which wraps it directly when Qt has a matching image format and
 * converts the common 4:2:0 layouts by hand. The result replaces the kept picture and update()
 * schedules the paint.
 */
#include "Velanto/RiunionePagina/ImmagineVideo.hpp"

#include <QPainter>
#include <QVideoFrameFormat>

#include <algorithm>
#include <utility>
#include <QVideoFrame>

namespace velanto {

namespace {

// Planar or semi-planar 4:2:0 to RGB (BT.601, limited range) on the CPU: the
// module's own conversion starts a GL context, which upsets the player's pipeline.
QImage immagineDaYuv(const QVideoFrame& f, bool semiplanare, bool vPrima) {
  const int w = f.width(), h = f.height();
  QImage img(w, h, QImage::Format_RGB32);
  const uchar* y0 = f.bits(0);
  const uchar* u0 = f.bits(1);
  // In the semi-planar layout both chroma samples alternate in plane 1, hence the offset of one
  // byte and the step of two.
  const uchar* v0 = semiplanare ? f.bits(1) + 1 : f.bits(2);
  if (vPrima) std::swap(u0, v0);
  const int ly = f.bytesPerLine(0), lu = f.bytesPerLine(1), lv = semiplanare ? lu : f.bytesPerLine(2);
  const int passo = semiplanare ? 2 : 1;
  for (int r = 0; r < h; ++r) {
    auto* riga = reinterpret_cast<QRgb*>(img.scanLine(r));
    const uchar* y = y0 + r * ly;
    // One chroma sample serves a block of 2 by 2 pixels: columns 6 and 7 of rows 4 and 5 read
    // sample 3 of chroma row 2.
    const uchar* u = u0 + (r / 2) * lu;
    const uchar* v = v0 + (r / 2) * lv;
    for (int c = 0; c < w; ++c) {
      // The factors are scaled by 256 and 128 rounds. White, with y 235 and neutral chroma 128,
      // gives (298 * 219 + 128) >> 8 = 255.
      const int yy = 298 * (y[c] - 16), uu = u[(c / 2) * passo] - 128, vv = v[(c / 2) * passo] - 128;
      riga[c] = qRgb(std::clamp((yy + 409 * vv + 128) >> 8, 0, 255), std::clamp((yy - 100 * uu - 208 * vv + 128) >> 8, 0, 255),
                     std::clamp((yy + 516 * uu + 128) >> 8, 0, 255));
    }
  }
  return img;
}

QImage immagineDi(QVideoFrame f) {
  if (!f.map(QVideoFrame::ReadOnly)) return {};
  QImage img;
  const auto formato = f.pixelFormat();
  if (const auto fi = QVideoFrameFormat::imageFormatFromPixelFormat(formato); fi != QImage::Format_Invalid) {
    // The QImage built on the mapped plane does not own its bytes; copy() must come before
    // unmap().
    img = QImage(f.bits(0), f.width(), f.height(), f.bytesPerLine(0), fi).copy();
  } else if (formato == QVideoFrameFormat::Format_YUV420P || formato == QVideoFrameFormat::Format_YV12) {
    img = immagineDaYuv(f, false, formato == QVideoFrameFormat::Format_YV12);
  } else if (formato == QVideoFrameFormat::Format_NV12 || formato == QVideoFrameFormat::Format_NV21) {
    img = immagineDaYuv(f, true, formato == QVideoFrameFormat::Format_NV21);
  }
  f.unmap();
  return img;
}

}  // namespace

ImmagineVideo::ImmagineVideo(QQuickItem* genitore) : QQuickPaintedItem(genitore) {}

void ImmagineVideo::impostaSorgente(QVideoSink* s) {
  if (s == sorgente_) return;
  disconnect(fotogrammi_);
  sorgente_ = s;
  emit sorgenteCambiata();
  if (!s) return;
  fotogrammi_ = connect(s, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& f) {
    // Read before the picture is replaced, so the notice goes out for the first picture and not
    // for each frame.
    const bool prima = conImmagine();
    // An invalid frame (a stop) keeps the last picture.
    if (!f.isValid()) return;
    auto img = immagineDi(f);
    if (img.isNull()) return;
    immagine_ = std::move(img);
    if (prima != conImmagine()) emit immagineCambiata();
    update();
  });
}

void ImmagineVideo::paint(QPainter* p) {
  if (immagine_.isNull()) return;
  // A 1920x1080 picture in an 800x800 item becomes 800x450, with 175 left above and below.
  const QSizeF dentro = immagine_.size().scaled(size().toSize(), Qt::KeepAspectRatio);
  const QRectF r((width() - dentro.width()) / 2, (height() - dentro.height()) / 2, dentro.width(), dentro.height());
  p->setRenderHint(QPainter::SmoothPixmapTransform);
  p->drawImage(r, immagine_);
}

}  // namespace velanto
