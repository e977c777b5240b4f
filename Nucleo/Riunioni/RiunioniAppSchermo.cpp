// The screen recorded into the meeting while it records: spans of meeting time
// in the record, each naming its movie (one per recorder), and the notices the
// user sees.
#include <filesystem>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/LucchettoFifo.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"

namespace nucleo {

using fondamenta::Compito;
using fondamenta::Uuid;

namespace {
const fondamenta::Registro registroSchermoRiunioni("riunioni");
}

std::string RiunioniApp::testoSchermoFermato(const std::exception_ptr& errore) {
  if (!errore) return "La registrazione dello schermo si è fermata. La riunione continua.";
  return "La registrazione dello schermo si è fermata: " + fondamenta::descrizioneDi(errore);
}

Compito<void> RiunioniApp::avviaSchermo(piattaforma::FiltroSchermo filtro) {
  auto io = shared_from_this();
  co_await turnoSchermo_.prendi();
  struct Rilascia {
    fondamenta::LucchettoFifo& turno;
    ~Rilascia() { turno.rilascia(); }
  } rilascia{turnoSchermo_};
  co_await avviaSchermoInTurno(filtro);
}

// A later pick waits for the one before it: then it finds that one's recorder
// capturing and only changes the content.
Compito<void> RiunioniApp::avviaSchermoInTurno(piattaforma::FiltroSchermo filtro) {
  auto io = shared_from_this();
  if (!registrando_) co_return;
  const auto id = *registrando_;
  const int chiusure = chiusureSchermo_;
  // The recording stopped, or another began, while this start awaited.
  auto superato = [this, id, chiusure] { return registrando_ != id || chiusureSchermo_ != chiusure; };
  auto schermo = schermo_;
  const bool nuovo = !schermo;
  if (!schermo) {
    if (!s_.collegamenti.nuovoSchermo) co_return;
    auto nuovo = s_.collegamenti.nuovoSchermo(id);
    schermo = co_await std::move(nuovo);
    if (!schermo || superato()) co_return;  // no clock: the recording is ending
  }
  // Only the recorder in use speaks for the screen: a late report from one the
  // stop already closed must not turn off the next recording's.
  std::weak_ptr<Schermo> quale = schermo;
  schermo->impostaAlGuasto([debole = weak_from_this(), quale](std::exception_ptr errore) {
    fondamenta::principale().accoda([debole, quale, errore] {
      auto io = debole.lock();
      auto inUso = quale.lock();
      if (!io || !inUso || inUso != io->schermo_) return;
      fondamenta::avvia(
          fondamenta::principale(), [io, errore]() -> Compito<void> { co_await io->schermoFermato(errore); },
          "schermo fermato");
    });
  });
  std::optional<std::string> fallito;
  try {
    if (schermo->attivo())
      co_await schermo->cambiaFiltro(filtro);
    else
      co_await schermo->avvia(filtro);
  } catch (const fondamenta::Annullato&) {
    throw;
  } catch (const std::exception&) {
    fallito = fondamenta::descrizioneDi(std::current_exception());
  }
  if (fallito) {
    registroSchermoRiunioni.errore("schermo non avviato: {}", *fallito);
    if (superato()) co_return;  // the stop has already set the screen off
    if (s_.collegamenti.spegniSelettore) s_.collegamenti.spegniSelettore();
    // A running capture whose content change failed goes on with the old content.
    // A kept recorder that did not start again is dropped with its movie
    // finished, so the frames it wrote stay readable to the end.
    if (!schermo_ || !schermo_->attivo()) co_await chiudiFilmato(std::exchange(schermo_, nullptr));
    if (s_.avvisa) s_.avvisa("Lo schermo non si registra: " + *fallito);
    co_return;
  }
  double t = 0;
  if (!schermoInCorso_) t = co_await s_.registratore->secondi();
  if (superato()) {
    // Nothing of this meeting records any more: the capture must not go on alone.
    // A movie of its own holds only frames the user was never told of, and no span names it.
    const auto file = schermo->file();
    co_await chiudiFilmato(std::move(schermo));
    if (nuovo) {
      std::error_code e;
      std::filesystem::remove(file, e);
    }
    co_return;
  }
  schermo_ = schermo;
  if (!schermoInCorso_) {
    // The span names its movie: a later recorder of the meeting writes another.
    ArchivioRiunioni::Cambio apri = [t, file = schermo->file().filename().string()](Riunione& m) {
      m.apriTrattoSchermo(t, file);
    };
    try {
      co_await s_.archivio->aggiorna(id, apri);
    } catch (const std::exception&) {
      // The span is missing from the record; the movie has the frames all the same.
    }
    // A stop meanwhile found the recorder, closed the span after this opened it
    // and turned the screen off.
    if (superato()) co_return;
    cambia(schermoInCorso_, true, "schermoInCorso");
  }
  if (s_.avvisa) s_.avvisa("Registro anche lo schermo: si vede tutto, notifiche comprese. Avvisa chi partecipa.");
}

Compito<void> RiunioniApp::sospendiSchermo() {
  auto io = shared_from_this();
  if (!schermo_ || !registrando_) co_return;
  const auto id = *registrando_;
  auto schermo = schermo_;
  co_await schermo->sospendi();
  co_await chiudiTrattoSchermo(id);
  schermoSpento();
}

Compito<void> RiunioniApp::schermoFermato(std::exception_ptr errore) {
  auto io = shared_from_this();
  if (!schermo_) co_return;
  if (registrando_) co_await chiudiTrattoSchermo(*registrando_);
  schermo_.reset();
  schermoSpento();
  if (s_.avvisa) s_.avvisa(testoSchermoFermato(errore));
}

// At the stop or the discard: the movie is closed for good and the span ends.
Compito<void> RiunioniApp::chiudiSchermo(Uuid id) {
  auto io = shared_from_this();
  ++chiusureSchermo_;
  auto schermo = std::exchange(schermo_, nullptr);
  if (!schermo) co_return;
  co_await chiudiFilmato(std::move(schermo));
  co_await chiudiTrattoSchermo(id);
  schermoSpento();
}

// The recorder stops for good and finishes its movie.
Compito<void> RiunioniApp::chiudiFilmato(std::shared_ptr<Schermo> schermo) {
  if (!schermo) co_return;
  try {
    co_await schermo->ferma();
  } catch (const std::exception&) {
    // The movie keeps what it has.
  }
}

// The open span ends at the recording's time now.
Compito<void> RiunioniApp::chiudiTrattoSchermo(Uuid id) {
  auto io = shared_from_this();
  const double t = co_await s_.registratore->secondi();
  ArchivioRiunioni::Cambio chiudi = [t](Riunione& m) { m.chiudiTrattoSchermo(t); };
  try {
    co_await s_.archivio->aggiorna(id, chiudi);
  } catch (const std::exception&) {
    // Ignored: the screen state changes all the same.
  }
}

void RiunioniApp::schermoSpento() {
  cambia(schermoInCorso_, false, "schermoInCorso");
  if (s_.collegamenti.spegniSelettore) s_.collegamenti.spegniSelettore();
}

}  // namespace nucleo
