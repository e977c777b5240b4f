#pragma once
// The meetings window's view model: the library of the meetings controller with
// its folders, the open folder and the search, the selection, the recording bar
// and the folder dialogs. It follows the controller's observed fields and calls
// its operations in tasks that nothing awaits; the controller's `errore` is how
// failures reach the user. Main thread only.
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

#include "Cervello/Riunioni/CartelleRiunioni.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Osservabile.hpp"
#include "Fondamenta/Uuid.hpp"
#include "Nucleo/Registrazione/CodaImportazioni.hpp"
#include "Velanto/RiunioniFinestra/ElencoRiunioni.hpp"
#include "Velanto/RiunioniFinestra/VistaImpostazioniRiunioni.hpp"

namespace nucleo {
class RiunioniApp;
}

namespace velanto {

class VistaRiunioni : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("fatta dalla finestra delle riunioni")
  Q_PROPERTY(ElencoRiunioni* elenco READ elenco CONSTANT)
  Q_PROPERTY(QVariantList cartelle READ cartelle NOTIFY cartelleCambiate)
  Q_PROPERTY(int totale READ totale NOTIFY cartelleCambiate)
  Q_PROPERTY(int altezzaCartelle READ altezzaCartelle NOTIFY cartelleCambiate)
  Q_PROPERTY(bool vuoto READ vuoto NOTIFY cartelleCambiate)
  Q_PROPERTY(QString cartellaAperta READ cartellaAperta WRITE impostaCartellaAperta NOTIFY cartelleCambiate)
  Q_PROPERTY(QString cerca READ cerca WRITE impostaCerca NOTIFY cercaCambiata)
  Q_PROPERTY(QString scelta READ scelta WRITE impostaScelta NOTIFY sceltaCambiata)
  Q_PROPERTY(bool sceltaPresente READ sceltaPresente NOTIFY sceltaCambiata)
  Q_PROPERTY(QString titoloScelta READ titoloScelta NOTIFY sceltaCambiata)
  Q_PROPERTY(int daMostrare READ daMostrare NOTIFY mostra)
  Q_PROPERTY(bool registrando READ registrando NOTIFY barraCambiata)
  Q_PROPERTY(QString testoFerma READ testoFerma NOTIFY barraCambiata)
  Q_PROPERTY(bool riquadroChiuso READ riquadroChiuso NOTIFY barraCambiata)
  Q_PROPERTY(QString errore READ errore NOTIFY barraCambiata)
  Q_PROPERTY(QString avvisoLingua READ avvisoLingua NOTIFY barraCambiata)
  Q_PROPERTY(QVariantList importazioni READ importazioni NOTIFY codaCambiata)
  Q_PROPERTY(bool domandaAperta READ domandaAperta NOTIFY domandaCambiata)
  Q_PROPERTY(QString titoloDomanda READ titoloDomanda NOTIFY domandaCambiata)
  Q_PROPERTY(QString nomeCartella READ nomeCartella WRITE impostaNomeCartella NOTIFY domandaCambiata)
  Q_PROPERTY(bool confermaAperta READ confermaAperta NOTIFY domandaCambiata)
  Q_PROPERTY(QString paginaRiunione READ paginaRiunione CONSTANT)
  Q_PROPERTY(bool conImpostazioni READ conImpostazioni CONSTANT)

 public:
  struct Azioni {
    std::function<void()> scarta;                                   // asks first
    std::function<void(std::optional<fondamenta::Uuid>)> importa;  // the file picker, into a folder
    std::function<bool()> conAI;                                    // a language-model client is there
    std::function<void(const std::string&)> apriFuori;              // a web address, in the browser
    // What the settings form reads; none: no settings button.
    std::function<VistaImpostazioniRiunioni::Collaboratori()> impostazioni;
  };

  VistaRiunioni(std::shared_ptr<nucleo::RiunioniApp> riunioni, Azioni azioni, QObject* genitore = nullptr);
  ~VistaRiunioni() override;

