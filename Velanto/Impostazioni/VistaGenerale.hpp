#pragma once
// The general tab: the choices its pickers offer, the texts composed from the
// keys, and which rows show. On this platform the globe-key rows and the Dock
// icon row never show.
#include <QObject>
#include <QVariantList>
#include <QWindow>

#include <functional>
#include <optional>
#include <string>

#include "Fondamenta/Osservabile.hpp"
#include "Nucleo/Aggiornamenti/PostoInstallazione.hpp"
#include "Nucleo/Motori/LingueMotori.hpp"
#include "Nucleo/Motori/MotoreVoce.hpp"
#include "Velanto/Impostazioni/AvvioAllAccesso.hpp"
#include "Velanto/Impostazioni/Impostazioni.hpp"

namespace velanto {

class VistaGenerale : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantList tasti READ tasti CONSTANT)
  Q_PROPERTY(QVariantList sceltePrompt READ sceltePrompt NOTIFY cambiata)
  Q_PROPERTY(QVariantList sceltePunteggiatura READ sceltePunteggiatura NOTIFY cambiata)
  Q_PROPERTY(QString combinazionePrompt READ combinazionePrompt NOTIFY cambiata)
  Q_PROPERTY(QString combinazionePunteggiatura READ combinazionePunteggiatura NOTIFY cambiata)
  Q_PROPERTY(QString testoTieni READ testoTieni NOTIFY cambiata)
  Q_PROPERTY(QString notaComando READ notaComando NOTIFY cambiata)
  Q_PROPERTY(bool mostraBluetooth READ mostraBluetooth NOTIFY cambiata)
  Q_PROPERTY(QString notaLingua READ notaLingua NOTIFY cambiata)
  Q_PROPERTY(QVariantList righeLingua READ righeLingua NOTIFY cambiata)
  Q_PROPERTY(bool linguaNonServita READ linguaNonServita NOTIFY cambiata)
  Q_PROPERTY(QString modelloVoce READ modelloVoce NOTIFY cambiata)
  Q_PROPERTY(bool modelloScelto READ modelloScelto NOTIFY cambiata)
  Q_PROPERTY(QString erroreModello READ erroreModello NOTIFY cambiata)
  Q_PROPERTY(QString testoProposta READ testoProposta NOTIFY cambiata)
  Q_PROPERTY(bool mostraGlobo READ mostraGlobo CONSTANT)
  Q_PROPERTY(bool aggiornaDaSolaPossibile READ aggiornaDaSolaPossibile NOTIFY cambiata)
  Q_PROPERTY(QString testoAggiornamenti READ testoAggiornamenti NOTIFY cambiata)

 public:
  VistaGenerale(Impostazioni& impostazioni, AvvioAllAccesso& avvio, nucleo::VoceDelMac voce,
                QObject* genitore = nullptr);

  QVariantList tasti() const;
  // The admitted keys for the dictation key less the one the other mode holds.
  QVariantList sceltePrompt() const { return scelte("tastoPunteggiatura"); }
  QVariantList sceltePunteggiatura() const { return scelte("tastoPrompt"); }
  QString combinazionePrompt() const { return combinazione("tastoPrompt"); }
  QString combinazionePunteggiatura() const { return combinazione("tastoPunteggiatura"); }
  QString testoTieni() const;
  QString notaComando() const;
  bool mostraBluetooth() const { return !impostazioni_.testo("uidMicrofono").has_value(); }
  QString notaLingua() const;
  QString testoProposta() const;
  // No globe key here: neither the emoji switch nor its notice.
  bool mostraGlobo() const { return false; }

  // The installed engines' languages: how to read them, who announces ("lingue")
  // that they changed, and the file dialog that picks a model.
  struct Lingue {
    std::function<nucleo::LingueMotori()> leggi;
    fondamenta::OggettoOsservabile* annunci = nullptr;
    std::function<std::optional<std::string>(QWindow* sopra)> scegliFile;
  };
  void collegaLingue(Lingue lingue);

  // The language picker's rows, each naming the engines that serve it.
  QVariantList righeLingua() const;
  bool linguaNonServita() const;
  // The model the speech service runs, with its languages.
  QString modelloVoce() const;
  bool modelloScelto() const { return impostazioni_.testo("modelloVoce").has_value(); }
  QString erroreModello() const { return erroreModello_; }
  // Asks for a model file, the dialog modal to `finestra` (the tab's), and uses
  // it; a model without its token table beside it is refused with a reason.
  Q_INVOKABLE void scegliModello(QWindow* finestra);
  Q_INVOKABLE bool usaModello(const QString& percorso);
  Q_INVOKABLE void modelloIncluso();

  // What this copy does about updates, as the tray's menu says it: where it is
  // installed, and whether the menu offers to install it for the user. Until
  // told, it is taken for a copy that updates itself.
  void impostaAggiornamenti(nucleo::PostoInstallazione::Tipo tipo, bool installabile);
  // Only a copy installed for the user installs its updates by itself.
  bool aggiornaDaSolaPossibile() const { return tipoInstallazione_ == nucleo::PostoInstallazione::Tipo::perUtente; }
  QString testoAggiornamenti() const;

  // On coming on screen: the login entry's state read again.
  Q_INVOKABLE void appari();

 signals:
  void cambiata();

 private:
  QVariantList scelte(const char* altro) const;
  QString combinazione(const char* proprieta) const;
  std::vector<std::string> lettere() const;
  nucleo::LingueMotori lingue() const;
  cervello::LinguaDettatura lingua() const;

  Impostazioni& impostazioni_;
  AvvioAllAccesso& avvio_;
  nucleo::VoceDelMac voce_;
  fondamenta::Sottoscrizione cambi_;
  Lingue lingue_;
  fondamenta::Sottoscrizione cambiLingue_;
  QString erroreModello_;
  nucleo::PostoInstallazione::Tipo tipoInstallazione_ = nucleo::PostoInstallazione::Tipo::perUtente;
  bool installabile_ = false;
};

}  // namespace velanto
