/*
 * Backs the meetings settings form. The settings themselves pass through the QML bridge, while the
 * templates, the voice print and the account state are worked out at each reading from files and
 * callbacks. Since those sources do not announce their changes, aggiorna and the actions here emit
 * the signals that make the form read again. Calendar access is the exception: it is asked for
 * asynchronously and its answer is remembered.
 */
#include "Velanto/RiunioniFinestra/VistaImpostazioniRiunioni.hpp"

#include <QCoreApplication>
#include <QPointer>

#include "Cervello/Glossario/Condivisi.hpp"
#include "Cervello/Riunioni/Lingue.hpp"
#include "Cervello/Riunioni/ModelloRiassunto.hpp"
#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/FileAtomico.hpp"
#include "Nucleo/Riunioni/ArchivioImpronta.hpp"
#include "Nucleo/Riunioni/ModelliRiassunto.hpp"
#include "Velanto/Impostazioni/Impostazioni.hpp"
#include "Velanto/Ponte/ModelloQml.hpp"

namespace velanto {

namespace {
QString trImpostazioniRiunioni(const char* t) { return QCoreApplication::translate("VistaImpostazioniRiunioni", t); }
}  // namespace

VistaImpostazioniRiunioni::VistaImpostazioniRiunioni(Collaboratori c, QObject* genitore)
    : QObject(genitore), c_(std::move(c)) {
  if (c_.impostazioni) {
    // Without settings the bridge stays null, and testoImpronta allows for that.
    ponte_ = ModelloQml::crea(*c_.impostazioni, this);
    // The voice-print row follows the recognition switch.
    connect(ponte_, &QQmlPropertyMap::valueChanged, this, [this](const QString& chiave) {
      if (chiave == QLatin1String("riconosciMiaVoce")) emit improntaCambiata();
    });
  }
  // The answer arrives later through calendarioCambiato; until then the form shows neither access
  // nor a warning.
  chiediCalendario();
  // The reason (and with it the switch) follows the launch's check of the speaker models.
  if (c_.seguiVoci) seguiVoci_ = c_.seguiVoci([this] { emit improntaCambiata(); });
}

VistaImpostazioniRiunioni::~VistaImpostazioniRiunioni() = default;

QObject* VistaImpostazioniRiunioni::impostazioni() const { return ponte_; }

QVariantList VistaImpostazioniRiunioni::lingue() const {
  // The first entry has an empty value and stands for following the interface language.
  QVariantList l{QVariantMap{{"valore", QString()}, {"nome", trImpostazioniRiunioni("Quella dell'interfaccia")}}};
  for (const auto& codice : cervello::Lingue::codici())
    l.push_back(QVariantMap{{"valore", QString::fromStdString(codice)},
                            {"nome", QString::fromStdString(cervello::Lingue::nome(codice, c_.inglese))}});
  return l;
}

QVariantList VistaImpostazioniRiunioni::modelli() const {
  const auto lingua = c_.inglese ? cervello::LinguaDettatura::en : cervello::LinguaDettatura::it;
  // A missing team file and an unreadable one both end up as none, so the built-in and personal
  // templates are still offered.
  std::optional<std::string> team;
  try {
    team = fondamenta::FileAtomico::leggiSePresente(c_.fileModelliTeam);
  } catch (const std::exception&) {
    team.reset();  // unreadable counts as none
  }
  const auto offerti = nucleo::ModelliRiassunto::modelliRiassuntoDisponibili(
      cervello::ModelloRiassunto::predefiniti(lingua),
      nucleo::ModelliRiassunto::caricaModelliPersonali(c_.fileModelliPersonali),
      cervello::Condivisi::decodificaModelli(team));
  QVariantList l;
  for (const auto& m : offerti)
    l.push_back(QVariantMap{{"valore", QString::fromStdString(m.id)}, {"nome", QString::fromStdString(m.nome)}});
  return l;
}

QString VistaImpostazioniRiunioni::testoImpronta() const {
  // With recognition off the file is not even read, and the row stays empty although a print may
  // exist.
  if (!ponte_ || ponte_->value(QStringLiteral("riconosciMiaVoce")).toBool() != true) return {};
  const auto impronta = nucleo::ArchivioImpronta::carica(c_.fileImpronta);
  if (!impronta) return {};
  const auto n = static_cast<qlonglong>(impronta->dettature);
  if (impronta->pronta())
    return trImpostazioniRiunioni("Impronta pronta (%1 dettature)").arg(n);
  return trImpostazioniRiunioni("Impronta in preparazione (%1 di %2 dettature)")
      .arg(n)
      .arg(cervello::ImprontaVoce::dettatureMinime);
}

QString VistaImpostazioniRiunioni::vociNonDisponibili() const {
  // A missing callback reads as no reason, that is, as recognition being available.
  const auto motivo = c_.vociNonDisponibili ? c_.vociNonDisponibili() : std::nullopt;
  return motivo ? QString::fromStdString(*motivo) : QString();
}

QString VistaImpostazioniRiunioni::calendarioAssente() const {
  // Both flags are needed: calendario_ alone is false before the answer too, and the warning would
  // show while the question is still open.
  if (!calendarioRisposto_ || calendario_) return {};
  return trImpostazioniRiunioni(
      "Il calendario del desktop non risponde: Velanto legge gli eventi da Evolution Data Server, il calendario di "
      "GNOME. Senza, la riunione prende il nome dall'app della chiamata.");
}

void VistaImpostazioniRiunioni::chiediCalendario() {
  // Once access is granted the form does not ask again; after a refusal each call asks anew.
  if (calendario_ || !c_.chiediCalendario) return;
  QPointer<VistaImpostazioniRiunioni> io(this);
  // The callback is copied into the work, which therefore does not reach for the form's members
  // while the question is open.
  fondamenta::avvia(
      fondamenta::principale(),
      [io, chiedi = c_.chiediCalendario]() -> fondamenta::Compito<void> {
        auto chiesto = chiedi();
        const bool si = co_await std::move(chiesto);
        // The form may have been closed during the wait, so its members are touched only after
        // this check.
        if (!io) co_return;
        io->calendario_ = si;
        io->calendarioRisposto_ = true;
        // Also when unchanged: a switch the user turned on falls back to off.
        emit io->calendarioCambiato();
      },
      "impostazioni.calendario");
}

void VistaImpostazioniRiunioni::cancellaImpronta() {
  nucleo::ArchivioImpronta::elimina(c_.fileImpronta);
  // testoImpronta loads the file at each reading, so the signal is enough to empty the row.
  emit improntaCambiata();
}

void VistaImpostazioniRiunioni::apriPersonale() {
  if (collegato() && c_.apriPersonale) c_.apriPersonale();
}

void VistaImpostazioniRiunioni::aggiorna() {
  // The template list and the account state have no other notice than this one, so call it
  // whenever either may have changed.
  emit modelliCambiati();
  emit collegatoCambiato();
  emit improntaCambiata();
}

}  // namespace velanto
