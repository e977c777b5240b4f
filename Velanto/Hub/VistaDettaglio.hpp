#pragma once
// The detail of one stored dictation: its texts, how it was made, its timings,
// and what can be done with it (copy, paste again, listen, trash, retry with
// the other engine and keep the new version).
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Osservabile.hpp"
#include "Velanto/App/StatoApp.hpp"

namespace velanto {

// What the history page and its detail reach of the application; tests give their own.
struct CollaboratoriStorico {
  std::function<std::shared_ptr<nucleo::StoricoSQLite>()> storico;
  std::function<std::optional<StatoApp::OffertaRiprova>(const nucleo::VoceStorico&)> offerta;
  std::function<fondamenta::Compito<StatoApp::EsitoRiprova>(nucleo::VoceStorico)> riprova;
  std::function<fondamenta::Compito<bool>(nucleo::VoceStorico)> tieni;
  std::function<fondamenta::Compito<void>(nucleo::VoceStorico)> incolla;
  std::function<fondamenta::Compito<void>(nucleo::VoceStorico)> cestina;
  std::function<bool()> occupata;  // a dictation is recorded, processed or its error shown
  std::function<void(const std::string&)> copia;
  std::function<void(const std::filesystem::path&)> ascolta;
  // Calls back when what `occupata` or the stores say may have changed.
  std::function<fondamenta::Sottoscrizione(std::function<void()>)> osservaStato;
  // Calls back when dictations were stored, restored or cleared elsewhere.
  std::function<fondamenta::Sottoscrizione(std::function<void()>)> osservaStorico;

  // Over the running application.
  static CollaboratoriStorico di(const std::shared_ptr<StatoApp>& stato);
};

class VistaDettaglio : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool presente READ presente NOTIFY cambiata)
  Q_PROPERTY(QString finale READ finale NOTIFY cambiata)
  Q_PROPERTY(QString grezzo READ grezzo NOTIFY cambiata)
  Q_PROPERTY(QString app READ app NOTIFY cambiata)
  Q_PROPERTY(QString modoTesto READ modoTesto NOTIFY cambiata)
  Q_PROPERTY(QString modoSimbolo READ modoSimbolo NOTIFY cambiata)
  Q_PROPERTY(QString modoAiuto READ modoAiuto NOTIFY cambiata)
  Q_PROPERTY(QString motoreTrascrizione READ motoreTrascrizione NOTIFY cambiata)
  Q_PROPERTY(QString motoreFormattazione READ motoreFormattazione NOTIFY cambiata)
  Q_PROPERTY(QString esito READ esito NOTIFY cambiata)
  Q_PROPERTY(QString titoloFinale READ titoloFinale NOTIFY cambiata)
  Q_PROPERTY(QVariantList ripieghi READ ripieghi NOTIFY cambiata)
  Q_PROPERTY(QStringList note READ note NOTIFY cambiata)
  Q_PROPERTY(QVariantList tempi READ tempi NOTIFY cambiata)
  Q_PROPERTY(bool conAudio READ conAudio NOTIFY cambiata)
  Q_PROPERTY(bool offerta READ offerta NOTIFY cambiata)
  Q_PROPERTY(QString testoRiprova READ testoRiprova NOTIFY cambiata)
  Q_PROPERTY(QString aiutoRiprova READ aiutoRiprova NOTIFY cambiata)
  Q_PROPERTY(bool riprovaAbilitata READ riprovaAbilitata NOTIFY cambiata)
  Q_PROPERTY(QString notaLunga READ notaLunga NOTIFY cambiata)
  Q_PROPERTY(bool inCorso READ inCorso NOTIFY cambiata)
  Q_PROPERTY(QString erroreRiprova READ erroreRiprova NOTIFY cambiata)
  Q_PROPERTY(bool nuovaPresente READ nuovaPresente NOTIFY cambiata)
  Q_PROPERTY(QString titoloNuova READ titoloNuova NOTIFY cambiata)
  Q_PROPERTY(QString finaleNuova READ finaleNuova NOTIFY cambiata)
  Q_PROPERTY(QString grezzoNuova READ grezzoNuova NOTIFY cambiata)

 public:
  VistaDettaglio(CollaboratoriStorico c, std::function<void()> cambiato, QObject* genitore = nullptr);
  ~VistaDettaglio() override;

  // The entry shown; another id stops a running retry and forgets its result.
  void mostra(std::optional<nucleo::VoceStorico> voce);
  const std::optional<nucleo::VoceStorico>& voce() const { return voce_; }

  bool presente() const { return voce_.has_value(); }
  QString finale() const;
  QString grezzo() const;
  QString app() const;
  QString modoTesto() const;
  QString modoSimbolo() const;
  QString modoAiuto() const;
  QString motoreTrascrizione() const;
  QString motoreFormattazione() const;
  QString esito() const;
  QString titoloFinale() const;
  QVariantList ripieghi() const;
  QStringList note() const;
  QVariantList tempi() const;
  bool conAudio() const;
  bool offerta() const { return offerta_().has_value(); }
  QString testoRiprova() const;
  QString aiutoRiprova() const;
  bool riprovaAbilitata() const;
  QString notaLunga() const;
  bool inCorso() const;
  QString erroreRiprova() const;
  bool nuovaPresente() const;
  QString titoloNuova() const;
  QString finaleNuova() const;
  QString grezzoNuova() const;

  Q_INVOKABLE void copia();
  Q_INVOKABLE void copiaNuova();
  Q_INVOKABLE void incolla();
  Q_INVOKABLE void incollaNuova();
  Q_INVOKABLE void ascolta();
  Q_INVOKABLE void cancella();
  Q_INVOKABLE void riprova();
  Q_INVOKABLE void tieni();

 signals:
  void cambiata();

 private:
  struct Riprova {
    std::optional<std::int64_t> id;
    std::string motore;
    enum class Fase { inCorso, fatta, errore } fase = Fase::inCorso;
    std::optional<nucleo::VoceStorico> nuova;
    std::string errore;
  };
  const Riprova* faseRiprova() const;
  std::optional<StatoApp::OffertaRiprova> offerta_() const;
  void ferma();
  void avvia(std::function<fondamenta::Compito<>()> lavoro, const char* nome);

  CollaboratoriStorico c_;
  std::function<void()> cambiato_;
  std::optional<nucleo::VoceStorico> voce_;
  std::optional<Riprova> riprova_;
  fondamenta::Maniglia<> compitoRiprova_;
  std::vector<fondamenta::Maniglia<>> altri_;
  std::shared_ptr<bool> vivo_ = std::make_shared<bool>(true);
  fondamenta::Sottoscrizione stato_;
};

}  // namespace velanto
