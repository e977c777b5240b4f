#pragma once
// The trash page's view model: the items grouped by what they were, with the
// texts of each row ready, and the page's actions on the trash model.
#include <QObject>
#include <QString>
#include <QVariantList>

#include <memory>

#include "Cervello/Cestino/ElementoCestino.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Osservabile.hpp"

namespace velanto {

class CestinoApp;

class VistaCestino : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantList gruppi READ gruppi NOTIFY cambiata)
  Q_PROPERTY(bool vuoto READ vuoto NOTIFY cambiata)
  Q_PROPERTY(QString errore READ errore NOTIFY cambiata)
  Q_PROPERTY(QString illeggibili READ illeggibili CONSTANT)
  Q_PROPERTY(QString spiegazione READ spiegazione CONSTANT)

 public:
  using Elemento = cervello::ElementoCestino;

  explicit VistaCestino(std::shared_ptr<CestinoApp> cestino, QObject* genitore = nullptr);
  ~VistaCestino() override;

  // [{titolo, righe: [{id, titolo, simbolo, dettaglio}]}], groups without items left out.
  QVariantList gruppi() const;
  bool vuoto() const;
  QString errore() const;
  QString illeggibili() const;
  QString spiegazione() const;

  // The group title, symbol and label of each kind.
  static QString gruppoDi(Elemento::Tipo tipo);
  static QString simboloDi(Elemento::Tipo tipo);
  static QString etichettaDi(Elemento::Tipo tipo);
  // "Tolto il <date> · si cancella fra <n> giorni" at `oggi`.
  static QString dettaglioDi(const Elemento& e, Elemento::Data oggi);

  // The expiry clean-up, each time the page comes into view.
  Q_INVOKABLE void appari();
  Q_INVOKABLE void ripristina(const QString& id);
  Q_INVOKABLE void eliminaPerSempre(const QString& id);
  Q_INVOKABLE void svuotaTutto();

 signals:
  void cambiata();

 private:
  std::shared_ptr<CestinoApp> cestino_;
  fondamenta::Sottoscrizione elenco_, errore_;
  std::vector<fondamenta::Maniglia<>> compiti_;
};

}  // namespace velanto
