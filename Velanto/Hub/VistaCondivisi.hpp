#pragma once
// The team's shared glossary terms or snippets: listed from the local team file
// after a download, added for the whole team on the account server, removed
// (into the trash first, then on the server).
#include <QObject>
#include <QString>
#include <QVariantList>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "Cervello/Glossario/Condivisi.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"

namespace velanto {

class CestinoApp;

class VistaCondivisi : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool snippet READ snippet CONSTANT)
  Q_PROPERTY(bool collegato READ collegato NOTIFY cambiata)
  Q_PROPERTY(QVariantList voci READ voci NOTIFY cambiata)
  Q_PROPERTY(QString errore READ errore NOTIFY cambiata)
  Q_PROPERTY(QString titoloElenco READ titoloElenco NOTIFY cambiata)

 public:
  enum class Tipo { termini, snippet };
  struct Collaboratori {
    std::filesystem::path dati;  // the team caches' folder
    std::shared_ptr<CestinoApp> cestino;
    std::function<bool()> collegato;
    std::function<bool()> admin;
    // The answer's "data"; throws with the account's words.
    std::function<fondamenta::Compito<nlohmann::json>(std::string metodo, std::string percorso,
                                                      std::optional<nlohmann::json> corpo)>
        chiamata;
    std::function<fondamenta::Compito<bool>()> scaricaCondivisi;  // true: a team file changed
    std::function<void()> dopoIlCambio;  // the glossary, or the snippets and the chain, reloaded
  };
  VistaCondivisi(Tipo tipo, Collaboratori c, QObject* genitore = nullptr);
  ~VistaCondivisi() override;

  bool snippet() const { return tipo_ == Tipo::snippet; }
  bool collegato() const { return c_.collegato && c_.collegato(); }
  // [{id, titolo, dettaglio, puoTogliere}]
  QVariantList voci() const;
  QString errore() const { return errore_; }
  QString titoloElenco() const;

  Q_INVOKABLE bool puoAggiungere(const QString& primo, const QString& secondo) const;
  Q_INVOKABLE void carica();
  // Empties the form through `aggiunto` on success.
  Q_INVOKABLE void aggiungi(const QString& primo, const QString& secondo);
  Q_INVOKABLE void togli(const QString& id);
  // The account's state or role changed.
  void aggiorna() { emit cambiata(); }

 signals:
  void cambiata();
  void aggiunto();

 private:
  fondamenta::Compito<void> caricaOra();
  void avvia(std::function<fondamenta::Compito<>()> f, const char* nome);

  Tipo tipo_;
  Collaboratori c_;
  std::vector<cervello::Condivisi::TermineTeam> termini_;
  std::vector<cervello::Condivisi::SnippetTeam> snippet_;
  QString errore_;
  std::vector<fondamenta::Maniglia<>> compiti_;
  std::shared_ptr<bool> vivo_ = std::make_shared<bool>(true);
};

}  // namespace velanto
