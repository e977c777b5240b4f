/*
 * Runs the chains one after another on the background executor, measuring the time left against a
 * single start instant. A chain's result is returned when it is final, when it comes from the last
 * chain, or when too little time remains for another. Reasons and formatter time of the discarded
 * runs are carried into the kept result.
 */
#include "Nucleo/Orchestratore/CatenaConRiserva.hpp"

#include <algorithm>

#include "Fondamenta/Asincrono/Attese.hpp"

namespace nucleo {

using fondamenta::Compito;
using fondamenta::Durata;

namespace {

// The default chain: no formatters, no glossary, no snippets.
Catena catenaPredefinita() {
  return Catena(nullptr, nullptr, {}, {}, Catena::tettoPredefinito, Catena::attesaRiservaPredefinita,
                cervello::CorrezioneFuzzy::correzioneDi({}));
}

// A run without fallback is final, and so are the `guardia` and `campoProtetto` fallbacks: the
// next chain is not asked after them.
bool finale(const cervello::EsitoCatena& e) {
  if (!e.ripiego) return true;
  using C = cervello::Ripiego::Caso;
  return e.ripiego->caso == C::guardia || e.ripiego->caso == C::campoProtetto;
}

}  // namespace

Compito<cervello::EsitoFormattazione> CatenaConRiserva::formatta(std::string grezzo,
                                                                 cervello::ContestoDettatura contesto, Durata budget) {
  // The chains' work never runs on the caller's executor.
  co_await fondamenta::passaA(fondamenta::sfondo());
  // Taken after the switch of executor, so the wait for that switch is not charged to the budget.
  const auto inizio = fondamenta::orologio().adesso();
  if (catene.empty()) {
    auto predefinita = catenaPredefinita();
    auto lavoro = predefinita.formatta(std::move(grezzo), std::move(contesto), budget);
    co_return co_await std::move(lavoro);
  }
  // Copied: the fields may change while this run awaits.
  const auto elenco = catene;
  const auto perCatena = tettoPerCatena;
  const auto minimo = restoMinimo;
  std::vector<std::string> ragioni;
  double secondiFormattatore = 0;
  for (std::size_t i = 0; i < elenco.size(); ++i) {
    const bool ultima = i + 1 == elenco.size();
    Durata resta = budget - (fondamenta::orologio().adesso() - inizio);
    if (!ultima) resta = std::min(resta, perCatena);
    Catena copia = elenco[i];
    // The cap is lowered, never raised, except to the 1 ms minimum when the budget is spent. With
    // 10 s left, 4 s per chain and an own cap of 6 s, a chain gets 4 s; as the last one it would
    // get 6 s.
    copia.tetto = std::max(std::min(resta, copia.tetto), tettoMinimo);
    std::optional<std::string> principale;
    if (copia.formattatore) principale = copia.formattatore->motore();
    // The text and context are not moved, because a later chain may need them again.
    auto esecuzione = copia.esegui(grezzo, contesto);
    const cervello::EsitoCatena esito = co_await std::move(esecuzione);
    auto x = cervello::EsitoFormattazione::daCatena(esito, principale);
    bool tieni = ultima || finale(esito);
    if (!tieni) {
      // limite, errore, senza formattatore, tempo scaduto: another chain if time allows.
      Durata ancora = budget - (fondamenta::orologio().adesso() - inizio);
      // Too little time for another attempt: this chain's fallback result becomes the answer.
      if (ancora < minimo) tieni = true;
    }
    if (tieni) {
      ragioni.insert(ragioni.end(), x.ripieghi.begin(), x.ripieghi.end());
      x.ripieghi = std::move(ragioni);
      // Formatter time adds up over all the runs, and the total covers the whole call; the other
      // timings stay those of the kept chain.
      x.tempi.formattatore += secondiFormattatore;
      x.tempi.totale = fondamenta::secondi(fondamenta::orologio().adesso() - inizio);
      co_return x;
    }
    ragioni.insert(ragioni.end(), x.ripieghi.begin(), x.ripieghi.end());
    secondiFormattatore += x.tempi.formattatore;
  }
  co_return cervello::EsitoFormattazione{};  // not reached: the last chain is always kept
}

Compito<void> CatenaConRiserva::riscalda() {
  if (catene.empty()) co_return;
  // A copy held by this coroutine, so a change to `catene` during the wait does not touch it.
  Catena prima = catene.front();
  auto lavoro = prima.riscalda();
  co_await std::move(lavoro);
}

}  // namespace nucleo
