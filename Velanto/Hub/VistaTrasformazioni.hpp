#pragma once
// The transforms page: the user's transforms as cards, the editor's rules
// (free digits, held digits, when "Salva" is allowed), saving, removing into
// the trash, the built-in set again, and the transform applied after every
// dictation. The whole list is written to the file after every change; a write
// that fails is said on the page and tried again.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "Cervello/Prompt/Trasformazioni.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Fondamenta/Osservabile.hpp"

namespace velanto {

class CestinoApp;
class Impostazioni;

class VistaTrasformazioni : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantList voci READ voci NOTIFY cambiata)
  Q_PROPERTY(QVariantList opzioniAutomatica READ opzioniAutomatica NOTIFY cambiata)
  Q_PROPERTY(int indiceAutomatica READ indiceAutomatica NOTIFY cambiata)
  Q_PROPERTY(bool senzaAI READ senzaAI NOTIFY cambiata)
  Q_PROPERTY(QString testoPrompt READ testoPrompt NOTIFY cambiata)
  // Empty while the file holds the list shown; else why not, tried again meanwhile.
  Q_PROPERTY(QString errore READ errore NOTIFY cambiata)

 public:
  struct Collaboratori {
    std::filesystem::path file;  // trasformazioni.json
    std::shared_ptr<CestinoApp> cestino;
    Impostazioni* impostazioni = nullptr;
    std::function<bool()> conAI;  // an AI client is there now
    // Calls back after the AI providers were read again (a key added or removed).
    std::function<fondamenta::Sottoscrizione(std::function<void()>)> osservaAI;
  };
  // A list that could not be written is tried again this long after, while the page lives.
  static constexpr fondamenta::Durata kRiprova = std::chrono::seconds(10);

  explicit VistaTrasformazioni(Collaboratori c, QObject* genitore = nullptr);
  ~VistaTrasformazioni() override;

  const std::vector<cervello::Trasformazione>& elenco() const { return voci_; }
  QVariantList voci() const;
  QVariantList opzioniAutomatica() const;
  int indiceAutomatica() const;
  bool senzaAI() const { return !c_.conAI || !c_.conAI(); }
  QString testoPrompt() const;
  QString errore() const { return errore_; }

  // The smallest digit 1–9 no transform holds; 0 when all are held.
  Q_INVOKABLE int primaCifraLibera() const;
  // A new transform for the editor: {id, nome, descrizione, istruzioni, scorciatoia (0: none), nuova}.
  Q_INVOKABLE QVariantMap nuova() const;
  Q_INVOKABLE QVariantMap perModifica(const QString& id) const;
  // The editor's digit options for the transform `id`: "Nessuna", "⌃⌥1"… with " (occupata)".
  Q_INVOKABLE QStringList cifre(const QString& id) const;
  Q_INVOKABLE bool puoSalvare(const QString& id, const QString& nome, const QString& istruzioni, int cifra) const;
  Q_INVOKABLE void salva(const QString& id, const QString& nome, const QString& descrizione,
                         const QString& istruzioni, int cifra);
  Q_INVOKABLE void togli(const QString& id);
  Q_INVOKABLE void ripristina();
  // 0: none, else the position in `voci` + 1.
  Q_INVOKABLE void scegliAutomatica(int indice);

  void scrivi(std::vector<cervello::Trasformazione> elenco);

 signals:
  void cambiata();

 private:
  std::set<int> cifreOccupate(const std::string& id) const;
  bool scriviFile();
  Collaboratori c_;
  std::vector<cervello::Trasformazione> voci_;
  QString errore_;
  fondamenta::Maniglia<> riprova_;
  fondamenta::Sottoscrizione osservaAI_;
};

}  // namespace velanto
