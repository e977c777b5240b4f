/*
 * Polls the server for notifications while the user is signed in and keeps the list and unread
 * count that QML shows. riavvia() owns the single polling loop, and a change of sign-in state
 * replaces or stops it. Opening the panel sends a separate request that marks everything read, and
 * the loop's next good reply then overwrites the local count. The coroutines hold the object by
 * QPointer, as it may be destroyed while they wait.
 */
#include "Velanto/Hub/VistaNotifiche.hpp"

#include <QPointer>

#include "Velanto/Hub/ContestoHub.hpp"

namespace velanto {
namespace {

// The whole reply or nothing: a notification missing a field spoils it all.
std::optional<std::pair<int, std::vector<VistaNotifiche::Notifica>>> notificheLeggi(const nlohmann::json& d) {
  try {
    std::vector<VistaNotifiche::Notifica> l;
    for (const auto& n : d.at("elenco")) {
      VistaNotifiche::Notifica x;
      x.id = n.at("id").get<std::string>();
      x.titolo = n.at("titolo").get<std::string>();
      x.testo = n.at("testo").get<std::string>();
      // The link alone is optional: absent or null leaves it empty, while a wrong type throws like
      // any other field.
      if (auto it = n.find("link"); it != n.end() && !it->is_null()) x.link = it->get<std::string>();
      x.letta = n.at("letta").get<bool>();
      l.push_back(std::move(x));
    }
    // Tested first because get<int>() would quietly turn 2.5 into 2.
    if (!d.at("nonLette").is_number_integer()) return std::nullopt;
    return std::pair{d.at("nonLette").get<int>(), std::move(l)};
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace

VistaNotifiche::VistaNotifiche(ServerHub server, ContestoHub* contesto, QObject* genitore)
    : QObject(genitore), server_(std::move(server)), contesto_(contesto) {
  if (server_.annunci)
    osserva_ = server_.annunci->cambiato.collega([this](const std::string&) {
      // Account announcements also come for other changes; restarting on each would drop the
      // request in flight and fetch again at once.
      if (abilitata() != eraCollegato_) {
        riavvia();
        emit cambiata();
      }
    });
  riavvia();
}

VistaNotifiche::~VistaNotifiche() {
  if (giro_) giro_->annulla();
  for (auto& m : lette_) m.annulla();
}

bool VistaNotifiche::abilitata() const { return server_.collegato && server_.collegato(); }

void VistaNotifiche::riavvia() {
  eraCollegato_ = abilitata();
  // The old loop is cancelled before a new one starts, so two never poll side by side.
  if (giro_) giro_->annulla();
  giro_.reset();
  if (eraCollegato_ && server_.chiama)
    giro_ = fondamenta::avvia(
        fondamenta::principale(), [io = QPointer<VistaNotifiche>(this)] { return interroga(io); }, "hub.notifiche");
}

fondamenta::Compito<void> VistaNotifiche::interroga(QPointer<VistaNotifiche> io) {
  while (io && !fondamenta::annullato()) {
    try {
      auto c = io->server_.chiama("GET", "/v1/notifiche", std::nullopt);
      auto dati = co_await std::move(c);
      if (!io || fondamenta::annullato()) co_return;
      // A null or malformed reply leaves the previous list and count in place.
      if (!dati.is_null())
        if (auto letto = notificheLeggi(dati)) {
          io->nonLette_ = letto->first;
          io->elenco_ = std::move(letto->second);
          emit io->cambiata();
        }
    } catch (const fondamenta::Annullato&) {
      co_return;
    } catch (...) {
      // Silent: the next round tries again.
    }
    // A failed request skips the check after the await, so the object is tested here before the
    // pause.
    if (!io) co_return;
    co_await fondamenta::dormi(kIntervallo);
  }
}

void VistaNotifiche::aperta() {
  // With nothing unread there is nothing to mark, and no request is sent.
  if (nonLette_ < 1 || !server_.chiama) return;
  lette_.push_back(fondamenta::avvia(
      fondamenta::principale(), [io = QPointer<VistaNotifiche>(this)] { return segnaLette(io); }, "hub.notifiche.lette"));
}

fondamenta::Compito<void> VistaNotifiche::segnaLette(QPointer<VistaNotifiche> io) {
  try {
    auto c = io->server_.chiama("POST", "/v1/notifiche/lette", nlohmann::json::object());
    co_await std::move(c);
  } catch (...) {
    // Zero all the same: the next fetch brings the server's count back.
  }
  if (!io) co_return;
  // Signals only on a real change, as a fetch may have brought the count to zero meanwhile.
  if (io->nonLette_ != 0) {
    io->nonLette_ = 0;
    emit io->cambiata();
  }
}

void VistaNotifiche::premi(int riga) {
  if (riga < 0 || riga >= static_cast<int>(elenco_.size())) return;
  const auto& n = elenco_[static_cast<std::size_t>(riga)];
  // A notification without a link does nothing when pressed.
  if (n.link && contesto_) contesto_->apriSito(QString::fromStdString(*n.link));
}

QVariantList VistaNotifiche::elencoQml() const {
  QVariantList l;
  for (const auto& n : elenco_)
    l.push_back(QVariantMap{{"id", QString::fromStdString(n.id)},
                            {"titolo", QString::fromStdString(n.titolo)},
                            {"testo", QString::fromStdString(n.testo)},
                            {"letta", n.letta}});
  return l;
}

}  // namespace velanto
