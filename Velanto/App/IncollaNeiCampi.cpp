#include "Velanto/App/IncollaNeiCampi.hpp"

#include <algorithm>

#include <xcb/xcb.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextCursor>
#include <QTextDocument>
#include <QVariant>
#include <QtQuick/QQuickTextDocument>

#include <fmt/format.h>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Registro.hpp"
#include "Piattaforma/Appunti/Lavagna.hpp"
#include "Velanto/Hub/TestoInVista.hpp"

namespace velanto {

namespace {

const fondamenta::Registro& registroIncolla() {
  static const fondamenta::Registro r("app");
  return r;
}

// A text field or area of Qt Quick (the Controls' ones derive from them) that takes typing.
bool campoScrivibile(const QObject* o) {
  return (o->inherits("QQuickTextInput") || o->inherits("QQuickTextEdit")) && !o->property("readOnly").toBool();
}

// Still writable now: not gone read-only or disabled while a paste was under way.
bool ancoraScrivibile(const QObject* o) {
  const auto* elemento = qobject_cast<const QQuickItem*>(o);
  return campoScrivibile(o) && (!elemento || elemento->isEnabled());
}

// The web engine reads the clipboard and the selection on the window's thread;
// the pages the application shows take no text.
bool inVistaWeb(QObject* o) {
  while (o && !o->inherits("QQuickWebEngineView")) {
    auto* elemento = qobject_cast<QQuickItem*>(o);
    o = elemento && elemento->parentItem() ? elemento->parentItem() : o->parent();
  }
  return o != nullptr;
}

// Where a middle click pastes: the text area's point under it; the text field's
// press has already put the cursor there.
int puntoDelClic(QObject* campo, const QPointF& dove) {
  int punto = campo->property("cursorPosition").toInt();
  if (campo->inherits("QQuickTextEdit"))
    QMetaObject::invokeMethod(campo, "positionAt", Q_RETURN_ARG(int, punto), Q_ARG(qreal, dove.x()),
                              Q_ARG(qreal, dove.y()));
  return punto;
}

// The selection the paste takes the place of, as [start, end).
std::pair<int, int> sceltaDi(const QObject* c) {
  const int a = c->property("selectionStart").toInt(), b = c->property("selectionEnd").toInt();
  return {std::min(a, b), std::max(a, b)};
}

// A piece of a long paste: as long as the window can spend on it and on what
// follows it (the frame, whose work grows with the whole text) within this
// many milliseconds, and ended at a line break, so that no line is laid out
// twice (a line is laid out whole at each change of it).
constexpr fondamenta::Durata kGiro = std::chrono::milliseconds(70);
constexpr fondamenta::Durata kTempoMinimo = std::chrono::milliseconds(10), kTempoMassimo = std::chrono::milliseconds(45);
constexpr qsizetype kPezzoIniziale = 64 * 1024, kPezzoMinimo = 8 * 1024, kPezzoMassimo = 4 * 1024 * 1024;

qsizetype finePezzo(const QString& testo, qsizetype da, qsizetype quanto) {
  if (testo.size() - da <= quanto) return testo.size();
  const qsizetype a = testo.lastIndexOf(QLatin1Char('\n'), da + quanto - 1);
  if (a >= da) return a + 1;
  // One line longer than a piece goes in whole.
  const qsizetype dopo = testo.indexOf(QLatin1Char('\n'), da + quanto);
  return dopo < 0 ? testo.size() : dopo + 1;
}

// A single-line field takes the text at once: it holds a few tens of thousands
// of characters at most.
void inserisciInRiga(QObject* c, const QString& testo, std::optional<int> punto) {
  int dove = 0;
  if (punto) {
    // As X's middle click: at the click, the selection left as it is.
    dove = std::min(*punto, c->property("length").toInt());
  } else {
    // As the field's own paste does: the text takes the selection's place.
    const auto [inizio, fine] = sceltaDi(c);
    if (fine > inizio) QMetaObject::invokeMethod(c, "remove", Q_ARG(int, inizio), Q_ARG(int, fine));
    dove = c->property("cursorPosition").toInt();
  }
  QMetaObject::invokeMethod(c, "insert", Q_ARG(int, dove), Q_ARG(QString, testo));
  c->setProperty("cursorPosition", dove + static_cast<int>(testo.size()));
}

// A multi-line field takes the text by pieces, the window's other work between
// them; one undo takes the whole paste away. What is typed meanwhile goes where
// the caret is, never inside the paste; the paste stops when the field goes, is
// made read-only or disabled, or loses what of it went in (another note shown).
fondamenta::Compito<> inserisciAPezzi(QPointer<QObject> debole, QString testo, std::optional<int> punto,
                                      fondamenta::Istante inizioIncolla) {
  QObject* c = debole.data();
  auto* td = c->property("textDocument").value<QQuickTextDocument*>();
  QPointer<QTextDocument> doc = td ? td->textDocument() : nullptr;
  if (!doc) co_return;
  // The paste's bounds: its start moves with what is written before it, its end
  // stays before what is typed at it.
  QTextCursor inizio(doc), fine(doc);
  fine.setKeepPositionOnInsert(true);
  registroIncolla().debug("campo: incollo {} caratteri", static_cast<long long>(testo.size()));
  qsizetype fatto = 0, pezzo = kPezzoIniziale;
  fondamenta::Durata tempo = kTempoMassimo;
  fondamenta::Istante finito{};
  int dentro = 0, passi = -1, pezzi = 0;
  while (fatto < testo.size()) {
    if (fatto > 0) {
      co_await fondamenta::cedi();
      // What the window did between two pieces is left out of the next.
      tempo = std::clamp(kGiro - (fondamenta::orologio().adesso().t - finito.t), kTempoMinimo, kTempoMassimo);
      c = debole.data();
      if (!c || !doc || !ancoraScrivibile(c) || fine.position() - inizio.position() < dentro) co_return;
    }
    const qsizetype a = finePezzo(testo, fatto, pezzo);
    const auto t0 = fondamenta::orologio().adesso();
    QTextCursor scrive(doc);
    if (fatto == 0) {
      scrive.beginEditBlock();
      int dove = 0;
      if (punto) {
        // As X's middle click: at the click, the selection left as it is.
        dove = std::clamp(*punto, 0, doc->characterCount() - 1);
      } else {
        // As the field's own paste does: the text takes the selection's place.
        const auto [da, al] = sceltaDi(c);
        dove = c->property("cursorPosition").toInt();
        if (al > da) {
          scrive.setPosition(da);
          scrive.setPosition(al, QTextCursor::KeepAnchor);
          scrive.removeSelectedText();
          dove = da;
        }
      }
      scrive.setPosition(dove);
    } else {
      scrive.setPosition(fine.position());
      // One undo step for the whole paste, unless the user's own edit came between.
      if (doc->availableUndoSteps() == passi)
        scrive.joinPreviousEditBlock();
      else
        scrive.beginEditBlock();
    }
    // The caret that was at the paste's end follows it.
    const bool segue = fatto == 0 || c->property("cursorPosition").toInt() == fine.position();
    const int qui = scrive.position();
    scrive.insertText(QStringView(testo).mid(fatto, a - fatto).toString());
    scrive.endEditBlock();
    if (fatto == 0) inizio.setPosition(qui);
    passi = doc->availableUndoSteps();
    dentro += static_cast<int>(a - fatto);
    fatto = a;
    fine.setPosition(inizio.position() + dentro);
    if (segue) c->setProperty("cursorPosition", fine.position());
    ++pezzi;
    // The next piece as long as the field's pace allows: a part of each piece's
    // work grows with the whole text, not with the piece.
    finito = fondamenta::orologio().adesso();
    // In proportion to how far this one came from its time: down to half, up
    // by a quarter at most (the virtual clock of the tests says no time at all).
    const double durata = std::chrono::duration<double>(finito.t - t0.t).count();
    const double rapporto = durata > 0 ? std::chrono::duration<double>(tempo).count() / durata : 2;
    pezzo = std::clamp(static_cast<qsizetype>(static_cast<double>(pezzo) * std::clamp(rapporto, 0.5, 1.25)),
                       kPezzoMinimo, kPezzoMassimo);
  }
  registroIncolla().debug(
      "campo: incollati {} caratteri in {} pezzi, {} ms", static_cast<long long>(testo.size()), pezzi,
      std::chrono::duration_cast<std::chrono::milliseconds>(fondamenta::orologio().adesso().t - inizioIncolla.t).count());
}

}  // namespace

IncollaNeiCampi::IncollaNeiCampi(QObject* applicazione, std::weak_ptr<piattaforma::Lavagna> lavagna)
    : QObject(applicazione), lavagna_(std::move(lavagna)) {
  if (auto* appunti = QGuiApplication::clipboard()) appunti->blockSignals(true);
  applicazione->installEventFilter(this);
}

bool IncollaNeiCampi::eventFilter(QObject* oggetto, QEvent* evento) {
  std::optional<int> punto;
  if (evento->type() == QEvent::KeyPress) {
    if (!static_cast<QKeyEvent*>(evento)->matches(QKeySequence::Paste)) return false;
  } else if (evento->type() == QEvent::MouseButtonRelease) {
    // The field's own middle click pastes the primary selection on release; its
    // press only puts the cursor.
    auto* clic = static_cast<QMouseEvent*>(evento);
    if (clic->button() != Qt::MiddleButton) return false;
    if (campoScrivibile(oggetto)) punto = puntoDelClic(oggetto, clic->position());
  } else {
    return false;
  }
  if (inVistaWeb(oggetto)) return true;
  if (!campoScrivibile(oggetto) || lavagna_.expired()) return false;
  evento->accept();
  incolla(oggetto, punto);
  return true;
}

std::optional<IncollaNeiCampi::Limite> IncollaNeiCampi::limiteDi(const QObject* campo, bool alPostoDellaScelta) {
  if (!campo || !campoScrivibile(campo)) return std::nullopt;
  if (!campo->inherits("QQuickTextInput"))
    return Limite{TestoInVista::disegna(campo) ? kMassimo : kMassimoArea, 0, false};
  const int massimo = std::max(0, campo->property("maximumLength").toInt());
  const auto [da, al] = sceltaDi(campo);
  const int tiene = campo->property("length").toInt() - (alPostoDellaScelta ? al - da : 0);
  return Limite{static_cast<std::size_t>(massimo), static_cast<std::size_t>(std::max(0, massimo - tiene)), true};
}

std::string IncollaNeiCampi::troppoLungo(Limite limite) {
  std::string quanto;
  if (limite.caratteri) {
    // 32.767, as Italian writes thousands.
    auto cifre = std::to_string(limite.massimo);
    for (auto i = static_cast<std::ptrdiff_t>(cifre.size()) - 3; i > 0; i -= 3) cifre.insert(static_cast<std::size_t>(i), ".");
    quanto = cifre + fondamenta::tr(" caratteri");
  } else {
    quanto = std::to_string(limite.massimo >> 20) + " MB";
  }
  return fmt::format(
      fmt::runtime(fondamenta::tr("Quello che hai copiato è più lungo di quanto accoglie questo campo ({}): non l'ho incollato.")),
      quanto);
}

namespace {

// Whether this program's own connection to the X display owns `selezione` now,
// asked of the server.
bool diQt(xcb_atom_t selezione) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c) return false;
  std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> r(
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selezione), nullptr), &std::free);
  const auto* setup = xcb_get_setup(c);
  return r && r->owner != XCB_NONE && (r->owner & ~setup->resource_id_mask) == setup->resource_id_base;
}

}  // namespace

