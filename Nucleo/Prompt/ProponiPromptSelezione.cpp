/*
 * Watches the field that received a dictation and, once the user selects dictated text there,
 * offers to turn it into a prompt. dopoIncolla opens the field, registra adds the text to the
 * series of recent pastes, osserva polls the selection until it settles, and valuta decides
 * whether to call allaProposta. The tasks are started on principale() and share the members, which
 * can change at every co_await. That is why generazione_ is raised by each paste and by ferma, and
 * compared again after suspensions: a mismatch means the watch has been superseded.
 */
#include "Nucleo/Prompt/ProponiPromptSelezione.hpp"

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Registro.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Nucleo/Glossario/Osservazione.hpp"
#include "Nucleo/Prompt/DestinazionePrompt.hpp"

namespace nucleo {

namespace {

const fondamenta::Registro registroProposta("proposta");

}  // namespace

std::string_view nome(ProponiPromptSelezione::Fine fine) {
  switch (fine) {
    case ProponiPromptSelezione::Fine::altroCampo: return "altroCampo";
    case ProponiPromptSelezione::Fine::protetto: return "protetto";
    case ProponiPromptSelezione::Fine::tempo: return "tempo";
    case ProponiPromptSelezione::Fine::letture: return "letture";
    case ProponiPromptSelezione::Fine::cambiata: return "cambiata";
  }
  return {};
}

fondamenta::Compito<std::optional<IntervalloSelezione>> CampoSelezione::leggiIntervallo() {
  auto l = co_await leggiSelezione();
  // The other outcomes, such as a protected field or a failed reading, all collapse into nullopt;
  // callers that must tell them apart use leggiSelezione.
  if (l.caso != LetturaIntervallo::Caso::selezione) co_return std::nullopt;
  co_return l.intervallo;
}

fondamenta::Compito<std::optional<std::string>> CampoSelezione::leggiTesto() {
  auto l = co_await leggiSelezione();
  if (l.caso != LetturaIntervallo::Caso::selezione) co_return std::nullopt;
  auto lettura = leggiTestoDi(l.intervallo);
  co_return co_await std::move(lettura);
}

// Change signals and one-shot wake-ups merged into one stream that keeps only
// the newest pending signal.
class ProponiPromptSelezione::Segnali {
 public:
  explicit Segnali(std::optional<fondamenta::Flusso<Segnale>> cambi) {
    // Keeping one pending signal is enough, because a signal carries no data: it just prompts a
    // fresh reading, and a burst of changes needs one reading.
    auto [f, u] = fondamenta::creaFlusso<Segnale>(fondamenta::Politica::piuNuovi(1));
    flusso = std::move(f);
    uscita = u;
    if (cambi) {
      auto sorgente = std::make_shared<fondamenta::Flusso<Segnale>>(std::move(*cambi));
      inoltro = fondamenta::avvia(
          fondamenta::principale(),
          [sorgente, u = uscita, vive = notificheVive]() -> fondamenta::Compito<void> {
            while (auto s = co_await sorgente->prossimo()) {
              *vive = true;
              u.invia({});
            }
          },
          "proposta.inoltro");
    }
  }
  ~Segnali() { chiudi(); }
  void programma(fondamenta::Durata d) {
    // Replacing the earlier wake-up leaves at most one pending, so repeated calls don't multiply
    // the readings.
    sveglia.annulla();
    sveglia = fondamenta::avvia(
        fondamenta::principale(),
        [u = uscita, d]() -> fondamenta::Compito<void> {
          co_await fondamenta::dormi(d);
          // A cancelled sleep can also get here, and it must not send a signal.
          if (!fondamenta::annullato()) u.invia({});
        },
        "proposta.sveglia");
  }
  // Runs twice when osserva finishes normally, once by its own call and once from the destructor,
  // so these steps must tolerate repetition.
  void chiudi() {
    sveglia.annulla();
    inoltro.annulla();
    uscita.fine();
  }

