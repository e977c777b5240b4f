/*
 * Holds back a quit while typed notes may be missing from their file. The coroutine first has the
 * store write what is pending; if that throws, it collects the unwritten notes, opens the
 * question's window and suspends until the window's model emits an answer. The model words its
 * texts for one note or several, and its signal carries the choice back: true stays open, false
 * quits. A quit that cannot wait answers through the same signal, so the suspended coroutine still
 * ends by its normal path.
 */
#include "Velanto/Hub/UscitaNote.hpp"

#include <QPointer>
#include <QQuickWindow>

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Fondamenta/Asincrono/Sospendi.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Taccuino/Taccuino.hpp"
#include "Velanto/Hub/Finestre.hpp"

namespace velanto {
namespace {
const fondamenta::Registro registroUscitaNote("note");

QString uscitaTr(const char* t) { return QString::fromStdString(fondamenta::tr(t)); }
}  // namespace

VistaUscitaNote::VistaUscitaNote(std::function<void(const std::string&)> copia, QObject* genitore)
    : QObject(genitore), copia_(std::move(copia)) {}

// Clears the copied message as well, so a new question does not open claiming that its notes were
// already copied.
void VistaUscitaNote::imposta(std::vector<nucleo::NotaRapida> note, std::string motivo) {
  note_ = std::move(note);
  motivo_ = QString::fromStdString(motivo);
  copiata_.clear();
  emit cambiata();
}

QString VistaUscitaNote::titolo() const {
  return una() ? uscitaTr("Non riesco a salvare la nota") : uscitaTr("Non riesco a salvare le note");
}

QString VistaUscitaNote::spiegazione() const {
  return una() ? uscitaTr("Se esci ora, quello che hai scritto dopo l'ultimo salvataggio va perso. Se Velanto resta "
                          "aperta, riprova da sola appena il disco ha posto; oppure copia la nota e incollala altrove.")
               : uscitaTr("Se esci ora, quello che hai scritto dopo l'ultimo salvataggio va perso. Se Velanto resta "
                          "aperta, riprova da sola appena il disco ha posto; oppure copia le note e incollale altrove.");
}

QString VistaUscitaNote::testoCopia() const { return una() ? uscitaTr("Copia la nota") : uscitaTr("Copia le note"); }

void VistaUscitaNote::resta() { emit risposta(true); }
void VistaUscitaNote::esci() { emit risposta(false); }

// Puts an empty line between texts, but not before the first: "a" and "b" become "a\n\nb". The
// message set afterwards reaches the window through `cambiata`.
void VistaUscitaNote::copia() {
  std::string testo;
  for (const auto& n : note_) {
    if (!testo.empty()) testo += "\n\n";
    testo += n.testo;
  }
  if (copia_) copia_(testo);
  copiata_ = una() ? uscitaTr("Nota copiata: incollala dove vuoi tenerla, poi scegli se uscire.")
                   : uscitaTr("Note copiate: incollale dove vuoi tenerle, poi scegli se uscire.");
  emit cambiata();
}

namespace note {

fondamenta::Compito<bool> restaPerLeNote(Finestre& finestre, std::shared_ptr<nucleo::Taccuino> taccuino) {
  if (!taccuino) co_return false;
  bool scritte = true;
  try {
    auto scrivi = taccuino->scriviInSospeso();
    co_await std::move(scrivi);
  } catch (const std::exception&) {
    // A handler cannot contain co_await, so the failure is just recorded here and the question is
    // asked after the block.
    scritte = false;
  }
  if (scritte) {
    co_await fondamenta::passaA(fondamenta::principale());
    co_return false;
  }
  auto chiedi = taccuino->nonScritte();
  auto perse = co_await std::move(chiedi);
  // The windows and their models belong to the main thread, so the coroutine moves there before
  // touching them.
  co_await fondamenta::passaA(fondamenta::principale());
  // Only a removal the file lacks: no text is lost, nothing to ask.
  if (perse.empty()) co_return false;
  auto* w = finestre.apri(kFinestraUscita);
  auto* v = w ? qobject_cast<VistaUscitaNote*>(w->property("vista").value<QObject*>()) : nullptr;
  // With no window or no model nobody could answer, and the quit is not held.
  if (!v) co_return false;
  registroUscitaNote.avviso("uscita chiesta con {} note non salvate: lo chiedo", perse.size());
  v->imposta(std::move(perse), taccuino->nonSalvato().value_or(""));
  const bool resta = co_await fondamenta::sospendi<bool>("note.uscita", [v](fondamenta::Continuazione<bool> c) {
    // Shared by both connections: the first answer wins. Without it, a click followed by the
    // model's destruction would resume the continuation twice.
    auto detta = std::make_shared<bool>(false);
    auto rispondi = [c, detta](bool r) {
      if (std::exchange(*detta, true)) return;
      c.riprendi(r);
    };
    QObject::connect(v, &VistaUscitaNote::risposta, v, rispondi);
    // Closed from its title bar: the quit is called off.
    QObject::connect(v, &QObject::destroyed, [rispondi] { rispondi(true); });
  });
  finestre.chiudi(kFinestraUscita);
  if (resta)
    registroUscitaNote.notice("uscita annullata per le note non salvate");
  else
    registroUscitaNote.notice("uscita con le note non salvate");
  co_return resta;
}

// Looks the window up without opening it; with no question open, nothing happens.
void esciComunque(Finestre& finestre) {
  auto* w = finestre.finestra(kFinestraUscita);
  if (auto* v = w ? qobject_cast<VistaUscitaNote*>(w->property("vista").value<QObject*>()) : nullptr) v->esci();
}

}  // namespace note
}  // namespace velanto
