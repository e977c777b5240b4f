/*
 * Turns one meeting, chosen by its id, into the strings, lists and flags its page binds to, and
 * passes the page's commands to the app. rileggi copies the meeting from the app's list into
 * riunione_; the getters compute from that copy when called, and cambiata tells the views to read
 * them again. Edits do not touch the copy: they run as coroutines on the app, and the app's own
 * notices lead back to rileggi. The shared services must be in place before a page is built,
 * because the constructor subscribes to them once.
 */
#include "ModelloRiunione.hpp"

#include <QColor>
#include <QGuiApplication>
#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QPointer>
#include <QTextDocument>

#include <utility>
#include <variant>

#include "Cervello/Riunioni/EsportaRapporto.hpp"
#include "Velanto/ModelliRapporto/ServiziModelliRapporto.hpp"
#include "Cervello/Riunioni/Interlocutori.hpp"
#include "Cervello/Riunioni/Lingue.hpp"
#include "Cervello/Riunioni/Riassunto.hpp"
#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Errore.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Nucleo/Prompt/FileTrasformazioni.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/Registrazione/CodaImportazioni.hpp"
#include "Nucleo/Riunioni/EsportaFile.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "Velanto/Marchio/Marchio.hpp"
#include "Piattaforma/Apertura/Apertura.hpp"
#include "Velanto/RiunioniFinestra/VistaChiedi.hpp"
#include "Velanto/RiunioniFinestra/VistaSchema.hpp"
#include "Velanto/RiunioniFinestra/VociCartella.hpp"

namespace velanto {

using cervello::Canale;
using cervello::Riunione;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

QDateTime quandoDi(Riunione::Data d) {
  return QDateTime::fromMSecsSinceEpoch(
      std::chrono::duration_cast<std::chrono::milliseconds>(d.time_since_epoch()).count());
}

// The date and time of a meeting as the header and the exported files show them.
QString dataRiunione(const Riunione& r) {
  const auto q = quandoDi(r.inizio);
  const QLocale l;
  return l.toString(q.date(), QLocale::LongFormat) + QStringLiteral(" ") + l.toString(q.time(), QLocale::ShortFormat);
}

// A report as its menu names it: "★ " for the main one, its template, when it was written.
QString etichettaDi(const cervello::Rapporto& r, bool principale) {
  const auto q = quandoDi(r.creatoIl);
  const QLocale l;
  return (principale ? QStringLiteral("★ ") : QString()) + qs(r.nomeModello) + QStringLiteral(" · ") +
         l.toString(q.date(), QLocale::ShortFormat) + QStringLiteral(" ") + l.toString(q.time(), QLocale::ShortFormat);
}

cervello::EsportaRapporto::Intestazione intestazioneDi(const Riunione& r) {
  cervello::EsportaRapporto::Intestazione i;
  i.titolo = r.titolo;
  i.dettagli = dataRiunione(r).toStdString() + " · " + cervello::formattaOrario(r.durata);
  if (r.app) i.dettagli += " · " + *r.app;
  std::string nomi;
  // The separator is added before each name but the first: "Anna", then "Anna, Bruno".
  for (const auto& p : r.partecipanti) nomi += (nomi.empty() ? "" : ", ") + p.nome;
  // Without names the field stays unset rather than holding an empty string.
  if (!nomi.empty()) i.partecipanti = nomi;
  i.etichette = {"Partecipanti", "Trascrizione", "pausa"};
  return i;
}

QVariantList indiciDi(const std::vector<int>& v) {
  QVariantList l;
  for (int i : v) l.append(i);
  return l;
}

std::vector<int> indiciDa(const QVariantList& l) {
  std::vector<int> v;
  for (const auto& x : l) v.push_back(x.toInt());
  return v;
}

}  // namespace

ServiziPaginaRiunione& ServiziPaginaRiunione::attuali() {
  // One instance for the whole process, made on first use, so what is set here holds for every
  // page.
  static ServiziPaginaRiunione s;
  return s;
}

// The colours of numbered voices: mint below 2, then six in turn.
QColor coloreVoce(int numero) {
  static const QColor giro[] = {QColor(175, 82, 222), QColor(255, 149, 0),  QColor(48, 176, 199),
                                QColor(255, 45, 85),  QColor(88, 86, 214),  QColor(162, 132, 94)};
  if (numero < 2) return QColor(0, 199, 190);
  // Voice 2 takes the first colour of the table, 7 the last, and 8 begins again with the first.
  return giro[(numero - 2) % 6];
}

ModelloRiunione::ModelloRiunione(QObject* genitore) : QObject(genitore) {
  // A full change refreshes the facts line as well, so whoever emits cambiata need not emit both.
  // The timer below renews that line alone, for the length that grows while recording.
  connect(this, &ModelloRiunione::cambiata, this, &ModelloRiunione::fattiCambiati);
  battito_.setInterval(1000);
  connect(&battito_, &QTimer::timeout, this, &ModelloRiunione::fattiCambiati);
  // A key saved or removed while the page is open changes what it offers at once.
  if (const auto& osservaAI = ServiziPaginaRiunione::attuali().osservaAI)
    osservaAI_ = osservaAI([this] { emit cambiata(); });
  if (auto app = ServiziPaginaRiunione::attuali().riunioni.lock()) {
    osserva_ = app->cambiato.collega([this](const std::string& campo) {
      // The name of the changed field decides how much is read again: the meeting itself here, the
      // recording state next, and last what lies around the meeting, such as folders and the
      // import queue.
      if (campo == "elenco" || campo == "inLavorazione" || campo == "voci") rileggi();
      if (campo == "registrando" || campo == "inPausaDa") {
        // Pausing or resuming this meeting's recording changes the whole page; other recorder
        // changes touch just the facts line.
        if (seguiRegistrazione()) emit cambiata();
        else emit fattiCambiati();
      }
      if (campo == "cartelle" || campo == "coda" || campo == "importateFerme" || campo == "sincronizzaNote")
        rileggiAttorno();
    });
  }
}

