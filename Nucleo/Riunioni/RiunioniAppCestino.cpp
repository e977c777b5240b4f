// Meetings to and from the trash.
#include <algorithm>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "Nucleo/Riunioni/SincronizzaNote.hpp"

namespace nucleo {

using fondamenta::Compito;
using fondamenta::Uuid;

namespace {
// Moves meetings and single notes from the archive to the trash and back, with the trash side done
// by the callbacks in s_ and cestino_. A removal is recorded in the trash before the archive
// changes, so a refusal there leaves the archive as it was. A restore goes the other way: the
// archive takes the data back first, and only then is the server note or the list brought up to
// date.
const fondamenta::Registro registroCestinoRiunioni("riunioni");

std::string testoNonRipristinata(RiunioniApp::NonRipristinata::Caso c) {
  return c == RiunioniApp::NonRipristinata::Caso::riunione
             ? "La riunione c'è già, o la sua nota non si legge più."
             : "La sua riunione non c'è più: ripristina prima la riunione.";
}
}  // namespace

RiunioniApp::NonRipristinata::NonRipristinata(Caso c) : fondamenta::Errore(testoNonRipristinata(c)), caso_(c) {}

// A meeting that is being recorded or processed is left alone without a message, because that work
// still reads and writes it. Ordinary failures are gathered in fallito and shown through errore_
// instead of reaching the caller.
Compito<void> RiunioniApp::togliRiunione(Uuid id) {
  // Keeps the controller alive across the suspensions below; the other coroutines here do the
  // same.
  auto io = shared_from_this();
  if (registrando_ == id || inLavorazione_.count(id)) co_return;
  if (!s_.mettiNelCestino || !s_.cartellaNelCestino) co_return;
  auto riunione = co_await s_.archivio->riunione(id);
  if (!riunione) co_return;
  std::optional<std::string> fallito;
  try {
    s_.mettiNelCestino(id, riunione->titolo);
  } catch (const fondamenta::Errore& e) {
    fallito = e.descrizione();
  } catch (const std::exception& e) {
    fallito = e.what();
  }
  if (!fallito && riunione->idServer) {
    // The note leaves the server while signed in; a failure there keeps nothing here.
    if (auto account = s_.collegamenti.account ? s_.collegamenti.account() : nullptr) {
      try {
        co_await SincronizzaNote::elimina(*riunione->idServer, std::move(account));
      } catch (const fondamenta::Annullato&) {
        throw;
      } catch (const std::exception&) {
        registroCestinoRiunioni.info("nota sul server non tolta");
      }
    }
  }
  if (!fallito) {
    try {
      // The server fields are cleared before the folder moves, so the copy in the trash no longer
      // points at the old note.
      ArchivioRiunioni::Cambio senzaServer = [](Riunione& r) {
        r.idServer.reset();
        r.link.reset();
        r.sincronizzataIl.reset();
      };
      co_await s_.archivio->aggiorna(id, senzaServer);
      const auto destinazione = s_.cartellaNelCestino(id);
      co_await s_.archivio->spostaFuori(id, destinazione);
      registroCestinoRiunioni.notice("riunione nel cestino");
      co_return;
    } catch (const fondamenta::Errore& e) {
      fallito = e.descrizione();
    } catch (const std::exception& e) {
      fallito = e.what();
    }
    // The meeting stays where it was: its trash record goes.
    if (s_.togliDalCestino) {
      try {
        s_.togliDalCestino(id);
      } catch (const std::exception&) {
      }
    }
  }
  // Reached only with fallito set, since the successful path has already returned; that makes the
  // dereference valid.
  cambia(errore_, std::optional<std::string>("Non tolta: " + *fallito), "errore");
}

Compito<void> RiunioniApp::ripristinaRiunione(Uuid id, std::filesystem::path cartella) {
  auto io = shared_from_this();
  auto accolta = co_await s_.archivio->accogli(cartella);
  // An empty result and a folder holding some other meeting are both reported as the same case.
  if (!accolta || accolta->id != id) throw NonRipristinata(NonRipristinata::Caso::riunione);
  // It came back without its server fields: uploaded again as a new note.
  if (regolazioni().sincronizzaNote) co_await caricaNota(id);
}

Compito<void> RiunioniApp::togliAppunto(Uuid id, Uuid appunto) {
  auto io = shared_from_this();
  auto riunione = co_await s_.archivio->riunione(id);
  if (!riunione || !riunione->appunti) co_return;
  const auto& appunti = *riunione->appunti;
  auto it = std::find_if(appunti.begin(), appunti.end(), [&](const cervello::Appunto& a) { return a.id == appunto; });
  if (it == appunti.end()) co_return;
  // Only a note the trash holds leaves the meeting.
  if (!cestino_.mettiAppunto || !cestino_.mettiAppunto(id, *it)) co_return;
  try {
    // Captures the id by value and looks the note up again, because the archive applies the change
    // to its own record, not to the copy read above.
    ArchivioRiunioni::Cambio senza = [appunto](Riunione& r) { r.togliAppunto(appunto); };
    co_await s_.archivio->aggiorna(id, senza);
  } catch (const fondamenta::Annullato&) {
    throw;
  } catch (const std::exception&) {
    registroCestinoRiunioni.errore("appunto non tolto dalla riunione");
  }
}

Compito<void> RiunioniApp::ripristinaInRiunione(Uuid id, std::function<void(Riunione&)> cambio) {
  auto io = shared_from_this();
  auto dopo = co_await s_.archivio->aggiorna(id, cambio);
  // An empty result means there was no meeting to change, so the caller learns that nothing was
  // restored.
  if (!dopo) throw NonRipristinata(NonRipristinata::Caso::senzaRiunione);
  co_await ricaricaSeSincronizzata(id);
}

Compito<void> RiunioniApp::ripristinaCartella(cervello::CartellaTolta tolta) {
  auto io = shared_from_this();
  co_await s_.archivio->ripristinaCartella(tolta);
  // This reloads the folders as well as the meetings, so one call refreshes both.
  co_await caricaElenco();
}

}  // namespace nucleo
