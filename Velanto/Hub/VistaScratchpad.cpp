#include "Velanto/Hub/VistaScratchpad.hpp"

#include <algorithm>

#include <QDateTime>
#include <QLocale>

#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Uuid.hpp"
#include "Nucleo/Taccuino/Taccuino.hpp"

namespace velanto {
namespace {

fondamenta::Compito<void> scratchpadSalvaDopo(std::shared_ptr<nucleo::Taccuino> taccuino, nucleo::NotaRapida nota) {
  const bool intero = co_await fondamenta::dormi(VistaScratchpad::kRitardo);
  if (!intero || fondamenta::annullato()) co_return;
  try {
    // Not stored again when it was removed meanwhile (the hub's page put it into
    // the trash while it was in the editor).
    auto c = taccuino->salvaModifica(std::move(nota));
    co_await std::move(c);
  } catch (...) {
    // The store keeps the note, says it is not saved and writes it again later.
  }
}

QString scratchpadQuando(std::chrono::system_clock::time_point t) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  const auto d = QDateTime::fromMSecsSinceEpoch(ms);
  const QLocale l;
  return l.toString(d.date(), QLocale::ShortFormat) + QStringLiteral(", ") + l.toString(d.time(), l.timeFormat(QLocale::ShortFormat).remove(QStringLiteral(":ss")));
}

QString scratchpadId(const fondamenta::Uuid& id) { return QString::fromStdString(id.testo()); }
QString scratchpadId(const nucleo::NotaRapida& n) { return scratchpadId(n.id); }

}  // namespace

VistaScratchpad::VistaScratchpad(std::shared_ptr<nucleo::Taccuino> taccuino, Cestino cestino, QObject* genitore)
    : QObject(genitore), taccuino_(std::move(taccuino)), cestino_(std::move(cestino)) {
  if (!taccuino_) return;
  osservaSalvataggio_ = taccuino_->osservaSalvataggio([this] { leggiSalvataggio(); });
  // A note restored from the trash, or removed from the hub's page, shows here at once.
  osservaCambi_ = taccuino_->osservaCambi([this] { segui(); });
  leggiSalvataggio();
}

void VistaScratchpad::leggiSalvataggio() {
  const auto motivo = taccuino_->nonSalvato();
  const auto testo = motivo ? QString::fromStdString(fondamenta::tr("Note non salvate: ") + *motivo +
                                                     fondamenta::tr(" Riprovo tra poco."))
                            : QString();
  if (testo == nonSalvata_) return;
  nonSalvata_ = testo;
  emit salvataggioCambiato();
}

QVariantList VistaScratchpad::noteQml() const {
  QVariantList l;
  for (const auto& n : note_)
    l.push_back(QVariantMap{{"id", scratchpadId(n)},
                            {"titolo", QString::fromStdString(n.titolo())},
                            {"testo", QString::fromStdString(n.testo)},
                            {"quando", scratchpadQuando(n.modificata)}});
  return l;
}

void VistaScratchpad::carica() {
  note::cerca(this, taccuino_, cerca_.toStdString(), [this](std::vector<nucleo::NotaRapida> l) {
    note_ = std::move(l);
    emit noteCambiate();
    // The list arrives after the window shows: what was typed meanwhile is kept.
    if (note_.empty() || (scelta_.isEmpty() && !testo_.isEmpty())) {
      notaPerIlTesto();
      return;
    }
    impostaScelta(scratchpadId(note_.front()));
  });
}

void VistaScratchpad::notaPerIlTesto() {
  const auto adesso = fondamenta::orologioParete().adesso();
  nucleo::NotaRapida n{fondamenta::Uuid::casuale(), "", adesso, adesso};
  note_.insert(note_.begin(), n);
  emit noteCambiate();
  scelta_ = scratchpadId(n);
  emit sceltaCambiata();
  aggiorna();
}

void VistaScratchpad::impostaCerca(const QString& q) {
  if (q == cerca_) return;
  cerca_ = q;
  emit cercaCambiata();
  filtra();
}

void VistaScratchpad::filtra() {
  note::cerca(this, taccuino_, cerca_.toStdString(), [this](std::vector<nucleo::NotaRapida> l) {
    note_ = std::move(l);
    emit noteCambiate();
    // The editor shows a note of the list: one the search hides gives way to the
    // first found, and with none found the editor is empty (a waiting save
    // still stores what was typed).
    const bool elencata =
        std::any_of(note_.begin(), note_.end(), [&](const auto& n) { return scratchpadId(n) == scelta_; });
    if (elencata) return;
    if (!note_.empty()) {
      impostaScelta(scratchpadId(note_.front()));
      return;
    }
    if (scelta_.isEmpty() && testo_.isEmpty()) return;
    scelta_.clear();
    emit sceltaCambiata();
    testo_.clear();
    emit testoCambiato();
  });
}

