/*
 * Builds the meeting transcriber, keeps its settings and produces the provisional phrases shown
 * while a meeting records. avanza goes through the two channels and gets each phrase either from
 * the streaming engine or from the ordinary speech service. Both ways start from the live cutter's
 * open segment, which this code reads or forgets but does not feed. The per-meeting maps are
 * worked on from coda_, and since they can change while a coroutine is suspended, the cutter is
 * looked up again after a wait.
 */
#include "Nucleo/TrascrittoreRiunione/TrascrittoreRiunione.hpp"

#include <algorithm>

#include "Cervello/Riconoscimento/Allucinazioni.hpp"
#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Errore.hpp"
#include "Fondamenta/Processori.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/TrascrittoreRiunione/TrascrittoreInterno.hpp"

namespace nucleo {

using cervello::Canale;
using cervello::Riunione;
using cervello::TagliaTratti;
using fondamenta::Compito;
using trascrittore::secondi;
using trascrittore::voceDi;

namespace {

// An open segment gets a phrase from one second of audio, and a new one after
// 0.8 seconds more.
constexpr std::int64_t kMinimoGrigio = 16000;
// A phrase made at 16000 samples is therefore asked again from 28800 on.
constexpr std::int64_t kRipetiGrigio = 12800;

// Gives an empty string when only white space is left after cleaning, which the callers take as no
// phrase.
std::string ripulisciGrigio(const std::string& testo) {
  auto pulito = cervello::Allucinazioni::pulisci(testo).testo;
  const auto spazi = " \t\r\n\v\f";
  const auto a = pulito.find_first_not_of(spazi);
  if (a == std::string::npos) return {};
  const auto b = pulito.find_last_not_of(spazi);
  return pulito.substr(a, b - a + 1);
}

}  // namespace

TrascrittoreRiunione::Parametri TrascrittoreRiunione::parametriDalVivo() { return Parametri::dalVivo(); }
// The reduced preset: long segments would keep a two-core machine behind.
TrascrittoreRiunione::Parametri TrascrittoreRiunione::parametriImportate() { return Parametri::ridotti(); }
TrascrittoreRiunione::Parametri TrascrittoreRiunione::parametriLunghi() { return Parametri::definitivi(); }
cervello::VociDalVivo::Regole TrascrittoreRiunione::regoleDalVivo() { return cervello::VociDalVivo::Regole{}; }

// The methods call shared_from_this, so the object has to be owned by a shared_ptr from the start.
std::shared_ptr<TrascrittoreRiunione> TrascrittoreRiunione::crea(
    std::shared_ptr<ArchivioRiunioni> archivio, std::shared_ptr<TrascriviTratti> orecchio, Parametri parametri,
    Parametri parametriImportate, FornisciGlossario glossario, FornisciFrase frase,
    std::shared_ptr<RiconosciVoci> riconosci, FornisciImpronta impronta, std::shared_ptr<TrascriviAFlusso> flusso,
    FornisciServite servite) {
  return std::shared_ptr<TrascrittoreRiunione>(new TrascrittoreRiunione(
      std::move(archivio), std::move(orecchio), parametri, parametriImportate, std::move(glossario), std::move(frase),
      std::move(riconosci), std::move(impronta), std::move(flusso), std::move(servite)));
}

TrascrittoreRiunione::TrascrittoreRiunione(std::shared_ptr<ArchivioRiunioni> archivio,
                                           std::shared_ptr<TrascriviTratti> orecchio, Parametri parametri,
                                           Parametri parametriImportate, FornisciGlossario glossario,
                                           FornisciFrase frase, std::shared_ptr<RiconosciVoci> riconosci,
                                           FornisciImpronta impronta, std::shared_ptr<TrascriviAFlusso> flusso,
                                           FornisciServite servite)
    : archivio_(std::move(archivio)),
      orecchio_(std::move(orecchio)),
      parametri_(parametri),
      parametriImportate_(parametriImportate),
      glossario_(std::move(glossario)),
      frase_(std::move(frase)),
      riconosci_(std::move(riconosci)),
      impronta_(std::move(impronta)),
      flusso_(std::move(flusso)),
      servite_(std::move(servite)),
      coda_("velanto.trascrittore"),
      inVolo_(trattiInVoloPredefiniti(static_cast<unsigned>(fondamenta::processoriConcessi()))) {}

TrascrittoreRiunione::~TrascrittoreRiunione() = default;

TrascrittoreRiunione::Glossario TrascrittoreRiunione::leggiGlossario() const {
  return glossario_ ? glossario_() : Glossario{};
}

// No value means that the served languages are not known, which is different from an empty set.
std::optional<std::set<std::string>> TrascrittoreRiunione::servite() const {
  return servite_ ? servite_() : std::nullopt;
}

// Without a list of served languages no channel is refused. The check runs on a copy, so whatever
// it records does not reach the caller's meeting.
std::optional<std::string> TrascrittoreRiunione::motivoNonServita(const Riunione& riunione, Canale canale) const {
  const auto lingue = servite();
  if (!lingue) return std::nullopt;
  Riunione prova = riunione;
  if (prova.controllaLingueServite(canale, *lingue)) return std::nullopt;
  return prova.motivoNonTrascrivibile(canale);
}

// The cutter and its read position go together: a new cutter paired with the old position would
// miss the audio before it.
void TrascrittoreRiunione::dimenticaTaglio(const Uuid& id) {
  tagliatori_.erase(id);
  letti_.erase(id);
}

// The same rule for the final pass, which also has spans cut but not yet transcribed.
void TrascrittoreRiunione::dimenticaPassata(const Uuid& id) {
  tagliatoriDefinitivi_.erase(id);
  lettiDefinitivi_.erase(id);
  inAttesa_.erase(id);
}

// ---- set-up ----

Compito<void> TrascrittoreRiunione::impostaParametri(std::optional<Parametri> parametri, Uuid id) {
  // Holds the object across the suspensions below, even if the caller lets go of it meanwhile.
  auto io = shared_from_this();
  co_await fondamenta::passaA(coda_);
  auto it = parametriRiunione_.find(id);
  const std::optional<Parametri> attuali =
      it == parametriRiunione_.end() ? std::nullopt : std::optional<Parametri>(it->second);
  // Setting the same value again must not throw away a cut in progress.
  if (attuali == parametri) co_return;
  if (parametri) parametriRiunione_[id] = *parametri;
  else parametriRiunione_.erase(id);
  // The existing cutter was built with the former parameters, so it cannot go on with the new
  // ones.
  dimenticaTaglio(id);
}

Compito<void> TrascrittoreRiunione::fermaImportate(bool ferme) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(coda_);
  importateFerme_ = ferme;
  // A recording takes the speech engine: what was sent ahead goes again later.
  if (ferme)
    for (auto& [id, canali] : anticipi_)
      for (auto& [canale, tratti] : canali)
        for (auto& a : tratti) ferma(a);
}

