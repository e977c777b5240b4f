#include "Velanto/App/IncollaNeiCampi.hpp"

#include <algorithm>

#include <xcb/xcb.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQmlComponent>
#include <QQmlEngine>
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

QTextDocument* documentoDi(const QObject* c) {
  auto* td = c->property("textDocument").value<QQuickTextDocument*>();
  return td ? td->textDocument() : nullptr;
}

// A multi-line field takes the text in one step, within its bound: one undo
// takes it away, one redo brings it back.
void inserisciNellArea(QObject* c, const QString& testo, std::optional<int> punto) {
  QTextDocument* doc = documentoDi(c);
  if (!doc) return;
  // As X's middle click: at the click, the selection left as it is. Else as the
  // field's own paste does: the text takes the selection's place.
  const auto [da, al] = punto ? std::pair{0, 0} : sceltaDi(c);
  const int dove = punto     ? std::clamp(*punto, 0, doc->characterCount() - 1)
                   : al > da ? da
                             : c->property("cursorPosition").toInt();
  // The step's undo puts the caret back where its cursor was when it began.
  QTextCursor scrive(doc);
  scrive.setPosition(dove);
  scrive.beginEditBlock();
  if (al > da) {
    scrive.setPosition(da);
    scrive.setPosition(al, QTextCursor::KeepAnchor);
    scrive.removeSelectedText();
  }
  scrive.insertText(testo);
  scrive.endEditBlock();
  c->setProperty("cursorPosition", scrive.position());
}

// Bytes of UTF-8 of a text of the toolkit's, counted without making them (a
// key at a full note's end counts 64 KB).
std::size_t byteDi(const QString& t) {
  std::size_t n = 0;
  const auto* c = reinterpret_cast<const char16_t*>(t.utf16());
  for (qsizetype i = 0, fine = t.size(); i < fine; ++i) {
    const char16_t u = c[i];
    if (u < 0x80) ++n;
    else if (u < 0x800) n += 2;
    else if (QChar::isHighSurrogate(u) && i + 1 < fine && QChar::isLowSurrogate(c[i + 1])) n += 4, ++i;
    else n += 3;
  }
  return n;
}

// What the user does in a field, which waits while a paste is on its way into it.
bool eventoDelCampo(QEvent::Type t) {
  return t == QEvent::KeyPress || t == QEvent::KeyRelease || t == QEvent::InputMethod;
}

QObject* finestraDi(QObject* o) {
  if (auto* elemento = qobject_cast<QQuickItem*>(o)) return elemento->window();
  return qobject_cast<QWindow*>(o);
}

// What a key writes into a field, as the toolkit's fields take it (its
// acceptable input, and a line break in a multi-line field); none for a key
// that writes nothing (a shortcut, an arrow, a deletion).
std::optional<QString> scrittoDal(const QKeyEvent* k, bool area) {
  if (k->matches(QKeySequence::InsertParagraphSeparator)) return area ? std::optional(QStringLiteral("\n")) : std::nullopt;
  if (k->matches(QKeySequence::InsertLineSeparator))
    return area ? std::optional(QString(QChar::LineSeparator)) : std::nullopt;
  const QString t = k->text();
  if (t.isEmpty()) return std::nullopt;
  const QChar c = t.front();
  if (c.category() == QChar::Other_Format) return t;
  const auto m = k->modifiers() & ~Qt::KeypadModifier;
  if (m == Qt::ControlModifier || m == (Qt::ShiftModifier | Qt::ControlModifier)) return std::nullopt;
  if (c.isPrint() || c.category() == QChar::Other_PrivateUse || (c.isHighSurrogate() && t.size() > 1) ||
      (area && c == QLatin1Char('\t')))
    return t;
  return std::nullopt;
}

// Whether `a` is `b` or inside it.
bool dentro(const QQuickItem* a, const QQuickItem* b) {
  for (; a; a = a->parentItem())
    if (a == b) return true;
  return false;
}

