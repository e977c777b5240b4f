/*
 * Finds who speaks in a recording and computes voice prints, using two diarizers: one for
 * meetings, one for single prints. Public calls first prepare the diarizer they need through
 * carica, then run their work in that diarizer's queue. carica also keeps the reason why voices
 * are missing, as a refusal or as a passing obstacle, and tells the listeners when the visible
 * reason changes. The mutex guards the diarizers and the two reasons. Coroutines hold a shared
 * pointer to the object, so it outlives their waits.
 */
#include "NucleoVoci/VociSonetrakit.hpp"

#include "NucleoVoci/DiarizzatoreIsolato.hpp"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Errore.hpp"
#include "Fondamenta/Percorsi.hpp"
#include "Piattaforma/MLCore/DomainError.hpp"
#include "Piattaforma/Rete/ErroreRete.hpp"
#include "Sonetrakit/Catalogue/ModelRegistry.hpp"
#include "Sonetrakit/Download/DownloadError.hpp"
#include "Sonetrakit/OfflineDiarization/OfflineDiarizerManager.hpp"

namespace nucleo {

using fondamenta::Compito;
using sonetrakit::OfflineDiarizationError;

namespace {

// Turns and spans shorter than this get no print: too little voice to compare.
constexpr double kDurataImpronta = 1.0;

// The four bundles in the folder, looked for in order, stopping at the first missing.
bool presenti(const std::filesystem::path& cartella) {
  for (const auto& f : VociSonetrakit::fileModelli()) {
    std::error_code e;
    if (!std::filesystem::exists(cartella / VociSonetrakit::kSottocartella / f, e)) return false;
  }
  return true;
}

// Both riconosci and vociDelCanale order the turns through here, and the prints are matched to
// them by position: the order must be the same in both. The stable sort keeps turns with equal
// starts in their given order.
std::vector<sonetrakit::TimedSpeakerSegment> inOrdine(const sonetrakit::DiarizationResult& r) {
  auto s = r.segments;
  std::stable_sort(s.begin(), s.end(),
                   [](const auto& a, const auto& b) { return a.startTimeSeconds < b.startTimeSeconds; });
  return s;
}

// The prints of the kept positions put back at their places.
std::vector<std::optional<std::vector<float>>> aiPosti(std::size_t quanti, const std::vector<std::size_t>& tenuti,
                                                       std::vector<std::vector<float>> stampe) {
  // With four places, kept positions 1 and 3 and prints A and B, the result is none, A, none, B.
  // If fewer prints come back than were asked for, the remaining places stay empty.
  std::vector<std::optional<std::vector<float>>> uscita(quanti);
  for (std::size_t i = 0; i < std::min(tenuti.size(), stampe.size()); ++i) uscita[tenuti[i]] = std::move(stampe[i]);
  return uscita;
}

// The bundles' folder as the user would type it.
std::string cartellaDetta(const std::filesystem::path& cartella) {
  std::string p = (cartella / VociSonetrakit::kSottocartella).lexically_normal().string();
  if (const char* casa = std::getenv("HOME"); casa && *casa) {
    const std::string c = std::filesystem::path(casa).lexically_normal().string();
    // The slash is part of the comparison, so a home of "/home/a" turns "/home/a/x" into "~/x" but
    // leaves "/home/ab/x" alone.
    if (p.rfind(c + "/", 0) == 0) p = "~" + p.substr(c.size());
  }
  return p;
}

// What the user can do when the models are not here.
std::string doveMetterli(const std::filesystem::path& cartella) {
  return "metti i quattro modelli per Linux in " + cartellaDetta(cartella) +
         ", o indica in REGISTRY_URL un mirror che li ha, e riapri Velanto.";
}

// The hub asked is the public one, not a mirror named by the environment.
bool hubPubblico() { return sonetrakit::ModelRegistry::baseURL() == sonetrakit::ModelRegistry::kDefaultBaseURL; }

// What the user is told when the platform refused the models, by the model
// layer's code found along the error's chain; none for any other failure.
std::optional<std::string> motivoRifiuto(std::exception_ptr e, const std::filesystem::path& cartella) {
  namespace mlcore = piattaforma::mlcore;
  // Each pass looks at one error and moves to its cause; the limit of 16 ends the walk even on a
  // chain that loops.
  for (int passo = 0; e && passo < 16; ++passo) {
    try {
      std::rethrow_exception(e);
    } catch (const mlcore::DomainError& d) {
      // Domain and code must both match, since the same number may mean something else in another
      // domain.
      if (d.domain() == mlcore::kDomain && d.code() == mlcore::unsupportedPlatform)
        return "Il riconoscimento delle voci non è disponibile su questo sistema: i modelli delle voci non "
               "esistono in una versione per Linux. Se li hai, " +
               doveMetterli(cartella);
      if (d.domain() == mlcore::kDomain && d.code() == mlcore::runtimeUnavailable)
        return "Il riconoscimento delle voci non è disponibile su questo sistema: manca il motore che esegue i "
               "modelli, che arriva con il servizio vocale di Velanto.";
      // Not one of the two refusals: go on with its cause. A null cause ends the loop and gives
      // none.
      e = d.underlying();
    } catch (...) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// Why a preparation that was not refused failed, told to the user: the hub not
// reached, a disk without room for the models, a download that went wrong, or
// the helper gone before it was ready. None when it was cancelled.
std::optional<std::string> motivoOstacolo(std::exception_ptr e, const std::filesystem::path& cartella) {
  // Starts from the helper's case, which is what remains when no known error is found along the
  // chain.
  enum class Caso { aiutante, scaricamento, rete, spazio } caso = Caso::aiutante;
  // Network and disk space are final and stop the walk. A failed download is not: a DownloadError
  // caused by an ErroreRete ends up as the network's case.
  for (int passo = 0; e && passo < 16 && caso != Caso::rete && caso != Caso::spazio; ++passo) {
    try {
      std::rethrow_exception(e);
    } catch (const fondamenta::Annullato&) {
      // A cancellation gives no message even when it is found under other errors.
      return std::nullopt;
    } catch (const piattaforma::ErroreRete& r) {
      if (r.tipo() == piattaforma::ErroreRete::Tipo::annullata) return std::nullopt;
      caso = Caso::rete;
    } catch (const sonetrakit::DownloadError& d) {
      using C = sonetrakit::DownloadError::Case;
      caso = d.kind() == C::networkDisabled ? Caso::rete
             : d.kind() == C::notEnoughSpace ? Caso::spazio
                                              : Caso::scaricamento;
      e = d.underlying();
    } catch (const piattaforma::mlcore::DomainError& d) {
      e = d.underlying();
    } catch (...) {
      // An unknown error stops the walk, and the case found so far is kept.
      e = nullptr;
    }
  }
  const std::string senza = ", e le riunioni restano senza le voci di chi parla. ";
  switch (caso) {
    case Caso::rete:
      // The public hub has these models for another platform only: the network
      // would not bring them, a mirror that has them may.
      if (hubPubblico())
        return "I modelli delle voci non sono su questo computer e il server dei modelli non si raggiunge" + senza +
               "Anche con la rete non arriverebbero: quel server li ha solo in una versione che Linux non esegue. "
               "Per riconoscere le voci " +
               doveMetterli(cartella);
      return "I modelli delle voci non sono su questo computer e il mirror indicato in REGISTRY_URL non si "
             "raggiunge" +
             senza + "Controlla l'indirizzo e la rete: Velanto riprova alla prossima riunione. Oppure metti i quattro "
             "modelli per Linux in " + cartellaDetta(cartella) + " e riapri Velanto.";
    case Caso::spazio:
      return "Non c'è abbastanza spazio libero sul disco per scaricare i modelli delle voci" + senza +
             "Libera un po' di spazio sul disco che contiene " + cartellaDetta(cartella) +
             ": Velanto riprova alla prossima riunione.";
    case Caso::scaricamento:
      return "Non sono riuscito a scaricare i modelli delle voci" + senza +
             "Velanto riprova alla prossima riunione; oppure " + doveMetterli(cartella);
    case Caso::aiutante: break;
  }
  return "Il programma che riconosce le voci si è chiuso prima di essere pronto" + senza +
         "Velanto riprova alla prossima riunione; se si chiude ancora, " + doveMetterli(cartella);
}

// Runs the clean-up once whichever way the job ends.
struct Pulizia {
  // As a local of a coroutine it lives across the waits and runs when the job returns or throws.
  // It must not be copied, or the action would run twice, and the action must not throw, because
  // it is called from a destructor.
  std::function<void()> azione;
  ~Pulizia() {
    if (azione) azione();
  }
};

}  // namespace

const std::vector<std::string>& VociSonetrakit::fileModelli() {
  static const std::vector<std::string> f{"Segmentation.mlmodelc", "FBank.mlmodelc", "Embedding.mlmodelc",
                                          "PldaRho.mlmodelc"};
  return f;
}

std::filesystem::path VociSonetrakit::cartellaPredefinita() {
  return fondamenta::Percorsi::datiApplicazione() / "modelli" / "voci";
}

bool VociSonetrakit::presentiIn(const std::filesystem::path& cartella) { return presenti(cartella); }

VociSonetrakit::Fabbrica VociSonetrakit::fabbricaPredefinita() {
  return DiarizzatoreIsolato::fabbrica(DiarizzatoreIsolato::aiutantePredefinito());
}

// Starts from the package's defaults and changes what is set here. Without a chosen threshold,
// clustering uses 0.6.
sonetrakit::OfflineDiarizerConfig VociSonetrakit::configurazione(std::optional<double> sogliaGruppi) {
  auto c = sonetrakit::OfflineDiarizerConfig::defaultValue();
  c.segmentation.stepRatio = 0.1;
  c.embedding.minSegmentDurationSeconds = 0.0;
  c.embedding.skipStrategy = sonetrakit::OfflineDiarizerConfig::EmbeddingSkipStrategy::none();
  c.clustering.threshold = sogliaGruppi.value_or(0.6);
  c.postProcessing.exclusiveSegments = true;
  return c;
}

std::shared_ptr<VociSonetrakit> VociSonetrakit::crea(std::filesystem::path cartella, std::optional<double> soglia,
                                                     Fabbrica fabbrica, Sorgenti sorgenti) {
  // The methods call shared_from_this(), which throws unless a shared_ptr owns the object, so
  // instances are made through here.
  return std::shared_ptr<VociSonetrakit>(
      new VociSonetrakit(std::move(cartella), soglia, std::move(fabbrica), std::move(sorgenti)));
}

VociSonetrakit::VociSonetrakit(std::filesystem::path cartella, std::optional<double> soglia, Fabbrica fabbrica,
                               Sorgenti sorgenti)
    : cartella_(std::move(cartella)),
      sogliaGruppi_(soglia),
      fabbrica_(std::move(fabbrica)),
      sorgenti_(std::move(sorgenti)) {}

bool VociSonetrakit::modelliPresenti() const { return presenti(cartella_); }

// Null until a preparation of that kind has succeeded. The returned copy stays usable even if
// carica puts another in its place.
std::shared_ptr<DiarizzatoreOffline> VociSonetrakit::diarizzatore(bool perRiunioni) const {
  std::lock_guard<std::mutex> l(m_);
  return perRiunioni ? riunioni_ : diarizzatoreImpronte_;
}

// The meetings' diarizer takes the chosen clustering threshold, the prints' one the default.
Compito<void> VociSonetrakit::carica(bool perRiunioni) {
  auto io = shared_from_this();
  // A fresh diarizer for each attempt, stored only if it succeeds: a failed attempt leaves the
  // earlier one in use.
  std::shared_ptr<DiarizzatoreOffline> d = fabbrica_(configurazione(perRiunioni ? sogliaGruppi_ : std::nullopt));
  // The error is held back so that the reasons are updated and the listeners told before the
  // caller sees it.
  std::exception_ptr errore;
  try {
    auto prepara = d->prepareModels(cartella_);
    co_await std::move(prepara);
  } catch (...) {
    errore = std::current_exception();
  }
  // A refusal names the reason, a success clears it; other failures (no network)
  // leave it, and are told until a preparation succeeds.
  std::optional<std::string> motivo = errore ? motivoRifiuto(errore, cartella_) : std::nullopt;
  // Looked for only when the failure is not a refusal. It stays empty for a cancellation, which
  // then changes neither reason.
  std::optional<std::string> ostacolo = errore && !motivo ? motivoOstacolo(errore, cartella_) : std::nullopt;
  bool cambiata = false;
  {
    std::lock_guard<std::mutex> l(m_);
    // The same choice that senzaVoci() makes. Comparing it before and after means that a repeated
    // failure with the same message does not notify again.
    const auto prima = nonDisponibile_ ? nonDisponibile_ : ostacolo_;
    // On success motivo is empty, so both reasons are cleared; on a refusal it replaces the old
    // one and the obstacle is dropped, being outdated.
    if (!errore || motivo) {
      nonDisponibile_ = std::move(motivo);
      ostacolo_.reset();
    } else if (ostacolo) {
      ostacolo_ = std::move(ostacolo);
    }
    cambiata = prima != (nonDisponibile_ ? nonDisponibile_ : ostacolo_);
    if (!errore) (perRiunioni ? riunioni_ : diarizzatoreImpronte_) = std::move(d);
  }
  // Sent after the lock is released: a listener that asks senzaVoci() straight away would
  // otherwise block on the same mutex.
  if (cambiata) disponibilita_.emetti();
  if (errore) std::rethrow_exception(errore);
}

// Refusals only. After a network failure this may be empty while senzaVoci() has a message.
std::optional<std::string> VociSonetrakit::nonDisponibile() const {
  std::lock_guard<std::mutex> l(m_);
  return nonDisponibile_;
}

// A refusal comes before an obstacle, since trying again would not remove it.
std::optional<std::string> VociSonetrakit::senzaVoci() const {
  std::lock_guard<std::mutex> l(m_);
  return nonDisponibile_ ? nonDisponibile_ : ostacolo_;
}

// The function receives no argument; it learns the new state by asking senzaVoci() or
// nonDisponibile().
fondamenta::Sottoscrizione VociSonetrakit::seguiDisponibilita(std::function<void()> f) {
  return disponibilita_.collega(std::move(f));
}

// With the bundles on disk it answers at once and prepares nothing. Otherwise it tries a
// preparation and reports only a refusal: a missing network gives none here.
Compito<std::optional<std::string>> VociSonetrakit::verifica() {
  auto io = shared_from_this();
  if (io->modelliPresenti()) co_return std::nullopt;
  try {
    auto pronta = io->prepara();
    co_await std::move(pronta);
  } catch (const std::exception&) {
    // The reason, when there is one, was kept by the preparation.
  }
  co_return io->nonDisponibile();
}

// Prepares the meetings' diarizer only; the one for single prints is prepared by impronta.
Compito<void> VociSonetrakit::prepara() {
  auto io = shared_from_this();
  auto una = preparaRiunioni_.esegui([io]() { return io->carica(true); });
  co_await std::move(una);
}

// Diarizes the recording, computes a print for each turn that is long enough, then joins both into
// the channel's voices. A failed preparation reaches the caller, because it is awaited outside the
// try below.
Compito<cervello::VociCanale> VociSonetrakit::riconosci(std::filesystem::path registrazione) {
  auto io = shared_from_this();
  auto pronta = io->prepara();
  co_await std::move(pronta);
  using Esito = std::pair<sonetrakit::DiarizationResult, std::vector<std::optional<std::vector<float>>>>;
  // A coroutine lambda's captures live in the lambda object and not in the coroutine's frame, so
  // lavoro stays a local until its result has been awaited.
  std::function<Compito<Esito>()> lavoro = [io, registrazione]() -> Compito<Esito> {
    auto d = io->diarizzatore(true);
    if (!d) throw OfflineDiarizationError(OfflineDiarizationError::Kind::modelNotLoaded, "riunioni");
    auto sorgente = io->sorgenti_(registrazione);
    // Set up right after the source is opened, so the clean-up runs even if diarization or the
    // prints throw.
    Pulizia pulizia{sorgente.pulisci};
    auto diarizza = d->diarize(sorgente.sorgente);
    auto risultato = co_await std::move(diarizza);
    const auto segmenti = inOrdine(risultato);
    std::vector<std::size_t> tenuti;
    std::vector<std::pair<double, double>> tratti;
    // Turns of 0 to 0.8, 0.8 to 3 and 3 to 4 seconds keep positions 1 and 2: exactly one second is
    // enough. tenuti remembers the places, because the prints come back without gaps.
    for (std::size_t i = 0; i < segmenti.size(); ++i)
      if (segmenti[i].endTimeSeconds - segmenti[i].startTimeSeconds >= 1.0f) {
        tenuti.push_back(i);
        tratti.emplace_back(segmenti[i].startTimeSeconds, segmenti[i].endTimeSeconds);
      }
    std::vector<std::vector<float>> stampe;
    // With no turn long enough, the diarizer is not asked for prints and each turn goes without
    // one.
    if (!tenuti.empty()) {
      auto calcola = d->embedSpans(sorgente.sorgente, std::move(tratti));
      stampe = co_await std::move(calcola);
    }
    auto perTurno = aiPosti(segmenti.size(), tenuti, std::move(stampe));
    co_return Esito{std::move(risultato), std::move(perTurno)};
  };
  try {
    auto fila = io->filaRiunioni_.esegui<Esito>(lavoro);
    auto esito = co_await std::move(fila);
    co_return vociDelCanale(esito.first, esito.second);
  } catch (const OfflineDiarizationError& e) {
    // A recording without speech is an ordinary result, an empty set of voices; other errors go on
    // to the caller.
    if (e.kind() != OfflineDiarizationError::Kind::noSpeechDetected) throw;
  }
  co_return cervello::VociCanale{};
}

Compito<std::optional<std::vector<float>>> VociSonetrakit::impronta(std::vector<float> campioni) {
  auto io = shared_from_this();
  // Does not start a download: without the bundles on disk there is simply no print. The sample
  // limit is one second at 16 kHz, so 15999 samples give none.
  if (!io->modelliPresenti() || campioni.size() < 16000) co_return std::nullopt;
  auto pronta = io->preparaImpronte_.esegui([io]() { return io->carica(false); });
  co_await std::move(pronta);
  // Mutable because the job moves the samples out of its own capture; it is therefore good for one
  // run.
  std::function<Compito<std::optional<std::vector<float>>>()> lavoro =
      [io, campioni = std::move(campioni)]() mutable -> Compito<std::optional<std::vector<float>>> {
    auto d = io->diarizzatore(false);
    if (!d) throw OfflineDiarizationError(OfflineDiarizationError::Kind::modelNotLoaded, "impronte");
    // Worked out before the samples are moved away on the next line: 24000 samples give 1.5
    // seconds.
    const double durata = static_cast<double>(campioni.size()) / 16000.0;
    auto sorgente = std::make_shared<const sonetrakit::ArrayAudioSampleSource>(std::move(campioni));
    // One span covering the whole clip, so at most the first print is of interest below.
    std::vector<std::pair<double, double>> tratto{{0.0, durata}};
    auto calcola = d->embedSpans(sorgente, std::move(tratto));
    auto stampe = co_await std::move(calcola);
    if (stampe.empty()) co_return std::nullopt;
    co_return std::move(stampe.front());
  };
  auto fila = io->filaImpronte_.esegui<std::optional<std::vector<float>>>(lavoro);
  co_return co_await std::move(fila);
}

Compito<std::vector<std::optional<std::vector<float>>>> VociSonetrakit::impronte(
    std::filesystem::path registrazione, std::vector<std::pair<double, double>> tratti) {
  // The result has one place for each span asked for, in the same order; spans that are too short
  // stay empty.
  auto io = shared_from_this();
  auto pronta = io->prepara();
  co_await std::move(pronta);
  using Stampe = std::vector<std::optional<std::vector<float>>>;
  // Uses the meetings' diarizer, and so goes through the same queue as riconosci.
  std::function<Compito<Stampe>()> lavoro = [io, registrazione, tratti]() -> Compito<Stampe> {
    auto d = io->diarizzatore(true);
    if (!d) throw OfflineDiarizationError(OfflineDiarizationError::Kind::modelNotLoaded, "riunioni");
    auto sorgente = io->sorgenti_(registrazione);
    Pulizia pulizia{sorgente.pulisci};
    std::vector<std::size_t> tenuti;
    std::vector<std::pair<double, double>> lunghi;
    // A span whose end comes before its start has a negative length and is left out here as well.
    for (std::size_t i = 0; i < tratti.size(); ++i)
      if (tratti[i].second - tratti[i].first >= kDurataImpronta) {
        tenuti.push_back(i);
        lunghi.push_back(tratti[i]);
      }
    std::vector<std::vector<float>> stampe;
    if (!tenuti.empty()) {
      auto calcola = d->embedSpans(sorgente.sorgente, std::move(lunghi));
      stampe = co_await std::move(calcola);
    }
    co_return aiPosti(tratti.size(), tenuti, std::move(stampe));
  };
  auto fila = io->filaRiunioni_.esegui<Stampe>(lavoro);
  co_return co_await std::move(fila);
}

cervello::VociCanale VociSonetrakit::vociDelCanale(const sonetrakit::DiarizationResult& risultato,
                                                   const std::vector<std::optional<std::vector<float>>>& perTurno) {
  cervello::VociCanale v;
  std::map<std::string, long long> indici;
  // Speakers are numbered by first appearance in time: turns of B, A, B get 0, 1, 0.
  for (const auto& s : inOrdine(risultato)) {
    // The size is read before the insertion, so a new speaker takes the next free number; a known
    // one keeps its own.
    auto [it, nuovo] = indici.try_emplace(s.speakerId, static_cast<long long>(indici.size()));
    v.turni.push_back({static_cast<double>(s.startTimeSeconds), static_cast<double>(s.endTimeSeconds), it->second});
  }
  // Database entries for speakers without a turn are dropped, because they have no number here.
  if (risultato.speakerDatabase)
    for (const auto& [chi, stampa] : *risultato.speakerDatabase)
      if (auto it = indici.find(chi); it != indici.end()) v.impronte[it->second] = stampa;
  // Position k means the k-th turn by start time, so perTurno must have been built in inOrdine's
  // order. A turn without a print gets no entry, and a shorter list leaves the last turns without
  // one.
  for (std::size_t k = 0; k < perTurno.size() && k < v.turni.size(); ++k)
    if (perTurno[k]) v.impronteTurni[static_cast<long long>(k)] = *perTurno[k];
  return v;
}

}  // namespace nucleo
