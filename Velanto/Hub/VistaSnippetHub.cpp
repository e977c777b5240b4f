#include "Velanto/Hub/VistaSnippetHub.hpp"

#include <QPointer>

#include <algorithm>

#include "Cervello/Glossario/Importa.hpp"
#include "Nucleo/Prompt/FileTrasformazioni.hpp"

namespace velanto {
namespace {

QString snippetMotivo(const std::exception& e) {
  if (auto* f = dynamic_cast<const fondamenta::Errore*>(&e)) return QString::fromStdString(f->descrizione());
  return QString::fromUtf8(e.what());
}

bool snippetVuoto(const QString& s, bool ancheACapo) {
  for (QChar c : s)
    if (!(c == ' ' || c == '\t' || (ancheACapo && (c == '\n' || c == '\r')))) return false;
  return true;
}

}  // namespace

VistaSnippetHub::VistaSnippetHub(Collaboratori c, QObject* genitore)
    : QObject(genitore), c_(std::move(c)), scelta_(c_.scelta ? c_.scelta : new SceltaFile(this)) {
  if (c_.segui) segui_ = c_.segui([this] { carica(); });
}

QVariantList VistaSnippetHub::voci() const {
  QVariantList l;
  for (const auto& v : voci_)
    l.push_back(QVariantMap{{"frase", QString::fromStdString(v.frase)}, {"testo", QString::fromStdString(v.testo)}});
  return l;
}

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

QString VistaSnippetHub::titoloSalva() const {
  const auto k = cervello::Snippet::chiave(frase_.toStdString());
  for (const auto& v : voci_)
    if (cervello::Snippet::chiave(v.frase) == k) return tr("Sostituisci");
  return tr("Aggiungi");
}

bool VistaSnippetHub::puoSalvare() const { return !snippetVuoto(frase_, false) && !snippetVuoto(testo_, true); }

void VistaSnippetHub::impostaErrore(QString e) {
  errore_ = std::move(e);
  emit messaggiCambiati();
}

void VistaSnippetHub::carica() {
  try {
    voci_ = nucleo::Snippet::carica(c_.file);
    emit vociCambiate();
    emit campiCambiati();
    impostaErrore({});
  } catch (const std::exception& e) {
    impostaErrore(tr("Il file degli snippet non si legge: ") + snippetMotivo(e));
  }
}

void VistaSnippetHub::aggiungi() {
  try {
    voci_ = nucleo::Snippet::aggiungi(frase_.toStdString(), testo_.toStdString(), c_.file);
  } catch (const std::exception& e) {
    impostaErrore(tr("Non salvato: ") + snippetMotivo(e));
    return;
  }
  emit vociCambiate();
  impostaErrore({});
  if (c_.alCambio) c_.alCambio();
  frase_.clear();
  testo_.clear();
  emit campiCambiati();
}

void VistaSnippetHub::modifica(int riga) {
  if (riga < 0 || riga >= static_cast<int>(voci_.size())) return;
  frase_ = QString::fromStdString(voci_[static_cast<std::size_t>(riga)].frase);
  testo_ = QString::fromStdString(voci_[static_cast<std::size_t>(riga)].testo);
  emit campiCambiati();
}

void VistaSnippetHub::togli(int riga) {
  if (riga < 0 || riga >= static_cast<int>(voci_.size())) return;
  bool scritto = false;
  try {
    // The snippet as the file holds it now: another page may have changed or removed it.
    const auto chiave = cervello::Snippet::chiave(voci_[static_cast<std::size_t>(riga)].frase);
    auto salvati = nucleo::Snippet::carica(c_.file);
    const auto it = std::find_if(salvati.begin(), salvati.end(),
                                 [&](const auto& v) { return cervello::Snippet::chiave(v.frase) == chiave; });
    scritto = it != salvati.end();
    if (!scritto) {
      voci_ = std::move(salvati);  // already gone: nothing to put away, the list shows the file
    } else {
      if (!c_.cestino || !c_.cestino(*it)) return;
      voci_ = nucleo::Snippet::togli(it->frase, c_.file);
    }
  } catch (const std::exception& e) {
    impostaErrore(tr("Non salvato: ") + snippetMotivo(e));
    return;
  }
  emit vociCambiate();
  emit campiCambiati();
  impostaErrore({});
  if (scritto && c_.alCambio) c_.alCambio();
}

void VistaSnippetHub::importa() {
  scelta_->chiedi([io = QPointer<VistaSnippetHub>(this)](std::optional<SceltaFile::Letto> letto) {
    if (io && letto) io->importaLetto(*letto);
  });
}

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
    voci_ = std::move(uniti);
    emit vociCambiate();
    emit campiCambiati();
    errore_.clear();
    if (c_.alCambio) c_.alCambio();
  } catch (const std::exception& e) {
    errore_ = tr("Non salvato: ") + snippetMotivo(e);
  }
  const auto n = QString::number(esito.voci.size());
  importati_ = esito.saltate == 0
                   ? tr("Importati ") + n + tr(" snippet.")
                   : tr("Importati ") + n + tr(" snippet; ") + QString::number(esito.saltate) + tr(" righe saltate.");
  emit messaggiCambiati();
}

void VistaSnippetHub::mostraFile() {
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
