#include "Velanto/RiunioniFinestra/VistaSchema.hpp"

#include <QPointer>

#include "Fondamenta/Asincrono.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"

namespace velanto {

VistaSchema::VistaSchema(std::shared_ptr<nucleo::RiunioniApp> riunioni, fondamenta::Uuid riunione,
                         std::function<bool()> conAI, QObject* genitore)
    : QObject(genitore), r_(std::move(riunioni)), id_(riunione), conAI_(std::move(conAI)) {
  QPointer<VistaSchema> io(this);
  ascolto_ = r_->cambiato.collega([io](const std::string& campo) {
    if (io && (campo == "elenco" || campo == "inSchema" || campo == "erroreSchema")) emit io->cambiata();
  });
}

const cervello::Riunione* VistaSchema::riunione() const {
  for (const auto& r : r_->elenco())
    if (r.id == id_) return &r;
  return nullptr;
}

bool VistaSchema::conSchema() const {
  const auto* r = riunione();
  return r && r->schema;
}

bool VistaSchema::inPreparazione() const { return r_->inSchema().contains(id_); }

bool VistaSchema::puoCreare() const {
  const auto* r = riunione();
  return !inPreparazione() && r && !r->segmenti.empty() && !senzaAI() && r->stato == cervello::Riunione::Stato::pronta;
}

bool VistaSchema::superato() const {
  const auto* r = riunione();
  return r && r->schema && r->schema->versioneTrascrizione != r->versioneTrascrizione.value_or(0);
}

QString VistaSchema::errore() const {
  if (erroreSalvataggio_) return *erroreSalvataggio_;
  const auto e = r_->erroreSchema().find(id_);
  return e == r_->erroreSchema().end() ? QString() : QString::fromStdString(e->second);
}

QString VistaSchema::html() const {
  const auto* r = riunione();
  if (!r || !r->schema) return {};
  return QString::fromStdString(
      r->schema->paginaHTML(r->lingua, false, std::nullopt, cervello::SchemaRiunione::dettagli(*r)));
}

void VistaSchema::impostaErroreSalvataggio(std::optional<QString> e) {
  erroreSalvataggio_ = std::move(e);
  emit cambiata();
}

void VistaSchema::crea() {
  fondamenta::avvia(
      fondamenta::principale(), [r = r_, id = id_]() -> fondamenta::Compito<void> { co_await r->creaSchema(id); },
      "schema.crea");
}

std::optional<double> VistaSchema::tempoDaLink(const QUrl& indirizzo) {
  if (!indirizzo.isValid() || indirizzo.scheme() != QLatin1String("velanto") || indirizzo.host() != QLatin1String("ora"))
    return std::nullopt;
  const auto parti = indirizzo.path().split(u'/', Qt::SkipEmptyParts);
  if (parti.isEmpty()) return std::nullopt;
  bool ok = false;
  const double t = parti.last().toDouble(&ok);
  if (!ok || parti.last().front().isSpace()) return std::nullopt;
  return t;
}

QString VistaSchema::nomeFile(const cervello::Riunione& r) {
  auto t = QString::fromStdString(r.titolo);
  t.replace(u':', u'-').replace(u'/', u'-');
  return t + QStringLiteral(" - Schema");
}

}  // namespace velanto
