/*
 * Holds at most one shown message and a timer that removes it. Requests made with `avvisa`,
 * `avvisaDopo` and `annunciaImparato` are only stored; `mostraInAttesa` later promotes one of them
 * if nothing is shown. When the timer ends, the message is cleared and the owner is called back,
 * which is its chance to promote the next.
 */
#include "Nucleo/Orchestratore/MessaggiPillola.hpp"

#include <utility>

#include "Nucleo/PannelloPillola/TestiPillola.hpp"

namespace nucleo {

using fondamenta::Compito;
using fondamenta::Durata;

MessaggiPillola::MessaggiPillola(Durata durataAvviso, Durata durataImparato,
                                 std::function<fondamenta::Istante()> adesso, std::function<void()> allaScadenza)
    : durataAvviso_(durataAvviso),
      durataImparato_(durataImparato),
      adesso_(std::move(adesso)),
      allaScadenza_(std::move(allaScadenza)) {}

// Only the shown message goes; those waiting stay for the next `mostraInAttesa`.
void MessaggiPillola::cancella() {
  compitoMessaggio_.annulla();
  compitoMessaggio_ = {};
  messaggio_.reset();
}

Durata MessaggiPillola::durataLettura(const std::string& testo) const {
  // A long notice goes on two lines at a smaller size: it is given the time of
  // a notice to touch, so it can be read to the end.
  return messaggioLungo(testo) ? 2 * durataAvviso_ : durataAvviso_;
}

// The order of the blocks is the priority: learned word, then the `avvisa` notice, then the queue.
// Each block checks that nothing is shown, so one call promotes at most one message and the rest
// keep waiting.
void MessaggiPillola::mostraInAttesa() {
  if (imparatoInAttesa_ && !messaggio_) {
    messaggio_ = StatoPillola::Imparato{*std::exchange(imparatoInAttesa_, std::nullopt), durataImparato_};
    programmaScadenza(durataImparato_);
  }
  if (avvisoInAttesa_ && !messaggio_) {
    auto testo = *std::exchange(avvisoInAttesa_, std::nullopt);
    if (toccoInAttesa_) {
      // The action moves along with its text, so a later `avvisa` can store a new action without
      // changing the one on screen.
      toccoMostrato_ = std::exchange(toccoInAttesa_, nullptr);
      messaggio_ = StatoPillola::DaToccare{testo};
      programmaScadenza(2 * durataAvviso_);
    } else {
      const auto d = durataLettura(testo);
      messaggio_ = StatoPillola::Avviso{std::move(testo)};
      programmaScadenza(d);
    }
  }
  if (!avvisiInCoda_.empty() && !messaggio_) {
    const auto d = durataLettura(avvisiInCoda_.front());
    messaggio_ = StatoPillola::Avviso{std::move(avvisiInCoda_.front())};
    avvisiInCoda_.pop_front();
    programmaScadenza(d);
  }
}

// Replaces any running timer, so an older message's expiry cannot remove a newer one. It also
// forgets a paused remainder.
void MessaggiPillola::programmaScadenza(Durata d) {
  compitoMessaggio_.annulla();
  restoMessaggio_.reset();
  scadenzaMessaggio_ = adesso_() + d;
  compitoMessaggio_ = fondamenta::avvia(
      fondamenta::principale(),
      [vivo = std::weak_ptr<bool>(vivo_), io = this, d]() -> Compito<> {
        (void)co_await fondamenta::dormi(d);
        // `vivo` must be tested before `io` is used, since the object may have gone during the
        // sleep. The cancellation test stops a replaced timer from clearing the new message.
        if (fondamenta::annullato() || vivo.expired()) co_return;
        io->messaggio_.reset();
        io->compitoMessaggio_ = {};
        // Called last: the callback may show another message, and clearing the handle afterwards
        // would lose that message's timer.
        io->allaScadenza_();
      },
      "scadenza del messaggio");
}

// Replaces what is shown at once. A recovery and a learned word carry their own duration; a notice
// to touch gets twice the notice time, and other kinds get it once.
void MessaggiPillola::mostra(StatoPillola stato) {
  Durata d = durataAvviso_;
  if (auto r = stato.come<StatoPillola::Recupero>()) d = r->durata;
  else if (auto i = stato.come<StatoPillola::Imparato>()) d = i->durata;
  else if (stato.e<StatoPillola::DaToccare>()) d = 2 * durataAvviso_;
  else if (auto a = stato.come<StatoPillola::Avviso>()) d = durataLettura(a->testo);
  messaggio_ = std::move(stato);
  programmaScadenza(d);
}

void MessaggiPillola::avvisa(std::string testo, std::function<void()> azione) {
  // The notice now shown asked for again (the same paste refused twice): the
  // pill, which may have let it go already, shows it again from its start.
  if (!azione && messaggio_ && messaggio_->e<StatoPillola::Avviso>() &&
      messaggio_->come<StatoPillola::Avviso>()->testo == testo) {
    mostra(StatoPillola::Avviso{std::move(testo)});
    // Forgetting the last drawn state makes `daMostrare` answer true even though the message is
    // equal.
    pillolaMostrata_.reset();
    return;
  }
  avvisoInAttesa_ = std::move(testo);
  // Assigned even when empty, so a replaced notice's action is not left attached to the new text.
  toccoInAttesa_ = std::move(azione);
}

void MessaggiPillola::avvisaDopo(std::string testo) { avvisiInCoda_.push_back(std::move(testo)); }

void MessaggiPillola::annunciaImparato(std::string testo) { imparatoInAttesa_ = std::move(testo); }

// The waiting word is dropped in either case; the answer only says whether a visible one was
// turned into a notice.
bool MessaggiPillola::annullaImparato(std::string testo) {
  imparatoInAttesa_.reset();
  if (!messaggio_ || !messaggio_->e<StatoPillola::Imparato>()) return false;
  mostra(StatoPillola::Avviso{std::move(testo)});
  return true;
}

std::function<void()> MessaggiPillola::prendiTocco() {
  if (!messaggio_ || !messaggio_->e<StatoPillola::DaToccare>() || !toccoMostrato_) return {};
  // Taken out before closing, so one touch yields the action once. The caller runs it.
  auto azione = std::exchange(toccoMostrato_, nullptr);
  cancella();
  return azione;
}

const StatoPillola::Recupero* MessaggiPillola::recupero() const {
  return messaggio_ ? messaggio_->come<StatoPillola::Recupero>() : nullptr;
}

bool MessaggiPillola::chiudiRecupero() {
  if (!messaggio_ || !messaggio_->e<StatoPillola::Recupero>()) return false;
  cancella();
  return true;
}

// A 5 s message paused after 2 s stores 3 s and restarts with those 3 s. A second pause finds no
// timer and leaves the stored remainder alone.
void MessaggiPillola::pausa(bool pausa) {
  if (!messaggio_ || !(messaggio_->e<StatoPillola::Recupero>() || messaggio_->e<StatoPillola::Imparato>())) return;
  if (pausa) {
    if (compitoMessaggio_ && scadenzaMessaggio_) {
      compitoMessaggio_.annulla();
      compitoMessaggio_ = {};
      auto resto = *scadenzaMessaggio_ - adesso_();
      // If the deadline has already passed, the remainder is zero and the message expires soon
      // after resuming.
      restoMessaggio_ = resto < Durata::zero() ? Durata::zero() : resto;
    }
  } else if (!compitoMessaggio_ && restoMessaggio_) {
    programmaScadenza(*restoMessaggio_);
  }
}

// An empty `stato` counts as a state too: hiding the pill is reported once, then repeated calls
// answer false.
bool MessaggiPillola::daMostrare(const std::optional<StatoPillola>& stato) {
  if (stato == pillolaMostrata_) return false;
  pillolaMostrata_ = stato;
  return true;
}

}  // namespace nucleo
