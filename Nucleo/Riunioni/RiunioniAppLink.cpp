// The live public link of a meeting from the controller's side, and the live
// refresh of a recording meeting: its link's phrases and viewers, its translation.
#include <algorithm>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/Riunioni/LinkDalVivo.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "Nucleo/Riunioni/TraduttoreRiunione.hpp"

namespace nucleo {

using fondamenta::Compito;
using fondamenta::Uuid;

// Opens, copies, feeds and closes a meeting's public link, and starts its translation on a live
// refresh. link() builds the LinkDalVivo on first use and keeps it in s_.collegamenti, so later
// calls work on the same object. linkDalVivo_ holds the URL by meeting id and spettatori_ the
// viewer count; here a change to either is followed by notificaCambio. aggiornaDalVivo sends
// phrases only for a meeting with an entry in linkDalVivo_, which creaLinkDalVivo puts there.
std::shared_ptr<LinkDalVivo> RiunioniApp::link() {
  if (!s_.collegamenti.link) s_.collegamenti.link = LinkDalVivo::conAccount(s_.collegamenti.account);
  return s_.collegamenti.link;
}

Compito<void> RiunioniApp::creaLinkDalVivo(Uuid id) {
  auto io = shared_from_this();
  auto letta = s_.archivio->riunione(id);
  auto riunione = co_await std::move(letta);
  if (!riunione) co_return;
  auto l = link();
  std::string url;
  try {
    auto apertura = l->apri(*riunione);
    url = co_await std::move(apertura);
  } catch (const fondamenta::Annullato&) {
    // Cancellation goes on to the caller: it does not count as a failed link, so no error text is
    // set.
    throw;
  } catch (const std::exception&) {
    impostaErroreTraduzione("Link non creato: " + fondamenta::descrizioneDi(std::current_exception()));
    co_return;
  }
  linkDalVivo_[id] = url;
  notificaCambio("linkDalVivo");
  if (auto visti = l->spettatoriDi(id))
    spettatori_[id] = *visti;
  else
    spettatori_.erase(id);
  notificaCambio("spettatori");
  copiaLinkDalVivo(id);
}

void RiunioniApp::copiaLinkDalVivo(const Uuid& id) {
  auto it = linkDalVivo_.find(id);
  if (it != linkDalVivo_.end()) copia(it->second);
}

void RiunioniApp::copia(const std::string& testo) {
  if (s_.collegamenti.copia) s_.collegamenti.copia(testo);
}

Compito<void> RiunioniApp::spegniLinkDalVivo(Uuid id) {
  auto io = shared_from_this();
  auto l = link();
  co_await l->chiudi(id);
  linkDalVivo_.erase(id);
  notificaCambio("linkDalVivo");
  spettatori_.erase(id);
  notificaCambio("spettatori");
}

Compito<void> RiunioniApp::aggiornaDalVivo(Uuid id) {
  auto io = shared_from_this();
  auto letta = s_.archivio->riunione(id);
  auto riunione = co_await std::move(letta);
  if (!riunione) co_return;
  if (linkDalVivo_.count(id)) {
    auto l = link();
    std::optional<int> visti;
    try {
      auto invio = l->invia(*riunione);
      visti = co_await std::move(invio);
    } catch (const fondamenta::Annullato&) {
      throw;
    } catch (const std::exception&) {
      // The next turn sends again.
    }
    // A count of 0 is still a value and is stored; only a missing count, as after a failed send,
    // removes the entry.
    if (visti)
      spettatori_[id] = *visti;
    else
      spettatori_.erase(id);
    notificaCambio("spettatori");
    // The link is forgotten only when no count came and LinkDalVivo has no address for the meeting
    // either. After a failed send with the address still there, the entry stays and the next
    // refresh sends again.
    if (!visti && !l->indirizzo(id) && linkDalVivo_.erase(id)) notificaCambio("linkDalVivo");
  }
  const auto r = regolazioni();
  const auto lingua = r.linguaMia;
  const auto presunta = r.linguaMiaPresunta;
  if (!riunione->traduzione || !riunione->traduzione->accesa) {
    propostaTraduzione(*riunione, lingua);
    co_return;
  }
  if (!colonneAMano_.count(id)) {
    const auto altra = riunione->linguaDegliAltri(lingua);
    const auto& colonne = riunione->traduzione->colonne;
    if (altra && std::find(colonne.begin(), colonne.end(), *altra) == colonne.end()) {
      // The others' language goes in front: with columns {fr} and de spoken by the others, the new
      // list is {de, fr}. Meetings in colonneAMano_ skip this step.
      std::vector<std::string> nuove{*altra};
      nuove.insert(nuove.end(), colonne.begin(), colonne.end());
      ArchivioRiunioni::Cambio conAltra = [nuove, lingua, presunta](Riunione& m) {
        m.accendiTraduzione(nuove, lingua, presunta);
      };
      try {
        co_await s_.archivio->aggiorna(id, conAltra);
      } catch (const std::exception&) {
        // The next turn tries again.
      }
    }
  }
  auto t = traduttore();
  co_await t->avvia(id);
  mostraErroreTraduzione(id);
}

}  // namespace nucleo
