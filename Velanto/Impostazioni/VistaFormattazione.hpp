#pragma once
// The formatting tab: which providers have a key, the effective main and
// fallback providers shown by the pickers, and the composed texts. Nothing is
// written until the user picks a row.
#include <QObject>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Osservabile.hpp"
#include "Nucleo/Motori/MotoreVoce.hpp"
#include "Velanto/Impostazioni/Impostazioni.hpp"

namespace velanto {

class VistaFormattazione : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantList conChiave READ conChiave NOTIFY cambiata)
  Q_PROPERTY(QVariantList candidatiRiserva READ candidatiRiserva NOTIFY cambiata)
  Q_PROPERTY(QString principale READ principale NOTIFY cambiata)
  Q_PROPERTY(QString riserva READ riserva NOTIFY cambiata)
  Q_PROPERTY(bool mostraChiFormatta READ mostraChiFormatta NOTIFY cambiata)
  Q_PROPERTY(bool mostraRiserva READ mostraRiserva NOTIFY cambiata)
  Q_PROPERTY(bool notaAccesso READ notaAccesso NOTIFY cambiata)
  Q_PROPERTY(bool notaPrincipaleRiserva READ notaPrincipaleRiserva NOTIFY cambiata)
  Q_PROPERTY(QString chiTrascrive READ chiTrascrive CONSTANT)
  Q_PROPERTY(QString testoModelli READ testoModelli CONSTANT)
  Q_PROPERTY(QString testoPrompt READ testoPrompt NOTIFY cambiata)
  Q_PROPERTY(QString testoClaudeCode READ testoClaudeCode CONSTANT)

 public:
  struct Collaboratori {
    // The keychain unless replaced; asked on the keychain's queue.
    std::function<bool(nucleo::Chiavi::Servizio)> chiavePresente;
    std::function<bool()> collegato;                               // signed in to the account
    nucleo::VoceDelMac voce;
  };
  VistaFormattazione(Impostazioni& impostazioni, Collaboratori c, QObject* genitore = nullptr);

  QVariantList conChiave() const;
  QVariantList candidatiRiserva() const;
  QString principale() const;
  QString riserva() const;
  bool mostraChiFormatta() const { return !conChiave_.empty(); }
  bool mostraRiserva() const { return conChiave_.size() >= 2; }
  bool notaAccesso() const;
  bool notaPrincipaleRiserva() const;
  QString chiTrascrive() const;
  QString testoModelli() const;
  QString testoPrompt() const;
  QString testoClaudeCode() const;

  // On coming on screen and after a key was saved or removed: asks the keychain,
  // and shows its answer when it comes (the latest asking wins).
  Q_INVOKABLE void aggiorna();
  const fondamenta::Maniglia<void>& letturaInCorso() const { return lettura_; }
  Q_INVOKABLE void scegliPrincipale(const QString& servizio);
  Q_INVOKABLE void scegliRiserva(const QString& servizio);
  // Hands the plugin's install link to the desktop, which passes it to the editor.
  Q_INVOKABLE void aggiungiAClaudeCode();

 signals:
  void cambiata();

 private:
  Impostazioni& impostazioni_;
  Collaboratori c_;
  std::vector<nucleo::Chiavi::Servizio> conChiave_;
  std::uint64_t letture_ = 0;
  fondamenta::Maniglia<void> lettura_;
  fondamenta::Sottoscrizione cambi_;
  std::shared_ptr<VistaFormattazione*> io_ = std::make_shared<VistaFormattazione*>(this);
};

}  // namespace velanto
