// The whole transcription of a meeting, each channel's live cutting and the merge
// of the transcribed segments, with the microphone's live speakers.
#include <algorithm>
#include <filesystem>

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Errore.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/TrascrittoreRiunione/TrascrittoreInterno.hpp"
#include "Nucleo/TrascrittoreRiunione/TrascrittoreRiunione.hpp"

namespace nucleo {

using cervello::Canale;
using cervello::Riunione;
using cervello::TagliaTratti;
using fondamenta::Compito;
using trascrittore::voceDi;

namespace {

bool finitaTrascrivi(const Riunione& r) {
  return r.stato == Riunione::Stato::riassunto || r.stato == Riunione::Stato::pronta;
}

}  // namespace

namespace trascrittore {

// Decides whether an answer obtained ahead may serve for the span's own turn. The turn builds its
// request from the meeting as it then stands, so a language or phrase that changed in between
// makes the early answer unusable.
bool stessaRichiesta(const RichiestaTratto& a, const RichiestaTratto& b) {
  return a.prompt == b.prompt && a.lingua == b.lingua && a.canale == b.canale &&
         a.linguaRiunione == b.linguaRiunione && a.provvisoria == b.provvisoria && a.definitiva == b.definitiva &&
         a.frase == b.frase;
}

}  // namespace trascrittore

// ---- whole transcription ----

Compito<std::optional<Riunione>> TrascrittoreRiunione::trascrivi(Uuid id) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(coda_);
  // Test and mark are one insertion with no await in between, so of two runs of a meeting the
  // second gets none at once rather than waiting.
  if (!inCorso_.insert(id).second) co_return std::nullopt;
  trascrittore::Sentinella<std::set<Uuid>, Uuid> uscita{inCorso_, id};

  auto lettura = archivio_->riunione(id);
  auto riunione = co_await std::move(lettura);
  if (!riunione || finitaTrascrivi(*riunione)) co_return riunione;
  // Only a meeting in this state is closed; in any other unfinished one the run takes in the audio
  // written so far and leaves state and files as they are.
  const bool chiudi = riunione->stato == Riunione::Stato::trascrizione;
  // An imported file is whole from the start: its audio is compressed while its
  // spans are transcribed, and the raw files go once the meeting is finished.
  std::optional<fondamenta::Maniglia<bool>> compressa;
  if (chiudi && riunione->importata() && riunione->tieniAudio)
    compressa = fondamenta::avvia(
        coda_, [archivio = archivio_, id]() { return archivio->comprimiAudio(id, false); },
        "riunioni.compressioneImportata");
  try {
    auto altri = trascriviCanale(*riunione, Canale::altri, chiudi);
    co_await std::move(altri);
    auto mio = trascriviCanale(*riunione, Canale::io, chiudi);
    co_await std::move(mio);
  } catch (...) {
    // Progress is saved after each span but the cutter only after a whole slice, so after a
    // failure the kept cutter can lag behind. Reused as it is, it would cut spans already merged a
    // second time; without it the next run starts from trascrittoFino.
    dimenticaTaglio(id);
    throw;
  }
  if (!chiudi) {
    auto dopo = archivio_->riunione(id);
    co_return co_await std::move(dopo);
  }
  dimenticaTaglio(id);
  // passataDefinitiva does nothing while another run of it holds the meeting, and the code below
  // would then finish the meeting without this closing pass. Waiting here lets it take its turn.
  while (inCorsoDefinitivo_.count(id)) {
    auto attesa = fondamenta::dormi(std::chrono::milliseconds(100));
    if (!co_await std::move(attesa)) throw fondamenta::Annullato();
  }
  auto passata = passataDefinitiva(id, 0, true, true);
  co_await std::move(passata);
  auto voci = riconosciVoci(id);
  co_await std::move(voci);
  // For an imported file riconosciVoci answers a cancellation with false instead of throwing.
  // Without this check a cancelled import would be saved as transcribed.
  if (riunione->importata()) fondamenta::verificaAnnullamento();
  dalVivo_.erase(id);
  fineTratti_.erase(id);
  // The new state is saved before the raw files are touched: a failure up to this point leaves
  // them for another run to read.
  auto aggiornamento = archivio_->aggiorna(id, [](Riunione& m) { m.stato = Riunione::Stato::riassunto; });
  auto finita = co_await std::move(aggiornamento);
  bool compressaPrima = false;
  if (compressa) {
    auto fatta = compressa->valore();
    compressaPrima = co_await std::move(fatta);
  }
  if (finita && !finita->tieniAudio) {
    // Kept audio was turned off while the file was compressed.
    if (compressaPrima) {
      std::error_code e;
      std::filesystem::remove(archivio_->fileAudio(id), e);
    }
    auto elimina = archivio_->eliminaPCM(id);
    co_await std::move(elimina);
  } else if (compressaPrima) {
    auto elimina = archivio_->eliminaPCM(id);
    co_await std::move(elimina);
  } else {
    auto comprimi = archivio_->comprimiAudio(id);
    co_await std::move(comprimi);
  }
  trascrittore::registro().info("riunione trascritta: {} segmenti", finita ? finita->segmenti.size() : 0);
  co_return finita;
}

