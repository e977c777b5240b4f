#include "Nucleo/Incolla/Incolla.hpp"

#include <algorithm>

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
  return m == EsitoInserimento::Motivo::senzaAccessibilita ? "senzaAccessibilita" : "nessunaLettura";
}

std::optional<EsitoInserimento::Motivo> motivoDa(std::string_view g) {
  for (auto m : {EsitoInserimento::Motivo::senzaAccessibilita, EsitoInserimento::Motivo::nessunaLettura})
    if (nome(m) == g) return m;
  return std::nullopt;
}

// One paste, shared by its sequence, its restore task and chiudiOperazione.
struct Incolla::Operazione {
  cervello::DaIncollare contenuto;
  std::optional<IstantaneaAppunti> istantanea;
  std::shared_ptr<Promessa> promessa;
  std::int64_t nostro = 0;
  fondamenta::Maniglia<> compito;
  bool chiusa = false;
  bool ripristinata = false;
};

Incolla::Incolla(std::shared_ptr<piattaforma::Lavagna> appunti, Tempi tempi, std::function<bool()> tastiTenuti,
                 std::function<std::optional<Pressione>()> premiIncolla, std::function<void()> premiInvio)
    : tempi_(tempi),
      appunti_(std::move(appunti)),
      tastiTenuti_(std::move(tastiTenuti)),
      premiIncolla_(std::move(premiIncolla)),
      premiInvio_(std::move(premiInvio)) {}

std::shared_ptr<Incolla> Incolla::perX11(std::shared_ptr<piattaforma::Lavagna> appunti,
                                         std::shared_ptr<piattaforma::TastieraSintetica> tastiera,
                                         std::shared_ptr<piattaforma::Finestre> finestre, Tempi tempi) {
  auto tenuti = [tastiera] { return tastiera && tastiera->modificatoriTenuti(); };
  auto premi = [tastiera, finestre]() -> std::optional<Pressione> {
    if (!tastiera) return std::nullopt;
    auto attiva = finestre ? finestre->attiva() : std::nullopt;
    bool terminale = attiva && piattaforma::Applicazioni::identita(attiva->classe, attiva->istanza).terminale;
    auto codice = tastiera->premiConControllo('v', terminale);
    if (!codice) return std::nullopt;
    Pressione p{*codice, std::nullopt};
    if (attiva) p.cliente = attiva->cliente;
    return p;
  };
  auto invio = [tastiera] {
    if (tastiera) tastiera->premiInvio();
  };
  return std::make_shared<Incolla>(std::move(appunti), tempi, tenuti, premi, invio);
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

bool Incolla::ancoraNostro(const Operazione& op) {
  if (appunti_->conteggio() == op.nostro) return true;
  if (!Appunti::leggibile(*appunti_)) return false;
  auto t = appunti_->testo();
  return t && *t == op.contenuto.testo;
}

// Ends an operation whose paste was not received: the text stays on the
// clipboard as a plain item the user can paste by hand.
void Incolla::chiudiERiscrivi(Operazione& op) {
  op.chiusa = true;
  if (ancoraNostro(op)) op.nostro = Appunti::scrivi(op.contenuto, *appunti_);
}

Compito<EsitoInserimento> Incolla::sequenza(cervello::DaIncollare contenuto) {
  fondamenta::assicuraPrincipale("Incolla::sequenza");
  auto& orologio = fondamenta::orologio();
  chiudiOperazione();
  const Istante t0 = orologio.adesso();

  std::optional<IstantaneaAppunti> istantanea;
  // A prepared snapshot was kept safe when it was taken.
  bool preservata = false;
  if (preparata_ && appunti_->conteggio() == preparata_->conteggio) {
    istantanea = std::move(preparata_->istantanea);
    preservata = true;
  } else if (Appunti::leggibile(*appunti_)) {
    istantanea = Appunti::istantanea(*appunti_, Appunti::tetto);
  }
  preparata_.reset();
  const double tempoIstantanea = secondi(orologio.adesso() - t0);

  auto promessa = std::make_shared<Promessa>(contenuto, appunti_->tipoTesto(), appunti_->tipoHTML());
  auto op = std::make_shared<Operazione>();
  op->contenuto = contenuto;
  op->istantanea = std::move(istantanea);
  op->promessa = promessa;
  // Until the restore, the snapshot would otherwise live only in our memory.
  if (op->istantanea && !preservata) Appunti::preserva(*op->istantanea, *appunti_);
  op->nostro = Appunti::scriviPromessa(promessa, *appunti_);
  inCorso_ = op;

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

  const Istante tc = orologio.adesso();
  promessa->impostaComando(tc);
  auto pressione = premiIncolla_();
  if (!pressione) {
    chiudiERiscrivi(*op);
    esito.esito = RicevutaIncolla::nonLetto;
    esito.motivo = EsitoInserimento::Motivo::senzaAccessibilita;
    esito.totale = secondi(orologio.adesso() - t0);
    co_return esito;
  }
  esito.codiceTasto = pressione->codiceTasto;

  RicevutaIncolla ricevuta;
  for (;;) {
    auto ritardi = promessa->ritardiLetture(pressione->cliente);
    if (ritardi.empty()) {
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
    chiudiERiscrivi(*op);
    esito.motivo = EsitoInserimento::Motivo::nessunaLettura;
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
        if (op->istantanea && io.ancoraNostro(*op)) {
          Appunti::ripristina(*op->istantanea, *io.appunti_);
          op->ripristinata = true;
        }
      },
      "ripristino appunti");
  esito.ripristinoPrevisto = op->istantanea.has_value();
  co_return esito;
}

void Incolla::chiudiOperazione() {
  fondamenta::assicuraPrincipale("Incolla::chiudiOperazione");
  auto op = inCorso_;
  if (!op || op->chiusa) return;
  if (op->compito) op->compito.annulla();
  if (op->chiusa) return;
  op->chiusa = true;
  if (op->istantanea && ancoraNostro(*op)) {
    Appunti::ripristina(*op->istantanea, *appunti_);
    op->ripristinata = true;
  }
}

void Incolla::prepara() {
  fondamenta::assicuraPrincipale("Incolla::prepara");
  if (inCorso_ && !inCorso_->chiusa) return;
  if (!Appunti::leggibile(*appunti_)) return;
  auto conteggio = appunti_->conteggio();
  auto istantanea = Appunti::istantanea(*appunti_, Appunti::tetto);
  // Kept safe now, while the user speaks: the paste then only writes over it.
  Appunti::preserva(istantanea, *appunti_);
  preparata_ = Preparata{std::move(istantanea), conteggio};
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
  co_return op->ripristinata;
}

void Incolla::premiInvio() {
  if (premiInvio_) premiInvio_();
}

}  // namespace nucleo