ModelloRiunione::~ModelloRiunione() = default;

void ModelloRiunione::impostaIdRiunione(const QString& id) {
  if (id == id_) return;
  id_ = id;
  // The chosen report belongs to the previous meeting; emptied, the new one opens on its main
  // report.
  scelto_.clear();
  emit idCambiato();
  rileggi();
}

void ModelloRiunione::rileggi() {
  std::optional<Riunione> trovata;
  auto app = ServiziPaginaRiunione::attuali().riunioni.lock();
  // An id that does not parse is treated like one that is not in the list: the page ends up
  // without a meeting.
  const auto id = fondamenta::Uuid::da(id_.toStdString());
  if (app && id) {
    for (const auto& r : app->elenco())
      if (r.id == *id) trovata = r;
  }
  const bool lavora = app && id && app->inLavorazione().count(*id);
  // Whole values are compared, so a notice about another meeting ends here and the bindings are
  // not computed again.
  if (trovata == riunione_ && lavora == lavora_) return;
  riunione_ = std::move(trovata);
  lavora_ = lavora;
  // Computed after riunione_ is replaced, since these getters read it. The order must match the
  // list in rileggiAttorno, which is compared with this one item by item.
  attorno_ = {casoImportata(), annullabile(), vociCartella(), sincronizzaNote()};
  // The result can be ignored here because cambiata follows in either case.
  seguiRegistrazione();
  emit cambiata();
}

// Not the meeting's own: its folder's name, its import's place in the queue, notes
// sync. Only a change for this meeting notifies: another import's progress redraws
// nothing.
void ModelloRiunione::rileggiAttorno() {
  // The getters are called again and their results compared as one list, so a notice that changes
  // none of the four values emits nothing.
  QVariantList ora{casoImportata(), annullabile(), vociCartella(), sincronizzaNote()};
  if (ora == attorno_) return;
  attorno_ = std::move(ora);
  emit cambiata();
}

bool ModelloRiunione::registraQuesta() const {
  // The services hold the app weakly. Each use locks it afresh, and without it the answer is the
  // one for nothing going on.
  auto app = ServiziPaginaRiunione::attuali().riunioni.lock();
  return app && riunione_ && app->registrando() == riunione_->id;
}

bool ModelloRiunione::seguiRegistrazione() {
  const bool registra = registraQuesta();
  // Starting a running QTimer would restart its interval, so frequent notices could keep putting
  // the next tick off.
  if (registra && !battito_.isActive()) battito_.start();
  if (!registra) battito_.stop();
  auto app = ServiziPaginaRiunione::attuali().riunioni.lock();
  const bool pausa = registra && app && app->inPausa();
  // The new state is stored and compared with the old in one step: true means the pause began or
  // ended since the last call, not that it is on.
  return std::exchange(inPausa_, pausa) != pausa;
}

bool ModelloRiunione::inPausa() const { return inPausa_; }

QString ModelloRiunione::titolo() const { return riunione_ ? qs(riunione_->titolo) : QString(); }

QString ModelloRiunione::fatti() const {
  if (!riunione_) return {};
  // The meeting's own length is written when it ends; until then, the recorder's.
  double durata = riunione_->durata;
  // The recorder's length is asked at the present moment on each call, which is why the page's
  // timer has to emit fattiCambiati for the text to move.
  if (auto app = ServiziPaginaRiunione::attuali().riunioni.lock(); app && app->registrando() == riunione_->id)
    durata = app->durataRegistrata(fondamenta::orologioParete().adesso());
  QString f = dataRiunione(*riunione_) + QStringLiteral(" · ") + qs(cervello::formattaOrario(durata));
  if (riunione_->app) f += QStringLiteral(" · ") + qs(*riunione_->app);
  return f;
}

QString ModelloRiunione::importataDa() const {
  if (!riunione_ || !riunione_->importata() || !riunione_->fileOrigine) return {};
  return QStringLiteral("Importata da «") + qs(*riunione_->fileOrigine) + QStringLiteral("»");
}

QString ModelloRiunione::partecipanti() const {
  if (!riunione_) return {};
  QStringList nomi;
  for (const auto& p : riunione_->partecipanti) nomi << qs(p.nome);
  return nomi.join(QStringLiteral(", "));
}

QString ModelloRiunione::nota() const {
  if (!riunione_ || !riunione_->nota) return {};
  // The missing key was given since: the note no longer holds.
  const auto& conAI = ServiziPaginaRiunione::attuali().conAI;
  // Without a conAI function nothing can tell whether a key is there, and the note stays.
  if (*riunione_->nota == nucleo::RiunioniApp::notaSenzaChiave && conAI && conAI()) return {};
  return qs(*riunione_->nota);
}

QString ModelloRiunione::stato() const { return riunione_ ? qs(std::string(cervello::nome(riunione_->stato))) : QString(); }

bool ModelloRiunione::inLavorazione() const { return lavora_; }

QVariantList ModelloRiunione::rapporti() const {
  QVariantList l;
  if (!riunione_) return l;
  const auto principale = riunione_->rapportoMostrato();
  // A report is named after its template, then after its own title, and "Report" when it has
  // neither. The main one is recognised by id, because rapportoMostrato may give none.
  for (const auto& r : riunione_->elencoRapporti())
    l.append(QVariantMap{{"id", qs(r.id.testo())},
                         {"nome", qs(r.nomeModello.empty() ? r.titolo.value_or("Report") : r.nomeModello)},
                         {"etichetta", etichettaDi(r, principale && principale->id == r.id)},
                         {"principale", principale && principale->id == r.id}});
  return l;
}

bool ModelloRiunione::principale() const {
  const auto r = rapportoInVista();
  // False also when there is no report to compare, so the page never takes an empty view for the
  // main report.
  const auto p = riunione_ ? riunione_->rapportoMostrato() : std::nullopt;
  return r && p && r->id == p->id;
}