// Zero or a negative count becomes one.
void TrascrittoreRiunione::impostaTrattiInVolo(int quanti) { inVolo_ = std::max(1, quanti); }

// Measured by bench_importa_riunione (release, 5 minutes of speech) under taskset
// on 2, 4, 8 and 15 processors, counts interleaved: the import speeds up until
// about as many spans as processors are in flight (on two processors one span is
// 12 % slower than two; on eight, four were up to 10 % slower than eight, most
// under load) and stays flat beyond. One span fewer than the processors, so that a dictation meanwhile shares
// them with one span less (one at a time on two), costs 4 to 6 % on four and eight;
// at most 12 leave room at the service's door, which serves 16 requests at once.
int TrascrittoreRiunione::trattiInVoloPredefiniti(unsigned processori) {
  // The clamp comes before the subtraction, so a count of 0 cannot wrap around. 0, 1 and 2
  // processors give 1 span, 4 give 3, 8 give 7, and 13 or more give 12.
  return static_cast<int>(std::clamp(processori, 2u, 13u) - 1);
}

Compito<bool> TrascrittoreRiunione::importateFerme() {
  auto io = shared_from_this();
  co_await fondamenta::passaA(coda_);
  co_return importateFerme_;
}

// ---- grey phrases ----

Compito<bool> TrascrittoreRiunione::grigioPronto() {
  auto io = shared_from_this();
  co_await fondamenta::passaA(coda_);
  co_return flusso_ && flusso_->pronto();
}

