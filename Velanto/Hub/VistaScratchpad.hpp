#pragma once
// The quick-notes window's view model over the application's notes store: the
// notes of the last load or search (each answer replaces the list when it
// arrives), following the store's changes while open, the selected note and the
// editor's text, each edit stored 0.5 s after the last change (a pending save
// outlives the window, and the store holds it as a draft for a quit meanwhile),
// new notes, removal to the trash here or elsewhere (the editor then moves to the
// next note, or to a new one), and the word that the notes are not saved while the store cannot
// write its file. What is typed is read from the editor only when needed (the
// pause's save, another note shown, a removal, the window's end, a quit). A
// note longer than the editor edits without holding the window (one kept from
// before that bound) is shown by its start, to be read only, copied whole on
// request, and split on request into notes the editor edits, none of it lost;
// until then it stays in the store as it is.
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Osservabile.hpp"
#include "Velanto/Hub/AzioniNote.hpp"

namespace nucleo {
class Taccuino;
}

namespace velanto {

class VistaScratchpad : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("fatta dalla finestra")
  Q_PROPERTY(QVariantList note READ noteQml NOTIFY noteCambiate)
  Q_PROPERTY(QString scelta READ scelta WRITE impostaScelta NOTIFY sceltaCambiata)
  Q_PROPERTY(QString testo READ testo WRITE impostaTesto NOTIFY testoCambiato)
  // The window's text editor, whose edits are the note's.
  Q_PROPERTY(QQuickItem* editor READ editor WRITE impostaEditor NOTIFY editorCambiato)
  Q_PROPERTY(QString cerca READ cerca WRITE impostaCerca NOTIFY cercaCambiata)
  // "Nessuna nota con «…»." while a search finds nothing; else empty.
  Q_PROPERTY(QString nessunRisultato READ nessunRisultato NOTIFY noteCambiate)
  Q_PROPERTY(bool puoTogliere READ puoTogliere CONSTANT)
  // Empty while the file holds every note; else why not, the store trying again.
  Q_PROPERTY(QString nonSalvata READ nonSalvata NOTIFY salvataggioCambiato)
  // Empty unless the notes' file did not read at launch: why, and what becomes of it.
  Q_PROPERTY(QString nonLetto READ nonLetto NOTIFY salvataggioCambiato)
  // Empty while the editor shows the selected note to be edited; else why it
  // shows only its start, to be read.
  Q_PROPERTY(QString soloLettura READ soloLettura NOTIFY letturaCambiata)
  Q_PROPERTY(bool copiata READ copiata NOTIFY letturaCambiata)
  // Into how many notes the note shown to be read splits (0 for any other).
  Q_PROPERTY(int parti READ parti NOTIFY letturaCambiata)

 public:
  static constexpr fondamenta::Durata kRitardo = std::chrono::milliseconds(500);
  using Cestino = note::Cestino;
  using Copia = std::function<void(const std::string&)>;

  VistaScratchpad(std::shared_ptr<nucleo::Taccuino> taccuino, Cestino cestino, Copia copia = {},
                  QObject* genitore = nullptr);

  // What the editor shows of a note beyond the editor's bound: its start, cut
  // at a line break where one lies in the second half.
  static std::string inizio(std::string_view testo);
  // Where a text is cut into pieces the editor edits, each as `inizio` cuts it
  // from what is left: the offsets of every piece after the first.
  static std::vector<std::size_t> tagli(std::string_view testo);

  // The listed notes, the editor's edits read into its note first.
  const std::vector<nucleo::NotaRapida>& note() const;
  QVariantList noteQml() const;
  QString scelta() const { return scelta_; }
  void impostaScelta(const QString& id);
  // The editor's text, read from it when it has edits not read yet.
  QString testo() const;
  void impostaTesto(const QString& t);
  QQuickItem* editor() const { return editor_; }
  void impostaEditor(QQuickItem* editor);
  QString cerca() const { return cerca_; }
  void impostaCerca(const QString& q);
  QString nessunRisultato() const;
  bool puoTogliere() const { return static_cast<bool>(cestino_); }
  QString nonSalvata() const { return nonSalvata_; }
  QString nonLetto() const { return nonLetto_; }
  QString soloLettura() const { return soloLettura_; }
  bool copiata() const { return copiata_; }
  int parti() const { return parti_; }

  Q_INVOKABLE void carica();
  Q_INVOKABLE void nuova();
  Q_INVOKABLE void togli(const QString& id);
  // The editor's edits read into the note, its draft and its waiting save.
  Q_INVOKABLE void allinea();
  // The whole text of the note shown to be read, onto the clipboard.
  Q_INVOKABLE void copiaNota();
  // The note shown to be read becomes notes the editor edits: its start stays
  // in it, each next piece in a new note listed after it, in one write.
  Q_INVOKABLE void dividi();
  // The same at the end of the pause, read by pieces with the window's other
  // work between them; left off when an edit or another note comes meanwhile.
  static fondamenta::Compito<void> leggiAPezzi(QPointer<VistaScratchpad> io);

 signals:
  void noteCambiate();
  void sceltaCambiata();
  void testoCambiato();
  void cercaCambiata();
  void salvataggioCambiato();
  void editorCambiato();
  void letturaCambiata();

 private:
  void aggiorna();
  // testo_ into the editor, which takes it as no edit of its own.
  void mostra();
  // An edit in the editor: the title follows at once, the save waits for a pause.
  void cambiatoNellEditor();
  // The save of the note in the editor 0.5 s after the last change, its text
  // given or, when none, read from the editor then.
  void salvaDopo(std::optional<nucleo::NotaRapida> nota);
  // A new note that takes what is already typed, without touching the field.
  void notaPerIlTesto();
  // The store's answer for the search text replaces the list when it arrives.
  void filtra();
  // The list follows the store while the window is open (see the .cpp).
  void segui();
  // A note removed: its waiting save and its draft are given up.
  void lascia(const fondamenta::Uuid& id);
  // The note in the editor left the list: the first one listed, or a new one.
  void altraNellEditor();
  void leggiSalvataggio();
  // The editor to edit the selected note, or (a message) only to read its
  // start, which splits into `parti` notes.
  void impostaLettura(QString motivo, int parti = 0);

  std::shared_ptr<nucleo::Taccuino> taccuino_;
  Cestino cestino_;
  Copia copia_;
  QString soloLettura_;
  bool copiata_ = false;
  int parti_ = 0;
  std::vector<nucleo::NotaRapida> note_;
  QString scelta_, cerca_;
  mutable QString testo_;
  QPointer<QQuickItem> editor_;
  // The editor holds edits that testo_, the listed note and its draft lack.
  mutable bool avanti_ = false;
  std::uint64_t generazione_ = 0;  // counts the editor's changes
  bool mostrando_ = false;  // the editor is being given testo_
  std::string titoloAvanti_;  // the note's title while avanti_
  std::optional<fondamenta::Maniglia<>> salvataggio_;
  QString salvataggioDi_;  // the note the pending save stores
  // What the pending save stores, once read from the editor.
  std::shared_ptr<std::optional<nucleo::NotaRapida>> daSalvare_;
  QString nonSalvata_, nonLetto_;
  std::set<std::string> tolte_;  // removed here, until the store has let them go
  fondamenta::Sottoscrizione osservaSalvataggio_, osservaCambi_, osservaRaccolta_;
};

}  // namespace velanto
