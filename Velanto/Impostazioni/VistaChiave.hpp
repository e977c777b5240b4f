#pragma once
// The editor of one provider's API key: whether the keychain holds one, saving a
// pasted key, testing the typed or the stored key, removing it. The key is never
// kept here after a save and never shown. Every keychain call runs on the
// keychain's queue and its answer comes back here: the row says when the desktop's
// keyring does not answer, or asks for something in a window of its own.
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Velanto/Impostazioni/ChiaviFornitori.hpp"

namespace velanto {

class VistaChiave : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString servizio READ servizio CONSTANT)
  Q_PROPERTY(QString nome READ nome CONSTANT)
  Q_PROPERTY(QString nuova READ nuova WRITE impostaNuova NOTIFY cambiata)
  Q_PROPERTY(bool presente READ presente NOTIFY cambiata)
  Q_PROPERTY(bool inAttesa READ inAttesa NOTIFY cambiata)
  Q_PROPERTY(bool provando READ provando NOTIFY cambiata)
  Q_PROPERTY(QString testoPresenza READ testoPresenza NOTIFY cambiata)
  Q_PROPERTY(QString segnaposto READ segnaposto NOTIFY cambiata)
  Q_PROPERTY(bool salvaAbilitato READ salvaAbilitato NOTIFY cambiata)
  Q_PROPERTY(bool provaAbilitato READ provaAbilitato NOTIFY cambiata)
  Q_PROPERTY(bool haEsito READ haEsito NOTIFY cambiata)
  Q_PROPERTY(QString esito READ esito NOTIFY cambiata)
  Q_PROPERTY(bool esitoRiuscito READ esitoRiuscito NOTIFY cambiata)
  Q_PROPERTY(QString nota READ nota CONSTANT)

 public:
  using Servizio = ChiaviFornitori::Servizio;
  struct Collaboratori {
    // The key test (the live one unless a test replaces it).
    std::function<fondamenta::Compito<ChiaviFornitori::EsitoProva>(Servizio, std::string)> prova;
    // After a save or a removal: the caller's refresh, then the chain's rebuild.
    std::function<void()> alCambio;
    std::function<void()> ricaricaChiavi;
    std::function<void(const std::string&)> apriIndirizzo;
  };

  VistaChiave(Servizio s, Collaboratori c, QObject* genitore = nullptr);

  QString servizio() const { return QString::fromUtf8(nucleo::Chiavi::nome(servizio_)); }
  QString nome() const { return QString::fromStdString(ChiaviFornitori::nomeFornitore(servizio_)); }
  QString nuova() const { return nuova_; }
  void impostaNuova(const QString& t);
  bool presente() const { return presente_; }
  // The keyring did not answer the last call; it asks the user now.
  bool nonRisponde() const { return nonRisponde_; }
  bool chiede() const { return chiede_; }
  // The presence query is still waiting for the keyring's answer.
  bool inAttesa() const { return inAttesa_; }
  bool provando() const { return provando_; }
  QString testoPresenza() const;
  QString segnaposto() const;
  bool salvaAbilitato() const { return !nuova_.trimmed().isEmpty(); }
  bool provaAbilitato() const { return !provando_ && (presente_ || !nuova_.isEmpty()); }
  bool haEsito() const { return esito_.has_value(); }
  QString esito() const { return esito_ ? QString::fromStdString(esito_->first) : QString(); }
  bool esitoRiuscito() const { return esito_ && esito_->second; }
  QString nota() const;

  // On coming on screen: asks whether the keychain holds a key.
  Q_INVOKABLE void appari();
  Q_INVOKABLE void salva();
  // Starts the test on the main executor; one at a time.
  Q_INVOKABLE void prova();
  Q_INVOKABLE void togli();
  Q_INVOKABLE void apriPagina();

  // The running test, for whoever must wait for it.
  const fondamenta::Maniglia<void>& provaInCorso() const { return inCorso_; }
  // The last presence query, save or removal, likewise.
  const fondamenta::Maniglia<void>& chiamataInCorso() const { return chiamata_; }

 signals:
  void cambiata();

 private:
  using Debole = std::weak_ptr<VistaChiave*>;
  fondamenta::Compito<void> eseguiProva();
  void dopoCambio();
  // Told from the keychain's queue while a call of this editor waits for the user.
  static std::function<void(bool)> avvisoRichiesta(Debole d);
  // Runs `lavoro` on the keychain's queue, then `poi` here (not when the editor is gone).
  template <class T>
  void chiama(std::function<T()> lavoro, std::function<void(VistaChiave&, T)> poi);
  void scrivi(std::function<void()> scrittura, std::string prefisso, std::function<void(VistaChiave&)> riuscita);

  Servizio servizio_;
  Collaboratori c_;
  QString nuova_;
  bool presente_ = false;
  bool provando_ = false;
  bool nonRisponde_ = false;
  bool chiede_ = false;
  bool inAttesa_ = false;
  bool scrivendo_ = false;
  std::optional<std::pair<std::string, bool>> esito_;
  fondamenta::Maniglia<void> inCorso_;
  fondamenta::Maniglia<void> chiamata_;
  std::shared_ptr<VistaChiave*> io_ = std::make_shared<VistaChiave*>(this);
};

}  // namespace velanto