QString ModelloRiunione::etichettaRapporto() const {
  const auto r = rapportoInVista();
  return r ? etichettaDi(*r, principale()) : QString();
}

QVariantList ModelloRiunione::lingueTraduzione() const {
  QVariantList l;
  if (!riunione_ || !riunione_->traduzione) return l;
  // The names of the languages follow the interface language; the codes are what
  // impostaLinguaVista and righe work with.
  const bool inglese = nucleo::interfacciaInglese();
  for (const auto& c : riunione_->traduzione->colonne)
    l.append(QVariantMap{{"codice", qs(c)}, {"nome", qs(cervello::Lingue::nome(c, inglese))}});
  return l;
}

QString ModelloRiunione::linguaVista() const {
  // The choice lives in the settings and not in the page, so it holds for other meetings and later
  // runs. Empty means no translation.
  return QSettings().value(QStringLiteral("linguaTrascrizione"), QString()).toString();
}

void ModelloRiunione::impostaLinguaVista(const QString& codice) {
  if (codice == linguaVista()) return;
  QSettings().setValue(QStringLiteral("linguaTrascrizione"), codice);
  emit linguaVistaCambiata();
  // The translated texts are part of the rows righe() builds, so the rows must be read again too.
  emit cambiata();
}

void ModelloRiunione::impostaRapportoScelto(const QString& id) {
  if (id == scelto_) return;
  scelto_ = id;
  emit cambiata();
}

std::optional<cervello::Rapporto> ModelloRiunione::rapportoInVista() const {
  if (!riunione_) return std::nullopt;
  // An empty choice, or one whose report has since been removed, matches nothing and falls through
  // to the main report. The caller gets a copy, which stays valid if riunione_ is replaced.
  for (const auto& r : riunione_->elencoRapporti())
    if (qs(r.id.testo()) == scelto_) return r;
  return riunione_->rapportoMostrato();
}

QString ModelloRiunione::testoRapporto() const {
  if (auto r = rapportoInVista()) return qs(r->testo);
  // A meeting without any report in view still shows its plain summary text. esporta makes the
  // same choice and must stay in step.
  return riunione_ ? qs(riunione_->riassunto) : QString();
}

bool ModelloRiunione::conRapporto() const {
  return !testoRapporto().trimmed().isEmpty();
}

QVariantList ModelloRiunione::righe() const {
  QVariantList l;
  if (!riunione_) return l;
  const auto& r = *riunione_;
  // Read once for the whole list; each row then looks up its translation in this one language.
  const auto vista = linguaVista().toStdString();
  // Lines, notes and pauses come in the order the meeting gives them. The key "tipo" tells them
  // apart, and the other keys differ with it, so a view must look at "tipo" first.
  for (const auto& riga : r.righe()) {
    if (const auto* t = std::get_if<cervello::RigaTrascrizione>(&riga.valore)) {
      const auto& s = t->segmento;
      // The channel decides speaker type and colour at first; a recognised voice replaces both
      // below. In an imported meeting the io channel takes a voice colour, as coral marks the
      // user's own lines.
      QString tipo = s.canale == Canale::altri ? QStringLiteral("altri") : QStringLiteral("io");
      int voce = -1;
      QColor colore = s.canale == Canale::altri ? Marchio::testo()
                      : r.importata()           ? coloreVoce(0)
                                                : Marchio::corallo();
      // The index is checked against the list of voices before use: with three voices, 3 or -1 is
      // out of range and the line keeps its channel's type and colour.
      if (s.voce && r.voci && *s.voce >= 0 && *s.voce < static_cast<int>(r.voci->size())) {
        const auto& v = (*r.voci)[static_cast<std::size_t>(*s.voce)];
        tipo = QStringLiteral("voce");
        voce = *s.voce;
        // The user's own voice is coral whatever its number; a voice without a number gets the
        // plain text colour.
        colore = v.sonoIo ? Marchio::corallo() : v.numero ? coloreVoce(*v.numero) : Marchio::testo();
      }
      // "indici" holds the segments joined in this line. The page hands the same list back to
      // correggi, assegnaVoce or fissa to say which line it means.
      l.append(QVariantMap{{"tipo", "riga"},
                           {"da", s.da},
                           {"a", s.a},
                           {"ora", qs(cervello::formattaOrario(s.da))},
                           {"indici", indiciDi(t->indici)},
                           {"parlante", qs(r.nomeParlante(s))},
                           {"tipoParlante", tipo},
                           {"voce", voce},
                           {"canale", qs(std::string(cervello::nome(s.canale)))},
                           {"colore", colore},
                           {"corretta", t->corretta},
                           {"schermo", r.schermoRegistratoA(s.da)},
                           {"testo", qs(s.testo)},
                           {"destra", cervello::Lingue::destraASinistra(s.lingua)},
                           {"traduzione", vista.empty() ? QString() : qs(s.traduzioneIn(vista).value_or(""))},
                           {"traduzioneADestra", cervello::Lingue::destraASinistra(vista)}});
    } else if (const auto* a = std::get_if<cervello::Appunto>(&riga.valore)) {
      l.append(QVariantMap{{"tipo", "appunto"},
                           {"id", qs(a->id.testo())},
                           {"da", a->da},
                           {"ora", qs(cervello::formattaOrario(a->da))},
                           {"parlante", qs(r.nomeMio())},
                           {"testo", qs(a->testo)}});
    } else if (const auto* p = std::get_if<cervello::Pausa>(&riga.valore)) {
      l.append(QVariantMap{{"tipo", "pausa"},
                           {"da", p->a},
                           {"testo", QStringLiteral("— In pausa · ") + qs(cervello::formattaOrario(p->durata)) +
                                         QStringLiteral(" —")}});
    }
  }
  return l;
}

QUrl ModelloRiunione::audio() const {
  auto app = ServiziPaginaRiunione::attuali().riunioni.lock();
  if (!riunione_ || !app || !app->archivio()) return {};
  // A meeting whose compressed audio is not found gives an empty address, which
  // LettoreRiunione::carica takes as unloading.
  auto f = app->archivio()->audioCompresso(riunione_->id);
  return f ? QUrl::fromLocalFile(QString::fromStdString(f->string())) : QUrl();
}

