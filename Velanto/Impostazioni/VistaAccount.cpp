/*
 * Presents the account model to the settings page and turns the page's actions into tasks or a
 * browser launch. The getters copy nothing: each call reads the model again, and the constructor's
 * subscription raises cambiata so that the page does so after a change. A missing account is a
 * valid state, read as signed out, with the actions doing nothing. Only the address of a page that
 * failed to open is kept here.
 */
#include "Velanto/Impostazioni/VistaAccount.hpp"

#include <QPointer>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Account/AccountApp.hpp"
#include "Nucleo/Motori/TestiVoceDelMac.hpp"
#include "Velanto/Ponte/Testo.hpp"

namespace velanto {
namespace {
const fondamenta::Registro registroVistaAccount("account");
}  // namespace


VistaAccount::VistaAccount(std::shared_ptr<nucleo::AccountApp> account, nucleo::VoceDelMac voce, QObject* genitore)
    : QObject(genitore), account_(std::move(account)), voce_(voce) {
  if (account_) cambi_ = account_->cambiato.collega([this](const std::string&) { emit cambiata(); });
}

QString VistaAccount::stato() const { return account_ ? q(account_->stato().nome()) : QStringLiteral("scollegato"); }
QString VistaAccount::messaggio() const { return account_ ? q(account_->stato().messaggio) : QString(); }
bool VistaAccount::collegato() const { return account_ && account_->collegato(); }
// The identity getters dereference identita() only after this check, which also covers a null
// account because collegato() comes first.
bool VistaAccount::identitaNota() const { return collegato() && account_->identita().has_value(); }
QString VistaAccount::email() const { return identitaNota() ? q(account_->identita()->email) : QString(); }
QString VistaAccount::team() const { return identitaNota() ? q(account_->identita()->team) : QString(); }
// An unknown identity passes an empty role, so the label then reads "Membro".
QString VistaAccount::ruolo() const { return etichettaRuolo(identitaNota() ? account_->identita()->ruolo : ""); }
QString VistaAccount::notaVoce() const { return q(nucleo::notaPrivacy(voce_)); }

QString VistaAccount::etichettaRuolo(const std::string& ruolo) {
  return q(ruolo == "admin" ? fondamenta::tr("Admin") : fondamenta::tr("Membro"));
}

void VistaAccount::accedi() {
  if (!account_) return;
  fondamenta::avvia(
      fondamenta::principale(),
      [a = account_]() -> fondamenta::Compito<> {
        auto c = a->accedi();
        co_await std::move(c);
      },
      "account.accedi");
}

void VistaAccount::esci() {
  if (!account_) return;
  fondamenta::avvia(
      fondamenta::principale(),
      [a = account_]() -> fondamenta::Compito<> {
        auto c = a->esci();
        co_await std::move(c);
      },
      "account.esci");
}

// A page that opens nothing must not pass in silence: logged, and its address
// shown for the user to open by hand, as the hub does.
void VistaAccount::apriSito(const QString& percorso) {
  if (!account_) return;
  // Clears the address left by an earlier attempt, so an old failure is not shown beside a new
  // one.
  impostaNonAperto({});
  const auto indirizzo = account_->indirizzoPagina(percorso.toStdString());
  // A browser that starts and then fails is reported here, possibly after the view is gone. The
  // QPointer is therefore tested inside the job queued on the main executor; the log line is
  // written either way.
  auto nonAperto = [io = QPointer<VistaAccount>(this), indirizzo](int codice) {
    fondamenta::principale().accoda([io, indirizzo, codice] {
      registroVistaAccount.avviso("sito: il browser non si è aperto (codice {})", codice);
      if (io) io->impostaNonAperto(q(indirizzo));
    });
  };
  if (!account_->apriSito(percorso.toStdString(), nonAperto)) {
    registroVistaAccount.avviso("sito: il browser non si è avviato");
    impostaNonAperto(q(indirizzo));
  }
}

void VistaAccount::impostaNonAperto(const QString& indirizzo) {
  // The page can write this property too, so an equal value must not raise the signal again.
  if (indirizzo == nonAperto_) return;
  nonAperto_ = indirizzo;
  emit nonApertoCambiato();
}

}  // namespace velanto
