// The controller's loops and long work: the archive follow, the call check every
// 3 s, the three live loops of a recording, the processing after a stop and the
// recovery of half-done meetings at launch.
#include <algorithm>
#include <filesystem>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Registrazione/ImportaAudio.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"

namespace nucleo {

using fondamenta::Compito;
using fondamenta::Uuid;

namespace {
// Runs the controller's background work on the main executor: following the archive, watching for
// calls, transcribing live and finishing meetings. The long-lived loops hold only a weak reference
// and take a strong one for a single step, so they don't keep the controller alive while they
// sleep or wait for a change. The live loops are tied to one meeting id and end once registrando()
// no longer matches it. Both a normal stop and the recovery at launch lead to completaRiunione,
// which takes a meeting through transcription, translations, report and upload.
const fondamenta::Registro registroGiriRiunioni("riunioni");

// Whether a live loop still belongs to the recording it was started for; the
// strong reference is taken by the caller for one step only.
bool giroVivo(const std::shared_ptr<RiunioniApp>& io, const Uuid& id) {
  // The caller's temporary strong reference lasts only for the loop condition, so it is gone
  // before the body starts to sleep.
  return io && !fondamenta::annullato() && io->registrando() == id;
}
}  // namespace

// ---- launch ----

void RiunioniApp::preparaTrascrittore(std::shared_ptr<Trascrive> trascrittore) {
  // The transcriber is set before the tasks start, because riprendiRiunioni looks at it to decide
  // whether to transcribe and whether to queue interrupted imports again.
  trascrittore_ = std::move(trascrittore);
  auto debole = weak_from_this();
  giri_.clear();
  giri_.push_back(fondamenta::avvia(
      fondamenta::principale(), [debole]() -> Compito<void> { co_await seguiArchivio(debole); }, "segui archivio"));
  giri_.push_back(fondamenta::avvia(
      fondamenta::principale(),
      [debole]() -> Compito<void> {
        if (auto io = debole.lock()) co_await io->riprendiRiunioni();
      },
      "riprendi riunioni"));
  giri_.push_back(fondamenta::avvia(
      fondamenta::principale(), [debole]() -> Compito<void> { co_await battitoChiamate(debole); }, "chiamate"));
}

Compito<void> RiunioniApp::caricaElenco() {
  auto io = shared_from_this();
  // Each change of a stopped meeting's transcription is announced: the list is
  // copied and compared only when the archive changed since the last read.
  auto letto = co_await s_.archivio->tutteDopo(revisioneElenco_);
  revisioneElenco_ = letto.revisione;
  // Empty when nothing has changed since revisioneElenco_; the list is then left alone, but the
  // folders are still reloaded.
  if (letto.riunioni) {
    if (*letto.riunioni != elenco_) {
      // After the swap letto holds the old list; when the two were equal it still holds the fresh
      // copy. Either way the block below releases the one that isn't needed.
      std::swap(elenco_, *letto.riunioni);
      notificaCambio("elenco");
    }
    // The list left over can hold every transcript: released away from the main loop.
    fondamenta::sfondo().accoda(
        [vecchio = std::make_shared<std::vector<Riunione>>(std::move(*letto.riunioni))]() mutable { vecchio.reset(); });
  }
  co_await caricaCartelle();
}

Compito<void> RiunioniApp::seguiArchivio(std::weak_ptr<RiunioniApp> debole) {
  // The subscription is taken before the first load, so a change made during that load can still
  // come through the flow. The strong reference ends with the lambda, and the loop then waits on
  // the flow alone.
  auto flusso = [&]() -> std::optional<fondamenta::Flusso<Uuid>> {
    if (auto io = debole.lock()) return io->s_.archivio->osserva();
    return std::nullopt;
  }();
  if (!flusso) co_return;
  if (auto io = debole.lock()) co_await io->caricaElenco();
  while (auto cambio = co_await flusso->prossimo()) {
    if (auto io = debole.lock()) co_await io->caricaElenco();
  }
}

Compito<void> RiunioniApp::battitoChiamate(std::weak_ptr<RiunioniApp> debole) {
  while (!fondamenta::annullato()) {
    // The strong reference ends with this if, before the three-second sleep. An empty reading is
    // skipped rather than passed on as "no processes", which could look like the end of a call.
    if (auto io = debole.lock(); io && io->s_.processiAudio) {
      auto processi = co_await io->s_.processiAudio();
      if (processi) io->controllaChiamata(*processi, fondamenta::orologioParete().adesso());
    }
    co_await fondamenta::dormi(std::chrono::seconds(3));
  }
}

void RiunioniApp::controllaChiamata(const std::vector<ProcessoCheSuona>& processi, Data adesso) {
  // The detector is fed before any setting is checked, so it keeps following calls while proposals
  // are off or a recording is running.
  const auto evento = rileva_.aggiorna(processi, s_.mioPid, adesso);
  if (!evento) return;
  registroGiriRiunioni.notice("chiamata {}", evento->tipo == RilevaChiamate::Evento::Tipo::iniziata ? "iniziata" : "finita");
  const auto r = regolazioni();
  if (evento->tipo == RilevaChiamate::Evento::Tipo::finita) {
    if (s_.pannelli) s_.pannelli->chiudiProposta();
    // Only a recording that came from a call is stopped with it; one started by hand goes on after
    // the call ends. The stop runs as its own task because this method isn't a coroutine and can't
    // wait for it.
    if (registrando_ && daChiamata_ && r.fermaAFineChiamata)
      fondamenta::avvia(
          fondamenta::principale(), [io = shared_from_this()]() -> Compito<void> { co_await io->ferma(); },
          "fine chiamata");
    return;
  }
  if (registrando_ || !r.rilevaChiamate || r.sospesa || !s_.pannelli) return;
  s_.pannelli->mostraProposta(RilevaChiamate::nomeAppChiamata(evento->bundleID),
                              [debole = weak_from_this()](bool accettata) {
                                // The answer may come long after the proposal was shown, so the
                                // panel's callback holds the controller weakly. The proposal is
                                // closed before the answer is examined, which covers both yes and
                                // no.
                                auto io = debole.lock();
                                if (!io) return;
                                if (io->s_.pannelli) io->s_.pannelli->chiudiProposta();
                                if (!accettata) return;
                                fondamenta::avvia(
                                    fondamenta::principale(),
                                    [io]() -> Compito<void> { co_await io->avvia(true, std::nullopt); },
                                    "avvia da chiamata");
                              });
}

// ---- live loops ----

void RiunioniApp::avviaGiri(Uuid id) {
  // The three loops run side by side for the same meeting and stop by themselves, each testing
  // giroVivo at the start of a turn.
  auto debole = weak_from_this();
  giri_.push_back(fondamenta::avvia(
      fondamenta::principale(), [debole, id]() -> Compito<void> { co_await giroTrascrizione(debole, id); },
      "giro trascrizione"));
  giri_.push_back(fondamenta::avvia(
      fondamenta::principale(), [debole, id]() -> Compito<void> { co_await giroPassata(debole, id); },
      "giro passata"));
  giri_.push_back(fondamenta::avvia(
      fondamenta::principale(), [debole, id]() -> Compito<void> { co_await giroGrigio(debole, id); }, "giro grigio"));
}

Compito<void> RiunioniApp::giroTrascrizione(std::weak_ptr<RiunioniApp> debole, Uuid id) {
  while (giroVivo(debole.lock(), id)) {
    co_await fondamenta::dormi(std::chrono::milliseconds(150));
    // Copies the transcriber's shared pointer out and lets the controller go, so a long
    // transcription doesn't hold it. A meeting in nonServite_ only skips the turn: the loop keeps
    // running and resumes if the id leaves that set.
    auto trascrittore = [&]() -> std::shared_ptr<Trascrive> {
      auto io = debole.lock();
      if (!io || io->registrando() != id || io->nonServite_.count(id)) return nullptr;
      return io->trascrittore_;
    }();
    if (!trascrittore) continue;
    try {
      co_await trascrittore->trascrivi(id);
    } catch (const std::exception&) {
      // The next turn tries again.
    }
    // Runs after a failed turn too, so the view still gets whatever the archive already has.
    if (auto io = debole.lock()) co_await io->aggiornaDalVivo(id);
  }
}

Compito<void> RiunioniApp::giroPassata(std::weak_ptr<RiunioniApp> debole, Uuid id) {
  while (giroVivo(debole.lock(), id)) {
    co_await fondamenta::dormi(std::chrono::seconds(2));
    auto trascrittore = [&]() -> std::shared_ptr<Trascrive> {
      auto io = debole.lock();
      if (!io || io->nonServite_.count(id)) return nullptr;
      return io->trascrittore_;
    }();
    if (!trascrittore) continue;
    int rifatti = 0;
    try {
      rifatti = co_await trascrittore->passataDefinitiva(id, 1, false);
    } catch (const std::exception&) {
      // The closing pass after the stop handles what is left.
    }
    // The view is refreshed only when the pass redid something; otherwise there is nothing new to
    // show.
    if (rifatti > 0)
      if (auto io = debole.lock()) co_await io->aggiornaDalVivo(id);
  }
}

void RiunioniApp::impostaProvvisorie(const Uuid& id, std::vector<Provvisoria> frasi) {
  auto it = provvisorie_.find(id);
  // An empty list removes the entry instead of storing it, so the map holds only meetings with
  // phrases to show. Clearing twice or setting the same phrases again returns early, without a
  // notice.
  if (frasi.empty()) {
    if (it == provvisorie_.end()) return;
    provvisorie_.erase(it);
  } else {
    if (it != provvisorie_.end() && it->second == frasi) return;
    provvisorie_[id] = std::move(frasi);
  }
  notificaCambio("provvisorie");
}

Compito<void> RiunioniApp::giroGrigio(std::weak_ptr<RiunioniApp> debole, Uuid id) {
  // Clears the phrases from view first, then closes the recogniser's stream. Capturing by
  // reference is sound because each call is awaited while this coroutine's locals still exist.
  auto chiudi = [&]() -> Compito<void> {
    auto io = debole.lock();
    if (!io) co_return;
    io->impostaProvvisorie(id, {});
    if (auto t = io->trascrittore_) co_await t->chiudiFlusso(id);
  };
  while (giroVivo(debole.lock(), id)) {
    bool pronto = false;
    if (auto io = debole.lock(); io && io->trascrittore_) {
      auto t = io->trascrittore_;
      io.reset();
      pronto = co_await t->grigioPronto();
    }
    // A turn comes every 200 ms when the recogniser is ready and every 500 ms when it isn't.
    co_await fondamenta::dormi(pronto ? std::chrono::milliseconds(200) : std::chrono::milliseconds(500));
    auto io = debole.lock();
    if (!io) break;
    // During a dictation the turn is skipped without closing anything: the phrases already shown
    // stay, and the stream can go on afterwards.
    if (pronto && io->regolazioni().dettaturaInCorso) continue;
    // Grey phrases are wanted only with live translation on: no streaming
    // recogniser serves them here otherwise.
    bool voluti = false;
    for (const auto& r : io->elenco_)
      if (r.id == id) voluti = r.traduzione && r.traduzione->accesa;
    if (io->nonServite_.count(id)) voluti = false;
    if (voluti && io->trascrittore_) {
      auto t = io->trascrittore_;
      // Lets the controller go before the recogniser works; the result is delivered below only if
      // the controller still exists.
      io.reset();
      auto frasi = co_await t->avanza(id);
      if (auto ancora = debole.lock()) ancora->impostaProvvisorie(id, std::move(frasi));
    } else {
      io.reset();
      co_await chiudi();
    }
  }
  // Runs whichever way the loop ended. If the controller is gone, chiudi finds nothing to lock and
  // returns.
  co_await chiudi();
}

// ---- after a stop ----

Compito<void> RiunioniApp::completaRiunione(Uuid id) {
  auto io = shared_from_this();
  // While the id is in this set togliRiunione refuses to move the meeting, so its files stay in
  // place during the work.
  inLavorazione_.insert(id);
  notificaCambio("inLavorazione");
  auto riunione = co_await s_.archivio->riunione(id);
  // Imports don't hold back other imports; only a meeting recorded here does, for as long as its
  // transcription lasts.
  const bool dalVivo = riunione && !riunione->importata();
  if (dalVivo) {
    trascrivendoDalVivo_.insert(id);
    co_await trattieniImportate();
  }
  if (riunione && !trascrivibile(*riunione)) {
    // Transcribing with a model that does not know the language writes
    // nonsense: the meeting keeps its audio and says why it has no transcript.
    nonServite_.erase(id);
    const auto nota = testoLinguaNonServita(riunione->lingua);
    ArchivioRiunioni::Cambio senzaTrascrizione = [nota](Riunione& r) {
      // Marking it ready here also means that the later test for riassunto fails, so no report is
      // asked for a meeting without a transcript.
      r.stato = Riunione::Stato::pronta;
      r.nota = nota;
    };
    co_await s_.archivio->aggiorna(id, senzaTrascrizione);
    co_await s_.archivio->comprimiAudio(id);
  } else if (trascrittore_) {
    auto t = trascrittore_;
    co_await t->trascriviConRiprova(id, 20, std::chrono::seconds(15));
  }
  // The waiting imports are released as soon as the transcription is over, before the translations
  // and the report, which may take much longer.
  if (dalVivo) {
    trascrivendoDalVivo_.erase(id);
    co_await riprendiImportate();
  }
  // A cancelled run clears its mark and skips the later steps. The archive keeps the state reached
  // so far, from which riprendiRiunioni can pick the meeting up at the next launch.
  if (fondamenta::annullato()) {
    inLavorazione_.erase(id);
    notificaCambio("inLavorazione");
    co_return;
  }
  co_await attendiTraduzioni(id);
  const auto r = regolazioni();
  // Read again because the transcription has changed the record since the first copy; the report
  // depends on the new state.
  auto dopo = co_await s_.archivio->riunione(id);
  if (dopo && dopo->stato == Riunione::Stato::riassunto) co_await creaRapporto(id);
  if (r.sincronizzaNote) co_await caricaNota(id);
  // Started as a separate task, so the meeting leaves inLavorazione_ without waiting for the
  // diagram. A creaSchema supplied in s_ takes the place of the controller's own.
  if (r.schemaAutomatico)
    fondamenta::avvia(
        fondamenta::principale(),
        [io, id]() -> Compito<void> {
          if (io->s_.creaSchema)
            co_await io->s_.creaSchema(id);
          else
            co_await io->creaSchema(id);
        },
        "schema");
  inLavorazione_.erase(id);
  notificaCambio("inLavorazione");
}

// ---- recovery at launch ----

Compito<void> RiunioniApp::riprendiRiunioni() {
  auto io = shared_from_this();
  // Two running copies would otherwise process the same half-done meetings, so this one leaves
  // them all alone.
  if (s_.altreIstanze && s_.altreIstanze()) {
    registroGiriRiunioni.notice("un'altra Velanto è aperta: le riunioni a metà le riprende lei");
    co_return;
  }
  if (!s_.importazioni.empty()) {
    if (const int tolte = ImportaAudio::togliRimaste(s_.importazioni); tolte > 0)
      registroGiriRiunioni.notice("tolte {} letture di file rimaste a metà", tolte);
  }
  const auto tutte = co_await s_.archivio->tutte();
  std::vector<Riunione> importate;
  for (const auto& r : tutte) {
    // Only imports stopped during transcription are set aside for the queue; one that already
    // reached riassunto goes through the switch like a recording.
    if (r.importata() && r.stato == Riunione::Stato::trascrizione) {
      importate.push_back(r);
      continue;
    }
    switch (r.stato) {
      case Riunione::Stato::registrazione: {
        registroGiriRiunioni.notice("riunione rimasta in registrazione: la chiudo e la finisco");
        std::int64_t campioni = 0;
        // The longest channel sets the length, since one may have stopped before another. With
        // 40,000 and 24,000 samples at, say, 16,000 a second, the duration is 2.5 s.
        for (auto c : cervello::tuttiCanali) campioni = std::max(campioni, s_.archivio->campioni(r.id, c));
        const double durata = static_cast<double>(campioni) / Riunione::campioniAlSecondo;
        try {
          ArchivioRiunioni::Cambio chiusa = [durata](Riunione& m) {
            m.stato = Riunione::Stato::trascrizione;
            m.durata = durata;
          };
          co_await s_.archivio->aggiorna(r.id, chiusa);
        } catch (const std::exception&) {
          // Processed all the same.
        }
        // A screen start cut short by the end leaves a movie without a frame.
        if (registrando_ != r.id) co_await s_.archivio->togliFilmatiVuoti(r.id);
        // Awaited inside the loop, so the recovered meetings are finished one after another rather
        // than all at once.
        co_await completaRiunione(r.id);
        break;
      }
      case Riunione::Stato::trascrizione:
      case Riunione::Stato::riassunto:
        co_await completaRiunione(r.id);
        break;
      case Riunione::Stato::pronta:
        // A finished meeting without a sync date hasn't had its note uploaded yet, so the upload
        // is tried again here.
        if (regolazioni().sincronizzaNote && !r.sincronizzataIl) co_await caricaNota(r.id);
        break;
    }
  }
  // Imports cut short go back to the queue, oldest first; without the transcriber they wait.
  if (trascrittore_ && !importate.empty()) {
    std::stable_sort(importate.begin(), importate.end(),
                     [](const Riunione& a, const Riunione& b) { return a.inizio < b.inizio; });
    bool accodate = false;
    // accoda stands to the left of || so that it runs for each import; the other way round, the
    // first success would keep the rest out of the queue.
    for (const auto& r : importate) accodate = coda_.accoda(r, Uuid::casuale()).has_value() || accodate;
    if (accodate) notificaCambio("coda");
    avviaImportazioni();
  }
  // Compression left undone comes last, after the interrupted meetings have been completed, and
  // handles one meeting at a time.
  const auto daComprimere = co_await s_.archivio->daComprimere();
  for (const auto& id : daComprimere) co_await s_.archivio->comprimiAudio(id);
}

}  // namespace nucleo