QString ModelloRiunione::senzaAudio() const {
  if (!riunione_) return {};
  // The audio itself is not looked for here: the text makes sense when audio() is empty, and the
  // state picks which of the two reasons applies.
  const bool finita = riunione_->stato == Riunione::Stato::riassunto || riunione_->stato == Riunione::Stato::pronta;
  return finita ? QStringLiteral("L'audio di questa riunione non c'è: è stato cancellato dopo la trascrizione.")
                : QStringLiteral("L'audio si può ascoltare quando la trascrizione è finita.");
}

QString ModelloRiunione::luogo() const { return riunione_ && riunione_->luogo ? qs(*riunione_->luogo) : QString(); }

QString ModelloRiunione::azienda() const {
  return riunione_ && riunione_->azienda ? qs(*riunione_->azienda) : QString();
}

QVariantList ModelloRiunione::chiCera() const {
  QVariantList l;
  if (!riunione_) return l;
  const auto& r = *riunione_;
  // One shape for the three cases below. "tipo" and "voce" are what nomina and nomeDi take back,
  // with -1 where the row stands for a channel and not for a voice.
  const auto campo = [](QString segnaposto, QString valore, QColor colore, QString tipo, int voce) {
    return QVariantMap{{"segnaposto", segnaposto}, {"valore", valore}, {"colore", colore}, {"tipo", tipo}, {"voce", voce}};
  };
  if (r.voci) {
    // The voices of the io channel come first, then those of the other one.
    for (auto c : {Canale::io, Canale::altri})
      for (int i : r.vociInCanale(c)) {
        const auto& v = (*r.voci)[static_cast<std::size_t>(i)];
        std::optional<std::string> nome = v.nome;
        // A voice without a name of its own borrows its channel's: nomeIo for the user's voice,
        // nomeAltri for one without a number. A numbered voice borrows nothing and its value stays
        // empty, while the placeholder still says who it is.
        if (!nome) nome = v.sonoIo ? r.nomeIo : (!v.numero ? r.nomeAltri : std::nullopt);
        const QColor colore = v.sonoIo ? Marchio::corallo() : v.numero ? coloreVoce(*v.numero) : Marchio::testo();
        l.append(campo(qs(r.nomeVoce(i)), qs(nome.value_or("")), colore, "voce", i));
      }
  } else if (r.importata()) {
    // An imported meeting without recognised voices has this single row, without a value.
    l.append(campo(qs(r.nomeCanale(Canale::io)), {}, coloreVoce(0), "io", -1));
  } else {
    l.append(campo(qs(r.nomeCanale(Canale::io)), qs(r.nomeIo.value_or("")), Marchio::corallo(), "io", -1));
    l.append(campo(qs(r.nomeCanale(Canale::altri)), qs(r.nomeAltri.value_or("")), Marchio::testo(), "altri", -1));
  }
  return l;
}

int ModelloRiunione::formato() const {
  const int f = QSettings().value(QStringLiteral("formatoEsportazione"), 0).toInt();
  // Stored settings may hold anything; whatever is not 1 or 2 reads as 0, the Word format.
  return f == 1 || f == 2 ? f : 0;
}

// The work is a lambda without captures: its arguments are copied into the task.
template <class F, class... A>
void ModelloRiunione::lancia(const char* nome, F lavoro, A... argomenti) {
  auto app = ServiziPaginaRiunione::attuali().riunioni.lock();
  if (!app || !riunione_) return;
  // Finished tasks are dropped at each launch, so the list does not grow while the page stays
  // open.
  std::erase_if(lavori_, [](const fondamenta::ManigliaQualsiasi& m) { return m.finito(); });
  // The id is taken now: if the page moves to another meeting, the work under way keeps the one it
  // was started for. The shared pointer keeps the app alive until the work ends.
  lavori_.push_back(fondamenta::avvia(
      fondamenta::principale(), [app, id = riunione_->id, lavoro, argomenti...]() {
        // The work takes its parameters by value, so they are copied into the coroutine's frame
        // and hold across suspensions, whatever becomes of the lambda.
        return lavoro(app, id, argomenti...);
      }, nome));
}

using AppRiunioni = std::shared_ptr<nucleo::RiunioniApp>;

void ModelloRiunione::rinomina(const QString& titolo) {
  const auto t = titolo.toStdString();
  lancia(
      "pagina.rinomina",
      [](AppRiunioni app, fondamenta::Uuid id, std::string t) -> fondamenta::Compito<void> {
        co_await app->rinomina(id, t);
      },
      t);
}

bool ModelloRiunione::puoRiassumere() const {
  const auto& conAI = ServiziPaginaRiunione::attuali().conAI;
  // There must be a transcript, no work under way and no recording still running. A missing conAI
  // function counts as a yes here, while in nota() it leaves the note standing.
  return riunione_ && !lavora_ && !riunione_->segmenti.empty() && riunione_->stato != Riunione::Stato::registrazione &&
         (!conAI || conAI());
}

bool ModelloRiunione::puoRiconoscere() const {
  auto app = ServiziPaginaRiunione::attuali().riunioni.lock();
  return app && riunione_ && app->puoRiconoscereVoci(*riunione_);
}

QString ModelloRiunione::senzaVoci() const {
  auto app = ServiziPaginaRiunione::attuali().riunioni.lock();
  if (!app || !riunione_ || riunione_->voci) return {};
  // A reason is given just for a meeting that is finished and still has no voices; earlier, the
  // voices may yet come.
  if (riunione_->stato != Riunione::Stato::pronta && riunione_->stato != Riunione::Stato::riassunto) return {};
  return qs(app->vociNonDisponibili().value_or(""));
}

bool ModelloRiunione::rapportoSuperato() const {
  const auto r = rapportoInVista();
  // riunione_ can be read without a test of its own: a report in view implies a meeting.
  return r && riunione_->rapportoSuperato(*r);
}

