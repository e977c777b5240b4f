#include "Nucleo/Orchestratore/Orchestratore.hpp"

#include <atomic>

#include "Fondamenta/Errore.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Registro.hpp"
#include "Cervello/Formattazione/Regole.hpp"
#include "Fondamenta/Asincrono/Corsa.hpp"
#include "Nucleo/LLM/EntroIlTetto.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Nucleo/Orchestratore/Passaggi.hpp"
#include "Nucleo/Storico/PerStorico.hpp"

namespace nucleo {

using fondamenta::Compito;
using fondamenta::Durata;
using fondamenta::Istante;
using fondamenta::Maniglia;
using fondamenta::tr;
using cervello::ContestoDettatura;
using cervello::ModoDettatura;

namespace {

const fondamenta::Registro& registro() {
  static const fondamenta::Registro r("dettatura");
  return r;
}

double secondiTra(Istante da, Istante a) { return fondamenta::secondi(a - da); }

using fondamenta::descrizioneDi;

std::string rifila(const std::string& s) {
  const char* bianchi = " \t\n\r\f\v";
  auto a = s.find_first_not_of(bianchi);
  if (a == std::string::npos) return {};
  auto b = s.find_last_not_of(bianchi);
  return s.substr(a, b - a + 1);
}

}  // namespace

// One recording; the event handling, its tasks and its processing share it.
struct Orchestratore::Sessione {
  fondamenta::Uuid id = fondamenta::Uuid::casuale();
  std::chrono::system_clock::time_point data = fondamenta::orologioParete().adesso();
  Istante inizio;
  bool maniLibere = false;
  Maniglia<std::shared_ptr<FlussoAudio>> avvioAudio;
  Maniglia<std::pair<ContestoDettatura, double>> contesto;
  Maniglia<std::shared_ptr<SessioneTrascrizione>> trascrizione;
  Maniglia<> alimenta;
  double secondiAvvioAudio = 0;
  Maniglia<> limite;
  bool comando = false;
  ModoDettatura modo = ModoDettatura::normale;
  Maniglia<std::optional<std::string>> selezione;
  std::optional<std::int32_t> pid;
  std::optional<PropostaAttiva> proposta;
};

// What one processing carries from the transcript to the delivery.
struct Orchestratore::Lavoro {
  std::chrono::system_clock::time_point data;
  std::vector<float> audio;
  ContestoDettatura contesto;
  TempiDettatura tempi;
  Trascrizione trascritto;
  std::string grezzo;  // the trimmed transcript, send command included
  std::string testo;   // without the send command
  bool poiInvio = false;
  Istante fine;  // when the recording stopped
  std::optional<std::int32_t> pid;
};

// What a dictation is to become.
struct Orchestratore::Decisione {
  struct Dettatura {
    std::optional<StatoPillola> avviso;
  };
  struct Prompt {
    cervello::LunghezzaPrompt lunghezza;
    bool creami = false;
  };
  struct Selezione {
    std::string testo;
    cervello::LunghezzaPrompt lunghezza;
    std::shared_ptr<ScriviPrompt> scrittore;
    std::shared_ptr<LettoreSelezione> lettore;
  };
  struct Proposta {
    PropostaAttiva proposta;
    cervello::LunghezzaPrompt lunghezza;
    std::shared_ptr<ScriviPrompt> scrittore;
  };
  struct Niente {
    StatoPillola stato;
  };
  std::variant<Dettatura, Prompt, Selezione, Proposta, Niente> valore;
};

// The finished output of one dictation or prompt, ready to be delivered.
struct Orchestratore::Uscita {
  std::string finale;
  cervello::DaIncollare contenuto;
  std::string grezzo;
  std::string motore;
  std::vector<std::string> ripieghi;
  std::vector<std::string> note;
  ModoDettatura modo = ModoDettatura::normale;
  std::string detto;
  bool osserva = false;
  std::optional<StatoPillola> avviso;
  bool avvisoCreami = false;
  std::function<Compito<bool>()> ancoraLi;
  bool conta = true;
};

// The outcome of writing the prompt of a proposal.
struct Orchestratore::Scritto {
  std::optional<ScriviPrompt::Esito> fatto;
  std::optional<std::vector<std::string>> nonRiuscito;  // neither: cancelled
};

namespace {

// The formatting chain overran its budget and the grace after it.
struct TempoScaduto : std::exception {
  const char* what() const noexcept override { return "tempo scaduto"; }
};

std::string unisci(const std::vector<std::string>& righe) {
  std::string r;
  for (const auto& x : righe) r += (r.empty() ? "" : " · ") + x;
  return r;
}

}  // namespace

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
  fondamenta::assicuraPrincipale("Orchestratore::avvia");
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
  fondamenta::assicuraPrincipale("Orchestratore::impostaSospesa");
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
  fondamenta::assicuraPrincipale("Orchestratore::impostaProponiPrompt");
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
// Key events and recording sessions.

void Orchestratore::gestisci(const EventoTasto& evento) {
  if (sospesa_.valore()) return;
  const Istante adesso = ora();
  using T = EventoTasto::Tipo;
  auto s = sessione_;
  if (!s) {
    switch (evento.tipo) {
      case T::giu: {
        bool doppio = ultimoTocco_ && adesso - *ultimoTocco_ <= regolazioni_.finestraDoppioTocco;
        ultimoTocco_.reset();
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
      default:
        break;
    }
    return;
  }
  switch (evento.tipo) {
    case T::giu:
      if (s->maniLibere) fermaSessione(s, adesso);
      break;
    case T::su:
      if (s->maniLibere) break;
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
    case T::scarta:
      scartaSessione(s);
      break;
    case T::modo:
      s->modo = evento.modalita;
      aggiornaPillola();
      break;
  }
}

void Orchestratore::alternaManiLibere() {
  fondamenta::assicuraPrincipale("Orchestratore::alternaManiLibere");
  if (sospesa_.valore()) return;
  if (!sessione_) {
    avviaSessione(true, ora());
  } else if (sessione_->maniLibere) {
    fermaSessione(sessione_, ora());
  }
}

template <class F>
auto Orchestratore::inCodaAudio(F operazione) {
  using T = typename std::invoke_result_t<F&>::TipoValore;
  auto precedente = codaAudio_;
  auto compito = fondamenta::avvia(
      fondamenta::principale(),
      [precedente, operazione = std::move(operazione)]() mutable -> Compito<T> {
        if (precedente) co_await precedente.fine();
        if constexpr (std::is_void_v<T>) {
          co_await operazione();
        } else {
          co_return co_await operazione();
        }
      },
      "registratore");
  codaAudio_ = fondamenta::avvia(
      fondamenta::principale(), [compito]() -> Compito<> { co_await compito.fine(); }, "coda del registratore");
  return compito;
}

std::shared_ptr<Orchestratore::Sessione> Orchestratore::avviaSessione(bool maniLibere, Istante adesso) {
  cancellaMessaggio();
  chiudiProposta();
  if (proponiPrompt_) proponiPrompt_->ferma();
  if (allInizioRegistrazione) allInizioRegistrazione();

  auto s = std::make_shared<Sessione>();
  s->inizio = adesso;
  s->maniLibere = maniLibere;

  // Recorder start, behind any earlier recorder operation.
  s->avvioAudio = inCodaAudio([s, registratore = registratore_, orologio = adesso_]() -> Compito<std::shared_ptr<FlussoAudio>> {
    auto t0 = orologio();
    auto flusso = co_await registratore->avvia();
    s->secondiAvvioAudio = secondiTra(t0, orologio());
    co_return flusso;
  });

  // Context snapshot, with the language and enrichment as they are now.
  s->contesto = fondamenta::avvia(
      fondamenta::principale(),
      [s, cattura = contesto_, lingua = lingua, arricchisci = arricchisci,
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
        try {
          sessione = co_await apertura.valore();
        } catch (...) {
        }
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
        if (!io || !s || io->sessione_ != s) co_return;
        io->tasto_->azzera();
        io->fermaSessione(s, io->ora());
      },
      "limite della registrazione");
  return s;
}

void Orchestratore::fermaSessione(std::shared_ptr<Sessione> s, Istante fine) {
  if (sessione_ == s) sessione_.reset();
  if (allaFineRegistrazione) allaFineRegistrazione();
  s->limite.annulla();

  auto stop = inCodaAudio([s, registratore = registratore_, orologio = adesso_]() -> Compito<Rilascio> {
    if (s->avvioAudio) co_await s->avvioAudio.valore();  // fails as the start did
    auto t0 = orologio();
    auto campioni = co_await registratore->ferma();
    co_return Rilascio{std::move(campioni), secondiTra(t0, orologio())};
  });

  auto precedente = ultimaElaborazione_;
  auto id = s->id;
  auto compito = fondamenta::avvia(
      fondamenta::principale(),
      [debole = weak_from_this(), precedente, s, stop, fine, id]() -> Compito<> {
        if (precedente) co_await precedente.fine();
        if (auto io = debole.lock()) {
          try {
            co_await io->elaboraSessione(s, stop, fine);
          } catch (...) {
            // A collaborator broke its contract: the dictation ends here, the queue goes on.
            registro().errore("elaborazione interrotta: {}",
                              fondamenta::privato(descrizioneDi(std::current_exception())));
          }
        }
        if (auto io = debole.lock()) io->fineElaborazione(id);
      },
      "elaborazione");
  elaborazioni_[id] = compito;
  ultimaElaborazione_ = compito;
  aggiornaPillola();
}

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
  if (allaFineRegistrazione) allaFineRegistrazione();
  s->limite.annulla();
  s->contesto.annulla();
  abbandonaTrascrizione(s);
  inCodaAudio([registratore = registratore_]() -> Compito<void> { co_await registratore->annulla(); });
  aggiornaPillola();
}

void Orchestratore::annullaElaborazioni() {
  for (auto& [id, compito] : elaborazioni_) compito.annulla();
  elaborazioni_.clear();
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
  if (sospesa_.valore()) return false;
  proposta_ = std::move(proposta);
  compitoProposta_.annulla();
  compitoProposta_ = fondamenta::avvia(
      fondamenta::principale(),
      [debole = weak_from_this(), durata = regolazioni_.durataProposta]() -> Compito<> {
        bool intera = co_await fondamenta::dormi(durata);
        if (!intera) co_return;
        if (auto io = debole.lock()) io->chiudiProposta();
      },
      "scadenza della proposta");
  aggiornaPillola();
  return true;
}

Compito<bool> Orchestratore::attendiRilascio() {
  auto io = shared_from_this();
  bool aspettato = false;
  while (io->sessione_ && !io->sessione_->maniLibere && !fondamenta::annullato()) {
    aspettato = true;
    (void)co_await fondamenta::dormi(std::chrono::milliseconds(10));
  }
  co_return aspettato;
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
  fondamenta::assicuraPrincipale("Orchestratore::avvisa");
  avvisoInAttesa_ = std::move(testo);
  toccoInAttesa_ = std::move(azione);
  aggiornaPillola();
}

void Orchestratore::annunciaImparato(std::string testo) {
  fondamenta::assicuraPrincipale("Orchestratore::annunciaImparato");
  imparatoInAttesa_ = std::move(testo);
  aggiornaPillola();
}

void Orchestratore::annullaImparato(std::string testo) {
  fondamenta::assicuraPrincipale("Orchestratore::annullaImparato");
  imparatoInAttesa_.reset();
  if (!messaggio_ || !messaggio_->e<StatoPillola::Imparato>()) return;
  mostraMessaggio(StatoPillola::Avviso{std::move(testo)});
}

void Orchestratore::toccoPillola() {
  fondamenta::assicuraPrincipale("Orchestratore::toccoPillola");
  if (!messaggio_ || !messaggio_->e<StatoPillola::DaToccare>() || !toccoMostrato_) return;
  auto azione = std::exchange(toccoMostrato_, nullptr);
  cancellaMessaggio();
  aggiornaPillola();
  azione();
}

void Orchestratore::copiaRecupero() {
  fondamenta::assicuraPrincipale("Orchestratore::copiaRecupero");
  auto r = messaggio_ ? messaggio_->come<StatoPillola::Recupero>() : nullptr;
  if (!r) return;
  inseritore_->copia(r->testo);
  mostraMessaggio(StatoPillola::Avviso{tr("Copiato: premi ⌘V dove vuoi")});
}

void Orchestratore::chiudiRecupero() {
  fondamenta::assicuraPrincipale("Orchestratore::chiudiRecupero");
  if (!messaggio_ || !messaggio_->e<StatoPillola::Recupero>()) return;
  cancellaMessaggio();
  aggiornaPillola();
}

void Orchestratore::pausaRecupero(bool pausa) {
  fondamenta::assicuraPrincipale("Orchestratore::pausaRecupero");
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

// ---------------------------------------------------------------------------
// Processing: recording, context and transcript.

void Orchestratore::fineElaborazione(const fondamenta::Uuid& id) {
  elaborazioni_.erase(id);
  if (elaborazioni_.empty()) ultimaElaborazione_ = {};
  aggiornaPillola();
}

void Orchestratore::microfonoNonParte(std::shared_ptr<Sessione> s, std::string errore) {
  registro().errore("il microfono non parte: {}", fondamenta::privato(errore));
  if (sessione_ != s) return;
  sessione_.reset();
  if (allaFineRegistrazione) allaFineRegistrazione();
  s->limite.annulla();
  abbandonaTrascrizione(s);
  tasto_->azzera();
  inCodaAudio([registratore = registratore_]() -> Compito<void> { co_await registratore->annulla(); });
  mostraMessaggio(StatoPillola::Errore{tr("Il microfono non parte")});
}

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
    registro().errore("audio non registrato: {}", fondamenta::privato(descrizioneDi(std::current_exception())));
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
  l.contesto.modo = s->modo;
  l.pid = s->pid;

  // 3.
  if (fondamenta::annullato()) {
    abbandonaTrascrizione(s);
    co_return;
  }

  // 4-7. The transcript, once every chunk was fed.
  auto t1 = ora();
  if (s->alimenta) co_await s->alimenta.fine();
  std::optional<Trascrizione> trascritto;
  std::exception_ptr errore;
  bool interaClip = true;
  if (s->trascrizione) {
    std::shared_ptr<SessioneTrascrizione> sessione;
    try {
      sessione = co_await s->trascrizione.valore();
    } catch (...) {
    }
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
    registro().errore("trascrizione non riuscita: {}", fondamenta::privato(descrizioneDi(errore)));
    if (!fondamenta::annullato()) {
      mostraMessaggio(StatoPillola::Errore{tr("Trascrizione non riuscita")});
    }
    co_return;
  }
  auto t2 = ora();

  // 8.
  if (fondamenta::annullato()) co_return;

  l.trascritto = std::move(*trascritto);
  l.tempi.audio = static_cast<double>(l.audio.size()) / 16000.0;
  l.tempi.avvioAudio = s->secondiAvvioAudio;
  l.tempi.contesto = secondiContesto;
  l.tempi.fermaAudio = secondiFerma;
  l.tempi.trascrizione = secondiTra(t1, t2);

  // 9. Silence.
  l.grezzo = rifila(l.trascritto.testo);
  if (l.grezzo.empty()) {
    mostraMessaggio(StatoPillola::Avviso{tr("Non ho sentito niente")});
    co_return;
  }

  // 10. A command on the selection is carried out elsewhere.
  if (s->comando) {
    registro().errore("comando sulla selezione non disponibile");
    co_return;
  }

  // 11. The spoken send command.
  l.testo = l.grezzo;
  if (comandoInvio && !l.contesto.campoProtetto) {
    auto [senza, invio] = riconoscitori.invio(l.grezzo);
    l.testo = std::move(senza);
    l.poiInvio = invio;
  }

  // 12.
  auto decisione = co_await decidi(s, l.testo, l.contesto);
  co_await eseguiDecisione(s, std::move(l), std::move(decisione));
}

// ---------------------------------------------------------------------------
// The decision and its course.

Compito<Orchestratore::Decisione> Orchestratore::decidi(std::shared_ptr<Sessione> s, std::string testo,
                                                       ContestoDettatura contesto) {
  using D = Decisione;
  const auto lingua = contesto.lingua;
  const std::string serveChiave = tr("Serve una chiave AI (Impostazioni › Formattazione)");

  // 1-2.
  if (contesto.campoProtetto) co_return D{D::Dettatura{}};
  if (contesto.modo == ModoDettatura::prompt) co_return D{D::Prompt{cervello::LunghezzaPrompt::adatta, false}};
  if (contesto.modo == ModoDettatura::punteggiatura) co_return D{D::Dettatura{}};

  // 3. An answer to the proposal the session took over.
  if (s->proposta) {
    if (auto lunghezza = riconoscitori.perSelezione(testo, lingua, true)) {
      auto scrittore = scrittorePrompt ? scrittorePrompt() : nullptr;
      if (scrittore) co_return D{D::Proposta{*s->proposta, *lunghezza, scrittore}};
      co_return D{D::Niente{StatoPillola::Errore{serveChiave}}};
    }
  }

  // 4.
  if (!comandiPrompt) co_return D{D::Dettatura{}};

  // 5-7. A command on the selection.
  std::optional<StatoPillola> avviso;
  auto lunghezza = riconoscitori.perSelezione(testo, lingua, false);
  auto lettore = lettoreSelezione;
  bool esclusa = contesto.bundleID && Osservazione::appEscluse().count(*contesto.bundleID);
  if (lunghezza && lettore && !esclusa &&
      !DestinazionePrompt::perApp(contesto.bundleID, contesto.titoloFinestra).terminale) {
    std::optional<PuntoSelezione> punto;
    try {
      punto = co_await lettore->punto();
    } catch (...) {
      registro().errore("selezione non trovata: {}", fondamenta::privato(descrizioneDi(std::current_exception())));
    }
    if (punto && stessaSelezione(*punto, s->pid, contesto)) {
      avviso = StatoPillola::Avviso{tr("Nessun testo selezionato: ho scritto la frase")};
      auto noto = contesto.lunghezzaSelezione;
      if (!(noto && *noto == 0)) {
        auto scrittore = scrittorePrompt ? scrittorePrompt() : nullptr;
        if (!scrittore) co_return D{D::Niente{StatoPillola::Errore{serveChiave}}};
        std::optional<int> attesa;
        if (noto) attesa = static_cast<int>(*noto);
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

bool Orchestratore::stessaSelezione(const PuntoSelezione& punto, std::optional<std::int32_t> pid,
                                    const ContestoDettatura& contesto) {
  if (punto.bundleID.has_value() != contesto.bundleID.has_value()) return false;
  if (punto.bundleID && *punto.bundleID != *contesto.bundleID) return false;
  if (pid && punto.pid && *pid != *punto.pid) return false;
  if (contesto.lunghezzaSelezione && punto.lunghezza && *contesto.lunghezzaSelezione != *punto.lunghezza) return false;
  return true;
}

Compito<void> Orchestratore::eseguiDecisione(std::shared_ptr<Sessione> s, Lavoro l, Decisione decisione) {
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
    auto scrittore = scrittorePrompt ? scrittorePrompt() : nullptr;
    if (!scrittore) {
      std::vector<std::string> ripieghi;
      ripieghi.emplace_back("prompt: senza chiave AI");
      StatoPillola avviso = StatoPillola::Avviso{tr("Serve una chiave AI per il prompt: ho scritto il dettato")};
      co_await formattaDettato(std::move(l), true, std::move(avviso), std::move(ripieghi));
      co_return;
    }
    co_await scriviPromptDettato(std::move(l), *richiesta, p->lunghezza, p->creami);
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

Orchestratore::Uscita Orchestratore::uscitaDelPrompt(Lavoro& l, const ScriviPrompt::Esito& esito, Istante inizio) {
  l.tempi.formattazione = secondiTra(inizio, ora());
  l.tempi.formattatore = esito.secondi;
  Uscita u;
  u.finale = esito.testo;
  u.contenuto = cervello::DaIncollare{esito.testo, std::nullopt, l.poiInvio};
  u.grezzo = l.grezzo;
  u.motore = esito.motore;
  u.ripieghi = esito.ripieghi;
  u.modo = ModoDettatura::prompt;
  u.detto = l.testo;
  u.osserva = false;
  u.conta = true;
  return u;
}

Compito<void> Orchestratore::scriviPromptSelezione(Lavoro l, fondamenta::Uuid id, std::string selezionato,
                                                  cervello::LunghezzaPrompt lunghezza,
                                                  std::shared_ptr<ScriviPrompt> scrittore,
                                                  std::shared_ptr<LettoreSelezione> lettore) {
  ScritturaPrompt richiesta;
  richiesta.lunghezza = lunghezza;
  richiesta.origine = ScritturaPrompt::Origine::testo;
  richiesta.destinazione = DestinazionePrompt::perApp(l.contesto.bundleID, l.contesto.titoloFinestra).tipo;
  richiesta.lingua = ScritturaPrompt::rilevaLingua(selezionato, l.contesto.lingua);
  richiesta.contesto = l.contesto;
  richiesta.glossario = glossario;
  auto inizio = ora();
  promptInCorso_.insert(id);
  aggiornaPillola();
  std::optional<ScriviPrompt::Esito> esito;
  std::optional<std::vector<std::string>> falliti;
  try {
    esito = co_await scrittore->scrivi(selezionato, richiesta, std::nullopt);
  } catch (const ScriviPrompt::Errore& e) {
    falliti = e.ripieghi;
  } catch (...) {
  }
  promptInCorso_.erase(id);
  aggiornaPillola();
  if (falliti) {
    registro().info("prompt non scritto: {}", fondamenta::privato(unisci(*falliti)));
    if (fondamenta::annullato()) co_return;
    registro().errore("prompt sulla selezione non riuscito: {}", fondamenta::privato(unisci(*falliti)));
    mostraMessaggio(StatoPillola::Errore{tr("Prompt non riuscito: la selezione è rimasta")});
    co_return;
  }
  if (!esito) co_return;
  auto u = uscitaDelPrompt(l, *esito, inizio);
  u.note = {fmt::format("prompt dal comando sulla selezione ({}): {} caratteri", cervello::nome(lunghezza),
                        fondamenta::testo::contaCaratteri(selezionato))};
  u.ancoraLi = [lettore, pid = l.pid, contesto = l.contesto]() -> Compito<bool> {
    auto punto = co_await lettore->punto();
    co_return stessaSelezione(punto, pid, contesto);
  };
  co_await consegna(l.data, std::move(u), l.contesto, l.tempi, l.fine, l.trascritto, std::move(l.audio));
}

Compito<Orchestratore::Scritto> Orchestratore::componiPrompt(fondamenta::Uuid id, PropostaAttiva proposta,
                                                            cervello::LunghezzaPrompt lunghezza,
                                                            std::shared_ptr<ScriviPrompt> scrittore) {
  ScritturaPrompt richiesta;
  richiesta.lingua = ScritturaPrompt::rilevaLingua(proposta.testo, proposta.contesto.lingua);
  promptInCorso_.insert(id);
  aggiornaPillola();
  richiesta.lunghezza = lunghezza;
  richiesta.origine = ScritturaPrompt::Origine::testo;
  richiesta.destinazione =
      DestinazionePrompt::perApp(proposta.contesto.bundleID, proposta.contesto.titoloFinestra).tipo;
  richiesta.contesto = proposta.contesto;
  richiesta.glossario = glossario;
  Scritto scritto;
  try {
    scritto.fatto = co_await scrittore->scrivi(proposta.testo, richiesta, std::nullopt);
  } catch (const ScriviPrompt::Errore& e) {
    registro().info("prompt non scritto: {}", fondamenta::privato(unisci(e.ripieghi)));
    if (!fondamenta::annullato()) scritto.nonRiuscito = e.ripieghi;
  } catch (...) {
  }
  promptInCorso_.erase(id);
  aggiornaPillola();
  co_return scritto;
}

Compito<void> Orchestratore::scriviPromptProposta(Lavoro l, fondamenta::Uuid id, PropostaAttiva proposta,
                                                 cervello::LunghezzaPrompt lunghezza,
                                                 std::shared_ptr<ScriviPrompt> scrittore) {
  auto inizio = ora();
  auto scritto = co_await componiPrompt(id, proposta, lunghezza, std::move(scrittore));
  if (scritto.nonRiuscito) {
    registro().errore("prompt dalla proposta non riuscito: {}", fondamenta::privato(unisci(*scritto.nonRiuscito)));
    mostraMessaggio(StatoPillola::Errore{tr("Prompt non riuscito: la selezione è rimasta")});
    co_return;
  }
  if (!scritto.fatto) co_return;
  const auto& esito = *scritto.fatto;
  auto u = uscitaDelPrompt(l, esito, inizio);
  u.note = {fmt::format("prompt dalla proposta ({}, Fn): {} caratteri", cervello::nome(lunghezza),
                        fondamenta::testo::contaCaratteri(proposta.testo))};
  u.ancoraLi = [proposta]() -> Compito<bool> { co_return co_await proposta.ancoraSelezionata(); };
  co_await consegna(l.data, std::move(u), l.contesto, l.tempi, l.fine, l.trascritto, std::move(l.audio));
}

Compito<void> Orchestratore::scriviPromptDettato(Lavoro l, std::string richiesta, cervello::LunghezzaPrompt lunghezza,
                                                bool creami) {
  auto scrittore = scrittorePrompt ? scrittorePrompt() : nullptr;
  if (!scrittore) co_return;
  ScritturaPrompt descrizione;
  descrizione.lunghezza = lunghezza;
  descrizione.origine = ScritturaPrompt::Origine::dettato;
  descrizione.destinazione = DestinazionePrompt::perApp(l.contesto.bundleID, l.contesto.titoloFinestra).tipo;
  descrizione.lingua = l.contesto.lingua;
  descrizione.contesto = l.contesto;
  descrizione.glossario = glossario;
  auto id = fondamenta::Uuid::casuale();
  promptInCorso_.insert(id);
  aggiornaPillola();
  auto inizio = ora();
  std::optional<ScriviPrompt::Esito> esito;
  std::vector<std::string> noteFallite;
  bool fallito = false;
  try {
    esito = co_await scrittore->scrivi(richiesta, descrizione, std::nullopt);
  } catch (const ScriviPrompt::Errore& e) {
    noteFallite = e.ripieghi;
    fallito = true;
  } catch (const fondamenta::Annullato&) {
  } catch (...) {
    // Any other failure of the writer is taken like a writer that gave up.
    noteFallite = {descrizioneDi(std::current_exception())};
    fallito = true;
  }
  promptInCorso_.erase(id);
  aggiornaPillola();
  if (fondamenta::annullato()) co_return;
  if (fallito) {
    std::vector<std::string> ripieghi;
    for (auto& n : noteFallite) ripieghi.push_back("prompt: " + n);
    StatoPillola avviso = StatoPillola::Avviso{tr("Prompt non riuscito: ho scritto il dettato")};
    co_await formattaDettato(std::move(l), true, std::move(avviso), std::move(ripieghi));
    co_return;
  }
  if (!esito) co_return;
  auto u = uscitaDelPrompt(l, *esito, inizio);
  u.avvisoCreami = creami;
  co_await consegna(l.data, std::move(u), l.contesto, l.tempi, l.fine, l.trascritto, std::move(l.audio));
}

// ---------------------------------------------------------------------------
// Formatting an ordinary dictation.

Compito<void> Orchestratore::formattaDettato(Lavoro l, bool daPrompt, std::optional<StatoPillola> avviso,
                                            std::vector<std::string> ripieghi) {
  // 1. What is left of the budget, less the paste's margin; never under 1 ms.
  constexpr Durata minimo = std::chrono::milliseconds(1);
  auto concesso = regolazioni_.tettoTotale - (ora() - l.fine) - regolazioni_.margineIncolla;
  if (concesso <= minimo) concesso = minimo;

  // 2. The chain. It never fails by contract; a chain that breaks it, or overruns
  // its budget by more than graziaCatena, is replaced by the rules.
  auto t1 = ora();
  cervello::EsitoFormattazione esito;
  auto catena = formattazione;
  std::optional<cervello::EsitoFormattazione> risposta;
  std::string guasto = "senza catena";
  try {
    if (catena) {
      std::function<Compito<cervello::EsitoFormattazione>()> operazione =
          [catena, testo = l.testo, contesto = l.contesto, concesso] { return catena->formatta(testo, contesto, concesso); };
      std::function<std::exception_ptr()> scaduto = [] { return std::make_exception_ptr(TempoScaduto{}); };
      auto gara = fondamenta::entroIlTetto<cervello::EsitoFormattazione>(concesso + graziaCatena,
                                                                         std::move(operazione), std::move(scaduto));
      risposta = co_await std::move(gara);
    }
  } catch (const TempoScaduto&) {
    guasto = "tempo scaduto";
  } catch (const fondamenta::Annullato&) {
    co_return;
  } catch (...) {
    guasto = "non riuscita";
    registro().errore("formattazione non riuscita: {}", fondamenta::privato(descrizioneDi(std::current_exception())));
  }
  if (risposta) {
    esito = std::move(*risposta);
  } else {
    registro().errore("catena di formattazione: {}", guasto);
    esito.testo = cervello::Regole::applica(l.testo, glossario, l.contesto.modo, l.contesto.lingua);
    esito.motore = "regole";
    esito.ripieghi = {"catena: " + guasto};
  }
  l.tempi.formattazione = secondiTra(t1, ora());
  l.tempi.formattatore = esito.tempi.formattatore;

  // 3.
  if (fondamenta::annullato()) co_return;

  // 4. The automatic transform, capped on its own.
  std::string testo = esito.testo;
  if (trasformazioneAutomatica && !l.contesto.campoProtetto) {
    auto riscrivi = riscrittore ? riscrittore() : nullptr;
    if (riscrivi) {
      try {
        std::function<Compito<std::string>()> operazione = [riscrivi, testo,
                                                             istruzioni = trasformazioneAutomatica->istruzioni] {
          return riscrivi->riscrivi(testo, istruzioni);
        };
        auto gara = entroIlTetto<std::string>(tettoTrasformazione, std::move(operazione));
        testo = co_await std::move(gara);
      } catch (...) {
        registro().info("transform automatica saltata: {}", descrizioneDi(std::current_exception()));
      }
      if (fondamenta::annullato()) co_return;
    }
  }

  // 5-11. Marks, adaptation, style.
  auto segni = esito.motore == "snippet" ? cervello::SegniDettati{} : passaggi::segniDettati(l.testo, l.contesto);
  auto t2 = ora();
  testo = passaggi::adatta(testo, l.contesto, glossario, segni);
  auto gruppo = passaggi::gruppo(classifica(l.contesto.bundleID, l.contesto.titoloFinestra));
  auto trovato = stili.find(gruppo);
  cervello::Stile stile = trovato != stili.end() ? trovato->second : cervello::Stile(cervello::Stile::formale);
  if (l.contesto.bundleID && passaggi::editorConTag(*l.contesto.bundleID) && nomiFilePerTag) {
    try {
      auto nomi = co_await nomiFilePerTag(l.contesto);
      testo = passaggi::taggaFile(testo, nomi);
    } catch (...) {
      registro().errore("nomi dei file non letti: {}", fondamenta::privato(descrizioneDi(std::current_exception())));
    }
  }
  testo = passaggi::applicaStile(testo, glossario, segni, stile);
  l.tempi.adatta = secondiTra(t2, ora());

  // 12.
  if (rifila(testo).empty()) {
    mostraMessaggio(StatoPillola::Avviso{tr("Non ho sentito niente")});
    co_return;
  }

  // 13-14.
  Uscita u;
  u.contenuto = passaggi::daIncollare(testo, l.contesto);
  u.contenuto.poiInvio = l.poiInvio;
  u.finale = testo;
  u.grezzo = l.grezzo;
  u.motore = esito.motore;
  u.ripieghi = std::move(ripieghi);
  u.ripieghi.insert(u.ripieghi.end(), esito.ripieghi.begin(), esito.ripieghi.end());
  u.modo = daPrompt ? ModoDettatura::prompt : l.contesto.modo;
  u.detto = testo;
  u.osserva = true;
  u.avviso = std::move(avviso);
  u.conta = true;
  co_await consegna(l.data, std::move(u), l.contesto, l.tempi, l.fine, l.trascritto, std::move(l.audio));
}

// ---------------------------------------------------------------------------
// Delivery.

Compito<void> Orchestratore::consegna(std::chrono::system_clock::time_point data, Uscita uscita,
                                      ContestoDettatura contesto, TempiDettatura tempi, Istante rilascio,
                                      std::optional<Trascrizione> trascritto, std::vector<float> audio) {
  auto io = shared_from_this();
  const auto inizio = ora();
  bool aspettato = co_await attendiRilascio();
  if (fondamenta::annullato()) co_return;

  const std::string& daDare = uscita.contenuto.testo;
  auto misura = [&] {
    tempi.incolla = secondiTra(inizio, ora());
    tempi.totale = secondiTra(rilascio, ora());
  };

  // 4. Still there?
  if (uscita.ancoraLi) {
    bool ancora = false;  // when the check itself fails, copying is the safe side
    try {
      ancora = co_await uscita.ancoraLi();
    } catch (...) {
      registro().errore("selezione non verificata: {}", fondamenta::privato(descrizioneDi(std::current_exception())));
    }
    if (fondamenta::annullato()) co_return;
    if (!ancora) {
      inseritore_->copia(daDare);
      misura();
      mostraMessaggio(StatoPillola::Avviso{tr("Prompt copiato — premi ⌘V")});
      co_await dopoConsegna(data, std::move(uscita), std::move(contesto), tempi, std::move(trascritto),
                            std::move(audio), EsitoIncolla::soloCopiato, aspettato, std::vector<std::string>());
      co_return;
    }
  }

  // 5. Where would it land?
  bool nessunCampo = false;
  std::vector<std::string> noteConsegna;
  if (leggiDestinazione) {
    std::optional<std::pair<DoveIncollare, IndiziCampo>> destinazione;
    try {
      destinazione = co_await leggiDestinazione();
    } catch (...) {
      registro().errore("destinazione non letta: {}", fondamenta::privato(descrizioneDi(std::current_exception())));
    }
    if (fondamenta::annullato()) co_return;
    auto [dove, indizi] = destinazione.value_or(std::make_pair(DoveIncollare::nonSo, IndiziCampo{}));
    auto descrizione = indizi.descrizione();
    registro().notice("incolla: {} ({})", nome(dove), descrizione);
    if (dove == DoveIncollare::nessunCampo) {
      nessunCampo = true;
      noteConsegna.push_back("incolla: nessun campo (" + descrizione + ")");
    }
  }

  // 6. The paste; Return never follows a paste where no field was seen.
  auto contenuto = uscita.contenuto;
  contenuto.poiInvio = uscita.contenuto.poiInvio && !nessunCampo;
  EsitoIncolla esito = EsitoIncolla::nonIncollato;
  try {
    esito = co_await inseritore_->incolla(contenuto);
  } catch (...) {
    registro().errore("incolla non riuscito: {}", fondamenta::privato(descrizioneDi(std::current_exception())));
    esito = EsitoIncolla::nonIncollato;
  }

  // 7. Arrival check where no field was seen; cancellation no longer stops it.
  if (esito == EsitoIncolla::incollato && nessunCampo) {
    (void)co_await fondamenta::dormi(regolazioni_.attesaVerifica);
    bool arrivato = false;
    if (verificaArrivo) {
      try {
        arrivato = co_await verificaArrivo(daDare);
      } catch (...) {
        arrivato = false;
      }
    }
    registro().notice("incolla senza campo: {}",
                      arrivato ? "arrivato lo stesso" : "non arrivato, il testo resta negli appunti");
    if (!arrivato) {
      inseritore_->copia(daDare);
      esito = EsitoIncolla::soloCopiato;
    }
  }

  // 8-9.
  misura();
  switch (esito) {
    case EsitoIncolla::incollato:
      if (uscita.avviso) {
        mostraMessaggio(*uscita.avviso);
      } else if (uscita.avvisoCreami && difetti) {
        fondamenta::Chiave<std::int64_t> chiave{chiaveAvvisiCreami, 0};
        auto visti = difetti->valore(chiave);
        if (visti < massimoAvvisiCreami) {
          difetti->imposta(chiave, visti + 1);
          mostraMessaggio(StatoPillola::Avviso{
              tr("Prompt scritto perché hai detto \"creami un prompt…\" · si spegne nelle Impostazioni")});
        }
      }
      break;
    case EsitoIncolla::soloCopiato:
      mostraMessaggio(StatoPillola::Recupero{daDare, regolazioni_.durataRecupero});
      break;
    case EsitoIncolla::nonIncollato:
      mostraMessaggio(StatoPillola::Errore{contesto.campoProtetto
                                               ? tr("Incolla non riuscito")
                                               : tr("Incolla non riuscito: il testo è nelle ultime dettature")});
      break;
  }
  co_await dopoConsegna(data, std::move(uscita), std::move(contesto), tempi, std::move(trascritto), std::move(audio),
                        esito, aspettato, std::move(noteConsegna));
}

Compito<void> Orchestratore::dopoConsegna(std::chrono::system_clock::time_point data, Uscita uscita,
                                          ContestoDettatura contesto, TempiDettatura tempi,
                                          std::optional<Trascrizione> trascritto, std::vector<float> audio,
                                          EsitoIncolla esito, bool aspettato, std::vector<std::string> noteConsegna) {
  auto io = shared_from_this();
  auto ms = [](double s) { return static_cast<long>(s * 1000); };
  registro().info("dettatura ({}): {:.1f} s di audio, {} caratteri, {} ms dal rilascio (trascrizione {}, "
                  "formattazione {} con {}, incolla {}){}",
                  cervello::nome(uscita.modo), tempi.audio, fondamenta::testo::contaCaratteri(uscita.finale),
                  ms(tempi.totale), ms(tempi.trascrizione), ms(tempi.formattazione), uscita.motore, ms(tempi.incolla),
                  contesto.campoProtetto ? ", campo protetto" : "");

  // The daily count.
  auto storico = storico_;
  if (storico && esito != EsitoIncolla::nonIncollato && uscita.conta) {
    Conteggio conteggio;
    conteggio.data = data;
    conteggio.categoria = classifica(contesto.bundleID, contesto.titoloFinestra);
    conteggio.parole = Conteggio::contaParole(uscita.detto);
    conteggio.secondi = tempi.audio;
    try {
      co_await storico->contaDettatura(conteggio);
    } catch (...) {
      registro().errore("conteggio non salvato: {}", fondamenta::privato(descrizioneDi(std::current_exception())));
    }
    if (allaFineConteggio) allaFineConteggio(conteggio);
  }

  // Of a protected field only the count is kept.
  if (contesto.campoProtetto) co_return;

  if (esito == EsitoIncolla::incollato && uscita.osserva) {
    if (dopoIncolla) dopoIncolla(uscita.finale, contesto.bundleID);
    if (uscita.modo != ModoDettatura::prompt && proponiPrompt_) proponiPrompt_->dopoIncolla(uscita.finale, contesto);
  }

  auto campi = PerStorico::campi(trascritto ? trascrizione_->nome() : std::string(),
                                 trascritto ? trascritto->note : std::vector<std::string>{}, aspettato, uscita.ripieghi);
  VoceStorico voce;
  voce.data = data;
  voce.app = contesto.bundleID;
  voce.grezzo = uscita.grezzo;
  voce.finale = uscita.finale;
  voce.motoreTrascrizione = campi.motoreTrascrizione;
  voce.motoreFormattazione = uscita.motore;
  voce.ripieghi = campi.ripieghi;
  voce.note = campi.note;
  voce.note.insert(voce.note.end(), uscita.note.begin(), uscita.note.end());
  voce.note.insert(voce.note.end(), noteConsegna.begin(), noteConsegna.end());
  voce.tempi = tempi;
  voce.esito = esito;
  voce.modo = uscita.modo;

  if (storico) {
    try {
      std::optional<std::vector<float>> campioni;
      if (teniAudio) campioni = audio;
      voce = co_await storico->aggiungi(voce, std::move(campioni));
    } catch (...) {
      registro().errore("storico non salvato: {}", fondamenta::privato(descrizioneDi(std::current_exception())));
    }
  }

  ultima_.imposta(voce);
  if (allaFine) allaFine(voce);
  if (audioDettato) audioDettato(audio);
}

}  // namespace nucleo