// Only a thrown error uses up an attempt. With tentativi 3, three failed runs each raise the count
// by one and are each followed by pausa, the last included, and then the loop ends; a run that
// returns none waits 200 ms and is not counted.
Compito<void> TrascrittoreRiunione::trascriviConRiprova(Uuid id, int tentativi, fondamenta::Durata pausa) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(coda_);
  int falliti = 0;
  while (falliti < tentativi && !fondamenta::annullato()) {
    std::optional<Riunione> riunione;
    try {
      auto lettura = archivio_->riunione(id);
      riunione = co_await std::move(lettura);
    } catch (const std::exception&) {
      riunione.reset();
    }
    if (!riunione || finitaTrascrivi(*riunione)) co_return;
    std::optional<std::string> errore;
    try {
      auto giro = trascrivi(id);
      auto fatta = co_await std::move(giro);
      if (fatta) continue;
    } catch (const fondamenta::Annullato&) {
      co_return;
    } catch (...) {
      errore = fondamenta::descrizioneDi(std::current_exception());
    }
    fondamenta::Durata attesa = std::chrono::milliseconds(200);
    if (errore) {
      ++falliti;
      trascrittore::registro().info("trascrizione della riunione rimandata ({}): {}", falliti, *errore);
      attesa = pausa;
    }
    auto sonno = fondamenta::dormi(attesa);
    if (!co_await std::move(sonno)) co_return;
  }
}

// ---- channel transcription ----

