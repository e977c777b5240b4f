#pragma once
// The learnt words: the pairs learnt from the user's corrections, newest first,
// corrected by hand or removed into the trash so they are not learnt again.
#include <QObject>
#include <QString>
#include <QVariantList>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "Cervello/Glossario/GlossarioAppreso.hpp"

namespace velanto {

class CestinoApp;

class VistaImparate : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantList voci READ voci NOTIFY cambiata)
  Q_PROPERTY(QString errore READ errore NOTIFY cambiata)

 public:
  struct Collaboratori {
    std::filesystem::path file;  // glossario/appreso.json
    std::shared_ptr<CestinoApp> cestino;
    std::function<void()> caricaGlossario;
  };
  explicit VistaImparate(Collaboratori c, QObject* genitore = nullptr);

  // [{id, da, a, titolo, dettaglio}]
  QVariantList voci() const;
  QString errore() const { return errore_; }

  Q_INVOKABLE void carica();
  // Whether "Salva" may be pressed for these two texts.
  Q_INVOKABLE bool puoSalvare(const QString& da, const QString& a) const;
  // False (and `errore` set) when the file could not be changed.
  Q_INVOKABLE bool modifica(const QString& id, const QString& da, const QString& a);
  Q_INVOKABLE void togli(const QString& id);

  // "Jon → John", the term in place of the written form when there is one.
  static std::string titoloDi(const cervello::GlossarioAppreso::Voce& v);
  // "imparata il <date>" or "vista <n> volte, imparata il <date>".
  static QString dettaglioDi(const cervello::GlossarioAppreso::Voce& v);

 signals:
  void cambiata();

 private:
  Collaboratori c_;
  std::vector<cervello::GlossarioAppreso::Voce> imparate_;
  QString errore_;
};

}  // namespace velanto
