/*
 * Runs the page as a cycle on the snippet file: a save, removal or import loads the file, changes
 * the loaded list, writes it back, and only then passes the result to mostra and calls alCambio.
 * An exception on the way skips those last steps, so the list on screen stays as it was and an
 * error line is set. The editor's two fields live apart from the list, and aperto_ and visto_
 * remember what the editor loaded and what it has already warned about.
 */
#include "Velanto/Hub/VistaSnippetHub.hpp"

#include <QPointer>

#include <algorithm>

#include "Cervello/Formattazione/DescrizioneErrore.hpp"
#include "Cervello/Glossario/Importa.hpp"
#include "Nucleo/Glossario/FileGlossario.hpp"
#include "Nucleo/Prompt/FileTrasformazioni.hpp"

namespace velanto {
namespace {

QString snippetMotivo(const std::exception& e) {
  if (auto* f = dynamic_cast<const fondamenta::Errore*>(&e)) return QString::fromStdString(f->descrizione());
  return QString::fromUtf8(e.what());
}

// Rethrows to get the type back, then leaves the wording to the overload above. The pointer must
// not be null, which rileggi checks before calling.
QString snippetMotivo(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return snippetMotivo(x);
  } catch (...) {
    return QString::fromStdString(cervello::DescrizioneErrore::descrivi(e));
  }
}

// An empty string counts as blank, because the loop finds nothing against it.
bool snippetVuoto(const QString& s, bool ancheACapo) {
  for (QChar c : s)
    if (!(c == ' ' || c == '\t' || (ancheACapo && (c == '\n' || c == '\r')))) return false;
  return true;
}

}  // namespace

VistaSnippetHub::VistaSnippetHub(Collaboratori c, QObject* genitore)
    : QObject(genitore),
      c_(std::move(c)),
      scelta_(c_.scelta ? c_.scelta : new SceltaFile(this)),
      righe_({"frase", "testo"}) {
  // segui_ is the last member declared, so it is destroyed first and the subscription ends before
  // the lists that rileggi writes to.
  if (c_.segui) segui_ = c_.segui([this] { rileggi(); });
}

// Row i of the model, voci_[i] and chiavi_[i] are the same snippet; modifica and togli index voci_
// by the row, so the three must be rebuilt together. The second signal is for titoloSalva, which
// depends on the keys. The editor's fields are not touched, so a refresh while the user types
// loses nothing.
void VistaSnippetHub::mostra(std::vector<cervello::VoceSnippet> voci) {
  voci_ = std::move(voci);
  chiavi_.clear();
  std::vector<ElencoRighe::Riga> righe;
  righe.reserve(voci_.size());
  for (const auto& v : voci_) {
    chiavi_.push_back(cervello::Snippet::chiave(v.frase));
    const auto frase = QString::fromStdString(v.frase);
    righe.push_back({frase, {frase, QString::fromStdString(v.testo)}});
  }
  righe_.sostituisci(std::move(righe));
  emit vociCambiate();
  emit campiCambiati();
}

// An unchanged value returns before the signal, so a field bound both ways does not keep notifying
// itself.
void VistaSnippetHub::impostaFrase(const QString& f) {
  if (f == frase_) return;
  frase_ = f;
  emit campiCambiati();
}

void VistaSnippetHub::impostaTesto(const QString& t) {
  if (t == testo_) return;
  testo_ = t;
  emit campiCambiati();
}

// Compares keys, not spellings, and against the list on show; aggiungi looks in the file again, so
// the title is only a forecast.
QString VistaSnippetHub::titoloSalva() const {
  const auto k = cervello::Snippet::chiave(frase_.toStdString());
  return std::find(chiavi_.begin(), chiavi_.end(), k) != chiavi_.end() ? tr("Sostituisci") : tr("Aggiungi");
}

bool VistaSnippetHub::puoSalvare() const { return !snippetVuoto(frase_, false) && !snippetVuoto(testo_, true); }

// Emits even for an equal text, unlike impostaAvviso.
void VistaSnippetHub::impostaErrore(QString e) {
  errore_ = std::move(e);
  emit messaggiCambiati();
}

void VistaSnippetHub::impostaAvviso(QString a) {
  if (a == avviso_) return;
  avviso_ = std::move(a);
  emit messaggiCambiati();
}

