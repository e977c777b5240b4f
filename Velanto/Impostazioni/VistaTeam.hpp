#pragma once
// The team tab: the team and its members as last loaded, the invitations an
// administrator sends, and the invitation link. Loads when the tab appears and
// whenever the sign-in state turns to or from signed in; never on a timer.
#include <QObject>
#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Osservabile.hpp"

namespace nucleo {
class AccountApp;
}

namespace velanto {

class VistaTeam : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool collegato READ collegato NOTIFY cambiata)
  Q_PROPERTY(bool admin READ admin NOTIFY cambiata)
  Q_PROPERTY(QString titolo READ titolo NOTIFY cambiata)
  Q_PROPERTY(QVariantList membri READ membri NOTIFY cambiata)
  Q_PROPERTY(bool haLink READ haLink NOTIFY cambiata)
  Q_PROPERTY(QString errore READ errore NOTIFY cambiata)
  Q_PROPERTY(bool haEsito READ haEsito NOTIFY cambiata)
  Q_PROPERTY(QString esito READ esito NOTIFY cambiata)
  Q_PROPERTY(bool esitoRiuscito READ esitoRiuscito NOTIFY cambiata)

 public:
  struct InfoTeam {
    std::string nome;
    std::int64_t membri = 0;
    std::optional<std::string> linkInvito;
  };
  struct MembroTeam {
    std::string id, nome, cognome, email, ruolo;
    bool sonoIo = false;
  };

  explicit VistaTeam(std::shared_ptr<nucleo::AccountApp> account, QObject* genitore = nullptr);

  bool collegato() const;
  bool admin() const;
  QString titolo() const;
  QVariantList membri() const;
  bool haLink() const { return team_ && team_->linkInvito; }
  QString errore() const { return QString::fromStdString(errore_.value_or("")); }
  bool haEsito() const { return esito_.has_value(); }
  QString esito() const { return QString::fromStdString(esito_ ? esito_->first : ""); }
  bool esitoRiuscito() const { return esito_ && esito_->second; }

  // The addresses of the invitation field: split at commas, semicolons, spaces
  // and line ends; empty entries and entries without "@" dropped; kept as typed.
  static std::vector<std::string> indirizzi(const std::string& testo);
  // "Invita" is enabled once the text holds something besides spaces and tabs.
  Q_INVOKABLE static bool puoInvitare(const QString& testo);

  // The tab appears: loaded data is kept, a load starts.
  Q_INVOKABLE void appari();
  Q_INVOKABLE void carica();
  // Sends the invitations; on success the field is emptied (svuotaCampo).
  Q_INVOKABLE void invia(const QString& testo);
  Q_INVOKABLE void copiaLink();
  Q_INVOKABLE void apriPortale();

  // The operations themselves, awaited by tests.
  fondamenta::Compito<void> caricaOra();
  fondamenta::Compito<bool> inviaOra(std::string testo);

 signals:
  void cambiata();
  void svuotaCampo();

 private:
  std::shared_ptr<nucleo::AccountApp> account_;
  std::optional<InfoTeam> team_;
  std::vector<MembroTeam> membri_;
  std::optional<std::pair<std::string, bool>> esito_;
  std::optional<std::string> errore_;
  bool eraCollegato_ = false;
  fondamenta::Sottoscrizione cambi_;
};

}  // namespace velanto
