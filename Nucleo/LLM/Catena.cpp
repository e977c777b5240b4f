/*
 * Takes raw dictated text through a series of early exits before paying for a model. PassiCatena
 * prepares the text and may settle it alone; a protected field or a chain without engines goes to
 * the rules; what remains goes to Corsa, whose result or failure reason is folded into one
 * EsitoCatena with its timings. formatta wraps esegui with a tighter deadline, while riscalda
 * prepares the same engines ahead of time. Both sides meet in the shared table `usi`: runs record
 * use there and warm-ups consult it.
 */
#include "Nucleo/LLM/Catena.hpp"

#include <algorithm>

#include "Cervello/Formattazione/PassiCatena.hpp"
#include "Cervello/Formattazione/Regole.hpp"
#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Nucleo/LLM/Corsa.hpp"
#include "Nucleo/LLM/Riscaldabile.hpp"

namespace nucleo {

using cervello::EsitoCatena;
using fondamenta::Compito;

namespace {
double secondiDa(fondamenta::Istante inizio) { return fondamenta::secondi(fondamenta::orologio().adesso() - inizio); }
}  // namespace

Catena::Catena(std::shared_ptr<cervello::Formattatore> formattatore_, std::shared_ptr<cervello::Formattatore> riserva_,
               std::vector<cervello::VoceGlossario> glossario_, std::map<std::string, std::string> snippet_,
               fondamenta::Durata tetto_, fondamenta::Durata attesaRiserva_,
               cervello::CorrezioneFuzzy::Correzione indice_)
    : formattatore(std::move(formattatore_)),
      riserva(std::move(riserva_)),
      glossario(std::move(glossario_)),
      snippet(std::move(snippet_)),
      tetto(tetto_),
      attesaRiserva(attesaRiserva_),
      indice(std::move(indice_)) {}

// The order matters, because Corsa starts index 0 at once and index 1 after the delay. With no
// main formatter the fallback takes index 0 and so starts without waiting.
std::vector<std::shared_ptr<cervello::Formattatore>> Catena::motori() const {
  std::vector<std::shared_ptr<cervello::Formattatore>> m;
  if (formattatore) m.push_back(formattatore);
  if (riserva) m.push_back(riserva);
  return m;
}

Compito<EsitoCatena> Catena::esegui(std::string grezzo, cervello::ContestoDettatura contesto) const {
  // Everything the run needs is copied before the first await.
  const auto inizio = fondamenta::orologio().adesso();
  const cervello::PassiCatena passi(glossario, snippet, indice);
  const auto motori = this->motori();
  const auto tetto = this->tetto;
  const auto attesaRiserva = this->attesaRiserva;
  const auto usi = this->usi;
  const auto glossario = this->glossario;

  auto prima = passi.prepara(grezzo, contesto.lingua, contesto.modo);
  EsitoCatena e;
  e.tempi.prima = secondiDa(inizio);

  using Caso = cervello::PassiCatena::Prima::Caso;
  // These two cases return the text as it is, with neither the rules nor the final touches
  // applied, so a snippet's expansion stays exactly as prepared.
  if (prima.caso == Caso::vuoto || prima.caso == Caso::snippet) {
    e.testo = prima.caso == Caso::vuoto ? std::string() : prima.testo;
    e.motore = prima.caso == Caso::vuoto ? "vuoto" : "snippet";
    e.saltaLLM = true;
    e.tempi.totale = secondiDa(inizio);
    co_return e;
  }
  if (prima.saltaLLM) {
    auto t = fondamenta::orologio().adesso();
    e.testo = passi.rifinisciSenzaLLM(prima.testo);
    e.tempi.dopo = secondiDa(t);
    e.motore = "breve";
    e.saltaLLM = true;
    e.tempi.totale = secondiDa(inizio);
    co_return e;
  }

  // Writes text, engine and reason into `e` but returns the elapsed seconds instead of storing
  // them, because after a lost race they must be added to the verification time.
  auto regole = [&](cervello::Ripiego ripiego) {
    auto t = fondamenta::orologio().adesso();
    e.testo = cervello::Regole::applica(prima.testo, glossario, contesto.modo, contesto.lingua);
    e.motore = "regole";
    e.ripiego = std::move(ripiego);
    return secondiDa(t);
  };
  // The protected field is tested first, so it stays the reported reason even when there are no
  // engines either.
  if (contesto.campoProtetto || motori.empty()) {
    e.tempi.dopo =
        regole(contesto.campoProtetto ? cervello::Ripiego::campoProtetto() : cervello::Ripiego::senzaFormattatore());
    e.tempi.totale = secondiDa(inizio);
    co_return e;
  }

  auto segni = passi.segniDettati(grezzo, contesto);
  cervello::RichiestaFormattazione richiesta{prima.testo, contesto, glossario};
  // Captures by value: a losing engine's task keeps the race alive and may still call this after
  // the coroutine has returned and its locals are gone.
  Corsa::Verifica verifica = [passi, preparato = prima.testo, contesto, segni](const std::string& uscita) {
    return passi.verdetto(uscita, preparato, contesto, segni);
  };
  auto gara = Corsa::corri(motori, std::move(richiesta), attesaRiserva, tetto, std::move(verifica));
  Corsa::Esito corsa = co_await std::move(gara);

  // `tentativi` lists just the engines that started, so a fallback that never left stays cold and
  // can still be warmed.
  for (const auto& t : corsa.tentativi) usi->segna(t.motore, fondamenta::orologio().adesso());

  e.uscitaFormattatore = corsa.uscita;
  e.tentativi = corsa.tentativi;
  // The race's clock includes the check of the winning text, which is counted under `dopo`
  // instead. A race of 0.90 s with 0.05 s of checking gives 0.85 s here.
  e.tempi.formattatore = corsa.secondi - corsa.secondiVerifica;
  if (corsa.vincitore && corsa.testo) {
    e.testo = *corsa.testo;
    e.motore = motori[*corsa.vincitore]->motore();
    e.tempi.dopo = corsa.secondiVerifica;
  } else {
    e.tempi.dopo = corsa.secondiVerifica + regole(corsa.ripiego.value_or(cervello::Ripiego::tempoScaduto()));
  }
  e.tempi.totale = secondiDa(inizio);
  co_return e;
}

Compito<cervello::EsitoFormattazione> Catena::formatta(std::string grezzo, cervello::ContestoDettatura contesto,
                                                       fondamenta::Durata budget) {
  Catena copia = *this;
  // With a 2500 ms deadline, a budget of 4000 ms leaves 2500, one of 800 gives 800, and zero or a
  // negative one gives 1 ms.
  copia.tetto = std::max<fondamenta::Durata>(std::min(tetto, budget), std::chrono::milliseconds(1));
  std::optional<std::string> principale;
  if (formattatore) principale = formattatore->motore();
  auto esecuzione = copia.esegui(std::move(grezzo), std::move(contesto));
  auto esito = co_await std::move(esecuzione);
  co_return cervello::EsitoFormattazione::daCatena(esito, principale);
}

Compito<void> Catena::riscalda() {
  const auto motori = this->motori();
  const auto usi = this->usi;
  std::vector<fondamenta::ManigliaQualsiasi> figli;
  for (const auto& m : motori) {
    if (!usi->segnaSeFreddo(m->motore(), fondamenta::orologio().adesso(), intervalloRiscaldamento)) continue;
    auto r = std::dynamic_pointer_cast<Riscaldabile>(m);
    if (!r) continue;
    // Every warm-up is started before the first is awaited, so they overlap and the wait lasts
    // about as long as the slowest. The capture keeps the engine alive meanwhile.
    figli.push_back(fondamenta::avvia(
        fondamenta::sfondo(),
        [r]() -> Compito<> {
          auto lavoro = r->riscalda();
          co_await std::move(lavoro);
        },
        "catena.riscalda"));
  }
  for (const auto& f : figli) co_await f.fine();
}

}  // namespace nucleo