fondamenta::Compito<> IncollaNeiCampi::affidaCopiaDeiCampi(piattaforma::Lavagna& lavagna) {
  auto* appunti = QGuiApplication::clipboard();
  if (!appunti) co_return;
  bool affidata = false;
  if (appunti->ownsClipboard()) {
    const QMimeData* dati = appunti->mimeData(QClipboard::Clipboard);
    std::vector<piattaforma::TipoDati> tipi;
    if (dati && dati->hasText()) {
      const auto testo = lavagna.tipoTesto();
      tipi.push_back({testo, dati->text().toStdString(), {}});
      // The names the toolkit offered the text under, served from it.
      for (const char* nome : {"text/plain", "STRING", "TEXT", "COMPOUND_TEXT"}) tipi.push_back({nome, {}, testo});
    }
    if (dati && dati->hasHtml()) tipi.push_back({lavagna.tipoHTML(), dati->html().toStdString(), {}});
    if (!tipi.empty()) {
      lavagna.scrivi({tipi}, true);
      affidata = true;
    }
  }
  // A selection made in our fields (the primary selection) ends with us; left
  // to the toolkit, its end would hand the clipboard to the manager again.
  if (appunti->ownsSelection() && diQt(XCB_ATOM_PRIMARY)) appunti->clear(QClipboard::Selection);
  // The toolkit learns that the clipboard is ours from its own events: until
  // it has, it takes it for its own. Waited for, not cleared: clearing it
  // would empty the clipboard for whoever owns it in the same millisecond.
  const auto fine = fondamenta::orologio().adesso() + std::chrono::seconds(2);
  while (((affidata && appunti->ownsClipboard()) || appunti->ownsSelection()) && fondamenta::orologio().adesso() < fine) {
    [[maybe_unused]] bool dormito = co_await fondamenta::dormi(std::chrono::milliseconds(10));
  }
}