Compito<std::vector<FraseProvvisoria>> TrascrittoreRiunione::avanza(Uuid id) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(coda_);
  std::optional<Riunione> riunione;
  try {
    auto lettura = archivio_->riunione(id);
    riunione = co_await std::move(lettura);
  } catch (const std::exception&) {
    // A failed read is treated like a meeting that is not there: no phrases, and the remembered
    // ones are dropped.
    riunione.reset();
  }
  std::vector<FraseProvvisoria> frasi;
  if (!riunione || riunione->stato != Riunione::Stato::registrazione) {
    provvisorie_.erase(id);
    co_return frasi;
  }
  for (Canale canale : {Canale::altri, Canale::io}) {
    if (flusso_ && flusso_->pronto()) {
      const auto stato = riunione->linguaDelCanale(canale);
      // A detected language counts only after two confirmations; one set by hand or otherwise
      // fixed counts at once.
      const bool certa = stato.fissata || (stato.lingua && stato.conferme >= 2);
      if (certa && flusso_->supportaLingua(stato.fissata ? *stato.fissata : *stato.lingua)) {
        auto grigio = aggiornaGrigio(*riunione, canale);
        if (auto f = co_await std::move(grigio)) frasi.push_back(std::move(*f));
        // The streaming answer is final for this round, even when it is empty: the service is not
        // asked as well.
        continue;
      }
    }
    auto richiesta = fraseDalServizio(*riunione, canale);
    if (auto f = co_await std::move(richiesta)) frasi.push_back(std::move(*f));
  }
  // Phrases starting at the same moment keep the loop's order, the others' channel first.
  std::stable_sort(frasi.begin(), frasi.end(),
                   [](const FraseProvvisoria& a, const FraseProvvisoria& b) { return a.da < b.da; });
  co_return frasi;
}

// Touches the maps without moving to coda_ or holding the object itself; avanza, which awaits it,
// does both at its start.
Compito<std::optional<FraseProvvisoria>> TrascrittoreRiunione::fraseDalServizio(Riunione riunione, Canale canale) {
  const Uuid id = riunione.id;
  auto togli = [this, &id, canale] {
    auto it = provvisorie_.find(id);
    if (it != provvisorie_.end()) it->second.erase(canale);
  };
  // A function rather than a saved pointer, because the map entry may be replaced or erased while
  // the engine works.
  auto tagliatore = [this, &id, canale] { return voceDi(tagliatori_, id, canale); };
  const TagliaTratti* t = tagliatore();
  const std::int64_t* pLetto = voceDi(letti_, id, canale);
  if (!t || !pLetto || !t->voceSufficiente()) {
    togli();
    co_return std::nullopt;
  }
  const std::int64_t letto = *pLetto;
  const std::int64_t s = t->inizioCampioni();
  if (letto - s < kMinimoGrigio) {
    togli();
    co_return std::nullopt;
  }
  // The remembered result also serves when it is empty, so a refusal or a failure is not tried
  // again until 0.8 seconds more audio has come in.
  if (const auto* p = voceDi(provvisorie_, id, canale); p && p->da == s && letto - p->fino < kRipetiGrigio)
    co_return p->frase;
  const double r = trascrittore::ritardo(riunione, canale);
  const double D = secondi(s, r);
  const double F = secondi(letto, r);
  const auto stato = riunione.linguaDelCanale(canale);
  // The fixed language wins, then a detected one with two confirmations; otherwise there is none
  // and no request is made.
  std::optional<std::string> L = stato.fissata ? stato.fissata : stato.conferme >= 2 ? stato.lingua : std::nullopt;
  const bool nonServita = motivoNonServita(riunione, canale).has_value();
  if ((canale == Canale::io && riunione.altriInSovrapposizione(std::nullopt, D, F)) || !L || nonServita) {
    // Remembered as an empty result for this stretch, so these checks too wait for more audio.
    provvisorie_[id][canale] = Provvisoria{s, letto, std::nullopt};
    co_return std::nullopt;
  }
  std::optional<FraseProvvisoria> frase;
  try {
    auto campioni = archivio_->leggiCampioni(id, canale, s, letto);
    RichiestaTratto richiesta;
    // The prompt carries the supplied phrase when there is one; the context below is built without
    // it.
    richiesta.prompt = riunione.contestoDelCanale(canale, frase_ ? frase_(riunione.lingua) : std::nullopt);
    richiesta.contesto = riunione.contestoDelCanale(canale, std::nullopt);
    richiesta.lingua = *L;
    richiesta.linguaRiunione = riunione.lingua;
    richiesta.provvisoria = true;
    auto orecchio = orecchio_;
    auto lavoro = orecchio->trascriviRichiesta(std::move(campioni), std::move(richiesta));
    auto risultato = co_await std::move(lavoro);
    std::string unito;
    for (const auto& pezzo : risultato.segmenti) {
      if (!unito.empty()) unito += ' ';
      unito += pezzo.testo;
    }
    auto testo = ripulisciGrigio(unito);
    if (!testo.empty() && !cervello::Allucinazioni::soloSaluti(testo))
      frase = FraseProvvisoria{canale, D, std::move(testo), risultato.lingua ? risultato.lingua : L, F};
  } catch (const std::exception&) {
    // A grey phrase is a courtesy: its failures show nothing.
    frase.reset();
  }
  const TagliaTratti* dopo = tagliatore();
  // The live cut may have moved on during the request. If the open segment now starts elsewhere,
  // the phrase belongs to a past segment and is dropped.
  if (dopo && dopo->inizioCampioni() == s) {
    provvisorie_[id][canale] = Provvisoria{s, letto, frase};
    co_return frase;
  }
  togli();
  co_return std::nullopt;
}

