#pragma once
// The hub window's model, made once for the run: the section shown, the help
// popover's open flag and the guided tour (its steps from the guide document,
// the current step, the window rectangle its anchor covers). Views mark the
// places a step may highlight with MarcaTour items, registered here by anchor
// name. Main thread only; the tour's waits run on the main executor's clock.
#include <QObject>
#include <QPointer>
#include <QPointer>
#include <QRectF>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono.hpp"
#include "Nucleo/Guida/Guida.hpp"

#include <QQuickItem>

namespace fondamenta {
class Difetti;
}

namespace velanto {

// The hub's sections, in the sidebar's order; `id` also names them in the tour's steps.
struct SezioneHub {
  const char* id;
  const char* titolo;  // source text of the translation
  const char* icona;
  const char* pagina;  // QML file under Velanto/Hub/
};

class HubApp : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("fatto dall'applicazione")
  Q_PROPERTY(QString sezione READ sezione WRITE impostaSezione NOTIFY sezioneCambiata)
  Q_PROPERTY(bool guidaAperta READ guidaAperta WRITE impostaGuidaAperta NOTIFY guidaApertaCambiata)
  Q_PROPERTY(int numeroPassi READ numeroPassi NOTIFY passiCambiati)
  Q_PROPERTY(int indice READ indice NOTIFY indiceCambiato)
  Q_PROPERTY(QVariantMap passoCorrente READ passoCorrenteQml NOTIFY passoCambiato)
  Q_PROPERTY(QString ancoraAttiva READ ancoraAttiva NOTIFY passoCambiato)
  Q_PROPERTY(QVariant area READ areaQml NOTIFY areaCambiata)
  Q_PROPERTY(bool pannello READ pannello NOTIFY pannelloCambiato)
  Q_PROPERTY(QVariantList sezioni READ sezioniQml CONSTANT)
  Q_PROPERTY(int elementiCestino READ elementiCestino NOTIFY elementiCestinoCambiati)

 public:
  struct Collaboratori {
    // The guide document's bytes (empty when missing).
    std::function<std::string()> documento;
    fondamenta::Difetti* difetti = nullptr;  // "tourVisto"
    std::function<void()> apriHub;           // the request that shows the hub window
    std::string lingua = "it";
    nucleo::Guida::Sistema sistema = nucleo::Guida::Sistema::suLinux;
  };
  static constexpr const char* kTourVisto = "tourVisto";
  static constexpr int kTentativiFinestra = 60;
  static constexpr fondamenta::Durata kPassoFinestra = std::chrono::milliseconds(50);

  explicit HubApp(Collaboratori c, QObject* genitore = nullptr);
  ~HubApp() override;

  static const std::vector<SezioneHub>& tutteLeSezioni();
  static bool eSezione(const QString& id);

  QString sezione() const { return sezione_; }
  // An unknown id clears the selection (the home page shows, no row highlighted).
  void impostaSezione(const QString& s);
  bool guidaAperta() const { return guidaAperta_; }
  void impostaGuidaAperta(bool v);
  // The tab ("Tuoi" 0, "Del team" 1) a section with both was left on: made again
  // (a return to it, the tour passing through), the section opens on it.
  Q_INVOKABLE int scheda(const QString& sezione) const;
  Q_INVOKABLE void ricordaScheda(const QString& sezione, int scheda) { schede_[sezione] = scheda; }

  const std::vector<nucleo::Guida::Passo>& passi() const { return passi_; }
  int numeroPassi() const { return static_cast<int>(passi_.size()); }
  int indice() const { return indice_; }
  const nucleo::Guida::Passo* passoCorrente() const;
  QVariantMap passoCorrenteQml() const;
  QString ancoraAttiva() const;
  const std::optional<QRectF>& area() const { return area_; }
  QVariant areaQml() const { return area_ ? QVariant(*area_) : QVariant(); }
  bool pannello() const { return pannello_; }
  QVariantList sezioniQml() const;
  int elementiCestino() const { return elementiCestino_; }
  void impostaElementiCestino(int n);
  const std::string& lingua() const { return c_.lingua; }

  Q_INVOKABLE void avviaTour(const QString& tasto);
  Q_INVOKABLE void vaiAlPasso(int n);
  Q_INVOKABLE void avanti();
  Q_INVOKABLE void indietro();
  Q_INVOKABLE void chiudiTour();
  Q_INVOKABLE void aggiornaArea();
  // Marks: a newer mark with the same name takes over; forgetting removes only
  // the very mark given.
  Q_INVOKABLE void registraMarca(const QString& id, QQuickItem* marca);
  Q_INVOKABLE void dimentica(const QString& id, QQuickItem* marca);
  QQuickItem* marca(const QString& id) const;
  // Where the veil's bubble goes: beside the highlight grown by 10, gap 14, margin 12.
  Q_INVOKABLE QRectF fumetto(double larghezza, double altezza, double larghezzaFinestra,
                             double altezzaFinestra) const;

 signals:
  void sezioneCambiata();
  void guidaApertaCambiata();
  void passiCambiati();
  void indiceCambiato();
  void passoCambiato();
  void areaCambiata();
  void pannelloCambiato();
  void elementiCestinoCambiati();

 private:
  void impostaArea(std::optional<QRectF> a);
  // Scrolls the page (a flickable) so that the mark shows, its top first when it is taller.
  static void mostraIn(QQuickItem* pagina, QQuickItem* marca);
  void impostaPannello(bool v);
  static fondamenta::Compito<void> attendiFinestra(QPointer<HubApp> io);
  static fondamenta::Compito<void> misura(QPointer<HubApp> io);

  Collaboratori c_;
  QString sezione_ = QStringLiteral("home");
  bool guidaAperta_ = false;
  std::map<QString, int> schede_;
  std::vector<nucleo::Guida::Passo> passi_;
  int indice_ = 0;
  std::optional<QRectF> area_;
  bool pannello_ = false;
  int elementiCestino_ = 0;
  std::map<QString, QPointer<QQuickItem>> marche_;
  std::optional<fondamenta::Maniglia<>> lettura_;
  std::optional<fondamenta::Maniglia<>> attesa_;
};

}  // namespace velanto
