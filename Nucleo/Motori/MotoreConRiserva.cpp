/*
 * Runs a primary engine under a time cap with a fallback beside it, so a dictation can still get a
 * text when the primary fails or is slow. A whole clip starts both at once; a session streams to
 * the primary, keeps the audio and at its end starts the fallback on it after a delay. The
 * primary's attempt is reduced to an Esito, which decides whether its text is returned, a
 * cancellation is passed on or the fallback is awaited. The fallback's background task is separate
 * from the caller's, so giving it up means cancelling it by hand.
 */
#include "Nucleo/Motori/MotoreConRiserva.hpp"

#include <exception>

#include "Cervello/Formattazione/DescrizioneErrore.hpp"
#include "Cervello/Formattazione/ErroreFormattatore.hpp"
#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Fondamenta/Errore.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/LLM/EntroIlTetto.hpp"

namespace nucleo {

namespace {

using fondamenta::Compito;
using fondamenta::Maniglia;

const fondamenta::Registro& registroRiserva() {
  static const fondamenta::Registro r("riserva");
  return r;
}

long millisecondi(fondamenta::Durata d) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// How the primary's attempt ended, decided inside a handler and acted on after it.
struct Esito {
  // Set whenever the primary answered, even with an empty text. Without it at most one of the two
  // flags is true, and errore is filled only when both are false.
  std::optional<Trascrizione> valore;
  bool annullato = false;
  bool scaduto = false;
  std::string errore;
};

// Sorts a failure into the three outcomes without a text: cancelled, over the cap, or failed with
// a description. An ErroreFormattatore of another case than tempoScaduto enters the second
// handler, leaves it without returning and is described at the end like the other exceptions.
Esito esito(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const fondamenta::Annullato&) {
    return {std::nullopt, true, false, {}};
  } catch (const cervello::ErroreFormattatore& x) {
    if (x.caso() == cervello::ErroreFormattatore::Caso::tempoScaduto) return {std::nullopt, false, true, {}};
  } catch (...) {}
  return {std::nullopt, false, false, cervello::DescrizioneErrore::descrivi(e)};
}

// The primary under the cap.
Compito<Esito> entroIlTettoEsito(fondamenta::Durata tetto, std::function<Compito<Trascrizione>()> operazione) {
  std::exception_ptr errore;
  try {
    auto gara = entroIlTetto<Trascrizione>(tetto, std::move(operazione));
    Trascrizione v = co_await std::move(gara);
    co_return Esito{std::move(v)};
  } catch (...) {
    errore = std::current_exception();
  }
  co_return esito(errore);
}

std::string motivoScaduto(fondamenta::Durata tetto) {
  return "tempo scaduto (" + std::to_string(millisecondi(tetto)) + " ms)";
}

// The fallback's outcome, however long it takes: the dictation is the user's and
// has no other text. A fallback still working after `avviso` is said in the log,
// with what the dictation is waiting for.
Compito<Trascrizione> riservaAttesa(fondamenta::Durata avviso, std::string riserva, std::string principale,
                                    std::function<Compito<Trascrizione>()> attesa) {
  // The countdown starts when the fallback's text becomes needed, not when the fallback itself
  // started. If the sleep is cut short, dormi gives false and nothing is logged.
  auto segnale = fondamenta::avvia(
      fondamenta::sfondo(),
      [avviso, riserva, principale]() -> Compito<> {
        if (!co_await fondamenta::dormi(avviso)) co_return;
        registroRiserva().avviso(
            "trascrizione: la riserva {} al posto di {} non ha risposto entro {} ms, si aspetta ancora", riserva,
            principale, millisecondi(avviso));
      },
      "riserva.avviso");
  // Cancels the warning on every way out, exceptions included. Without it a fallback that answered
  // in 2 s would still be reported as working once `avviso` had passed.
  struct Fine {
    Maniglia<void> m;
    ~Fine() { m.annulla(); }
  } fine{segnale};
  auto lavoro = attesa();
  Trascrizione r = co_await std::move(lavoro);
  co_return r;
}

void registraScaduto(const std::string& principale, fondamenta::Durata tetto, const std::string& riserva) {
  registroRiserva().notice("trascrizione: {} non ha risposto entro {} ms, si aspetta la riserva {}", principale,
                           millisecondi(tetto), riserva);
}

Trascrizione conNota(Trascrizione r, const std::string& riserva, const std::string& principale,
                     const std::string& motivo, fondamenta::Istante inizio) {
  // The reason comes last: with a cap of 1500 ms run out, the note ends in "tempo scaduto (1500
  // ms)". Notes from the fallback engine itself follow this one.
  r.note.insert(r.note.begin(), "riserva " + riserva + " al posto di " + principale + ": " + motivo);
  // Replaces the fallback's own figure with the time since `inizio`, so the primary's lost attempt
  // is counted too.
  r.secondiElaborazione = fondamenta::secondi(fondamenta::orologio().adesso() - inizio);
  return r;
}

// The fallback's run, optionally after a delay; cancelled during the delay it
// ends without calling the engine.
Maniglia<Trascrizione> avviaRiserva(std::shared_ptr<MotoreTrascrizione> riserva, std::vector<float> campioni,
                                    std::vector<cervello::VoceGlossario> glossario,
                                    std::optional<cervello::ContestoDettatura> contesto, fondamenta::Durata ritardo) {
  return fondamenta::avvia(
      fondamenta::sfondo(),
      [riserva = std::move(riserva), campioni = std::move(campioni), glossario = std::move(glossario),
       contesto = std::move(contesto), ritardo]() -> Compito<Trascrizione> {
        if (ritardo > fondamenta::Durata::zero()) {
          const bool pieno = co_await fondamenta::dormi(ritardo);
          if (!pieno) throw fondamenta::Annullato{};
        }
        // With a zero delay there is no sleep to notice a cancellation, so this check stops a run
        // that was given up before it began.
        fondamenta::verificaAnnullamento();
        auto lavoro = riserva->trascriviConPrompt(campioni, glossario, contesto);
        co_return co_await std::move(lavoro);
      },
      "riserva");
}

Compito<Trascrizione> valoreDi(Maniglia<Trascrizione> m) {
  auto attesa = m.valore();
  Trascrizione r = co_await attesa;
  co_return r;
}

// The fallback task's value; the caller's cancellation reaches the task, and a
// cancelled caller never gets a fallback result.
Compito<Trascrizione> attendiRiserva(Maniglia<Trascrizione> compito) {
  auto attesa = valoreDi(compito);
  // Cancelling the caller does not by itself stop the fallback's separate task; the handler passes
  // the cancellation on. The check after the wait covers a fallback that finished just as the
  // caller was cancelled.
  auto protetta = fondamenta::conGestoreAnnullamento(std::move(attesa), [compito] { compito.annulla(); });
  auto r = co_await std::move(protetta);
  fondamenta::verificaAnnullamento();
  co_return r;
}

// The fallback run at once in the caller's task.
Compito<Trascrizione> riservaSubito(std::shared_ptr<MotoreTrascrizione> riserva, std::vector<float> campioni,
                                    std::vector<cervello::VoceGlossario> glossario,
                                    std::optional<cervello::ContestoDettatura> contesto) {
  auto lavoro = riserva->trascriviConPrompt(std::move(campioni), std::move(glossario), std::move(contesto));
  auto r = co_await std::move(lavoro);
  fondamenta::verificaAnnullamento();
  co_return r;
}

}  // namespace

