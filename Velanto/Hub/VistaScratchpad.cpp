#include "Velanto/Hub/VistaScratchpad.hpp"

#include <QDateTime>
#include <QLocale>

#include "Fondamenta/Uuid.hpp"

namespace velanto {
namespace {

fondamenta::Compito<void> scratchpadSalvaDopo(std::shared_ptr<NoteRapide> archivio, NotaRapida nota) {
  const bool intero = co_await fondamenta::dormi(VistaScratchpad::kRitardo);
  if (!intero || fondamenta::annullato()) co_return;
  try {
    archivio->salva(std::move(nota));
  } catch (...) {
    // The window shows what it has; the next edit tries again.
  }
}

QString scratchpadQuando(std::chrono::system_clock::time_point t) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  const auto d = QDateTime::fromMSecsSinceEpoch(ms);
  const QLocale l;
  return l.toString(d.date(), QLocale::ShortFormat) + QStringLiteral(", ") + l.toString(d.time(), l.timeFormat(QLocale::ShortFormat).remove(QStringLiteral(":ss")));
}

}  // namespace

VistaScratchpad::VistaScratchpad(std::shared_ptr<NoteRapide> note, Cestino cestino, QObject* genitore)
    : QObject(genitore), archivio_(std::move(note)), cestino_(std::move(cestino)) {}

QVariantList VistaScratchpad::noteQml() const {
  QVariantList l;
  for (const auto& n : note_)
    l.push_back(QVariantMap{{"id", QString::fromStdString(n.id)},
                            {"titolo", QString::fromStdString(n.titolo())},
                            {"testo", QString::fromStdString(n.testo)},
                            {"quando", scratchpadQuando(n.modificata)}});
  return l;
}

void VistaScratchpad::carica() {
  note_ = archivio_->cerca(cerca_.toStdString());
  emit noteCambiate();
  if (note_.empty()) {
    nuova();
    return;
  }
  impostaScelta(QString::fromStdString(note_.front().id));
}

void VistaScratchpad::impostaCerca(const QString& q) {
  if (q == cerca_) return;
  cerca_ = q;
  emit cercaCambiata();
  note_ = archivio_->cerca(cerca_.toStdString());
  emit noteCambiate();
}

void VistaScratchpad::impostaScelta(const QString& id) {
  if (id == scelta_) return;
  scelta_ = id;
  emit sceltaCambiata();
  const auto sid = id.toStdString();
  for (const auto& n : note_)
    if (n.id == sid) {
      if (QString::fromStdString(n.testo) != testo_) impostaTesto(QString::fromStdString(n.testo));
      return;
    }
}

void VistaScratchpad::impostaTesto(const QString& t) {
  if (t == testo_) return;
  testo_ = t;
  emit testoCambiato();
  aggiorna();
}

void VistaScratchpad::aggiorna() {
  if (scelta_.isEmpty()) return;
  const auto sid = scelta_.toStdString();
  auto it = std::find_if(note_.begin(), note_.end(), [&](const auto& n) { return n.id == sid; });
  const auto testo = testo_.toStdString();
  if (it == note_.end() || it->testo == testo) return;
  it->testo = testo;
  emit noteCambiate();
  if (salvataggio_) salvataggio_->annulla();
  salvataggio_ = fondamenta::avvia(
      fondamenta::principale(), [a = archivio_, n = *it] { return scratchpadSalvaDopo(a, n); }, "note.salva");
}

void VistaScratchpad::nuova() {
  const auto adesso = fondamenta::orologioParete().adesso();
  NotaRapida n{fondamenta::Uuid::casuale().testo(), "", adesso, adesso};
  note_.insert(note_.begin(), n);
  emit noteCambiate();
  impostaScelta(QString::fromStdString(n.id));
  impostaTesto(QString());
}

void VistaScratchpad::togli(const QString& id) {
  const auto sid = id.toStdString();
  auto it = std::find_if(note_.begin(), note_.end(), [&](const auto& n) { return n.id == sid; });
  if (it == note_.end() || !cestino_ || !cestino_(*it)) return;
  // A save still waiting would bring the note back.
  if (salvataggio_ && scelta_ == id) salvataggio_->annulla();
  try {
    archivio_->togli(sid);
  } catch (...) {
    // The trash holds it; the file keeps it until the next write.
  }
  note_ = archivio_->cerca(cerca_.toStdString());
  emit noteCambiate();
}

}  // namespace velanto