// Opens a stream at the first segment with enough voice, then feeds it on every call, silence
// included, so that stream time keeps matching recorded samples. `inizio` is the sample where the
// stream's zero lies, and `letto` is how far it was fed.
Compito<std::optional<FraseProvvisoria>> TrascrittoreRiunione::aggiornaGrigio(Riunione riunione, Canale canale) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(coda_);
  auto motore = flusso_;
  if (!motore) co_return std::nullopt;
  const Uuid id = riunione.id;
  auto tagliatore = [this, &id, canale] { return voceDi(tagliatori_, id, canale); };
  const TagliaTratti* t = tagliatore();
  if (!t) co_return std::nullopt;
  const bool voce = t->voceSufficiente();
  std::int64_t sPrima = t->inizioCampioni();
  const Flusso* esistente = voceDi(flussi_, id, canale);
  if (!voce && !esistente) co_return std::nullopt;
  const Flusso f = esistente ? *esistente : Flusso{sPrima, sPrima};
  // The pointer leads into a map that may change during the waits below; from here on only the
  // copy is used.
  esistente = nullptr;
  const auto stato = riunione.linguaDelCanale(canale);
  // Unlike the service path, one unconfirmed detection is enough here, and the meeting's own
  // language is the last resort.
  const std::string L = stato.fissata ? *stato.fissata : stato.lingua ? *stato.lingua : riunione.codiceLingua();
  std::int64_t N = 0;
  try {
    N = archivio_->campioni(id, canale);
    std::vector<float> nuovi;
    if (f.letto < N) nuovi = archivio_->leggiCampioni(id, canale, f.letto, N);
    auto aggiunta = motore->aggiungi(std::move(nuovi), canale, L);
    co_await std::move(aggiunta);
  } catch (const fondamenta::Annullato&) {
    // Cancellation goes on to the caller and is not logged as an engine failure.
    throw;
  } catch (const std::exception&) {
    trascrittore::registro().errore("frase in grigio a flusso: {}",
                                    fondamenta::descrizioneDi(std::current_exception()));
    co_return std::nullopt;
  }
  // The position does not move back if the archive reports fewer samples than were already fed.
  const std::int64_t E = std::max(f.letto, N);
  // Stored only after the engine accepted the samples; after a failure an existing stream keeps
  // its former read position.
  flussi_[id][canale] = Flusso{f.inizio, E};
  if (!voce) co_return std::nullopt;
  // The segment may have closed while the engine was fed, so the phrase starts from the segment
  // open now.
  if (const TagliaTratti* dopo = tagliatore()) sPrima = dopo->inizioCampioni();
  const double r = trascrittore::ritardo(riunione, canale);
  if (canale == Canale::io && riunione.altriInSovrapposizione(std::nullopt, secondi(sPrima, r), secondi(E, r)))
    co_return std::nullopt;
  // The engine counts from the stream's start, without the channel delay. A stream begun at sample
  // 32000 and a segment at 80000 give 3 seconds.
  auto domanda = motore->testoDa(canale, secondi(sPrima - f.inizio, 0));
  auto [testo, fine] = co_await std::move(domanda);
  auto pulito = ripulisciGrigio(testo);
  if (pulito.empty() || cervello::Allucinazioni::soloSaluti(pulito)) co_return std::nullopt;
  // Both times return to meeting time. With the stream begun at sample 32000, an end at 5.5 stream
  // seconds becomes 7.5 plus the channel delay.
  co_return FraseProvvisoria{canale, secondi(sPrima, r), std::move(pulito), L, secondi(f.inizio, fine + r)};
}

Compito<void> TrascrittoreRiunione::chiudiFlusso(Uuid id) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(coda_);
  // A meeting that never had a stream leaves the engine alone. The entry goes before the wait, so
  // a second call meanwhile finds nothing to stop.
  if (flussi_.erase(id) == 0) co_return;
  if (auto motore = flusso_) {
    auto ferma = motore->fermaTutti();
    co_await std::move(ferma);
  }
}

}  // namespace nucleo
