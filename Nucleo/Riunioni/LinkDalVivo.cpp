/*
 * Publishes a meeting's transcript through a link on the server while it grows. apri creates the
 * link and stores a session for the meeting's id, invia sends the phrases that differ from those
 * already sent, and chiudi drops the session and then asks the server to delete the link. Each
 * session remembers a signature for every phrase delivered, and that is what the next send is
 * compared with. The session map can change while an answer is awaited, so a result is stored only
 * if the session still has the generation it started with.
 */
#include "Nucleo/Riunioni/LinkDalVivo.hpp"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "Cervello/Riunioni/Interlocutori.hpp"
#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Json.hpp"
#include "Fondamenta/Registro.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Nucleo/Account/Indirizzi.hpp"
#include "Nucleo/Account/RisposteAccount.hpp"
#include "Nucleo/Account/ServizioAccount.hpp"

namespace nucleo {

using fondamenta::Compito;
using nlohmann::json;

namespace {
const fondamenta::Registro registroLinkDalVivo("link-dal-vivo");

std::string taglioLink(const std::string& testo, std::size_t n) {
  return std::string(fondamenta::testo::prefissoCaratteri(testo, n));
}

// The "data" of an answer, as the object of the fields asked for.
json datiLink(const std::string& corpo) {
  // Any library error from the parsing leaves here as the account service's unreadable-answer
  // error, with its description kept.
  try {
    return RisposteAccount::dati(corpo);
  } catch (const fondamenta::Errore& e) {
    throw ServizioAccount::nonLeggibile(e.descrizione());
  }
}

struct CreazioneLink {
  std::string id, token, url;
};

// The answer to a creation: its three strings, and an address that is one.
CreazioneLink leggiCreazione(const std::string& corpo) {
  const auto d = datiLink(corpo);
  CreazioneLink c;
  const std::pair<const char*, std::string*> campi[] = {{"id", &c.id}, {"token", &c.token}, {"url", &c.url}};
  for (auto [chiave, campo] : campi) {
    if (!d.is_object() || !d.contains(chiave) || !d[chiave].is_string())
      throw ServizioAccount::nonLeggibile(std::string("manca ") + chiave);
    *campo = d[chiave].get<std::string>();
  }
  const auto schema = Indirizzi::schema(c.url);
  const auto host = Indirizzi::host(c.url);
  if (!schema || !host || host->empty() || c.url.find_first_of(" \t\r\n") != std::string::npos)
    throw ErroreAccount::server(500, "url", c.url);
  return c;
}
}  // namespace

// Two equal signatures mean the phrase need not be sent again. Name "Anna", language "it", text
// "Ciao" and en=Hello give those four parts joined by 0x1e, with 0x1f between translations. The
// start time and speaker side are not included, so a change in them alone sends nothing.
std::string LinkDalVivo::Frase::firma() const {
  std::string coppie;
  for (const auto& [codice, testoTradotto] : traduzioni) {  // a map: sorted by code
    if (!coppie.empty()) coppie += '\x1f';
    coppie += codice + "=" + testoTradotto;
  }
  return nome + '\x1e' + lingua.value_or("") + '\x1e' + testo + '\x1e' + coppie;
}

// Language and translations are left out when absent, not sent as null or as an empty object.
json LinkDalVivo::Frase::comeJson() const {
  nlohmann::json j = {{"n", n}, {"chi", chi}, {"nome", nome}, {"da", da}, {"testo", testo}};
  if (lingua) j["lingua"] = *lingua;
  if (!traduzioni.empty()) j["traduzioni"] = traduzioni;
  return j;
}

LinkDalVivo::LinkDalVivo(Chiama chiama, Adesso adesso) : chiama_(std::move(chiama)), adesso_(std::move(adesso)) {}

std::shared_ptr<LinkDalVivo> LinkDalVivo::conAccount(std::function<std::shared_ptr<ServizioAccount>()> account) {
  Chiama chiama = [account](std::string metodo, std::string percorso,
                            std::optional<std::string> corpo) -> Compito<std::string> {
    // The account is asked for at every request, so one connected later is picked up. The local
    // pointer keeps the service alive until its answer arrives.
    auto servizio = account ? account() : nullptr;
    if (!servizio) throw ErroreAccount::nonCollegato();
    auto invio = servizio->richiesta(std::move(metodo), std::move(percorso), std::move(corpo), {}, true);
    auto r = co_await std::move(invio);
    co_return r.corpo;
  };
  return std::make_shared<LinkDalVivo>(std::move(chiama), [] { return fondamenta::orologioParete().adesso(); });
}

std::optional<std::string> LinkDalVivo::indirizzo(const Uuid& id) const {
  auto it = sessioni_.find(id);
  if (it == sessioni_.end()) return std::nullopt;
  return it->second.url;
}

// None means no link; zero means an open link with no viewer count stored yet.
std::optional<int> LinkDalVivo::spettatoriDi(const Uuid& id) const {
  if (!sessioni_.count(id)) return std::nullopt;
  auto it = spettatori_.find(id);
  return it == spettatori_.end() ? 0 : it->second;
}

// Without translation there is one language, the meeting's own; with it, the first four columns at
// most, so six columns give four languages.
std::vector<std::string> LinkDalVivo::lingue(const cervello::Riunione& r) {
  if (!r.traduzione) return {r.lingua == cervello::LinguaDettatura::en ? "en" : "it"};
  const auto& colonne = r.traduzione->colonne;
  return {colonne.begin(), colonne.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(4, colonne.size()))};
}

