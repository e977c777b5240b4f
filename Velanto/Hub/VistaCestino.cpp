/*
 * Turns the trash model's flat list into titled groups of display-ready rows, and passes the
 * page's actions back to that model. A table gives each kind its group, symbol and label, and the
 * rows are built from it anew at each read. Changes to the list or to the error arrive through two
 * subscriptions and leave as one signal, upon which the page reads its properties again. Restoring
 * runs as a task whose handle is kept here, while deleting and emptying act at once and then
 * reload the list.
 */
#include "Velanto/Hub/VistaCestino.hpp"

#include <QDateTime>
#include <QLocale>

#include <fmt/format.h>

#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Velanto/Cestino/CestinoApp.hpp"

namespace velanto {

namespace {

using Tipo = cervello::ElementoCestino::Tipo;

QString qtr(const char* testo) { return QString::fromStdString(fondamenta::tr(testo)); }

struct TipoCestinoVista {
  Tipo tipo;
  int gruppo;
  const char* simbolo;
  const char* etichetta;
};

// The order here is the order of the groups on the page. The table below refers to these titles by
// position, so moving or inserting one means renumbering its `gruppo` values.
constexpr const char* kGruppiCestino[] = {"Riunioni", "Dentro le riunioni", "Glossario",
                                           "Snippet",  "Note",               "Modelli e Transforms",
                                           "Dettature", "Del team"};

// One row for each kind, found by its `tipo` and not by position, so rows may stand in any order:
// the meeting folder comes last and still belongs to group 0. A `gruppo` must be a valid index of
// the titles above, as it is used without a check.
constexpr TipoCestinoVista kTipiCestino[] = {
    {Tipo::riunione, 0, "person.2.wave.2", "Riunione"},
    {Tipo::riassunto, 1, "doc.text", "Riassunto"},
    {Tipo::appunto, 1, "pencil", "Appunto"},
    {Tipo::domanda, 1, "questionmark.bubble", "Domanda"},
    {Tipo::voceGlossario, 2, "character.book.closed", "Voce del glossario"},
    {Tipo::correzione, 2, "arrow.triangle.2.circlepath", "Correzione imparata"},
    {Tipo::snippet, 3, "text.insert", "Snippet"},
    {Tipo::nota, 4, "note.text", "Nota"},
    {Tipo::modelloRiassunto, 5, "list.bullet.rectangle", "Modello di riassunto"},
    {Tipo::trasformazione, 5, "wand.and.stars", "Transform"},
    {Tipo::dettatura, 6, "waveform", "Dettatura"},
    {Tipo::glossarioTeam, 7, "character.book.closed", "Termine del team"},
    {Tipo::snippetTeam, 7, "text.insert", "Snippet del team"},
    {Tipo::modelloTeam, 7, "list.bullet.rectangle", "Modello del team"},
    {Tipo::cartellaRiunioni, 0, "folder", "Cartella di riunioni"},
};

// A kind without a row gets the first one, so the callers have a description to show in every
// case.
const TipoCestinoVista& descrizioneTipo(Tipo t) {
  for (const auto& d : kTipiCestino)
    if (d.tipo == t) return d;
  return kTipiCestino[0];
}

std::optional<fondamenta::Uuid> uuidDa(const QString& id) { return fondamenta::Uuid::da(id.toStdString()); }

}  // namespace

VistaCestino::VistaCestino(std::shared_ptr<CestinoApp> cestino, QObject* genitore)
    : QObject(genitore), cestino_(std::move(cestino)) {
  elenco_ = cestino_->osservaElenco([this](const auto&) { emit cambiata(); });
  errore_ = cestino_->osservaErrore([this](const auto&) { emit cambiata(); });
}

// Restores still running are cancelled with the page. Their closure holds the trash model and the
// item, not this object.
VistaCestino::~VistaCestino() {
  for (auto& c : compiti_) c.annulla();
}

QString VistaCestino::gruppoDi(Tipo t) { return qtr(kGruppiCestino[descrizioneTipo(t).gruppo]); }
QString VistaCestino::simboloDi(Tipo t) { return QString::fromLatin1(descrizioneTipo(t).simbolo); }
QString VistaCestino::etichettaDi(Tipo t) { return qtr(descrizioneTipo(t).etichetta); }

// The moment of removal is shown in the computer's time zone, the month's name in the default
// locale. The days left are counted from `oggi`, which the caller passes in.
QString VistaCestino::dettaglioDi(const Elemento& e, Elemento::Data oggi) {
  const auto secondi = std::chrono::duration_cast<std::chrono::seconds>(e.toltoIl.time_since_epoch()).count();
  const auto quando = QDateTime::fromSecsSinceEpoch(secondi).toLocalTime();
  const QLocale l;
  const auto data = l.toString(quando.date(), QStringLiteral("d MMM yyyy")) + QStringLiteral(", ") +
                    l.toString(quando.time(), QStringLiteral("HH:mm"));
  // The format string is a translation known only at run time, hence `fmt::runtime`; a translation
  // must keep two placeholders, the date first and then the days.
  return QString::fromStdString(fmt::format(fmt::runtime(fondamenta::tr("Tolto il {} · si cancella fra {} giorni")),
                                            data.toStdString(), e.giorniRimasti(oggi)));
}

QVariantList VistaCestino::gruppi() const {
  // Read once, so that all rows count their days from the same instant.
  const auto oggi = fondamenta::orologioParete().adesso();
  QVariantList uscita;
  // Goes through the whole list once per group: the groups follow the titles' order, and within a
  // group the items keep the order of the trash list.
  for (int g = 0; g < static_cast<int>(std::size(kGruppiCestino)); ++g) {
    QVariantList righe;
    for (const auto& e : cestino_->elenco()) {
      if (descrizioneTipo(e.tipo).gruppo != g) continue;
      righe.push_back(QVariantMap{
          {"id", QString::fromStdString(e.id.testo())},
          {"titolo", e.titolo.empty() ? etichettaDi(e.tipo) : QString::fromStdString(e.titolo)},
          {"simbolo", simboloDi(e.tipo)},
          {"dettaglio", dettaglioDi(e, oggi)},
      });
    }
    if (!righe.isEmpty()) uscita.push_back(QVariantMap{{"titolo", qtr(kGruppiCestino[g])}, {"righe", righe}});
  }
  return uscita;
}

bool VistaCestino::vuoto() const { return cestino_->elenco().empty(); }

QString VistaCestino::errore() const { return QString::fromStdString(cestino_->errore().value_or("")); }
QString VistaCestino::illeggibili() const {
  return QString::fromStdString(cestino_->illeggibili().value_or(""));
}

QString VistaCestino::spiegazione() const {
  return QString::fromStdString(fmt::format(
      fmt::runtime(fondamenta::tr(
          "Quello che togli resta qui {} giorni, sul computer, poi si cancella da solo: riunioni con il loro audio, "
          "cartelle, riassunti, glossario, correzioni, snippet, note, modelli, Transforms, dettature. Le chiavi API, "
          "l'impronta della tua voce e «Cancella tutto lo storico» non passano da qui.")),
      cervello::Cestino::giorni));
}

void VistaCestino::appari() { cestino_->pulisci(fondamenta::orologioParete().adesso()); }

// An id no longer in the list does nothing. The task takes its own copy of the item and a share of
// the model, as the list may change and the page may close before it ends.
void VistaCestino::ripristina(const QString& id) {
  for (const auto& e : cestino_->elenco()) {
    if (e.id.testo() != id.toStdString()) continue;
    // Handles of finished tasks are dropped before a new one is added, or the vector would grow
    // with each restore.
    std::erase_if(compiti_, [](const auto& m) { return m.finito(); });
    compiti_.push_back(fondamenta::avvia(
        fondamenta::principale(),
        [c = cestino_, e]() -> fondamenta::Compito<> {
          auto r = c->ripristina(e);
          co_await std::move(r);
        },
        "cestino.ripristina"));
    return;
  }
}

// An id that does not parse removes nothing. The reload comes in every case, after a failed
// removal too, so the page shows what the archive now holds.
void VistaCestino::eliminaPerSempre(const QString& id) {
  if (auto u = uuidDa(id)) {
    try {
      cestino_->archivio().togli(*u, true);
    } catch (const std::exception&) {
      // The archive keeps the removal in memory; the list shows it as such.
    }
  }
  cestino_->ricarica();
}

void VistaCestino::svuotaTutto() {
  try {
    cestino_->archivio().svuota();
  } catch (const std::exception&) {
  }
  cestino_->ricarica();
}

}  // namespace velanto
