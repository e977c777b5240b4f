// Live translation of a meeting from the controller's side: turning it on and
// off, its columns and the other participants' language, the proposal while a
// call in another language records, the grey phrases still to show, and the
// wait for the last sentences before the final work.
#include <algorithm>

#include "Cervello/Riunioni/Interlocutori.hpp"
#include "Cervello/Riunioni/Traduzione.hpp"
#include "Fondamenta/Asincrono.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "Nucleo/Riunioni/TraduttoreRiunione.hpp"

namespace nucleo {

using fondamenta::Compito;
using fondamenta::Uuid;

namespace {

// The model and the terms are functions called again for each batch, so a model that becomes
// available later is used without rebuilding the translator. An unset function counts as no model
// or as an empty term list. The lambdas hold their own copies and keep no reference to the
// services.
std::shared_ptr<TraduttoreRiunione> nuovoTraduttoreRiunioni(const RiunioniApp::Servizi& s) {
  auto cliente = s.clienteAI;
  auto termini = s.collegamenti.terminiTraduzione;
  return TraduttoreRiunione::crea(
      s.archivio, [cliente] { return cliente ? cliente() : nullptr; },
      [termini] { return termini ? termini() : std::vector<std::string>{}; },
      [] { return fondamenta::orologioParete().adesso(); });
}

// The corrected sentence lost its translations: one batch takes it again.
Compito<void> ritraduciRiunione(std::weak_ptr<TraduttoreRiunione> debole, Uuid id) {
  // A translator already destroyed turns the request into a no-op.
  auto t = debole.lock();
  if (t) co_await t->avvia(id);
}

}  // namespace

// A translator already supplied in the services is kept; otherwise one is made here. The
// retranslation callback holds it weakly, so the callback alone does not keep it alive.
void RiunioniApp::collegaTraduttore(Servizi& s) {
  if (!s.collegamenti.traduttore) s.collegamenti.traduttore = nuovoTraduttoreRiunioni(s);
  std::weak_ptr<TraduttoreRiunione> t = s.collegamenti.traduttore;
  s.ritraduci = [t](Uuid id) { return ritraduciRiunione(t, id); };
}

// Makes the translator on first use and stores it where collegaTraduttore looks too, so callers
// share one instance. Its retry counts and sentences in flight live in that instance and would be
// lost with a second one.
std::shared_ptr<TraduttoreRiunione> RiunioniApp::traduttore() {
  if (!s_.collegamenti.traduttore) s_.collegamenti.traduttore = nuovoTraduttoreRiunioni(s_);
  return s_.collegamenti.traduttore;
}

// Cases are tried in order: a code containing "tetto" anywhere, then an exact match with
// nessunModello, and whatever is left gets the text that promises a retry.
std::string RiunioniApp::testoErroreTraduzione(const std::string& codice) {
  if (codice.find("tetto") != std::string::npos) return "Traduzione ferma: il credito AI del mese è finito.";
  if (codice == TraduttoreRiunione::nessunModello)
    return "La traduzione dal vivo non è disponibile: serve l'AI di Velanto o una chiave AI (Impostazioni › "
           "Formattazione).";
  return "La traduzione non risponde: riprovo fra poco.";
}

void RiunioniApp::impostaErroreTraduzione(std::optional<std::string> testo) {
  cambia(erroreTraduzione_, std::move(testo), "erroreTraduzione");
}

// Without a language model the window says at once that nothing will be
// translated, before any sentence is waiting: no other translator exists here.
void RiunioniApp::mostraErroreTraduzione(const Uuid& id) {
  // An error stored by the translator wins over the check for a model. With neither, the empty
  // value clears the text shown before.
  auto codice = traduttore()->erroreDi(id);
  if (!codice && !(s_.clienteAI && s_.clienteAI())) codice = TraduttoreRiunione::nessunModello;
  impostaErroreTraduzione(codice ? std::optional<std::string>(testoErroreTraduzione(*codice)) : std::nullopt);
}

// Opens the translation for the chosen meeting, or for the one recording when none is given;
// without either, or when the archive has no such meeting, nothing changes. Columns are settled
// and stored first, then the list is reloaded, the window shown and the first batch started.
Compito<void> RiunioniApp::apriTraduzione(std::optional<Uuid> scelta) {
  // Holds the controller alive across the suspensions below.
  auto io = shared_from_this();
  const auto quale = scelta ? scelta : registrando_;
  if (!quale) co_return;
  const auto id = *quale;
  auto letta = s_.archivio->riunione(id);
  auto riunione = co_await std::move(letta);
  if (!riunione) co_return;
  // Marks the meeting as already proposed, so propostaTraduzione stays silent for it from here on.
  proposte_.insert(id);
  if (s_.pannelli) s_.pannelli->chiudiProposta();
  const auto r = regolazioni();
  const auto mia = r.linguaMia;
  const auto presunta = r.linguaMiaPresunta;
  std::vector<std::string> colonne;
  // A meeting that already has a translation keeps its columns; the initial choice is made only
  // the first time.
  if (riunione->traduzione) {
    colonne = riunione->traduzione->colonne;
  } else {
    // A language fixed for the other participants comes before the detected one. If it equals the
    // user's own it is dropped: with both "it", colonneIniziali receives no other language and
    // works from the user's language and the bridge language, if one is set.
    const auto altri = riunione->linguaDelCanale(cervello::Canale::altri);
    auto altra = altri.fissata ? altri.fissata : altri.lingua;
    if (altra == mia) altra.reset();
    const auto ponte = r.linguaPonte.empty() ? std::nullopt : std::optional<std::string>(r.linguaPonte);
    colonne = cervello::Traduzione::colonneIniziali(altra, mia, ponte);
  }
  ArchivioRiunioni::Cambio accendi = [colonne, mia, presunta](Riunione& m) {
    m.accendiTraduzione(colonne, mia, presunta);
  };
  try {
    co_await s_.archivio->aggiorna(id, accendi);
  } catch (const std::exception&) {
    // The window opens all the same; the next change saves.
  }
  co_await caricaElenco();
  if (s_.collegamenti.mostraTraduzione) s_.collegamenti.mostraTraduzione(id);
  auto t = traduttore();
  // This waits only for the batch to be scheduled, not translated. The status read next therefore
  // shows a missing model at once, while a failure of this batch appears at a later reading.
  co_await t->avvia(id);
  mostraErroreTraduzione(id);
}

Compito<void> RiunioniApp::impostaTraduzione(Uuid id, std::vector<std::string> colonne) {
  auto io = shared_from_this();
  // An empty list is refused before anything is marked or stored, so it cannot be used to turn the
  // translation off; spegniTraduzione does that.
  if (colonne.empty()) co_return;
  colonneAMano_.insert(id);
  const auto r = regolazioni();
  ArchivioRiunioni::Cambio accendi = [colonne, mia = r.linguaMia, presunta = r.linguaMiaPresunta](Riunione& m) {
    m.accendiTraduzione(colonne, mia, presunta);
  };
  try {
    co_await s_.archivio->aggiorna(id, accendi);
  } catch (const std::exception&) {
    // Ignored: the translator reads what is stored.
  }
  auto t = traduttore();
  // The new columns are stored before this call because avvia reads the meeting from the archive
  // again to find what lacks a translation.
  co_await t->avvia(id);
  mostraErroreTraduzione(id);
}

Compito<void> RiunioniApp::spegniTraduzione(Uuid id) {
  auto io = shared_from_this();
  ArchivioRiunioni::Cambio spegni = [](Riunione& m) { m.spegniTraduzione(); };
  try {
    co_await s_.archivio->aggiorna(id, spegni);
  } catch (const std::exception&) {
    // The translator forgets the meeting all the same.
  }
  // Forgetting comes after the archive's turn, so bookkeeping added while the change was being
  // stored goes too.
  traduttore()->dimentica(id);
  impostaErroreTraduzione(std::nullopt);
}

Compito<void> RiunioniApp::impostaLinguaCanale(Uuid id, std::optional<std::string> lingua) {
  auto io = shared_from_this();
  ArchivioRiunioni::Cambio fissa = [lingua](Riunione& m) { m.fissaLingua(cervello::Canale::altri, lingua); };
  try {
    co_await s_.archivio->aggiorna(id, fissa);
  } catch (const std::exception&) {
    // Ignored: the detection goes on from what is stored.
  }
}

// Keeps the provisional phrases that the transcript has not reached. A phrase is covered when a
// row of the same channel starts no earlier than 0.5 before it: for a phrase at 12.0, a row at
// 11.6 or at 40 covers it, one at 11.4 does not.
std::vector<RiunioniApp::Provvisoria> RiunioniApp::provvisorieDaMostrare(const Riunione& r) const {
  auto it = provvisorie_.find(r.id);
  if (it == provvisorie_.end()) return {};
  const auto righe = r.righeTrascrizione();
  std::vector<Provvisoria> fuori;
  for (const auto& f : it->second) {
    const bool coperta = std::any_of(righe.begin(), righe.end(), [&f](const cervello::RigaTrascrizione& riga) {
      return riga.segmento.canale == f.canale && riga.segmento.da >= f.da - 0.5;
    });
    if (!coperta) fuori.push_back(f);
  }
  return fuori;
}

void RiunioniApp::propostaTraduzione(const Riunione& r, const std::string& lingua) {
  if (proposte_.count(r.id) || !regolazioni().proponiTraduzione || !s_.pannelli) return;
  // A language refused here leaves the meeting unmarked, so a later call can still propose.
  if (!r.linguaDegliAltri(lingua)) return;
  // Marked before the answer arrives: one proposal per meeting, whether it is accepted, declined
  // or ignored.
  proposte_.insert(r.id);
  // The panel may answer after the controller is gone, hence the weak pointer. Opening is a
  // coroutine and this callback is not, so it is started as a separate job on the main executor.
  s_.pannelli->mostraPropostaTraduzione([debole = weak_from_this(), id = r.id](bool accettata) {
    auto io = debole.lock();
    if (!io) return;
    if (io->s_.pannelli) io->s_.pannelli->chiudiProposta();
    if (!accettata) return;
    fondamenta::avvia(
        fondamenta::principale(), [io, id]() -> Compito<void> { co_await io->apriTraduzione(id); },
        "apri traduzione");
  });
}

// Makes at most ten passes, each starting up to one batch and waiting for the jobs known so far.
// The meeting is read again every time because the jobs write their results to the archive. It
// ends early when the translation is off or no sentence is left, and may return with sentences
// still untranslated.
Compito<void> RiunioniApp::attendiTraduzioni(Uuid id) {
  auto io = shared_from_this();
  for (int passata = 0; passata < 10; ++passata) {
    auto letta = s_.archivio->riunione(id);
    auto riunione = co_await std::move(letta);
    if (!riunione || !riunione->traduzione || !riunione->traduzione->accesa ||
        cervello::Traduzione::frasi(*riunione).empty())
      co_return;
    auto t = traduttore();
    const int avviate = co_await t->avvia(id);
    // Nothing could start, for instance during a back-off or without a model. The pause keeps the
    // ten passes from running out in an instant.
    if (avviate == 0) co_await fondamenta::dormi(std::chrono::seconds(1));
    co_await t->attendiLavori();
  }
}

}  // namespace nucleo
