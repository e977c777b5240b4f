// The reports of a meeting, written by the language model from its transcript:
// a new one or one written again, the main one, hand edits and removals; each
// change goes on to the note on the server once the meeting has been uploaded.
#include <algorithm>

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

std::optional<cervello::Rapporto> rapportoDi(const cervello::Riunione& r, const std::optional<Uuid>& id) {
  if (!id) return std::nullopt;
  for (const auto& x : r.elencoRapporti())
    if (x.id == *id) return x;
  return std::nullopt;
}
}  // namespace

Compito<void> RiunioniApp::creaRapporto(Uuid id) { co_await creaRapporto(id, std::nullopt, std::nullopt, false, std::nullopt); }

Compito<void> RiunioniApp::creaRapporto(Uuid id, std::optional<cervello::ModelloRiassunto> modello,
                                        std::optional<Uuid> sostituisci, bool principale,
                                        std::optional<std::string> lingua) {
  auto io = shared_from_this();
  auto letta = s_.archivio->riunione(id);
  auto riunione = co_await std::move(letta);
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
  // The client may still be on its way from the keyring at launch: ten seconds at
  // most. Once the providers are read and none gave a client, the report is not
  // announced at all: the user hears at once that a key is needed.
  std::shared_ptr<cervello::ClienteLLM> cliente;
  for (int n = 0; n < 20; ++n) {
    cliente = s_.clienteAI ? s_.clienteAI() : nullptr;
    if (cliente || (s_.chiaviLette && s_.chiaviLette())) break;
    co_await fondamenta::dormi(std::chrono::milliseconds(500));
  }
  if (!cliente) cliente = s_.clienteAI ? s_.clienteAI() : nullptr;
  if (!cliente || riunione->segmenti.empty()) {
    const std::string nota = !cliente ? std::string(notaSenzaChiave)
                                      : "Nella registrazione non c'è parlato da trascrivere.";
    co_await chiudiConNota(nota);
    co_return;
  }
  inLavorazione_.insert(id);
  notificaCambio("inLavorazione");
  const auto r = regolazioni();
  const auto daRifare = rapportoDi(*riunione, sostituisci);
  if (!modello) {
    const auto idModello = daRifare ? daRifare->modello : r.modelloRiassunto;
    const auto linguaNomi = r.interfacciaInglese ? cervello::LinguaDettatura::en : cervello::LinguaDettatura::it;
    if (s_.modelloRiassunto) modello = s_.modelloRiassunto(idModello, linguaNomi);
    if (!modello) modello = cervello::ModelloRiassunto::predefinito(idModello, linguaNomi);
    if (!modello) modello = cervello::ModelloRiassunto::predefinito(cervello::ModelloRiassunto::idAutomatico, linguaNomi);
  }
  if (!lingua && daRifare) lingua = daRifare->lingua;
  if (!lingua && riunione->traduzione) lingua = riunione->traduzione->mia;
  const auto versione = riunione->versioneTrascrizione.value_or(0);
  std::optional<std::string> fallito;
  try {
    auto richiesta = cervello::Riassunto::richiesta(*riunione, modello, lingua);
    auto invio = cliente->completa(std::move(richiesta));
    const auto risposta = co_await std::move(invio);
    const auto parti = cervello::Riassunto::separaTitolo(risposta);
    const auto adesso = fondamenta::orologioParete().adesso();
    cervello::Rapporto rapporto;
    rapporto.id = Uuid::casuale();
    rapporto.modello = modello ? modello->id : std::string(cervello::ModelloRiassunto::idAutomatico);
    rapporto.nomeModello = modello ? modello->nome : std::string();
    rapporto.titolo = parti.titolo;
    rapporto.testo = parti.corpo;
    rapporto.creatoIl = adesso;
    rapporto.versioneTrascrizione = versione;
    rapporto.lingua = lingua;
    ArchivioRiunioni::Cambio scrivi = [rapporto, sostituisci, principale, versione](Riunione& m) {
      const auto elenco = m.elencoRapporti();
      const bool presente = sostituisci && std::any_of(elenco.begin(), elenco.end(),
                                                      [&](const cervello::Rapporto& x) { return x.id == *sostituisci; });
      if (presente)
        m.sostituisciRapporto(*sostituisci, rapporto.testo, rapporto.titolo, rapporto.creatoIl, versione);
      else
        m.aggiungiRapporto(rapporto, principale);
    };
    co_await s_.archivio->aggiorna(id, scrivi);
    registroRapportiRiunioni.notice("report scritto");
  } catch (const fondamenta::Annullato&) {
    inLavorazione_.erase(id);
    notificaCambio("inLavorazione");
    throw;
  } catch (const std::exception&) {
    fallito = fondamenta::descrizioneDi(std::current_exception());
  }
  if (fallito) {
    registroRapportiRiunioni.errore("report non riuscito: {}", *fallito);
    const std::string nota = "Report non riuscito: " + *fallito;
    co_await chiudiConNota(nota);
  } else {
    co_await ricaricaSeSincronizzata(id);
  }
  inLavorazione_.erase(id);
  notificaCambio("inLavorazione");
}

Compito<void> RiunioniApp::rendiPrincipale(Uuid id, Uuid rapporto) {
  auto io = shared_from_this();
  ArchivioRiunioni::Cambio cambio = [rapporto](Riunione& m) { m.rendiPrincipale(rapporto); };
  try {
    co_await s_.archivio->aggiorna(id, cambio);
  } catch (const std::exception&) {
    // Ignored: the page shows what is stored.
  }
  co_await ricaricaSeSincronizzata(id);
}

Compito<void> RiunioniApp::modificaRapporto(Uuid id, Uuid rapporto, std::string testo) {
  auto io = shared_from_this();
  ArchivioRiunioni::Cambio cambio = [rapporto, testo](Riunione& m) { m.modificaRapporto(rapporto, testo); };
  try {
    co_await s_.archivio->aggiorna(id, cambio);
  } catch (const std::exception&) {
    // Ignored: the page shows what is stored.
  }
  co_await ricaricaSeSincronizzata(id);
}

Compito<void> RiunioniApp::togliRapporto(Uuid id, Uuid rapporto) {
  auto io = shared_from_this();
  auto letta = s_.archivio->riunione(id);
  auto riunione = co_await std::move(letta);
  if (!riunione) co_return;
  const auto tolto = rapportoDi(*riunione, rapporto);
  if (!tolto) co_return;
  const auto titolo = riunione->titolo + " · " + tolto->nomeModello;
  if (!s_.collegamenti.mettiRapporto || !s_.collegamenti.mettiRapporto(id, *tolto, titolo)) co_return;
  ArchivioRiunioni::Cambio cambio = [rapporto](Riunione& m) { m.togliRapporto(rapporto); };
  try {
    co_await s_.archivio->aggiorna(id, cambio);
  } catch (const std::exception&) {
    // Ignored: the report is in the trash and stays in the meeting until the next change.
  }
  co_await ricaricaSeSincronizzata(id);
}

}  // namespace nucleo
