#pragma once
// The "Glossario" and "Snippet" tabs: the user's personal glossary entries and
// snippets, listed, added, removed and imported from a file made elsewhere
// (CSV, TSV, JSON or plain lines). Every change is written at once and then
// handed on (`alCambio`) so the next dictation uses it. A damaged file is never
// overwritten: the tab says so and edits nothing.
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QWindow>

#include <filesystem>
#include <functional>
#include <string>

#include "Cervello/Formattazione/Snippet.hpp"
#include "Cervello/Glossario/VoceGlossario.hpp"

namespace velanto {

class DialogoFile;

// What the two tabs share: the list read from one file, the last message, and
// the steps every change goes through.
class VistaElenco : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantList voci READ voci NOTIFY cambiata)
  Q_PROPERTY(QString messaggio READ messaggio NOTIFY cambiata)
  Q_PROPERTY(bool leggibile READ leggibile NOTIFY cambiata)

 public:
  QVariantList voci() const { return voci_; }
  QString messaggio() const { return messaggio_; }
  bool leggibile() const { return leggibile_; }
  Q_INVOKABLE void appari();
  Q_INVOKABLE void importa(const QString& percorso);
  // The desktop's file chooser, modal to `finestra` (the tab's); the file chosen is imported.
  Q_INVOKABLE void scegli(QWindow* finestra);
  ~VistaElenco() override;

 signals:
  void cambiata();

 protected:
  VistaElenco(std::filesystem::path file, std::function<void()> alCambio, std::string illeggibile, QObject* genitore);
  // The file's entries as rows for the view; throws when it cannot be read.
  virtual QVariantList leggi() const = 0;
  // Folds the entries of a chosen file into the list; returns the message.
  virtual std::string importaDa(const std::filesystem::path& scelto) = 0;
  // The kinds of file the chooser offers first.
  virtual std::string tipiFile() const = 0;
  // Runs a change of the file; its failure becomes the message, prefixed.
  bool modifica(const std::function<void()>& cambio, const std::string& seFallisce);
  void dici(std::string messaggio);
  void rileggi();
  const std::filesystem::path file_;

 private:
  std::function<void()> alCambio_;
  std::string illeggibile_;
  QVariantList voci_;
  QString messaggio_;
  bool leggibile_ = true;
  DialogoFile* dialogo_ = nullptr;
};

class VistaGlossario : public VistaElenco {
  Q_OBJECT
 public:
  VistaGlossario(std::filesystem::path file, std::function<void()> alCambio, QObject* genitore = nullptr);
  // `varianti`: how the recogniser mishears it, separated by commas.
  Q_INVOKABLE bool aggiungi(const QString& termine, const QString& varianti);
  Q_INVOKABLE void togli(int indice);
  // Removing puts the entry into the trash first; a false answer keeps it.
  void mettiNelCestinoCon(std::function<bool(const cervello::VoceGlossario&)> metti) { metti_ = std::move(metti); }

 private:
  QVariantList leggi() const override;
  std::string importaDa(const std::filesystem::path& scelto) override;
  std::string tipiFile() const override;
  std::function<bool(const cervello::VoceGlossario&)> metti_;
};

class VistaSnippet : public VistaElenco {
  Q_OBJECT
 public:
  VistaSnippet(std::filesystem::path file, std::function<void()> alCambio, QObject* genitore = nullptr);
  Q_INVOKABLE bool aggiungi(const QString& frase, const QString& testo);
  Q_INVOKABLE void togli(const QString& frase);
  // Removing puts the snippet into the trash first; a false answer keeps it.
  void mettiNelCestinoCon(std::function<bool(const cervello::VoceSnippet&)> metti) { metti_ = std::move(metti); }

 private:
  QVariantList leggi() const override;
  std::string importaDa(const std::filesystem::path& scelto) override;
  std::string tipiFile() const override;
  std::function<bool(const cervello::VoceSnippet&)> metti_;
};

}  // namespace velanto
