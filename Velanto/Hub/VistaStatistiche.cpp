/*
 * Turns the history's daily counters into the texts and lists that QML shows, and fetches the
 * leaderboard from the server. A read starts on the main thread, loads and sums the rows in the
 * background, then returns to the main thread to store the results and emit cambiata; the getters
 * compute from those stored values at each call. The coroutines are static and hold a QPointer,
 * checked again after a suspension before the page is used, because the page may close meanwhile.
 */
#include "Velanto/Hub/VistaStatistiche.hpp"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cmath>

#include "Nucleo/Storico/StoricoSQLite.hpp"

namespace velanto {
namespace {

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
std::int64_t statArrotonda(double x) { return static_cast<std::int64_t>(std::round(x)); }

// The whole reply or nothing.
std::optional<VistaStatistiche::Classifica> statLeggiClassifica(const nlohmann::json& d) {
  // A missing key or a wrong type throws from at or get, and the rows gathered so far are dropped
  // with c.
  try {
    VistaStatistiche::Classifica c;
    c.nascosta = d.at("nascosta").get<bool>();
    c.partecipo = d.at("partecipo").get<bool>();
    for (const auto& r : d.at("righe"))
      c.righe.push_back({r.at("posizione").get<int>(), r.at("nome").get<std::string>(),
                         r.at("parole").get<std::int64_t>(), r.at("sonoIo").get<bool>()});
    return c;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

// Only marks the labels for translation; categorie passes them to tr when it builds the list, so
// they follow the language in use then.
const char* statEtichetta(nucleo::CategoriaApp c) {
  switch (c) {
    case nucleo::CategoriaApp::prompt: return QT_TRANSLATE_NOOP("VistaStatistiche", "Prompt per l'AI");
    case nucleo::CategoriaApp::messaggi: return QT_TRANSLATE_NOOP("VistaStatistiche", "Messaggi");
    case nucleo::CategoriaApp::lavoro: return QT_TRANSLATE_NOOP("VistaStatistiche", "Messaggi di lavoro");
    case nucleo::CategoriaApp::email: return QT_TRANSLATE_NOOP("VistaStatistiche", "Email");
    case nucleo::CategoriaApp::documenti: return QT_TRANSLATE_NOOP("VistaStatistiche", "Documenti");
    case nucleo::CategoriaApp::altro: break;
  }
  return QT_TRANSLATE_NOOP("VistaStatistiche", "Altro");
}

}  // namespace

VistaStatistiche::VistaStatistiche(std::function<nucleo::StoricoSQLite*()> storico, ServerHub server,
                                   fondamenta::OggettoOsservabile* annunci, QObject* genitore)
    : QObject(genitore),
      server_(std::move(server)),
      storico_({.storico = std::move(storico), .annunci = annunci, .rileggi = [this] { avviaLettura(false); }}) {
  // Only makes QML read collegato again; the leaderboard itself waits for the next carica.
  if (server_.annunci)
    osserva_ = server_.annunci->cambiato.collega([this](const std::string&) { emit accountCambiato(); });
}

VistaStatistiche::~VistaStatistiche() {
  // Reads still under way are cancelled when the page goes.
  for (auto& m : compiti_) m.annulla();
}

// Example: 900 words dictated in 60 seconds are 900 / 45 = 20 minutes of typing less 1 of speech,
// so "19 min". A negative saving shows as 0. From 120 minutes on, whole hours are shown, rounded
// down: 179 gives "2 ore".
QString VistaStatistiche::testoRisparmio(std::int64_t parole, double secondi) {
  auto minuti = statArrotonda(static_cast<double>(parole) / 45 - secondi / 60);
  if (minuti < 0) minuti = 0;
  if (minuti >= 120) return QString::number(minuti / 60) + tr(" ore");
  return QString::number(minuti) + tr(" min");
}

// Example: 33 words against 100 give -0.67, so "-67%". A rise has no plus sign: 150 against 100
// gives "50%". The first check also keeps the division from a zero.
QString VistaStatistiche::testoMese(std::int64_t questo, std::int64_t prima) {
  if (prima < 1) return {};
  const double r = static_cast<double>(questo - prima) / static_cast<double>(prima);
  return QString::number(statArrotonda(100 * r)) + tr("% questo mese");
}

std::vector<std::string> VistaStatistiche::settimane(std::chrono::system_clock::time_point adesso) {
  const auto oggi = QDateTime::fromMSecsSinceEpoch(
                        std::chrono::duration_cast<std::chrono::milliseconds>(adesso.time_since_epoch()).count())
                        .date();
  // dayOfWeek is 1 on Monday and 7 on Sunday, so a Wednesday goes back 2 days to its Monday, then
  // 19 weeks. The 140 days end on the Sunday of this week, so days still to come are among the
  // keys.
  const QDate inizio = oggi.addDays(1 - oggi.dayOfWeek()).addDays(-7 * 19);
  std::vector<std::string> k;
  for (int i = 0; i < 140; ++i) k.push_back(inizio.addDays(i).toString(Qt::ISODate).toStdString());
  return k;
}

QString VistaStatistiche::correzioni() const { return QLocale().toString(static_cast<qlonglong>(riepilogo_.correzioni)); }
QString VistaStatistiche::parole() const { return QLocale().toString(static_cast<qlonglong>(riepilogo_.parole)); }
QString VistaStatistiche::giorniDiFila() const {
  return QString::number(riepilogo_.giorniDiFila) + tr(" giorni di fila");
}
QString VistaStatistiche::record() const { return tr("Record: ") + QString::number(riepilogo_.recordGiorniDiFila); }

QVariantList VistaStatistiche::categorie() const {
  std::int64_t totale = 0;
  for (const auto& [c, n] : riepilogo_.perCategoria) totale += n;
  totale = std::max<std::int64_t>(totale, 1);
  QVariantList l;
  // This list fixes the order on the page; kinds without words are left out. Example: 3 words of 8
  // are a share of 0.375, shown as "38%". Each share is rounded alone, so the percentages may not
  // add up to 100.
  for (auto c : {nucleo::CategoriaApp::prompt, nucleo::CategoriaApp::messaggi, nucleo::CategoriaApp::lavoro,
                 nucleo::CategoriaApp::email, nucleo::CategoriaApp::documenti, nucleo::CategoriaApp::altro}) {
    auto it = riepilogo_.perCategoria.find(c);
    if (it == riepilogo_.perCategoria.end() || it->second < 1) continue;
    const double quota = static_cast<double>(it->second) / static_cast<double>(totale);
    l.push_back(QVariantMap{{"etichetta", tr(statEtichetta(c))},
                            {"quota", quota},
                            {"percento", QString::number(statArrotonda(quota * 100)) + "%"}});
  }
  return l;
}

QVariantList VistaStatistiche::mappa() const {
  // The maximum is taken over all the days in the summary, even those older than the map, so an
  // old record day makes the recent ones paler.
  std::int64_t massimo = 0;
  for (const auto& [g, n] : riepilogo_.perGiorno) massimo = std::max(massimo, n);
  QVariantList l;
  for (const auto& k : settimane(fondamenta::orologioParete().adesso())) {
    auto it = riepilogo_.perGiorno.find(k);
    const std::int64_t n = it == riepilogo_.perGiorno.end() ? 0 : it->second;
    // Opacity runs from 0.25 to 1 for days with words, and is 0.12 for empty ones. With a maximum
    // of 200, a day of 50 gets 50 * 0.75 / 200 + 0.25 = 0.4375. massimo cannot be zero when n is
    // positive, since n is one of the values it was taken from.
    l.push_back(QVariantMap{
        {"chiave", QString::fromStdString(k)},
        {"parole", static_cast<qlonglong>(n)},
        {"opacita", n > 0 ? static_cast<double>(n) * 0.75 / static_cast<double>(massimo) + 0.25 : 0.12},
        {"suggerimento", QString::fromStdString(k) + ": " + QString::number(n) + tr(" parole")}});
  }
  return l;
}

QString VistaStatistiche::statoClassifica() const {
  if (!classifica_) return {};
  // Tested before the rows, so a hidden leaderboard without rows is not called empty.
  if (classifica_->nascosta) return QStringLiteral("nascosta");
  return classifica_->righe.empty() ? QStringLiteral("vuota") : QStringLiteral("righe");
}

QVariantList VistaStatistiche::righe() const {
  QVariantList l;
  if (!classifica_) return l;
  for (const auto& r : classifica_->righe)
    l.push_back(QVariantMap{{"posizione", QString::number(r.posizione) + "."},
                            {"nome", QString::fromStdString(r.nome) + (r.sonoIo ? tr(" (tu)") : QString())},
                            {"sonoIo", r.sonoIo},
                            {"parole", QLocale().toString(static_cast<qlonglong>(r.parole))}});
  return l;
}

void VistaStatistiche::carica() { avviaLettura(true); }

void VistaStatistiche::avviaLettura(bool conClassifica) {
  // Handles of finished tasks are dropped here, or the vector would grow with each load.
  std::erase_if(compiti_, [](auto& m) { return m.finito(); });
  compiti_.push_back(fondamenta::avvia(
      fondamenta::principale(),
      [io = QPointer<VistaStatistiche>(this), conClassifica] { return leggi(io, conClassifica); },
      "statistiche.carica"));
}

fondamenta::Compito<void> VistaStatistiche::leggi(QPointer<VistaStatistiche> io, bool conClassifica) {
  // Numbered before the first suspension. If read 1 is still in the background when read 2 starts,
  // giro_ becomes 2 and the result of read 1 is discarded below, even if it arrives last.
  const int giro = io ? ++io->giro_ : 0;
  if (auto* s = io ? io->storico_.prendi() : nullptr) {
    const auto adesso = fondamenta::orologioParete().adesso();
    const auto oggi = nucleo::RigaConteggio::giornoDi(adesso);
    const auto d = QDateTime::fromMSecsSinceEpoch(
                       std::chrono::duration_cast<std::chrono::milliseconds>(adesso.time_since_epoch()).count())
                       .date();
    const std::string meseQuesto = oggi.substr(0, 7);
    // addMonths stays within the shorter month and crosses the year: from 31 March it lands on the
    // last day of February, so the prefix is always the month before.
    const std::string mesePrima = d.addMonths(-1).toString(QStringLiteral("yyyy-MM")).toStdString();
    // From here to the return to the main thread only locals are used, not the page.
    co_await fondamenta::passaA(fondamenta::sfondo());
    std::vector<nucleo::RigaConteggio> righe;
    try {
      // Both ends are left open, so the summary covers the whole history. If the read fails there
      // are no rows, and the page shows the figures of an empty history.
      righe = s->conteggiTra(std::nullopt, std::nullopt);
    } catch (...) {
      // No rows.
    }
    auto riepilogo = nucleo::Riepilogo::daRighe(righe, oggi);
    std::int64_t questo = 0, prima = 0;
    for (const auto& r : righe) {
      if (r.giorno.starts_with(meseQuesto)) questo += r.parole;
      if (r.giorno.starts_with(mesePrima)) prima += r.parole;
    }
    co_await fondamenta::passaA(fondamenta::principale());
    if (!io) co_return;
    if (giro == io->giro_) {
      io->riepilogo_ = std::move(riepilogo);
      io->questoMese_ = questo;
      io->mesePrima_ = prima;
      emit io->cambiata();
    }
  }
  // Outside the check on giro, so it also runs when the numbers were dropped or there is no store.
  if (conClassifica && io && io->collegato()) co_await leggiClassifica(io);
}

// Serves both the page's load and the change of participation. A null reply, a malformed one or a
// failed call leaves c empty, and that replaces the leaderboard shown before.
fondamenta::Compito<void> VistaStatistiche::leggiClassifica(QPointer<VistaStatistiche> io) {
  if (!io || !io->server_.chiama) co_return;
  std::optional<Classifica> c;
  try {
    auto r = io->server_.chiama("GET", "/v1/utilizzo/classifica", std::nullopt);
    auto dati = co_await std::move(r);
    if (!dati.is_null()) c = statLeggiClassifica(dati);
  } catch (...) {
    // None: the box shows its header only.
  }
  if (!io) co_return;
  io->classifica_ = std::move(c);
  emit io->classificaCambiata();
}

void VistaStatistiche::impostaPartecipazione(bool si) {
  compiti_.push_back(fondamenta::avvia(
      fondamenta::principale(), [io = QPointer<VistaStatistiche>(this), si] { return partecipa(io, si); },
      "statistiche.partecipa"));
}

fondamenta::Compito<void> VistaStatistiche::partecipa(QPointer<VistaStatistiche> io, bool si) {
  if (!io || !io->server_.chiama) co_return;
  try {
    auto r = io->server_.chiama("PATCH", "/v1/io", nlohmann::json{{"inClassifica", si}});
    co_await std::move(r);
  } catch (...) {
    // The reload shows the server's state.
  }
  // Runs whether the request succeeded or not: partecipo is read from the leaderboard, so the
  // choice on the page changes only with the server's reply.
  co_await leggiClassifica(io);
}

}  // namespace velanto
