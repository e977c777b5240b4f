#pragma once
// The personal snippets page of the hub: the list from snippet.json, add or
// replace by the phrase's key, edit, remove to the trash, import from a text,
// CSV, TSV or JSON file, show the file. Every successful write calls `alCambio`
// (the dictation's snippets reloaded and the formatting chain rebuilt). The same
// page may be open in the main window and in the settings window at once: each
// change is made to what the file holds at that moment, the list follows every
// reading of the dictation's snippets, and the editor loaded by "Modifica" says
// at its save when its snippet changed in the file since, and writes nothing; a
// save that replaces a text the editor did not load puts that text in the trash,
// as a removal does. The list is a model changed by entry, so a view makes rows
// only for what is in sight.
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "Cervello/Formattazione/Snippet.hpp"
#include "Fondamenta/Osservabile.hpp"
#include "Velanto/Hub/ElencoRighe.hpp"
#include "Velanto/Hub/SceltaFile.hpp"

namespace nucleo::InvioStatistiche {
struct LetturaSnippet;
}

namespace velanto {

class VistaSnippetHub : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("fatta dall'hub")
  // Rows with the roles frase and testo.
  Q_PROPERTY(QObject* righe READ righe CONSTANT)
  Q_PROPERTY(int quanti READ quanti NOTIFY vociCambiate)
  Q_PROPERTY(QString frase READ frase WRITE impostaFrase NOTIFY campiCambiati)
  Q_PROPERTY(QString testo READ testo WRITE impostaTesto NOTIFY campiCambiati)
  Q_PROPERTY(QString titoloSalva READ titoloSalva NOTIFY campiCambiati)
  Q_PROPERTY(bool puoSalvare READ puoSalvare NOTIFY campiCambiati)
  Q_PROPERTY(QString errore READ errore NOTIFY messaggiCambiati)
  Q_PROPERTY(QString importati READ importati NOTIFY messaggiCambiati)
  // What the editor has to say before it saves (its snippet changed meanwhile).
  Q_PROPERTY(QString avviso READ avviso NOTIFY messaggiCambiati)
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
    // What that reading found in the snippet file: the page shows it without
    // reading the file again. None: the page reads the file itself.
    std::function<std::shared_ptr<const nucleo::InvioStatistiche::LetturaSnippet>()> lettura = nullptr;
  };
  explicit VistaSnippetHub(Collaboratori c, QObject* genitore = nullptr);

  QObject* righe() { return &righe_; }
  int quanti() const { return static_cast<int>(voci_.size()); }
  const std::vector<cervello::VoceSnippet>& elenco() const { return voci_; }
  QString frase() const { return frase_; }
  void impostaFrase(const QString& f);
  QString testo() const { return testo_; }
  void impostaTesto(const QString& t);
  QString titoloSalva() const;
  bool puoSalvare() const;
  QString errore() const { return errore_; }
  QString importati() const { return importati_; }
  QString avviso() const { return avviso_; }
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
  void impostaAvviso(QString a);
  // The dictation's snippets were read again: the list shows the file as it is now.
  void rileggi();
  void mostra(std::vector<cervello::VoceSnippet> voci);

  Collaboratori c_;
  SceltaFile* scelta_;
  std::vector<cervello::VoceSnippet> voci_;
  std::vector<std::string> chiavi_;  // the phrases' keys, for the save button's title
  ElencoRighe righe_;
  QString frase_, testo_, errore_, importati_, avviso_, fileNonMostrato_;
  // The snippet as "Modifica" loaded it, and the one the file held when the
  // editor said it had changed (none: gone).
  std::optional<cervello::VoceSnippet> aperto_;
  std::optional<std::optional<cervello::VoceSnippet>> visto_;
  fondamenta::Sottoscrizione segui_;
};

}  // namespace velanto
