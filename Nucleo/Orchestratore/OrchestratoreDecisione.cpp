/*
 * Carries a stopped recording to the text it holds, chooses what that text is to become and starts
 * the coroutine that does it. elaboraSessione awaits the recording, the context and the transcript
 * in that order, gathers them in a Lavoro, and hands the text either to the command path or to
 * decidi. decidi shows no message itself: it returns a Decisione, which eseguiDecisione turns into
 * formatting, a prompt or a pill message. Cancellation is checked between the stages, because an
 * awaited step can finish after the session was cancelled.
 */
#include "Nucleo/Orchestratore/OrchestratoreInterno.hpp"

#include "Nucleo/Motori/LingueMotori.hpp"
#include "Nucleo/Motori/MotivoErrore.hpp"

namespace nucleo {

// ---------------------------------------------------------------------------
// Processing: recording, context and transcript.

void Orchestratore::fineElaborazione(const fondamenta::Uuid& id) {
  elaborazioni_.erase(id);
  // Once the set is empty there is no latest processing to refer to, so the marker is cleared too.
  // The pill is refreshed after both changes, so that it is drawn from the updated state.
  if (elaborazioni_.empty()) ultimaElaborazione_ = {};
  aggiornaPillola();
}

void Orchestratore::microfonoNonParte(std::shared_ptr<Sessione> s, std::string errore) {
  registro().errore("il microfono non parte: {}", fondamenta::privato(errore));
  // The failure can arrive when this session is no longer the current one; it is then only logged,
  // and whichever session is current keeps its key state and its recorder.
  if (sessione_ != s) return;
  // Cleared before the callback, so that code reached from it finds no current session. The
  // parameter s keeps the object alive for the steps below.
  sessione_.reset();
  if (richiami.allaFineRegistrazione) richiami.allaFineRegistrazione();
  s->limite.annulla();
  abbandonaTrascrizione(s);
  tasto_->azzera();
  // The cancel goes through the recorder queue, so it cannot overtake a start or a stop asked
  // earlier. The closure holds its own copy of the recorder pointer.
  inCodaAudio([registratore = registratore_]() -> Compito<void> { co_await registratore->annulla(); });
  mostraMessaggio(StatoPillola::Errore{tr("Il microfono non parte")});
}

// The session and the stop handle are taken by value, so the coroutine frame keeps them alive
// across its suspensions. `fine` is when the recording stopped and is carried along to the
// delivery.
Compito<void> Orchestratore::elaboraSessione(std::shared_ptr<Sessione> s, Maniglia<Rilascio> stop, Istante fine) {
  Lavoro l;
  l.data = s->data;
  l.fine = fine;

  // 1. The recording.
  double secondiFerma = 0;
  try {
    auto rilascio = co_await stop.valore();
    l.audio = std::move(rilascio.first);
    secondiFerma = rilascio.second;
  } catch (...) {
    registro().errore("audio non registrato: {}", motivoPerRegistro(std::current_exception()));
    // Without samples there is nothing to transcribe, so the live transcription is given up as
    // well. The message is withheld when the stop failed during a cancellation.
    abbandonaTrascrizione(s);
    if (!fondamenta::annullato()) {
      mostraMessaggio(StatoPillola::Errore{tr("Il microfono non ha registrato")});
    }
    co_return;
  }

  // 2. The context.
  double secondiContesto = 0;
  if (s->contesto) {
    try {
      auto [contesto, secondi] = co_await s->contesto.valore();
      l.contesto = std::move(contesto);
      secondiContesto = secondi;
    } catch (...) {
      // Only a cancelled capture gets here: go on with what is known.
    }
  }
  // Set after the move above, which replaces the whole context. This way the session's mode also
  // holds when the capture failed and the context is still the default one.
  l.contesto.modo = s->modo;
  l.pid = s->pid;

  // 3.
  if (fondamenta::annullato()) {
    abbandonaTrascrizione(s);
    co_return;
  }

  // 4-7. The transcript, once every chunk was fed; the paste target is probed meanwhile.
  auto t1 = ora();
  if (fornitori.leggiDestinazione && !s->comando) {
    // The start time is kept beside the handle because the age of the probe decides later whether
    // its result can still be used. Nothing waits for it here.
    l.destinazione.avvio = t1;
    l.destinazione.esito = fondamenta::avvia(
        fondamenta::principale(), [leggi = fornitori.leggiDestinazione] { return leggi(); }, "sonda destinazione");
  }
  if (s->alimenta) co_await s->alimenta.fine();
  std::optional<Trascrizione> trascritto;
  std::exception_ptr errore;
  // Stays true unless a live session turns up. If none was opened, the whole recording is
  // transcribed in one go below; if one was opened and its conclusion fails, that error is final
  // and the clip is not tried again.
  bool interaClip = true;
  if (s->trascrizione) {
    std::shared_ptr<SessioneTrascrizione> sessione;
    try {
      sessione = co_await s->trascrizione.valore();
    } catch (...) {}
    if (sessione) {
      interaClip = false;
      try {
        trascritto = co_await sessione->concludi();
      } catch (...) {
        errore = std::current_exception();
      }
    }
  }
  if (interaClip) {
    try {
      trascritto = co_await trascrizione_->trascriviConPrompt(l.audio, glossario, l.contesto);
    } catch (...) {
      errore = std::current_exception();
    }
  }
  if (errore) {
    registro().errore("trascrizione non riuscita: {}", motivoPerRegistro(errore));
    if (!fondamenta::annullato()) {
      std::optional<std::string> motivo;
      if (fornitori.motivoNonTrascritta) motivo = fornitori.motivoNonTrascritta(l.contesto.lingua);
      mostraMessaggio(StatoPillola::Errore{motivo.value_or(tr("Trascrizione non riuscita"))});
    }
    co_return;
  }
  auto t2 = ora();

  // 8.
  if (fondamenta::annullato()) co_return;

  // Getting here without `errore` means that one of the two paths assigned the transcript, so the
  // optional holds a value.
  l.trascritto = std::move(*trascritto);
  // Samples divided by samples per second: 48000 samples give 3.0 s.
  l.tempi.audio = static_cast<double>(l.audio.size()) / 16000.0;
  l.tempi.avvioAudio = s->secondiAvvioAudio;
  l.tempi.contesto = secondiContesto;
  l.tempi.fermaAudio = secondiFerma;
  l.tempi.trascrizione = secondiTra(t1, t2);

  // 9. Silence.
  l.grezzo = rifila(l.trascritto.testo);
  if (l.grezzo.empty()) {
    const bool voce = conVoceChiara(l.audio);
    registro().notice("trascrizione vuota: {:.1f} s di audio, {}", l.tempi.audio,
                      voce ? "con voce chiara" : "senza voce chiara");
    std::optional<std::string> motivo;
    // The provider is asked for a reason only when the recording has clear voice in it; otherwise,
    // or when it has none to give, the generic message is shown.
    if (voce && fornitori.vuotoConVoce) motivo = fornitori.vuotoConVoce();
    mostraMessaggio(StatoPillola::Avviso{motivo.value_or(tr("Non ho sentito niente"))});
    co_return;
  }

  // 10. A command on the selection is carried out elsewhere.
  if (s->comando) {
    // The command gets the trimmed transcript before the send command is looked for, so those
    // words stay in it.
    co_await eseguiComando(s, l.grezzo);
    co_return;
  }

  // 11. The spoken send command.
  l.testo = l.grezzo;
  // In a protected field the send words are left in the text and poiInvio stays false. `grezzo`
  // keeps them in either case.
  if (impostazioni.comandoInvio && !l.contesto.campoProtetto) {
    auto [senza, invio] = riconoscitori.invio(l.grezzo);
    l.testo = std::move(senza);
    l.poiInvio = invio;
  }

  // 12.
  auto decisione = co_await decidi(s, l.testo, l.contesto);
  // Only now can the work be moved away: decidi took its text and context from it as copies.
  co_await eseguiDecisione(s, std::move(l), std::move(decisione));
}

// ---------------------------------------------------------------------------
// The decision and its course.

Compito<Orchestratore::Decisione> Orchestratore::decidi(std::shared_ptr<Sessione> s, std::string testo,
                                                        ContestoDettatura contesto) {
  using D = Decisione;
  // The checks run in order of precedence and the first match returns, so moving one changes which
  // meaning wins for a sentence that fits two.
  const auto lingua = contesto.lingua;
  const std::string serveChiave = tr("Serve una chiave AI (Impostazioni › Formattazione)");

  // 1-2.
  if (contesto.campoProtetto) co_return D{D::Dettatura{}};
  // `creami` is false because the mode asked for the prompt, not a spoken phrase.
  if (contesto.modo == ModoDettatura::prompt) co_return D{D::Prompt{cervello::LunghezzaPrompt::adatta, false}};
  if (contesto.modo == ModoDettatura::punteggiatura) co_return D{D::Dettatura{}};

  // 3. An answer to the proposal the session took over.
  if (s->proposta) {
    // A sentence that is no answer to the proposal falls through to the later steps. An answer
    // without a writer ends in an error, so that it is not pasted as dictated text.
    if (auto lunghezza = riconoscitori.perSelezione(testo, lingua, true)) {
      auto scrittore = fornitori.scrittorePrompt ? fornitori.scrittorePrompt() : nullptr;
      if (scrittore) co_return D{D::Proposta{*s->proposta, *lunghezza, scrittore}};
      co_return D{D::Niente{StatoPillola::Errore{serveChiave}}};
    }
  }

  // 4.
  if (!impostazioni.comandiPrompt) co_return D{D::Dettatura{}};

  // 5-7. A command on the selection.
  std::optional<StatoPillola> avviso;
  auto lunghezza = riconoscitori.perSelezione(testo, lingua, false);
  auto lettore = fornitori.lettoreSelezione;
  bool esclusa = contesto.bundleID && Osservazione::escluse().count(*contesto.bundleID);
  // When one of these conditions fails the selection is not looked up at all, and the sentence is
  // judged by step 8 alone.
  if (lunghezza && lettore && !esclusa &&
      !DestinazionePrompt::perApp(contesto.bundleID, contesto.titoloFinestra).terminale) {
    std::optional<PuntoSelezione> punto;
    try {
      punto = co_await lettore->punto();
    } catch (...) {
      registro().errore("selezione non trovata: {}", fondamenta::privato(descrizioneDi(std::current_exception())));
    }
    if (punto && stessaSelezione(*punto, s->pid, contesto)) {
      // Prepared in advance for the ways out of this block that do not return. With a known length
      // of 0 nothing is read, and the sentence is written with this notice unless step 8 takes it
      // as a prompt.
      avviso = StatoPillola::Avviso{tr("Nessun testo selezionato: ho scritto la frase")};
      auto noto = contesto.lunghezzaSelezione;
      if (!(noto && *noto == 0)) {
        auto scrittore = fornitori.scrittorePrompt ? fornitori.scrittorePrompt() : nullptr;
        if (!scrittore) co_return D{D::Niente{StatoPillola::Errore{serveChiave}}};
        std::optional<int> attesa;
        if (noto) attesa = static_cast<int>(*noto);
        // Starts as unreadable, so an exception from the read counts as such. With a known length
        // of 12 that gives the error below; with an unknown length the sentence is written
        // instead, with the notice.
        LetturaSelezione lettura{LetturaSelezione::Illeggibile{}};
        try {
          lettura = co_await lettore->leggi(contesto.bundleID, attesa, !noto.has_value());
        } catch (...) {
          registro().errore("selezione non letta: {}", fondamenta::privato(descrizioneDi(std::current_exception())));
        }
        if (auto t = std::get_if<LetturaSelezione::Testo>(&lettura.valore))
          co_return D{D::Selezione{t->testo, *lunghezza, scrittore, lettore}};
        if (std::holds_alternative<LetturaSelezione::TroppoLunga>(lettura.valore))
          co_return D{D::Niente{StatoPillola::Errore{tr("Selezione troppo lunga")}}};
        if (std::holds_alternative<LetturaSelezione::Illeggibile>(lettura.valore) && noto && *noto > 0)
          co_return D{D::Niente{StatoPillola::Errore{tr("Non riesco a leggere la selezione")}}};
      }
    }
  }

  // 8. «creami un prompt…»
  if (auto richiesta = riconoscitori.lunghezza(testo, lingua)) co_return D{D::Prompt{*richiesta, true}};
  co_return D{D::Dettatura{avviso}};
}

// Used before the selection is read and again before its prompt is pasted. The bundle must be
// present on both sides or on neither; pid and length count only when both sides know them.
// Lengths 12 and 30 differ, while 12 and unknown pass.
bool Orchestratore::stessaSelezione(const PuntoSelezione& punto, std::optional<std::int32_t> pid,
                                    const ContestoDettatura& contesto) {
  if (punto.bundleID.has_value() != contesto.bundleID.has_value()) return false;
  if (punto.bundleID && *punto.bundleID != *contesto.bundleID) return false;
  if (pid && punto.pid && *pid != *punto.pid) return false;
  if (contesto.lunghezzaSelezione && punto.lunghezza && *contesto.lunghezzaSelezione != *punto.lunghezza) return false;
  return true;
}

Compito<void> Orchestratore::eseguiDecisione(std::shared_ptr<Sessione> s, Lavoro l, Decisione decisione) {
  // decidi may have waited on the selection, so a cancellation in the meantime is caught before
  // anything is shown or written.
  if (fondamenta::annullato()) co_return;
  using D = Decisione;
  if (auto n = std::get_if<D::Niente>(&decisione.valore)) {
    mostraMessaggio(n->stato);
    co_return;
  }
  if (auto d = std::get_if<D::Dettatura>(&decisione.valore)) {
    auto avviso = d->avviso;
    co_await formattaDettato(std::move(l), false, std::move(avviso), std::vector<std::string>());
    co_return;
  }
  if (auto p = std::get_if<D::Prompt>(&decisione.valore)) {
    auto richiesta = passaggi::preparaPrompt(l.testo, l.contesto.lingua, glossario);
    if (!richiesta) {
      mostraMessaggio(StatoPillola::Avviso{tr("Non ho sentito niente")});
      co_return;
    }
    // True means that the dictation is finished, by delivery or by cancellation. On false `l` has
    // not been moved from, so it can still go to the writer.
    if (co_await promptPerClaudeCode(l, *richiesta, p->lunghezza, p->creami)) co_return;
    co_await scriviPromptDettato(std::move(l), s->id, *richiesta, p->lunghezza, p->creami);
    co_return;
  }
  auto id = s->id;
  if (auto sel = std::get_if<D::Selezione>(&decisione.valore)) {
    auto testo = sel->testo;
    auto lunghezza = sel->lunghezza;
    auto scrittore = sel->scrittore;
    auto lettore = sel->lettore;
    co_await scriviPromptSelezione(std::move(l), id, std::move(testo), lunghezza, std::move(scrittore),
                                   std::move(lettore));
    co_return;
  }
  if (auto pr = std::get_if<D::Proposta>(&decisione.valore)) {
    auto proposta = pr->proposta;
    auto lunghezza = pr->lunghezza;
    auto scrittore = pr->scrittore;
    co_await scriviPromptProposta(std::move(l), id, std::move(proposta), lunghezza, std::move(scrittore));
  }
}

}  // namespace nucleo
