#pragma once
// The report templates sheet: the personal templates kept in their file, and
// the team's, listed from the local cache after a download, added on the account
// server and removed (into the trash first, then on the server). One editor for
// both tabs. Main thread only.
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Cervello/Glossario/Condivisi.hpp"
#include "Cervello/Riunioni/ModelloPersonale.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"

namespace velanto {

class CestinoApp;
class Impostazioni;

class VistaModelliPersonali : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("fatta da chi apre i modelli")
  Q_PROPERTY(int scheda READ scheda WRITE impostaScheda NOTIFY cambiata)
  Q_PROPERTY(QString nome READ nome WRITE impostaNome NOTIFY cambiata)
  Q_PROPERTY(QString istruzioni READ istruzioni WRITE impostaIstruzioni NOTIFY cambiata)
  Q_PROPERTY(bool inModifica READ inModifica NOTIFY cambiata)
  Q_PROPERTY(QString errore READ errore NOTIFY cambiata)
  Q_PROPERTY(bool collegato READ collegato NOTIFY cambiata)
  Q_PROPERTY(bool puoSalvare READ puoSalvare NOTIFY cambiata)
  Q_PROPERTY(QVariantList miei READ miei NOTIFY cambiata)
  Q_PROPERTY(QVariantList team READ team NOTIFY cambiata)

 public:
  struct Collaboratori {
    Impostazioni* impostazioni = nullptr;
    std::filesystem::path filePersonali;  // riassunti/modelli.json
    std::filesystem::path fileTeam;       // the team templates' cache
    std::shared_ptr<CestinoApp> cestino;
    std::function<bool()> collegato;
    std::function<std::optional<std::string>()> ruolo;  // in the user's team; none while unknown
    // The answer's "data"; throws with the account's words.
    std::function<fondamenta::Compito<nlohmann::json>(std::string metodo, std::string percorso,
                                                      std::optional<nlohmann::json> corpo)>
        chiamata;
    std::function<fondamenta::Compito<bool>()> scaricaCondivisi;
  };

  explicit VistaModelliPersonali(Collaboratori c, QObject* genitore = nullptr);
  ~VistaModelliPersonali() override;

  int scheda() const { return scheda_; }
  void impostaScheda(int s);
  QString nome() const { return nome_; }
  void impostaNome(const QString& t);
  QString istruzioni() const { return istruzioni_; }
  void impostaIstruzioni(const QString& t);
  bool inModifica() const { return inModifica_.has_value(); }
  QString errore() const { return errore_; }
  bool collegato() const { return c_.collegato && c_.collegato(); }
  bool puoSalvare() const;
  // [{id, nome, istruzioni}] / [{id, nome, istruzioni, puoTogliere}]
  QVariantList miei() const;
  QVariantList team() const;
  const std::vector<cervello::ModelloPersonale>& modelliMiei() const { return miei_; }
  const std::vector<cervello::Condivisi::ModelloTeam>& modelliTeam() const { return team_; }

  Q_INVOKABLE void carica();
  Q_INVOKABLE void salva();
  Q_INVOKABLE void svuota();
  Q_INVOKABLE void modifica(const QString& id);
  Q_INVOKABLE void togli(const QString& id);
  Q_INVOKABLE void copiaAlTeam(const QString& id);
  Q_INVOKABLE void togliDalTeam(const QString& id);
  // The task started last (a reload, an add, a removal), for whoever waits on it.
  fondamenta::ManigliaQualsiasi ultimoCompito() const {
    return compiti_.empty() ? fondamenta::ManigliaQualsiasi() : fondamenta::ManigliaQualsiasi(compiti_.back());
  }
  // Signing in or out, or a new role, shows or hides the team's parts; the
  // account announces neither, so the open sheet asks. Emits only on a change.
  Q_INVOKABLE void aggiornaAccount();

 signals:
  void cambiata();

 private:
  fondamenta::Compito<void> caricaOra();
  fondamenta::Compito<void> aggiungiAlTeam(std::string nome, std::string istruzioni);
  void leggiMiei();
  void avvia(std::function<fondamenta::Compito<>()> f, const char* nome);

  Collaboratori c_;
  int scheda_ = 0;
  QString nome_, istruzioni_;
  std::optional<std::string> inModifica_;
  QString errore_;
  std::vector<cervello::ModelloPersonale> miei_;
  std::vector<cervello::Condivisi::ModelloTeam> team_;
  std::vector<fondamenta::Maniglia<>> compiti_;
  std::pair<bool, std::optional<std::string>> accountVisto_;
  std::shared_ptr<bool> vivo_ = std::make_shared<bool>(true);
};

}  // namespace velanto
