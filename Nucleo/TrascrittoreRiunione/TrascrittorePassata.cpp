// The final pass: each channel cut again into long segments behind the live
// transcription, each re-transcribed and let replace the live segments of its stretch.
#include <algorithm>

#include "Cervello/Riunioni/PassataDefinitiva.hpp"
#include "Fondamenta/Asincrono/Attese.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/TrascrittoreRiunione/TrascrittoreInterno.hpp"
#include "Nucleo/TrascrittoreRiunione/TrascrittoreRiunione.hpp"

namespace nucleo {

using cervello::Canale;
using cervello::Riunione;
using cervello::TagliaTratti;
using fondamenta::Compito;

namespace {

// Segments ending this close after the settled point count as already heard.
constexpr double kMarginePassata = 0.5;

}  // namespace

// Runs the others' channel first and the own channel with what is left of the limit, and returns
// how many segments were redone. It returns 0 for a meeting that is already being refined, cannot
// be found, has no refinement marks, or is already summarised or ready.
Compito<std::int64_t> TrascrittoreRiunione::passataDefinitiva(Uuid id, std::int64_t limite, bool tutto, bool chiudi) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(coda_);
  if (!inCorsoDefinitivo_.insert(id).second) co_return 0;
  // Built only after the insertion succeeded, so a call turned away above cannot remove the mark
  // of the run in progress.
  trascrittore::Sentinella<std::set<Uuid>, Uuid> uscita{inCorsoDefinitivo_, id};
  auto lettura = archivio_->riunione(id);
  auto riunione = co_await std::move(lettura);
  if (!riunione || !riunione->rifinitoFino || riunione->stato == Riunione::Stato::riassunto ||
      riunione->stato == Riunione::Stato::pronta)
    co_return 0;
  std::int64_t fatti = 0;
  try {
    auto altri = passataCanale(*riunione, Canale::altri, limite, tutto, chiudi);
    fatti = co_await std::move(altri);
    if (tutto || fatti < limite) {
      // With a limit of 5 and 3 segments done on the first channel, this one gets 2. With `tutto`
      // the limit is ignored further down.
      auto mio = passataCanale(*riunione, Canale::io, tutto ? limite : limite - fatti, tutto, chiudi);
      fatti += co_await std::move(mio);
    }
  } catch (...) {
    // After a failure the cutters, read positions and waiting spans go together, and the next pass
    // starts from the refinement marks stored in the meeting.
    dimenticaPassata(id);
    throw;
  }
  if (chiudi) dimenticaPassata(id);
  co_return fatti;
}

// Works on local copies of three things that only make sense together: the cutter, the sample up
// to which it was fed, and the spans it produced that still wait. conserva puts all three back, so
// a limited pass resumes where it stopped.
Compito<std::int64_t> TrascrittoreRiunione::passataCanale(Riunione riunione, Canale canale, std::int64_t limite,
                                                          bool tutto, bool chiudi) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(coda_);
  const Uuid id = riunione.id;
  const auto chiave = trascrittore::chiave(canale);
  auto vivo = riunione.trascrittoFino.find(chiave);
  // The live transcription's mark is the ceiling: audio beyond it is not read in this pass. A
  // channel without a mark has a ceiling of 0.
  const std::int64_t totale = vivo == riunione.trascrittoFino.end() ? 0 : vivo->second;
  std::int64_t rifinito = 0;
  if (riunione.rifinitoFino)
    if (auto it = riunione.rifinitoFino->find(chiave); it != riunione.rifinitoFino->end()) rifinito = it->second;

  std::optional<TagliaTratti> tagliatore;
  if (const auto* t = trascrittore::voceDi(tagliatoriDefinitivi_, id, canale)) tagliatore = *t;
  if (!tagliatore) tagliatore.emplace(parametriLunghi(), rifinito);
  const auto* pLetto = trascrittore::voceDi(lettiDefinitivi_, id, canale);
  std::int64_t letto = pLetto ? *pLetto : tagliatore->inizioCampioni();
  std::vector<TagliaTratti::Tratto> pendenti;
  if (const auto* p = trascrittore::voceDi(inAttesa_, id, canale)) pendenti = *p;

  auto conserva = [&] {
    tagliatoriDefinitivi_[id].insert_or_assign(canale, *tagliatore);
    lettiDefinitivi_[id][canale] = letto;
    inAttesa_[id][canale] = pendenti;
  };
  std::int64_t fatti = 0;
  try {
    if (tutto || limite > 0) {
      for (;;) {
        // Reads only until a span comes out. With `letto` 0 and `totale` 1000000, the slices would
        // end at 480000, 960000 and 1000000.
        while (pendenti.empty() && letto < totale) {
          const std::int64_t fine = std::min(letto + trascrittore::kFetta, totale);
          auto campioni = archivio_->leggiCampioni(id, canale, letto, fine);
          for (auto& t : tagliatore->aggiungi(campioni)) pendenti.push_back(t);
          letto = fine;
        }
        if (pendenti.empty()) break;
        const auto primo = pendenti.front();
        auto uno = ritrascriviTratto(primo.inizio, primo.fine, primo.conVoce, canale, id, primo.voce);
        co_await std::move(uno);
        pendenti.erase(pendenti.begin());
        ++fatti;
        if (!tutto && fatti >= limite) break;
      }
    }
    // The cutter is closed only when nothing waits and all audio was read; otherwise its tail
    // would be handled before earlier spans. The tail is not held to the limit, so a limit of 2
    // can return 3.
    if (chiudi && pendenti.empty() && letto >= totale) {
      if (auto ultimo = tagliatore->chiudi()) {
        auto uno = ritrascriviTratto(ultimo->inizio, ultimo->fine, ultimo->conVoce, canale, id, ultimo->voce);
        co_await std::move(uno);
        ++fatti;
      }
      // The mark goes to the ceiling even when closing gave no tail. A meeting without refinement
      // marks is left without them.
      auto segna = archivio_->aggiorna(id, [chiave, totale](Riunione& m) {
        if (m.rifinitoFino) (*m.rifinitoFino)[chiave] = totale;
      });
      co_await std::move(segna);
    }
  } catch (...) {
    conserva();
    throw;
  }
  conserva();
  co_return fatti;
}

