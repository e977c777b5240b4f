#include "Velanto/Hub/VistaImparate.hpp"

#include <QDateTime>
#include <QLocale>

#include <algorithm>

#include <fmt/format.h>

#include "Cervello/Glossario/Testo.hpp"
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

void VistaImparate::carica() {
  try {
    mostra(nucleo::GlossarioAppreso::carica(c_.file), nullptr);
  } catch (...) {
    mostra({}, std::current_exception());
  }
}

void VistaImparate::mostra(const cervello::GlossarioAppreso& letto, const std::exception_ptr& errore) {
  if (errore) {
    errore_ = qsI(fondamenta::tr("Le parole imparate non si leggono: ") + descrivi(errore));
  } else {
    auto imparate = cervello::GlossarioAppreso::imparate(letto.voci);
    // Read again unchanged, as after every change of the glossary: nothing to tell.
    if (imparate == imparate_ && errore_.isEmpty()) return;
    imparate_ = std::move(imparate);
    errore_.clear();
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

void VistaImparate::impostaAvviso(QString a) {
  if (a == avviso_) return;
  avviso_ = std::move(a);
  emit avvisoCambiato();
}

void VistaImparate::apri(const QString& id) {
  const auto chiave = id.toStdString();
  const auto it = std::find_if(imparate_.begin(), imparate_.end(), [&](const Voce& v) { return v.id() == chiave; });
  aperta_ = it == imparate_.end() ? std::nullopt : std::optional(*it);
  vista_.reset();
  impostaAvviso({});
}

namespace {

// What an editor shows of a pair: the heard form and the written one.
bool stessoTesto(const VistaImparate::Voce& x, const VistaImparate::Voce& y) {
  return x.da == y.da && x.a == y.a && x.termine == y.termine;
}
bool stessoTesto(const std::optional<VistaImparate::Voce>& x, const std::optional<VistaImparate::Voce>& y) {
  return x.has_value() == y.has_value() && (!x || stessoTesto(*x, *y));
}

}  // namespace

bool VistaImparate::modifica(const QString& id, const QString& da, const QString& a) {
  const auto chiave = id.toStdString();
  // Opened elsewhere than through `apri`: the pair as this page lists it.
  if (!aperta_ || aperta_->id() != chiave) apri(id);
  try {
    // The pair as the file holds it now: by its id, else the learnt pair for the
    // same heard words (another window changed what they are written as).
    const auto attuale = nucleo::GlossarioAppreso::carica(c_.file);
    auto per = [&](auto&& condizione) -> std::optional<Voce> {
      for (const auto& v : cervello::GlossarioAppreso::imparate(attuale.voci))
        if (condizione(v)) return v;
      return std::nullopt;
    };
    auto ora = per([&](const Voce& v) { return v.id() == chiave; });
    if (!ora && aperta_) {
      const auto sentita = cervello::Testo::chiave(aperta_->da);
      ora = per([&](const Voce& v) { return cervello::Testo::chiave(v.da) == sentita; });
    }
    const bool altra = !stessoTesto(ora, aperta_);
    if (altra && !(vista_ && stessoTesto(*vista_, ora))) {
      // Said once for each state of the file; the next save goes ahead.
      vista_ = ora;
      impostaAvviso(ora ? qsI(fondamenta::tr("Nel frattempo questa coppia è cambiata in un'altra finestra. Se salvi "
                                             "di nuovo, quella di ora va nel cestino."))
                        : qsI(fondamenta::tr("Nel frattempo questa coppia è stata tolta in un'altra finestra: non c'è "
                                             "più niente da modificare.")));
      return false;
    }
    if (!ora) return false;
    // Someone else's pair goes to the trash before it is replaced, when the save
    // does replace it.
    auto prova = attuale;
    const bool cambia = prova.modifica(ora->id(), da.toStdString(), a.toStdString(), {});
    if (altra && cambia && (!c_.cestino || !c_.cestino->mettiCorrezione(*ora))) {
      errore_ = qsI(fondamenta::tr("Non modificata: la coppia di ora non è entrata nel cestino."));
      emit cambiata();
      return false;
    }
    if (cambia) nucleo::GlossarioAppreso::modificaNelFile(ora->id(), da.toStdString(), a.toStdString(), c_.file);
  } catch (const std::exception& e) {
    errore_ = qsI(fondamenta::tr("Non modificata: ") + descrivi(e));
    emit cambiata();
    return false;
  }
  aperta_.reset();
  vista_.reset();
  impostaAvviso({});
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
