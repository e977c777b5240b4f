/*
 * Sends single HTTP requests to a service over its local socket and turns each outcome into a body
 * or a typed error. A request is checked, filled with token and headers, run on the given or
 * shared session, and then judged by its status. Error replies are searched for a readable
 * message, which travels in the thrown error. Header encoding and the health reply's parsing are
 * separate helpers that hold no state.
 */
#include "Nucleo/Motori/Collegamento.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "Fondamenta/Json.hpp"
#include "Nucleo/Motori/ErroreHelper.hpp"
#include "Piattaforma/Rete/ErroreRete.hpp"
#include "Piattaforma/Rete/Sessione.hpp"

namespace nucleo {

namespace {

// The service listens on a local socket: the URL names no host of the network.
constexpr std::string_view kIndirizzo = "http://localhost";

// A path a URL can carry as it is: printable ASCII without spaces.
bool percorsoValido(std::string_view p) {
  if (p.empty() || p.front() != '/') return false;
  // The test is per byte: a letter outside ASCII fails at its first UTF-8 byte, so callers must
  // percent-encode it beforehand.
  for (unsigned char c : p)
    if (c <= 0x20 || c >= 0x7f) return false;
  return true;
}

// Best effort: a body that is not JSON, not an object or without a string under "errore" gives "",
// and the caller still reports the status.
std::string messaggioErrore(const std::string& corpo) {
  try {
    auto j = fondamenta::Json::analizza(corpo);
    if (j.is_object()) {
      if (auto it = j.find("errore"); it != j.end() && it->is_string()) return it->get<std::string>();
    }
  } catch (const fondamenta::ErroreJson&) {}
  return {};
}

}  // namespace

// Concurrent first calls wait for one creation. If that creation throws, the flag stays unset and
// the next call tries again.
std::shared_ptr<piattaforma::Sessione> Collegamento::sessioneCondivisa() {
  static std::once_flag una;
  static std::shared_ptr<piattaforma::Sessione>* s = nullptr;
  // Kept for the whole run, so no request outlives it.
  std::call_once(una, [] {
    s = new std::shared_ptr<piattaforma::Sessione>(
        piattaforma::creaSessione({.tempoRichiesta = std::chrono::seconds(60), .proxy = false}));
  });
  return *s;
}

fondamenta::Compito<std::string> Collegamento::richiesta(std::string metodo, std::string percorso,
                                                         std::optional<std::string> corpo,
                                                         std::map<std::string, std::string> extra,
                                                         fondamenta::Durata limite) const {
  if (!percorsoValido(percorso)) throw ErroreHelper::risposta(0, "indirizzo");
  piattaforma::RichiestaRete r;
  r.metodo = std::move(metodo);
  r.url = std::string(kIndirizzo) + percorso;
  r.presaLocale = presa;
  r.limite = limite;
  r.impostaIntestazione("X-Velanto", token);
  if (corpo) r.impostaIntestazione("Content-Type", "application/octet-stream");
  for (auto& [n, v] : extra) r.impostaIntestazione(n, std::move(v));
  r.corpo = std::move(corpo);
  // The local shared pointer keeps the session alive until the reply arrives, even if this
  // object's own one goes away meanwhile.
  auto s = sessione ? sessione : sessioneCondivisa();
  piattaforma::RispostaRete risposta;
  try {
    auto esecuzione = s->esegui(std::move(r));
    risposta = co_await std::move(esecuzione);
  } catch (const piattaforma::ErroreRete& e) {
    if (e.tipo() == piattaforma::ErroreRete::Tipo::rispostaNonHTTP)
      throw ErroreHelper::risposta(0, "nessuna risposta HTTP");
    // Gives the same error as the path check above, so callers see one failure for a bad address
    // whichever side finds it.
    if (e.tipo() == piattaforma::ErroreRete::Tipo::urlNonValida) throw ErroreHelper::risposta(0, "indirizzo");
    if (e.tipo() == piattaforma::ErroreRete::Tipo::annullata) throw fondamenta::Annullato();
    throw;
  }
  // Other success codes fail too: a 204 throws with status 204 and, its body being empty, the
  // message "".
  if (risposta.stato != 200) throw ErroreHelper::risposta(risposta.stato, messaggioErrore(risposta.corpo));
  co_return std::move(risposta.corpo);
}

std::string Collegamento::codificaIntestazione(std::string_view testo) {
  static constexpr char kCifre[] = "0123456789ABCDEF";
  std::string fuori;
  fuori.reserve(testo.size());
  const auto* s = reinterpret_cast<const uint8_t*>(testo.data());
  int32_t n = static_cast<int32_t>(testo.size());
  for (int32_t i = 0; i < n;) {
    int32_t inizio = i;
    UChar32 c;
    // Moves i past one whole code point, leaving its bytes in [inizio, i); c is negative for an
    // ill-formed sequence.
    U8_NEXT(s, i, n, c);
    // One bad sequence discards all the output, not just that character.
    if (c < 0) return {};
    if (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) {
      fuori.append(testo.substr(static_cast<size_t>(inizio), static_cast<size_t>(i - inizio)));
    } else {
      // "caffè, ok" gives "caffè%2C%20ok". A literal percent sign becomes "%25", so decoding is
      // unambiguous.
      for (int32_t k = inizio; k < i; ++k) {
        fuori += '%';
        fuori += kCifre[s[k] >> 4];
        fuori += kCifre[s[k] & 0xf];
      }
    }
  }
  return fuori;
}

void from_json(const nlohmann::json& j, Collegamento::Salute& s) {
  if (!j.is_object()) throw fondamenta::ErroreJson("salute: non è un oggetto");
  s.pronto = fondamenta::Json::campo<bool>(j, "pronto");
  s.motore = fondamenta::Json::opzionale<std::string>(j, "motore");
  s.modello = fondamenta::Json::campo<std::string>(j, "modello");
  s.rss_mb = fondamenta::Json::opzionale<double>(j, "rss_mb");
}

}  // namespace nucleo
