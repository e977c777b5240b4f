#include "Nucleo/Incolla/Incolla.hpp"

#include <algorithm>
#include <future>

#include "Fondamenta/Asincrono/PerProprietario.hpp"
#include "Fondamenta/Asincrono/Attese.hpp"
#include "Nucleo/Incolla/Appunti.hpp"
#include "Nucleo/Incolla/Promessa.hpp"
#include "Piattaforma/Applicazioni/Applicazioni.hpp"
#include "Piattaforma/Finestre/Finestre.hpp"
#include "Piattaforma/Tastiera/TastieraSintetica.hpp"

namespace nucleo {

using fondamenta::Compito;
using fondamenta::Durata;
using fondamenta::Istante;
using fondamenta::secondi;

std::string_view nome(RicevutaIncolla r) {
  switch (r) {
    case RicevutaIncolla::incollato: return "incollato";
    case RicevutaIncolla::nonLetto: return "nonLetto";
    case RicevutaIncolla::incerto: return "incerto";
  }
  return "nonLetto";
}

std::optional<RicevutaIncolla> ricevutaIncollaDa(std::string_view g) {
  for (auto r : {RicevutaIncolla::incollato, RicevutaIncolla::nonLetto, RicevutaIncolla::incerto})
    if (nome(r) == g) return r;
  return std::nullopt;
}

std::string_view nome(EsitoInserimento::Motivo m) {
  switch (m) {
    case EsitoInserimento::Motivo::senzaAccessibilita: return "senzaAccessibilita";
    case EsitoInserimento::Motivo::nessunaLettura: return "nessunaLettura";
    case EsitoInserimento::Motivo::rifiutato: return "rifiutato";
    case EsitoInserimento::Motivo::tastiOccupati: return "tastiOccupati";
  }
  return "nessunaLettura";
}

std::optional<EsitoInserimento::Motivo> motivoDa(std::string_view g) {
  for (auto m : {EsitoInserimento::Motivo::senzaAccessibilita, EsitoInserimento::Motivo::nessunaLettura,
                 EsitoInserimento::Motivo::rifiutato, EsitoInserimento::Motivo::tastiOccupati})
    if (nome(m) == g) return m;
  return std::nullopt;
}

// One paste, shared by its sequence, its restore task and chiudiOperazione. The
// snapshot, `nostro` and `ripristinata` belong to the clipboard's thread once the
// operation is made; the main executor reads them only after that thread's work.
struct Incolla::Operazione {
  // The clipboard it pastes through: the clipboard, or the primary selection
  // where the target pastes nothing else.
  std::shared_ptr<piattaforma::Lavagna> lavagna;
  cervello::DaIncollare contenuto;
  std::optional<IstantaneaAppunti> istantanea;
  std::shared_ptr<Promessa> promessa;
  std::int64_t nostro = 0;
  fondamenta::Maniglia<> compito;
  // The last work posted on the clipboard's thread for it (a restore, a rewrite).
  fondamenta::Maniglia<> lavoro;
  bool chiusa = false;
  bool ripristinata = false;
  // The target's X client, and until when its late reads still get the paste
  // when the user's clipboard is back before them. Set before the clipboard's
  // thread may restore.
  std::optional<std::uint32_t> bersaglio;
  Istante finoBersaglio{};
  // What the snapshot leaves out was said already (it is a former paste's).
  bool giaDetta = false;
  // The restore was done or given up (the clipboard's thread's, as `ripristinata`).
  bool ripristinoFatto = false;
  // Through the primary selection: the same paste on the clipboard too (a
  // terminal's key may paste either), with a photograph and a write of its
  // own; the promise, and so the receipt, shared. Put back or written again
  // with this one, on its own clipboard's thread (its fields are that
  // thread's); the paste's target and the user's keys are this one's.
  std::shared_ptr<Operazione> gemella;
  // What serves the promise there: the gemella's reads are told to this one's
  // paste window, which holds the user's keys until the target has read.
  std::shared_ptr<piattaforma::FornitoreAppunti> fornitore;
};

namespace {

// The read of another owner's text to tell whether it is the pasted one.
constexpr Durata kLetturaTesto = std::chrono::seconds(1);

// The promise as another clipboard serves it beside the one the paste's key
// goes through: each read is the promise's, and told to that one too.
class LettaAncheAltrove final : public piattaforma::FornitoreAppunti {
 public:
  LettaAncheAltrove(std::shared_ptr<Promessa> promessa, std::weak_ptr<piattaforma::Lavagna> via)
      : promessa_(std::move(promessa)), via_(std::move(via)) {}
  std::string fornisci(const std::string& tipo, const piattaforma::Richiedente& chi) override {
    if (auto via = via_.lock()) via->lettoAltrove(chi.cliente);
    return promessa_->fornisci(tipo, chi);
  }
  std::string valore(const std::string& tipo) const override { return promessa_->valore(tipo); }
  void esito(const piattaforma::Richiedente& chi, bool preso) override { promessa_->esito(chi, preso); }

