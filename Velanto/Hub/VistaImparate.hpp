#pragma once
// The learnt words: the pairs learnt from the user's corrections, newest first,
// corrected by hand or removed into the trash so they are not learnt again. The
// glossary page lists them; the editor of one pair lives here. The same page may
// be open in two windows: an editor whose pair changed in the file since it
// opened says so at its save and writes nothing, and a save made after that puts
// the pair it replaces in the trash, as a removal does.
#include <QObject>
#include <QString>

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Cervello/Glossario/GlossarioAppreso.hpp"

namespace velanto {

class CestinoApp;

class VistaImparate : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString errore READ errore NOTIFY cambiata)
  // What the open editor has to say before it saves (its pair changed meanwhile).
  Q_PROPERTY(QString avviso READ avviso NOTIFY avvisoCambiato)

 public:
  using Voce = cervello::GlossarioAppreso::Voce;
  struct Collaboratori {
    std::filesystem::path file;  // glossario/appreso.json
    std::shared_ptr<CestinoApp> cestino;
    std::function<void()> caricaGlossario;
  };
  explicit VistaImparate(Collaboratori c, QObject* genitore = nullptr);

  // The pairs shown, newest first.
  const std::vector<Voce>& voci() const { return imparate_; }
  QString errore() const { return errore_; }
  QString avviso() const { return avviso_; }

  Q_INVOKABLE void carica();
  // What a reading of the file found (its error, when it did not read).
  void mostra(const cervello::GlossarioAppreso& letto, const std::exception_ptr& errore);
  // Whether "Salva" may be pressed for these two texts.
  Q_INVOKABLE bool puoSalvare(const QString& da, const QString& a) const;
  // The editor opened on the listed pair of that id.
  Q_INVOKABLE void apri(const QString& id);
  // The editor's save: false (the editor stays open, `errore` or `avviso` set)
  // when nothing was written for a pair that changed, or the file failed.
  Q_INVOKABLE bool modifica(const QString& id, const QString& da, const QString& a);
  Q_INVOKABLE void togli(const QString& id);

  // "Jon → John", the term in place of the written form when there is one.
  static std::string titoloDi(const Voce& v);
  // "imparata il <date>" or "vista <n> volte, imparata il <date>".
  static QString dettaglioDi(const Voce& v);

 signals:
  void cambiata();
  void avvisoCambiato();

 private:
  void impostaAvviso(QString a);

  Collaboratori c_;
  std::vector<Voce> imparate_;
  QString errore_, avviso_;
  // The pair as the editor opened it, and the one the file held when the editor
  // said it had changed (none: gone).
  std::optional<Voce> aperta_;
  std::optional<std::optional<Voce>> vista_;
};

}  // namespace velanto