MotoreConRiserva::MotoreConRiserva(std::shared_ptr<MotoreTrascrizione> principale,
                                   std::shared_ptr<MotoreTrascrizione> riserva, fondamenta::Durata tetto,
                                   fondamenta::Durata avvisoRiserva)
    : principale_(std::move(principale)), riserva_(std::move(riserva)), tetto_(tetto), avvisoRiserva_(avvisoRiserva) {}

// Stays the primary's name even for a text the fallback wrote; the note in front of the result
// tells the two apart.
std::string MotoreConRiserva::nome() const { return principale_->nome(); }

Compito<void> MotoreConRiserva::prepara() {
  // Both pointers are copied into the coroutine's frame, so the engines stay alive even if this
  // object is released during a wait. The primary comes first, and its failure leaves before the
  // fallback is touched.
  auto principale = principale_;
  auto riserva = riserva_;
  auto primo = principale->prepara();
  co_await std::move(primo);
  try {
    auto secondo = riserva->prepara();
    co_await std::move(secondo);
  } catch (...) {
    // The fallback gets its chance again at transcription time.
  }
}

// Adds the clip's own length to the fixed wait, at 16 samples a millisecond. For 192000 samples
// that is 192000 * 1000 / 16 = 12000000 microseconds, or 12 s, so the default 6 s becomes 18 s.
fondamenta::Durata MotoreConRiserva::avvisoRiservaPer(fondamenta::Durata fisso, std::size_t campioni) {
  return fisso + std::chrono::duration_cast<fondamenta::Durata>(std::chrono::microseconds(campioni * 1000 / 16));
}

