// The changes the meeting page makes to a stored meeting: each one goes through
// the archive's queue, so it lands on the latest record even while a report is
// written or the transcriber works.
#include <mutex>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Registro.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"

namespace nucleo {

using fondamenta::Compito;
using fondamenta::Uuid;

namespace {
// Turns each edit of a meeting into a small closure and hands it to cambiaRiunione, which awaits
// the archive and reports a failed save as nullopt. The closures capture their arguments by value,
// because they run later and away from the coroutine that made them. Renames, voice changes and
// corrected lines then pass through ricaricaSeSincronizzata, which uploads the note again if it
// was uploaded before. Sharing and the note's link need the server id in the record, and their
// failures reach the user through errore_.
const fondamenta::Registro registroModificheRiunioni("riunioni");

// Errors of the program's own type give their descrizione(); other exceptions fall back to what().
std::string descrizioneDi(const std::exception& e) {
  if (auto* f = dynamic_cast<const fondamenta::Errore*>(&e)) return f->descrizione();
  return e.what();
}
}  // namespace

// Returns the saved record, or nullopt after logging the failure, so a failed save does not throw
// at the callers. fissaRiga and correggiRiga check the result because their next step depends on
// it.
Compito<std::optional<cervello::Riunione>> RiunioniApp::cambiaRiunione(Uuid id,
                                                                       std::function<void(Riunione&)> cambio) {
  auto io = shared_from_this();
  try {
    co_return co_await s_.archivio->aggiorna(id, std::move(cambio));
  } catch (const std::exception& e) {
    registroModificheRiunioni.errore("modifica della riunione non salvata: {}", descrizioneDi(e));
  }
  co_return std::nullopt;
}

Compito<void> RiunioniApp::rinomina(Uuid id, std::string titolo) {
  auto io = shared_from_this();
  const std::string pulito(fondamenta::testo::rifila(titolo));
  // A title with nothing left after rifila changes nothing: the old title and titoloFisso stay as
  // they were.
  if (pulito.empty()) co_return;
  ArchivioRiunioni::Cambio cambio = [pulito](Riunione& r) {
    r.titolo = pulito;
    r.titoloFisso = true;
  };
  co_await cambiaRiunione(id, cambio);
  co_await ricaricaSeSincronizzata(id);
}

Compito<void> RiunioniApp::impostaDettagli(Uuid id, std::optional<std::string> luogo,
                                           std::optional<std::string> azienda) {
  auto io = shared_from_this();
  ArchivioRiunioni::Cambio cambio = [luogo, azienda](Riunione& r) { r.impostaLuogoEAzienda(luogo, azienda); };
  co_await cambiaRiunione(id, cambio);
}

Compito<void> RiunioniApp::cambiaCondivisione(Uuid id, Riunione::Condivisione condivisione) {
  auto io = shared_from_this();
  ArchivioRiunioni::Cambio cambio = [condivisione](Riunione& r) { r.condivisione = condivisione; };
  co_await cambiaRiunione(id, cambio);
  // The record is read again for its server id. Without one the choice stays in the archive alone;
  // with one, a failure on the server is shown but the stored choice is not rolled back.
  auto r = co_await s_.archivio->riunione(id);
  if (!r || !r->idServer || !s_.condividiNota) co_return;
  try {
    co_await s_.condividiNota(*r->idServer, condivisione);
  } catch (const std::exception& e) {
    cambia(errore_, std::optional<std::string>(descrizioneDi(e)), "errore");
  }
}

Compito<void> RiunioniApp::linkNota(Uuid id, bool accendi) {
  auto io = shared_from_this();
  auto r = co_await s_.archivio->riunione(id);
  if (r && !r->idServer) {
    // caricaNota returns nothing and keeps upload failures to itself, so the record is read again:
    // an id that is still missing is the only sign that the upload did not happen.
    co_await caricaNota(id);
    r = co_await s_.archivio->riunione(id);
  }
  if (!r || !r->idServer || !s_.linkNota) {
    cambia(errore_,
           std::optional<std::string>(
               "Per il link la nota va sincronizzata: accedi e accendi «Sincronizza le note»."),
           "errore");
    co_return;
  }
  std::optional<std::string> link;
  try {
    link = co_await s_.linkNota(*r->idServer, accendi);
  } catch (const std::exception& e) {
    cambia(errore_, std::optional<std::string>(descrizioneDi(e)), "errore");
    co_return;
  }
  // An empty link is stored too, and replaces the one in the record; the clipboard is touched only
  // when there is a link.
  ArchivioRiunioni::Cambio cambio = [link](Riunione& m) { m.link = link; };
  co_await cambiaRiunione(id, cambio);
  if (link) copia(*link);
}

Compito<void> RiunioniApp::nominaVoce(Uuid id, int voce, std::string nome) {
  auto io = shared_from_this();
  ArchivioRiunioni::Cambio cambio = [voce, nome](Riunione& r) { r.nominaVoce(voce, nome); };
  co_await cambiaRiunione(id, cambio);
  co_await ricaricaSeSincronizzata(id);
}

Compito<void> RiunioniApp::nominaCanale(Uuid id, cervello::Canale canale, std::string nome) {
  auto io = shared_from_this();
  ArchivioRiunioni::Cambio cambio = [canale, nome](Riunione& r) { r.nominaCanale(canale, nome); };
  co_await cambiaRiunione(id, cambio);
  co_await ricaricaSeSincronizzata(id);
}

Compito<void> RiunioniApp::assegnaVoce(Uuid id, std::vector<int> indici, int voce, bool nuova) {
  auto io = shared_from_this();
  ArchivioRiunioni::Cambio cambio = [indici, voce, nuova](Riunione& r) {
    // With nuova set, voce is ignored and nullopt is passed: voce 2 gives 2 when nuova is false
    // and nullopt when it is true.
    r.assegnaVoce(indici, nuova ? std::nullopt : std::optional<int>(voce));
  };
  co_await cambiaRiunione(id, cambio);
  co_await ricaricaSeSincronizzata(id);
}

Compito<std::optional<cervello::Riunione::RigaFissata>> RiunioniApp::fissaRiga(Uuid id, std::vector<int> indici) {
  auto io = shared_from_this();
  // The change runs on the archive's queue: the record comes back through a box.
  struct Scatola {
    std::mutex m;
    std::optional<Riunione::RigaFissata> fissata;
  };
  auto scatola = std::make_shared<Scatola>();
  ArchivioRiunioni::Cambio cambio = [scatola, indici](Riunione& r) {
    auto f = r.fissaRiga(indici);
    std::lock_guard l(scatola->m);
    scatola->fissata = std::move(f);
  };
  auto salvata = co_await cambiaRiunione(id, cambio);
  // The box may already be filled when the save fails, so the saved record decides: the caller
  // never gets a RigaFissata for a change that was not stored.
  if (!salvata) co_return std::nullopt;
  std::lock_guard l(scatola->m);
  co_return scatola->fissata;
}

Compito<void> RiunioniApp::annullaRigaFissata(Uuid id, Riunione::RigaFissata fissata) {
  auto io = shared_from_this();
  ArchivioRiunioni::Cambio cambio = [fissata](Riunione& r) { r.annullaRigaFissata(fissata); };
  co_await cambiaRiunione(id, cambio);
}

Compito<void> RiunioniApp::correggiRiga(Uuid id, std::vector<int> indici, std::string testo) {
  auto io = shared_from_this();
  ArchivioRiunioni::Cambio cambio = [indici, testo](Riunione& r) { r.correggiRiga(indici, testo); };
  auto salvata = co_await cambiaRiunione(id, cambio);
  if (!salvata) co_return;
  // The new translation is awaited before the upload, so the note is sent after it. ritraduci is
  // called only while the meeting's translation is on.
  if (salvata->traduzione && salvata->traduzione->accesa && s_.ritraduci) co_await s_.ritraduci(id);
  co_await ricaricaSeSincronizzata(id);
}

Compito<bool> RiunioniApp::chiediAccessoCalendario() {
  auto io = shared_from_this();
  if (!io->s_.chiediCalendario) co_return false;
  auto chiesto = io->s_.chiediCalendario();
  co_return co_await std::move(chiesto);
}

std::optional<std::string> RiunioniApp::vociNonDisponibili() const {
  return s_.vociNonDisponibili ? s_.vociNonDisponibili() : std::nullopt;
}

// Voices already present block a new run unless they came from the live pass: voci set with
// vociDalVivo empty counts as final and gives false, while vociDalVivo true lets the run replace
// them. The meeting must also be in state riassunto or pronta, with its compressed audio on hand
// and a prevailing channel.
bool RiunioniApp::puoRiconoscereVoci(const Riunione& r) const {
  if (vociNonDisponibili()) return false;
  if (r.voci && !r.vociDalVivo.value_or(false)) return false;
  if (r.stato != Riunione::Stato::riassunto && r.stato != Riunione::Stato::pronta) return false;
  if (!s_.archivio->audioCompresso(r.id)) return false;
  return r.canalePrevalente().has_value();
}

Compito<void> RiunioniApp::riconosciVoci(Uuid id) {
  auto io = shared_from_this();
  if (!s_.riconosciVoci) co_return;
  // The meeting is marked busy before the first wait. An exception from the recognition leaves
  // riuscito false, so it takes the same path as a plain refusal and the mark is still removed
  // below.
  inLavorazione_.insert(id);
  notificaCambio("inLavorazione");
  bool riuscito = false;
  try {
    riuscito = co_await s_.riconosciVoci(id);
  } catch (const std::exception& e) {
    registroModificheRiunioni.errore("riconoscimento delle voci fallito: {}", descrizioneDi(e));
  }
  if (riuscito) {
    co_await ricaricaSeSincronizzata(id);
  } else {
    // Models that cannot be had are said as such: trying again soon would not help.
    auto motivo = vociNonDisponibili();
    cambia(errore_,
           motivo ? motivo
                  : std::optional<std::string>(
                        "Non sono riuscito a riconoscere le voci di questa riunione. Riprova fra poco."),
           "errore");
  }
  inLavorazione_.erase(id);
  notificaCambio("inLavorazione");
}

}  // namespace nucleo
