/*
 * Adapts the microphone, the accessibility context, the paste engine and the voice service to the
 * coroutine interfaces used for dictation. Blocking microphone work goes through
 * Contesto::suUnaCoda, while clipboard writes run on the clipboard's own executor. The recorder
 * relays each audio block to both the pill's level ring and the caller's stream. Voice preparation
 * reports its progress through one callback, and required and optional preparations are treated
 * differently when one fails.
 */
#include "Nucleo/Pezzi/Pezzi.hpp"

#include <algorithm>

#include "Fondamenta/Asincrono/AncheSeFallisce.hpp"
#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Incolla/Appunti.hpp"
#include "Nucleo/Motori/InstallazioneVoce.hpp"

namespace nucleo {
namespace {
const fondamenta::Registro registroPezzi("pezzi");
constexpr double kFrequenza = 16000;
}  // namespace

// A zero or negative request gives an empty vector without reaching the ring.
std::vector<float> LivelliDellOnda::ultimi(int n) const { return n <= 0 ? std::vector<float>{} : onda_->ultimi(n); }

RegistratoreAUHAL::Errore::Errore(Caso c)
    : fondamenta::Errore(fondamenta::tr("Il microfono dà solo silenzio")), caso_(c) {}

RegistratoreAUHAL::RegistratoreAUHAL(std::shared_ptr<MicrofonoAUHAL> microfono, std::shared_ptr<LivelliOnda> onda)
    : microfono_(std::move(microfono)), onda_(std::move(onda)), livelli_(std::make_shared<LivelliDellOnda>(onda_)) {}

// The microphone's operations block until its capture queue has run them: they
// run on the background pool, and the caller resumes on its own executor.
fondamenta::Compito<void> RegistratoreAUHAL::prepara(OpzioniRegistrazione opzioni) {
  // Both preferences are set before the background job is created, so the preparation runs with
  // the microphone choice of this recording.
  microfono_->impostaPreferito(opzioni.uidMicrofono);
  microfono_->impostaIntegrato(opzioni.preferisciIntegratoSeBluetooth);
  // Never a temporary inside the co_await expression: the compiler mishandles it.
  auto compito = Contesto::suUnaCoda<bool>([m = microfono_] {
    m->prepara();
    return true;
  });
  co_await std::move(compito);
}

fondamenta::Compito<std::shared_ptr<FlussoAudio>> RegistratoreAUHAL::avvia() {
  // Clears the levels of the previous recording before new blocks can arrive.
  onda_->azzera();
  // The stream returned by the microphone is moved into shared ownership, so the relay coroutine
  // below can hold it after this method has returned.
  auto avvio = Contesto::suUnaCoda<std::shared_ptr<FlussoAudio>>(
      [m = microfono_] { return std::make_shared<FlussoAudio>(m->avvia()); });
  auto sorgente = co_await std::move(avvio);
  // A second stream is needed because the blocks are consumed by the relay, which feeds the level
  // ring and then passes them on.
  auto [flusso, uscita] = fondamenta::creaFlusso<std::vector<float>>(fondamenta::Politica::illimitata());
  // The relay ends with the microphone's stream, after ferma or annulla.
  fondamenta::avvia(
      fondamenta::sfondo(),
      [sorgente, uscita = std::move(uscita), onda = onda_]() -> fondamenta::Compito<> {
        while (auto blocco = co_await sorgente->prossimo()) {
          // The ring reads the block before the next line moves it away; the two calls cannot be
          // swapped.
          onda->aggiungi(*blocco, kFrequenza);
          uscita.invia(std::move(*blocco));
        }
        // Closing the output lets the caller's reading loop end once the microphone has no more
        // blocks.
        uscita.fine();
      },
      "registratore.inoltro");
  // Returns while the relay is still running. The relay holds the source, the output and the ring
  // itself, not this recorder.
  co_return std::make_shared<FlussoAudio>(std::move(flusso));
}

fondamenta::Compito<std::vector<float>> RegistratoreAUHAL::ferma() {
  auto fermo = Contesto::suUnaCoda<MicrofonoAUHAL::Registrazione>([m = microfono_] { return m->ferma(); });
  auto r = co_await std::move(fermo);
  // The notes are logged before the silence check, so they reach the log even when the recording
  // is rejected.
  for (const auto& nota : r.note) registroPezzi.notice("microfono: {}", nota);
  // A silent microphone ends as an error and its audio is dropped, so the caller does not receive
  // silence as a valid recording.
  if (r.microfonoMuto) throw Errore::muto();
  co_return std::move(r.audio);
}

fondamenta::Compito<void> RegistratoreAUHAL::annulla() {
  auto compito = Contesto::suUnaCoda<bool>([m = microfono_] {
    m->annulla();
    return true;
  });
  co_await std::move(compito);
}

fondamenta::Compito<cervello::ContestoDettatura> ContestoAX::cattura() {
  auto compito = contesto_->fotografa(tetto);
  auto foto = co_await std::move(compito);
  // The same snapshot as fotografa, under the same limit, reduced to the part dictation needs.
  co_return std::move(foto.dettatura);
}

fondamenta::Compito<FotoContesto> ContestoAX::fotografa() {
  auto compito = contesto_->fotografa(tetto);
  co_return co_await std::move(compito);
}

fondamenta::Compito<PuntoSelezione> SelezioneAX::punto() {
  auto compito = contesto_->puntoSelezione();
  co_return co_await std::move(compito);
}

fondamenta::Compito<LetturaSelezione> SelezioneAX::leggi(std::optional<std::string> bundleID,
                                                         std::optional<int> lunghezzaAttesa, bool rigaComeNiente) {
  // Without a known length the accessibility text is taken as it comes.
  auto compito = selezione_->lettura(std::move(bundleID), lunghezzaAttesa.value_or(0), !lunghezzaAttesa.has_value(),
                                     rigaComeNiente);
  // A missing length is sent as 0 together with a true flag; the flag is what tells it apart from
  // an expected length that really is 0.
  co_return co_await std::move(compito);
}

std::shared_ptr<InseritoreAppunti> InseritoreAppunti::perX11(std::shared_ptr<piattaforma::Lavagna> lavagna,
                                                             std::shared_ptr<piattaforma::TastieraSintetica> tastiera,
                                                             std::shared_ptr<piattaforma::Finestre> finestre,
                                                             std::shared_ptr<Contesto> contesto, TempiIncolla tempi,
                                                             std::shared_ptr<piattaforma::Lavagna> primaria) {
  // lavagna is copied here and moved on the next line, so the paste engine and the inserter share
  // one clipboard object.
  auto incolla = Incolla::perX11(lavagna, std::move(tastiera), std::move(finestre), tempi, std::move(primaria));
  return std::make_shared<InseritoreAppunti>(std::move(incolla), std::move(lavagna), std::move(contesto));
}

fondamenta::Compito<EsitoIncolla> InseritoreAppunti::incolla(cervello::DaIncollare contenuto) {
  // Read now because contenuto is moved into the paste below.
  const bool invio = contenuto.poiInvio;
  std::shared_ptr<piattaforma::AscoltoSospeso> pausa;
  if (contesto_) {
    // The pause is requested before the paste starts, so it is already in place when the shortcut
    // is sent. Without a context there is nothing to pause, and the paste goes ahead.
    auto chiesta = contesto_->pausaPerScorciatoia();
    pausa = co_await std::move(chiesta);
  }
  auto compito = incolla_->incolla(std::move(contenuto));
  auto esito = co_await std::move(compito);
  // Until the paste is over (the user's clipboard back, or the paste given up): a
  // read the target made before the shortcut does not show it has taken the keys.
  if (pausa)
    fondamenta::avvia(
        fondamenta::principale(),
        [incolla = incolla_, pausa = std::move(pausa)]() -> fondamenta::Compito<> {
          // This task holds the pause while incolla returns to its caller, which need not wait for
          // the clipboard to be restored. The pause is released with the task.
          auto fine = incolla->attendiRipristino();
          co_await std::move(fine);
        },
        "incolla: pausa dell'ascolto");
  if (esito.motivo) registroPezzi.notice("incolla: {}", nome(*esito.motivo));
  // When the target has not read the text, the outcome is copied only, and Enter is not pressed
  // even if it was asked for.
  if (esito.nonLetto()) co_return EsitoIncolla::soloCopiato;
  if (invio) {
    // A cancelled wait is swallowed on purpose: the text is already pasted, so Enter still
    // follows, only sooner.
    try {
      co_await fondamenta::dormi(pausaInvio);
    } catch (const fondamenta::Annullato&) {}
    incolla_->premiInvio();
  }
  co_return EsitoIncolla::incollato;
}

void InseritoreAppunti::copia(std::string testo) {
  sugliAppunti([testo = std::move(testo)](piattaforma::Lavagna& l) { Appunti::scrivi(testo, std::nullopt, l); },
               "appunti: copia");
}

void InseritoreAppunti::copiaDellUtente(std::string testo) {
  sugliAppunti(
      [testo = std::move(testo)](piattaforma::Lavagna& l) {
        // The text is stored once under the clipboard's own type; the other names carry no data
        // and refer to that type. If it is "text/plain", the loop skips that name and adds the
        // other three, so no type is listed twice.
        const auto tipo = l.tipoTesto();
        // The names programs ask a text by, served from the one copy.
        std::vector<piattaforma::TipoDati> tipi{{tipo, testo, {}}};
        for (const char* nome : {"text/plain", "STRING", "TEXT", "COMPOUND_TEXT"})
          if (nome != tipo) tipi.push_back({nome, {}, tipo});
        l.scrivi({tipi}, true);
      },
      "appunti: copia dell'utente");
}

void InseritoreAppunti::sugliAppunti(std::function<void(piattaforma::Lavagna&)> scrivi, const char* nome) {
  // Closes the paste operation first, so that the new copy is queued after whatever that operation
  // still has to do on the clipboard.
  incolla_->chiudiOperazione();
  // On the clipboard's thread, after the restore the paste may have left there.
  auto lavagna = lavagna_;
  fondamenta::avvia(
      lavagna->esecutore(),
      [lavagna, scrivi = std::move(scrivi)]() -> fondamenta::Compito<> {
        scrivi(*lavagna);
        co_return;
      },
      nome);
}

bool PreparazioneMLX::aggiornata(const ServizioVoce& servizio) {
  // An installed but old version counts as not ready, which sends prepara through the installation
  // again.
  return servizio.installato() && !servizio.versioneVecchia();
}

fondamenta::Compito<bool> PreparazioneMLX::pronta() { co_return aggiornata(*servizio_); }

fondamenta::Compito<void> PreparazioneMLX::prepara(std::function<void(AvanzamentoVoce)> avanzamento) {
  // Captures by reference are valid because the lambda is used only while this coroutine is
  // suspended or running. The callback may be empty, in which case progress is dropped.
  auto riporta = [&](std::string messaggio, std::optional<double> frazione) {
    if (avanzamento) avanzamento(AvanzamentoVoce{std::move(messaggio), frazione});
  };
  if (aggiornata(*servizio_)) {
    riporta(fondamenta::tr("Il motore della voce è già installato."), std::nullopt);
    co_return;
  }
  auto installazione = InstallazioneVoce::installa(
      servizio_->percorsi(), [&](const InstallazioneVoce::Avanzamento& a) { riporta(a.descrizione, a.frazione()); });
  // The installation must finish before the service starts. Its progress callback also refers to
  // locals of this coroutine, so it has to be awaited before leaving.
  co_await std::move(installazione);
  riporta(fondamenta::tr("Accendo il motore della voce…"), std::nullopt);
  co_await servizio_->avvia();
  riporta(fondamenta::tr("La voce è pronta."), 1.0);
}

// Only the required preparations decide: it stops at the first one not ready, and an empty list
// counts as ready. Optional ones are not consulted.
fondamenta::Compito<bool> PreparazioniVoce::pronta() {
  for (const auto& p : necessarie_)
    if (!co_await p->pronta()) co_return false;
  co_return true;
}

fondamenta::Compito<void> PreparazioniVoce::prepara(std::function<void(AvanzamentoVoce)> avanzamento) {
  // Required preparations run one at a time, in list order. An exception from one leaves the
  // method, so the later ones and the optional ones do not start.
  for (const auto& p : necessarie_) co_await p->prepara(avanzamento);
  for (const auto& p : facoltative_) {
    auto facoltativa =
        fondamenta::ancheSeFallisce(registroPezzi, "preparazione facoltativa non riuscita", p->prepara(avanzamento));
    // A failed optional preparation is logged by the wrapper and the loop goes on to the next.
    co_await std::move(facoltativa);
  }
}

}  // namespace nucleo