std::vector<LinkDalVivo::Frase> LinkDalVivo::frasi(const cervello::Riunione& r) {
  const auto lingueLink = lingue(r);
  std::vector<Frase> fuori;
  for (const auto& riga : r.righeTrascrizione()) {
    const auto& s = riga.segmento;
    Frase f;
    f.n = s.chiaveFrase();
    f.chi = s.canale == cervello::Canale::altri ? "altri" : "io";
    f.nome = taglioLink(r.nomeParlante(s), 80);
    f.da = std::max(0.0, s.da);
    f.lingua = s.lingua;
    f.testo = taglioLink(s.testo, 4000);
    // Only non-empty translations into the link's languages are carried: with columns it and en, a
    // stored de text is skipped.
    if (s.traduzioni)
      for (const auto& [codice, testoTradotto] : *s.traduzioni)
        if (!testoTradotto.empty() && std::find(lingueLink.begin(), lingueLink.end(), codice) != lingueLink.end())
          f.traduzioni[codice] = taglioLink(testoTradotto, 4000);
    fuori.push_back(std::move(f));
  }
  return fuori;
}

std::string LinkDalVivo::titolo(const cervello::Riunione& r) { return taglioLink(r.titolo, 200); }

Compito<std::string> LinkDalVivo::apri(cervello::Riunione riunione) {
  // Holds the object, and with it chiama_, until the coroutine ends, even if the caller lets go
  // meanwhile.
  auto io = shared_from_this();
  if (auto url = indirizzo(riunione.id)) co_return *url;
  const auto lingueLink = lingue(riunione);
  const std::string corpo = fondamenta::Json::scrivi(json{{"lingue", lingueLink}, {"titolo", titolo(riunione)}});
  auto richiesta = chiama_("POST", "/v1/dal-vivo", corpo);
  const auto risposta = co_await std::move(richiesta);
  const auto creato = leggiCreazione(risposta);
  // A link opened by an overlapping call meanwhile is kept.
  if (auto url = indirizzo(riunione.id)) co_return *url;
  // Nothing is marked as sent yet, so the first invia treats every phrase as new. The fresh
  // generation tells this session from an earlier one of the same meeting.
  Sessione s{creato.id, creato.token, creato.url, lingueLink, {}, adesso_(), ++generazioni_};
  sessioni_[riunione.id] = std::move(s);
  try {
    auto primo = invia(riunione);
    co_await std::move(primo);
  } catch (const fondamenta::Annullato&) {
    throw;
  } catch (const std::exception&) {
    // The link is open all the same: the live loop sends again.
  }
  co_return creato.url;
}

Compito<std::optional<int>> LinkDalVivo::invia(cervello::Riunione riunione) {
  return inviaConRicreazioni(std::move(riunione), 0);
}