namespace {
std::optional<nucleo::FaseImportata> faseDi(const std::optional<Riunione>& r) {
  auto app = ServiziPaginaRiunione::attuali().riunioni.lock();
  if (!r || !app) return std::nullopt;
  return app->faseImportata(*r);
}
}  // namespace

QString ModelloRiunione::faseImportata() const {
  const auto f = faseDi(riunione_);
  if (!f) return {};
  using C = nucleo::FaseImportata::Caso;
  // There is no default branch, so a compiler can warn when a new case is added; a value outside
  // the list ends at the empty text below.
  switch (f->caso) {
    case C::inCoda:
      return QStringLiteral("In coda: «") + qs(riunione_->fileOrigine.value_or(riunione_->titolo)) + QStringLiteral("»");
    case C::attesa:
      return QStringLiteral("Aspetto che finisca la registrazione, poi riprendo.");
    case C::trascrizione:
      return QStringLiteral("Trascrivo… %1%").arg(f->percento);
    case C::voci:
      return QStringLiteral("Riconosco le voci…");
    case C::report:
      return QStringLiteral("Scrivo il report…");
  }
  return {};
}

int ModelloRiunione::percentoImportata() const {
  const auto f = faseDi(riunione_);
  // Outside the transcription there is no percentage, and -1 keeps that apart from a true 0.
  return f && f->caso == nucleo::FaseImportata::Caso::trascrizione ? f->percento : -1;
}

QString ModelloRiunione::casoImportata() const {
  const auto f = faseDi(riunione_);
  if (!f) return {};
  using C = nucleo::FaseImportata::Caso;
  // Fixed keys for the views to branch on, unlike the sentences of faseImportata. rileggiAttorno
  // also compares them to notice a new phase.
  switch (f->caso) {
    case C::inCoda: return QStringLiteral("inCoda");
    case C::attesa: return QStringLiteral("attesa");
    case C::trascrizione: return QStringLiteral("trascrizione");
    case C::voci: return QStringLiteral("voci");
    case C::report: return QStringLiteral("report");
  }
  return {};
}

bool ModelloRiunione::annullabile() const {
  auto app = ServiziPaginaRiunione::attuali().riunioni.lock();
  return app && riunione_ && app->voceInCoda(*riunione_);
}

QString ModelloRiunione::fileImportato() const {
  return riunione_ ? qs(riunione_->fileOrigine.value_or(riunione_->titolo)) : QString();
}

bool ModelloRiunione::rapportoCorretto() const {
  const auto r = rapportoInVista();
  return r && r->modificatoAMano.value_or(false);
}

bool ModelloRiunione::sincronizzaNote() const {
  auto app = ServiziPaginaRiunione::attuali().riunioni.lock();
  return app && app->sincronizzaNote();
}

QString ModelloRiunione::link() const { return riunione_ && riunione_->link ? qs(*riunione_->link) : QString(); }

QString ModelloRiunione::nomeCartella() const {
  auto app = ServiziPaginaRiunione::attuali().riunioni.lock();
  // A meeting that points at a folder no longer in the list is shown like one without a folder.
  if (app && riunione_ && riunione_->cartella)
    for (const auto& c : app->cartelle())
      if (c.id == *riunione_->cartella) return qs(c.nome);
  return QStringLiteral("Nessuna cartella");
}

QVariantList ModelloRiunione::vociCartella() const {
  auto app = ServiziPaginaRiunione::attuali().riunioni.lock();
  // The namespace is written out because the member of the same name hides the free function.
  return app && riunione_ ? velanto::vociCartella(app->cartelle(), riunione_->cartella) : QVariantList{};
}

QStringList ModelloRiunione::aziende() const {
  auto app = ServiziPaginaRiunione::attuali().riunioni.lock();
  QStringList l;
  if (app)
    for (const auto& a : Riunione::aziendeUsate(app->elenco())) l << qs(a);
  return l;
}


void ModelloRiunione::rifaiRapporto(bool confermato) {
  const auto rapporto = rapportoInVista();
  // With nothing to replace, doing it again is the same as writing a first report.
  if (!rapporto) {
    nuovoRapporto();
    return;
  }
  // A report corrected by hand is not overwritten at the first request: the signal asks, and the
  // view calls again with confermato set to go ahead.
  if (rapporto->modificatoAMano.value_or(false) && !confermato) {
    emit confermaRifacimento();
    return;
  }
  lancia(
      "pagina.rifai",
      [](AppRiunioni app, fondamenta::Uuid id, fondamenta::Uuid sostituisci) -> fondamenta::Compito<void> {
        // The id of the report in view goes along as the one to replace; nuovoRapporto passes none
        // and so adds a report.
        co_await app->creaRapporto(id, std::nullopt, sostituisci, false, std::nullopt);
      },
      rapporto->id);
}

void ModelloRiunione::nuovoRapporto() {
  lancia("pagina.rapporto", [](AppRiunioni app, fondamenta::Uuid id) -> fondamenta::Compito<void> {
    co_await app->creaRapporto(id);
  });
}

QObject* ModelloRiunione::sceltaModello(QObject* genitore) {
  const auto& servizi = ServiziModelliRapporto::attuali();
  // Callers must expect null when no chooser service has been set.
  if (!servizi.scelta) return nullptr;
  auto c = servizi.scelta();
  c.riunione = riunione_;
  // The chooser may still be open when the page is gone. The guarded pointer turns null then, and
  // a late choice does nothing.
  c.scegli = [pagina = QPointer<ModelloRiunione>(this)](cervello::ModelloRiassunto modello, bool principale,
                                                        std::optional<std::string> lingua) {
    if (!pagina) return;
    pagina->lancia(
        "pagina.rapportoCon",
        [](AppRiunioni app, fondamenta::Uuid id, cervello::ModelloRiassunto m, bool p,
           std::optional<std::string> l) -> fondamenta::Compito<void> {
          // The parameters are this coroutine's own copies, so they can be moved on.
          co_await app->creaRapporto(id, std::move(m), std::nullopt, p, std::move(l));
        },
        std::move(modello), principale, std::move(lingua));
  };
  return new SceltaModelloRapporto(std::move(c), genitore);
}

