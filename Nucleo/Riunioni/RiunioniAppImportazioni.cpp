// Audio import: the queue of files, read one at a time into new meetings that
// are then processed like a recording, with their progress and cancelling.
#include <algorithm>
#include <filesystem>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Audio/LettoreAudio.hpp"
#include "Nucleo/Registrazione/ImportaAudio.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"

namespace nucleo {

using fondamenta::Compito;
using fondamenta::Uuid;
using Voce = CodaImportazioni::Voce;

namespace {
const fondamenta::Registro registroImportazioni("riunioni");
}  // namespace

bool RiunioniApp::puoImportare() {
  if (trascrittore_) return true;
  cambia(errore_,
         std::optional<std::string>(
             "Per importare un audio serve la voce di Velanto: preparala dal menu, «Prepara la voce…»."),
         "errore");
  return false;
}

void RiunioniApp::importa(const std::vector<std::filesystem::path>& file, std::optional<Uuid> cartella) {
  if (file.empty() || !puoImportare()) return;
  cambia(errore_, std::optional<std::string>{}, "errore");
  if (cartella && std::none_of(cartelle_.begin(), cartelle_.end(),
                               [&](const cervello::CartellaRiunioni& c) { return c.id == *cartella; }))
    cartella.reset();
  for (const auto& f : file) coda_.aggiungi(f, cartella, Uuid::casuale());
  notificaCambio("coda");
  // The speaker models get ready while the files are read.
  preparaVoci();
  avviaImportazioni();
}

void RiunioniApp::avviaImportazioni() {
  auto voce = coda_.avvia();
  if (!voce) return;
  notificaCambio("coda");
  lavoriImportazione_[voce->id] = fondamenta::avvia(
      fondamenta::principale(),
      [debole = weak_from_this(), voce = *voce]() -> Compito<void> { co_await eseguiImportazione(debole, voce); },
      "riunioni.importazione");
}

Compito<void> RiunioniApp::eseguiImportazione(std::weak_ptr<RiunioniApp> debole, Voce voce) {
  {
    auto io = debole.lock();
    if (!io) co_return;
    try {
      co_await io->importaVoce(voce);
    } catch (const fondamenta::Annullato&) {
      // Cancelled: the clean-up below still runs.
    }
  }
  auto io = debole.lock();
  if (!io) co_return;
  // The meeting made so far is on the entry, whatever point the work reached.
  std::optional<Uuid> riunione;
  if (const auto* v = io->coda_.voceConId(voce.id)) riunione = v->riunione;
  if (fondamenta::annullato()) {
    if (riunione) {
      // A job of its own: this one is cancelled.
      auto togli = fondamenta::avvia(
          fondamenta::principale(),
          [archivio = io->s_.archivio, id = *riunione]() -> Compito<void> {
            try {
              co_await archivio->elimina(id);
            } catch (const std::exception&) {
              // The meeting stays; the user can delete it.
            }
          },
          "riunioni.importazioneTolta");
      co_await togli.fine();
      if (io->ultimaImportata_ == riunione) io->cambia(io->ultimaImportata_, std::optional<Uuid>{}, "ultimaImportata");
    }
    registroImportazioni.notice("importazione annullata");
  }
  io->coda_.togli(voce.id);
  io->lavoriImportazione_.erase(voce.id);
  io->notificaCambio("coda");
  io->avviaImportazioni();
}

Compito<std::optional<Uuid>> RiunioniApp::importaVoce(Voce voce) {
  auto io = shared_from_this();
  std::optional<Uuid> id = voce.riunione;
  if (!id) {
    if (!voce.file) co_return std::nullopt;
    // A recording holds imports until it ends.
    while (importateFerme_)
      if (!co_await fondamenta::dormi(std::chrono::seconds(1))) co_return std::nullopt;
    const auto r = regolazioni();
    ImportaAudio::Opzioni opzioni;
    opzioni.lingua = r.lingua;
    opzioni.tieniAudio = !r.cancellaAudioRiunioni;
    opzioni.nomeIo = r.nomeIo;
    opzioni.cartella = voce.cartella;
    if (opzioni.cartella) {
      // A folder removed while the file waited: the meeting goes into none.
      const auto ora = co_await s_.archivio->cartelle();
      if (std::none_of(ora.begin(), ora.end(), [&](const cervello::CartellaRiunioni& c) { return c.id == voce.cartella; }))
        opzioni.cartella.reset();
    }
    opzioni.durataMassima = LettoreAudio::durataMassimaImport;
    std::optional<std::filesystem::path> radice;
    if (!s_.importazioni.empty()) radice = s_.importazioni;
    std::optional<ImportaAudio::Esito> esito;
    // Named, not temporaries of the awaited expression.
    // The reader's thread never holds the controller: its last reference must not go there.
    std::function<void(double)> avanzamento = [debole = weak_from_this(), v = voce.id](double frazione) {
      avanzamentoDi(debole, v, frazione);
    };
    try {
      auto lettura = ImportaAudio::leggi(*voce.file, s_.archivio, opzioni, radice,
                                         fondamenta::orologioParete().adesso(), std::move(avanzamento));
      esito = co_await std::move(lettura);
    } catch (const fondamenta::Annullato&) {
      co_return std::nullopt;
    } catch (const fondamenta::Errore& e) {
      cambia(errore_, std::optional<std::string>(e.descrizione()), "errore");
    } catch (const std::exception& e) {
      registroImportazioni.errore("importazione non riuscita: {}", e.what());
      cambia(errore_, std::optional<std::string>(fondamenta::descrizioneDi(std::current_exception())), "errore");
    }
    if (!esito) co_return std::nullopt;
    id = esito->riunione.id;
    coda_.letta(voce.id, *id);
    notificaCambio("coda");
    if (esito->picco < ImportaAudio::sogliaPicco) {
      ArchivioRiunioni::Cambio basso = [](Riunione& m) { m.nota = std::string(notaAudioBasso); };
      try {
        co_await s_.archivio->aggiorna(*id, basso);
      } catch (const std::exception&) {
        // Only a notice.
      }
    }
    co_await caricaElenco();
    cambia(ultimaImportata_, id, "ultimaImportata");
    registroImportazioni.notice("audio importato: {} s letti in {} s, picco {}", esito->riunione.durata,
                                esito->secondiLettura, esito->picco);
  }
  if (fondamenta::annullato()) co_return id;
  co_await completaRiunione(*id);
  ArchivioRiunioni::Cambio sentito = [](Riunione& m) {
    if (m.nota == notaAudioBasso && !m.segmenti.empty()) m.nota.reset();
  };
  try {
    co_await s_.archivio->aggiorna(*id, sentito);
  } catch (const std::exception&) {
    // The notice stays.
  }
  co_return id;
}

void RiunioniApp::avanzamentoImportazione(Uuid voce, double frazione) {
  avanzamentoDi(weak_from_this(), voce, frazione);
}

void RiunioniApp::avanzamentoDi(std::weak_ptr<RiunioniApp> debole, Uuid voce, double frazione) {
  // A plain main-executor job: the reader calls from its own thread.
  fondamenta::principale().accoda([debole = std::move(debole), voce, frazione] {
    auto io = debole.lock();
    if (!io) return;
    const auto* v = io->coda_.voceConId(voce);
    const auto prima = v ? v->percentuale() : std::nullopt;
    io->coda_.avanza(voce, frazione);
    // The views show whole percents: a change below one is not worth a notice.
    if (v && v->percentuale() != prima) io->notificaCambio("coda");
  });
}

Compito<void> RiunioniApp::annullaImportazione(Uuid voce) {
  auto io = shared_from_this();
  const auto esito = coda_.annulla(voce);
  switch (esito.caso) {
    case CodaImportazioni::Annullamento::Caso::nessuna:
      co_return;
    case CodaImportazioni::Annullamento::Caso::tolta:
      notificaCambio("coda");
      if (esito.riunione) {
        try {
          co_await s_.archivio->elimina(*esito.riunione);
        } catch (const std::exception&) {
          // The meeting stays; the user can delete it.
        }
      }
      co_return;
    case CodaImportazioni::Annullamento::Caso::daFermare: {
      auto it = lavoriImportazione_.find(voce);
      if (it == lavoriImportazione_.end()) co_return;
      auto lavoro = it->second;
      lavoro.annulla();
      co_await lavoro.fine();
      co_return;
    }
  }
}

}  // namespace nucleo