// The controls of a window a user may click or type into, but `campo` and what
// holds it: where the word on a field goes they are not covered.
QVariantList controlliDa(QQuickItem* radice, const QQuickItem* campo) {
  QVariantList r;
  const std::function<void(QQuickItem*)> visita = [&](QQuickItem* i) {
    if (!i->isVisible() || i->opacity() <= 0) return;
    const bool controllo = i->inherits("QQuickAbstractButton") || i->inherits("QQuickComboBox") ||
                           i->inherits("QQuickTextInput") || i->inherits("QQuickTextEdit") ||
                           i->inherits("QQuickSlider") || i->inherits("QQuickSpinBox");
    // A control disabled now (a form's save, until the form is filled) is still one the user looks for.
    if (controllo && !dentro(campo, i) && !dentro(i, campo) && i->width() > 0 && i->height() > 0) {
      r.push_back(i->mapRectToScene(QRectF(0, 0, i->width(), i->height())));
      return;
    }
    for (auto* f : i->childItems()) visita(f);
  };
  visita(radice);
  return r;
}

// A size in the measure the user reads it in: "12 byte", "3 KB", "2 MB".
std::string misura(std::size_t byte) {
  if (byte < 1024) return std::to_string(byte) + " byte";
  if (byte < (std::size_t{1} << 20)) return std::to_string(byte >> 10) + " KB";
  return std::to_string(byte >> 20) + " MB";
}

// 32.767, as Italian writes thousands.
std::string migliaia(std::size_t n) {
  auto cifre = std::to_string(n);
  for (auto i = static_cast<std::ptrdiff_t>(cifre.size()) - 3; i > 0; i -= 3) cifre.insert(static_cast<std::size_t>(i), ".");
  return cifre;
}

// What a field takes in all, in its own measure.
std::string quantoAccoglie(IncollaNeiCampi::Limite limite) {
  if (limite.caratteri) return migliaia(limite.massimo) + fondamenta::tr(" caratteri");
  return misura(limite.massimo);
}

// What is left of it.
std::string quantoResta(IncollaNeiCampi::Limite limite) {
  if (!limite.caratteri) return misura(limite.spazio);
  return migliaia(limite.spazio) + (limite.spazio == 1 ? fondamenta::tr(" carattere") : fondamenta::tr(" caratteri"));
}

}  // namespace

IncollaNeiCampi::IncollaNeiCampi(QObject* applicazione, std::weak_ptr<piattaforma::Lavagna> lavagna)
    : QObject(applicazione), lavagna_(std::move(lavagna)) {
  if (auto* appunti = QGuiApplication::clipboard()) appunti->blockSignals(true);
  applicazione->installEventFilter(this);
}