Compito<void> TrascrittoreRiunione::trascriviCanale(Riunione riunione, Canale canale, bool chiudi) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(coda_);
  const Uuid id = riunione.id;
  const auto chiave = trascrittore::chiave(canale);
  const auto segnato = riunione.trascrittoFino.find(chiave);
  const std::int64_t inizio = segnato == riunione.trascrittoFino.end() ? 0 : segnato->second;
  Parametri parametri = parametri_;
  if (riunione.importata()) parametri = parametriImportate_;
  else if (auto it = parametriRiunione_.find(id); it != parametriRiunione_.end()) parametri = it->second;

  std::optional<TagliaTratti> tagliatore;
  // A cutter kept from the previous call still holds its open segment, so reading goes on from
  // letti_, which may be beyond the saved progress. Only without one is a new cutter started at
  // inizio.
  if (const auto* t = trascrittore::voceDi(tagliatori_, id, canale)) tagliatore = *t;
  if (!tagliatore) tagliatore.emplace(parametri, inizio);
  const auto* pLetto = trascrittore::voceDi(letti_, id, canale);
  std::int64_t letto = pLetto ? *pLetto : tagliatore->inizioCampioni();

  // Measured once: samples written while this call runs are left to the next one.
  const std::int64_t totale = archivio_->campioni(id, canale);
  // An imported file is all there: its spans are known ahead and several go to the
  // engine at once, while their answers are still taken in order.
  struct Dimentica {
    // Its destructor runs on a normal return and on an exception alike, so requests sent ahead and
    // not used are stopped with the channel.
    TrascrittoreRiunione* t;
    Uuid id;
    Canale canale;
    ~Dimentica() { t->dimenticaAnticipi(id, canale); }
  } dimentica{this, id, canale};
  if (riunione.importata() && inVolo_ > 1) preparaAnticipi(riunione, canale, *tagliatore, letto, totale, chiudi);
  while (letto < totale) {
    const std::int64_t fine = std::min(letto + trascrittore::kFetta, totale);
    auto campioni = archivio_->leggiCampioni(id, canale, letto, fine);
    // The slice is cut on a copy, stored with its read position only after its spans are merged,
    // so that the two kept values agree. Awaiting the spans in order keeps trascrittoFino from
    // passing one not yet saved.
    TagliaTratti prossimo = *tagliatore;
    for (const auto& tratto : prossimo.aggiungi(campioni)) {
      auto uno = trascriviTratto(tratto.inizio, tratto.fine, tratto.conVoce, canale, id, tratto.voce);
      co_await std::move(uno);
    }
    tagliatore = std::move(prossimo);
    tagliatori_[id].insert_or_assign(canale, *tagliatore);
    letti_[id][canale] = fine;
    letto = fine;
  }
  if (chiudi) {
    if (auto ultimo = tagliatore->chiudi()) {
      auto uno = trascriviTratto(ultimo->inizio, ultimo->fine, ultimo->conVoce, canale, id, ultimo->voce);
      co_await std::move(uno);
    }
    // Marks the whole file as done, including any tail that gave no span. If a later step fails,
    // the next run starts at the end and sends nothing again.
    auto segna = archivio_->aggiorna(id, [chiave, totale](Riunione& m) { m.trascrittoFino[chiave] = totale; });
    co_await std::move(segna);
  }
  tagliatori_[id].insert_or_assign(canale, *tagliatore);
  letti_[id][canale] = letto;
}