void ModelloRiunione::riconosciVoci() {
  lancia("pagina.voci", [](AppRiunioni app, fondamenta::Uuid id) -> fondamenta::Compito<void> {
    co_await app->riconosciVoci(id);
  });
}

void ModelloRiunione::togli() {
  lancia("pagina.togli", [](AppRiunioni app, fondamenta::Uuid id) -> fondamenta::Compito<void> {
    co_await app->togliRiunione(id);
  });
}

void ModelloRiunione::condividiColTeam(bool team) {
  const auto c = team ? Riunione::Condivisione::team : Riunione::Condivisione::privata;
  lancia(
      "pagina.team",
      [](AppRiunioni app, fondamenta::Uuid id, Riunione::Condivisione c) -> fondamenta::Compito<void> {
        co_await app->cambiaCondivisione(id, c);
      },
      c);
}

void ModelloRiunione::impostaLink(bool acceso) {
  lancia(
      "pagina.link",
      [](AppRiunioni app, fondamenta::Uuid id, bool acceso) -> fondamenta::Compito<void> {
        co_await app->linkNota(id, acceso);
      },
      acceso);
}

void ModelloRiunione::copiaLink() {
  if (riunione_ && riunione_->link) copiaTesto(qs(*riunione_->link));
}

void ModelloRiunione::copiaTesto(const QString& testo) {
  if (auto app = ServiziPaginaRiunione::attuali().riunioni.lock()) app->copia(testo.toStdString());
}

void ModelloRiunione::spostaInCartella(const QString& idCartella) {
  // An id that does not parse, the empty one included, becomes nullopt and is passed on as no
  // folder.
  const auto cartella = fondamenta::Uuid::da(idCartella.toStdString());
  lancia(
      "pagina.cartella",
      [](AppRiunioni app, fondamenta::Uuid id, std::optional<fondamenta::Uuid> c) -> fondamenta::Compito<void> {
        try {
          co_await app->archivio()->mettiInCartella(id, c);
        } catch (const fondamenta::Annullato&) {
          // Cancellation is caught first and thrown again: swallowed by the general handler below,
          // it would make a cancelled task look completed.
          throw;
        } catch (const std::exception&) {
          // The meeting stays where it was; the menu shows so.
        }
      },
      cartella);
}

void ModelloRiunione::annullaImportazione() {
  lancia("pagina.annullaImportazione", [](AppRiunioni app, fondamenta::Uuid id) -> fondamenta::Compito<void> {
    co_await app->annullaImportazioneRiunione(id);
  });
}

void ModelloRiunione::copia(bool trascrizione) {
  if (!riunione_) return;
  copiaTesto(trascrizione ? qs(riunione_->testoTrascrizione(true)) : testoRapporto());
}

void ModelloRiunione::impostaDettaglio(const QString& campo, const QString& valore) {
  // An empty text is still a value here, distinct from nullopt, so clearing a field in the page
  // reaches the app as an empty string.
  const auto v = std::optional<std::string>(valore.toStdString());
  const bool luogo = campo == QStringLiteral("luogo");
  lancia(
      "pagina.dettagli",
      [](AppRiunioni app, fondamenta::Uuid id, std::optional<std::string> l,
         std::optional<std::string> a) -> fondamenta::Compito<void> { co_await app->impostaDettagli(id, l, a); },
      luogo ? v : std::nullopt, luogo ? std::nullopt : v);
}

bool ModelloRiunione::correggi(const QVariantList& indici, const QString& testo) {
  if (!riunione_) return false;
  // True means the correction was sent, not that it is stored; false tells the page that no change
  // will follow.
  const auto v = indiciDa(indici);
  const auto t = testo.toStdString();
  // The line's own text, trimmed: nothing to store.
  for (const auto& riga : riunione_->righeTrascrizione())
    if (riga.indici == v && std::string(fondamenta::testo::rifila(t)) == riga.segmento.testo) return false;
  // A pinned line stays joined once its correction is stored.
  fissata_.reset();
  // A pin still on its way back finds its turn passed and undoes itself.
  ++giroFissa_;
  lancia(
      "pagina.correggi",
      [](AppRiunioni app, fondamenta::Uuid id, std::vector<int> v, std::string t) -> fondamenta::Compito<void> {
        co_await app->correggiRiga(id, v, t);
      },
      v, t);
  return true;
}

void ModelloRiunione::assegnaVoce(const QVariantList& indici, int voce, bool nuova) {
  const auto v = indiciDa(indici);
  lancia(
      "pagina.voce",
      [](AppRiunioni app, fondamenta::Uuid id, std::vector<int> v, int voce, bool nuova) -> fondamenta::Compito<void> {
        co_await app->assegnaVoce(id, v, voce, nuova);
      },
      v, voce, nuova);
}

void ModelloRiunione::nomina(const QString& tipo, int voce, const QString& nome) {
  const auto n = nome.toStdString();
  // The types are those the rows of chiCera and righe carry. A voice is named by its index; any
  // type but "voce" and "altri" falls to the io channel.
  if (tipo == QStringLiteral("voce")) {
    lancia(
      "pagina.nomina",
      [](AppRiunioni app, fondamenta::Uuid id, int voce, std::string n) -> fondamenta::Compito<void> {
          co_await app->nominaVoce(id, voce, n);
        },
      voce, n);
    return;
  }
  const auto c = tipo == QStringLiteral("altri") ? Canale::altri : Canale::io;
  lancia(
      "pagina.nomina",
      [](AppRiunioni app, fondamenta::Uuid id, Canale c, std::string n) -> fondamenta::Compito<void> {
        co_await app->nominaCanale(id, c, n);
      },
      c, n);
}

