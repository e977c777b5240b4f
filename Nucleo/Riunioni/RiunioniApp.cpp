// The controller's state and the recording lifecycle: start, pause, resume,
// notes, stop, stop at quit, discard and the duration limit.
#include "Nucleo/Riunioni/RiunioniApp.hpp"

#include <ctime>

#include <fmt/format.h>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Motori/LingueMotori.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"

namespace nucleo {

using fondamenta::Compito;
using fondamenta::Uuid;

namespace {
const fondamenta::Registro registroRiunioniApp("riunioni");

// Negative when `a` precedes `da`, which can happen because these are wall-clock times.
double secondiTra(RiunioniApp::Data da, RiunioniApp::Data a) { return std::chrono::duration<double>(a - da).count(); }
}  // namespace

// s_ is declared before riquadroChiuso_ in the class, so it is already filled when the second
// initialiser reads it.
RiunioniApp::RiunioniApp(Servizi servizi) : s_(std::move(servizi)), riquadroChiuso_(s_.riquadroChiuso) {}

// The choice is stored even when nothing records; the panel itself moves only during a recording,
// and avvia reads the choice at the next start.
void RiunioniApp::impostaRiquadroChiuso(bool chiuso) {
  if (s_.salvaRiquadroChiuso) s_.salvaRiquadroChiuso(chiuso);
  cambia(riquadroChiuso_, chiuso, "riquadroChiuso");
  if (!registrando_ || !s_.pannelli) return;
  if (chiuso)
    s_.pannelli->nascondiRegistratore();
  else
    s_.pannelli->mostraRegistratore();
}

// The constructor is private, which rules out make_shared, and the object must be owned by a
// shared_ptr because the coroutines call shared_from_this.
std::shared_ptr<RiunioniApp> RiunioniApp::crea(Servizi servizi) {
  return std::shared_ptr<RiunioniApp>(new RiunioniApp(std::move(servizi)));
}

RiunioniApp::Regolazioni RiunioniApp::regolazioni() const { return s_.regolazioni ? s_.regolazioni() : Regolazioni{}; }

// Started 100 s ago, with 20 s of finished pauses and a pause running for 30 s, this gives 100 -
// 20 - 30 = 50. The floor of 0 covers a wall clock set back during the recording.
double RiunioniApp::durataRegistrata(Data adesso) const {
  if (!inizio_) return 0;
  double d = secondiTra(*inizio_, adesso) - tempoInPausa_;
  if (inPausaDa_) d -= secondiTra(*inPausaDa_, adesso);
  return std::max(0.0, d);
}

// Can be empty even while recording, when elenco_ does not hold the new meeting yet; callers need
// a fallback.
std::optional<cervello::Riunione> RiunioniApp::riunioneInCorso() const {
  if (!registrando_) return std::nullopt;
  for (const auto& r : elenco_)
    if (r.id == *registrando_) return r;
  return std::nullopt;
}

std::string RiunioniApp::titoloPredefinito(const std::optional<std::string>& app, cervello::LinguaDettatura lingua,
                                           Data quando) {
  const std::time_t t = std::chrono::system_clock::to_time_t(quando);
  std::tm locale{};
  localtime_r(&t, &locale);
  // The words follow the meeting's language; the time is written as the user's
  // interface writes times (24-hour in Italian, AM/PM in English).
  std::string ora;
  if (fondamenta::Localizzazione::linguaDiSistema() == "en") {
    // Hours 0 and 12 both become 12, and 13 becomes 1, so 00:05 reads "12:05 AM" and 13:05 reads
    // "1:05 PM".
    const int h12 = locale.tm_hour % 12 == 0 ? 12 : locale.tm_hour % 12;
    ora = fmt::format("{}:{:02} {}", h12, locale.tm_min, locale.tm_hour < 12 ? "AM" : "PM");
  } else {
    ora = fmt::format("{:02}:{:02}", locale.tm_hour, locale.tm_min);
  }
  if (lingua == cervello::LinguaDettatura::en) return app ? *app + " meeting at " + ora : "Meeting at " + ora;
  return app ? "Riunione su " + *app + " delle " + ora : "Riunione delle " + ora;
}

std::string RiunioniApp::testoLinguaNonServita(cervello::LinguaDettatura lingua) {
  return "Il motore vocale installato non trascrive " + nomeLingua(lingua) +
         ": la riunione si registra senza trascrizione.";
}

// Judges the language set now, before a start; avvisoLinguaInCorso instead relies on what avvia
// found for the meeting in progress.
std::optional<std::string> RiunioniApp::avvisoLingua() const {
  const auto lingua = regolazioni().lingua;
  if (!s_.linguaServita || s_.linguaServita(lingua)) return std::nullopt;
  return "Il motore vocale installato non trascrive " + nomeLingua(lingua) +
         ": la riunione sarà registrata ma non trascritta qui.";
}

std::optional<std::string> RiunioniApp::avvisoLinguaInCorso() const {
  if (!registrando_ || !nonServite_.count(*registrando_)) return std::nullopt;
  const auto r = riunioneInCorso();
  return testoLinguaNonServita(r ? r->lingua : regolazioni().lingua);
}

// With no linguaServita service the language counts as served, so no notice appears.
bool RiunioniApp::trascrivibile(const Riunione& r) const { return !s_.linguaServita || s_.linguaServita(r.lingua); }

// ---- start, pause, resume ----

Compito<void> RiunioniApp::avvia(bool daChiamata, std::optional<std::string> app) {
  // Holds the controller alive across the awaits below; the other coroutines here open the same
  // way for the same reason.
  auto io = shared_from_this();
  if (registrando_) co_return;
  cambia(errore_, std::optional<std::string>{}, "errore");
  const auto r = regolazioni();
  const auto adesso = fondamenta::orologioParete().adesso();
  std::optional<EventoCalendario> evento;
  if (s_.eventoInCorso) {
    auto chiesto = s_.eventoInCorso(adesso);
    evento = co_await std::move(chiesto);
    // Another start got in while the calendar answered.
    if (registrando_) co_return;
  }
  // The caller's application name wins; the call detector's is used only when none was given.
  if (!app && rileva_.app) app = RilevaChiamate::nomeAppChiamata(rileva_.app);
  auto riunione = Riunione::registrata(
      Uuid::casuale(), evento ? evento->titolo : titoloPredefinito(app, r.lingua, adesso), adesso, r.lingua, app,
      evento ? evento->partecipanti : std::vector<cervello::Partecipante>{}, evento.has_value(),
      Riunione::Condivisione::privata, !r.cancellaAudioRiunioni, false);
  if (evento) riunione.eventoCalendario = evento->id;
  riunione.nomeIo = r.nomeIo;
  // Needs nomeIo, so the line above must come first.
  riunione.nomeAltri = Riunione::altroPartecipante(riunione.partecipanti, riunione.nomeIo);
  const bool servita = trascrivibile(riunione);
  if (!servita) riunione.nota = testoLinguaNonServita(r.lingua);
  // registrando_ is still empty here, so a recorder that fails to start leaves only errore_
  // changed and the user can try again.
  try {
    OpzioniRegistrazione opzioni{r.preferisciIntegrato, r.uidMicrofono};
    co_await s_.registratore->avvia(riunione, opzioni);
  } catch (const fondamenta::Errore& e) {
    cambia(errore_, std::optional<std::string>(e.descrizione()), "errore");
    co_return;
  } catch (const std::exception& e) {
    cambia(errore_, std::optional<std::string>(e.what()), "errore");
    co_return;
  }
  // Known before the recording is announced, so whoever hears it reads the notice.
  if (!servita) nonServite_.insert(riunione.id);
  cambia(registrando_, std::optional<Uuid>(riunione.id), "registrando");
  // Read again rather than reusing `adesso`, so the time the recorder took to start does not count
  // as recorded.
  cambia(inizio_, std::optional<Data>(fondamenta::orologioParete().adesso()), "inizio");
  cambia(inPausaDa_, std::optional<Data>{}, "inPausaDa");
  cambia(tempoInPausa_, 0.0, "tempoInPausa");
  cambia(daChiamata_, daChiamata, "daChiamata");
  registroRiunioniApp.notice("registrazione avviata{}", daChiamata ? " dalla proposta di chiamata" : "");
  if (!servita) {
    registroRiunioniApp.notice("lingua della riunione non servita dal motore: nessuna trascrizione");
    if (s_.avvisa) s_.avvisa(testoLinguaNonServita(r.lingua));
  }
  co_await trattieniImportate();
  if (s_.pannelli) {
    s_.pannelli->chiudiProposta();
    if (!riquadroChiuso_) s_.pannelli->mostraRegistratore();
  }
  preparaVoci();
  avviaGiri(riunione.id);
  scaricaGrigio();
  // Minutes to seconds: 120 gives 7200. The widening before the product keeps a large setting from
  // overflowing int.
  armaLimite(static_cast<double>(static_cast<std::int64_t>(r.durataMassimaRiunione) * 60));
}

Compito<void> RiunioniApp::pausa() {
  auto io = shared_from_this();
  if (!registrando_ || inPausaDa_) co_return;
  const bool inPausa = co_await s_.registratore->pausa();
  // The recorder refused the pause, so the state and the limit timer stay as they were.
  if (!inPausa) co_return;
  const auto adesso = fondamenta::orologioParete().adesso();
  cambia(inPausaDa_, std::optional<Data>(adesso), "inPausaDa");
  if (limite_) limite_->annulla();
  // With a limit of 120 minutes and 30 recorded, 7200 - 1800 leaves 5400 s. The pause began at
  // this same `adesso`, so it subtracts nothing. riprendi arms the timer with this remainder,
  // which keeps paused time out of the limit.
  restaPrimaDelLimite_ = static_cast<double>(regolazioni().durataMassimaRiunione) * 60 - durataRegistrata(adesso);
}

Compito<void> RiunioniApp::riprendi() {
  auto io = shared_from_this();
  if (!registrando_ || !inPausaDa_) co_return;
  co_await s_.registratore->riprendi();
  // A stop or discard may have cleared the pause during the await; going on would read an empty
  // optional and arm a timer for a finished recording.
  if (!inPausaDa_) co_return;
  // Uses the pause's start, so it has to run before that is cleared.
  cambia(tempoInPausa_, tempoInPausa_ + secondiTra(*inPausaDa_, fondamenta::orologioParete().adesso()),
         "tempoInPausa");
  cambia(inPausaDa_, std::optional<Data>{}, "inPausaDa");
  armaLimite(restaPrimaDelLimite_.value_or(static_cast<double>(regolazioni().durataMassimaRiunione) * 60));
  restaPrimaDelLimite_.reset();
}

// With nothing recording it ends in pausa(), which returns at once.
Compito<void> RiunioniApp::alternaPausa() {
  auto io = shared_from_this();
  if (inPausaDa_)
    co_await riprendi();
  else
    co_await pausa();
}

Compito<void> RiunioniApp::alternaRegistrazione() {
  auto io = shared_from_this();
  if (!registrando_)
    co_await avvia(false, std::nullopt);
  else
    co_await ferma();
}

Compito<void> RiunioniApp::aggiungiAppunto(std::string testo) {
  auto io = shared_from_this();
  if (!registrando_) co_return;
  // Copied before the first await, so the note goes to this meeting even if the recording ends
  // meanwhile.
  const auto id = *registrando_;
  const double da = co_await s_.registratore->secondi();
  const auto inizioTesto = testo.find_first_not_of(" \t\r\n");
  if (inizioTesto == std::string::npos) co_return;
  const auto fineTesto = testo.find_last_not_of(" \t\r\n");
  // For "  ciao \n" the first kept character is at 2 and the last at 5, so 4 characters are taken.
  cervello::Appunto appunto{Uuid::casuale(), da, testo.substr(inizioTesto, fineTesto - inizioTesto + 1)};
  try {
    // Captures the note by value, so the change does not depend on this coroutine's local.
    ArchivioRiunioni::Cambio aggiunta = [appunto](Riunione& r) {
      if (!r.appunti) r.appunti.emplace();
      r.appunti->push_back(appunto);
    };
    co_await s_.archivio->aggiorna(id, aggiunta);
  } catch (const std::exception&) {
    // A note that cannot be saved is dropped, as the recording goes on.
  }
}

// ---- stop ----

void RiunioniApp::azzera() {
  // Clears the recording's state and notifies only for fields that really change. Callers copy the
  // id first, since registrando_ is lost here, and cancel limite_ themselves.
  cambia(registrando_, std::optional<Uuid>{}, "registrando");
  cambia(inizio_, std::optional<Data>{}, "inizio");
  cambia(inPausaDa_, std::optional<Data>{}, "inPausaDa");
  cambia(tempoInPausa_, 0.0, "tempoInPausa");
  restaPrimaDelLimite_.reset();
  cambia(daChiamata_, false, "daChiamata");
  if (s_.pannelli) s_.pannelli->nascondiRegistratore();
}

// The stop shared by ferma and chiudi, without the processing that follows. registrando_ must be
// set, as it is read unchecked, and `fermata` must outlive the await: both callers keep it in
// their own frame.
Compito<void> RiunioniApp::fermaSenzaLavoro(std::optional<Uuid>& fermata) {
  auto io = shared_from_this();
  // Cancelled first, so the limit cannot ask for a second stop while the awaits below run.
  if (limite_) limite_->annulla();
  limite_.reset();
  const auto id = *registrando_;
  co_await chiudiSchermo(id);
  fermata = co_await s_.registratore->ferma();
  azzera();
  // Uses the copied id, because azzera has already emptied registrando_.
  if (linkDalVivo_.count(id)) co_await spegniLinkDalVivo(id);
}

Compito<void> RiunioniApp::ferma() {
  auto io = shared_from_this();
  if (!registrando_) co_return;
  std::optional<Uuid> fermata;
  co_await fermaSenzaLavoro(fermata);
  registroRiunioniApp.notice("registrazione fermata");
  // The recorder's panel has gone: the user is told where the meeting is now.
  if (fermata && s_.avvisa) s_.avvisa("Registrazione fermata: la trovi nel Rorurorad.");
  // Without an id from the recorder there is no meeting to process, so the imports held since the
  // start are released here instead.
  if (fermata)
    co_await completaRiunione(*fermata);
  else
    co_await riprendiImportate();
}

// Stops as ferma does but starts no processing and leaves the held imports alone, so quitting does
// not wait for that work.
Compito<void> RiunioniApp::chiudi() {
  auto io = shared_from_this();
  if (!registrando_) co_return;
  std::optional<Uuid> fermata;
  co_await fermaSenzaLavoro(fermata);
  registroRiunioniApp.notice("registrazione fermata all'uscita: la finisce il prossimo avvio");
}

Compito<void> RiunioniApp::scarta() {
  auto io = shared_from_this();
  if (!registrando_) co_return;
  const auto id = *registrando_;
  if (limite_) limite_->annulla();
  limite_.reset();
  co_await chiudiSchermo(id);
  // The recorder stops before the meeting is deleted below, so it is no longer recording into what
  // goes away. The id it returns is not needed.
  co_await s_.registratore->ferma();
  azzera();
  if (linkDalVivo_.count(id)) co_await spegniLinkDalVivo(id);
  try {
    co_await s_.archivio->elimina(id);
  } catch (const std::exception&) {
    // The meeting stays on disk; the recording is over all the same.
  }
  registroRiunioniApp.notice("registrazione scartata");
  // No processing follows a discard, so the imports are released directly.
  co_await riprendiImportate();
}

// Replaces any earlier timer, so one limit is armed at a time. The task holds a weak pointer and
// therefore does not keep the controller alive while it sleeps.
void RiunioniApp::armaLimite(double secondi) {
  if (limite_) limite_->annulla();
  limite_ = fondamenta::avvia(
      fondamenta::principale(),
      [debole = weak_from_this(), secondi]() -> Compito<void> {
        // A remainder of zero or less, as after the limit was lowered during a pause, still waits
        // 1 s before the stop.
        co_await fondamenta::dormi(fondamenta::daSecondi(std::max(1.0, secondi)));
        // Without this check a timer cancelled by a pause or a stop would go on to stop the
        // recording.
        if (fondamenta::annullato()) co_return;
        // The stop runs in a task of its own: it cancels this timer, and the
        // processing after it must not see that cancellation as its own.
        if (auto io = debole.lock())
          fondamenta::avvia(fondamenta::principale(), [io]() -> Compito<void> { co_await io->ferma(); }, "limite: ferma");
      },
      "limite riunione");
}

// ---- imports held while recording ----

Compito<void> RiunioniApp::trattieniImportate() {
  // Raises the flag before the await, and even with no transcriber, so riprendiImportate knows
  // there is a hold to lift.
  auto io = shared_from_this();
  cambia(importateFerme_, true, "importateFerme");
  if (trascrittore_) co_await trascrittore_->fermaImportate(true);
}

Compito<void> RiunioniApp::riprendiImportate() {
  auto io = shared_from_this();
  // Imports stay held while a recording runs or while any meeting is still in
  // trascrivendoDalVivo_; a call made too early does nothing.
  if (!importateFerme_ || registrando_ || !trascrivendoDalVivo_.empty()) co_return;
  if (trascrittore_) co_await trascrittore_->fermaImportate(false);
  // Lowered only after the transcriber has answered: if that call throws, the flag stays up and a
  // later call tries again.
  cambia(importateFerme_, false, "importateFerme");
}

}  // namespace nucleo
