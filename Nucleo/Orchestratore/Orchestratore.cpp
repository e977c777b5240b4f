/*
 * Keeps the orchestrator's event loop, its suspension and the pill in step on the main executor.
 * Key events reach gestisci one by one through a task that holds the object only weakly, and the
 * proposer's callbacks are wired the same way. Methods that change a message, the session or the
 * processing map end in aggiornaPillola, which recomputes the pill and the public phase from that
 * shared state instead of patching them. Shutdown goes through attendiElaborazioni, which drains
 * the processing tasks first and the recorder queue after them.
 */
#include "Nucleo/Orchestratore/OrchestratoreInterno.hpp"

namespace nucleo {

// ---------------------------------------------------------------------------
// Construction, event loop, suspension, proposer wiring, waiting at shutdown.

Orchestratore::Orchestratore(std::shared_ptr<SorgenteTasto> tasto, std::shared_ptr<Registratore> registratore,
                             std::shared_ptr<MotoreTrascrizione> trascrizione,
                             std::shared_ptr<CatenaFormattazione> formattazione_,
                             std::shared_ptr<CatturaContesto> contesto, std::shared_ptr<Inseritore> inseritore,
                             std::shared_ptr<Pillola> pillola, std::shared_ptr<Storico> storico, Glossario glossario_,
                             Regolazioni regolazioni, Adesso adesso)
    : formattazione(std::move(formattazione_)),
      glossario(std::move(glossario_)),
      difetti(std::make_shared<fondamenta::DifettiMemoria>()),
      tasto_(std::move(tasto)),
      registratore_(std::move(registratore)),
      trascrizione_(std::move(trascrizione)),
      contesto_(std::move(contesto)),
      inseritore_(std::move(inseritore)),
      pillola_(std::move(pillola)),
      storico_(std::move(storico)),
      regolazioni_(regolazioni),
      adesso_(adesso ? std::move(adesso) : Adesso([] { return fondamenta::orologio().adesso(); })),
      messaggi_(regolazioni_.durataAvviso, regolazioni_.durataImparato, adesso_, [this] {
        // Runs only while the messages, and so this object, are alive.
        if (auto io = weak_from_this().lock()) io->aggiornaPillola();
      }) {}

Orchestratore::~Orchestratore() = default;

// The object must already be owned by a shared_ptr, since the loop finds it again through
// weak_from_this. The event stream is taken from the key source here, before the task first runs.
void Orchestratore::avvia() {
  fondamenta::assicuraPrincipale("Orchestratore::avvia");
  if (compitoEventi_) return;
  compitoEventi_ = fondamenta::avvia(
      fondamenta::principale(),
      [debole = weak_from_this(), eventi = tasto_->eventi()]() mutable -> Compito<> {
        while (auto e = co_await eventi.prossimo()) {
          // Locked anew for each event and released before the next wait, so an idle loop does not
          // keep the orchestrator alive.
          auto io = debole.lock();
          if (!io) co_return;
          io->gestisci(*e);  // never waits: each event is handled before the next
        }
      },
      "eventi del tasto");
}

void Orchestratore::impostaSospesa(bool valore) {
  fondamenta::assicuraPrincipale("Orchestratore::impostaSospesa");
  // Only the change from false to true runs the cleanup. Repeating true must not discard anything
  // again, and going back to false restarts nothing. The flag is set before sospendi, so code
  // consulted during the cleanup already sees the suspension.
  bool prima = sospesa_.valore();
  sospesa_.imposta(valore);
  if (!prima && valore) sospendi();
}

void Orchestratore::sospendi() {
  if (auto s = sessione_) {
    scartaSessione(s);
    tasto_->azzera();
  }
  // The proposal, the processing tasks and the message all go before aggiornaPillola, which would
  // otherwise still find one of them and show it.
  chiudiProposta();
  if (proponiPrompt_) proponiPrompt_->ferma();
  annullaElaborazioni();
  cancellaMessaggio();
  ultimoTocco_.reset();
  propostaDelTocco_.reset();
  aggiornaPillola();
}

void Orchestratore::impostaProponiPrompt(std::shared_ptr<ProponiPrompt> proponi) {
  fondamenta::assicuraPrincipale("Orchestratore::impostaProponiPrompt");
  // Assigning the same proposer again skips the unwiring and just renews the callbacks. A replaced
  // one is stopped and loses both callbacks, because another owner may keep it alive; null leaves
  // no proposer.
  if (proponiPrompt_ && proponiPrompt_ != proponi) {
    proponiPrompt_->ferma();
    proponiPrompt_->allaProposta = nullptr;
    proponiPrompt_->allaSelezioneCambiata = nullptr;
  }
  proponiPrompt_ = std::move(proponi);
  if (!proponiPrompt_) return;
  proponiPrompt_->allaProposta = [debole = weak_from_this()](PropostaAttiva p) {
    auto io = debole.lock();
    return io ? io->mostraProposta(std::move(p)) : false;
  };
  proponiPrompt_->allaSelezioneCambiata = [debole = weak_from_this()] {
    if (auto io = debole.lock()) io->chiudiProposta();
  };
}

// The map can change during each wait, so the loop starts again from begin() and works on copies
// of the id and handle. Erasing the finished entry lets the loop advance even if the task did not
// remove itself; comparing handles spares a newer task filed under the same id.
Compito<void> Orchestratore::attendiElaborazioni() {
  fondamenta::assicuraPrincipale("Orchestratore::attendiElaborazioni");
  auto io = shared_from_this();
  while (!io->elaborazioni_.empty()) {
    auto [id, compito] = *io->elaborazioni_.begin();
    co_await compito.fine();
    auto it = io->elaborazioni_.find(id);
    if (it != io->elaborazioni_.end() && it->second == compito) io->elaborazioni_.erase(it);
  }
  if (io->codaAudio_) {
    auto coda = io->codaAudio_;
    co_await coda.fine();
  }
}

// ---------------------------------------------------------------------------
// Pill state and notices.

void Orchestratore::cancellaMessaggio() { messaggi_.cancella(); }

// Precedence is recording, error, other message, processing, proposal. Pill and phase can differ:
// with a plain notice up while a task runs, the pill shows the notice and the phase is Elabora; a
// proposal leaves the phase at Pronta.
void Orchestratore::aggiornaPillola() {
  if (!sessione_ && elaborazioni_.empty() && !proposta_) messaggi_.mostraInAttesa();

  bool occupato = sessione_ || !elaborazioni_.empty();
  // The key source hears only the edges between idle and busy, so a second task filed while the
  // first still runs sends nothing.
  if (occupato != inCorsoDetto_) {
    inCorsoDetto_ = occupato;
    tasto_->segnalaElaborazione(occupato);
  }

  const auto& messaggio = messaggi_.messaggio();
  std::optional<StatoPillola> stato;
  Fase nuova{Fase::Pronta{}};
  if (sessione_) {
    stato = StatoPillola::Ascolto{sessione_->maniLibere, sessione_->modo};
    nuova.valore = Fase::Registra{sessione_->maniLibere};
  } else if (messaggio && messaggio->e<StatoPillola::Errore>()) {
    stato = messaggio;
    nuova.valore = Fase::Errore{messaggio->come<StatoPillola::Errore>()->testo};
  } else if (messaggio) {
    stato = messaggio;
    if (!elaborazioni_.empty()) nuova.valore = Fase::Elabora{};
  } else if (!elaborazioni_.empty()) {
    stato = promptInCorso_.empty() ? StatoPillola(StatoPillola::Elabora{}) : StatoPillola(StatoPillola::ScrivePrompt{});
    nuova.valore = Fase::Elabora{};
  } else if (proposta_) {
    stato = StatoPillola::Proposta{};
  }
  fase_.imposta(nuova);

  // The phase is already published at this point, so its observers are served even when the pill
  // needs no redraw.
  if (!messaggi_.daMostrare(stato)) return;
  if (!stato) {
    pillola_->nascondi();
  } else if (stato->e<StatoPillola::Ascolto>()) {
    pillola_->mostra(*stato, registratore_->livelli());
  } else {
    pillola_->mostra(*stato, nullptr);
  }
}

void Orchestratore::mostraMessaggio(StatoPillola stato) {
  messaggi_.mostra(std::move(stato));
  aggiornaPillola();
}

void Orchestratore::avvisa(std::string testo, std::function<void()> azione) {
  fondamenta::assicuraPrincipale("Orchestratore::avvisa");
  messaggi_.avvisa(std::move(testo), std::move(azione));
  aggiornaPillola();
}

void Orchestratore::avvisaDopo(std::string testo) {
  fondamenta::assicuraPrincipale("Orchestratore::avvisaDopo");
  messaggi_.avvisaDopo(std::move(testo));
  aggiornaPillola();
}

void Orchestratore::annunciaImparato(std::string testo) {
  fondamenta::assicuraPrincipale("Orchestratore::annunciaImparato");
  messaggi_.annunciaImparato(std::move(testo));
  aggiornaPillola();
}

void Orchestratore::toltaImparata(std::string testo) {
  fondamenta::assicuraPrincipale("Orchestratore::toltaImparata");
  if (messaggi_.annullaImparato(std::move(testo))) aggiornaPillola();
}

void Orchestratore::toccoPillola() {
  fondamenta::assicuraPrincipale("Orchestratore::toccoPillola");
  auto azione = messaggi_.prendiTocco();
  if (!azione) return;
  // The pill is refreshed before the action runs, so a message the action shows is drawn last and
  // stays.
  aggiornaPillola();
  azione();
}

void Orchestratore::copiaRecupero() {
  fondamenta::assicuraPrincipale("Orchestratore::copiaRecupero");
  auto r = messaggi_.recupero();
  if (!r) return;
  // The text is copied before mostraMessaggio, which puts the notice in place of the recovery that
  // holds it.
  inseritore_->copia(r->testo);
  mostraMessaggio(StatoPillola::Avviso{tr("Copiato: premi Ctrl+V dove vuoi")});
}

void Orchestratore::chiudiRecupero() {
  fondamenta::assicuraPrincipale("Orchestratore::chiudiRecupero");
  if (messaggi_.chiudiRecupero()) aggiornaPillola();
}

void Orchestratore::pausaRecupero(bool pausa) {
  fondamenta::assicuraPrincipale("Orchestratore::pausaRecupero");
  messaggi_.pausa(pausa);
}

}  // namespace nucleo
