/*
 * Picks untranslated sentences, sends them to the language model as a background job and records
 * how it went. Scheduling marks the batch as in flight before the job starts; the job stores the
 * translations, updates the retry state and releases the batch at the end. The maps keyed by
 * meeting are what scheduling consults next time, and they have no lock because everything
 * touching them runs on the main executor. Conditions can still change across a suspension, so
 * they are read again after it.
 */
#include "Nucleo/Riunioni/TraduttoreRiunione.hpp"

#include <algorithm>

#include "Cervello/Riunioni/Traduzione.hpp"
#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Account/ErroreAccount.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"

namespace nucleo {

using fondamenta::Compito;
using fondamenta::Uuid;

namespace {
const fondamenta::Registro registroTraduttoreRiunione("traduzione");
}

TraduttoreRiunione::TraduttoreRiunione(std::shared_ptr<ArchivioRiunioni> archivio, Cliente cliente, Termini termini,
                                       Adesso adesso)
    : archivio_(std::move(archivio)),
      cliente_(std::move(cliente)),
      termini_(std::move(termini)),
      adesso_(std::move(adesso)) {}

// The constructor is private, so make_shared cannot reach it. Shared ownership is required because
// avvia and attendiLavori call shared_from_this.
std::shared_ptr<TraduttoreRiunione> TraduttoreRiunione::crea(std::shared_ptr<ArchivioRiunioni> archivio,
                                                             Cliente cliente, Termini termini, Adesso adesso) {
  return std::shared_ptr<TraduttoreRiunione>(
      new TraduttoreRiunione(std::move(archivio), std::move(cliente), std::move(termini), std::move(adesso)));
}

// Doubles with each failure up to a ceiling: 2, 4, 8 and 16 seconds for n from 1 to 4, then 30.
// Zero or less gives 1 second, and testing for 5 first keeps the shift small.
std::chrono::seconds TraduttoreRiunione::attesaDopo(int n) {
  return std::chrono::seconds(n >= 5 ? 30 : std::min(30, 1 << std::max(n, 0)));
}

Compito<int> TraduttoreRiunione::avvia(Uuid id) {
  auto io = shared_from_this();
  // During the back-off the whole meeting waits, not just the sentences that failed.
  if (auto it = prossimaDopo_.find(id); it != prossimaDopo_.end() && adesso_() < it->second) co_return 0;
  if (richiesteInVolo(id) >= lavoriMassimi) co_return 0;
  auto letta = archivio_->riunione(id);
  auto riunione = co_await std::move(letta);
  if (!riunione) co_return 0;
  // Read again after the archive's turn: another scheduling may have marked sentences.
  const auto volo = inVolo(id);
  std::vector<int> lotto;
  for (int i : cervello::Traduzione::frasi(*riunione)) {
    // Sentences in flight would be translated twice, and those that came back empty three times
    // are given up.
    if (volo.count(i) || tentativi(id, i) >= tentativiMassimi) continue;
    lotto.push_back(i);
    if (lotto.size() == frasiPerLotto) break;
  }
  if (lotto.empty()) co_return 0;
  auto cliente = cliente_ ? cliente_() : nullptr;
  if (!cliente) {
    // Only the status changes: no attempt or failure is counted, so scheduling works as soon as a
    // model exists.
    ultimoErrore_[id] = nessunModello;
    co_return 0;
  }
  // There is no suspension between reading the sentences in flight and marking these, so two
  // overlapping calls cannot take the same ones.
  inVolo_[id].insert(lotto.begin(), lotto.end());
  ++richiesteInVolo_[id];
  const auto termini = termini_ ? termini_() : std::vector<std::string>{};
  auto richiesta = cervello::Traduzione::richiesta(*riunione, lotto, termini);
  // The job holds the archive strongly and the translator weakly, so finished translations are
  // stored even if the translator is gone. It also carries the meeting as it was read here, so the
  // answer is matched against the same sentences that were sent.
  lavori_.push_back(fondamenta::avvia(
      fondamenta::principale(),
      [debole = weak_from_this(), archivio = archivio_, id, richiesta = std::move(richiesta), lotto,
       riunione = *riunione, cliente]() mutable -> Compito<void> {
        co_await traduciSegmenti(debole, archivio, id, std::move(richiesta), std::move(lotto), std::move(riunione),
                                 cliente);
      },
      "traduzione riunione"));
  co_return static_cast<int>(lotto.size());
}

Compito<void> TraduttoreRiunione::traduciSegmenti(std::weak_ptr<TraduttoreRiunione> debole,
                                                  std::shared_ptr<ArchivioRiunioni> archivio, Uuid id,
                                                  cervello::RichiestaLLM richiesta, std::vector<int> lotto,
                                                  cervello::Riunione riunione,
                                                  std::shared_ptr<cervello::ClienteLLM> cliente) {
  std::optional<std::string> fallito;
  std::vector<cervello::FraseTradotta> tradotte;
  try {
    auto invio = cliente->completa(std::move(richiesta));
    const auto risposta = co_await std::move(invio);
    tradotte = cervello::Traduzione::leggiRisposta(risposta, riunione, lotto);
    ArchivioRiunioni::Cambio applica = [tradotte](cervello::Riunione& r) { r.applicaTraduzioni(tradotte); };
    auto salva = archivio->aggiorna(id, applica);
    // Saving is inside the try, so a failed save counts as a failed job and delays the next one
    // too.
    co_await std::move(salva);
  } catch (const fondamenta::Annullato&) {
    // Not the model's failure: the batch is only released.
    if (auto io = debole.lock()) io->concludi(id, lotto);
    throw;
  } catch (const std::exception& e) {
    fallito = descrizioneErrore(e);
  }
  auto io = debole.lock();
  if (!io) co_return;
  if (!fallito) {
    auto& conti = io->tentativi_[id];
    // Only sentences missing from the answer lose an attempt: if 10 of 12 come back, the other 2
    // are counted once more. A job that fails outright adds no attempts, only the back-off.
    for (int i : lotto)
      if (std::none_of(tradotte.begin(), tradotte.end(), [i](const auto& f) { return f.indice == i; })) ++conti[i];
    io->errori_.erase(id);
    io->prossimaDopo_.erase(id);
    io->ultimoErrore_.erase(id);
  } else {
    // The third failure in a row, for example, holds the meeting back for 8 seconds. One
    // successful job erases the count.
    const int n = ++io->errori_[id];
    io->prossimaDopo_[id] = io->adesso_() + attesaDopo(n);
    io->ultimoErrore_[id] = *fallito;
    registroTraduttoreRiunione.notice("traduzione non riuscita ({}): {}", n, *fallito);
  }
  io->concludi(id, lotto);
}

// Releases a batch after success, failure or cancellation. The meeting may have been forgotten
// meanwhile, so missing entries are accepted and the number of jobs never goes below zero.
void TraduttoreRiunione::concludi(const Uuid& id, const std::vector<int>& lotto) {
  if (auto it = inVolo_.find(id); it != inVolo_.end() && !it->second.empty())
    for (int i : lotto) it->second.erase(i);
  auto it = richiesteInVolo_.find(id);
  const int prima = it == richiesteInVolo_.end() ? 1 : it->second;
  richiesteInVolo_[id] = std::max(0, prima - 1);
}

std::optional<std::string> TraduttoreRiunione::erroreDi(const Uuid& id) const {
  auto it = ultimoErrore_.find(id);
  if (it == ultimoErrore_.end()) return std::nullopt;
  return it->second;
}

Compito<void> TraduttoreRiunione::attendiLavori() {
  auto io = shared_from_this();
  // The handles are moved out before the first wait, so a job added during it cannot disturb the
  // loop.
  auto presi = std::exchange(lavori_, {});
  for (auto& lavoro : presi) co_await lavoro.fine();
}

// A job still running records its outcome here when it ends, counting from nothing.
void TraduttoreRiunione::dimentica(const Uuid& id) {
  inVolo_.erase(id);
  richiesteInVolo_.erase(id);
  tentativi_.erase(id);
  errori_.erase(id);
  prossimaDopo_.erase(id);
  ultimoErrore_.erase(id);
}

// Returns a copy, so the caller's set does not change as batches start and end.
std::set<int> TraduttoreRiunione::inVolo(const Uuid& id) const {
  auto it = inVolo_.find(id);
  return it == inVolo_.end() ? std::set<int>{} : it->second;
}

int TraduttoreRiunione::richiesteInVolo(const Uuid& id) const {
  auto it = richiesteInVolo_.find(id);
  return it == richiesteInVolo_.end() ? 0 : it->second;
}

// An unknown meeting or sentence counts as zero attempts, and looking it up creates no entry.
int TraduttoreRiunione::tentativi(const Uuid& id, int indice) const {
  auto it = tentativi_.find(id);
  if (it == tentativi_.end()) return 0;
  auto t = it->second.find(indice);
  return t == it->second.end() ? 0 : t->second;
}

int TraduttoreRiunione::errori(const Uuid& id) const {
  auto it = errori_.find(id);
  return it == errori_.end() ? 0 : it->second;
}

std::optional<TraduttoreRiunione::Data> TraduttoreRiunione::prossimaDopo(const Uuid& id) const {
  auto it = prossimaDopo_.find(id);
  if (it == prossimaDopo_.end()) return std::nullopt;
  return it->second;
}

}  // namespace nucleo
