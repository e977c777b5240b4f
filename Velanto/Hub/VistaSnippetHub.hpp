#pragma once
// The personal snippets page of the hub: the list from snippet.json, add or
// replace by the phrase's key, edit, remove to the trash, import from a text,
// CSV, TSV or JSON file, show the file. Every successful write calls `alCambio`
// (the dictation's snippets reloaded and the formatting chain rebuilt). The same
// page may be open in the main window and in the settings window at once: each
// change is made to what the file holds at that moment, and the list is read
// again whenever the dictation's snippets are.
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "Cervello/Formattazione/Snippet.hpp"
#include "Fondamenta/Osservabile.hpp"
#include "Velanto/Hub/SceltaFile.hpp"

namespace velanto {

class VistaSnippetHub : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("fatta dall'hub")
  Q_PROPERTY(QVariantList voci READ voci NOTIFY vociCambiate)
  Q_PROPERTY(QString frase READ frase WRITE impostaFrase NOTIFY campiCambiati)
  Q_PROPERTY(QString testo READ testo WRITE impostaTesto NOTIFY campiCambiati)
  Q_PROPERTY(QString titoloSalva READ titoloSalva NOTIFY campiCambiati)
  Q_PROPERTY(bool puoSalvare READ puoSalvare NOTIFY campiCambiati)
  Q_PROPERTY(QString errore READ errore NOTIFY messaggiCambiati)
  Q_PROPERTY(QString importati READ importati NOTIFY messaggiCambiati)
  Q_PROPERTY(SceltaFile* sceltaFile READ sceltaFile CONSTANT)
  Q_PROPERTY(bool puoTogliere READ puoTogliere CONSTANT)
  // The snippets' folder as a file: address when nothing showed the file, for
  // the user to open by hand; empty otherwise.
  Q_PROPERTY(QString fileNonMostrato READ fileNonMostrato WRITE impostaFileNonMostrato NOTIFY messaggiCambiati)

 public:
  struct Collaboratori {
    std::filesystem::path file;
    std::function<void()> alCambio;
    // Keeps the snippet in the trash; none, or false: it is not removed.
    std::function<bool(const cervello::VoceSnippet&)> cestino;
    SceltaFile* scelta = nullptr;                            // none: a dialog of the page
    // Reveals the file or opens its folder; when nothing did, calls the second
    // argument, on the main thread, with the address to open by hand.
    std::function<void(const std::filesystem::path&, std::function<void(const QString&)>)> mostra;
    // Calls its argument after each reading of the dictation's snippets (a change
    // on any page, a restore from the trash) while the subscription lives.
    std::function<fondamenta::Sottoscrizione(std::function<void()>)> segui = nullptr;
  };
  explicit VistaSnippetHub(Collaboratori c, QObject* genitore = nullptr);

  QVariantList voci() const;
  const std::vector<cervello::VoceSnippet>& elenco() const { return voci_; }
  QString frase() const { return frase_; }
  void impostaFrase(const QString& f);
  QString testo() const { return testo_; }
  void impostaTesto(const QString& t);
  QString titoloSalva() const;
  bool puoSalvare() const;
  QString errore() const { return errore_; }
  QString importati() const { return importati_; }
  SceltaFile* sceltaFile() const { return scelta_; }
  bool puoTogliere() const { return static_cast<bool>(c_.cestino); }
  QString fileNonMostrato() const { return fileNonMostrato_; }
  void impostaFileNonMostrato(const QString& indirizzo);

  Q_INVOKABLE void carica();
  Q_INVOKABLE void aggiungi();
  Q_INVOKABLE void modifica(int riga);
  Q_INVOKABLE void togli(int riga);
  Q_INVOKABLE void importa();
  Q_INVOKABLE void mostraFile();
  // The import of a file already read (the picker's answer): a refused file, or
  // one of which almost nothing is usable, is said and changes nothing.
  void importaLetto(const SceltaFile::Letto& letto);

 signals:
  void vociCambiate();
  void campiCambiati();
  void messaggiCambiati();

 private:
  void impostaErrore(QString e);

  Collaboratori c_;
  SceltaFile* scelta_;
  std::vector<cervello::VoceSnippet> voci_;
  QString frase_, testo_, errore_, importati_, fileNonMostrato_;
  fondamenta::Sottoscrizione segui_;
};

}  // namespace velanto