void VistaSnippetHub::carica() {
  try {
    mostra(nucleo::Snippet::carica(c_.file));
    impostaErrore({});
  } catch (const std::exception& e) {
    impostaErrore(tr("Il file degli snippet non si legge: ") + snippetMotivo(e));
  }
}

// Uses the reading already made when there is one. If that reading failed, the list keeps its last
// good content under the error line.
void VistaSnippetHub::rileggi() {
  const auto lettura = c_.lettura ? c_.lettura() : nullptr;
  if (!lettura) {
    carica();
    return;
  }
  if (lettura->errorePersonali) {
    impostaErrore(tr("Il file degli snippet non si legge: ") + snippetMotivo(lettura->errorePersonali));
    return;
  }
  mostra(lettura->personali);
  impostaErrore({});
}

// Example: "Modifica" loaded text X and the file now holds Y. The first save stores Y in visto_,
// warns and returns. The second finds Y again, puts it in the trash and writes. Had the file moved
// on to Z in between, ora would differ from visto_ and the warning would come again.
void VistaSnippetHub::aggiungi() {
  std::vector<cervello::VoceSnippet> scritti;
  try {
    // The snippet the save would replace, as the file holds it now.
    auto salvati = nucleo::Snippet::carica(c_.file);
    auto nuovo = cervello::VoceSnippet::valida(frase_.toStdString(), testo_.toStdString());
    const auto chiave = cervello::Snippet::chiave(nuovo.frase);
    const auto it = std::find_if(salvati.begin(), salvati.end(),
                                 [&](const auto& v) { return cervello::Snippet::chiave(v.frase) == chiave; });
    // A copy, so it stays valid when salvati is moved below. Empty means the phrase is not in the
    // file; visto_ wraps a second optional around it to tell "not warned yet" from "warned that it
    // was gone".
    const auto ora = it == salvati.end() ? std::nullopt : std::optional(*it);
    // The editor's own snippet changed since "Modifica": said once for each state
    // of the file, and nothing written; the next save goes ahead.
    if (aperto_ && cervello::Snippet::chiave(aperto_->frase) == chiave && ora != aperto_ &&
        !(visto_ && *visto_ == ora)) {
      visto_ = ora;
      impostaAvviso(ora ? tr("Nel frattempo questo snippet è cambiato in un'altra finestra. Se premi di nuovo "
                             "«Sostituisci», il testo di ora va nel cestino.")
                        : tr("Nel frattempo questo snippet è stato tolto in un'altra finestra. Premi di nuovo "
                             "«Aggiungi» per salvarlo."));
      return;
    }
    // A text the editor did not load goes to the trash before it is replaced.
    const bool dAltri = ora && ora != aperto_ && ora->testo != nuovo.testo;
    // The trash comes before the write, so a save that fails afterwards cannot have lost the old
    // text. When the text is the same nothing would be lost, and the trash is skipped.
    if (dAltri && (!c_.cestino || !c_.cestino(*ora))) {
      impostaErrore(tr("Non salvato: il testo di ora non è entrato nel cestino."));
      return;
    }
    scritti = cervello::Snippet::inserisci(nuovo, std::move(salvati));
    nucleo::Snippet::salva(scritti, c_.file);
  } catch (const std::exception& e) {
    impostaErrore(tr("Non salvato: ") + snippetMotivo(e));
    return;
  }
  // Reached only after a successful write: a failed save leaves the fields, and what the editor
  // remembers of its snippet, for another try.
  aperto_.reset();
  visto_.reset();
  impostaAvviso({});
  mostra(std::move(scritti));
  impostaErrore({});
  if (c_.alCambio) c_.alCambio();
  frase_.clear();
  testo_.clear();
  emit campiCambiati();
}

void VistaSnippetHub::modifica(int riga) {
  if (riga < 0 || riga >= static_cast<int>(voci_.size())) return;
  aperto_ = voci_[static_cast<std::size_t>(riga)];
  // The snippet just loaded has its own history, so an earlier warning must not let its first save
  // through.
  visto_.reset();
  impostaAvviso({});
  frase_ = QString::fromStdString(aperto_->frase);
  testo_ = QString::fromStdString(aperto_->testo);
  emit campiCambiati();
}