 private:
  std::shared_ptr<Promessa> promessa_;
  std::weak_ptr<piattaforma::Lavagna> via_;
};

// Whether the clipboard still holds the operation's item; on the clipboard's
// thread. A text longer than the pasted one cannot be it: it is not read whole.
bool ancoraNostro(piattaforma::Lavagna& appunti, const std::int64_t nostro, const std::string& testo) {
  if (appunti.conteggio() == nostro) return true;
  if (!Appunti::leggibile(appunti)) return false;
  auto t = appunti.leggi(0, appunti.tipoTesto(), testo.size(), fondamenta::orologio().adesso() + kLetturaTesto);
  return t.esito == piattaforma::LetturaAppunti::Esito::letto && t.dati == testo;
}

}  // namespace

Incolla::Incolla(std::shared_ptr<piattaforma::Lavagna> appunti, Tempi tempi, std::function<bool()> tastiTenuti,
                 std::function<std::optional<Pressione>()> premiIncolla, std::function<void()> premiInvio)
    : tempi_(tempi),
      appunti_(std::move(appunti)),
      tastiTenuti_(std::move(tastiTenuti)),
      premiIncolla_(std::move(premiIncolla)),
      premiInvio_(std::move(premiInvio)) {}

std::shared_ptr<Incolla> Incolla::perX11(std::shared_ptr<piattaforma::Lavagna> appunti,
                                         std::shared_ptr<piattaforma::TastieraSintetica> tastiera,
                                         std::shared_ptr<piattaforma::Finestre> finestre, Tempi tempi,
                                         std::shared_ptr<piattaforma::Lavagna> primaria) {
  auto tenuti = [tastiera] { return tastiera && tastiera->modificatoriTenuti(); };
  auto invio = [tastiera] {
    if (tastiera) tastiera->premiInvio();
  };
  auto io = std::make_shared<Incolla>(std::move(appunti), tempi, tenuti, nullptr, invio);
  // The window in front, asked once a paste: where it pastes from, then its keys.
  auto davanti = std::make_shared<std::optional<piattaforma::FinestraAttiva>>();
  io->premiIncolla_ = [tastiera, finestre, davanti, w = std::weak_ptr<Incolla>(io)]() -> std::optional<Pressione> {
    if (!tastiera) return std::nullopt;
    auto attiva = std::exchange(*davanti, std::nullopt);
    if (!attiva && finestre) attiva = finestre->attiva();
    auto io = w.lock();
    const bool primaria = io && io->viaPrimaria_;
    const bool terminale =
        !primaria && attiva && piattaforma::Applicazioni::identita(attiva->classe, attiva->istanza).terminale;
    // Sent by the clipboard with its hold of the user's keys, in one moment
    // for the display; by the keyboard itself where the clipboard cannot. The
    // shortcut another program holds (a hotkey tool) gives way to Shift+Insert,
    // which every toolkit pastes the clipboard with too.
    std::optional<std::uint16_t> codice;
    auto lavagna = io ? (primaria ? io->primaria_ : io->appunti_) : nullptr;
    std::vector<piattaforma::Lavagna::SequenzaTasti> strade;
    if (auto s = primaria ? tastiera->sequenzaMaiuscoloIns() : tastiera->sequenzaConControllo('v', terminale))
      strade.push_back(std::move(*s));
    if (!primaria)
      if (auto s = tastiera->sequenzaMaiuscoloIns()) strade.push_back(std::move(*s));
    const auto inviati = lavagna && !strade.empty() ? lavagna->premiETrattieni(strade, io->finoTasti_)
                                                    : piattaforma::Lavagna::TastiInviati{};
    using Esito = piattaforma::Lavagna::TastiInviati::Esito;
    if (inviati.esito == Esito::inviati) {
      for (auto [giu, t] : strade[inviati.strada])
        if (giu) codice = t;
    } else if (inviati.esito == Esito::occupati) {
      io->occupati_ = true;
    } else {
      codice = primaria ? tastiera->premiMaiuscoloIns() : tastiera->premiConControllo('v', terminale);
    }
    if (!codice) return std::nullopt;
    Pressione p{*codice, std::nullopt};
    if (attiva) p.cliente = attiva->cliente;
    return p;
  };
  if (primaria && finestre) {
    io->primaria_ = std::move(primaria);
    io->soloPrimaria_ = [finestre, davanti] {
      *davanti = finestre->attiva();
      return *davanti && piattaforma::Applicazioni::incollaSoloPrimaria((*davanti)->classe, (*davanti)->istanza);
    };
  }
  return io;
}

Compito<EsitoInserimento> Incolla::incolla(std::string testo) {
  cervello::DaIncollare c{std::move(testo), std::nullopt, false};
  auto compito = incolla(std::move(c));
  co_return co_await std::move(compito);
}

Compito<EsitoInserimento> Incolla::incolla(cervello::DaIncollare contenuto) {
  co_await fondamenta::passaA(fondamenta::principale());
  auto io = shared_from_this();
  auto precedente = ultima_;
  auto nuova = fondamenta::avvia(
      fondamenta::principale(),
      [io, precedente, contenuto]() -> Compito<EsitoInserimento> {
        // Each paste starts once the previous one has its receipt.
        if (precedente) {
          auto fine = precedente.fine();
          co_await fine;
        }
        auto s = io->sequenza(contenuto);
        co_return co_await std::move(s);
      },
      "incolla");
  ultima_ = nuova;
  auto valore = nuova.valore();
  co_return co_await valore;
}

void Incolla::sugliAppunti(const std::shared_ptr<Operazione>& op,
                           void (*lavoro)(piattaforma::Lavagna&, Operazione&)) {
  auto appunti = op->lavagna;
  op->lavoro = fondamenta::avvia(
      appunti->esecutore(),
      [appunti, op, lavoro]() -> Compito<> {
        lavoro(*appunti, *op);
        co_return;
      },
      "incolla: appunti");
}

// Ends an operation whose paste was not received: the text stays on the
// clipboard (on each it was offered on) as a plain item the user can paste by hand.
void Incolla::chiudiERiscrivi(const std::shared_ptr<Operazione>& op) {
  op->chiusa = true;
  sugliAppunti(op, [](piattaforma::Lavagna& appunti, Operazione& o) {
    // The user's own paste key waits: it gets the user's copy, and the
    // dictated text stays with the pill, which can copy it.
    if (appunti.incolloTrattenuto()) {
      if (ripristinaOra(appunti, o)) appunti.incolloConcluso();
      return;
    }
    riscrivi(appunti, o);
    if (o.gemella) suLaSua(*o.gemella, [&g = *o.gemella] { riscrivi(*g.lavagna, g); });
  });
}

void Incolla::riscrivi(piattaforma::Lavagna& appunti, Operazione& o) {
  o.ripristinoFatto = true;
  if (ancoraNostro(appunti, o.nostro, o.contenuto.testo)) o.nostro = Appunti::scrivi(o.contenuto, appunti, false);
}

void Incolla::suLaSua(Operazione& o, const std::function<void()>& lavoro) {
  auto& e = o.lavagna->esecutore();
  if (e.corrente()) {
    lavoro();
    return;
  }
  try {
    fondamenta::attendiSu(e, lavoro);
  } catch (const std::future_error&) {
    // That clipboard is ending with the program: nothing of it to do.
  }
}

bool Incolla::ripristinaOra(piattaforma::Lavagna& appunti, Operazione& o) {
  if (std::exchange(o.ripristinoFatto, true)) return false;
  // First, on its own thread, dated as this one's: a key of the user's held
  // for this goes as soon as this one is the user's again, and the
  // terminal's key may paste the clipboard.
  if (o.gemella)
    suLaSua(*o.gemella, [&g = *o.gemella, data = appunti.datataAl()] {
      g.lavagna->datata(data);
      ripristinaOra(*g.lavagna, g);
      g.lavagna->datata(std::nullopt);
    });
  if (o.istantanea && ancoraNostro(appunti, o.nostro, o.contenuto.testo)) {
    if (o.bersaglio) Appunti::serbaPerBersaglio(o.promessa, *o.bersaglio, o.finoBersaglio, appunti);
    Appunti::ripristina(*o.istantanea, appunti);
    o.ripristinata = true;
  }
  return true;
}

namespace {
// How often a restore waiting for the user's held key looks again.
constexpr Durata kPassoTrattenuto = std::chrono::milliseconds(10);
}  // namespace

void Incolla::ripristinaQuandoNostro(const std::shared_ptr<Operazione>& op, bool subito) {
  auto appunti = op->lavagna;
  op->lavoro = fondamenta::avvia(
      appunti->esecutore(),
      [appunti, op, subito]() -> Compito<> {
        // A key of the user's held until the target has read: the paste's
        // window restores then, and the key goes once the copy is back.
        while (!subito && appunti->incolloTrattenuto()) {
          [[maybe_unused]] bool dormito = co_await fondamenta::dormi(kPassoTrattenuto);
        }
        if (ripristinaOra(*appunti, *op)) appunti->incolloConcluso();
      },
      "incolla: ripristino");
}

std::shared_ptr<Incolla::Operazione> Incolla::precedenteSu(const std::shared_ptr<piattaforma::Lavagna>& lavagna) const {
  if (!inCorso_) return nullptr;
  if (inCorso_->lavagna == lavagna) return inCorso_;
  if (inCorso_->gemella && inCorso_->gemella->lavagna == lavagna) return inCorso_->gemella;
  return nullptr;
}

Compito<double> Incolla::scriviSu(std::shared_ptr<Operazione> op, std::shared_ptr<Operazione> precedente,
                                std::optional<Preparata> preparata, Istante t0) {
  auto& appunti = *op->lavagna;
  // Taken ahead while our last paste, read by nobody, lay on the clipboard,
  // the photograph holds that paste, not the user's copy.
  const bool valePreparata = preparata && [&] {
    const auto conteggio = appunti.conteggio();
    return conteggio == preparata->conteggio &&
           !(precedente && precedente->istantanea && !precedente->ripristinata && conteggio == precedente->nostro);
  }();
  if (valePreparata) {
    op->istantanea = std::move(preparata->istantanea);
  } else if (precedente && precedente->istantanea && !precedente->ripristinata &&
             ancoraNostro(appunti, precedente->nostro, precedente->contenuto.testo)) {
    // The clipboard holds our own paste, not a copy of the user's.
    op->istantanea = precedente->istantanea;
    op->giaDetta = true;
  } else if (Appunti::leggibile(appunti)) {
    op->istantanea = Appunti::istantaneaCustodita(appunti, Appunti::tetto);
  }
  const double tempo = secondi(fondamenta::orologio().adesso() - t0);
  op->nostro = Appunti::scriviPromessa(op->promessa, appunti, op->fornitore);
  co_return tempo;
}

Compito<EsitoInserimento> Incolla::sequenza(cervello::DaIncollare contenuto) {
  fondamenta::assicuraPrincipale("Incolla::sequenza");
  auto& orologio = fondamenta::orologio();
  chiudiOperazione();
  const Istante t0 = orologio.adesso();

  // A terminal that pastes the primary selection gets the paste there, and on
  // the clipboard too, which its key may paste instead.
  const bool perPrimaria = primaria_ && soloPrimaria_ && soloPrimaria_();
  auto appunti = perPrimaria ? primaria_ : appunti_;
  viaPrimaria_ = perPrimaria;
  auto op = std::make_shared<Operazione>();
  op->lavagna = appunti;
  op->contenuto = contenuto;
  op->promessa = std::make_shared<Promessa>(contenuto, appunti->tipoTesto(), appunti->tipoHTML());
  auto promessa = op->promessa;
  if (perPrimaria) {
    op->gemella = std::make_shared<Operazione>();
    op->gemella->lavagna = appunti_;
    op->gemella->contenuto = contenuto;
    op->gemella->promessa = promessa;
    op->gemella->fornitore = std::make_shared<LettaAncheAltrove>(promessa, primaria_);
  }
  // The operation on the clipboard, which the photograph taken ahead is of.
  const auto perPreparata = perPrimaria ? op->gemella : op;
  // The photograph taken ahead, once it is done (it has a bound of its own).
  std::optional<Preparata> preparata;
  if (auto p = std::exchange(preparata_, {})) {
    auto valore = p.valore();
    preparata = co_await valore;
  }
  // The copy the user had when the dictation began: what of it could not be
  // kept is said even where the clipboard has changed since (its owner died).
  std::optional<Perdita> perdita;
  if (preparata) {
    const auto& i = preparata->istantanea;
    if (i.troppoGrande || i.nonDati) perdita = Perdita{i.custodia.value_or(0), i.troppoGrande, i.tetto};
    else if (i.custodia && persa_ && persa_->custodia == *i.custodia) perdita = persa_;
  }
  // On each clipboard's thread, after the last operation's restore: a prepared
  // snapshot serves while the clipboard is unchanged; the user's copy is kept
  // safe before the promise is written over it. Both selections at once. The
  // last paste, closed by now: a snapshot it never put back (its text was not
  // read, and stays on the clipboard) is still the user's copy.
  std::vector<fondamenta::Maniglia<double>> scritture;
  for (const auto& o : {op, op->gemella}) {
    if (!o) continue;
    auto valida = o == perPreparata ? std::exchange(preparata, std::nullopt) : std::nullopt;
    scritture.push_back(fondamenta::avvia(
        o->lavagna->esecutore(),
        [o, precedente = precedenteSu(o->lavagna), valida = std::move(valida), t0]() mutable -> Compito<double> {
          auto s = scriviSu(o, precedente, std::move(valida), t0);
          co_return co_await std::move(s);
        },
        "incolla: scrittura"));
  }
  double tempoIstantanea = 0;
  for (auto& s : scritture) {
    auto fatta = s.valore();
    tempoIstantanea = std::max(tempoIstantanea, co_await fatta);
  }
  inCorso_ = op;
  // What of the user's copy cannot come back, said once the paste is done, and
  // once for each copy: a keeper's kept through later pastes is not said again.
  std::optional<std::size_t> troppoGrande;
  bool nonDati = false;
  for (const auto& o : {op, op->gemella}) {
    if (!o || !o->istantanea) continue;
    const auto& ist = *o->istantanea;
    if (ist.custodia && custodieDette_.contains(*ist.custodia)) o->giaDetta = true;
    if (!o->giaDetta) {
      if (ist.troppoGrande) troppoGrande = std::max(troppoGrande.value_or(0), ist.tetto);
      else nonDati = nonDati || ist.nonDati;
      if ((ist.troppoGrande || ist.nonDati) && ist.custodia) custodieDette_.insert(*ist.custodia);
    }
    if (ist.custodia && persa_ && persa_->custodia == *ist.custodia) perdita = persa_;
  }
  if (perdita && !troppoGrande && !nonDati && (!perdita->custodia || !custodieDette_.contains(perdita->custodia))) {
    if (perdita->troppoGrande) troppoGrande = perdita->tetto;
    else nonDati = true;
    if (perdita->custodia) custodieDette_.insert(perdita->custodia);
  }
  if (persa_ && custodieDette_.contains(persa_->custodia)) persa_.reset();
  auto avvisa = [this, troppoGrande, nonDati] {
    if (troppoGrande && troppoGrandi_) troppoGrandi_(*troppoGrande);
    if (nonDati && nonDati_) nonDati_();
  };

  // The user's modifier keys first: a shortcut sent while they are down would be another one.
  const Istante tk = orologio.adesso();
  if (tastiTenuti_()) {
    for (;;) {
      if (!tastiTenuti_() || orologio.adesso() - tk >= tempi_.attesaMassimaTasti) break;
      [[maybe_unused]] bool dormito = co_await fondamenta::dormi(tempi_.passo);
    }
    [[maybe_unused]] bool dormito = co_await fondamenta::dormi(tempi_.pausaDopoRilascio);
  }
  EsitoInserimento esito;
  esito.attesaTasti = secondi(orologio.adesso() - tk);
  esito.tempoIstantanea = tempoIstantanea;

  // The other clipboard's paste may still hold the user's keys: ours would be held too.
  if (primaria_) (perPrimaria ? appunti_ : primaria_)->lasciaITasti();
  const Istante tc = orologio.adesso();
  promessa->impostaComando(tc);
  // The user's paste keys are held from our own shortcut on: one pressed
  // right after ours must not reach the target before it has read.
  finoTasti_ = tc + tempi_.attesaLettura;
  occupati_ = false;
  auto pressione = premiIncolla_();
  if (!pressione) {
    appunti->lasciaITasti();
    chiudiERiscrivi(op);
    esito.esito = RicevutaIncolla::nonLetto;
    esito.motivo = occupati_ ? EsitoInserimento::Motivo::tastiOccupati : EsitoInserimento::Motivo::senzaAccessibilita;
    if (occupati_ && tastiOccupati_) tastiOccupati_();
    esito.totale = secondi(orologio.adesso() - t0);
    avvisa();
    co_return esito;
  }
  esito.codiceTasto = pressione->codiceTasto;
  // A busy target may read again, the paste's real read, long after a first
  // look (a browser's own process asks at once, its page only once free).
  op->bersaglio = pressione->cliente;
  op->finoBersaglio = tc + tempi_.attesaLettura;
  // The user's own paste from here on is theirs, whenever it comes.
  // Held by the clipboard itself: the operation, which holds the clipboard, only weakly.
  appunti->incollaInviato(tc, op->finoBersaglio, pressione->cliente, tempi_.quieteDopoLettura,
                          [lavagna = appunti.get(), w = std::weak_ptr<Operazione>(op)] {
                            if (auto o = w.lock()) ripristinaOra(*lavagna, *o);
                          });

  RicevutaIncolla ricevuta;
  bool rifiutato = false;
  for (;;) {
    auto ritardi = promessa->ritardiLetture(pressione->cliente);
    if (ritardi.empty()) {
      // One of the program's own fields read it and did not take it.
      if (promessa->rifiutata(pressione->cliente)) {
        ricevuta = RicevutaIncolla::nonLetto;
        rifiutato = true;
        break;
      }
      if (orologio.adesso() - tc >= tempi_.attesaLettura) {
        ricevuta = RicevutaIncolla::nonLetto;
        break;
      }
    } else {
      bool prima = std::any_of(ritardi.begin(), ritardi.end(), [](Durata d) { return d < Durata::zero(); });
      ricevuta = prima ? RicevutaIncolla::incerto : RicevutaIncolla::incollato;
      break;
    }
    [[maybe_unused]] bool dormito = co_await fondamenta::dormi(tempi_.passo);
  }

  for (auto d : promessa->ritardiLetture(pressione->cliente))
    if (d >= Durata::zero()) {
      esito.primaLettura = secondi(d);
      break;
    }
  esito.esito = ricevuta;
  esito.totale = secondi(orologio.adesso() - t0);
  if (ricevuta == RicevutaIncolla::nonLetto) {
    chiudiERiscrivi(op);
    esito.motivo = rifiutato ? EsitoInserimento::Motivo::rifiutato : EsitoInserimento::Motivo::nessunaLettura;
    avvisa();
    co_return esito;
  }

  Durata ritardo = tempi_.ripristinoDopo;
  if (ricevuta == RicevutaIncolla::incollato) {
    Durata dopoLettura = fondamenta::daSecondi(esito.primaLettura.value_or(0)) + tempi_.quieteDopoLettura;
    ritardo = std::max(ritardo, dopoLettura);
  }
  // Woken early (chiudiOperazione) or not, the closed flag decides.
  op->compito = fondamenta::allIstantePer(
      fondamenta::principale(), tc + ritardo, weak_from_this(),
      [op](Incolla& io) {
        if (op->chiusa) return;
        op->chiusa = true;
        io.ripristinaQuandoNostro(op, false);
      },
      "ripristino appunti");
  esito.ripristinoPrevisto = op->istantanea.has_value();
  avvisa();
  co_return esito;
}

void Incolla::chiudiOperazione() {
  fondamenta::assicuraPrincipale("Incolla::chiudiOperazione");
  auto op = inCorso_;
  if (!op || op->chiusa) return;
  if (op->compito) op->compito.annulla();
  if (op->chiusa) return;
  op->chiusa = true;
  ripristinaQuandoNostro(op, true);
}

// A keeper still reading a slow owner at the paste says what it kept at its end.
void Incolla::seguiCustodie() {
  if (custodieSeguite_) return;
  custodieSeguite_ = true;
  for (const auto& lavagna : {appunti_, primaria_}) {
    if (!lavagna) continue;
    lavagna->quandoCustodiaFinita([w = weak_from_this()](std::uint64_t id, const piattaforma::Custodia& c) {
      if (!c.troppoGrande && !c.nonDati) return;
      fondamenta::principale().accoda([w, id, troppo = c.troppoGrande] {
        if (auto io = w.lock()) io->custodiaPersa(id, troppo);
      });
    });
  }
}

// Said now when a paste wrote over that copy, else by the paste that will.
void Incolla::custodiaPersa(std::uint64_t custodia, bool troppoGrande) {
  if (custodia == 0 || custodieDette_.contains(custodia)) return;
  const auto& op = inCorso_;
  auto diQuesta = [custodia](const std::shared_ptr<Operazione>& o) {
    return o && o->istantanea && o->istantanea->custodia == custodia;
  };
  if (!op || (!diQuesta(op) && !diQuesta(op->gemella))) {
    persa_ = Perdita{custodia, troppoGrande, piattaforma::kCustodiaMassima};
    return;
  }
  custodieDette_.insert(custodia);
  if (persa_ && persa_->custodia == custodia) persa_.reset();
  if (troppoGrande && troppoGrandi_) troppoGrandi_(piattaforma::kCustodiaMassima);
  if (!troppoGrande && nonDati_) nonDati_();
}

void Incolla::prepara() {
  fondamenta::assicuraPrincipale("Incolla::prepara");
  if (inCorso_ && !inCorso_->chiusa) return;
  // Where a copy made meanwhile by the clipboard's owner itself leaves the count
  // as it was, a snapshot taken ahead could put older items back over it.
  if (!appunti_->conteggioFedele()) return;
  auto appunti = appunti_;
  preparata_ = fondamenta::avvia(
      appunti->esecutore(),
      [appunti]() -> Compito<std::optional<Preparata>> {
        if (!Appunti::leggibile(*appunti)) co_return std::nullopt;
        const auto conteggio = appunti->conteggio();
        // Kept safe now, while the user speaks: the paste then only writes over it.
        co_return Preparata{Appunti::istantaneaCustodita(*appunti, Appunti::tetto), conteggio};
      },
      "appunti preparati");
}

Compito<bool> Incolla::attendiRipristino() {
  co_await fondamenta::passaA(fondamenta::principale());
  auto io = shared_from_this();
  auto ultima = io->ultima_;
  if (ultima) {
    auto fine = ultima.fine();
    co_await fine;
  }
  auto op = io->inCorso_;
  if (!op) co_return false;
  if (op->compito) {
    auto fine = op->compito.fine();
    co_await fine;
  }
  if (op->lavoro) {
    auto fine = op->lavoro.fine();
    co_await fine;
  }
  co_return op->ripristinata && (!op->gemella || op->gemella->ripristinata);
}

void Incolla::premiInvio() {
  if (premiInvio_) premiInvio_();
}

}  // namespace nucleo