QString ModelloRiunione::nomeDi(const QString& tipo, int voce) const {
  if (!riunione_) return {};
  const auto& r = *riunione_;
  if (tipo == QStringLiteral("altri")) return qs(r.nomeAltri.value_or(""));
  if (tipo == QStringLiteral("io")) return qs(r.nomeIo.value_or(""));
  // The index comes from the page and may be older than the present list of voices, so it is
  // checked. The result is the stored name alone, empty when none was given, unlike nomeVoce's
  // label.
  if (r.voci && voce >= 0 && voce < static_cast<int>(r.voci->size()))
    return qs((*r.voci)[static_cast<std::size_t>(voce)].nome.value_or(""));
  return {};
}

QVariantList ModelloRiunione::vociDelCanale(const QString& canale) const {
  QVariantList l;
  if (!riunione_) return l;
  const auto c = canale == QStringLiteral("altri") ? Canale::altri : Canale::io;
  for (int n : riunione_->vociInCanale(c))
    l.append(QVariantMap{{"voce", n}, {"nome", qs(riunione_->nomeVoce(n))}});
  return l;
}

QString ModelloRiunione::nomeFile() const {
  if (!riunione_) return {};
  QString nome = qs(riunione_->titolo);
  const auto rapporto = rapportoInVista();
  // The template's name is added when there are two reports or more, so their files do not share a
  // name: "Budget" becomes "Budget – Sintesi".
  if (rapporto && riunione_->elencoRapporti().size() >= 2) nome += QStringLiteral(" – ") + qs(rapporto->nomeModello);
  return nomeFileSicuro(std::move(nome));
}

QObject* ModelloRiunione::vistaSchema(QObject* genitore) const {
  auto app = ServiziPaginaRiunione::attuali().riunioni.lock();
  // The page must cope with null when the app or the meeting is gone.
  if (!app || !riunione_) return nullptr;
  return new VistaSchema(app, riunione_->id, ServiziPaginaRiunione::attuali().conAI, genitore);
}

QObject* ModelloRiunione::vistaChiedi(QObject* genitore) const {
  auto app = ServiziPaginaRiunione::attuali().riunioni.lock();
  if (!app || !riunione_) return nullptr;
  return new VistaChiedi(app, riunione_->id,
                         {.conAI = ServiziPaginaRiunione::attuali().conAI,
                          .apriFuori = [](const std::string& u) { piattaforma::Apertura::apri(u); }},
                         genitore);
}

QString nomeFileSicuro(QString nome) {
  // Characters that file systems reserve become hyphens, one for one: "A/B: prova" gives "A-B-
  // prova".
  for (QChar c : QStringLiteral("/:\\?%*|\"<>")) nome.replace(c, QLatin1Char('-'));
  // Whole characters, not halves of a surrogate pair.
  int fine = 0;
  // The limit counts 120 characters, not units: an emoji made of a surrogate pair advances by two
  // but counts once. A lone high surrogate at the end takes `fine` one past the size, and left()
  // then returns the whole string.
  for (int n = 0; fine < nome.size() && n < 120; ++n) fine += nome.at(fine).isHighSurrogate() ? 2 : 1;
  return nome.left(fine);
}

QColor ModelloRiunione::colore(int numero) { return coloreVoce(numero); }

QString ModelloRiunione::estensione(int formato) {
  return formato == 1 ? QStringLiteral("pdf") : formato == 2 ? QStringLiteral("md") : QStringLiteral("docx");
}

QString ModelloRiunione::conEstensione(const QString& nome, int formato) {
  QString base = nome;
  const int punto = base.lastIndexOf(QLatin1Char('.'));
  const int barra = base.lastIndexOf(QLatin1Char('/'));
  // A dot counts as the start of an extension just when it comes after the last slash. "/a.b/nota"
  // becomes "/a.b/nota.pdf", and "nota.docx" becomes "nota.pdf".
  if (punto > barra) base.truncate(punto);
  return base + QLatin1Char('.') + estensione(formato);
}

QString ModelloRiunione::cartellaEsportazione() const {
  return cartellaProposta(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QString ModelloRiunione::cartellaProposta(const QString& standard) {
  // QDir("") is the working folder, which always exists.
  return !standard.isEmpty() && QDir(standard).exists() ? standard : QDir::homePath();
}

bool ModelloRiunione::esiste(const QString& percorso) {
  // With an error code the check does not throw; a path that cannot be examined counts as not
  // existing.
  std::error_code e;
  return !percorso.isEmpty() && std::filesystem::exists(std::filesystem::path(percorso.toStdString()), e);
}

void ModelloRiunione::scriviPDF(const std::string& html, const QString& titolo, const QString& percorso) {
  // QSaveFile writes to a temporary file and puts it in place at commit(). If anything throws
  // before that, a file already at this path keeps its old content.
  QSaveFile file(percorso);
  if (!file.open(QIODevice::WriteOnly))
    throw fondamenta::Errore("Non posso scrivere in «" + percorso.toStdString() + "»: " +
                             file.errorString().toStdString());
  {
    // The block ends the writer's life before commit(): the PDF must be finished and written out
    // by then.
    QPdfWriter pdf(&file);
    // The margins are in points, 72 to the inch, so 56 is a little under 20 mm.
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(56, 56, 56, 56),
                                  QPageLayout::Point));
    pdf.setCreator(QStringLiteral("Velanto"));
    pdf.setTitle(titolo);
    // The document lays out at the screen's 96 dots an inch: at the writer's own
    // 1200, the headings' sizes, which the HTML reader turns into pixels, print at
    // a twelfth of their height.
    pdf.setResolution(96);
    QTextDocument documento;
    documento.setHtml(QString::fromStdString(html));
    documento.print(&pdf);
  }
  if (!file.commit())
    throw fondamenta::Errore("Non posso scrivere in «" + percorso.toStdString() + "»: " +
                             file.errorString().toStdString());
}

