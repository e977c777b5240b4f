// A finished meeting uploaded as a note while the user is signed in, and sent
// again after each change once it has been uploaded.
#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Account/ErroreAccount.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "Nucleo/Riunioni/SincronizzaNote.hpp"

namespace nucleo {

using fondamenta::Compito;
using fondamenta::Uuid;

namespace {
// Uploads a meeting in state pronta and writes the server's id, link and the time of upload into
// its record. That time is what ricaricaSeSincronizzata looks at to decide whether a change must
// be sent again. A failed upload is only logged and leaves the record as it was, while
// cancellation goes on to the caller.
const fondamenta::Registro registroNoteRiunioni("riunioni");
}

Compito<void> RiunioniApp::caricaNota(Uuid id) {
  auto io = shared_from_this();
  // When this hook is set it does the whole job: the account and state checks below are skipped.
  if (s_.caricaNota) {
    co_await s_.caricaNota(id);
    co_return;
  }
  auto account = s_.collegamenti.account ? s_.collegamenti.account() : nullptr;
  if (!account) co_return;
  auto letta = s_.archivio->riunione(id);
  auto riunione = co_await std::move(letta);
  if (!riunione || riunione->stato != Riunione::Stato::pronta) co_return;
  try {
    auto invio = SincronizzaNote::carica(*riunione, account);
    const auto caricata = co_await std::move(invio);
    ArchivioRiunioni::Cambio segna = [caricata](Riunione& r) {
      r.idServer = caricata.id;
      r.link = caricata.link;
      r.sincronizzataIl = fondamenta::orologioParete().adesso();
    };
    co_await s_.archivio->aggiorna(id, segna);
  } catch (const fondamenta::Annullato&) {
    throw;
  } catch (const std::exception& e) {
    registroNoteRiunioni.info("nota non caricata: {}", descrizioneErrore(e));
  }
}

Compito<void> RiunioniApp::ricaricaSeSincronizzata(Uuid id) {
  auto io = shared_from_this();
  auto letta = s_.archivio->riunione(id);
  auto riunione = co_await std::move(letta);
  // A meeting never uploaded has no sincronizzataIl, so editing it does not upload it.
  if (riunione && riunione->sincronizzataIl) co_await caricaNota(id);
}

}  // namespace nucleo
