#pragma once
// What the meeting page shows of one meeting and the changes it asks for: the
// header's facts, the reports, the transcript's lines with their speakers, and
// the export. Follows the meetings controller's list, so every change the archive
// saves comes back as a fresh copy of the meeting.
#include <QObject>
#include <QColor>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

#include "Cervello/Riunioni/Riunione.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Osservabile.hpp"

namespace nucleo {
class RiunioniApp;
class ArchivioRiunioni;
}  // namespace nucleo

namespace velanto {

// The controller the pages of the meetings window work through; set once by the
// application (or by a test) before a page is made. Held weakly: the application
// owns the controller and lets it go at quit.
struct ServiziPaginaRiunione {
  std::weak_ptr<nucleo::RiunioniApp> riunioni;
  std::function<bool()> conAI;  // a language-model client is there
  // `f` after each change that may give or take that client (the keys read again).
  std::function<fondamenta::Sottoscrizione(std::function<void()>)> osservaAI;
  // Shows the live-translation window on a meeting.
  std::function<void(fondamenta::Uuid)> mostraTraduzione;
  static ServiziPaginaRiunione& attuali();
};

// A title made safe for a file name: the characters file systems and dialogs
// refuse become "-", cut to 120 characters.
QString nomeFileSicuro(QString titolo);

// The colour of a numbered voice: mint below 2, then six colours in turn.
QColor coloreVoce(int numero);

class ModelloRiunione : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString idRiunione READ idRiunione WRITE impostaIdRiunione NOTIFY idCambiato)
  Q_PROPERTY(bool trovata READ trovata NOTIFY cambiata)
  Q_PROPERTY(QString titolo READ titolo NOTIFY cambiata)
  Q_PROPERTY(QString fatti READ fatti NOTIFY fattiCambiati)
  Q_PROPERTY(QString importataDa READ importataDa NOTIFY cambiata)
  Q_PROPERTY(QString partecipanti READ partecipanti NOTIFY cambiata)
  Q_PROPERTY(QString nota READ nota NOTIFY cambiata)
  Q_PROPERTY(QString stato READ stato NOTIFY cambiata)
  Q_PROPERTY(bool inLavorazione READ inLavorazione NOTIFY cambiata)
  // This meeting is the one recording, and the recording is paused.
  Q_PROPERTY(bool inPausa READ inPausa NOTIFY cambiata)
  Q_PROPERTY(QVariantList rapporti READ rapporti NOTIFY cambiata)
  Q_PROPERTY(QString rapportoScelto READ rapportoScelto WRITE impostaRapportoScelto NOTIFY cambiata)
  Q_PROPERTY(QString testoRapporto READ testoRapporto NOTIFY cambiata)
  Q_PROPERTY(QVariantList righe READ righe NOTIFY cambiata)
  Q_PROPERTY(QUrl audio READ audio NOTIFY cambiata)
  Q_PROPERTY(QString senzaAudio READ senzaAudio NOTIFY cambiata)
  Q_PROPERTY(int formato READ formato NOTIFY formatoCambiato)
  Q_PROPERTY(QString luogo READ luogo NOTIFY cambiata)
  Q_PROPERTY(QString azienda READ azienda NOTIFY cambiata)
  Q_PROPERTY(QVariantList chiCera READ chiCera NOTIFY cambiata)
  Q_PROPERTY(bool conTrascrizione READ conTrascrizione NOTIFY cambiata)
  Q_PROPERTY(bool conRapporto READ conRapporto NOTIFY cambiata)
  Q_PROPERTY(bool puoRiassumere READ puoRiassumere NOTIFY cambiata)
  Q_PROPERTY(bool puoRiconoscere READ puoRiconoscere NOTIFY cambiata)
  Q_PROPERTY(QString senzaVoci READ senzaVoci NOTIFY cambiata)
  Q_PROPERTY(bool rapportoSuperato READ rapportoSuperato NOTIFY cambiata)
  Q_PROPERTY(QString faseImportata READ faseImportata NOTIFY cambiata)
  Q_PROPERTY(int percentoImportata READ percentoImportata NOTIFY cambiata)
  Q_PROPERTY(QString casoImportata READ casoImportata NOTIFY cambiata)
  Q_PROPERTY(bool annullabile READ annullabile NOTIFY cambiata)
  Q_PROPERTY(QString fileImportato READ fileImportato NOTIFY cambiata)
  Q_PROPERTY(bool rapportoCorretto READ rapportoCorretto NOTIFY cambiata)
  Q_PROPERTY(bool sincronizzaNote READ sincronizzaNote NOTIFY cambiata)
  Q_PROPERTY(bool conTeam READ conTeam NOTIFY cambiata)
  Q_PROPERTY(QString link READ link NOTIFY cambiata)
  Q_PROPERTY(QString nomeCartella READ nomeCartella NOTIFY cambiata)
  Q_PROPERTY(QVariantList vociCartella READ vociCartella NOTIFY cambiata)
  Q_PROPERTY(QStringList aziende READ aziende NOTIFY cambiata)
  Q_PROPERTY(bool principale READ principale NOTIFY cambiata)
  Q_PROPERTY(QString etichettaRapporto READ etichettaRapporto NOTIFY cambiata)
  Q_PROPERTY(QVariantList lingueTraduzione READ lingueTraduzione NOTIFY cambiata)
  Q_PROPERTY(QString linguaVista READ linguaVista WRITE impostaLinguaVista NOTIFY linguaVistaCambiata)

 public:
  explicit ModelloRiunione(QObject* genitore = nullptr);
  ~ModelloRiunione() override;

  QString idRiunione() const { return id_; }
  void impostaIdRiunione(const QString& id);
  bool trovata() const { return riunione_.has_value(); }
  QString titolo() const;
  QString fatti() const;
  QString importataDa() const;
  QString partecipanti() const;
  QString nota() const;
  QString stato() const;
  bool inLavorazione() const;
  bool inPausa() const;
  QVariantList rapporti() const;
  QString rapportoScelto() const { return scelto_; }
  void impostaRapportoScelto(const QString& id);
  QString testoRapporto() const;
  QVariantList righe() const;
  QUrl audio() const;
  QString senzaAudio() const;
  int formato() const;
  QString luogo() const;
  QString azienda() const;
  // The speakers' fields of the details: [{segnaposto, valore, colore, tipo, voce}].
  QVariantList chiCera() const;
  bool conTrascrizione() const { return riunione_ && !riunione_->segmenti.empty(); }
  // An export has a body: the report shown, or the older summary, holds more than blanks.
  bool conRapporto() const;
  // A report can be written now: not being processed, with speech, not recording.
  bool puoRiassumere() const;
  bool puoRiconoscere() const;
  // Why a processed meeting has no speakers, where they cannot be had here; "" otherwise.
  QString senzaVoci() const;
  // The report shown was written from an older transcript.
  bool rapportoSuperato() const;
  // What an imported meeting's work is doing now ("" when nothing), and the
  // transcription's percentage (-1 outside it).
  QString faseImportata() const;
  int percentoImportata() const;
  // The phase's name: "inCoda", "attesa", "trascrizione", "voci", "report"; "" when none.
  QString casoImportata() const;
  // The import that makes this meeting is still in the queue: it can be cancelled.
  bool annullabile() const;
  // The name the import progress shows: the imported file's, else the title.
  QString fileImportato() const;
  // The report shown was corrected by hand: redoing it asks first.
  bool rapportoCorretto() const;
  bool sincronizzaNote() const;
  bool conTeam() const { return riunione_ && riunione_->condivisione == cervello::Riunione::Condivisione::team; }
  QString link() const;
  // The meeting's folder as the details show it, "Nessuna cartella" without one.
  QString nomeCartella() const;
  // The folder menu's items: [{id, nome, abilitata}], "Nessuna cartella" first.
  QVariantList vociCartella() const;
  // The companies of every meeting, the most used first.
  QStringList aziende() const;
  // The report shown is the meeting's main one.
  bool principale() const;
  // The shown report's label: "★ " for the main one, its template, the date.
  QString etichettaRapporto() const;
  // The translation bar's languages: [{codice, nome}], none without translation settings.
  QVariantList lingueTraduzione() const;
  // The translation shown under every line, one for all meetings ("" none).
  QString linguaVista() const;
  void impostaLinguaVista(const QString& codice);

  // ---- edits, each through the controller ----
  Q_INVOKABLE void rinomina(const QString& titolo);
  // The report shown written again with its template, or a new one with the
  // default template when there is none. A report corrected by hand is redone
  // only once confirmed: without `confermato` it asks (`confermaRifacimento`).
  Q_INVOKABLE void rifaiRapporto(bool confermato = false);
  // Another report with the default template, added to the meeting's.
  Q_INVOKABLE void nuovoRapporto();
  // The template chooser over this meeting, owned by `genitore`; null when the
  // templates are not set up (the report then uses the default template).
  Q_INVOKABLE QObject* sceltaModello(QObject* genitore);
  Q_INVOKABLE void riconosciVoci();
  Q_INVOKABLE void togli();
  Q_INVOKABLE void condividiColTeam(bool team);
  // On: the public link is made, stored and copied; off: taken down.
  Q_INVOKABLE void impostaLink(bool acceso);
  Q_INVOKABLE void copiaLink();
  // Files the meeting in that folder ("" for none).
  Q_INVOKABLE void spostaInCartella(const QString& idCartella);
  // Takes the import out of the queue, stops it and deletes what it made.
  Q_INVOKABLE void annullaImportazione();
  // The transcript as text with its times, or the report shown as stored; onto the clipboard.
  Q_INVOKABLE void copia(bool trascrizione);
  // Any text of the page to the clipboard, through the meetings' copy route.
  Q_INVOKABLE void copiaTesto(const QString& testo);
  // `campo`: "luogo" or "azienda"; the other is left as it is.
  Q_INVOKABLE void impostaDettaglio(const QString& campo, const QString& valore);
  // Stores nothing when the text is the line's own, trimmed; an empty text removes the line.
  Q_INVOKABLE bool correggi(const QVariantList& indici, const QString& testo);
  Q_INVOKABLE void assegnaVoce(const QVariantList& indici, int voce, bool nuova);
  // `tipo`: "voce" (with the voice index), "io" or "altri".
  Q_INVOKABLE void nomina(const QString& tipo, int voce, const QString& nome);
  Q_INVOKABLE QString nomeDi(const QString& tipo, int voce) const;
  // The voices a line of that channel can be given: [{voce, nome}].
  Q_INVOKABLE QVariantList vociDelCanale(const QString& canale) const;
  // A line corrected while the meeting records is pinned first: `fissata`
  // answers with the pinned line; nothing when it can no longer be joined.
  Q_INVOKABLE void fissa(const QVariantList& indici);
  // Undoes the pin of a correction dropped; nothing without one.
  Q_INVOKABLE void annullaFissata();
  Q_INVOKABLE void togliAppunto(const QString& idAppunto);
  // The reports tab's menu, on the report shown.
  Q_INVOKABLE void rendiPrincipale();
  Q_INVOKABLE void salvaRapporto(const QString& testo);
  Q_INVOKABLE void togliRapporto();
  // The live-translation window on this meeting.
  Q_INVOKABLE void apriColonne();

  // ---- export ----
  // The file name without extension; the extension of a format (0 Word, 1 PDF, 2 Markdown).
  Q_INVOKABLE QString nomeFile() const;
  Q_INVOKABLE static QString estensione(int formato);
  // The name typed with its last extension replaced by the format's.
  Q_INVOKABLE static QString conEstensione(const QString& nome, int formato);
  Q_INVOKABLE QString cartellaEsportazione() const;
  // Where a save panel proposes to write: the standard folder given (Documents,
  // Videos), or the home folder when there is none or it does not exist (a fresh
  // home has no ~/Videos, and the write would fail).
  static QString cartellaProposta(const QString& standard);
  // Whether something is already at the path (the panel asks before replacing it).
  Q_INVOKABLE static bool esiste(const QString& percorso);
  // Writes the report shown; remembers the format. The error's words, or "" when written.
  // Without a body the transcript is what is written, whatever `conTrascrizione`
  // says; with neither, nothing is written and the error says so.
  Q_INVOKABLE QString esporta(const QString& percorso, int formato, bool conTrascrizione);
  Q_INVOKABLE static QColor colore(int numero);
  // The diagram tab's model for this meeting, owned by `genitore`; null without one.
  Q_INVOKABLE QObject* vistaSchema(QObject* genitore) const;
  // The ask tab's model over the same meeting, owned by `genitore`.
  Q_INVOKABLE QObject* vistaChiedi(QObject* genitore) const;
  // Lays an HTML document out on A4 pages into a PDF file; throws fondamenta::Errore.
  static void scriviPDF(const std::string& html, const QString& titolo, const QString& percorso);

 signals:
  void idCambiato();
  void cambiata();
  // Every change, and each second while this meeting records (its length runs).
  void fattiCambiati();
  void formatoCambiato();
  // A redo needs the user's yes first.
  void confermaRifacimento();
  // The line pinned for a correction: its indices and its joined text.
  void fissata(const QVariantList& indici, const QString& testo);
  void linguaVistaCambiata();

 private:
  void rileggi();
  void rileggiAttorno();
  // Follows the recorder for this meeting: the header's clock runs while it
  // records. True when the pause changed.
  bool seguiRegistrazione();
  bool registraQuesta() const;
  std::optional<cervello::Rapporto> rapportoInVista() const;
  template <class F, class... A>
  void lancia(const char* nome, F lavoro, A... argomenti);

  QString id_;
  std::optional<cervello::Riunione> riunione_;
  QString scelto_;
  bool lavora_ = false;
  QVariantList attorno_;
  fondamenta::Sottoscrizione osserva_;
  QTimer battito_;
  bool inPausa_ = false;
  fondamenta::Sottoscrizione osservaAI_;
  std::vector<fondamenta::ManigliaQualsiasi> lavori_;
  std::optional<cervello::Riunione::RigaFissata> fissata_;
  int giroFissa_ = 0;  // a newer pin or a closed editor makes an older answer stale
};

}  // namespace velanto