QString ModelloRiunione::esporta(const QString& percorso, int formato, bool conTrascrizione) {
  // An empty answer means the file was written; anything else is a message for the user, so errors
  // do not leave this method as exceptions.
  if (!riunione_) return QStringLiteral("La riunione non c'è più.");
  // A file with only the title and the date would be a failure said as a success.
  if (!conRapporto()) {
    // `this->` is needed because the parameter hides the method of the same name.
    if (!this->conTrascrizione())
      return QStringLiteral("Questa riunione non ha né un report né una trascrizione: non c'è niente da scaricare.");
    conTrascrizione = true;
  }
  // Brought into range before it is stored. The choice is remembered even if the writing below
  // fails.
  if (formato != 1 && formato != 2) formato = 0;
  QSettings().setValue(QStringLiteral("formatoEsportazione"), formato);
  emit formatoCambiato();
  const auto rapporto = rapportoInVista();
  const std::string testo = rapporto ? rapporto->testo : riunione_->riassunto;
  const auto i = intestazioneDi(*riunione_);
  const std::filesystem::path file = percorso.toStdString();
  try {
    // The PDF is printed from the HTML export, while the other two formats are written by
    // EsportaFile itself.
    if (formato == 1) {
      scriviPDF(nucleo::EsportaFile::contenuto(nucleo::EsportaFile::Formato::html, *riunione_, testo, i,
                                               conTrascrizione),
                qs(i.titolo), percorso);
    } else {
      nucleo::EsportaFile::salva(file,
                                 formato == 2 ? nucleo::EsportaFile::Formato::markdown
                                              : nucleo::EsportaFile::Formato::word,
                                 *riunione_, testo, i, conTrascrizione);
    }
  } catch (const fondamenta::Errore& e) {
    // The application's own errors carry a description meant to be shown; other exceptions have
    // just what().
    return qs(e.descrizione());
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
  return {};
}


void ModelloRiunione::fissa(const QVariantList& indici) {
  // The earlier pin is undone and the turn moves on. From turn 4, this call leaves 5, then takes
  // 6; a second call takes 8, and the first result, still holding 6, knows it is late.
  annullaFissata();
  const int giro = ++giroFissa_;
  auto app = ServiziPaginaRiunione::attuali().riunioni.lock();
  if (!app || !riunione_) return;
  std::erase_if(lavori_, [](const fondamenta::ManigliaQualsiasi& m) { return m.finito(); });
  lavori_.push_back(fondamenta::avvia(
      fondamenta::principale(),
      [app, io = QPointer(this), giro, id = riunione_->id, v = indiciDa(indici)]() -> fondamenta::Compito<void> {
        auto fissata = co_await app->fissaRiga(id, v);
        // Nothing was pinned, so there is nothing to undo and no signal is sent.
        if (!fissata) co_return;
        // The page went, or another line was opened meanwhile: this pin is undone at once.
        if (!io || giro != io->giroFissa_) {
          co_await app->annullaRigaFissata(id, *fissata);
          co_return;
        }
        // Stored before the signal, whose handler may at once call correggi or annullaFissata.
        io->fissata_ = fissata;
        emit io->fissata(QVariantList{fissata->primo}, qs(fissata->testo));
      },
      "pagina.fissa"));
}

void ModelloRiunione::annullaFissata() {
  // The turn moves on even with nothing pinned yet, which is how a pin still under way gets
  // cancelled.
  ++giroFissa_;
  if (!fissata_) return;
  lancia(
      "pagina.annullaFissata",
      [](AppRiunioni app, fondamenta::Uuid id, Riunione::RigaFissata f) -> fondamenta::Compito<void> {
        co_await app->annullaRigaFissata(id, f);
      },
      *std::exchange(fissata_, std::nullopt));
}

void ModelloRiunione::togliAppunto(const QString& idAppunto) {
  const auto appunto = fondamenta::Uuid::da(idAppunto.toStdString());
  // Unlike in spostaInCartella, an id that does not parse has no meaning here and ends the call.
  if (!appunto) return;
  lancia(
      "pagina.togliAppunto",
      [](AppRiunioni app, fondamenta::Uuid id, fondamenta::Uuid a) -> fondamenta::Compito<void> {
        co_await app->togliAppunto(id, a);
      },
      *appunto);
}

void ModelloRiunione::rendiPrincipale() {
  const auto r = rapportoInVista();
  if (!r) return;
  lancia(
      "pagina.principale",
      [](AppRiunioni app, fondamenta::Uuid id, fondamenta::Uuid rapporto) -> fondamenta::Compito<void> {
        co_await app->rendiPrincipale(id, rapporto);
      },
      r->id);
}

void ModelloRiunione::salvaRapporto(const QString& testo) {
  // The target is the report in view at the moment of the call; its id is copied into the task, so
  // choosing another report afterwards does not redirect the text.
  const auto r = rapportoInVista();
  if (!r) return;
  lancia(
      "pagina.correggiRapporto",
      [](AppRiunioni app, fondamenta::Uuid id, fondamenta::Uuid rapporto, std::string t) -> fondamenta::Compito<void> {
        co_await app->modificaRapporto(id, rapporto, t);
      },
      r->id, testo.toStdString());
}

void ModelloRiunione::togliRapporto() {
  const auto r = rapportoInVista();
  if (!r) return;
  // The page falls back to the main report, whatever the trash answers.
  lancia(
      "pagina.togliRapporto",
      [](AppRiunioni app, fondamenta::Uuid id, fondamenta::Uuid rapporto,
         QPointer<ModelloRiunione> io) -> fondamenta::Compito<void> {
        co_await app->togliRapporto(id, rapporto);
        // The page may have closed while the app was working, so it is reached through a guarded
        // pointer passed as an argument. Clearing the choice makes rapportoInVista return the main
        // report.
        if (io) io->impostaRapportoScelto(QString());
      },
      r->id, QPointer(this));
}

void ModelloRiunione::apriColonne() {
  const auto& mostra = ServiziPaginaRiunione::attuali().mostraTraduzione;
  if (mostra && riunione_) mostra(riunione_->id);
}

}  // namespace velanto