Compito<Trascrizione> MotoreConRiserva::trascrivi(std::vector<float> campioni,
                                                  std::vector<cervello::VoceGlossario> glossario) {
  auto lavoro = trascriviConPrompt(std::move(campioni), std::move(glossario), std::nullopt);
  co_return co_await std::move(lavoro);
}

Compito<Trascrizione> MotoreConRiserva::trascriviConPrompt(std::vector<float> campioni,
                                                           std::vector<cervello::VoceGlossario> glossario,
                                                           std::optional<cervello::ContestoDettatura> contesto) {
  const auto inizio = fondamenta::orologio().adesso();
  auto principale = principale_;
  auto riserva = riserva_;
  const auto tetto = tetto_;
  const auto avvisoRiserva = avvisoRiservaPer(avvisoRiserva_, campioni.size());
  // No delay here: the fallback works alongside the primary, so when the primary fails or runs out
  // of time this same task is awaited instead of a new one being started.
  auto compitoRiserva = avviaRiserva(riserva, campioni, glossario, contesto, fondamenta::Durata::zero());
  auto gara = entroIlTettoEsito(tetto, [principale, campioni, glossario, contesto] {
    return principale->trascriviConPrompt(campioni, glossario, contesto);
  });
  Esito e = co_await std::move(gara);
  // The primary's answer goes out as it came, with its own timing and no added note.
  if (e.valore) {
    compitoRiserva.annulla();
    co_return std::move(*e.valore);
  }
  if (e.annullato) {
    compitoRiserva.annulla();
    throw fondamenta::Annullato{};
  }
  const auto motivo = e.scaduto ? motivoScaduto(tetto) : "errore: " + e.errore;
  if (e.scaduto) registraScaduto(principale->nome(), tetto, riserva->nome());
  auto attesa = riservaAttesa(avvisoRiserva, riserva->nome(), principale->nome(),
                              [compitoRiserva] { return attendiRiserva(compitoRiserva); });
  auto r = co_await std::move(attesa);
  co_return conNota(std::move(r), riserva->nome(), principale->nome(), motivo, inizio);
}

Compito<std::shared_ptr<SessioneTrascrizione>> MotoreConRiserva::apriSessione(
    std::vector<cervello::VoceGlossario> glossario, std::optional<cervello::ContestoDettatura> contesto) {
  auto principale = principale_;
  // Copies the glossary and the context before the opening below moves the originals away; the
  // session needs them later to call the fallback.
  SessioneConRiserva::Parametri p{principale->nome(), riserva_,      glossario, contesto, tetto_,
                                  anticipoRiserva_,   avvisoRiserva_};
  std::shared_ptr<SessioneTrascrizione> sessione;
  std::optional<std::string> errore;
  try {
    auto apertura = principale->apriSessione(std::move(glossario), std::move(contesto));
    sessione = co_await std::move(apertura);
  } catch (const fondamenta::Annullato&) {
    // Caught apart from other failures, since a cancelled opening must not turn into a session
    // served by the fallback.
    throw;
  } catch (...) {
    errore = cervello::DescrizioneErrore::descrivi(std::current_exception());
  }
  co_return std::make_shared<SessioneConRiserva>(std::move(sessione), std::move(errore), std::move(p));
}

