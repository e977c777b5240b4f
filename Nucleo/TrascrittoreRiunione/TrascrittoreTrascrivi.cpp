// The whole transcription of a meeting, each channel's live cutting and the merge
// of the transcribed segments, with the microphone's live speakers.
#include <algorithm>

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

namespace {

bool finitaTrascrivi(const Riunione& r) {
  return r.stato == Riunione::Stato::riassunto || r.stato == Riunione::Stato::pronta;
}

}  // namespace

// ---- whole transcription ----

Compito<std::optional<Riunione>> TrascrittoreRiunione::trascrivi(Uuid id) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(coda_);
  if (!inCorso_.insert(id).second) co_return std::nullopt;
  trascrittore::Sentinella<std::set<Uuid>, Uuid> uscita{inCorso_, id};

  auto lettura = archivio_->riunione(id);
  auto riunione = co_await std::move(lettura);
  if (!riunione || finitaTrascrivi(*riunione)) co_return riunione;
  const bool chiudi = riunione->stato == Riunione::Stato::trascrizione;
  try {
    auto altri = trascriviCanale(*riunione, Canale::altri, chiudi);
    co_await std::move(altri);
    auto mio = trascriviCanale(*riunione, Canale::io, chiudi);
    co_await std::move(mio);
  } catch (...) {
    dimenticaTaglio(id);
    throw;
  }
  if (!chiudi) {
    auto dopo = archivio_->riunione(id);
    co_return co_await std::move(dopo);
  }
  dimenticaTaglio(id);
  while (inCorsoDefinitivo_.count(id)) {
    auto attesa = fondamenta::dormi(std::chrono::milliseconds(100));
    if (!co_await std::move(attesa)) throw fondamenta::Annullato();
  }
  auto passata = passataDefinitiva(id, 0, true, true);
  co_await std::move(passata);
  auto voci = riconosciVoci(id);
  co_await std::move(voci);
  if (riunione->importata()) fondamenta::verificaAnnullamento();
  dalVivo_.erase(id);
  fineTratti_.erase(id);
  auto aggiornamento = archivio_->aggiorna(id, [](Riunione& m) { m.stato = Riunione::Stato::riassunto; });
  auto finita = co_await std::move(aggiornamento);
  if (finita && !finita->tieniAudio) {
    auto elimina = archivio_->eliminaPCM(id);
    co_await std::move(elimina);
  } else {
    auto comprimi = archivio_->comprimiAudio(id);
    co_await std::move(comprimi);
  }
  trascrittore::registro().info("riunione trascritta: {} segmenti", finita ? finita->segmenti.size() : 0);
  co_return finita;
}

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
  if (const auto* t = trascrittore::voceDi(tagliatori_, id, canale)) tagliatore = *t;
  if (!tagliatore) tagliatore.emplace(parametri, inizio);
  const auto* pLetto = trascrittore::voceDi(letti_, id, canale);
  std::int64_t letto = pLetto ? *pLetto : tagliatore->inizioCampioni();

  const std::int64_t totale = archivio_->campioni(id, canale);
  while (letto < totale) {
    const std::int64_t fine = std::min(letto + trascrittore::kFetta, totale);
    auto campioni = archivio_->leggiCampioni(id, canale, letto, fine);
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
    auto segna = archivio_->aggiorna(id, [chiave, totale](Riunione& m) { m.trascrittoFino[chiave] = totale; });
    co_await std::move(segna);
  }
  tagliatori_[id].insert_or_assign(canale, *tagliatore);
  letti_[id][canale] = letto;
}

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
      while (importateFerme_) {
        auto attesa = fondamenta::dormi(std::chrono::milliseconds(200));
        if (!co_await std::move(attesa)) throw fondamenta::Annullato();
      }
    }
    std::vector<float> campioni;
    if (inizio < fine) campioni = archivio_->leggiCampioni(id, canale, inizio, fine);
    const double rit = trascrittore::ritardo(*riunione, canale);
    const double da = trascrittore::secondi(inizio, rit);
    const double a = trascrittore::secondi(fine, rit);
    const auto lingua = riunione->richiestaLingua(canale, da, a);
    RichiestaTratto richiesta;
    richiesta.contesto = riunione->contestoDelCanale(canale, std::nullopt);
    richiesta.lingua = lingua.lingua;
    richiesta.canale = lingua.canale;
    richiesta.linguaRiunione = riunione->lingua;
    if (riunione->importata()) {
      richiesta.definitiva = true;
      richiesta.frase = riunione->promptTrascrizione(leggiGlossario().voci);
    } else {
      richiesta.prompt = riunione->contestoDelCanale(canale, frase_ ? frase_(riunione->lingua) : std::nullopt);
    }
    auto orecchio = orecchio_;
    auto copia = campioni;
    auto lavoro = orecchio->trascriviRichiesta(std::move(copia), std::move(richiesta));
    risultato = co_await std::move(lavoro);

    const auto pezzi = trascrittore::pezziDi(*risultato);
    double somma = 0;
    int quanti = 0;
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

// ---- live speakers ----

Compito<std::optional<TrascrittoreRiunione::VoceDalVivo>> TrascrittoreRiunione::aggiornaVociDalVivo(
    std::vector<float> campioni, std::int64_t inizio, std::int64_t fine, Uuid id, double ritardo) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(coda_);
  auto riconosci = riconosci_;
  if (!riconosci) co_return std::nullopt;
  const double durata = trascrittore::secondi(static_cast<std::int64_t>(campioni.size()), 0);
  std::optional<std::vector<float>> vettore;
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
  if (mia && (!mia->pronta() || mia->modello != riconosci->modello())) mia.reset();
  auto it = dalVivo_.find(id);
  if (it == dalVivo_.end()) it = dalVivo_.emplace(id, cervello::VociDalVivo(regoleDalVivo())).first;
  VoceDalVivo uscita;
  uscita.voce = it->second.assegna(vettore, mia, inizio, durata);
  auto& fini = fineTratti_[id];
  fini[inizio] = fine;
  for (long long r : it->second.rivisti()) {
    if (auto e = fini.find(r); e != fini.end())
      uscita.tratti.emplace_back(trascrittore::secondi(r, ritardo), trascrittore::secondi(e->second, ritardo));
  }
  co_return uscita;
}

}  // namespace nucleo
