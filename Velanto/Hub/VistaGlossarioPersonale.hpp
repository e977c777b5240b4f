#pragma once
// The personal glossary page (the hub's section and the settings window's tab):
// add, remove into the trash, import from a file, open the glossary's folder, the
// switch for learning from corrections, and the learnt words it hosts. The same
// page may be open in the main window and in the settings window at once: every
// change is made to what the file holds at that moment, and a file that does not
// read is never written over (the page says so and saves nothing). Its list is one
// model of rows, the terms, then the learnt words' heading, then the learnt
// words, changed by entry: a change in a list of thousands costs that entry, and
// the view makes rows only for what is in sight.
#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Cervello/Glossario/VoceGlossario.hpp"
#include "Fondamenta/Osservabile.hpp"
#include "Velanto/Hub/ElencoRighe.hpp"
#include "Velanto/Hub/VistaImparate.hpp"

namespace nucleo::InvioStatistiche {
struct LetturaGlossario;
}

namespace velanto {

class CestinoApp;
class Impostazioni;

class VistaGlossarioPersonale : public QObject {
  Q_OBJECT
  // Rows with the roles tipo ("termine", "imparate" for the learnt words'
  // heading, "imparata"), testo, dettaglio, nelPrompt and, for a learnt word, its
  // id (coppia) and its two forms (da, a) for the editor.
  Q_PROPERTY(QObject* righe READ righe CONSTANT)
  Q_PROPERTY(int quanti READ quanti NOTIFY cambiata)  // terms
  Q_PROPERTY(int quanteImparate READ quanteImparate NOTIFY cambiata)
  Q_PROPERTY(QString errore READ errore NOTIFY cambiata)
  Q_PROPERTY(QString importati READ importati NOTIFY cambiata)
  Q_PROPERTY(QString introduzione READ introduzione NOTIFY cambiata)
  Q_PROPERTY(bool impara READ impara WRITE impostaImpara NOTIFY cambiata)
  Q_PROPERTY(QObject* imparate READ imparate CONSTANT)
  // The glossary's folder as a file: address when nothing opened it, for the
  // user to open by hand; empty otherwise.
  Q_PROPERTY(QString cartellaNonAperta READ cartellaNonAperta WRITE impostaCartellaNonAperta NOTIFY cambiata)

 public:
  struct Collaboratori {
    std::filesystem::path file;  // glossario/glossario-personale.json
    std::shared_ptr<CestinoApp> cestino;
    Impostazioni* impostazioni = nullptr;
    std::function<void()> caricaGlossario;
    std::function<int()> quanteVoci;  // the glossary dictation uses, team and learnt entries included
    // Hands the folder's address to the desktop (as `ContestoHub::Apritore`); none: xdg-open.
    std::function<bool(const std::string&, std::function<void(int)>)> apri = nullptr;
    // The learnt words' file (glossario/appreso.json), removed pairs going to the
    // same trash and a change reloading the same glossary.
    std::filesystem::path fileImparate = {};
    // Calls its argument after each reading of the glossary dictation uses (a
    // change on any page, a restore from the trash, a correction learnt) while
    // the subscription lives.
    std::function<fondamenta::Sottoscrizione(std::function<void()>)> segui = nullptr;
    // What that reading found in the personal and learnt files: the page shows it
    // without reading them again. None: the page reads the files itself.
    std::function<std::shared_ptr<const nucleo::InvioStatistiche::LetturaGlossario>()> lettura = nullptr;
  };
  explicit VistaGlossarioPersonale(Collaboratori c, QObject* genitore = nullptr);

  const std::vector<cervello::VoceGlossario>& personali() const { return personali_; }
  QObject* righe() { return &righe_; }
  ElencoRighe& elenco() { return righe_; }
  int quanti() const { return static_cast<int>(personali_.size()); }
  int quanteImparate() const { return static_cast<int>(imparate_.voci().size()); }
  QString errore() const { return errore_; }
  QString importati() const { return importati_; }
  QString introduzione() const;
  bool impara() const;
  void impostaImpara(bool valore);
  QString cartellaNonAperta() const { return cartellaNonAperta_; }
  void impostaCartellaNonAperta(const QString& indirizzo);
  QObject* imparate() { return &imparate_; }
  VistaImparate& vistaImparate() { return imparate_; }

  Q_INVOKABLE void carica();
  // False when nothing was saved: the page keeps what was typed.
  Q_INVOKABLE bool aggiungi(const QString& termine, const QString& varianti, bool nelPrompt);
  Q_INVOKABLE void togli(int indice);
  Q_INVOKABLE void importa(const QString& percorso);
  Q_INVOKABLE void mostraCartella();

 signals:
  void cambiata();

 private:
  bool salva(std::vector<cervello::VoceGlossario> voci);
  // The glossary dictation uses was read again: the lists show the files as they
  // are now, and the count.
  void rileggi();
  // What the file holds now; none, and said as a failed load, when it does not read.
  std::optional<std::vector<cervello::VoceGlossario>> leggi();
  // The list shows the terms, or the learnt words, as they are now.
  void mostraTermini(std::vector<cervello::VoceGlossario> voci);
  void mostraImparate();

  Collaboratori c_;
  VistaImparate imparate_;
  std::vector<cervello::VoceGlossario> personali_;
  ElencoRighe righe_;
  QString errore_, importati_, cartellaNonAperta_;
  // The switch follows the setting, wherever it changes: the same page may be
  // open in the main window and in the settings window at once.
  fondamenta::Sottoscrizione impara_;
  fondamenta::Sottoscrizione segui_;
};

}  // namespace velanto
