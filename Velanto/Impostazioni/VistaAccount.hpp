#pragma once
// The account and privacy tabs: the account model's state as the pages read it
// (state, error message, the signed-in identity), the privacy sentence of the
// voice, and the actions, each started as a task that returns at once.
#include <QObject>
#include <QString>

#include <memory>

#include "Fondamenta/Osservabile.hpp"
#include "Nucleo/Motori/MotoreVoce.hpp"

namespace nucleo {
class AccountApp;
}

namespace velanto {

class VistaAccount : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString stato READ stato NOTIFY cambiata)
  Q_PROPERTY(QString messaggio READ messaggio NOTIFY cambiata)
  Q_PROPERTY(bool collegato READ collegato NOTIFY cambiata)
  Q_PROPERTY(bool identitaNota READ identitaNota NOTIFY cambiata)
  Q_PROPERTY(QString email READ email NOTIFY cambiata)
  Q_PROPERTY(QString team READ team NOTIFY cambiata)
  Q_PROPERTY(QString ruolo READ ruolo NOTIFY cambiata)
  Q_PROPERTY(QString notaVoce READ notaVoce CONSTANT)
  // The last page no browser opened, for the user to open by hand; "" when none.
  Q_PROPERTY(QString nonAperto READ nonAperto WRITE impostaNonAperto NOTIFY nonApertoCambiato)

 public:
  VistaAccount(std::shared_ptr<nucleo::AccountApp> account, nucleo::VoceDelMac voce, QObject* genitore = nullptr);

  // "scollegato", "collegamento", "collegato" or "errore"; signed out without an account.
  QString stato() const;
  QString messaggio() const;
  bool collegato() const;
  bool identitaNota() const;
  QString email() const;
  QString team() const;
  // "Admin" for the role "admin" exactly, "Membro" for any other.
  QString ruolo() const;
  QString notaVoce() const;

  QString nonAperto() const { return nonAperto_; }
  void impostaNonAperto(const QString& indirizzo);

  static QString etichettaRuolo(const std::string& ruolo);

  Q_INVOKABLE void accedi();
  Q_INVOKABLE void esci();
  // The product's site with the path appended, in the browser.
  Q_INVOKABLE void apriSito(const QString& percorso);

 signals:
  void cambiata();
  void nonApertoCambiato();

 private:
  std::shared_ptr<nucleo::AccountApp> account_;
  nucleo::VoceDelMac voce_;
  fondamenta::Sottoscrizione cambi_;
  QString nonAperto_;
};

}  // namespace velanto
