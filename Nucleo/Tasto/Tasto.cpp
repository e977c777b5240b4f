/*
 * Runs the key listener on its own thread, where each raw event is translated, filtered and
 * published as signals, and the set of held-back keys is brought up to date. The owner's updates
 * and resets arrive as tasks posted to that thread; only options and health cross over directly,
 * under a lock. A repeating check compares the tracked keys with the real ones, recovers from lost
 * events and reopens a listener that is gone.
 */
#include "Nucleo/Tasto/Tasto.hpp"

#include <nlohmann/json.hpp>

#include <set>
#include <vector>

#include "Fondamenta/Asincrono/FiloConCiclo.hpp"
#include "Fondamenta/Asincrono/Protetto.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Tasto/FiltroTasto.hpp"
#include "Nucleo/Tasto/TraduttoreTasti.hpp"
#include "Piattaforma/Tastiera/AscoltoTasti.hpp"
#include "Piattaforma/Tastiera/EventiNostri.hpp"

namespace nucleo {

namespace {

const fondamenta::Registro& registroTasto() {
  static const fondamenta::Registro r("tasto");
  return r;
}

}  // namespace

// Causes are ranked: a missing session hides a dead tap, which hides protected input. In the last
// case the text lists the combinations that cannot arrive; mode keys that are modifiers are left
// out.
std::optional<std::string> SaluteTasto::avviso() const {
  if (!accessibilita) return fondamenta::tr("Manca una sessione X11: Velanto non sente il tasto.");
  if (!tapVivo) return fondamenta::tr("Il tasto non risponde: riapri Velanto.");
  if (!inputProtetto) return std::nullopt;
  std::vector<std::string> tasti{"Esc"};
  if (scelta == SceltaTasto::fn) tasti.push_back(etichetta(scelta) + "+" + fondamenta::tr("Spazio"));
  for (const auto& t : {modi.prompt, modi.punteggiatura})
    if (!t.modificatore()) tasti.push_back(t.combinazione(scelta));
  return fondamenta::tr("Immissione protetta accesa: ") + TastoModo::unisci(tasti) +
         (tasti.size() == 1 ? fondamenta::tr(" non arriva a Velanto.") : fondamenta::tr(" non arrivano a Velanto."));
}

// The thread's object. `condiviso` is the only state shared with the owner; the
// rest is touched on the key thread alone.
class Tasto::FiloTap {
 public:
  struct Condiviso {
    OpzioniTasto opzioni;
    SaluteTasto salute;
  };

  // The filter and translator are set before the thread starts, so they need no lock. They read o
  // before it is moved into the shared state; after that only c.opzioni is valid.
  FiloTap(OpzioniTasto o, Regolazioni r, fondamenta::Uscita<SegnaleTasto> uscita)
      : uscita_(std::move(uscita)), regolazioni_(std::move(r)) {
    if (!regolazioni_.ascolto) regolazioni_.ascolto = [] { return piattaforma::creaAscoltoX(); };
    filtro_ = FiltroTasto(o.scelta, o.modi, o.codiciLettere, o.bloccaSelettoreEmoji, o.soglie);
    traduttore_.impostaScelta(o.scelta);
    condiviso_.con([&](Condiviso& c) {
      c.opzioni = std::move(o);
      c.salute.scelta = c.opzioni.scelta;
      c.salute.modi = c.opzioni.modi;
    });
  }

  SaluteTasto avvia() {
    // The health is read after the wait, so a start slower than attesaPronto yields the health as
    // it stands at that moment.
    filo_.avvia([this] { inizio(); }, regolazioni_.attesaPronto, [this] { fine(); });
    return salute();
  }
  void aggiorna(OpzioniTasto o) {
    condiviso_.con([&](Condiviso& c) { c.opzioni = std::move(o); });
    // The task reads the shared options when it runs instead of carrying a copy, so after two
    // quick updates both tasks apply the newest ones.
    filo_.posta([this] { applicaOpzioni(condiviso_.con([](const Condiviso& c) { return c.opzioni; })); });
  }
  void ferma() { filo_.ferma(); }
  void reimposta() {
    filo_.posta([this] {
      filtro_.reimposta();
      // The reset can change which keys the filter wants, and no key event may follow soon to
      // refresh them.
      aggiornaPrese();
    });
  }
  SaluteTasto salute() const {
    return condiviso_.con([](const Condiviso& c) { return c.salute; });
  }

