#pragma once
// The meetings settings form: the meeting settings bound through the settings'
// QML bridge, the language and template choices, the account state for the
// notes, and the voice-print row. Stores nothing of its own. Main thread only.
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Osservabile.hpp"

namespace velanto {

class Impostazioni;
class ModelloQml;

class VistaImpostazioniRiunioni : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("fatta dalla finestra delle riunioni")
  Q_PROPERTY(QObject* impostazioni READ impostazioni CONSTANT)
  Q_PROPERTY(QVariantList lingue READ lingue CONSTANT)
  Q_PROPERTY(QVariantList modelli READ modelli NOTIFY modelliCambiati)
  Q_PROPERTY(bool collegato READ collegato NOTIFY collegatoCambiato)
  Q_PROPERTY(QString testoImpronta READ testoImpronta NOTIFY improntaCambiata)
  Q_PROPERTY(QString vociNonDisponibili READ vociNonDisponibili NOTIFY improntaCambiata)
  Q_PROPERTY(bool calendario READ calendario NOTIFY calendarioCambiato)
  Q_PROPERTY(QString calendarioAssente READ calendarioAssente NOTIFY calendarioCambiato)

 public:
  struct Collaboratori {
    Impostazioni* impostazioni = nullptr;
    std::filesystem::path fileModelliPersonali;
    std::filesystem::path fileModelliTeam;
    std::filesystem::path fileImpronta;
    bool inglese = false;                  // the interface runs in English
    std::function<bool()> collegato;       // signed in to the account
    std::function<void()> apriPersonale;   // the site's personal page, in the browser
    // Why speakers cannot be recognised on this system; none while they may.
    std::function<std::optional<std::string>()> vociNonDisponibili;
    // Asks for access to the calendar that names new meetings; false without one.
    std::function<fondamenta::Compito<bool>()> chiediCalendario;
    // Calls its argument whenever that answer may have changed, while the
    // subscription it gives lives: the form follows it while open.
    std::function<fondamenta::Sottoscrizione(std::function<void()>)> seguiVoci;
  };

  explicit VistaImpostazioniRiunioni(Collaboratori c, QObject* genitore = nullptr);
  ~VistaImpostazioniRiunioni() override;

  QObject* impostazioni() const;
  QVariantList lingue() const;
  // Built-in, personal and team templates, read again from their files.
  QVariantList modelli() const;
  bool collegato() const { return c_.collegato && c_.collegato(); }
  // The voice print's state, empty when there is none (or recognition is off).
  QString testoImpronta() const;
  // The reason speaker recognition is off on this system, empty while it works.
  QString vociNonDisponibili() const;
  // Access to the calendar is granted. Linux has no prompt for it: it is read
  // when the form is made, and asked again by the switch.
  bool calendario() const { return calendario_; }
  // Why the calendar cannot name meetings here, once it did not answer; empty otherwise.
  QString calendarioAssente() const;

  Q_INVOKABLE void cancellaImpronta();
  Q_INVOKABLE void apriPersonale();
  Q_INVOKABLE void aggiorna();
  // The calendar switch turned on (turning it off is ignored).
  Q_INVOKABLE void chiediCalendario();

 signals:
  void modelliCambiati();
  void collegatoCambiato();
  void improntaCambiata();
  void calendarioCambiato();

 private:
  Collaboratori c_;
  ModelloQml* ponte_ = nullptr;
  bool calendario_ = false;
  bool calendarioRisposto_ = false;
  fondamenta::Sottoscrizione seguiVoci_;
};

}  // namespace velanto
