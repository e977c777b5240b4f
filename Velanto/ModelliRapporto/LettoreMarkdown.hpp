#pragma once
// The small Markdown of the meeting reports, read line by line: the start of a
// line decides its block (blank, heading, list item, paragraph) and only the
// text inside goes through an inline reader that gives Qt rich text. No state.
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace velanto {

struct RigaMarkdown {
  enum class Tipo { vuota, titolo, voce, paragrafo };
  enum class Segno { nessuno, punto, aperta, fatta };
  Tipo tipo = Tipo::vuota;
  int livello = 0;                  // of a heading: the run of "#"
  Segno segno = Segno::nessuno;     // of a list item
  QString testo;                    // as written, before the inline reader
  bool operator==(const RigaMarkdown&) const = default;
};

// One block per line of the text (split at every line feed).
std::vector<RigaMarkdown> righeMarkdown(const QString& testo);
// Emphasis, strong emphasis, strikethrough, code spans and links as rich text;
// everything else escaped and shown as written.
QString htmlInline(const QString& testo);

class LettoreMarkdown : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  // [{tipo: "vuota"|"titolo"|"voce"|"paragrafo", livello, segno: ""|"punto"|"aperta"|"fatta", html}]
  Q_INVOKABLE static QVariantList righe(const QString& testo);
  // A link in a report (or in other text the views show as Markdown): only web
  // pages open, through the application's opener; false when it was refused.
  Q_INVOKABLE static bool apri(const QString& indirizzo);
};

}  // namespace velanto