void IncollaNeiCampi::incolla(QObject* campo, std::optional<int> punto) {
  QPointer<QObject> debole(campo);
  auto lavagna = lavagna_.lock();
  const auto limite = limiteDi(campo, !punto);
  if (!lavagna || !limite) return;
  // The field's window reads our own item as another program's window would:
  // a dictation pasted here is received like one pasted anywhere else.
  std::uint32_t finestra = 0;
  if (auto* elemento = qobject_cast<QQuickItem*>(campo); elemento && elemento->window())
    finestra = static_cast<std::uint32_t>(elemento->window()->winId());
  // Read no more than the field could take: a character of a single-line field
  // is at most three bytes.
  const std::size_t massimo = limite->caratteri ? std::min(kMassimo, limite->spazio * 3) : limite->massimo;
  QPointer<IncollaNeiCampi> io(this);
  auto prima = ultimo_;
  const auto adesso = fondamenta::orologio().adesso();
  ultimo_ = fondamenta::avvia(
      fondamenta::principale(),
      [io, debole, lavagna, punto, finestra, massimo, prima, adesso]() -> fondamenta::Compito<> {
        co_await fondamenta::passaA(lavagna->esecutore());
        using E = piattaforma::LetturaAppunti::Esito;
        std::optional<std::string> letto;
        bool oltre = false;
        if (punto) {
          letto = lavagna->testoSelezione();
        } else {
          auto l = lavagna->leggiTesto(finestra, massimo);
          oltre = l.esito == E::oltreTetto;
          if (l.esito == E::letto) letto = std::move(l.dati);
        }
        // Made a text of the toolkit's off the window's thread: 32 MB take tens of milliseconds.
        co_await fondamenta::passaA(fondamenta::sfondo());
        const std::size_t byte = letto ? letto->size() : 0;
        QString testo = letto ? QString::fromStdString(*letto) : QString();
        letto.reset();
        co_await fondamenta::passaA(fondamenta::principale());
        // After the paste begun before this one, whole.
        if (prima) co_await prima.fine();
        QObject* c = debole.data();
        if (!c || !ancoraScrivibile(c) || (byte == 0 && !oltre)) co_return;
        const auto limite = limiteDi(c, !punto);
        if (!limite) co_return;
        // Checked against the field as it is now: it may have changed while read.
        if (oltre || (limite->caratteri ? static_cast<std::size_t>(testo.size()) > limite->spazio
                                        : byte > limite->massimo)) {
          const auto detto = troppoLungo(*limite);
          registroIncolla().notice("campo: non incollato: {}", detto);
          if (io && io->troppoLungo_) io->troppoLungo_(detto);
          co_return;
        }
        if (c->inherits("QQuickTextInput")) {
          inserisciInRiga(c, testo, punto);
          registroIncolla().debug("campo: incollati {} caratteri in 1 pezzi", static_cast<long long>(testo.size()));
          co_return;
        }
        auto pezzi = inserisciAPezzi(debole, std::move(testo), punto, adesso);
        co_await std::move(pezzi);
      },
      "incolla nel campo");
}

}  // namespace velanto