 private:
  static double tempo(fondamenta::Istante i) { return fondamenta::secondi(i.t); }

  void inizio() {
    // No listener exists yet at this point, so this call also opens it.
    applicaOpzioni(condiviso_.con([](const Condiviso& c) { return c.opzioni; }));
    filo_.ripeti(regolazioni_.intervalloSalute, [this] { controllaSalute(); });
  }

  void fine() {
    smonta();
    aggiornaSalute([](SaluteTasto& s) { s.tapVivo = false; });
  }

  void applicaOpzioni(const OpzioniTasto& o) {
    // With the same key and thresholds the modes change in place and a press in progress keeps its
    // state. Any other change builds a new filter, which starts at rest.
    if (o.scelta == filtro_.scelta && o.soglie == filtro_.processore.soglie) {
      filtro_.bloccaSelettoreEmoji = o.bloccaSelettoreEmoji;
      filtro_.impostaModi(o.modi, o.codiciLettere);
    } else {
      filtro_ = FiltroTasto(o.scelta, o.modi, o.codiciLettere, o.bloccaSelettoreEmoji, o.soglie);
    }
    traduttore_.impostaScelta(o.scelta);
    // A listener serves the choice it was opened for; a different choice closes it and opens
    // another.
    if (!ascolto_ || sceltaDelTap_ != o.scelta) {
      smonta();
      crea(o.scelta);
    }
    aggiornaSalute([&](SaluteTasto& s) {
      s.accessibilita = ascolto_ != nullptr;
      s.inputProtetto = Tasto::inputProtetto();
      s.scelta = o.scelta;
      s.modi = o.modi;
    });
    // Comes last because a new listener starts with no keys held back.
    aggiornaPrese();
  }

  void crea(SceltaTasto scelta) {
    auto ascolto = regolazioni_.ascolto();
    std::string errore;
    // On failure ascolto_ stays null, which makes the next health check try again.
    if (!ascolto || !ascolto->apri(errore)) {
      registroTasto().errore("tap non creato: {}", errore);
      aggiornaSalute([](SaluteTasto& s) {
        s.tapVivo = false;
        s.accessibilita = false;
      });
      return;
    }
    // Stored before events can flow: gestisci is called from the steps below, and aggiornaPrese
    // does nothing while ascolto_ is null.
    ascolto_ = std::move(ascolto);
    sceltaDelTap_ = scelta;
    osservazione_ = filo_.osserva(ascolto_->descrittore(), [this] { leggi(); });
    // Keys already held when the listener starts are known from the start.
    if (auto giu = ascolto_->premuti([this](const piattaforma::EventoTastiera& e) { gestisci(e); }))
      traduttore_.risincronizza(*giu);
    registroTasto().info("tap acceso ({})", nome(scelta));
    aggiornaSalute([](SaluteTasto& s) {
      s.tapVivo = true;
      s.accessibilita = true;
    });
    // The events that came after the answer.
    ascolto_->rimandati([this](const piattaforma::EventoTastiera& e) { gestisci(e); });
  }

  void smonta() {
    if (!ascolto_) return;
    // The loop stops watching the descriptor before the listener that owns it is closed.
    filo_.smetti(osservazione_);
    ascolto_->prendi({});
    ascolto_->chiudi();
    ascolto_.reset();
    sceltaDelTap_.reset();
    // If this kept its old content, aggiornaPrese could find no difference on the next listener
    // and leave its keys unclaimed.
    presi_.clear();
  }

  void leggi() {
    if (!ascolto_) return;
    // A false result is taken as the loss of the display.
    if (!ascolto_->leggi([this](const piattaforma::EventoTastiera& e) { gestisci(e); })) perso();
  }

