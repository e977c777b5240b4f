#include "Velanto/Hub/VistaImparate.hpp"

#include <QDateTime>
#include <QLocale>

#include <algorithm>

#include <fmt/format.h>

#include "Fondamenta/Errore.hpp"
#include "Cervello/Formattazione/DescrizioneErrore.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Nucleo/Glossario/GlossarioAppreso.hpp"
#include "Velanto/Cestino/CestinoApp.hpp"

namespace velanto {

using cervello::DescrizioneErrore::descrivi;

namespace {

QString qsI(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

VistaImparate::VistaImparate(Collaboratori c, QObject* genitore) : QObject(genitore), c_(std::move(c)) {}

std::string VistaImparate::titoloDi(const cervello::GlossarioAppreso::Voce& v) {
  return v.da + " \u2192 " + v.bersaglio();
}

QString VistaImparate::dettaglioDi(const cervello::GlossarioAppreso::Voce& v) {
  const auto quando = v.imparata.value_or(v.ultima);
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(quando.time_since_epoch()).count();
  const auto data = QLocale().toString(QDateTime::fromSecsSinceEpoch(s).toLocalTime().date(), QStringLiteral("d MMM yyyy"));
  if (v.volte == 1) return qsI(fondamenta::tr("imparata il ")) + data;
  return qsI(fmt::format(fmt::runtime(fondamenta::tr("vista {} volte, imparata il ")), v.volte)) + data;
}

QVariantList VistaImparate::voci() const {
  QVariantList l;
  for (const auto& v : imparate_)
    l.push_back(QVariantMap{{"id", qsI(v.id())},
                            {"da", qsI(v.da)},
                            {"a", qsI(v.bersaglio())},
                            {"titolo", qsI(titoloDi(v))},
                            {"dettaglio", dettaglioDi(v)}});
  return l;
}

void VistaImparate::carica() {
  try {
    imparate_ = cervello::GlossarioAppreso::imparate(nucleo::GlossarioAppreso::carica(c_.file).voci);
    errore_.clear();
  } catch (const std::exception& e) {
    errore_ = qsI(fondamenta::tr("Le parole imparate non si leggono: ") + descrivi(e));
  }
  emit cambiata();
}

bool VistaImparate::puoSalvare(const QString& da, const QString& a) const {
  namespace ft = fondamenta::testo;
  const auto testoDa = da.toStdString(), testoA = a.toStdString();
  const auto x = ft::rifila(testoDa, ft::Insieme::spazi);
  const auto y = ft::rifila(testoA, ft::Insieme::spazi);
  return !x.empty() && !y.empty() && ft::minuscolo(x) != ft::minuscolo(y);
}

bool VistaImparate::modifica(const QString& id, const QString& da, const QString& a) {
  try {
    nucleo::GlossarioAppreso::modificaNelFile(id.toStdString(), da.toStdString(), a.toStdString(), c_.file);
  } catch (const std::exception& e) {
    errore_ = qsI(fondamenta::tr("Non modificata: ") + descrivi(e));
    emit cambiata();
    return false;
  }
  carica();
  if (c_.caricaGlossario) c_.caricaGlossario();
  return true;
}

void VistaImparate::togli(const QString& id) {
  const auto chiave = id.toStdString();
  try {
    // The pair as the file holds it now: another page may have edited or removed it.
    const auto attuale = nucleo::GlossarioAppreso::carica(c_.file);
    const auto it =
        std::find_if(attuale.voci.begin(), attuale.voci.end(), [&](const auto& v) { return v.id() == chiave; });
    if (it == attuale.voci.end()) {
      carica();
      return;
    }
    if (!c_.cestino || !c_.cestino->mettiCorrezione(*it)) return;
    nucleo::GlossarioAppreso::togliDalFile(chiave, c_.file);
  } catch (const std::exception& e) {
    errore_ = qsI(fondamenta::tr("Non tolta: ") + descrivi(e));
    emit cambiata();
    return;
  }
  carica();
  if (c_.caricaGlossario) c_.caricaGlossario();
}

}  // namespace velanto
