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
      adesso_(adesso ? std::move(adesso) : Adesso([] { return fondamenta::orologio().adesso(); })) {}

Orchestratore::~Orchestratore() = default;

void Orchestratore::avvia() {
  if (compitoEventi_) return;
  compitoEventi_ = fondamenta::avvia(
      fondamenta::principale(),
      [debole = weak_from_this(), eventi = tasto_->eventi()]() mutable -> Compito<> {
        while (auto e = co_await eventi.prossimo()) {
          auto io = debole.lock();
          if (!io) co_return;
          io->gestisci(*e);  // never waits: each event is handled before the next
        }
      },
      "eventi del tasto");
}

void Orchestratore::impostaSospesa(bool valore) {
  bool prima = sospesa_.valore();
  sospesa_.imposta(valore);
  if (!prima && valore) sospendi();
}

void Orchestratore::sospendi() {
  if (auto s = sessione_) {
    scartaSessione(s);
    tasto_->azzera();
  }
  chiudiProposta();
  if (proponiPrompt_) proponiPrompt_->ferma();
  annullaElaborazioni();
  cancellaMessaggio();
  ultimoTocco_.reset();
  propostaDelTocco_.reset();
  aggiornaPillola();
}

void Orchestratore::impostaProponiPrompt(std::shared_ptr<ProponiPrompt> proponi) {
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

Compito<void> Orchestratore::attendiElaborazioni() {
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

void Orchestratore::cancellaMessaggio() {
  compitoMessaggio_.annulla();
  compitoMessaggio_ = {};
  messaggio_.reset();
}

void Orchestratore::aggiornaPillola() {
  auto inattivo = [this] { return !sessione_ && elaborazioni_.empty() && !messaggio_ && !proposta_; };
  if (imparatoInAttesa_ && inattivo()) {
    messaggio_ = StatoPillola::Imparato{*std::exchange(imparatoInAttesa_, std::nullopt), regolazioni_.durataImparato};
    programmaScadenza(regolazioni_.durataImparato);
  }
  if (avvisoInAttesa_ && inattivo()) {
    auto testo = *std::exchange(avvisoInAttesa_, std::nullopt);
    if (toccoInAttesa_) {
      toccoMostrato_ = std::exchange(toccoInAttesa_, nullptr);
      messaggio_ = StatoPillola::DaToccare{testo};
      programmaScadenza(2 * regolazioni_.durataAvviso);
    } else {
      messaggio_ = StatoPillola::Avviso{testo};
      programmaScadenza(regolazioni_.durataAvviso);
    }
  }

  bool occupato = sessione_ || !elaborazioni_.empty();
  if (occupato != inCorsoDetto_) {
    inCorsoDetto_ = occupato;
    tasto_->segnalaElaborazione(occupato);
  }

  std::optional<StatoPillola> stato;
  Fase nuova{Fase::Pronta{}};
  if (sessione_) {
    stato = StatoPillola::Ascolto{sessione_->maniLibere, sessione_->modo};
    nuova.valore = Fase::Registra{sessione_->maniLibere};
  } else if (messaggio_ && messaggio_->e<StatoPillola::Errore>()) {
    stato = messaggio_;
    nuova.valore = Fase::Errore{messaggio_->come<StatoPillola::Errore>()->testo};
  } else if (messaggio_) {
    stato = messaggio_;
    if (!elaborazioni_.empty()) nuova.valore = Fase::Elabora{};
  } else if (!elaborazioni_.empty()) {
    stato = promptInCorso_.empty() ? StatoPillola(StatoPillola::Elabora{}) : StatoPillola(StatoPillola::ScrivePrompt{});
    nuova.valore = Fase::Elabora{};
  } else if (proposta_) {
    stato = StatoPillola::Proposta{};
  }
  fase_.imposta(nuova);

  if (stato == pillolaMostrata_) return;
  pillolaMostrata_ = stato;
  if (!stato) {
    pillola_->nascondi();
  } else if (stato->e<StatoPillola::Ascolto>()) {
    pillola_->mostra(*stato, registratore_->livelli());
  } else {
    pillola_->mostra(*stato, nullptr);
  }
}

void Orchestratore::programmaScadenza(Durata d) {
  compitoMessaggio_.annulla();
  restoMessaggio_.reset();
  scadenzaMessaggio_ = ora() + d;
  compitoMessaggio_ = fondamenta::avvia(
      fondamenta::principale(),
      [debole = weak_from_this(), d]() -> Compito<> {
        (void)co_await fondamenta::dormi(d);
        if (fondamenta::annullato()) co_return;
        auto io = debole.lock();
        if (!io) co_return;
        io->messaggio_.reset();
        io->compitoMessaggio_ = {};
        io->aggiornaPillola();
      },
      "scadenza del messaggio");
}

void Orchestratore::mostraMessaggio(StatoPillola stato) {
  Durata d = regolazioni_.durataAvviso;
  if (auto r = stato.come<StatoPillola::Recupero>()) d = r->durata;
  else if (auto i = stato.come<StatoPillola::Imparato>()) d = i->durata;
  else if (stato.e<StatoPillola::DaToccare>()) d = 2 * regolazioni_.durataAvviso;
  messaggio_ = std::move(stato);
  programmaScadenza(d);
  aggiornaPillola();
}

void Orchestratore::avvisa(std::string testo, std::function<void()> azione) {
  avvisoInAttesa_ = std::move(testo);
  toccoInAttesa_ = std::move(azione);
  aggiornaPillola();
}

void Orchestratore::annunciaImparato(std::string testo) {
  imparatoInAttesa_ = std::move(testo);
  aggiornaPillola();
}

void Orchestratore::annullaImparato(std::string testo) {
  imparatoInAttesa_.reset();
  if (!messaggio_ || !messaggio_->e<StatoPillola::Imparato>()) return;
  mostraMessaggio(StatoPillola::Avviso{std::move(testo)});
}

void Orchestratore::toccoPillola() {
  if (!messaggio_ || !messaggio_->e<StatoPillola::DaToccare>() || !toccoMostrato_) return;
  auto azione = std::exchange(toccoMostrato_, nullptr);
  cancellaMessaggio();
  aggiornaPillola();
  azione();
}

void Orchestratore::copiaRecupero() {
  auto r = messaggio_ ? messaggio_->come<StatoPillola::Recupero>() : nullptr;
  if (!r) return;
  inseritore_->copia(r->testo);
  mostraMessaggio(StatoPillola::Avviso{tr("Copiato: premi ⌘V dove vuoi")});
}

void Orchestratore::chiudiRecupero() {
  if (!messaggio_ || !messaggio_->e<StatoPillola::Recupero>()) return;
  cancellaMessaggio();
  aggiornaPillola();
}

void Orchestratore::pausaRecupero(bool pausa) {
  if (!messaggio_ || !(messaggio_->e<StatoPillola::Recupero>() || messaggio_->e<StatoPillola::Imparato>())) return;
  if (pausa) {
    if (compitoMessaggio_ && scadenzaMessaggio_) {
      compitoMessaggio_.annulla();
      compitoMessaggio_ = {};
      auto resto = *scadenzaMessaggio_ - ora();
      restoMessaggio_ = resto < Durata::zero() ? Durata::zero() : resto;
    }
  } else if (!compitoMessaggio_ && restoMessaggio_) {
    programmaScadenza(*restoMessaggio_);
  }
}

}  // namespace nucleo
