#include "Velanto/Hub/TestoInVista.hpp"

#include <algorithm>

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QPainter>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtQuick/QQuickTextDocument>

namespace velanto {

namespace {

// The field's changes that change what is drawn here.
constexpr const char* kSegnaliCampo[] = {"cursorRectangleChanged", "selectionStartChanged", "selectionEndChanged",
                                         "colorChanged",           "selectionColorChanged", "selectedTextColorChanged",
                                         "topPaddingChanged",      "leftPaddingChanged",    "widthChanged",
                                         "cursorVisibleChanged"};

// Connects the signal of `da` named `nome` (whatever its arguments) to `slot`.
void collega(QObject* da, const char* nome, QObject* a, const char* slot) {
  const QMetaObject* m = da->metaObject();
  for (int i = 0; i < m->methodCount(); ++i) {
    const QMetaMethod s = m->method(i);
    if (s.methodType() == QMetaMethod::Signal && s.name() == nome) {
      QObject::connect(da, s, a, a->metaObject()->method(a->metaObject()->indexOfSlot(slot)));
      return;
    }
  }
}

}  // namespace

TestoInVista::TestoInVista(QQuickItem* genitore) : QQuickPaintedItem(genitore) {
  connect(&lampeggio_, &QTimer::timeout, this, &TestoInVista::lampeggia);
}

bool TestoInVista::disegna(const QObject* campo) {
  const auto* elemento = qobject_cast<const QQuickItem*>(campo);
  if (!elemento) return false;
  const auto figli = elemento->childItems();
  return std::any_of(figli.begin(), figli.end(), [&](QQuickItem* f) {
    auto* t = qobject_cast<TestoInVista*>(f);
    return t && t->campo() == elemento;
  });
}

void TestoInVista::impostaCampo(QQuickItem* campo) {
  if (campo == campo_) return;
  if (campo_) disconnect(campo_, nullptr, this, nullptr);
  campo_ = campo;
  if (campo_) {
    for (const char* s : kSegnaliCampo) collega(campo_, s, this, "ridisegna()");
    collega(campo_, "cursorRectangleChanged", this, "cursoreMosso()");
    collega(campo_, "cursorVisibleChanged", this, "cursoreMosso()");
    spegniDisegnoDelCampo();
  }
  seguiDocumento();
  emit campoCambiato();
  cursoreMosso();
}

void TestoInVista::componentComplete() {
  QQuickPaintedItem::componentComplete();
  spegniDisegnoDelCampo();
  seguiDocumento();
}

void TestoInVista::spegniDisegnoDelCampo() {
  // The field keeps laying out and editing its text; only its drawing stops.
  if (campo_ && (campo_->flags() & QQuickItem::ItemHasContents)) campo_->setFlag(QQuickItem::ItemHasContents, false);
}

QTextDocument* TestoInVista::documento() const {
  if (!campo_) return nullptr;
  auto* d = campo_->property("textDocument").value<QQuickTextDocument*>();
  return d ? d->textDocument() : nullptr;
}

void TestoInVista::seguiDocumento() {
  QTextDocument* d = documento();
  if (d == documento_) return;
  if (documento_) {
    disconnect(documento_, nullptr, this, nullptr);
    if (auto* l = documento_->documentLayout()) disconnect(l, nullptr, this, nullptr);
  }
  documento_ = d;
  if (!d) return;
  // The layout tells what it laid out anew; the text edit lays out at once.
  if (auto* l = d->documentLayout()) {
    connect(l, &QAbstractTextDocumentLayout::update, this, &TestoInVista::ridisegna);
    connect(l, &QAbstractTextDocumentLayout::updateBlock, this, &TestoInVista::ridisegna);
    connect(l, &QAbstractTextDocumentLayout::documentSizeChanged, this, &TestoInVista::ridisegna);
  }
  connect(d, &QTextDocument::contentsChanged, this, &TestoInVista::ridisegna);
}

void TestoInVista::geometryChange(const QRectF& nuova, const QRectF& vecchia) {
  QQuickPaintedItem::geometryChange(nuova, vecchia);
  // Moved over another part of the field: that part is drawn.
  if (nuova != vecchia) update();
}

void TestoInVista::ridisegna() {
  spegniDisegnoDelCampo();
  seguiDocumento();
  update();
}

void TestoInVista::cursoreMosso() {
  // As the text edit's own caret: lit at each move, blinking while the field
  // shows it (a flash time of 0 keeps it lit).
  cursoreAcceso_ = true;
  cursore_ = campo_ ? campo_->property("cursorRectangle").toRectF() : QRectF();
  const int periodo = QGuiApplication::styleHints()->cursorFlashTime() / 2;
  if (campo_ && campo_->property("cursorVisible").toBool() && periodo > 0)
    lampeggio_.start(periodo);
  else
    lampeggio_.stop();
  update();
}

void TestoInVista::lampeggia() {
  cursoreAcceso_ = !cursoreAcceso_;
  update();
}

void TestoInVista::paint(QPainter* pittore) {
  QTextDocument* doc = documento();
  if (!doc || !campo_ || !doc->documentLayout()) return;
  QAbstractTextDocumentLayout* impaginazione = doc->documentLayout();
  // The text edit draws its document at its paddings; this item's rectangle in
  // the document's coordinates.
  const QPointF qui = mapToItem(campo_, QPointF(0, 0));
  const QPointF origine(campo_->property("leftPadding").toReal(), campo_->property("topPadding").toReal());
  const QRectF vista(qui - origine, size());

  // The first block reaching into view, found by halves: a long text is never walked.
  int da = 0, a = doc->blockCount() - 1;
  while (da < a) {
    const int m = da + (a - da) / 2;
    if (impaginazione->blockBoundingRect(doc->findBlockByNumber(m)).bottom() < vista.top())
      da = m + 1;
    else
      a = m;
  }

  const QColor colore = campo_->property("color").value<QColor>();
  QTextCharFormat scelto;
  scelto.setBackground(campo_->property("selectionColor").value<QColor>());
  scelto.setForeground(campo_->property("selectedTextColor").value<QColor>());
  const int inizioScelta = campo_->property("selectionStart").toInt();
  const int fineScelta = campo_->property("selectionEnd").toInt();

  pittore->save();
  pittore->translate(-vista.topLeft());
  pittore->setPen(colore);
  for (QTextBlock b = doc->findBlockByNumber(da); b.isValid(); b = b.next()) {
    const QRectF r = impaginazione->blockBoundingRect(b);
    if (r.top() > vista.bottom()) break;
    QTextLayout* l = b.layout();
    if (!b.isVisible() || !l) continue;
    QList<QTextLayout::FormatRange> scelte;
    const int p = b.position(), fine = p + b.length() - 1;  // the block's text, its break after it
    if (fineScelta > inizioScelta && inizioScelta <= fine && fineScelta > p) {
      const int s = std::max(inizioScelta, p), e = std::min(fineScelta, fine);
      if (e > s) scelte.push_back({s - p, e - s, scelto});
      // The line break selected: a space's width past the last line, as editors show it.
      if (fineScelta > fine && b.next().isValid() && l->lineCount() > 0) {
        const QTextLine ultima = l->lineAt(l->lineCount() - 1);
        const QPointF dove = l->position() + ultima.position();
        pittore->fillRect(QRectF(dove.x() + ultima.naturalTextWidth(), dove.y(),
                                 QFontMetricsF(b.charFormat().font()).horizontalAdvance(QLatin1Char(' ')),
                                 ultima.height()),
                          scelto.background());
      }
    }
    l->draw(pittore, QPointF(), scelte, vista);
  }
  pittore->restore();

  if (cursoreAcceso_ && campo_->property("cursorVisible").toBool()) {
    const QRectF c = cursore_.translated(-qui);
    pittore->fillRect(QRectF(c.x(), c.y(), std::max<qreal>(1, c.width()), c.height()), colore);
  }
}

}  // namespace velanto
