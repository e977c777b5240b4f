// Two more probes of the focused element: the field of the coding assistant inside
// a code editor (within 0.5 s) and where the user's selection is.
#include <unistd.h>

#include "Nucleo/Contesto/Contesto.hpp"
#include "Nucleo/Contesto/FuocoDavanti.hpp"
#include "Nucleo/Prompt/DestinazionePrompt.hpp"
#include "Piattaforma/Accessibilita/Accessibilita.hpp"

namespace nucleo {

// Blocks its caller, so `leggiCampo` runs it in the background. The deadline is tested between
// calls, not during them: a call already under way may end past it, and the fields read by then
// are still returned.
ClaudeCode::Campo Contesto::campoPerAssistente() {
  const auto scadenza = fondamenta::orologio().adesso() + budgetCampo;
  auto entro = [&] { return fondamenta::orologio().adesso() < scadenza; };
  ClaudeCode::Campo c;
  const auto davanti = primoPiano();
  if (davanti) c.bundleID = davanti->bundleID;
  if (!ax_->fidata()) return c;
  ax_->impostaAttesa(attesaAX);
  const auto fuoco = fuocoDavanti(*ax_, pidDavanti(davanti), ::getpid(), entro);
  const auto& el = fuoco.elemento;
  // The identity follows the owner of the focused element; if that process cannot be looked up,
  // the one of the application in front stays.
  if (el && fuoco.pid && (!davanti || *fuoco.pid != davanti->pid))
    if (auto a = perPid(*fuoco.pid)) c.bundleID = a->bundleID;
  if (entro()) {
    auto finestra = el ? ax_->finestra(el) : nullptr;
    if (!finestra && davanti && entro()) finestra = ax_->finestraAttivaDi(davanti->pid);
    if (finestra && entro()) c.titoloFinestra = ax_->titolo(finestra);
  }
  if (!el) return c;
  if (entro()) c.ruolo = ax_->ruolo(el);
  // Needs the final bundleID and window title, hence its place after both. Only an agent that is
  // not a terminal goes on to the costlier reads below.
  const auto destinazione = DestinazionePrompt::perApp(c.bundleID, c.titoloFinestra);
  if (destinazione.tipo != DestinazionePrompt::Tipo::agente || destinazione.terminale || !entro()) return c;
  c.descrizione = ax_->descrizione(el);
  if (entro()) c.titolo = ax_->titolo(el);
  if (entro())
    if (auto n = ax_->numeroCaratteri(el)) c.caratteri = static_cast<int>(*n);
  // Up the tree to the window, collecting the addresses of the web areas met.
  auto cur = el;
  // The focused element counts as the first of at most 60, so a very deep or looping tree still
  // ends. Addresses are collected innermost first.
  for (int visti = 0; cur && visti < elementiRisalita && entro(); ++visti) {
    if (auto ruolo = ax_->ruolo(cur)) {
      if (*ruolo == "AXWebArea" && entro())
        if (auto indirizzo = ax_->indirizzo(cur)) c.indirizzi.push_back(*indirizzo);
      if (*ruolo == "AXWindow" || *ruolo == "AXApplication") break;
    }
    if (!entro()) break;
    cur = ax_->genitore(cur);
  }
  return c;
}

// The lambda holds `io`, which keeps this object alive until the background probe has finished.
fondamenta::Compito<ClaudeCode::Campo> Contesto::leggiCampo() {
  auto io = shared_from_this();
  auto sonda = suUnaCoda<ClaudeCode::Campo>([io] { return io->campoPerAssistente(); });
  co_return co_await std::move(sonda);
}

// Has no overall deadline: `fuocoDavanti` is called without `avanti`, so it does not stop early.
PuntoSelezione Contesto::punto() {
  PuntoSelezione p;
  const auto davanti = primoPiano();
  if (davanti) {
    p.bundleID = davanti->bundleID;
    // An unknown process (0) stays absent, which makes the test below look up the element's owner
    // whenever its pid was read.
    if (davanti->pid > 0) p.pid = davanti->pid;
  }
  if (!ax_->fidata()) return p;
  ax_->impostaAttesa(attesaAX);
  const auto fuoco = fuocoDavanti(*ax_, pidDavanti(davanti), ::getpid());
  const auto& el = fuoco.elemento;
  if (!el) return p;
  if (auto q = fuoco.pid; q && (!p.pid || *q != *p.pid)) {
    // Identity and pid change together, so they describe the same process; a failed lookup leaves
    // both as they were.
    if (auto a = perPid(*q)) {
      p.bundleID = a->bundleID;
      p.pid = a->pid;
    }
  }
  if (auto r = ax_->intervalloSelezionato(el)) p.lunghezza = static_cast<int>(r->lunghezza);
  return p;
}

fondamenta::Compito<PuntoSelezione> Contesto::puntoSelezione() {
  auto io = shared_from_this();
  auto sonda = suUnaCoda<PuntoSelezione>([io] { return io->punto(); });
  co_return co_await std::move(sonda);
}

}  // namespace nucleo
