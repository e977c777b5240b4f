/*
 * Builds the JSON of a meeting and sends it, or changes to it, through the account service. The
 * upload returns the note's id, which the requests for sharing, link and deletion put in their
 * path. Fields needed from an answer go through one check that throws the account service's
 * unreadable-answer error when they are missing or not strings. Errors raised by a request itself
 * pass on to the caller.
 */
#include "Nucleo/Riunioni/SincronizzaNote.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

#include "Fondamenta/Json.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Date.hpp"
#include "Nucleo/Account/RisposteAccount.hpp"
#include "Nucleo/Account/ServizioAccount.hpp"

namespace nucleo::SincronizzaNote {

using fondamenta::Compito;
using nlohmann::json;

namespace {
std::string testoCondivisione(cervello::Riunione::Condivisione c) {
  return c == cervello::Riunione::Condivisione::team ? "team" : "privata";
}

std::string percorsoNota(const std::string& id) { return "/v1/note/" + id; }

// The one string field `chiave` of an answer's data.
std::string campoNota(const json& d, const char* chiave) {
  // The checks come first because reading a missing key of a constant JSON object is undefined.
  if (!d.is_object() || !d.contains(chiave) || !d[chiave].is_string())
    throw ServizioAccount::nonLeggibile(std::string("manca ") + chiave);
  return d[chiave].get<std::string>();
}
}  // namespace

// Optional values that are absent are left out of the body instead of being written as null.
std::string corpo(const cervello::Riunione& r) {
  json partecipanti = json::array();
  for (const auto& p : r.partecipanti) {
    json persona = {{"nome", p.nome}};
    if (p.email) persona["email"] = *p.email;
    partecipanti.push_back(std::move(persona));
  }
  json segmenti = json::array();
  for (const auto& s : r.segmentiVisibili()) {
    json seg = {{"chi", r.nomeParlante(s)}, {"da", s.da}, {"a", s.a}, {"testo", s.testo}};
    if (s.lingua) seg["lingua"] = *s.lingua;
    if (s.traduzioni) {
      json traduzioni = json::object();
      // Empty translations are skipped, and a segment left with none gets no "traduzioni" key at
      // all.
      for (const auto& [codice, testo] : *s.traduzioni)
        if (!testo.empty()) traduzioni[codice] = testo;
      if (!traduzioni.empty()) seg["traduzioni"] = std::move(traduzioni);
    }
    segmenti.push_back(std::move(seg));
  }
  // The title is cut to 200 characters and the duration rounded to whole seconds, so 90.5 becomes
  // 91. A language other than English is sent as "it".
  json c = {
      {"idLocale", r.id.testo()},
      {"titolo", std::string(fondamenta::testo::prefissoCaratteri(r.titolo, 200))},
      {"inizio", fondamenta::testo::formattaISO8601(r.inizio)},
      {"durataSecondi", static_cast<std::int64_t>(std::round(r.durata))},
      {"lingua", r.lingua == cervello::LinguaDettatura::en ? "en" : "it"},
      {"partecipanti", std::move(partecipanti)},
      {"riassunto", r.riassunto},
      {"segmenti", std::move(segmenti)},
      {"condivisione", testoCondivisione(r.condivisione)},
  };
  if (r.app) c["app"] = *r.app;
  if (r.eventoCalendario) c["eventoCalendario"] = *r.eventoCalendario;
  if (r.rapporti)
    if (auto mostrato = r.rapportoMostrato()) c["modelloRiassunto"] = mostrato->modello;
  return fondamenta::Json::scrivi(c);
}

// Meeting and account are taken by value, so the coroutine owns them while it is suspended.
Compito<Caricata> carica(cervello::Riunione r, std::shared_ptr<ServizioAccount> account) {
  const std::string byte = corpo(r);
  auto invio = account->richiesta("POST", "/v1/note", byte, {}, true);
  const auto risposta = co_await std::move(invio);
  json d;
  // Only the parsing is inside the try: a malformed answer becomes an unreadable-answer error,
  // while a failed request keeps its own.
  try {
    d = RisposteAccount::dati(risposta.corpo);
  } catch (const fondamenta::Errore& e) {
    throw ServizioAccount::nonLeggibile(e.descrizione());
  }
  Caricata c;
  c.id = campoNota(d, "id");
  c.condivisione = campoNota(d, "condivisione");
  // A missing or null link means the note has none; a link of another type is an error.
  if (d.contains("link") && !d["link"].is_null()) c.link = campoNota(d, "link");
  co_return c;
}

Compito<void> condividi(std::string id, cervello::Riunione::Condivisione condivisione,
                        std::shared_ptr<ServizioAccount> account) {
  std::optional<json> corpoPatch = json{{"condivisione", testoCondivisione(condivisione)}};
  auto invio = account->chiama("PATCH", percorsoNota(id), std::move(corpoPatch), true);
  const auto d = co_await std::move(invio);
  // The value is not used: the call only makes an answer without an id fail.
  campoNota(d, "id");
}

Compito<std::optional<std::string>> link(std::string id, bool acceso, std::shared_ptr<ServizioAccount> account) {
  const auto percorso = percorsoNota(id) + "/link";
  // Turning off ignores the answer's content and returns no address. Turning on posts an empty
  // JSON object and requires "url" in the answer.
  if (!acceso) {
    auto invio = account->richiesta("DELETE", percorso, std::nullopt, {}, true);
    co_await std::move(invio);
    co_return std::nullopt;
  }
  std::optional<json> vuoto = json::object();
  auto invio = account->chiama("POST", percorso, std::move(vuoto), true);
  const auto d = co_await std::move(invio);
  co_return campoNota(d, "url");
}

// Returns nothing of the answer; a failure reaches the caller as the request's exception.
Compito<void> elimina(std::string id, std::shared_ptr<ServizioAccount> account) {
  auto invio = account->richiesta("DELETE", percorsoNota(id), std::nullopt, {}, true);
  co_await std::move(invio);
}

}  // namespace nucleo::SincronizzaNote
