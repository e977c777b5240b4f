// The meeting's card diagram and the free questions about it, both asked of the
// language model of long jobs and stored with the meeting.
#include "Cervello/Riunioni/DomandeRiunione.hpp"
#include "Cervello/Riunioni/SchemaRiunione.hpp"
#include "Fondamenta/Asincrono.hpp"
#include <algorithm>

#include "Fondamenta/Registro.hpp"
#include "Nucleo/Prompt/FileTrasformazioni.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"

namespace nucleo {

using fondamenta::Compito;
using fondamenta::Uuid;

namespace {
// Asks the language model for a meeting's diagram or for the answer to a question, and stores the
// result through the archive's change functions. Each request marks the meeting as busy in a set,
// announces that, waits for the model, writes to the archive and clears the mark. Failures are
// kept per meeting until the next attempt, while cancellation is passed on to the caller. Removing
// a question needs no model, but the trash must accept it first.
const fondamenta::Registro registroDiagrammiRiunioni("riunioni");

// Blanks and line ends off both ends.
std::string diagrammiSpunta(std::string_view t) {
  constexpr std::string_view bianchi = " \t\r\n\v\f";
  // For "  ciao \n", a is 2 and b is 5, so four characters are kept. Text made only of blanks
  // stops at the npos test, which also guarantees that the search from the end finds something.
  const auto a = t.find_first_not_of(bianchi);
  if (a == std::string_view::npos) return {};
  const auto b = t.find_last_not_of(bianchi);
  return std::string(t.substr(a, b - a + 1));
}
}  // namespace

Compito<void> RiunioniApp::creaSchema(Uuid id) {
  auto io = shared_from_this();
  if (inSchema_.contains(id)) co_return;
  auto cliente = s_.clienteAI ? s_.clienteAI() : nullptr;
  if (!cliente) co_return;
  auto riunione = co_await s_.archivio->riunione(id);
  // inSchema_ is checked again because another call for the same meeting may have got in while the
  // archive was being read. No suspension lies between this test and the insert.
  if (!riunione || riunione->segmenti.empty() || inSchema_.contains(id)) co_return;
  inSchema_.insert(id);
  notificaCambio("inSchema");
  if (erroreSchema_.erase(id)) notificaCambio("erroreSchema");

  std::optional<std::string> lingua;
  if (riunione->traduzione) lingua = riunione->traduzione->mia;
  // Taken from the same copy that the request is built from, before the wait. If the transcript
  // changes while the model works, the diagram still carries the version it was made from; a
  // meeting without a version counts as 0.
  const auto versione = riunione->versioneTrascrizione.value_or(0);
  std::optional<std::string> fallito;
  std::optional<std::string> risposta;
  try {
    risposta = co_await cliente->completa(cervello::SchemaRiunione::richiesta(*riunione, lingua));
  } catch (const fondamenta::Annullato&) {
    throw;
  } catch (...) {
    fallito = "Schema non riuscito: " + fondamenta::descrizioneDi(std::current_exception());
  }
  if (risposta) {
    auto schema = cervello::SchemaRiunione::daRisposta(*risposta, *riunione, fondamenta::orologioParete().adesso(),
                                                       versione);
    // An answer that can't be turned into a diagram is a failure too, and nothing is written to
    // the archive.
    if (!schema) {
      fallito = "Schema non riuscito: riprova.";
    } else {
      ArchivioRiunioni::Cambio cambio = [s = std::move(*schema)](Riunione& r) { r.schema = s; };
      try {
        co_await s_.archivio->aggiorna(id, cambio);  // a meeting gone meanwhile is no failure
      } catch (const fondamenta::Annullato&) {
        throw;
      } catch (...) {
        fallito = "Schema non riuscito: " + fondamenta::descrizioneDi(std::current_exception());
      }
    }
  }
  if (fallito) {
    registroDiagrammiRiunioni.errore("schema non riuscito");
    // Stays under the meeting's id until the next creaSchema that gets past its early checks
    // erases it.
    erroreSchema_[id] = *fallito;
    notificaCambio("erroreSchema");
  }
  inSchema_.erase(id);
  notificaCambio("inSchema");
}

Compito<void> RiunioniApp::chiedi(Uuid id, std::string domanda) {
  auto io = shared_from_this();
  const auto testo = diagrammiSpunta(domanda);
  if (testo.empty()) co_return;
  auto riunione = co_await s_.archivio->riunione(id);
  if (!riunione) co_return;
  // Keeps the trimmed question beside the reason, so the text isn't lost when no answer comes. The
  // captures by reference are valid because the lambda is called only inside this coroutine.
  auto fallita = [&](std::string perche) {
    domandeFallite_[id] = {testo, std::move(perche)};
    notificaCambio("domandeFallite");
  };
  // The old failure is dropped before the client is looked up, so a missing client leaves a fresh
  // message in its place.
  if (domandeFallite_.erase(id)) notificaCambio("domandeFallite");
  auto cliente = s_.clienteAI ? s_.clienteAI() : nullptr;
  if (!cliente) {
    fallita("Per le domande serve l'AI di Velanto o una chiave AI (Impostazioni › Formattazione).");
    co_return;
  }
  inDomanda_.insert(id);
  notificaCambio("inDomanda");
  // The meeting's own translation language wins over the general setting, whether or not live
  // translation is switched on.
  const std::string lingua = riunione->traduzione ? riunione->traduzione->mia : regolazioni().linguaMia;
  std::optional<std::string> fallito;
  // One try covers both the model call and the write, so an answer that can't be stored is also
  // reported as a failed question.
  try {
    auto risposta =
        co_await cliente->completa(cervello::DomandeRiunione::richiesta(*riunione, testo, lingua, interfacciaInglese()));
    cervello::DomandaRiunione d{.id = Uuid::casuale(),
                                .domanda = testo,
                                .risposta = diagrammiSpunta(risposta),
                                .creataIl = fondamenta::orologioParete().adesso()};
    ArchivioRiunioni::Cambio cambio = [d](Riunione& r) { r.aggiungiDomanda(d); };
    co_await s_.archivio->aggiorna(id, cambio);
  } catch (const fondamenta::Annullato&) {
    throw;
  } catch (...) {
    fallito = "Domanda non riuscita: " + fondamenta::descrizioneDi(std::current_exception());
  }
  if (fallito) fallita(std::move(*fallito));
  inDomanda_.erase(id);
  notificaCambio("inDomanda");
}

Compito<void> RiunioniApp::togliDomanda(Uuid riunione, Uuid domanda) {
  auto io = shared_from_this();
  auto r = co_await s_.archivio->riunione(riunione);
  if (!r || !r->domande) co_return;
  auto it = std::find_if(r->domande->begin(), r->domande->end(),
                         [&](const cervello::DomandaRiunione& d) { return d.id == domanda; });
  if (it == r->domande->end()) co_return;
  // Both a missing callback and a refusal end here, before the archive is touched, so a question
  // is never removed without a copy in the trash.
  if (!cestino_.mettiDomanda || !cestino_.mettiDomanda(riunione, *it)) co_return;
  ArchivioRiunioni::Cambio cambio = [domanda](Riunione& m) { m.togliDomanda(domanda); };
  try {
    co_await s_.archivio->aggiorna(riunione, cambio);
  } catch (const fondamenta::Annullato&) {
    throw;
  } catch (...) {
    // The question stays in the meeting and in the trash; restoring it is harmless.
  }
}

}  // namespace nucleo
