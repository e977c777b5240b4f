/*
 * Turns key events into recording sessions, and sessions into queued processing. Starting a
 * session launches recorder, context, transcription and feeding tasks, which order themselves by
 * awaiting one another. Stopping it hands the pending audio to a chain of processings that run one
 * after the other; discarding it abandons that work. Recorder calls go through inCodaAudio, so a
 * stop or discard follows the start it refers to. sessione_ marks the live recording and is
 * cleared first at its end, because the time limit checks it.
 */
#include "Nucleo/Orchestratore/OrchestratoreInterno.hpp"

namespace nucleo {

// ---------------------------------------------------------------------------
// Key events and recording sessions.

void Orchestratore::gestisci(const EventoTasto& evento) {
  if (sospesa_.valore()) return;
  const Istante adesso = ora();
  using T = EventoTasto::Tipo;
  auto s = sessione_;
  if (!s) {
    switch (evento.tipo) {
      case T::giu: {
        // The window runs from the release of the last tap to this press, ends included: if it
        // were 300 ms, a release at 1000 ms and a press at 1300 ms would make a double tap, one at
        // 1301 ms would not.
        bool doppio = ultimoTocco_ && adesso - *ultimoTocco_ <= regolazioni_.finestraDoppioTocco;
        ultimoTocco_.reset();
        // Taken before chiudiProposta clears it. On a double tap the first press has already
        // closed the proposal, so the copy kept by that tap stands in.
        std::optional<PropostaAttiva> presa = proposta_ ? proposta_ : (doppio ? propostaDelTocco_ : std::nullopt);
        propostaDelTocco_.reset();
        chiudiProposta();
        auto nuova = avviaSessione(doppio, adesso);
        nuova->proposta = std::move(presa);
        break;
      }
      case T::annulla:
        if (!elaborazioni_.empty()) annullaElaborazioni();
        break;
      default: break;
    }
    return;
  }
  switch (evento.tipo) {
    case T::giu:
      if (s->maniLibere) fermaSessione(s, adesso);
      break;
    case T::su:
      // The second press of a double tap starts hands-free, so its release must not stop the
      // recording.
      if (s->maniLibere) break;
      // A press exactly as long as sogliaTocco is a dictation. A shorter one is a tap: its audio
      // is discarded, but its time and proposal are kept for a second press.
      if (adesso - s->inizio >= regolazioni_.sogliaTocco) {
        fermaSessione(s, adesso);
      } else {
        ultimoTocco_ = adesso;
        propostaDelTocco_ = s->proposta;
        scartaSessione(s);
      }
      break;
    case T::blocco:
      if (s->maniLibere) {
        fermaSessione(s, adesso);
      } else {
        s->maniLibere = true;
        aggiornaPillola();
      }
      break;
    case T::annulla:
    case T::scarta: scartaSessione(s); break;
    case T::modo:
      s->modo = evento.modalita;
      aggiornaPillola();
      break;
  }
}

// Does nothing to a session held by the key, which ends on release instead.
void Orchestratore::alternaManiLibere() {
  fondamenta::assicuraPrincipale("Orchestratore::alternaManiLibere");
  if (sospesa_.valore()) return;
  if (!sessione_) {
    avviaSessione(true, ora());
  } else if (sessione_->maniLibere) {
    fermaSessione(sessione_, ora());
  }
}

std::shared_ptr<Orchestratore::Sessione> Orchestratore::avviaSessione(bool maniLibere, Istante adesso) {
  cancellaMessaggio();
  chiudiProposta();
  if (proponiPrompt_) proponiPrompt_->ferma();
  if (richiami.allInizioRegistrazione) richiami.allInizioRegistrazione();

  auto s = std::make_shared<Sessione>();
  s->inizio = adesso;
  s->maniLibere = maniLibere;

  // Recorder start, behind any earlier recorder operation.
  s->avvioAudio =
      inCodaAudio([s, registratore = registratore_, orologio = adesso_]() -> Compito<std::shared_ptr<FlussoAudio>> {
        // Timed inside the queue, so the wait behind earlier recorder operations is not counted.
        auto t0 = orologio();
        auto flusso = co_await registratore->avvia();
        s->secondiAvvioAudio = secondiTra(t0, orologio());
        co_return flusso;
      });

  // Context snapshot, with the language and enrichment as they are now.
  s->contesto = fondamenta::avvia(
      fondamenta::principale(),
      [s, cattura = contesto_, lingua = impostazioni.lingua, arricchisci = fornitori.arricchisci,
       orologio = adesso_]() -> Compito<std::pair<ContestoDettatura, double>> {
        auto t0 = orologio();
        FotoContesto foto;
        try {
          foto = co_await cattura->fotografa();
        } catch (...) {
          // The capture has no failure of its own: what could not be read stays out.
          registro().errore("contesto non letto: {}", fondamenta::privato(descrizioneDi(std::current_exception())));
        }
        s->pid = foto.pid;
        auto contesto = foto.dettatura;
        contesto.lingua = lingua;
        // If enrichment throws, the assignment does not happen and the plain context goes on; a
        // protected field is not passed to it at all.
        if (arricchisci && !contesto.campoProtetto) {
          try {
            contesto = co_await arricchisci(contesto);
          } catch (...) {
            registro().errore("contesto non arricchito: {}",
                              fondamenta::privato(descrizioneDi(std::current_exception())));
          }
        }
        co_return std::make_pair(std::move(contesto), secondiTra(t0, orologio()));
      },
      "contesto");

  // Streaming transcription, opened with the context.
  s->trascrizione = fondamenta::avvia(
      fondamenta::principale(),
      [s, motore = trascrizione_, glossario = glossario]() -> Compito<std::shared_ptr<SessioneTrascrizione>> {
        auto [contesto, secondi] = co_await s->contesto.valore();
        (void)secondi;
        auto sessione = co_await motore->apriSessione(glossario, contesto);
        if (!sessione) throw fondamenta::Errore("Sessione di trascrizione assente");
        co_return sessione;
      },
      "apertura trascrizione");

  // Feeding, off the main executor: touches only the stream and the session.
  s->alimenta = fondamenta::avvia(
      fondamenta::sfondo(),
      [avvio = s->avvioAudio, apertura = s->trascrizione]() -> Compito<> {
        std::shared_ptr<FlussoAudio> flusso;
        try {
          flusso = co_await avvio.valore();
        } catch (...) {
          co_return;
        }
        std::shared_ptr<SessioneTrascrizione> sessione;
        // A failed opening leaves sessione null, and the loop still reads the stream to its end,
        // dropping the chunks.
        try {
          sessione = co_await apertura.valore();
        } catch (...) {}
        if (!flusso) co_return;
        while (auto pezzo = co_await flusso->prossimo()) {
          if (sessione) sessione->aggiungi(std::move(*pezzo));
        }
      },
      "alimentazione audio");

  // Warm-up of the formatters; nobody waits for it.
  if (auto catena = formattazione) {
    fondamenta::avvia(
        fondamenta::sfondo(), [catena]() -> Compito<> { co_await catena->riscalda(); }, "riscaldamento");
  }

  // Set before the limit task below starts, because that task acts only if its session is still
  // the current one.
  sessione_ = s;
  aggiornaPillola();

  // Microphone watch.
  fondamenta::avvia(
      fondamenta::principale(),
      [debole = weak_from_this(), s]() -> Compito<> {
        try {
          co_await s->avvioAudio.valore();
        } catch (...) {
          auto errore = descrizioneDi(std::current_exception());
          if (auto io = debole.lock()) io->microfonoNonParte(s, errore);
        }
      },
      "guardia del microfono");

  // Longest recording.
  s->limite = fondamenta::avvia(
      fondamenta::principale(),
      [debole = weak_from_this(), w = std::weak_ptr<Sessione>(s), durata = regolazioni_.durataMassima]() -> Compito<> {
        (void)co_await fondamenta::dormi(durata);  // an interrupted sleep counts as over
        auto io = debole.lock();
        auto s = w.lock();
        // Cancelling the limit wakes it early rather than ending it, so this comparison is what
        // keeps a finished session from being stopped a second time.
        if (!io || !s || io->sessione_ != s) co_return;
        io->tasto_->azzera();
        io->fermaSessione(s, io->ora());
      },
      "limite della registrazione");
  return s;
}

// Takes the pointer by value because a caller may pass sessione_ itself, which is reset at once; a
// reference would then be null for the lines after it. The processing receives the queued stop as
// a task, not the samples, so this returns without waiting for the recorder.
void Orchestratore::fermaSessione(std::shared_ptr<Sessione> s, Istante fine) {
  if (sessione_ == s) sessione_.reset();
  if (richiami.allaFineRegistrazione) richiami.allaFineRegistrazione();
  // Must follow the reset of sessione_: the limit woken here must no longer find its session
  // current.
  s->limite.annulla();

  auto stop = inCodaAudio([s, registratore = registratore_, orologio = adesso_]() -> Compito<Rilascio> {
    // A failed start is rethrown here, so ferma is not called after it.
    if (s->avvioAudio) co_await s->avvioAudio.valore();  // fails as the start did
    auto t0 = orologio();
    auto campioni = co_await registratore->ferma();
    co_return Rilascio{std::move(campioni), secondiTra(t0, orologio())};
  });

  accodaElaborazione(
      s->id, [s, stop, fine](Orchestratore& io) { return io.elaboraSessione(s, stop, fine); }, "elaborazione");
}

// Appends a processing to the chain. Each task waits for the one queued before it: with A running,
// B waits for A and C for B. While waiting it holds the orchestrator weakly, and takes a strong
// reference only while corpo runs.
void Orchestratore::accodaElaborazione(fondamenta::Uuid id, std::function<Compito<void>(Orchestratore&)> corpo,
                                       const char* nome) {
  auto precedente = ultimaElaborazione_;
  auto compito = fondamenta::avvia(
      fondamenta::principale(),
      [debole = weak_from_this(), precedente, id, corpo = std::move(corpo)]() -> Compito<> {
        if (precedente) co_await precedente.fine();
        if (auto io = debole.lock()) {
          try {
            co_await corpo(*io);
          } catch (...) {
            // A collaborator broke its contract: this processing ends here, the queue goes on.
            registro().errore("elaborazione interrotta: {}",
                              fondamenta::privato(descrizioneDi(std::current_exception())));
          }
        }
        if (auto io = debole.lock()) io->fineElaborazione(id);
      },
      nome);
  elaborazioni_[id] = compito;
  ultimaElaborazione_ = compito;
  aggiornaPillola();
}

// The opening may still be under way, so a background task awaits its result and cancels the
// session it yields; a failed opening leaves nothing to cancel.
void Orchestratore::abbandonaTrascrizione(const std::shared_ptr<Sessione>& s) {
  if (!s->trascrizione) return;
  fondamenta::avvia(
      fondamenta::sfondo(),
      [apertura = s->trascrizione]() -> Compito<> {
        std::shared_ptr<SessioneTrascrizione> sessione;
        try {
          sessione = co_await apertura.valore();
        } catch (...) {
          co_return;
        }
        if (sessione) sessione->annulla();
      },
      "abbandono trascrizione");
}

void Orchestratore::scartaSessione(std::shared_ptr<Sessione> s) {
  if (sessione_ == s) sessione_.reset();
  if (richiami.allaFineRegistrazione) richiami.allaFineRegistrazione();
  s->limite.annulla();
  s->contesto.annulla();
  abbandonaTrascrizione(s);
  // Queued behind the start, so annulla cannot overtake an avvia still in progress.
  inCodaAudio([registratore = registratore_]() -> Compito<void> { co_await registratore->annulla(); });
  aggiornaPillola();
}

void Orchestratore::annullaElaborazioni() {
  for (auto& [id, compito] : elaborazioni_) compito.annulla();
  elaborazioni_.clear();
  // Otherwise the next processing would wait for the cancelled ones to end.
  ultimaElaborazione_ = {};
  aggiornaPillola();
}

void Orchestratore::chiudiProposta() {
  compitoProposta_.annulla();
  compitoProposta_ = {};
  if (!proposta_) return;
  proposta_.reset();
  if (proponiPrompt_ && proponiPrompt_->aSchermo) proponiPrompt_->ferma();
  aggiornaPillola();
}

bool Orchestratore::mostraProposta(PropostaAttiva proposta) {
  // Never over a recording, a dictation on its way or a message.
  if (sospesa_.valore() || sessione_ || !elaborazioni_.empty() || messaggi_.messaggio()) return false;
  proposta_ = std::move(proposta);
  // The previous timer would otherwise close the new proposal early: with a duration of 8 s, one
  // shown 5 s after the first would last only 3 s.
  compitoProposta_.annulla();
  compitoProposta_ = fondamenta::avvia(
      fondamenta::principale(),
      [debole = weak_from_this(), durata = regolazioni_.durataProposta]() -> Compito<> {
        bool intera = co_await fondamenta::dormi(durata);
        // Unlike in the recording limit, an interrupted sleep must do nothing here: the proposal
        // it timed has already been closed or replaced.
        if (!intera) co_return;
        if (auto io = debole.lock()) io->chiudiProposta();
      },
      "scadenza della proposta");
  aggiornaPillola();
  return true;
}

void Orchestratore::rifiutaProposta() {
  fondamenta::assicuraPrincipale("Orchestratore::rifiutaProposta");
  chiudiProposta();
  if (proponiPrompt_) proponiPrompt_->ferma();
}

void Orchestratore::accettaProposta(cervello::LunghezzaPrompt lunghezza) {
  fondamenta::assicuraPrincipale("Orchestratore::accettaProposta");
  if (sospesa_.valore() || !proposta_) return;
  // Copied out first, since chiudiProposta resets proposta_.
  auto proposta = *proposta_;
  chiudiProposta();
  // Queued like a stopped dictation: it waits for every earlier processing.
  auto id = fondamenta::Uuid::casuale();
  accodaElaborazione(
      id,
      [id, proposta = std::move(proposta), lunghezza](Orchestratore& io) {
        return io.promptDallaProposta(id, proposta, lunghezza);
      },
      "prompt dalla proposta");
}

// Checks every 10 ms until no key-held recording is left, because it ended or turned hands-free,
// or until this task is cancelled. Returns true if it slept at least once. Holding io keeps the
// orchestrator alive across the sleeps.
Compito<bool> Orchestratore::attendiRilascio() {
  auto io = shared_from_this();
  bool aspettato = false;
  while (io->sessione_ && !io->sessione_->maniLibere && !fondamenta::annullato()) {
    aspettato = true;
    (void)co_await fondamenta::dormi(std::chrono::milliseconds(10));
  }
  co_return aspettato;
}

}  // namespace nucleo
