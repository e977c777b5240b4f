/*
 * Takes each signal of the key thread in a reading task and passes it to ricevi, which either
 * refreshes kept state (letter codes, health) or sends an event into the stream the orchestrator
 * obtained from eventi. The key's options are kept in opzioni_, and a changed field takes effect
 * on the key thread once the whole set is handed over with aggiorna. maniLibere_ records whether
 * hands-free mode is on, which decides the event sent when a recording ends and whether the pill's
 * stop button does anything.
 */
#include "Nucleo/Pezzi/SorgenteTap.hpp"

#include "Fondamenta/Registro.hpp"
#include "Nucleo/Tasto/CodiceTasto.hpp"

namespace nucleo {
namespace {
const fondamenta::Registro registroTap("pezzi");
}

Orchestratore::Regolazioni SorgenteTap::regolazioniOrchestratore() {
  Orchestratore::Regolazioni r;
  r.sogliaTocco = fondamenta::Durata::zero();
  r.finestraDoppioTocco = fondamenta::Durata::zero();
  r.durataAvviso = std::chrono::seconds(3);
  r.tettoTotale = std::chrono::seconds(3);
  r.margineIncolla = std::chrono::milliseconds(150);
  r.durataMassima = std::chrono::seconds(600);
  r.durataProposta = std::chrono::seconds(8);
  r.durataRecupero = std::chrono::seconds(8);
  r.durataImparato = std::chrono::seconds(6);
  r.attesaVerifica = std::chrono::milliseconds(250);
  return r;
}

std::map<std::string, std::uint16_t> SorgenteTap::codiciDelLayout(const TastiModo& modi, SceltaTasto scelta) {
  std::map<std::string, std::uint16_t> tabella;
  for (const TastoModo& m : {modi.prompt, modi.punteggiatura}) {
    if (m.tipo != TastoModo::Tipo::lettera) continue;
    std::string lettera(1, m.carattere);
    // Read afresh for each letter: the layout may change between two lookups.
    auto layout = CodiceTasto::datiLayout();
    std::optional<std::uint16_t> codice;
    if (layout) {
      // With the right-hand shortcut key a letter may be typed with it held.
      if (scelta == SceltaTasto::comandoDestro) codice = CodiceTasto::codice(lettera, *layout, true);
      // Reached for the other key choices, and for a letter the lookup with the key held did not
      // find.
      if (!codice) codice = CodiceTasto::codice(lettera, *layout, false);
    }
    // The fallback table is keyed by capitals, so 'p' is looked up as 'P'. A letter missing there
    // too gets no entry at all. The cast matters because toupper is undefined for negative char
    // values.
    if (!codice) {
      const auto& ansi = CodiceTasto::posizioniANSI();
      char maiuscola = static_cast<char>(std::toupper(static_cast<unsigned char>(m.carattere)));
      if (auto it = ansi.find(maiuscola); it != ansi.end()) codice = it->second;
    }
    if (codice) tabella[lettera] = *codice;
  }
  return tabella;
}

std::shared_ptr<SorgenteTap> SorgenteTap::crea(OpzioniTasto opzioni, Tasto::Regolazioni regolazioni) {
  // The reading task needs a weak pointer to the source, which exists only once a shared_ptr owns
  // it; so the task starts here and not in the constructor.
  std::shared_ptr<SorgenteTap> s(new SorgenteTap(std::move(opzioni), std::move(regolazioni)));
  auto segnali = std::make_shared<fondamenta::Flusso<SegnaleTasto>>(s->tap_->segnali());
  s->lettura_ = fondamenta::avvia(
      fondamenta::principale(),
      [w = std::weak_ptr<SorgenteTap>(s), segnali]() -> fondamenta::Compito<> {
        while (auto segnale = co_await segnali->prossimo()) {
          // A strong reference held by the task would keep the source alive, and the destructor
          // that cancels the task would not run. The lock is taken again for each signal and
          // dropped before the next wait.
          auto io = w.lock();
          if (!io) co_return;
          io->ricevi(*segnale);
        }
      },
      "tasto.lettura");
  return s;
}

SorgenteTap::SorgenteTap(OpzioniTasto opzioni, Tasto::Regolazioni regolazioni) {
  opzioni.codiciLettere = codiciDelLayout(opzioni.modi, opzioni.scelta);
  opzioni_ = std::move(opzioni);
  tap_ = std::make_unique<Tasto>(opzioni_, std::move(regolazioni));
  // Unbounded, so events sent while the orchestrator is busy are kept and a press is not left
  // without its release.
  auto [flusso, uscita] = fondamenta::creaFlusso<EventoTasto>(fondamenta::Politica::illimitata());
  eventi_.emplace(std::move(flusso));
  uscita_ = std::move(uscita);
}

SorgenteTap::~SorgenteTap() {
  lettura_.annulla();
  uscita_.fine();
}

fondamenta::Flusso<EventoTasto> SorgenteTap::eventi() {
  if (!eventi_) throw fondamenta::Errore("gli eventi del tasto si prendono una volta sola");
  auto f = std::move(*eventi_);
  // A moved-from optional still holds a value; without the reset a second call would not throw.
  eventi_.reset();
  return f;
}

bool SorgenteTap::impostaScelta(SceltaTasto scelta) {
  if (scelta != opzioni_.scelta) {
    opzioni_.scelta = scelta;
    opzioni_.codiciLettere = codiciDelLayout(opzioni_.modi, scelta);
    maniLibere_ = false;
    tap_->aggiorna(opzioni_);
  }
  // Reached even when the choice is unchanged, so the same call starts the tap again after ferma.
  salute_ = tap_->avvia();
  return salute_.tapVivo;
}

void SorgenteTap::ferma() {
  tap_->ferma();
  maniLibere_ = false;
  salute_.tapVivo = false;
}

bool SorgenteTap::tapVivo() const { return tap_->tapVivo(); }

void SorgenteTap::azzera() {
  maniLibere_ = false;
  tap_->reimposta();
}

void SorgenteTap::impostaModi(TastiModo modi) {
  if (modi == opzioni_.modi) return;
  opzioni_.modi = modi;
  opzioni_.codiciLettere = codiciDelLayout(modi, opzioni_.scelta);
  tap_->aggiorna(opzioni_);
}

void SorgenteTap::impostaBloccaSelettoreEmoji(bool blocca) {
  if (blocca == opzioni_.bloccaSelettoreEmoji) return;
  opzioni_.bloccaSelettoreEmoji = blocca;
  tap_->aggiorna(opzioni_);
}

// The event that opens hands-free mode also closes it, so sending blocco outside that mode would
// open it: hence the check. The tap is reset too, so that both sides forget the mode.
void SorgenteTap::terminaManiLibere() {
  if (!maniLibere_) return;
  maniLibere_ = false;
  tap_->reimposta();
  consegna(EventoTasto::blocco());
}

void SorgenteTap::annulla() {
  maniLibere_ = false;
  tap_->reimposta();
  consegna(EventoTasto::annulla());
}

void SorgenteTap::aggiornaCodici() {
  auto tabella = codiciDelLayout(opzioni_.modi, opzioni_.scelta);
  // The key thread gets new options only when a letter really moved; this runs at every recording
  // start.
  if (tabella == opzioni_.codiciLettere) return;
  opzioni_.codiciLettere = std::move(tabella);
  tap_->aggiorna(opzioni_);
}

void SorgenteTap::consegna(EventoTasto e) { uscita_.invia(e); }

void SorgenteTap::ricevi(const SegnaleTasto& segnale) {
  switch (segnale.tipo) {
    case SegnaleTasto::Tipo::tastiera: aggiornaCodici(); return;
    case SegnaleTasto::Tipo::salute: {
      auto nuovo = segnale.salute.avviso();
      // Compared before salute_ is overwritten: a notice repeated in successive signals is logged
      // once, and again only after it has changed or gone.
      if (nuovo && nuovo != salute_.avviso()) registroTap.notice("tasto: {}", *nuovo);
      salute_ = segnale.salute;
      return;
    }
    case SegnaleTasto::Tipo::azione: break;
  }
  const AzioneTasto& a = segnale.azione;
  switch (a.tipo) {
    case AzioneTasto::Tipo::modo: consegna(EventoTasto::modo(a.modalita)); return;
    case AzioneTasto::Tipo::avvia:
      aggiornaCodici();
      maniLibere_ = false;
      consegna(EventoTasto::giu());
      return;
    case AzioneTasto::Tipo::maniLibere:
      maniLibere_ = true;
      consegna(EventoTasto::blocco());
      return;
    case AzioneTasto::Tipo::ferma: {
      // Reads and clears the flag in one step. Avvia, maniLibere, ferma gives giu, blocco, blocco;
      // a plain hold, avvia then ferma, gives giu, su.
      bool eraManiLibere = std::exchange(maniLibere_, false);
      consegna(eraManiLibere ? EventoTasto::blocco() : EventoTasto::su());
      return;
    }
    case AzioneTasto::Tipo::annulla:
      maniLibere_ = false;
      consegna(EventoTasto::annulla());
      return;
    case AzioneTasto::Tipo::scarta:
      maniLibere_ = false;
      consegna(EventoTasto::scarta());
      return;
  }
}

}  // namespace nucleo