// Reads the meeting again for each segment, because the segment before it may have changed the
// text and language it relies on. A span without voice, or one to skip, sends nothing to the
// engine but still updates the archive, with no new pieces.
Compito<void> TrascrittoreRiunione::ritrascriviTratto(std::int64_t inizio, std::int64_t fine, bool conVoce,
                                                      Canale canale, Uuid id, double voce) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(coda_);
  auto lettura = archivio_->riunione(id);
  auto riunione = co_await std::move(lettura);
  if (!riunione) co_return;
  // A channel in a language the engine cannot serve is not sent again either.
  const bool salta = riunione->diafonia(canale, fine) || riunione->motivoNonTrascrivibile(canale).has_value();
  std::vector<cervello::SegmentoRiunione> nuovi;
  std::optional<std::string> lingua;
  Riunione::Probabilita rilevate;
  if (conVoce && !salta) {
    std::vector<float> campioni;
    if (inizio < fine) campioni = archivio_->leggiCampioni(id, canale, inizio, fine);
    const auto glossario = leggiGlossario();
    const auto richiestaLingua = riunione->richiestaDefinitiva(canale, fine);
    RichiestaTratto richiesta;
    richiesta.contesto = riunione->contestoDefinitivo(canale, fine);
    richiesta.lingua = richiestaLingua.lingua;
    richiesta.canale = richiestaLingua.canale;
    richiesta.linguaRiunione = riunione->lingua;
    richiesta.definitiva = true;
    richiesta.frase = riunione->promptTrascrizione(glossario.voci);
    auto orecchio = orecchio_;
    auto lavoro = orecchio->trascriviRichiesta(std::move(campioni), std::move(richiesta));
    auto risultato = co_await std::move(lavoro);
    const auto pezzi = trascrittore::pezziDi(risultato);
    const double rifinito = riunione->intervalloRifinitura(canale, fine).first;
    // Segments of either channel qualify. With the settled point at 60 seconds, one ending at 60.4
    // is included and one ending at 60.6 is not.
    std::vector<cervello::SegmentoRiunione> recenti;
    for (const auto& s : riunione->segmenti)
      if (s.a <= rifinito + kMarginePassata) recenti.push_back(s);
    nuovi = Riunione::filtraPezzi(pezzi, canale, inizio, fine, voce, trascrittore::ritardo(*riunione, canale), recenti);
    if (glossario.indice) nuovi = cervello::correggiPezziConGlossario(nuovi, risultato.lingua, *glossario.indice);
    lingua = risultato.lingua;
    rilevate = risultato.rilevate;
  }
  // The change is made on the meeting the archive hands over, not on the copy read before the
  // transcription, which may be out of date by now. The lambda refers to locals of this coroutine,
  // so the update must be awaited before returning.
  auto applica = archivio_->aggiorna(
      id, [&](Riunione& m) { (void)m.applicaDefinitiva(canale, fine, conVoce, nuovi, lingua, rilevate, salta); });
  co_await std::move(applica);
}

}  // namespace nucleo
