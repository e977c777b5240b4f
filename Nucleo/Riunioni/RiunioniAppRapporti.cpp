// The report of a meeting, written by the language model from its transcript.
#include "Cervello/Riunioni/Riassunto.hpp"
#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"

namespace nucleo {

using fondamenta::Compito;
using fondamenta::Uuid;

namespace {
const fondamenta::Registro registroRapportiRiunioni("riunioni");
}

Compito<void> RiunioniApp::creaRapporto(Uuid id) {
  auto io = shared_from_this();
  auto riunione = co_await s_.archivio->riunione(id);
  if (!riunione) co_return;
  auto chiudiConNota = [io, id](std::string nota) -> Compito<void> {
    ArchivioRiunioni::Cambio cambio = [nota](Riunione& r) {
      r.stato = Riunione::Stato::pronta;
      r.nota = nota;
    };
    try {
      co_await io->s_.archivio->aggiorna(id, cambio);
    } catch (const std::exception&) {
      // The meeting stays as it is; the next launch tries again.
    }
  };
  // The client may still be on its way from the keyring at launch: ten seconds at most.
  std::shared_ptr<cervello::ClienteLLM> cliente;
  for (int n = 0; n < 20; ++n) {
    cliente = s_.clienteAI ? s_.clienteAI() : nullptr;
    if (cliente) break;
    co_await fondamenta::dormi(std::chrono::milliseconds(500));
  }
  if (!cliente) cliente = s_.clienteAI ? s_.clienteAI() : nullptr;
  if (!cliente || riunione->segmenti.empty()) {
    const std::string nota = !cliente ? "Per il report serve una chiave AI (Impostazioni › Formattazione)."
                                      : "Nella registrazione non c'è parlato da trascrivere.";
    co_await chiudiConNota(nota);
    co_return;
  }
  inLavorazione_.insert(id);
  notificaCambio("inLavorazione");
  const auto r = regolazioni();
  std::optional<cervello::ModelloRiassunto> modello;
  if (s_.modelloRiassunto) modello = s_.modelloRiassunto(r.modelloRiassunto, riunione->lingua);
  if (!modello) modello = cervello::ModelloRiassunto::predefinito(r.modelloRiassunto, riunione->lingua);
  if (!modello) modello = cervello::ModelloRiassunto::predefinito(cervello::ModelloRiassunto::idAutomatico, riunione->lingua);
  std::optional<std::string> lingua;
  if (riunione->traduzione) lingua = riunione->traduzione->mia;
  const auto versione = riunione->versioneTrascrizione.value_or(0);
  std::optional<std::string> fallito;
  try {
    auto richiesta = cervello::Riassunto::richiesta(*riunione, modello, lingua);
    const auto risposta = co_await cliente->completa(std::move(richiesta));
    const auto parti = cervello::Riassunto::separaTitolo(risposta);
    cervello::Rapporto rapporto;
    rapporto.id = Uuid::casuale();
    rapporto.modello = modello ? modello->id : std::string(cervello::ModelloRiassunto::idAutomatico);
    rapporto.nomeModello = modello ? modello->nome : std::string();
    rapporto.titolo = parti.titolo;
    rapporto.testo = parti.corpo;
    rapporto.creatoIl = fondamenta::orologioParete().adesso();
    rapporto.versioneTrascrizione = versione;
    rapporto.lingua = lingua;
    ArchivioRiunioni::Cambio aggiunta = [rapporto](Riunione& m) {
      m.aggiungiRapporto(rapporto, false);
      m.nota.reset();
    };
    co_await s_.archivio->aggiorna(id, aggiunta);
    registroRapportiRiunioni.notice("report scritto");
  } catch (const fondamenta::Annullato&) {
    throw;
  } catch (const fondamenta::Errore& e) {
    fallito = e.descrizione();
  } catch (const std::exception& e) {
    fallito = e.what();
  }
  if (fallito) {
    registroRapportiRiunioni.errore("report non riuscito: {}", *fallito);
    const std::string nota = "Report non riuscito: " + *fallito;
    co_await chiudiConNota(nota);
  }
  inLavorazione_.erase(id);
  notificaCambio("inLavorazione");
}

}  // namespace nucleo
