#pragma once
// The diagram tab's model: whether the meeting's card diagram can be made or
// made again, whether it is older than the transcript, the page to show, the
// errors to show, and which links of the page are jumps to a time of the meeting.
// The diagram and its work belong to the meetings controller. Main thread only.
#include <QObject>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Cervello/Riunioni/Riunione.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Osservabile.hpp"

namespace nucleo {
class RiunioniApp;
}

namespace velanto {

class VistaSchema : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("fatta dalla pagina della riunione")
  Q_PROPERTY(bool conSchema READ conSchema NOTIFY cambiata)
  Q_PROPERTY(bool inPreparazione READ inPreparazione NOTIFY cambiata)
  Q_PROPERTY(bool puoCreare READ puoCreare NOTIFY cambiata)
  Q_PROPERTY(bool superato READ superato NOTIFY cambiata)
  Q_PROPERTY(bool senzaAI READ senzaAI NOTIFY cambiata)
  Q_PROPERTY(QString errore READ errore NOTIFY cambiata)
  Q_PROPERTY(QString html READ html NOTIFY cambiata)
  Q_PROPERTY(QString nomeSchema READ nomeSchema NOTIFY cambiata)

 public:
  VistaSchema(std::shared_ptr<nucleo::RiunioniApp> riunioni, fondamenta::Uuid riunione, std::function<bool()> conAI,
              QObject* genitore = nullptr);

  bool conSchema() const;
  bool inPreparazione() const;
  bool puoCreare() const;
  bool superato() const;
  bool senzaAI() const { return !conAI_ || !conAI_(); }
  // A failed save of this tab, else the controller's last failure for the meeting.
  QString errore() const;
  // The page for showing: times are "velanto://ora/<s>" links.
  QString html() const;
  void impostaErroreSalvataggio(std::optional<QString> e);
  QString nomeSchema() const;

  // The page for saving as PDF (else PNG) rendered off screen; set once by the
  // program that hosts the web engine, so this library does not link it.
  using Rendi = std::function<fondamenta::Compito<std::vector<std::uint8_t>>(std::string html, bool pdf)>;
  static Rendi& rendi();
  // Before the web engine starts: "velanto" links become navigations the view
  // decides on. Defined apart, in the programs that link the engine.
  static void registraSchema();

  Q_INVOKABLE void crea();
  // The file the save panel proposes: the documents folder and the safe name.
  Q_INVOKABLE QUrl proposta(bool pdf) const;
  // The save confirmed in the panel: the earlier failure goes first, then the
  // page for saving is rendered and written whole or not at all.
  Q_INVOKABLE void salva(const QUrl& file, bool pdf);
  // The time a link of the page asks for, or undefined.
  Q_INVOKABLE QVariant tempo(const QUrl& indirizzo) const;
  // The navigation a click asks for: the time to jump to, when it is one of ours.
  // Every other navigation but the page's own load is refused.
  static std::optional<double> tempoDaLink(const QUrl& indirizzo);
  // The meeting's title made safe for a file name, then " - Schema".
  static QString nomeFile(const cervello::Riunione& r);

 signals:
  void cambiata();

 private:
  const cervello::Riunione* riunione() const;

  std::shared_ptr<nucleo::RiunioniApp> r_;
  fondamenta::Uuid id_;
  std::function<bool()> conAI_;
  fondamenta::Sottoscrizione ascolto_;
  std::optional<QString> erroreSalvataggio_;
};

}  // namespace velanto