Compito<std::optional<int>> LinkDalVivo::inviaConRicreazioni(cervello::Riunione riunione, int ricreazioni) {
  auto io = shared_from_this();
  const auto id = riunione.id;
  auto trovata = sessioni_.find(id);
  if (trovata == sessioni_.end()) co_return std::nullopt;
  // Work goes on a copy: the iterator may be invalid after an await, and a failed send must leave
  // the stored session unchanged.
  Sessione copia = trovata->second;
  const auto lingueLink = lingue(riunione);
  const auto tutte = frasi(riunione);

  // These point into tutte, which must stay alive and unmodified until the signatures are
  // recorded.
  std::vector<const Frase*> nuove;
  std::set<long long> numeri;
  for (const auto& f : tutte) {
    numeri.insert(f.n);
    auto it = copia.inviate.find(f.n);
    if (it == copia.inviate.end() || it->second != f.firma()) nuove.push_back(&f);
  }
  // Only the last ones go out. With a limit of 3, new phrases 1 to 5 send 3, 4 and 5; 1 and 2 have
  // no recorded signature, so the next call finds them again.
  if (nuove.size() > massimoFrasi) nuove.erase(nuove.begin(), nuove.end() - static_cast<std::ptrdiff_t>(massimoFrasi));
  std::vector<long long> tolte;
  for (const auto& [n, firma] : copia.inviate)  // ascending
    if (!numeri.count(n) && tolte.size() < massimoTolte) tolte.push_back(n);
  const bool lingueCambiate = lingueLink != copia.lingue;
  // With nothing to tell, the last known count is returned without a request; once battito has
  // passed, an empty phrase list is sent anyway and refreshes the count.
  if (nuove.empty() && tolte.empty() && !lingueCambiate && adesso_() - copia.ultimoInvio < battito) {
    auto it = spettatori_.find(id);
    co_return it == spettatori_.end() ? 0 : it->second;
  }

  // The error is carried out of the handler because co_await is not allowed inside a catch block,
  // and the re-creation below has to await.
  std::optional<ErroreAccount> fallito;
  std::string risposta;
  try {
    json elenco = json::array();
    for (const auto* f : nuove) elenco.push_back(f->comeJson());
    json corpo = {{"frasi", std::move(elenco)}};
    if (lingueCambiate) corpo["lingue"] = lingueLink;
    if (!tolte.empty()) corpo["tolte"] = tolte;
    const std::string byte = fondamenta::Json::scrivi(corpo);
    auto richiesta = chiama_("POST", "/v1/dal-vivo/" + copia.id + "/frasi", byte);
    risposta = co_await std::move(richiesta);
  } catch (const ErroreAccount& e) {
    if (e.caso() != ErroreAccount::Caso::server) throw;
    fallito = e;
  }

  if (!fallito) {
    int visti = 0;
    try {
      const auto d = RisposteAccount::dati(risposta);
      if (d.is_object() && d.contains("spettatori") && d["spettatori"].is_number_integer())
        visti = d["spettatori"].get<int>();
    } catch (const std::exception&) {
      // An answer without a viewer count still means the phrases arrived.
    }
    // Recorded only after the server accepted them; removals beyond massimoTolte stay in inviate
    // and go out with a later call.
    for (auto n : tolte) copia.inviate.erase(n);
    for (const auto* f : nuove) copia.inviate[f->n] = f->firma();
    copia.lingue = lingueLink;
    copia.ultimoInvio = adesso_();
    // A link closed, or opened again, while the answer was on its way is left alone.
    auto ora = sessioni_.find(id);
    if (ora == sessioni_.end() || ora->second.generazione != copia.generazione) co_return std::nullopt;
    ora->second = std::move(copia);
    spettatori_[id] = visti;
    co_return visti;
  }

  // The link is created again with its old id and token, so the address already given out is kept.
  // At massimoRicreazioni the error is thrown instead, which ends the recursion.
  if (fallito->stato() == 404 && fallito->codice() == "link_finito" && ricreazioni < massimoRicreazioni) {
    registroLinkDalVivo.notice("link dal vivo da riprendere dopo un riavvio del server");
    const std::string corpo = fondamenta::Json::scrivi(
        json{{"id", copia.id}, {"lingue", lingueLink}, {"titolo", titolo(riunione)}, {"token", copia.token}});
    auto richiesta = chiama_("POST", "/v1/dal-vivo", corpo);
    const auto rifatto = co_await std::move(richiesta);
    leggiCreazione(rifatto);  // verified, then the stored identity stays
    auto ora = sessioni_.find(id);
    if (ora == sessioni_.end() || ora->second.generazione != copia.generazione) co_return std::nullopt;
    copia.lingue = lingueLink;
    // Forgetting the signatures makes every phrase new again. The session must be stored before
    // the recursive call, which reads it from the map.
    copia.inviate.clear();
    ora->second = std::move(copia);
    auto ancora = inviaConRicreazioni(std::move(riunione), ricreazioni + 1);
    co_return co_await std::move(ancora);
  }
  // These two answers end the link: the session is dropped, and later sends return none without a
  // request. A session opened meanwhile has another generation and is kept.
  if (fallito->stato() == 410 || fallito->stato() == 403) {
    registroLinkDalVivo.notice("link dal vivo chiuso dal server: {}", fallito->codice());
    auto ora = sessioni_.find(id);
    if (ora != sessioni_.end() && ora->second.generazione == copia.generazione) {
      sessioni_.erase(ora);
      spettatori_.erase(id);
    }
    co_return std::nullopt;
  }
  throw *fallito;
}

Compito<void> LinkDalVivo::chiudi(Uuid id) {
  auto io = shared_from_this();
  auto it = sessioni_.find(id);
  if (it == sessioni_.end()) co_return;
  // Copied first, since erasing the session destroys its strings. Erasing before the request makes
  // the link vanish here at once, and a send still awaiting its answer then finds no session and
  // stores nothing.
  const std::string linkId = it->second.id;
  sessioni_.erase(it);
  spettatori_.erase(id);
  try {
    auto richiesta = chiama_("DELETE", "/v1/dal-vivo/" + linkId, std::nullopt);
    co_await std::move(richiesta);
  } catch (const fondamenta::Annullato&) {
    throw;
  } catch (const std::exception& e) {
    registroLinkDalVivo.notice("link dal vivo non chiuso sul server: {}", descrizioneErrore(e));
  }
}

}  // namespace nucleo