  ElencoRiunioni* elenco() { return &elenco_; }
  QVariantList cartelle() const;
  int totale() const;
  int altezzaCartelle() const;
  bool vuoto() const;
  QString cartellaAperta() const;
  void impostaCartellaAperta(const QString& id);
  QString cerca() const { return cerca_; }
  void impostaCerca(const QString& t);
  QString scelta() const;
  void impostaScelta(const QString& id);
  bool sceltaPresente() const;
  QString titoloScelta() const;
  int daMostrare() const { return daMostrare_; }
  bool registrando() const;
  QString testoFerma() const;
  bool riquadroChiuso() const;
  QString errore() const;
  // Before a recording: the meeting's language is not transcribed here, and why.
  QString avvisoLingua() const;
  // The pending imports, in queue order: {id, testo, percentuale (-1: no bar)}.
  QVariantList importazioni() const;
  // An import row's text: "In coda: «…»", or "Leggo «…»… 42%" while the file is read.
  static QString testoImportazione(const nucleo::CodaImportazioni::Voce& voce);
  bool domandaAperta() const { return domanda_.has_value(); }
  QString titoloDomanda() const;
  QString nomeCartella() const { return nomeCartella_; }
  void impostaNomeCartella(const QString& t);
  bool confermaAperta() const { return daTogliere_.has_value(); }
  bool conImpostazioni() const { return static_cast<bool>(azioni_.impostazioni); }
  // The settings form's model, owned by `genitore`; made afresh each time the form opens.
  Q_INVOKABLE QObject* impostazioniRiunioni(QObject* genitore);
  // The meeting page's file when the module has it, else empty.
  QString paginaRiunione() const;

  // The stop button's title at a given time ("Ferma · 0:59", "In pausa · 1:00:00").
  QString testoFermaAl(std::chrono::system_clock::time_point adesso) const;
  // Whether a meeting matches the trimmed search text.
  static bool corrisponde(const cervello::Riunione& r, const QString& testo);

  // The recording bar.
  Q_INVOKABLE void alternaRegistrazione();
  Q_INVOKABLE void scarta();
  Q_INVOKABLE void mostraRiquadro();
  Q_INVOKABLE void importa();
  Q_INVOKABLE void annullaImportazione(const QString& idVoce);
  // Dropped URLs: the local files are imported; false when there is none.
  Q_INVOKABLE bool rilascia(const QList<QUrl>& indirizzi);
  // Folders: the dialogs and the moves.
  Q_INVOKABLE void chiediNuovaCartella(const QString& idRiunione = {});
  Q_INVOKABLE void chiediRinomina(const QString& idCartella);
  Q_INVOKABLE void salvaNome();
  Q_INVOKABLE void chiudiDomanda();
  Q_INVOKABLE void chiediTogli(const QString& idCartella);
  Q_INVOKABLE QString nomeDaTogliere() const;
  Q_INVOKABLE void togli();
  Q_INVOKABLE void chiudiConferma();
  // The "Sposta in cartella" entries of a meeting: {id, nome, abilitata}, "" for no folder.
  Q_INVOKABLE QVariantList vociCartella(const QString& idRiunione) const;
  Q_INVOKABLE void sposta(const QString& idRiunione, const QString& idCartella);
  // The ask tab's model for a meeting of the library, owned by `genitore`.
  Q_INVOKABLE QObject* schedaChiedi(const QString& idRiunione, QObject* genitore);
  Q_INVOKABLE QObject* schedaSchema(const QString& idRiunione, QObject* genitore);

 signals:
  void cartelleCambiate();
  void cercaCambiata();
  void sceltaCambiata();
  void barraCambiata();
  void domandaCambiata();
  void codaCambiata();
  // The list scrolls the row `daMostrare` to its centre.
  void mostra();

 private:
  struct Domanda {
    std::optional<cervello::CartellaRiunioni> rinomina;  // none: a new folder
    std::optional<fondamenta::Uuid> riunione;            // goes into the new folder
  };
  void alCambio(const std::string& campo);
  void filtra();
  void prendiImportata();
  void avvia(std::function<fondamenta::Compito<void>(std::shared_ptr<nucleo::RiunioniApp>)> lavoro, const char* nome);
  const cervello::Riunione* trova(const fondamenta::Uuid& id) const;

  std::shared_ptr<nucleo::RiunioniApp> r_;
  Azioni azioni_;
  ElencoRiunioni elenco_;
  fondamenta::Sottoscrizione ascolto_;
  QTimer battito_;
  std::optional<fondamenta::Uuid> cartellaAperta_;
  QString cerca_;
  std::optional<fondamenta::Uuid> scelta_;
  std::optional<fondamenta::Uuid> registrandoVisto_;
  int daMostrare_ = -1;
  std::optional<Domanda> domanda_;
  QString nomeCartella_;
  std::optional<cervello::CartellaRiunioni> daTogliere_;
};

}  // namespace velanto