// Turns one span into stored segments. Text, languages, live voice and progress are saved in one
// change, so a restart finds the span either wholly merged or not at all. A span without voice
// skips the engine and only moves trascrittoFino on.
Compito<void> TrascrittoreRiunione::trascriviTratto(std::int64_t inizio, std::int64_t fine, bool conVoce, Canale canale,
                                                    Uuid id, double voce) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(coda_);
  const auto chiave = trascrittore::chiave(canale);
  const auto lingueServite = servite();
  std::optional<RisultatoTratto> risultato;
  std::vector<cervello::SegmentoRiunione> nuovi;
  std::optional<double> media;
  std::optional<VoceDalVivo> voci;
  std::optional<std::string> nonServita;

  std::optional<Riunione> riunione;
  if (conVoce) {
    auto lettura = archivio_->riunione(id);
    riunione = co_await std::move(lettura);
  }
  // A language the engine cannot transcribe would come back as nonsense in another.
  if (riunione) nonServita = motivoNonServita(*riunione, canale);
  if (riunione && !nonServita) {
    if (riunione->importata()) {
      fondamenta::verificaAnnullamento();
      // Imports can be held; the wait checks again every 200 ms, and being cancelled during it
      // leaves the span unmerged for a later run.
      while (importateFerme_) {
        auto attesa = fondamenta::dormi(std::chrono::milliseconds(200));
        if (!co_await std::move(attesa)) throw fondamenta::Annullato();
      }
    }
    std::vector<float> campioni;
    if (inizio < fine) campioni = archivio_->leggiCampioni(id, canale, inizio, fine);
    const double rit = trascrittore::ritardo(*riunione, canale);
    RichiestaTratto richiesta;
    if (riunione->importata()) {
      richiesta = richiestaImportata(*riunione, canale, inizio, fine);
      avviaAnticipi(*riunione, canale);
      auto anticipata = rispostaAnticipata(id, canale, inizio, fine, richiesta);
      risultato = co_await std::move(anticipata);
    } else {
      const auto lingua = riunione->richiestaLingua(canale, trascrittore::secondi(inizio, rit),
                                                    trascrittore::secondi(fine, rit));
      richiesta.contesto = riunione->contestoDelCanale(canale, std::nullopt);
      richiesta.lingua = lingua.lingua;
      richiesta.canale = lingua.canale;
      richiesta.linguaRiunione = riunione->lingua;
      richiesta.prompt = riunione->contestoDelCanale(canale, frase_ ? frase_(riunione->lingua) : std::nullopt);
    }
    if (!risultato) {
      auto orecchio = orecchio_;
      // The engine gets a copy because the same samples are needed afterwards for the voice print.
      auto copia = campioni;
      auto lavoro = orecchio->trascriviRichiesta(std::move(copia), std::move(richiesta));
      risultato = co_await std::move(lavoro);
    }

    const auto pezzi = trascrittore::pezziDi(*risultato);
    double somma = 0;
    int quanti = 0;
    // The mean covers just the segments that carry a value: -0.2, none and -0.4 give -0.3, and if
    // none carries one media stays empty rather than 0.
    for (const auto& s : risultato->segmenti) {
      if (s.logprob) {
        somma += *s.logprob;
        ++quanti;
      }
    }
    if (quanti > 0) media = somma / quanti;
    nuovi = Riunione::filtraPezzi(pezzi, canale, inizio, fine, voce, rit, riunione->segmenti);
    if (auto g = leggiGlossario(); g.indice)
      nuovi = cervello::correggiPezziConGlossario(nuovi, risultato->lingua, *g.indice);
    if (canale == Canale::io && !nuovi.empty() && !riunione->importata()) {
      auto vivo =
          aggiornaVociDalVivo(std::move(campioni), inizio, fine, id, trascrittore::ritardo(*riunione, Canale::io));
      voci = co_await std::move(vivo);
    }
  }
  if (nonServita && !riunione->motivoNonTrascrivibile(canale))
    trascrittore::registro().info("riunione: {}", *nonServita);
  auto fondi = archivio_->aggiorna(id, [&](Riunione& m) {
    const int prima = static_cast<int>(m.segmenti.size());
    if (nonServita) m.controllaLingueServite(canale, *lingueServite);
    if (risultato) m.aggiungiTrascritti(canale, nuovi, risultato->lingua, risultato->rilevate, media, lingueServite);
    m.trascrittoFino[chiave] = fine;
    if (voci) {
      m.segnaVoceDalVivo(static_cast<int>(voci->voce), prima);
      m.segnaVoceSuTratti(static_cast<int>(voci->voce), voci->tratti);
    }
  });
  co_await std::move(fondi);
}

// ---- spans of an imported file sent ahead ----

RichiestaTratto TrascrittoreRiunione::richiestaImportata(const Riunione& riunione, Canale canale, std::int64_t inizio,
                                                         std::int64_t fine) const {
  // Used both for sending ahead and in the span's turn, so that the two requests can be compared
  // field by field. The glossary is read at each call, hence a change to it between the two can
  // show as a different frase.
  const double rit = trascrittore::ritardo(riunione, canale);
  const auto lingua =
      riunione.richiestaLingua(canale, trascrittore::secondi(inizio, rit), trascrittore::secondi(fine, rit));
  RichiestaTratto richiesta;
  richiesta.contesto = riunione.contestoDelCanale(canale, std::nullopt);
  richiesta.lingua = lingua.lingua;
  richiesta.canale = lingua.canale;
  richiesta.linguaRiunione = riunione.lingua;
  richiesta.definitiva = true;
  richiesta.frase = riunione.promptTrascrizione(leggiGlossario().voci);
  return richiesta;
}