  // The keyboard path: no lock, no log.
  void gestisci(const piattaforma::EventoTastiera& e) {
    // Read before any other work, so processing time does not count in the tap thresholds. The
    // same instant serves the own-event check and the filter.
    const auto arrivo = fondamenta::orologioAvvio().adesso();
    if (e.tipo == piattaforma::EventoTastiera::Tipo::layout) {
      // A layout event bypasses the filter. The old letter codes stay in use until the owner sends
      // new ones through aggiorna.
      uscita_.invia(SegnaleTasto::tastiera());
      return;
    }
    TastoFisico t;
    t.tipo = e.tipo == piattaforma::EventoTastiera::Tipo::giu  ? TastoFisico::Tipo::giu
             : e.tipo == piattaforma::EventoTastiera::Tipo::su ? TastoFisico::Tipo::su
                                                               : TastoFisico::Tipo::clic;
    t.codice = e.codice;
    t.ripetuto = e.ripetuto;
    auto tr = traduttore_.traduci(t);
    if (!tr) return;
    // Both conditions are needed: an XTest event arriving while none of ours is in flight is
    // handled like the user's own.
    const bool nostro = e.daXTest && piattaforma::EventiNostri::inVolo(arrivo);
    auto r = filtro_.gestisci(tr->evento, tr->flags, tr->autoripetuto, nostro, tempo(arrivo));
    // Keys are held before anyone hears of the action: the next key the user
    // presses is already ours.
    aggiornaPrese();
    emetti(r.azioni);
  }

  void emetti(const std::vector<AzioneTasto>& azioni) {
    for (const auto& a : azioni) uscita_.invia(SegnaleTasto::di(a));
  }

  // Holds exactly the keys the filter would swallow now.
  void aggiornaPrese() {
    if (!ascolto_) return;
    auto voluti = filtro_.tastiDaPrendere();
    // presi_ mirrors the last request, so an unchanged set costs no call to the listener. This
    // matters because the method runs after every translated event.
    if (voluti == presi_) return;
    ascolto_->prendi(voluti);
    presi_ = std::move(voluti);
  }

  // The display is gone: a held key counts as released, the listener goes.
  void perso() {
    registroTasto().errore("connessione al display persa: chiudo il tap");
    // Zero flags tell the filter that no modifier is held any more, so a dictation in progress can
    // end although its release will never arrive. The translator is emptied next, so both start
    // level with a new listener.
    emetti(filtro_.risincronizza(0, tempo(fondamenta::orologioAvvio().adesso())));
    traduttore_.risincronizza({});
    smonta();
    aggiornaSalute([](SaluteTasto& s) {
      s.tapVivo = false;
      s.accessibilita = false;
    });
  }

  // Needs an open listener. The translator is corrected first from the keys really held, because
  // the flags it rebuilds are what the filter is then aligned to.
  void riattiva(const char* motivo, const std::set<std::uint16_t>& giu) {
    const bool acceso = ascolto_->riarma();
    registroTasto().notice("tap spento ({}): {}", motivo, acceso ? "riacceso" : "NON riparte");
    const FlagTasti flags = traduttore_.risincronizza(giu);
    emetti(filtro_.risincronizza(flags, tempo(fondamenta::orologioAvvio().adesso())));
    aggiornaPrese();
    aggiornaSalute([&](SaluteTasto& s) {
      s.tapVivo = acceso;
      // Counted even when rearming fails. The new number makes aggiornaSalute publish every
      // attempt, and tapVivo left false brings the next check back here.
      ++s.riaccensioni;
    });
  }

  // Looks for keys the translator believes down but the listener reports up. If the translator has
  // 37 and 50 and the listener only 50, the release of 37 was lost and everything is realigned. A
  // key down only on the listener's side does not trigger this.
  void controllaSalute() {
    if (ascolto_) {
      auto giu = ascolto_->premuti([this](const piattaforma::EventoTastiera& e) { gestisci(e); });
      if (!giu) {
        perso();
      } else {
        // A key we hold for pressed is up and its release never came: events were lost.
        bool persi = false;
        for (auto c : traduttore_.premuti()) persi = persi || !giu->count(c);
        const bool spento = !condiviso_.con([](const Condiviso& c) { return c.salute.tapVivo; });
        if (persi || spento) riattiva(spento ? "senza avviso" : "eventi persi", *giu);
        // The events that came after the answer.
        if (ascolto_) ascolto_->rimandati([this](const piattaforma::EventoTastiera& e) { gestisci(e); });
      }
    }
    // Covers a display lost just above as well as an earlier failed opening, so each check makes
    // one new attempt.
    if (!ascolto_) crea(condiviso_.con([](const Condiviso& c) { return c.opzioni.scelta; }));
    aggiornaPrese();
  }

