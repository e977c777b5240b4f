#pragma once
// The ask tab of a meeting's page: the meeting's questions with their answers,
// whose cited times become links that play the meeting from there, and the
// question field. The questions live in the meeting and change only through the
// meetings controller, whose observed fields this view follows. Main thread only.
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

#include "Cervello/Riunioni/Riunione.hpp"
#include "Fondamenta/Osservabile.hpp"

namespace nucleo {
class RiunioniApp;
}

namespace velanto {

class VistaChiedi : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("fatta dalla pagina della riunione")
  Q_PROPERTY(QVariantList voci READ voci NOTIFY riunioneCambiata)
  Q_PROPERTY(bool senzaDomande READ senzaDomande NOTIFY riunioneCambiata)
  Q_PROPERTY(bool inAttesa READ inAttesa NOTIFY riunioneCambiata)
  // Why the last question got no answer; empty once another is asked.
  Q_PROPERTY(QString errore READ errore NOTIFY riunioneCambiata)
  Q_PROPERTY(QString domanda READ domanda WRITE impostaDomanda NOTIFY domandaCambiata)
  Q_PROPERTY(bool puoChiedere READ puoChiedere NOTIFY domandaCambiata)
  // The page's player has audio loaded: time links play only then.
  Q_PROPERTY(bool conAudio MEMBER conAudio_ NOTIFY conAudioCambiato)

 public:
  struct Azioni {
    std::function<bool()> conAI;                        // a language-model client is there
    std::function<void(const std::string&)> apriFuori;  // other links, in the browser
  };

  VistaChiedi(std::shared_ptr<nucleo::RiunioniApp> riunioni, fondamenta::Uuid riunione, Azioni azioni,
              QObject* genitore = nullptr);

  QVariantList voci() const;
  bool senzaDomande() const;
  bool inAttesa() const;
  QString errore() const;
  QString domanda() const { return domanda_; }
  void impostaDomanda(const QString& t);
  bool puoChiedere() const;

  // Return in the field: only the blank and busy checks.
  Q_INVOKABLE void invia();
  Q_INVOKABLE void togli(const QString& idDomanda);
  // A link of an answer; true when it was a time link (handled here, even when it does nothing).
  Q_INVOKABLE bool apriOra(const QString& indirizzo);

  // The answer as inline Markdown with "[mm:ss]" citations turned into "velanto-ora:<s>" links.
  static QString rispostaConLink(const QString& risposta);

 signals:
  void riunioneCambiata();
  void domandaCambiata();
  void conAudioCambiato();
  // Play the meeting from this second (the player clamps it).
  void suonaDa(double secondi);

 private:
  const cervello::Riunione* riunione() const;
  // A question that got no answer goes back in an empty field, for another try.
  void riprendiFallita();

  std::shared_ptr<nucleo::RiunioniApp> r_;
  fondamenta::Uuid id_;
  Azioni azioni_;
  fondamenta::Sottoscrizione ascolto_;
  QString domanda_;
  bool conAudio_ = false;
};

}  // namespace velanto