QString VistaScratchpad::nessunRisultato() const {
  const auto testo = cerca_.trimmed();
  if (testo.isEmpty() || !note_.empty()) return {};
  return QString::fromStdString(fondamenta::tr("Nessuna nota con «%1».")).arg(testo);
}

void VistaScratchpad::impostaScelta(const QString& id) {
  if (id == scelta_) return;
  scelta_ = id;
  emit sceltaCambiata();
  for (const auto& n : note_)
    if (scratchpadId(n) == id) {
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
  auto it = std::find_if(note_.begin(), note_.end(), [&](const auto& n) { return scratchpadId(n) == scelta_; });
  const auto testo = testo_.toStdString();
  if (it == note_.end() || it->testo == testo) return;
  it->testo = testo;
  emit noteCambiate();
  // Kept by the store until saved: a quit within the pause still writes it.
  taccuino_->bozza(*it);
  if (salvataggio_) salvataggio_->annulla();
  salvataggioDi_ = scelta_;
  salvataggio_ = fondamenta::avvia(
      fondamenta::principale(), [t = taccuino_, n = *it] { return scratchpadSalvaDopo(t, n); }, "note.salva");
}

void VistaScratchpad::nuova() {
  const auto adesso = fondamenta::orologioParete().adesso();
  nucleo::NotaRapida n{fondamenta::Uuid::casuale(), "", adesso, adesso};
  note_.insert(note_.begin(), n);
  emit noteCambiate();
  impostaScelta(scratchpadId(n));
  impostaTesto(QString());
}

void VistaScratchpad::togli(const QString& id) {
  auto it = std::find_if(note_.begin(), note_.end(), [&](const auto& n) { return scratchpadId(n) == id; });
  if (it == note_.end()) return;
  const auto nota = *it;
  const auto sid = id.toStdString();
  if (!note::togli(this, taccuino_, cestino_, nota, [this, sid] {
        tolte_.erase(sid);
        segui();
      }))
    return;
  // Until the store has let it go, its answers still list it.
  tolte_.insert(sid);
  lascia(nota.id);
  // The note leaves the list and the editor at once: what is typed from now on
  // goes to a note that is kept, never to the one in the trash.
  note_.erase(std::find_if(note_.begin(), note_.end(), [&](const auto& n) { return scratchpadId(n) == id; }));
  emit noteCambiate();
  if (scelta_ == id) altraNellEditor();
}

void VistaScratchpad::lascia(const fondamenta::Uuid& id) {
  // A save still waiting would bring the note back.
  if (salvataggio_ && salvataggioDi_ == scratchpadId(id)) salvataggio_->annulla();
  taccuino_->scartaBozza(id);
}

void VistaScratchpad::altraNellEditor() {
  if (note_.empty()) {
    nuova();
    return;
  }
  impostaScelta(scratchpadId(note_.front()));
}

void VistaScratchpad::segui() {
  note::cerca(this, taccuino_, cerca_.toStdString(), [this](std::vector<nucleo::NotaRapida> l) {
    // Notes that came into the store from elsewhere go on top; the listed ones keep
    // their place and the window's edits. A listed note the store lacks goes, but
    // for the one in the editor and one whose save is waiting (not stored yet),
    // unless the store removed it (into the trash from the hub's page): then its
    // waiting save and draft go with it, and the editor moves on.
    std::erase_if(l, [&](const auto& n) { return tolte_.contains(n.id.testo()); });
    const auto inStore = [&](const nucleo::NotaRapida& n) {
      return std::any_of(l.begin(), l.end(), [&](const auto& m) { return m.id == n.id; });
    };
    std::vector<nucleo::NotaRapida> nuove;
    for (const auto& n : l)
      if (std::none_of(note_.begin(), note_.end(), [&](const auto& m) { return m.id == n.id; })) nuove.push_back(n);
    bool sceltaVia = false;
    const auto via = std::erase_if(note_, [&](const auto& n) {
      if (inStore(n)) return false;
      const auto id = scratchpadId(n);
      if (taccuino_->tolta(n.id)) {
        lascia(n.id);
        sceltaVia = sceltaVia || id == scelta_;
        return true;
      }
      return id != scelta_ && !(salvataggio_ && !salvataggio_->finito() && id == salvataggioDi_);
    });
    if (nuove.empty() && via == 0) return;
    note_.insert(note_.begin(), nuove.begin(), nuove.end());
    emit noteCambiate();
    if (sceltaVia) altraNellEditor();
  });
}

}  // namespace velanto
