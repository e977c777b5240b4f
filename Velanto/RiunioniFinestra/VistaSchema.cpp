#include "Velanto/RiunioniFinestra/VistaSchema.hpp"

#include <QDir>
#include <QPointer>
#include <QStandardPaths>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Errore.hpp"
#include "Fondamenta/FileAtomico.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "Velanto/RiunionePagina/ModelloRiunione.hpp"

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

VistaSchema::Rendi& VistaSchema::rendi() {
  static Rendi r;
  return r;
}

QString VistaSchema::nomeSchema() const {
  const auto* r = riunione();
  return r ? nomeFile(*r) : QString();
}

void VistaSchema::salva(const QUrl& file, bool pdf) {
  const auto* r = riunione();
  if (!file.isLocalFile() || !r || !r->schema) return;
  impostaErroreSalvataggio(std::nullopt);
  auto html = r->schema->paginaHTML(r->lingua, true, std::nullopt, cervello::SchemaRiunione::dettagli(*r));
  QPointer<VistaSchema> io(this);
  // Not tied to the tab: a save that ends after it closed still writes its file.
  fondamenta::avvia(
      fondamenta::principale(),
      [io, html = std::move(html), percorso = file.toLocalFile().toStdString(), pdf]() -> fondamenta::Compito<void> {
        std::optional<std::string> errore;
        try {
          if (!rendi()) throw fondamenta::Errore("pagina non disponibile");
          const auto byte = co_await rendi()(html, pdf);
          fondamenta::FileAtomico::scrivi(percorso, std::string_view(reinterpret_cast<const char*>(byte.data()), byte.size()),
                                          {.permessi = 0644});
        } catch (const fondamenta::Annullato&) {
          throw;
        } catch (...) {
          errore = fondamenta::descrizioneDi(std::current_exception());
        }
        if (errore && io) io->impostaErroreSalvataggio(tr("Schema non salvato: ") + QString::fromStdString(*errore));
      },
      "schema.salva");
}

QUrl VistaSchema::proposta(bool pdf) const {
  auto cartella = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (cartella.isEmpty()) cartella = QDir::homePath();
  return QUrl::fromLocalFile(cartella + u'/' + nomeSchema() + (pdf ? QStringLiteral(".pdf") : QStringLiteral(".png")));
}

QVariant VistaSchema::tempo(const QUrl& indirizzo) const {
  const auto t = tempoDaLink(indirizzo);
  return t ? QVariant(*t) : QVariant();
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
  return nomeFileSicuro(QString::fromStdString(r.titolo)) + QStringLiteral(" - Schema");
}

}  // namespace velanto
