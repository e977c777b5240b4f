/*
 * Sends the history's daily counts to the server and brings the team's shared lists down into
 * cache files. Both directions first ask the account service whether a token is stored and do
 * nothing without one. Uploaded rows are marked only once the answer has been accepted, and a
 * downloaded list is written before its entity tag, so an interruption leads to repeated work and
 * not to a lost update.
 */
#include "Nucleo/Account/InvioStatistiche.hpp"

#include <sys/stat.h>

#include <cmath>

#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Fondamenta/FileAtomico.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Storico/CategoriaApp.hpp"
#include "Nucleo/Storico/StoricoSQLite.hpp"

namespace nucleo::InvioStatistiche {

namespace {
const fondamenta::Registro registroInvioStatistiche("statistiche");
using fondamenta::FileAtomico;
using fondamenta::Json;
}  // namespace

fondamenta::Compito<std::int64_t> invia(StoricoSQLite& storico, ServizioAccount& servizio) {
  auto collegato = servizio.collegato();
  if (!co_await std::move(collegato)) co_return 0;
  // On the history's own queue: at start it may still be opening and checking a
  // large file, which the window must not wait for.
  auto lettura = storico.inOrdine([](StoricoSQLite& s) { return s.conteggiDaInviare(kRighePerInvio); });
  auto righe = co_await std::move(lettura);
  if (righe.empty()) co_return 0;
  const auto momento = fondamenta::orologioParete().adesso();
  nlohmann::json giorni = nlohmann::json::array();
  // Seconds are sent as whole numbers, rounded with halves away from zero: 12.5 goes out as 13.
  for (const auto& r : righe)
    giorni.push_back({{"giorno", r.giorno},
                      {"categoria", std::string(nome(r.categoria))},
                      {"parole", r.parole},
                      {"dettature", r.dettature},
                      {"secondi", static_cast<std::int64_t>(std::llround(r.secondi))},
                      {"correzioni", r.correzioni}});
  nlohmann::json corpo = {{"dispositivo", servizio.dispositivo()}, {"giorni", std::move(giorni)}};
  auto invio = servizio.chiama("POST", "/v1/utilizzo", std::move(corpo), true);
  auto dati = co_await std::move(invio);
  // The answer must say how many rows were stored, though the number is not used.
  try {
    (void)Json::campo<std::int64_t>(dati, "salvati");
  } catch (const fondamenta::Errore& e) {
    // An answer without a readable count is treated as a failure, so the rows below are not marked
    // and the same ones can be sent again later.
    throw ServizioAccount::nonLeggibile(e.descrizione());
  }
  // Reached only when nothing above has thrown. It marks the very rows that were read, with the
  // moment taken before the request.
  storico.segnaInviati(righe, momento);
  registroInvioStatistiche.info("conteggi inviati: {} giorni", righe.size());
  co_return static_cast<std::int64_t>(righe.size());
}

fondamenta::Compito<bool> scarica(ServizioAccount& servizio, std::string percorso, std::filesystem::path file) {
  auto fileEtag = file;
  fileEtag += ".etag";
  piattaforma::Intestazioni intestazioni;
  std::error_code ec;
  // A tag without its cache file must not be sent: the server could answer 304 and the deleted
  // file would never come back.
  if (std::filesystem::exists(file, ec)) {
    try {
      // An unreadable tag only costs a full download, because the request then goes out without
      // the condition.
      if (auto etag = FileAtomico::leggiSePresente(fileEtag)) intestazioni.emplace_back("If-None-Match", *etag);
    } catch (const std::exception&) {
    }
  }
  piattaforma::RispostaRete r;
  bool mancante = false;
  try {
    auto invio = servizio.richiesta("GET", std::move(percorso), std::nullopt, std::move(intestazioni), true);
    r = co_await std::move(invio);
  } catch (const ErroreAccount& e) {
    // Only a 404 from the server is absorbed here; network failures, a lost session and other
    // statuses go to the caller.
    if (e.caso() != ErroreAccount::Caso::server || e.stato() != 404) throw;
    mancante = true;
  }
  if (mancante || r.stato == 304) co_return false;
  auto j = Json::analizza(r.corpo);
  if (!j.is_object() || !j.contains("data")) co_return false;
  const auto& dati = j["data"];
  // Only a list or an object can be a cache file: anything else counts as unchanged.
  if (!dati.is_array() && !dati.is_object()) co_return false;
  FileAtomico::creaCartella(file.parent_path());
  // The list is written before its tag. In the reverse order a failed write would leave a new tag
  // beside old content, and later 304 answers would keep it old.
  FileAtomico::scrivi(file, Json::scrivi(dati, 2), {.permessi = 0600});
  ::chmod(file.c_str(), 0600);
  if (auto etag = r.intestazione("ETag")) {
    try {
      // If this write fails, the old tag stays and the next round simply downloads the list again.
      FileAtomico::scrivi(fileEtag, *etag, {.permessi = 0644});
    } catch (const std::exception&) {
    }
  }
  co_return true;
}

fondamenta::Compito<bool> scaricaCondivisi(ServizioAccount& servizio, std::filesystem::path dati) {
  auto collegato = servizio.collegato();
  if (!co_await std::move(collegato)) co_return false;
  // The downloads run one after the other, so a glossary failure also skips the snippets and the
  // templates in this round.
  auto g = scarica(servizio, "/v1/condivisi/glossario", fileGlossarioTeam(dati));
  bool glossario = co_await std::move(g);
  auto s = scarica(servizio, "/v1/condivisi/snippet", fileSnippetTeam(dati));
  bool snippet = co_await std::move(s);
  try {
    auto m = scarica(servizio, "/v1/condivisi/modelli", fileModelliTeam(dati));
    co_await std::move(m);
  } catch (const std::exception&) {
    // The templates are read from their file at each use; a failure waits for the next round.
  }
  // New templates alone do not count as a change, so the result stays false when only they were
  // written.
  co_return glossario || snippet;
}

}  // namespace nucleo::InvioStatistiche