void TrascrittoreRiunione::preparaAnticipi(const Riunione& riunione, Canale canale,
                                           const TagliaTratti& tagliatore, std::int64_t letto, std::int64_t totale,
                                           bool chiudi) {
  // The same cuts the loop will make, from the same point: the cutter depends on
  // the samples alone.
  auto& tratti = anticipi_[riunione.id][canale];
  // Walks a copy to the end of the file without moving the caller's cutter. Just the positions are
  // kept; the samples are read again when a span is sent. Silent spans are left out because they
  // never reach the engine.
  TagliaTratti avanti = tagliatore;
  auto aggiungi = [&](const TagliaTratti::Tratto& t) {
    if (t.conVoce) tratti.push_back(Anticipato{t.inizio, t.fine, std::nullopt, {}, nullptr, 0});
  };
  while (letto < totale) {
    const std::int64_t fine = std::min(letto + trascrittore::kFetta, totale);
    for (const auto& t : avanti.aggiungi(archivio_->leggiCampioni(riunione.id, canale, letto, fine))) aggiungi(t);
    letto = fine;
  }
  if (chiudi)
    if (auto ultimo = avanti.chiudi()) aggiungi(*ultimo);
}

// Keeps up to inVolo_ spans at the front of the line with the engine. With 4, the first turn sends
// spans 1 to 4; the second, with span 1 taken out, finds 2 to 4 already sent and adds only 5.
// While imports are held nothing new is sent, but requests already out go on.
void TrascrittoreRiunione::avviaAnticipi(const Riunione& riunione, Canale canale) {
  auto* tratti = trascrittore::voceDi(anticipi_, riunione.id, canale);
  if (!tratti || importateFerme_) return;
  const int quanti = inVolo_;
  int inviati = 0;
  for (auto& a : *tratti) {
    if (inviati >= quanti) break;
    ++inviati;
    if (a.richiesta) continue;
    a.richiesta = richiestaImportata(riunione, canale, a.inizio, a.fine);
    auto campioni = archivio_->leggiCampioni(riunione.id, canale, a.inizio, a.fine);
    a.risposta = fondamenta::avvia(
        coda_,
        [orecchio = orecchio_, campioni = std::move(campioni), richiesta = *a.richiesta]() mutable
        -> Compito<RisultatoTratto> {
          auto lavoro = orecchio->trascriviRichiesta(std::move(campioni), std::move(richiesta));
          co_return co_await std::move(lavoro);
        },
        "riunioni.trattoAnticipato");
    // Started tasks do not inherit a cancellation: the run's own stops them.
    a.chi = fondamenta::compitoCorrente();
    if (a.chi) a.gestore = a.chi->registraGestore([risposta = a.risposta] { risposta.annulla(); });
  }
}

// Takes the handler off the run first, as it holds its own copy of the answer's handle and would
// otherwise stay registered. The cleared entry then reads as not sent.
void TrascrittoreRiunione::ferma(Anticipato& a) {
  if (a.chi && a.gestore) a.chi->rimuoviGestore(a.gestore);
  a.risposta.annulla();
  a.risposta = {};
  a.richiesta.reset();
  a.chi.reset();
  a.gestore = 0;
}

void TrascrittoreRiunione::dimenticaAnticipi(const Uuid& id, Canale canale) {
  auto it = anticipi_.find(id);
  if (it == anticipi_.end()) return;
  if (auto jt = it->second.find(canale); jt != it->second.end()) {
    for (auto& a : jt->second) ferma(a);
    it->second.erase(jt);
  }
  if (it->second.empty()) anticipi_.erase(it);
}

