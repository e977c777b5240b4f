#include "Velanto/Hub/VistaScratchpad.hpp"

#include <algorithm>

#include <QDateTime>
#include <QLocale>
#include <QTextCursor>
#include <QTextDocument>
#include <QtQuick/QQuickTextDocument>

#include <fmt/format.h>

#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Uuid.hpp"
#include "Nucleo/Taccuino/Taccuino.hpp"
#include "Velanto/App/IncollaNeiCampi.hpp"

namespace velanto {
namespace {

// `nota` is known at once, or read from the editor once the pause is over (by
// the window, while it is open; at its end, or at another note shown, before).
fondamenta::Compito<void> scratchpadSalvaDopo(QPointer<VistaScratchpad> io, std::shared_ptr<nucleo::Taccuino> taccuino,
                                              std::shared_ptr<std::optional<nucleo::NotaRapida>> nota) {
  const bool intero = co_await fondamenta::dormi(VistaScratchpad::kRitardo);
  if (!intero || fondamenta::annullato()) co_return;
  if (io) {
    auto lettura = VistaScratchpad::leggiAPezzi(io);
    co_await std::move(lettura);
  }
  // An edit meanwhile started a save of its own.
  if (fondamenta::annullato() || !*nota) co_return;
  try {
    // Not stored again when it was removed meanwhile (the hub's page put it into
    // the trash while it was in the editor).
    auto c = taccuino->salvaModifica(std::move(**nota));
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

// As the editor gives its text: line and paragraph breaks as "\n", no-break spaces as spaces.
void scratchpadPiano(QString& t) {
  for (QChar& c : t) switch (c.unicode()) {
      case 0x2029:
      case 0x2028:
      case 0xFDD0:
      case 0xFDD1:
        c = QLatin1Char('\n');
        break;
      case 0x00A0:
        c = QLatin1Char(' ');
        break;
      default:
        break;
    }
}

// A size as the user reads it: "80 KB", "33,5 MB".
std::string scratchpadMisura(std::size_t byte) {
  if (byte < (std::size_t{1} << 20)) return std::to_string((byte + 1023) >> 10) + " KB";
  auto t = fmt::format("{:.1f} MB", static_cast<double>(byte) / (1 << 20));
  std::replace(t.begin(), t.end(), '.', ',');
  return t;
}

QTextDocument* scratchpadDocumento(const QQuickItem* editor) {
  auto* d = editor ? editor->property("textDocument").value<QQuickTextDocument*>() : nullptr;
  return d ? d->textDocument() : nullptr;
}

// The title of the editor's text, read from its start: the whole text only when
// its first line does not show within that.
std::string scratchpadTitolo(const QQuickItem* editor) {
  QTextDocument* d = scratchpadDocumento(editor);
  if (!d) return {};
  constexpr int kInizio = 64 * 1024;
  const int lunghezza = d->characterCount() - 1;
  QTextCursor c(d);
  c.setPosition(std::min(kInizio, lunghezza), QTextCursor::KeepAnchor);
  QString inizio = c.selectedText();
  scratchpadPiano(inizio);
  const auto titoloDi = [](const QString& t) { return nucleo::NotaRapida{{}, t.toStdString(), {}, {}}.titolo(); };
  if (lunghezza <= kInizio) return titoloDi(inizio);
  const auto aCapo = [](QChar q) {
    const auto u = q.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
  };
  qsizetype da = 0;
  while (da < inizio.size() && aCapo(inizio[da])) ++da;
  qsizetype a = da;
  while (a < inizio.size() && !aCapo(inizio[a])) ++a;
  // The first line ends within the start, or shows far more than a title takes.
  qsizetype pieno = da;
  while (pieno < a && (inizio[pieno] == QLatin1Char(' ') || inizio[pieno] == QLatin1Char('\t'))) ++pieno;
  if (a < inizio.size() || a - pieno >= 1024) return titoloDi(inizio);
  return titoloDi(editor->property("text").toString());
}

}  // namespace

VistaScratchpad::VistaScratchpad(std::shared_ptr<nucleo::Taccuino> taccuino, Cestino cestino, Copia copia,
                                 QObject* genitore)
    : QObject(genitore), taccuino_(std::move(taccuino)), cestino_(std::move(cestino)), copia_(std::move(copia)) {
  if (!taccuino_) return;
  osservaSalvataggio_ = taccuino_->osservaSalvataggio([this] { leggiSalvataggio(); });
  // A note restored from the trash, or removed from the hub's page, shows here at once.
  osservaCambi_ = taccuino_->osservaCambi([this] { segui(); });
  // A quit: what the editor holds goes into the store's drafts first.
  osservaRaccolta_ = taccuino_->osservaRaccolta([this] { allinea(); });
  leggiSalvataggio();
}

void VistaScratchpad::impostaEditor(QQuickItem* editor) {
  if (editor == editor_) return;
  if (auto* d = scratchpadDocumento(editor_)) disconnect(d, nullptr, this, nullptr);
  allinea();
  editor_ = editor;
  if (auto* d = scratchpadDocumento(editor_)) connect(d, &QTextDocument::contentsChanged, this, [this] {
      if (!mostrando_) cambiatoNellEditor();
    });
  emit editorCambiato();
}

const std::vector<nucleo::NotaRapida>& VistaScratchpad::note() const {
  const_cast<VistaScratchpad*>(this)->allinea();
  return note_;
}

QString VistaScratchpad::testo() const {
  const_cast<VistaScratchpad*>(this)->allinea();
  return testo_;
}

namespace {

// The length of the start of `testo` the editor edits: all of it within the
// bound, else cut at a line break in the bound's second half, never inside a
// character as the reader sees it (a letter and its accents, CR LF).
std::size_t scratchpadInizio(std::string_view testo) {
  if (testo.size() <= IncollaNeiCampi::kMassimo) return testo.size();
  std::size_t fine = fondamenta::testo::confineFinoA(testo, IncollaNeiCampi::kMassimo);
  // One character longer than the bound (a letter under thousands of marks)
  // has no boundary within it: cut between its code points, the only cut there is.
  if (fine == 0)
    for (fine = IncollaNeiCampi::kMassimo; fine > 1 && (static_cast<unsigned char>(testo[fine]) & 0xC0) == 0x80;)
      --fine;
  const auto aCapo = testo.rfind('\n', fine - 1);
  if (aCapo != std::string_view::npos && aCapo >= fine / 2) fine = aCapo + 1;
  return fine;
}

}  // namespace

std::string VistaScratchpad::inizio(std::string_view testo) {
  return std::string(testo.substr(0, scratchpadInizio(testo)));
}

std::vector<std::size_t> VistaScratchpad::tagli(std::string_view testo) {
  std::vector<std::size_t> r;
  for (std::size_t da = scratchpadInizio(testo); da < testo.size(); da += scratchpadInizio(testo.substr(da)))
    r.push_back(da);
  return r;
}

void VistaScratchpad::impostaLettura(QString motivo, int parti) {
  if (motivo == soloLettura_ && parti == parti_ && !copiata_) return;
  soloLettura_ = std::move(motivo);
  parti_ = parti;
  copiata_ = false;
  emit letturaCambiata();
}

void VistaScratchpad::dividi() {
  if (soloLettura_.isEmpty()) return;
  auto it = std::find_if(note_.begin(), note_.end(), [&](const auto& n) { return scratchpadId(n) == scelta_; });
  if (it == note_.end()) return;
  const std::string tutto = std::move(it->testo);
  const auto t = tagli(tutto);
  const auto adesso = fondamenta::orologioParete().adesso();
  std::vector<nucleo::NotaRapida> pezzi{*it};
  pezzi.front().testo = tutto.substr(0, t.empty() ? tutto.size() : t.front());
  for (std::size_t i = 0; i < t.size(); ++i)
    pezzi.push_back({fondamenta::Uuid::casuale(), tutto.substr(t[i], i + 1 < t.size() ? t[i + 1] - t[i] : std::string::npos),
                     adesso, adesso});
  // Listed as the store will list them, the first where the note was.
  for (auto& p : pezzi) p.modificata = adesso;
  *it = pezzi.front();
  note_.insert(it + 1, pezzi.begin() + 1, pezzi.end());
  emit noteCambiate();
  testo_ = QString::fromStdString(pezzi.front().testo);
  // Stored whatever becomes of the window; a failed write the store keeps,
  // says and tries again.
  fondamenta::avvia(
      fondamenta::principale(),
      [t = taccuino_, p = std::move(pezzi)]() mutable -> fondamenta::Compito<void> {
        try {
          auto c = t->salvaTutte(std::move(p));
          co_await std::move(c);
        } catch (...) {
        }
      },
      "note.dividi");
  impostaLettura({});
  mostra();
}

void VistaScratchpad::copiaNota() {
  if (soloLettura_.isEmpty() || !copia_) return;
  for (const auto& n : note_)
    if (scratchpadId(n) == scelta_) {
      copia_(n.testo);
      copiata_ = true;
      emit letturaCambiata();
      return;
    }
}

void VistaScratchpad::cambiatoNellEditor() {
  // The start of a note to be read is not its text: nothing of it is stored.
  if (!soloLettura_.isEmpty()) return;
  avanti_ = true;
  ++generazione_;
  // The steps of `aggiorna`, the text left in the editor until it is needed.
  if (scelta_.isEmpty()) return;
  auto it = std::find_if(note_.begin(), note_.end(), [&](const auto& n) { return scratchpadId(n) == scelta_; });
  if (it == note_.end()) return;
  auto titolo = scratchpadTitolo(editor_);
  if (titolo != titoloAvanti_) {
    titoloAvanti_ = std::move(titolo);
    emit noteCambiate();
  }
  salvaDopo(std::nullopt);
}

void VistaScratchpad::allinea() {
  if (!avanti_ || !soloLettura_.isEmpty()) return;
  avanti_ = false;
  if (editor_) testo_ = editor_->property("text").toString();
  if (scelta_.isEmpty()) return;
  auto it = std::find_if(note_.begin(), note_.end(), [&](const auto& n) { return scratchpadId(n) == scelta_; });
  if (it == note_.end()) return;
  const auto testo = testo_.toStdString();
  const bool cambiata = it->testo != testo;
  if (cambiata) it->testo = testo;
  // The row's title from the note again.
  emit noteCambiate();
  if (!cambiata) return;
  taccuino_->bozza(*it);
  // The waiting save of this note stores what was read.
  if (salvataggio_ && !salvataggio_->finito() && salvataggioDi_ == scelta_ && daSalvare_)
    *daSalvare_ = *it;
  else
    salvaDopo(*it);
}

fondamenta::Compito<void> VistaScratchpad::leggiAPezzi(QPointer<VistaScratchpad> io) {
  QTextDocument* d = io && io->avanti_ ? scratchpadDocumento(io->editor_) : nullptr;
  if (!d) co_return;
  // Some milliseconds of copying each, the window's other work between them.
  constexpr int kPezzo = 2 * 1024 * 1024;
  const auto generazione = io->generazione_;
  const int lunghezza = d->characterCount() - 1;
  QString testo;
  std::string utf8;
  testo.reserve(lunghezza);
  for (int da = 0; da < lunghezza;) {
    int a = std::min(lunghezza, da + kPezzo);
    if (a < lunghezza && d->characterAt(a).isLowSurrogate()) ++a;
    QTextCursor c(d);
    c.setPosition(da);
    c.setPosition(a, QTextCursor::KeepAnchor);
    QString parte = c.selectedText();
    scratchpadPiano(parte);
    utf8 += parte.toStdString();
    testo += parte;
    da = a;
    co_await fondamenta::cedi();
    // An edit, another note shown, or the text read whole meanwhile: left to them.
    if (!io || !io->avanti_ || io->generazione_ != generazione || scratchpadDocumento(io->editor_) != d) co_return;
  }
  io->avanti_ = false;
  io->testo_ = std::move(testo);
  auto it = std::find_if(io->note_.begin(), io->note_.end(),
                         [&](const auto& n) { return scratchpadId(n) == io->scelta_; });
  if (it == io->note_.end()) co_return;
  const bool cambiata = it->testo != utf8;
  if (cambiata) it->testo = std::move(utf8);
  // The row's title from the note again.
  emit io->noteCambiate();
  if (!cambiata) co_return;
  // Saved now: an older draft of it must not come back at a quit.
  io->taccuino_->scartaBozza(it->id);
  if (io->salvataggio_ && !io->salvataggio_->finito() && io->salvataggioDi_ == io->scelta_ && io->daSalvare_)
    *io->daSalvare_ = *it;
}

void VistaScratchpad::salvaDopo(std::optional<nucleo::NotaRapida> nota) {
  if (salvataggio_) salvataggio_->annulla();
  salvataggioDi_ = scelta_;
  daSalvare_ = std::make_shared<std::optional<nucleo::NotaRapida>>(std::move(nota));
  salvataggio_ = fondamenta::avvia(
      fondamenta::principale(),
      [io = QPointer<VistaScratchpad>(this), t = taccuino_, n = daSalvare_] { return scratchpadSalvaDopo(io, t, n); },
      "note.salva");
}

void VistaScratchpad::leggiSalvataggio() {
  const auto motivo = taccuino_->nonSalvato();
  const auto testo = motivo ? QString::fromStdString(fondamenta::tr("Note non salvate: ") + *motivo +
                                                     fondamenta::tr(" Riprovo tra poco."))
                            : QString();
  QString letto;
  if (const auto n = taccuino_->nonLetto())
    letto = QString::fromStdString(
        n->daParte ? fondamenta::tr("Le note salvate non si leggevano: ") + n->motivo +
                         fmt::format(fmt::runtime(fondamenta::tr(
                                         " Il file è stato messo da parte come «{}»: le note nuove vanno in un file nuovo.")),
                                     n->daParte->filename().string())
                   : fondamenta::tr("Le note salvate non si leggono: ") + n->motivo +
                         fondamenta::tr(" Il file resta com'è finché non scrivi una nota: allora lo metto da parte e le "
                                        "note nuove vanno in un file nuovo."));
  if (testo == nonSalvata_ && letto == nonLetto_) return;
  nonSalvata_ = testo;
  nonLetto_ = letto;
  emit salvataggioCambiato();
}

QVariantList VistaScratchpad::noteQml() const {
  QVariantList l;
  for (const auto& n : note_) {
    const auto id = scratchpadId(n);
    const bool nellEditor = avanti_ && id == scelta_;
    l.push_back(QVariantMap{{"id", id},
                            {"titolo", QString::fromStdString(nellEditor ? titoloAvanti_ : n.titolo())},
                            {"quando", scratchpadQuando(n.modificata)}});
  }
  return l;
}

void VistaScratchpad::carica() {
  note::cerca(this, taccuino_, cerca_.toStdString(), [this](std::vector<nucleo::NotaRapida> l) {
    note_ = std::move(l);
    emit noteCambiate();
    // The list arrives after the window shows: what was typed meanwhile is kept
    // (read from the editor first, where the keys left it).
    const bool scritto = !testo().isEmpty();
    if (note_.empty() || (scelta_.isEmpty() && scritto)) {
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
    // The edits go with the note they were typed in, before the list changes.
    allinea();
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
    impostaLettura({});
    testo_.clear();
    mostra();
  });
}

QString VistaScratchpad::nessunRisultato() const {
  const auto testo = cerca_.trimmed();
  if (testo.isEmpty() || !note_.empty()) return {};
  return QString::fromStdString(fondamenta::tr("Nessuna nota con «%1».")).arg(testo);
}

void VistaScratchpad::impostaScelta(const QString& id) {
  if (id == scelta_) return;
  allinea();
  scelta_ = id;
  emit sceltaCambiata();
  for (const auto& n : note_)
    if (scratchpadId(n) == id) {
      if (n.testo.size() > IncollaNeiCampi::kMassimo) {
        // Laid out whole at its opening and at each edit, it would hold the
        // window for seconds: its start is shown, and the note stays as stored.
        const auto parti = static_cast<int>(tagli(n.testo).size()) + 1;
        impostaLettura(QString::fromStdString(fmt::format(
                           fmt::runtime(fondamenta::tr(
                               "Questa nota è di {}, più dei {} che l'editor modifica senza bloccare la finestra: ne "
                               "mostro l'inizio, in sola lettura. Il testo intero resta salvato; «Copia la nota» lo "
                               "mette negli appunti, «Dividi in {} note» lo rende modificabile, senza perderne nulla.")),
                           scratchpadMisura(n.testo.size()), scratchpadMisura(IncollaNeiCampi::kMassimo), parti)),
                       parti);
        testo_ = QString::fromStdString(inizio(n.testo));
        mostra();
        return;
      }
      impostaLettura({});
      if (QString::fromStdString(n.testo) != testo_) impostaTesto(QString::fromStdString(n.testo));
      return;
    }
  impostaLettura({});
}

void VistaScratchpad::impostaTesto(const QString& t) {
  allinea();
  if (t == testo_) return;
  testo_ = t;
  mostra();
  aggiorna();
}

void VistaScratchpad::mostra() {
  // The editor takes testo_ through its binding, at once; that is no edit of its.
  ++generazione_;
  mostrando_ = true;
  emit testoCambiato();
  mostrando_ = false;
  // Shown from the note (at the opening, on a switch, a new note): the caret
  // after its text, so that what is typed at once adds to the note; a note only
  // to be read opens on its start.
  if (editor_) editor_->setProperty("cursorPosition", soloLettura_.isEmpty() ? editor_->property("length") : 0);
}

void VistaScratchpad::aggiorna() {
  if (scelta_.isEmpty() || !soloLettura_.isEmpty()) return;
  auto it = std::find_if(note_.begin(), note_.end(), [&](const auto& n) { return scratchpadId(n) == scelta_; });
  const auto testo = testo_.toStdString();
  if (it == note_.end() || it->testo == testo) return;
  it->testo = testo;
  emit noteCambiate();
  // Kept by the store until saved: a quit within the pause still writes it.
  taccuino_->bozza(*it);
  salvaDopo(*it);
}

void VistaScratchpad::nuova() {
  allinea();
  const auto adesso = fondamenta::orologioParete().adesso();
  nucleo::NotaRapida n{fondamenta::Uuid::casuale(), "", adesso, adesso};
  note_.insert(note_.begin(), n);
  emit noteCambiate();
  impostaScelta(scratchpadId(n));
  impostaTesto(QString());
}

void VistaScratchpad::togli(const QString& id) {
  // Into the trash as listed, the editor's edits included.
  allinea();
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