// One of the first two must be present: concludi reads the opening error whenever the primary's
// session is null.
SessioneConRiserva::SessioneConRiserva(std::shared_ptr<SessioneTrascrizione> principale,
                                       std::optional<std::string> erroreApertura, Parametri parametri)
    : principale_(std::move(principale)), erroreApertura_(std::move(erroreApertura)), p_(std::move(parametri)) {}

void SessioneConRiserva::aggiungi(std::vector<float> campioni) {
  // The buffer gets the samples before they are moved on to the primary; in the other order it
  // would be handed an emptied vector and the fallback would have no audio. Samples the buffer
  // refuses are not streamed either.
  if (audio_.aggiungi(campioni) && principale_) principale_->aggiungi(std::move(campioni));
}

void SessioneConRiserva::annulla() {
  audio_.chiudiESvuota();
  if (principale_) principale_->annulla();
}

Compito<Trascrizione> SessioneConRiserva::concludi() {
  const auto inizio = fondamenta::orologio().adesso();
  auto campioni = audio_.chiudiEPrendi();
  const auto p = p_;
  auto principale = principale_;

  const auto nomeRiserva = p.riserva->nome();
  const auto avvisoRiserva = MotoreConRiserva::avvisoRiservaPer(p.avvisoRiserva, campioni.size());
  // Runs the fallback without a background task, for the two cases where none is worth waiting
  // for: a primary that never opened and one that failed.
  auto subito = [&p, &nomeRiserva, avvisoRiserva](std::vector<float> campioni) {
    return riservaAttesa(avvisoRiserva, nomeRiserva, p.nomePrincipale,
                         [riserva = p.riserva, campioni = std::move(campioni), glossario = p.glossario,
                          contesto = p.contesto] { return riservaSubito(riserva, campioni, glossario, contesto); });
  };
  if (!principale) {
    auto lavoro = subito(std::move(campioni));
    auto r = co_await std::move(lavoro);
    co_return conNota(std::move(r), p.riserva->nome(), p.nomePrincipale, "non pronto (" + *erroreApertura_ + ")",
                      inizio);
  }

  // With the defaults the fallback starts 1500 - 300 = 1200 ms into the wait, and a primary that
  // answers sooner spares it the work altogether. A cap shorter than the lead, say 200 ms, would
  // give a negative delay and is held at zero.
  const auto ritardo = std::max(p.tetto - p.anticipo, fondamenta::Durata::zero());
  auto compitoRiserva = avviaRiserva(p.riserva, campioni, p.glossario, p.contesto, ritardo);
  auto gara = entroIlTettoEsito(p.tetto, [principale] { return principale->concludi(); });
  Esito e = co_await std::move(gara);
  if (e.valore) {
    compitoRiserva.annulla();
    co_return std::move(*e.valore);
  }
  if (e.annullato) {
    compitoRiserva.annulla();
    principale->annulla();
    throw fondamenta::Annullato{};
  }
  if (e.scaduto) {
    // The primary's text is no longer wanted, so its session is abandoned before the wait for the
    // fallback, which has no limit.
    principale->annulla();
    registraScaduto(p.nomePrincipale, p.tetto, nomeRiserva);
    auto attesa = riservaAttesa(avvisoRiserva, nomeRiserva, p.nomePrincipale,
                                [compitoRiserva] { return attendiRiserva(compitoRiserva); });
    auto r = co_await std::move(attesa);
    co_return conNota(std::move(r), p.riserva->nome(), p.nomePrincipale, motivoScaduto(p.tetto), inizio);
  }
  // A failure can come early, at 200 ms for instance, while the delayed task would sleep on until
  // 1200 ms. That task is dropped and the fallback runs at once on the clip, which is still here
  // because avviaRiserva was given a copy.
  compitoRiserva.annulla();
  auto lavoro = subito(std::move(campioni));
  auto r = co_await std::move(lavoro);
  co_return conNota(std::move(r), p.riserva->nome(), p.nomePrincipale, "errore: " + e.errore, inizio);
}

}  // namespace nucleo