  // Changes the health under the lock and publishes it when it changed.
  template <class F>
  void aggiornaSalute(F&& f) {
    // The copy is taken under the lock but sent after it is released, so publishing never holds up
    // a reader of the health.
    auto cambiata = condiviso_.con([&](Condiviso& c) -> std::optional<SaluteTasto> {
      auto prima = c.salute;
      f(c.salute);
      if (c.salute == prima) return std::nullopt;
      return c.salute;
    });
    if (cambiata) uscita_.invia(SegnaleTasto::di(*cambiata));
  }

  fondamenta::Protetto<Condiviso> condiviso_;
  fondamenta::Uscita<SegnaleTasto> uscita_;
  Regolazioni regolazioni_;
  FiltroTasto filtro_;
  TraduttoreTasti traduttore_;
  std::unique_ptr<piattaforma::AscoltoTasti> ascolto_;
  // The choice the open listener was made for; empty when there is none.
  std::optional<SceltaTasto> sceltaDelTap_;
  fondamenta::FiloConCiclo::Id osservazione_ = 0;
  // The keys last passed to prendi; must be empty whenever a listener is created.
  std::set<std::uint16_t> presi_;
  // Last: destroyed first, so the thread has ended before the state it uses goes.
  fondamenta::FiloConCiclo filo_{"velanto.tasto"};
};

Tasto::Tasto(OpzioniTasto opzioni) : Tasto(std::move(opzioni), Regolazioni{}) {}

Tasto::Tasto(OpzioniTasto opzioni, Regolazioni regolazioni) {
  // The sending end goes to the thread's object, while the receiving end stays here until segnali
  // hands it over.
  auto [flusso, uscita] = fondamenta::creaFlusso<SegnaleTasto>();
  flusso_.emplace(std::move(flusso));
  filo_ = std::make_unique<FiloTap>(std::move(opzioni), std::move(regolazioni), std::move(uscita));
}

// Defined here because the header only declares FiloTap, and deleting it needs the full type.
Tasto::~Tasto() { filo_.reset(); }

fondamenta::Flusso<SegnaleTasto> Tasto::segnali() { return std::move(*flusso_); }
SaluteTasto Tasto::avvia() { return filo_->avvia(); }
void Tasto::aggiorna(OpzioniTasto opzioni) { filo_->aggiorna(std::move(opzioni)); }
void Tasto::ferma() { filo_->ferma(); }
SaluteTasto Tasto::salute() const { return filo_->salute(); }
bool Tasto::tapVivo() const { return salute().tapVivo; }
void Tasto::reimposta() { filo_->reimposta(); }

void to_json(nlohmann::json& j, const OpzioniTasto& o) {
  j = {{"scelta", o.scelta},
       {"modi", o.modi},
       {"codiciLettere", o.codiciLettere},
       {"bloccaSelettoreEmoji", o.bloccaSelettoreEmoji},
       {"soglie", o.soglie}};
}

// Every field is required: at throws on a missing one, and the fields read before it have already
// been assigned.
void from_json(const nlohmann::json& j, OpzioniTasto& o) {
  o.scelta = j.at("scelta").get<SceltaTasto>();
  o.modi = j.at("modi").get<TastiModo>();
  o.codiciLettere = j.at("codiciLettere").get<std::map<std::string, std::uint16_t>>();
  o.bloccaSelettoreEmoji = j.at("bloccaSelettoreEmoji").get<bool>();
  o.soglie = j.at("soglie").get<ProcessoreTasto::Soglie>();
}

}  // namespace nucleo
