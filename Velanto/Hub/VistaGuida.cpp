/*
 * Turns the guide's text into articles, filters them by the search words and hands them to QML as
 * rows. carica() parses the text once, and each new search text then runs over those parsed
 * articles without reading the document again. Both paths end in ricerca(), whose single signal
 * refreshes the rows and the reader together. A row number passed to apri() counts within the
 * latest results, not within the whole guide.
 */
#include "Velanto/Hub/VistaGuida.hpp"

#include "Velanto/Hub/ContestoHub.hpp"
#include "Velanto/Hub/HubApp.hpp"

namespace velanto {

VistaGuida::VistaGuida(ContestoHub& contesto, std::function<std::string()> documento, QObject* genitore)
    : QObject(genitore), contesto_(contesto), documento_(std::move(documento)) {}

void VistaGuida::carica() {
  auto* hub = contesto_.hub();
  // Without a document source the guide is parsed from an empty text, since calling an empty
  // std::function would throw.
  articoli_ = nucleo::Guida::articoli(documento_ ? documento_() : std::string{}, nucleo::Guida::Sistema::suLinux,
                                      hub->lingua(), contesto_.etichettaTasto().toStdString());
  ricerca();
}

void VistaGuida::impostaCerca(const QString& t) {
  if (t == cerca_) return;
  cerca_ = t;
  ricerca();
}

void VistaGuida::ricerca() {
  risultati_ = nucleo::Guida::cerca(cerca_.toStdString(), articoli_);
  emit cambiata();
}

QVariantList VistaGuida::risultati() const {
  QVariantList l;
  for (const auto& a : risultati_)
    l.push_back(QVariantMap{{"id", QString::fromStdString(a.id)},
                            {"titolo", QString::fromStdString(a.titolo)},
                            {"riassunto", QString::fromStdString(a.riassunto)}});
  return l;
}

QString VistaGuida::nessunRisultato() const { return tr("Nessun articolo con «%1».").arg(cerca_); }

QString VistaGuida::titoloAperto() const { return aperto_ ? QString::fromStdString(aperto_->titolo) : QString(); }

QStringList VistaGuida::paragrafiAperti() const {
  QStringList l;
  if (aperto_)
    for (const auto& p : aperto_->paragrafi) l << QString::fromStdString(p);
  return l;
}

void VistaGuida::apri(int riga) {
  if (riga < 0 || riga >= static_cast<int>(risultati_.size())) return;
  // Held as a copy, so a later search may replace risultati_ while the article stays open.
  aperto_ = risultati_[static_cast<std::size_t>(riga)];
  emit cambiata();
}

void VistaGuida::indietro() {
  if (!aperto_) return;
  aperto_.reset();
  emit cambiata();
}

void VistaGuida::riapriTour() { contesto_.avviaTour(); }

void VistaGuida::scrivici() { contesto_.apriIndirizzo(QString::fromLatin1(kSupporto)); }

}  // namespace velanto