bool IncollaNeiCampi::eventFilter(QObject* oggetto, QEvent* evento) {
  const auto tipo = evento->type();
  if (!inArrivo_.empty()) {
    if (eventoDelCampo(tipo)) {
      // Typed while a paste is on its way into this field: after it, as made.
      if (auto* a = inArrivo(oggetto); a && !a->lasciato) {
        a->tenuti.emplace_back(evento->clone());
        evento->accept();
        return true;
      }
    } else if (tipo == QEvent::MouseButtonPress || tipo == QEvent::Close) {
      lasciaAndare(finestraDi(oggetto));
    }
  }
  // The word on a paste not taken stays until the next key or click in its window.
  if (!avvisi_.empty() && !riproducendo_ && (tipo == QEvent::KeyPress || tipo == QEvent::MouseButtonPress))
    if (const auto it = avvisi_.find(finestraDi(oggetto)); it != avvisi_.end()) {
      if (it->second) it->second->deleteLater();
      avvisi_.erase(it);
    }
  if ((tipo == QEvent::KeyPress || tipo == QEvent::InputMethod) && oltreIlLimite(oggetto, evento))
    return true;
  std::optional<int> punto;
  if (tipo == QEvent::KeyPress) {
    if (!static_cast<QKeyEvent*>(evento)->matches(QKeySequence::Paste)) return false;
  } else if (tipo == QEvent::MouseButtonRelease) {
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

IncollaNeiCampi::InArrivo* IncollaNeiCampi::inArrivo(const QObject* campo) {
  for (auto& a : inArrivo_)
    if (a.chiave == campo) return &a;
  return nullptr;
}

void IncollaNeiCampi::arrivato(const QObject* campo) {
  auto* a = inArrivo(campo);
  if (!a || --a->incolla > 0) return;
  auto eventi = std::move(a->tenuti);
  QPointer<QObject> destinatario = a->campo;
  std::erase_if(inArrivo_, [&](const InArrivo& x) { return x.chiave == campo; });
  riproduci(destinatario, std::move(eventi));
}

void IncollaNeiCampi::riproduci(QPointer<QObject> campo, std::vector<std::unique_ptr<QEvent>> eventi) {
  const bool prima = std::exchange(riproducendo_, true);
  // A paste one of them begins holds those after it, as it holds what is typed:
  // they go in after that paste.
  for (std::size_t i = 0; i < eventi.size() && campo; ++i) QCoreApplication::sendEvent(campo, eventi[i].get());
  riproducendo_ = prima;
}

void IncollaNeiCampi::lasciaAndare(const QObject* finestra) {
  if (!finestra) return;
  for (std::size_t i = 0; i < inArrivo_.size(); ++i) {
    auto& a = inArrivo_[i];
    if (a.lasciato || !a.campo || finestraDi(a.campo) != finestra) continue;
    a.lasciato = true;
    // The entry may move while they are given: they are taken out first.
    riproduci(a.campo, std::move(a.tenuti));
  }
}

std::optional<IncollaNeiCampi::Limite> IncollaNeiCampi::limiteDi(const QObject* campo, bool alPostoDellaScelta) {
  if (!campo || !campoScrivibile(campo)) return std::nullopt;
  if (!campo->inherits("QQuickTextInput")) {
    const std::size_t massimo = TestoInVista::disegna(campo) ? kMassimo : kMassimoArea;
    // The field's whole text after the paste: what it keeps and what comes.
    std::size_t tiene = byteDi(campo->property("text").toString());
    if (alPostoDellaScelta) tiene -= std::min(tiene, byteDi(campo->property("selectedText").toString()));
    return Limite{massimo, massimo - std::min(massimo, tiene), false};
  }
  const int massimo = std::max(0, campo->property("maximumLength").toInt());
  const auto [da, al] = sceltaDi(campo);
  const int tiene = campo->property("length").toInt() - (alPostoDellaScelta ? al - da : 0);
  return Limite{static_cast<std::size_t>(massimo), static_cast<std::size_t>(std::max(0, massimo - tiene)), true};
}

std::string IncollaNeiCampi::troppoLungo(Limite limite) {
  return fmt::format(
      fmt::runtime(fondamenta::tr("Quello che hai copiato è più lungo di quanto accoglie questo campo ({}): non l'ho incollato.")),
      quantoAccoglie(limite));
}

std::string IncollaNeiCampi::nonEntra(Limite limite) {
  return fmt::format(fmt::runtime(fondamenta::tr("Quello che hai copiato non entra in questo campo: accoglie {} in "
                                                 "tutto e resta posto per {}. Non l'ho incollato.")),
                     quantoAccoglie(limite), quantoResta(limite));
}

std::string IncollaNeiCampi::dettaturaTroppoLunga(Limite limite) {
  return fmt::format(fmt::runtime(fondamenta::tr("La dettatura non entra in questo campo: accoglie {} in tutto e resta "
                                                 "posto per {}. L'ho lasciata negli appunti.")),
                     quantoAccoglie(limite), quantoResta(limite));
}

std::string IncollaNeiCampi::pieno(Limite limite) {
  return fmt::format(
      fmt::runtime(fondamenta::tr("Questo campo è pieno: accoglie {} in tutto. Togli qualcosa per scrivere ancora.")),
      quantoAccoglie(limite));
}

bool IncollaNeiCampi::entra(const QObject* campo, const QString& testo) {
  if (!campo || !campoScrivibile(campo)) return true;
  if (campo->inherits("QQuickTextInput")) {
    const auto limite = limiteDi(campo, true);
    return !limite || static_cast<std::size_t>(testo.size()) <= limite->spazio;
  }
  const std::size_t aggiunti = byteDi(testo);
  const std::size_t massimo = TestoInVista::disegna(campo) ? kMassimo : kMassimoArea;
  // Three bytes at most for each unit of the toolkit's text: a text that short
  // takes it, without its whole text made again.
  if (const QTextDocument* doc = documentoDi(campo);
      doc && static_cast<std::size_t>(std::max(0, doc->characterCount() - 1)) * 3 + aggiunti <= massimo)
    return true;
  const auto limite = limiteDi(campo, true);
  return !limite || aggiunti <= limite->spazio || aggiunti <= byteDi(campo->property("selectedText").toString());
}

bool IncollaNeiCampi::oltreIlLimite(QObject* oggetto, QEvent* evento) {
  if (!campoScrivibile(oggetto) || !ancoraScrivibile(oggetto)) return false;
  const bool area = !oggetto->inherits("QQuickTextInput");
  std::string detto;
  switch (evento->type()) {
    case QEvent::KeyPress: {
      const auto scritto = scrittoDal(static_cast<QKeyEvent*>(evento), area);
      if (!scritto || entra(oggetto, *scritto)) return false;
      detto = pieno(*limiteDi(oggetto, true));
      break;
    }
    case QEvent::InputMethod: {
      auto* im = static_cast<QInputMethodEvent*>(evento);
      if (im->commitString().isEmpty() || entra(oggetto, im->commitString())) return false;
      detto = pieno(*limiteDi(oggetto, true));
      // What is being composed goes; nothing of it is written.
      QInputMethodEvent senza(QString(), {});
      QCoreApplication::sendEvent(oggetto, &senza);
      break;
    }
    default:
      return false;
  }
  // A held key or fast typing refuses dozens a second: one line a burst, which
  // counts those of the burst before.
  nonScritti_.try_emplace(detto, registroIncolla()).first->second.emetti(fondamenta::Livello::notice,
                                                                          "campo: non scritto: " + detto);
  evento->accept();
  mostraNelCampo(oggetto, detto);
  return true;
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
  // Still its own at its end, the toolkit would hand it to the manager again.
  if ((affidata && appunti->ownsClipboard()) || appunti->ownsSelection())
    fondamenta::Registro("appunti").avviso("appunti: il toolkit tiene ancora la copia dei campi");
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
  // Read no more than the field takes in all (a character of a single-line
  // field is at most three bytes); one byte more says the copy is beyond it. A
  // copy within that is told apart from one beyond what is left.
  const std::size_t massimo = std::max<std::size_t>(1, limite->caratteri ? limite->massimo * 3 : limite->massimo);
  if (auto* a = inArrivo(campo))
    ++a->incolla;
  else
    inArrivo_.push_back({campo, debole, 1, false, {}});
  // Another note shown in the same editor meanwhile: its text set anew, which
  // leaves no undo step, where any edit leaves one. The paste is not its.
  auto sostituito = std::make_shared<bool>(false);
  QMetaObject::Connection guardia;
  if (QTextDocument* doc = campo->inherits("QQuickTextInput") ? nullptr : documentoDi(campo))
    guardia = connect(doc, &QTextDocument::contentsChange, doc, [doc, sostituito](int, int tolti, int messi) {
      if (tolti + messi > 0 && doc->availableUndoSteps() == 0 && doc->availableRedoSteps() == 0) *sostituito = true;
    });
  QPointer<IncollaNeiCampi> io(this);
  auto prima = ultimo_;
  const auto adesso = fondamenta::orologio().adesso();
  const QObject* chiave = campo;
  ultimo_ = fondamenta::avvia(
      fondamenta::principale(),
      [io, debole, chiave, lavagna, punto, finestra, massimo, prima, adesso, sostituito, guardia]() -> fondamenta::Compito<> {
        co_await fondamenta::passaA(lavagna->esecutore());
        using E = piattaforma::LetturaAppunti::Esito;
        std::optional<std::string> letto;
        bool oltre = false, dettato = false;
        if (punto) {
          letto = lavagna->testoSelezione();
        } else {
          auto l = lavagna->leggiTesto(finestra, massimo);
          oltre = l.esito == E::oltreTetto;
          // The program's own paste: a dictation, whose receipt waits for this field's word.
          dettato = l.delProgramma;
          if (l.esito == E::letto) letto = std::move(l.dati);
        }
        // Made a text of the toolkit's off the window's thread.
        co_await fondamenta::passaA(fondamenta::sfondo());
        const std::size_t byte = letto ? letto->size() : 0;
        QString testo = letto ? QString::fromStdString(*letto) : QString();
        letto.reset();
        co_await fondamenta::passaA(fondamenta::principale());
        // After the paste begun before this one, whole.
        if (prima) co_await prima.fine();
        QObject::disconnect(guardia);
        // From here on the window's thread, at once: nothing comes between.
        const bool preso = [&] {
          QObject* c = debole.data();
          if (!c || !ancoraScrivibile(c) || *sostituito || (byte == 0 && !oltre)) return false;
          const auto limite = limiteDi(c, !punto);
          if (!limite) return false;
          // Checked against the field as it is now: it may have changed while read.
          const std::size_t quanto = limite->caratteri ? static_cast<std::size_t>(testo.size()) : byte;
          if (oltre || quanto > limite->spazio) {
            // A dictation is said as one; the pill offers it again, as any
            // dictation not pasted.
            const bool oltreIlTutto = oltre || quanto > limite->massimo;
            const auto detto = dettato        ? dettaturaTroppoLunga(*limite)
                               : oltreIlTutto ? troppoLungo(*limite)
                                              : nonEntra(*limite);
            registroIncolla().notice("campo: non incollato: {}", detto);
            if (io) {
              io->mostraNelCampo(c, detto);
              if (io->troppoLungo_ && !dettato) io->troppoLungo_(detto);
            }
            return false;
          }
          if (c->inherits("QQuickTextInput"))
            inserisciInRiga(c, testo, punto);
          else
            inserisciNellArea(c, testo, punto);
          registroIncolla().debug("campo: incollati {} caratteri, {} ms", static_cast<long long>(testo.size()),
                                  std::chrono::duration_cast<std::chrono::milliseconds>(
                                      fondamenta::orologio().adesso().t - adesso.t)
                                      .count());
          return true;
        }();
        // The paste's receipt: read by this field only once it took it.
        if (dettato)
          fondamenta::avvia(
              lavagna->esecutore(),
              [lavagna, finestra, preso]() -> fondamenta::Compito<> {
                lavagna->esitoLettura(finestra, preso);
                co_return;
              },
              "incolla nel campo: esito");
        if (io) io->arrivato(chiave);
      },
      "incolla nel campo");
}

void IncollaNeiCampi::mostraNelCampo(QObject* campo, const std::string& detto) {
  auto* elemento = qobject_cast<QQuickItem*>(campo);
  QQuickWindow* finestra = elemento ? elemento->window() : nullptr;
  QQmlEngine* motore = elemento ? qmlEngine(elemento) : nullptr;
  if (!finestra || !motore) return;
  QQmlComponent componente(motore, QUrl(QStringLiteral("qrc:/qt/qml/Velanto/App/AvvisoCampo.qml")));
  // At the caret, as the field shows it: inside what of the field is in view.
  QRectF zona = elemento->mapRectToScene(QRectF(0, 0, elemento->width(), elemento->height()));
  for (QQuickItem* su = elemento->parentItem(); su; su = su->parentItem())
    if (su->clip()) zona &= su->mapRectToScene(QRectF(0, 0, su->width(), su->height()));
  QRectF cursore = elemento->mapRectToScene(elemento->property("cursorRectangle").toRectF());
  cursore.moveTop(std::clamp(cursore.top(), zona.top(), std::max(zona.top(), zona.bottom() - cursore.height())));
  // Above everything of the window: its dialogs and menus are drawn over its
  // content, in the layer the toolkit keeps for them (made with the first of
  // them, beside the content or inside it); the controls it covers are those of
  // the layer the field is in.
  QQuickItem* strato = finestra->contentItem();
  for (QQuickItem* su : {strato, strato->parentItem()})
    for (QQuickItem* f : su ? su->childItems() : QList<QQuickItem*>{})
      if (f->inherits("QQuickOverlay")) strato = f;
  auto* avviso = qobject_cast<QQuickItem*>(componente.createWithInitialProperties(
      {{QStringLiteral("testo"), QString::fromStdString(detto)},
       {QStringLiteral("zona"), zona},
       {QStringLiteral("cursore"), cursore},
       {QStringLiteral("controlli"),
        controlliDa(dentro(elemento, strato) ? strato : finestra->contentItem(), elemento)}}));
  if (!avviso) {
    registroIncolla().errore("campo: avviso non creato: {}", componente.errorString().toStdString());
    return;
  }
  QQmlEngine::setObjectOwnership(avviso, QQmlEngine::CppOwnership);
  avviso->setParent(strato);
  avviso->setParentItem(strato);
  auto& precedente = avvisi_[finestra];
  if (precedente) precedente->deleteLater();
  precedente = avviso;
}

}  // namespace velanto
