/*
 * Loads the team and its members from the account service, sends invitations and copies the
 * invitation link. carica and invia only start a task; caricaOra and inviaOra do the work as
 * coroutines. Since the view can be destroyed while a request is pending, they hold a QPointer to
 * it and check it after the reply before touching a member. Load failures go to errore_ and
 * invitation results to esito_, so the reload after sending leaves the send result in place.
 */
#include "Velanto/Impostazioni/VistaTeam.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QVariantMap>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Json.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Nucleo/Account/AccountApp.hpp"
#include "Velanto/Impostazioni/VistaAccount.hpp"
#include "Velanto/Ponte/Testo.hpp"

namespace velanto {

namespace {
using fondamenta::Json;



std::optional<VistaTeam::InfoTeam> leggiTeam(const nlohmann::json& d) {
  // A null reply means there is no team, which is a valid state and not an error; titolo then
  // falls back to the general word.
  if (d.is_null()) return std::nullopt;
  try {
    return VistaTeam::InfoTeam{Json::campo<std::string>(d, "nome"), Json::campo<std::int64_t>(d, "membri"),
                               Json::opzionale<std::string>(d, "linkInvito")};
  } catch (const fondamenta::Errore& e) {
    throw nucleo::ServizioAccount::nonLeggibile(e.descrizione());
  }
}

// The list is built apart, so one bad member rejects the whole reply and membri_ keeps its former
// content.
std::vector<VistaTeam::MembroTeam> leggiMembri(const nlohmann::json& d) {
  try {
    if (!d.is_array()) throw fondamenta::ErroreJson("Il valore JSON non è un elenco.");
    std::vector<VistaTeam::MembroTeam> r;
    for (const auto& m : d)
      r.push_back({Json::campo<std::string>(m, "id"), Json::campo<std::string>(m, "nome"),
                   Json::campo<std::string>(m, "cognome"), Json::campo<std::string>(m, "email"),
                   Json::campo<std::string>(m, "ruolo"), Json::campo<bool>(m, "sonoIo")});
    return r;
  } catch (const fondamenta::Errore& e) {
    throw nucleo::ServizioAccount::nonLeggibile(e.descrizione());
  }
}
}  // namespace

VistaTeam::VistaTeam(std::shared_ptr<nucleo::AccountApp> account, QObject* genitore)
    : QObject(genitore), account_(std::move(account)) {
  // Set before subscribing, so the first change is compared with the real state and starts a load
  // only if the sign-in has turned.
  eraCollegato_ = collegato();
  if (account_)
    cambi_ = account_->cambiato.collega([this](const std::string&) {
      emit cambiata();
      // The load follows the signed-in condition, not every change of state.
      if (collegato() != eraCollegato_) {
        eraCollegato_ = collegato();
        carica();
      }
    });
}

bool VistaTeam::collegato() const { return account_ && account_->collegato(); }
bool VistaTeam::admin() const { return collegato() && account_->identita() && account_->identita()->admin(); }
QString VistaTeam::titolo() const { return team_ ? q(team_->nome) : q(fondamenta::tr("Team")); }

QVariantList VistaTeam::membri() const {
  QVariantList l;
  for (const auto& m : membri_) {
    auto nome = m.nome + " " + m.cognome + (m.sonoIo ? fondamenta::tr(" (tu)") : "");
    l.push_back(QVariantMap{{"id", q(m.id)},
                            {"nome", q(nome)},
                            {"email", q(m.email)},
                            {"ruolo", VistaAccount::etichettaRuolo(m.ruolo)}});
  }
  return l;
}

std::vector<std::string> VistaTeam::indirizzi(const std::string& testo) {
  std::vector<std::string> r;
  std::string voce;
  auto chiudi = [&] {
    if (!voce.empty() && voce.find('@') != std::string::npos) r.push_back(voce);
    voce.clear();
  };
  for (char c : testo) {
    if (c == ',' || c == ';' || c == ' ' || c == '\n') chiudi();
    else voce += c;
  }
  // The last entry has no separator after it, so it is closed here. "a@, b ;c@" gives a@ and c@: b
  // has no "@", and the empty pieces between adjacent separators are dropped.
  chiudi();
  return r;
}

bool VistaTeam::puoInvitare(const QString& testo) {
  for (QChar c : testo)
    if (c != ' ' && c != '\t') return true;
  return false;
}

void VistaTeam::appari() {
  emit cambiata();
  carica();
}

void VistaTeam::carica() {
  QPointer<VistaTeam> io(this);
  fondamenta::avvia(
      fondamenta::principale(),
      [io]() -> fondamenta::Compito<> {
        if (!io) co_return;
        auto c = io->caricaOra();
        co_await std::move(c);
      },
      "team.carica");
}

fondamenta::Compito<void> VistaTeam::caricaOra() {
  if (!collegato()) co_return;
  // This copy of the shared pointer keeps the account alive during the requests even if the view,
  // and its account_, go away.
  auto account = account_;
  QPointer<VistaTeam> io(this);
  std::optional<std::string> errore;
  nlohmann::json dati;
  try {
    auto c = account->servizio().chiama("GET", "/v1/team", std::nullopt, true);
    dati = co_await std::move(c);
    if (!io) co_return;
    team_ = leggiTeam(dati);
    // Published before the members are asked for: if that second request fails, the new team shows
    // beside the members loaded earlier.
    emit cambiata();
    auto m = account->servizio().chiama("GET", "/v1/team/membri", std::nullopt, true);
    dati = co_await std::move(m);
    if (!io) co_return;
    membri_ = leggiMembri(dati);
    errore_.reset();
  } catch (const fondamenta::Annullato&) {
    throw;
  } catch (const std::exception& e) {
    // Kept in a local until the view is known to exist; writing errore_ here could touch a
    // destroyed object.
    errore = fondamenta::tr("Il team non si carica: ") + nucleo::descrizioneErrore(e);
  }
  if (!io) co_return;
  if (errore) errore_ = errore;
  emit cambiata();
}

void VistaTeam::invia(const QString& testo) {
  QPointer<VistaTeam> io(this);
  fondamenta::avvia(
      fondamenta::principale(),
      [io, t = testo.toStdString()]() -> fondamenta::Compito<> {
        if (!io) co_return;
        auto c = io->inviaOra(t);
        // The send is awaited first and `io` tested after, since the view may have gone meanwhile.
        // A false result leaves the text in the field.
        if (co_await std::move(c) && io) emit io->svuotaCampo();
      },
      "team.invia");
}

fondamenta::Compito<bool> VistaTeam::inviaOra(std::string testo) {
  auto elenco = indirizzi(testo);
  if (elenco.empty() || !account_) co_return false;
  auto account = account_;
  QPointer<VistaTeam> io(this);
  // Empty means the send failed, which differs from a reply listing nobody: that one is a success
  // reading "0 inviti mandati".
  std::optional<std::size_t> mandati;
  std::string errore;
  try {
    auto c = account->servizio().chiama("POST", "/v1/team/inviti",
                                        nlohmann::json{{"email", elenco}, {"ruolo", "membro"}}, true);
    auto d = co_await std::move(c);
    try {
      mandati = Json::campo<std::vector<std::string>>(d, "mandati").size();
      (void)Json::campo<std::vector<std::string>>(d, "giaNelTeam");
    } catch (const fondamenta::Errore& e) {
      throw nucleo::ServizioAccount::nonLeggibile(e.descrizione());
    }
  } catch (const fondamenta::Annullato&) {
    throw;
  } catch (const std::exception& e) {
    errore = nucleo::descrizioneErrore(e);
  }
  if (!io) co_return false;
  if (!mandati) {
    esito_ = {fondamenta::tr("Inviti non mandati: ") + errore, false};
    emit cambiata();
    co_return false;
  }
  esito_ = {std::to_string(*mandati) + fondamenta::tr(" inviti mandati"), true};
  emit cambiata();
  // The reload finishes before this returns true, so invia empties the field only after it.
  auto c = caricaOra();
  co_await std::move(c);
  co_return true;
}

void VistaTeam::copiaLink() {
  if (!team_ || !team_->linkInvito) return;
  if (auto* a = QGuiApplication::clipboard()) {
    a->clear();
    a->setText(q(*team_->linkInvito));
  }
  esito_ = {fondamenta::tr("Link copiato"), true};
  emit cambiata();
}

void VistaTeam::apriPortale() {
  if (account_) account_->apriSito("/app/team");
}

}  // namespace velanto