  fondamenta::Flusso<Segnale> flusso;
  fondamenta::Uscita<Segnale> uscita;
  fondamenta::Maniglia<void> sveglia;
  fondamenta::Maniglia<void> inoltro;
  std::shared_ptr<bool> notificheVive = std::make_shared<bool>(false);
};

ProponiPromptSelezione::ProponiPromptSelezione(Regolazioni regolazioni, Apri apri,
                                               std::function<fondamenta::Istante()> adesso)
    : regolazioni_(std::move(regolazioni)), apri_(std::move(apri)), adesso_(std::move(adesso)) {}

bool ProponiPromptSelezione::consentita(const cervello::ContestoDettatura& c) {
  if (c.campoProtetto) return false;
  if (c.bundleID && Osservazione::escluse().count(*c.bundleID)) return false;
  const auto d = DestinazionePrompt::perApp(c.bundleID, c.titoloFinestra);
  // "code.exe" passes as an agente, "cmd.exe" is refused as a terminal, and a browser passes just
  // when its title names a known assistant.
  return !d.terminale && d.tipo != DestinazionePrompt::Tipo::universale;
}

void ProponiPromptSelezione::impostaAttiva(bool attiva) {
  const bool spegne = attiva_ && !attiva;
  attiva_ = attiva;
  if (!spegne) return;
  // The listener must be told before ferma, which clears aSchermo and doesn't notify anyone.
  if (aSchermo && allaSelezioneCambiata) allaSelezioneCambiata();
  ferma();
  dimentica();
}

void ProponiPromptSelezione::ferma() {
  // Raising the generation also stops an opening still in progress from starting its watch. The
  // field and series are kept, so a later paste can continue them.
  ++generazione_;
  giro_.annulla();
  giro_ = {};
  aSchermo = false;
}

void ProponiPromptSelezione::dimentica() {
  if (campo_) campo_->smettiDiOsservare();
  campo_.reset();
  serie_.clear();
  proposta_ = false;
  ultimoIncolla_.reset();
}

void ProponiPromptSelezione::registra(std::string testo, std::shared_ptr<CampoSelezione> nuovo,
                                      const cervello::ContestoDettatura& c) {
  const auto ora = adesso_();
  // Must be computed before ultimoIncolla_ is renewed below. The window slides with each paste: if
  // durata were 60 s, pastes at 0, 50 and 100 s in one field would form a single series.
  const bool recente = ultimoIncolla_ && ora - *ultimoIncolla_ < regolazioni_.durata;
  if (campo_ && campo_->stessoCampo(*nuovo) && recente) {
    serie_.push_back(std::move(testo));
    // The oldest texts go first: with a maximum of 5, a sixth paste removes one. The test also
    // keeps the unsigned subtraction from wrapping.
    if (serie_.size() > regolazioni_.massimoSerie)
      serie_.erase(serie_.begin(), serie_.begin() + static_cast<std::ptrdiff_t>(serie_.size() - regolazioni_.massimoSerie));
  } else {
    serie_ = {std::move(testo)};
    // A series gets at most one accepted proposal, so a new series clears the mark.
    proposta_ = false;
  }
  // This compares objects, not fields: a second object for the same field still replaces the
  // first, which must stop observing.
  if (campo_ && campo_ != nuovo) campo_->smettiDiOsservare();
  campo_ = std::move(nuovo);
  ultimoIncolla_ = ora;
  cervello::ContestoDettatura ridotto;
  ridotto.bundleID = c.bundleID;
  ridotto.titoloFinestra = c.titoloFinestra;
  ridotto.paroleSchermo = c.paroleSchermo;
  ridotto.terminiProgetto = c.terminiProgetto;
  ridotto.lingua = c.lingua;
  contesto_ = std::move(ridotto);
}

void ProponiPromptSelezione::dopoIncolla(std::string testo, cervello::ContestoDettatura contesto) {
  const auto g = ++generazione_;
  giro_.annulla();
  // Evaluated here because testo and contesto are moved into the task below.
  const bool usabile = attiva_ && consentita(contesto) && !fondamenta::testo::rifila(testo).empty();
  // A weak pointer, so that a queued opening doesn't keep the proposer alive. The object must be
  // owned by a shared_ptr, otherwise lock() gives nothing and the paste is ignored.
  std::weak_ptr<ProponiPromptSelezione> debole = weak_from_this();
  auto precedente = aperture_;
  aperture_ = fondamenta::avvia(
      fondamenta::principale(),
      [debole, precedente, usabile, testo = std::move(testo), contesto = std::move(contesto),
       g]() -> fondamenta::Compito<void> {
        // Openings run one after another, in paste order.
        if (precedente) co_await precedente.fine();
        std::shared_ptr<CampoSelezione> campo;
        {
          auto io = debole.lock();
          if (!io) co_return;
          if (!usabile) {
            // A paste in an unsuitable place ends the current series, but only once the earlier
            // openings have had their turn.
            io->dimentica();
            co_return;
          }
          auto apertura = io->apri_(contesto);
          // The strong reference is dropped before waiting, so a slow opening doesn't prolong the
          // proposer's life; it is taken again afterwards.
          io.reset();
          campo = co_await std::move(apertura);
        }
        auto io = debole.lock();
        if (!io) co_return;
        // attiva_ is tested again since it may have been switched off during the opening.
        if (!campo || !io->attiva_) {
          io->dimentica();
          co_return;
        }
        // The text joins the series even when a newer paste has arrived; just the watch is left to
        // the newest one.
        io->registra(testo, campo, contesto);
        if (io->generazione_ != g || io->proposta_) co_return;
        // The watch is a task of its own: ferma can cancel it through giro_, and the next opening,
        // which waits for aperture_, isn't held up by it.
        io->giro_ = fondamenta::avvia(
            fondamenta::principale(),
            [debole, campo, g]() -> fondamenta::Compito<void> {
              auto proponi = debole.lock();
              if (!proponi) co_return;
              auto giro = proponi->osserva(campo, g);
              co_await std::move(giro);
            },
            "proposta.osserva");
      },
      "proposta.apertura");
}

void ProponiPromptSelezione::termina(Fine fine) {
  if (aSchermo) {
    aSchermo = false;
    if (allaSelezioneCambiata) allaSelezioneCambiata();
  }
  registroProposta.info("proposta del prompt: osservazione finita ({})", nome(fine));
  // After a changed selection the field, series and proposta_ mark survive, so further pastes
  // extend the series without starting a new watch.
  if (fine != Fine::cambiata) dimentica();
}

fondamenta::Compito<void> ProponiPromptSelezione::osserva(std::shared_ptr<CampoSelezione> campo, std::uint64_t g) {
  auto io = shared_from_this();  // held for the whole watch
  auto osservazione = campo->osservaSelezione();
  auto cambi = co_await std::move(osservazione);
  Segnali segnali(std::move(cambi));
  segnali.programma(regolazioni_.passo);
  IntervalloSelezione ultimo{};
  bool primo = true, valutato = false;
  int fallite = 0;
  std::optional<Fine> fine;
  auto attesa = [&] { return *segnali.notificheVive ? regolazioni_.controllo : regolazioni_.passo; };
  auto vivo = [&] { return !fondamenta::annullato() && generazione_ == g; };
  while (!fine) {
    auto s = co_await segnali.flusso.prossimo();
    if (!s || !vivo()) break;
    // The limit runs from the last paste, not from the start of the watch.
    if (ultimoIncolla_ && adesso_() - *ultimoIncolla_ >= regolazioni_.durata) {
      fine = Fine::tempo;
      break;
    }
    auto lettura = campo->leggiSelezione();
    auto l = co_await std::move(lettura);
    if (!vivo()) break;
    switch (l.caso) {
      case LetturaIntervallo::Caso::selezione:
        // A selection is evaluated after two equal readings in a row, so one still being dragged
        // is skipped. For readings A, B, B, B: A and the first B are stored, the second B is
        // evaluated, and the third just keeps the watch going, as valutato is set.
        if (!primo && l.intervallo == ultimo) {
          if (!valutato) {
            auto valutazione = valuta(campo, l.intervallo, g);
            co_await std::move(valutazione);
            // This leaves the switch only; the check after it ends the loop.
            if (!vivo()) break;
            valutato = true;
          }
          fallite = 0;
          segnali.programma(attesa());
        } else if (aSchermo) {
          fine = Fine::cambiata;
        } else {
          ultimo = l.intervallo;
          valutato = primo = false;
          fallite = 0;
          segnali.programma(regolazioni_.passo);
        }
        break;
      case LetturaIntervallo::Caso::altroCampo: fine = Fine::altroCampo; break;
      case LetturaIntervallo::Caso::protetto: fine = Fine::protetto; break;
      case LetturaIntervallo::Caso::illeggibile:
        // Only consecutive failures count, as a successful reading resets the counter: with a
        // limit of 3, two failures, a success and another failure leave it at 1.
        if (++fallite >= regolazioni_.lettureFallite) fine = Fine::letture;
        else segnali.programma(attesa());
        break;
    }
    if (!vivo()) break;
  }
  segnali.chiudi();
  campo->smettiDiOsservare();
  // If a newer paste or ferma has taken over, the shared state is no longer this watch's to clear.
  if (fine && generazione_ == g) termina(*fine);
}

fondamenta::Compito<void> ProponiPromptSelezione::valuta(std::shared_ptr<CampoSelezione> campo, IntervalloSelezione r,
                                                         std::uint64_t g) {
  // The length is checked first to avoid reading the text of selections that can't match.
  if (proposta_ || !cervello::PropostaPrompt::lunghezzaPlausibile(r.lunghezza, serie_, regolazioni_.proposta))
    co_return;
  auto lettura = campo->leggiTestoDi(r);
  auto testo = co_await std::move(lettura);
  if (!testo || generazione_ != g || fondamenta::annullato()) co_return;
  // A field that shortened what it reports shows an ellipsis in place of the rest.
  if (testo->find("\u2026") != std::string::npos && fondamenta::testo::lunghezzaUtf16(*testo) != r.lunghezza)
    co_return;
  if (!cervello::PropostaPrompt::testoDettato(*testo, serie_, regolazioni_.proposta)) co_return;
  PropostaAttiva p{campo, r, *testo, contesto_};
  if (allaProposta && allaProposta(p)) {
    // Set just on acceptance: after a refusal, a different selection in the same series can still
    // be offered, while osserva won't retry the unchanged one.
    proposta_ = true;
    aSchermo = true;
    registroProposta.info("proposta del prompt: {} caratteri selezionati, {} dettature nella serie", r.lunghezza,
                  serie_.size());
  } else {
    registroProposta.info("proposta del prompt non mostrata: la pillola è occupata");
  }
}

}  // namespace nucleo
