// A stored dictation transcribed again with the other speech engine. The retry
// always yields to live dictation: it starts only on an idle orchestrator and a
// watchdog cancels it as soon as the user starts dictating.
#include <fmt/format.h>

#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Motori/MotoreVoce.hpp"
#include "Nucleo/Storico/Riprova.hpp"
#include "Velanto/App/StatoApp.hpp"

namespace velanto {
namespace {
const fondamenta::Registro registroStatoAppRiprova("app");
using fondamenta::Compito;
using nucleo::VoceStorico;
namespace Riprova = nucleo::Riprova;

bool pronta(const nucleo::Orchestratore& o) { return o.fase().e<nucleo::Orchestratore::Fase::Pronta>(); }

Compito<VoceStorico> risultato(fondamenta::Maniglia<VoceStorico> lavoro) { co_return co_await lavoro.valore(); }
}  // namespace

std::string StatoApp::nomeMotoreRiprova(nucleo::Riprova::Quale quale) const {
  if (quale == Riprova::Quale::apple) return nomeRiconoscitoreDiSistema;
  return std::string(nucleo::nomeVisibile(componenti_.voce.motore));
}

std::string StatoApp::notaLimiteRiprova(const std::string& motore) {
  return fmt::format(fmt::runtime(fondamenta::tr("Con {} si riprovano le dettature fino a {} secondi")), motore,
                     static_cast<int>(Riprova::sogliaLunga));
}

std::optional<StatoApp::OffertaRiprova> StatoApp::offertaRiprova(const VoceStorico& voce) const {
  if (!Riprova::sePuo(voce)) return std::nullopt;
  if (!storico_ || !storico_->fileAudioDi(voce)) return std::nullopt;
  auto altro = Riprova::altroMotore(voce.motoreTrascrizione, componenti_.motoriRiprova);
  if (!altro) return std::nullopt;
  return OffertaRiprova{nomeMotoreRiprova(altro->quale), Riprova::lunga(altro->quale, voce.tempi.audio)};
}

Compito<StatoApp::EsitoRiprova> StatoApp::riprova(VoceStorico voce) {
  const EsitoRiprova annullata{CasoRiprova::annullata, std::nullopt, {}};
  const EsitoRiprova interrotta{CasoRiprova::interrotta, std::nullopt, {}};
  if (!storico_ || !orchestratore_ || !Riprova::sePuo(voce)) co_return annullata;
  auto altro = Riprova::altroMotore(voce.motoreTrascrizione, componenti_.motoriRiprova);
  if (!altro) co_return annullata;
  if (!pronta(*orchestratore_)) co_return interrotta;

  auto campioni = storico_->audio(voce);
  if (campioni && altro->quale == Riprova::Quale::helper &&
      static_cast<double>(campioni->size()) / nucleo::StoricoSQLite::frequenza > Riprova::sogliaLunga)
    co_return EsitoRiprova{CasoRiprova::nonRiuscita, std::nullopt, notaLimiteRiprova(nomeMotoreRiprova(altro->quale))};
  if (fondamenta::annullato()) co_return annullata;
  if (orchestratore_ && !pronta(*orchestratore_)) co_return interrotta;

  // The job, off the main executor, with what a dictation would use right now.
  auto motore = altro->motore;
  auto lavoro = fondamenta::avvia(
      fondamenta::sfondo(),
      [voce, campioni = std::move(campioni), motore, catena = orchestratore_->formattazione,
       glossario = orchestratore_->glossario, lingua = orchestratore_->impostazioni.lingua,
       invio = impostazioni_.vero("comandoInvio"), stili = stiliImpostati()]() mutable -> Compito<VoceStorico> {
        auto compito = Riprova::esegui(std::move(voce), std::move(campioni), motore, std::move(catena),
                                       std::move(glossario), lingua, invio, std::move(stili));
        co_return co_await std::move(compito);
      },
      "app.riprova");

  // The watchdog: a dictation starting (or the app state going) stops the job.
  std::weak_ptr<StatoApp> w = weak_from_this();
  auto guardia = fondamenta::avvia(
      fondamenta::principale(),
      [w, lavoro]() -> Compito<bool> {
        for (;;) {
          if (fondamenta::annullato()) co_return false;
          {
            auto s = w.lock();
            if (!s || (s->orchestratore_ && !pronta(*s->orchestratore_))) {
              lavoro.annulla();
              co_return true;
            }
          }
          (void)co_await fondamenta::dormi(passoGuardiaRiprova);
        }
      },
      "app.riprova.guardia");

  std::optional<VoceStorico> nuova;
  std::exception_ptr errore;
  try {
    auto attesa = fondamenta::conGestoreAnnullamento(risultato(lavoro), [lavoro] { lavoro.annulla(); });
    nuova = co_await std::move(attesa);
  } catch (...) {
    errore = std::current_exception();
  }
  guardia.annulla();
  const bool dettaturaIniziata = co_await guardia.valore();

  if (nuova) co_return EsitoRiprova{CasoRiprova::fatta, std::move(nuova), {}};
  if (dettaturaIniziata) co_return interrotta;
  try {
    std::rethrow_exception(errore);
  } catch (const fondamenta::Annullato&) {
    co_return annullata;
  } catch (const std::exception& e) {
    if (fondamenta::annullato()) co_return annullata;
    registroStatoAppRiprova.errore("riprova con {} non riuscita: {}", motore->nome(), fondamenta::Privato{e.what()});
    if (auto* r = dynamic_cast<const Riprova::Errore*>(&e))
      co_return EsitoRiprova{CasoRiprova::nonRiuscita, std::nullopt, r->messaggio()};
  } catch (...) {
    registroStatoAppRiprova.errore("riprova con {} non riuscita", motore->nome());
  }
  co_return EsitoRiprova{CasoRiprova::nonRiuscita, std::nullopt, fondamenta::tr("Riprova non riuscita")};
}

Compito<bool> StatoApp::tieniRiprova(VoceStorico voce) {
  if (!storico_) co_return false;
  bool cambiata = false;
  try {
    cambiata = storico_->aggiorna(voce);
  } catch (const std::exception& e) {
    registroStatoAppRiprova.errore("riprova non tenuta: {}", fondamenta::Privato{e.what()});
    co_return false;
  }
  if (!cambiata) co_return false;
  co_await aggiornaUltime();
  co_return true;
}

Compito<nucleo::IncollaDiNuovo::Esito> StatoApp::incollaVoce(VoceStorico voce) {
  auto compito = incollatore().incolla(std::move(voce.finale));
  co_return co_await std::move(compito);
}

}  // namespace velanto