// The row only supplies the key; what goes to the trash is the file's entry with that key, whose
// text may differ from the one on show.
void VistaSnippetHub::togli(int riga) {
  if (riga < 0 || riga >= static_cast<int>(voci_.size())) return;
  bool scritto = false;
  std::vector<cervello::VoceSnippet> rimasti;
  try {
    // The snippet as the file holds it now: another page may have changed or removed it.
    const auto chiave = cervello::Snippet::chiave(voci_[static_cast<std::size_t>(riga)].frase);
    auto salvati = nucleo::Snippet::carica(c_.file);
    const auto it = std::find_if(salvati.begin(), salvati.end(),
                                 [&](const auto& v) { return cervello::Snippet::chiave(v.frase) == chiave; });
    scritto = it != salvati.end();
    if (!scritto) {
      rimasti = std::move(salvati);  // already gone: nothing to put away, the list shows the file
    } else {
      if (!c_.cestino || !c_.cestino(*it)) return;
      // Copied because it points into salvati, which the next line moves away.
      const auto frase = it->frase;
      rimasti = cervello::Snippet::escludi(frase, std::move(salvati));
      nucleo::Snippet::salva(rimasti, c_.file);
      // Removed here: the editor's snippet, if it was this one, is gone by the user's hand.
      if (aperto_ && cervello::Snippet::chiave(aperto_->frase) == chiave) aperto_.reset();
    }
  } catch (const std::exception& e) {
    impostaErrore(tr("Non salvato: ") + snippetMotivo(e));
    return;
  }
  mostra(std::move(rimasti));
  impostaErrore({});
  // Nothing was written if the snippet had already gone, so nobody is told of a change.
  if (scritto && c_.alCambio) c_.alCambio();
}

void VistaSnippetHub::importa() {
  // The answer may come after the page is closed, hence the QPointer. An empty answer leaves
  // everything as it is.
  scelta_->chiedi([io = QPointer<VistaSnippetHub>(this)](std::optional<SceltaFile::Letto> letto) {
    if (io && letto) io->importaLetto(*letto);
  });
}

// The three early exits come before the snippet file is read or written, and each sets only the
// import line.
void VistaSnippetHub::importaLetto(const SceltaFile::Letto& letto) {
  if (!letto.rifiuto.empty()) {
    importati_ = tr("File non importato, niente è cambiato: ") + QString::fromStdString(letto.rifiuto);
    emit messaggiCambiati();
    return;
  }
  const auto esito = cervello::Importa::snippet(letto.testo);
  if (esito.voci.empty()) {
    importati_ = tr("Nel file non ho trovato snippet da importare.");
    emit messaggiCambiati();
    return;
  }
  if (cervello::Importa::quasiNullaDaUsare(esito)) {
    importati_ = tr("File non importato, niente è cambiato: ho riconosciuto solo %1 snippet su %2 righe.")
                     .arg(cervello::Importa::usabili(esito))
                     .arg(cervello::Importa::lette(esito));
    emit messaggiCambiati();
    return;
  }
  try {
    auto uniti = cervello::Snippet::unisci(esito.voci, nucleo::Snippet::carica(c_.file));
    nucleo::Snippet::salva(uniti, c_.file);
    mostra(std::move(uniti));
    // Cleared directly, without impostaErrore, since the signal at the end announces both lines at
    // once.
    errore_.clear();
    if (c_.alCambio) c_.alCambio();
  } catch (const std::exception& e) {
    // Nothing imported: the red line says why, and no line counts what was not saved.
    errore_ = tr("Non salvato: ") + snippetMotivo(e);
    importati_.clear();
    emit messaggiCambiati();
    return;
  }
  // Counts the entries recognised in the imported file, including those the snippets already had.
  const auto n = QString::number(esito.voci.size());
  importati_ = esito.saltate == 0
                   ? tr("Importati ") + n + tr(" snippet.")
                   : tr("Importati ") + n + tr(" snippet; ") + QString::number(esito.saltate) + tr(" righe saltate.");
  emit messaggiCambiati();
}

void VistaSnippetHub::mostraFile() {
  // Drops the address of an earlier attempt first; the callback sets one again only if this
  // attempt shows nothing either.
  impostaFileNonMostrato({});
  if (!c_.mostra) return;
  c_.mostra(c_.file, [io = QPointer<VistaSnippetHub>(this)](const QString& indirizzo) {
    if (io) io->impostaFileNonMostrato(indirizzo);
  });
}

void VistaSnippetHub::impostaFileNonMostrato(const QString& indirizzo) {
  if (indirizzo == fileNonMostrato_) return;
  fileNonMostrato_ = indirizzo;
  emit messaggiCambiati();
}

}  // namespace velanto
