#pragma once
// The choice of how a meeting's new report is written: the template (built-in,
// personal or the team's, compared by whole id), the language and whether it
// becomes the main report. Stores nothing; the lists are read from their files
// each time they are asked for. Main thread only.
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Cervello/Riunioni/ModelloRiassunto.hpp"
#include "Cervello/Riunioni/Riunione.hpp"

namespace velanto {

class Impostazioni;

class SceltaModelloRapporto : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("fatta dalla pagina della riunione")
  Q_PROPERTY(QVariantList gruppi READ gruppi NOTIFY modelliCambiati)
  Q_PROPERTY(QVariantList lingue READ lingue CONSTANT)
  Q_PROPERTY(QString scelto READ scelto WRITE impostaScelto NOTIFY cambiata)
  Q_PROPERTY(QString linguaScelta READ linguaScelta WRITE impostaLinguaScelta NOTIFY cambiata)
  Q_PROPERTY(bool principale READ principale WRITE impostaPrincipale NOTIFY cambiata)

 public:
  using Scegli = std::function<void(cervello::ModelloRiassunto, bool, std::optional<std::string>)>;
  struct Collaboratori {
    Impostazioni* impostazioni = nullptr;
    std::filesystem::path filePersonali;
    std::filesystem::path fileTeam;
    bool inglese = false;
    std::optional<cervello::Riunione> riunione;
    Scegli scegli;
  };

  explicit SceltaModelloRapporto(Collaboratori c, QObject* genitore = nullptr);

  // Built-in, personal, team: the three lists as the files hold them now.
  std::vector<cervello::ModelloRiassunto> predefiniti() const;
  std::vector<cervello::ModelloRiassunto> personali() const;
  std::vector<cervello::ModelloRiassunto> delTeam() const;
  // [{titolo, modelli: [{id, nome, testo}]}]; the personal and team groups only when not empty.
  QVariantList gruppi() const;
  // [{valore, nome}]: "Di serie" first.
  QVariantList lingue() const;
  std::vector<std::string> codiciLingue() const;
  QString scelto() const { return scelto_; }
  void impostaScelto(const QString& id);
  QString linguaScelta() const { return lingua_; }
  void impostaLinguaScelta(const QString& l);
  bool principale() const { return principale_; }
  void impostaPrincipale(bool v);

  // On appearing: the settings' default template.
  Q_INVOKABLE void preseleziona();
  // Calls `scegli` when a template has the chosen id; true when it did.
  Q_INVOKABLE bool conferma();
  // After the personal templates sheet: the lists read again.
  Q_INVOKABLE void ricarica() { emit modelliCambiati(); }

 signals:
  void cambiata();
  void modelliCambiati();

 private:
  void linguaPerEmail();

  Collaboratori c_;
  QString scelto_ = QString::fromLatin1(cervello::ModelloRiassunto::idAutomatico);
  QString lingua_;
  bool principale_ = false;
};

}  // namespace velanto