// Must be called on coda_, as it touches anticipi_ without switching to it, and the caller must
// keep richiesta alive until the answer arrives. None means that the caller has to send the span
// itself.
Compito<std::optional<RisultatoTratto>> TrascrittoreRiunione::rispostaAnticipata(Uuid id, Canale canale,
                                                                                 std::int64_t inizio,
                                                                                 std::int64_t fine,
                                                                                 const RichiestaTratto& richiesta) {
  auto* tratti = trascrittore::voceDi(anticipi_, id, canale);
  if (!tratti) co_return std::nullopt;
  // Spans before this one are past: their turn went without them.
  while (!tratti->empty() && tratti->front().inizio < inizio) {
    ferma(tratti->front());
    tratti->pop_front();
  }
  // Both ends must match. If the line's front is 16000 to 48000 and the turn asks for 16000 to
  // 40000, the answer is none; the entry stays until a later turn clears it.
  if (tratti->empty() || tratti->front().inizio != inizio || tratti->front().fine != fine) co_return std::nullopt;
  // Moved out before the await, so nothing below points into a line that may change meanwhile.
  Anticipato a = std::move(tratti->front());
  tratti->pop_front();
  struct Ferma {
    Anticipato& a;
    ~Ferma() { TrascrittoreRiunione::ferma(a); }
  } fermaAllaFine{a};
  if (!a.richiesta || !trascrittore::stessaRichiesta(*a.richiesta, richiesta)) co_return std::nullopt;
  try {
    auto valore = a.risposta.valore();
    co_return co_await std::move(valore);
  } catch (const fondamenta::Annullato&) {
    // Only the run's own cancellation goes up; if just the early request was cancelled, the span
    // is sent again.
    if (fondamenta::annullato()) throw;
  } catch (const std::exception&) {
    // Sent again in its turn: that answer, or its error, is the one that counts.
  }
  co_return std::nullopt;
}

// ---- live speakers ----

Compito<std::optional<TrascrittoreRiunione::VoceDalVivo>> TrascrittoreRiunione::aggiornaVociDalVivo(
    std::vector<float> campioni, std::int64_t inizio, std::int64_t fine, Uuid id, double ritardo) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(coda_);
  auto riconosci = riconosci_;
  if (!riconosci) co_return std::nullopt;
  const double durata = trascrittore::secondi(static_cast<std::int64_t>(campioni.size()), 0);
  std::optional<std::vector<float>> vettore;
  // Under one second no print is taken, but the segment still counts: one of 0.6 s returns none if
  // the meeting has no tracker yet, and otherwise is assigned a voice without a print.
  if (durata >= 1.0) {
    try {
      auto impronta = riconosci->impronta(std::move(campioni));
      vettore = co_await std::move(impronta);
    } catch (const fondamenta::Annullato&) {
      throw;
    } catch (const std::exception&) {
      vettore.reset();
    }
  }
  if (!vettore && !dalVivo_.count(id)) co_return std::nullopt;
  std::optional<cervello::ImprontaVoce> mia = impronta_ ? impronta_() : std::nullopt;
  // Prints made by different models cannot be compared, so the user's own is ignored unless it is
  // ready and from the same model.
  if (mia && (!mia->pronta() || mia->modello != riconosci->modello())) mia.reset();
  auto it = dalVivo_.find(id);
  if (it == dalVivo_.end()) it = dalVivo_.emplace(id, cervello::VociDalVivo(regoleDalVivo())).first;
  VoceDalVivo uscita;
  uscita.voce = it->second.assegna(vettore, mia, inizio, durata);
  auto& fini = fineTratti_[id];
  // The tracker names revised segments by their first sample, so the end of each is remembered
  // here to rebuild the range.
  fini[inizio] = fine;
  for (long long r : it->second.rivisti()) {
    if (auto e = fini.find(r); e != fini.end())
      uscita.tratti.emplace_back(trascrittore::secondi(r, ritardo), trascrittore::secondi(e->second, ritardo));
  }
  co_return uscita;
}

}  // namespace nucleo
