/*
 * Drives the editor and the two lists of the templates sheet, writing personal templates to their
 * file and sending team changes to the server. Lists are read back from their files after a change
 * instead of being patched in memory, so they show what was really stored. Work that waits on the
 * network runs as tasks kept in compiti_, started through avvia. Such a task can outlive the
 * sheet, so it holds a weak copy of vivo_ and checks it after waiting, before touching any member.
 * Nearly every change is announced by the one signal cambiata.
 */
#include "Velanto/ModelliRapporto/VistaModelliPersonali.hpp"

#include "Velanto/Hub/TogliCondiviso.hpp"

#include <algorithm>

#include "Cervello/Formattazione/DescrizioneErrore.hpp"
#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/FileAtomico.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Fondamenta/Uuid.hpp"
#include "Nucleo/Account/ErroreAccount.hpp"
#include "Nucleo/Riunioni/ModelliRiassunto.hpp"
#include "Velanto/Cestino/CestinoApp.hpp"
#include "Velanto/Impostazioni/Impostazioni.hpp"

namespace velanto {

namespace {

QString qsModelli(const std::string& s) { return QString::fromStdString(s); }

std::string rifilatoModelli(const QString& s, fondamenta::testo::Insieme insieme) {
  return std::string(fondamenta::testo::rifila(s.toStdString(), insieme));
}

}  // namespace

VistaModelliPersonali::VistaModelliPersonali(Collaboratori c, QObject* genitore)
    : QObject(genitore), c_(std::move(c)) {
  // The starting snapshot, so that aggiornaAccount stays silent until the sign-in or the role
  // really differs from what the sheet opened with.
  accountVisto_ = {collegato(), c_.ruolo ? c_.ruolo() : std::nullopt};
}

void VistaModelliPersonali::aggiornaAccount() {
  std::pair<bool, std::optional<std::string>> ora{collegato(), c_.ruolo ? c_.ruolo() : std::nullopt};
  if (ora == accountVisto_) return;
  accountVisto_ = std::move(ora);
  emit cambiata();
}

VistaModelliPersonali::~VistaModelliPersonali() {
  *vivo_ = false;
  // The flag is already false here, so a task that resumes during or after the cancelling sees
  // that the sheet is gone.
  for (auto& m : compiti_) m.annulla();
}

void VistaModelliPersonali::impostaScheda(int s) {
  // Setting the current tab again returns here and keeps the draft.
  if (s == scheda_) return;
  scheda_ = s;
  svuota();  // switching tab discards what the editor holds
  emit cambiata();
}

void VistaModelliPersonali::impostaNome(const QString& t) {
  if (t == nome_) return;
  nome_ = t;
  emit cambiata();
}

void VistaModelliPersonali::impostaIstruzioni(const QString& t) {
  if (t == istruzioni_) return;
  istruzioni_ = t;
  emit cambiata();
}

bool VistaModelliPersonali::puoSalvare() const {
  using fondamenta::testo::Insieme;
  if (rifilatoModelli(nome_, Insieme::spazi).empty()) return false;
  if (rifilatoModelli(istruzioni_, Insieme::spaziEACapo).empty()) return false;
  // Tab 1 is the team's, and adding there needs the account; the personal tab works signed out.
  return scheda_ != 1 || collegato();
}

QVariantList VistaModelliPersonali::miei() const {
  QVariantList l;
  for (const auto& m : miei_)
    l.push_back(QVariantMap{{"id", qsModelli(m.id)}, {"nome", qsModelli(m.nome)}, {"istruzioni", qsModelli(m.istruzioni)}});
  return l;
}

QVariantList VistaModelliPersonali::team() const {
  // Without a known role only one's own templates can go.
  const auto ruolo = c_.ruolo ? c_.ruolo() : std::nullopt;
  // With role "admin" every row can be removed; with another role, or none, only the rows marked
  // as one's own.
  const bool admin = ruolo && *ruolo == "admin";
  QVariantList l;
  for (const auto& m : team_)
    l.push_back(QVariantMap{{"id", qsModelli(m.id)},
                            {"nome", qsModelli(m.nome)},
                            {"istruzioni", qsModelli(m.istruzioni)},
                            {"puoTogliere", m.mio || admin}});
  return l;
}

void VistaModelliPersonali::leggiMiei() { miei_ = nucleo::ModelliRiassunto::caricaModelliPersonali(c_.filePersonali); }

void VistaModelliPersonali::avvia(std::function<fondamenta::Compito<>()> f, const char* nome) {
  // Finished handles are dropped before the new one is added, so the list stays short and its last
  // element is the task ultimoCompito returns.
  std::erase_if(compiti_, [](const auto& m) { return m.finito(); });
  compiti_.push_back(fondamenta::avvia(
      fondamenta::principale(),
      [f = std::move(f)]() -> fondamenta::Compito<> {
        auto c = f();
        co_await std::move(c);
      },
      nome));
}

// Emits twice: first with the personal list, then with the team's. Signed out it skips the
// download and reads the cached team file directly.
fondamenta::Compito<void> VistaModelliPersonali::caricaOra() {
  // Copied into the coroutine before any wait, because vivo_ itself cannot be reached once the
  // sheet is destroyed.
  std::weak_ptr<bool> vivo = vivo_;
  // The personal list shows before any download is awaited.
  leggiMiei();
  emit cambiata();
  if (collegato() && c_.scaricaCondivisi) {
    try {
      auto s = c_.scaricaCondivisi();
      co_await std::move(s);
    } catch (...) {
      // The previous cache stays in use.
    }
    // The download may resume on another thread, after success or failure alike. Members and
    // signals belong to the main thread, so the switch comes first and the check for a living
    // sheet follows it there.
    co_await fondamenta::passaA(fondamenta::principale());
    if (auto l = vivo.lock(); !l || !*l) co_return;
  }
  std::optional<std::string> dati;
  try {
    dati = fondamenta::FileAtomico::leggiSePresente(c_.fileTeam);
  } catch (const std::exception&) {
    dati.reset();
  }
  // The list is replaced whole, so iterators into team_ do not survive a reload.
  team_ = cervello::Condivisi::decodificaModelli(dati);
  emit cambiata();
}

void VistaModelliPersonali::carica() {
  std::weak_ptr<bool> vivo = vivo_;
  avvia(
      [this, vivo]() -> fondamenta::Compito<> {
        // The task may get its first turn after the sheet is gone, so the check comes before the
        // first use of this.
        if (auto l = vivo.lock(); !l || !*l) co_return;
        auto c = caricaOra();
        co_await std::move(c);
      },
      "modelli.carica");
}

void VistaModelliPersonali::svuota() {
  nome_.clear();
  istruzioni_.clear();
  // Ends the editing too: the next save on the personal tab adds a template instead of changing
  // one.
  inModifica_.reset();
  errore_.clear();
  emit cambiata();
}

void VistaModelliPersonali::salva() {
  using fondamenta::testo::Insieme;
  auto n = rifilatoModelli(nome_, Insieme::spaziEACapo);
  auto i = rifilatoModelli(istruzioni_, Insieme::spaziEACapo);
  if (scheda_ == 1) {
    std::weak_ptr<bool> vivo = vivo_;
    // The trimmed texts are copied into the task, so typing during the request does not alter what
    // is sent. The editor is emptied by aggiungiAlTeam, and only once the server has accepted.
    avvia(
        [this, vivo, n, i]() -> fondamenta::Compito<> {
          if (auto l = vivo.lock(); !l || !*l) co_return;
          auto c = aggiungiAlTeam(n, i);
          co_await std::move(c);
        },
        "modelli.aggiungi");
    return;
  }
  // Changes go into a copy, so when the write fails the shown list and the draft stay as they were
  // and the user can try again.
  auto nuovi = miei_;
  // An edit keeps the id and the position: with a, b, c listed and b in edit, only the name and
  // instructions of b change.
  auto it = inModifica_ ? std::find_if(nuovi.begin(), nuovi.end(), [&](const auto& m) { return m.id == *inModifica_; })
                        : nuovi.end();
  if (it != nuovi.end()) {
    it->nome = n;
    it->istruzioni = i;
  } else {
    // A new template, or the one in edit was removed meanwhile.
    nuovi.push_back({fondamenta::Uuid::casuale().testo(), n, i});
  }
  try {
    nucleo::ModelliRiassunto::salvaModelliPersonali(nuovi, c_.filePersonali);
  } catch (const std::exception& e) {
    errore_ = qsModelli(fondamenta::tr("Non salvato: ") + cervello::DescrizioneErrore::descrivi(e));
    emit cambiata();
    return;
  }
  // svuota sends the signal that also announces the list just read.
  leggiMiei();
  svuota();
}

// Replaces whatever the editor held; an unknown id leaves it untouched. Nothing is written until
// salva finds the template again by the id kept here.
void VistaModelliPersonali::modifica(const QString& id) {
  auto it = std::find_if(miei_.begin(), miei_.end(), [&](const auto& m) { return qsModelli(m.id) == id; });
  if (it == miei_.end()) return;
  nome_ = qsModelli(it->nome);
  istruzioni_ = qsModelli(it->istruzioni);
  inModifica_ = it->id;
  emit cambiata();
}

void VistaModelliPersonali::togli(const QString& id) {
  auto it = std::find_if(miei_.begin(), miei_.end(), [&](const auto& m) { return qsModelli(m.id) == id; });
  if (it == miei_.end()) return;
  if (!c_.cestino || !c_.cestino->mettiModelloPersonale(*it)) return;  // the trash refused: nothing goes
  // Copied because leggiMiei replaces miei_ and leaves the iterator dangling, while the id is
  // still needed for the setting below.
  const auto tolto = it->id;
  auto rimasti = miei_;
  std::erase_if(rimasti, [&](const auto& m) { return m.id == tolto; });
  try {
    nucleo::ModelliRiassunto::salvaModelliPersonali(rimasti, c_.filePersonali);
  } catch (const std::exception&) {
    // Shown by the list read back.
  }
  leggiMiei();
  if (c_.impostazioni) {
    const auto& attuale = c_.impostazioni->valore("modelloRiassunto");
    // The setting names a personal template with a prefix: removing id "42" matches "personale:42"
    // and puts the automatic template back, so the default does not point to a template that was
    // taken away.
    if (attuale.is_string() && attuale.get<std::string>() == "personale:" + tolto)
      c_.impostazioni->assegna("modelloRiassunto", nucleo::ModelliRiassunto::idAutomatico);
  }
  emit cambiata();
}

fondamenta::Compito<void> VistaModelliPersonali::aggiungiAlTeam(std::string nome, std::string istruzioni) {
  std::weak_ptr<bool> vivo = vivo_;
  // The failure is carried out of the handler, because C++ does not allow co_await inside a catch
  // block and the message must be set on the main thread.
  std::exception_ptr errore;
  try {
    if (!c_.chiamata) throw nucleo::ErroreAccount::nonCollegato();
    auto c = c_.chiamata("POST", "/v1/condivisi/modelli",
                         nlohmann::json{{"nome", std::move(nome)}, {"istruzioni", std::move(istruzioni)}});
    auto dati = co_await std::move(c);
    // An answer without a string id counts as a failure even though the call itself succeeded, so
    // the draft is kept and the error shown.
    if (!dati.is_object() || !dati.contains("id") || !dati["id"].is_string())
      throw nucleo::ErroreAccount::server(200, "risposta",
                                         "risposta non leggibile: manca l'identificativo del modello creato");
  } catch (...) {
    errore = std::current_exception();
  }
  co_await fondamenta::passaA(fondamenta::principale());
  if (auto l = vivo.lock(); !l || !*l) co_return;
  if (errore) {
    errore_ = qsModelli(fondamenta::tr("Non aggiunto al team: ") + cervello::DescrizioneErrore::descrivi(errore));
    emit cambiata();
    co_return;
  }
  // Clears errore_ as well, which is how copiaAlTeam tells success from failure. The reload then
  // brings the new template into the team list.
  svuota();
  auto c = caricaOra();
  co_await std::move(c);
}

void VistaModelliPersonali::copiaAlTeam(const QString& id) {
  auto it = std::find_if(miei_.begin(), miei_.end(), [&](const auto& m) { return qsModelli(m.id) == id; });
  if (it == miei_.end()) return;
  std::weak_ptr<bool> vivo = vivo_;
  // Name and instructions are copied now, since a reload of miei_ would invalidate the iterator
  // before the task runs.
  avvia(
      [this, vivo, n = it->nome, i = it->istruzioni]() -> fondamenta::Compito<> {
        if (auto l = vivo.lock(); !l || !*l) co_return;
        auto c = aggiungiAlTeam(n, i);
        co_await std::move(c);
        // Checked again because the sheet may have closed during the request. The team's tab opens
        // only when no error is left; after a failure the current tab stays, with its message.
        if (auto l = vivo.lock(); !l || !*l) co_return;
        if (errore_.isEmpty()) impostaScheda(1);
      },
      "modelli.copia");
}

void VistaModelliPersonali::togliDalTeam(const QString& id) {
  auto it = std::find_if(team_.begin(), team_.end(), [&](const auto& m) { return qsModelli(m.id) == id; });
  if (it == team_.end()) return;
  if (!c_.cestino || !c_.cestino->mettiModelloTeam(*it)) return;  // no copy kept: nothing reaches the server
  std::weak_ptr<bool> vivo = vivo_;
  // The path is built now, while the iterator into team_ is valid. The reload is passed along as a
  // callback, so the list comes back through caricaOra like after an add.
  avvia(
      [this, vivo, percorso = "/v1/condivisi/modelli/" + it->id] {
        return togliDalServerERicarica(c_.chiamata, percorso, vivo, [this] { return caricaOra(); });
      },
      "modelli.toglidalteam");
}

}  // namespace velanto
