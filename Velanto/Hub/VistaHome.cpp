/*
 * Feeds the home page from the dictation store through coroutines that start on the main thread,
 * read in the background and come back to the main thread before they touch the page. leggiTutto()
 * refreshes the summary and restarts the list, leggiPagina() extends voci_, and cercaDopo()
 * fetches search results without changing voci_. What is to be seen passes through mostra(), which
 * builds the rows, the day labels and the audio paths. After each background read the page may be
 * gone or the result out of date, so the QPointer and either giro_ or the cancellation flag are
 * checked first.
 */
#include "Velanto/Hub/VistaHome.hpp"

#include <QDateTime>
#include <QLocale>

#include "Fondamenta/Testo/Caratteri.hpp"
#include "Nucleo/Storico/StoricoSQLite.hpp"

namespace velanto {
namespace {

// The result is in local time, so an entry's day section and hour follow the user's time zone.
QDateTime homeMomento(std::chrono::system_clock::time_point t) {
  return QDateTime::fromMSecsSinceEpoch(
      std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
}

// Trims the ends only: "  ciao mondo \n" has its first kept character at 2 and its last at 11, so
// 10 characters remain and the inner space stays.
std::string homeSpunta(std::string_view s) {
  const char* via = " \t\n\r\v\f";
  const auto a = s.find_first_not_of(via);
  // An empty or blank text must stop here, because substr from npos would throw.
  if (a == std::string_view::npos) return {};
  return std::string(s.substr(a, s.find_last_not_of(via) - a + 1));
}

}  // namespace

// The history follower is built from c_ and not from c, which has already been moved from; c_ is
// declared earlier, so it is ready by then.
VistaHome::VistaHome(Collaboratori c, QObject* genitore)
    : QObject(genitore),
      c_(std::move(c)),
      storico_({.storico = c_.storico, .annunci = c_.annunci, .rileggi = [this] { ricarica(); }, .ancheICambi = true}) {
  if (c_.account.annunci)
    osserva_ = c_.account.annunci->cambiato.collega([this](const std::string&) { emit accountCambiato(); });
  if (c_.annunci)
    osservaLingue_ = c_.annunci->cambiato.collega([this](const std::string& campo) {
      if (campo == "lingue") emit lingueCambiate();
    });
}

QString VistaHome::avvisoLingue() const {
  const auto a = c_.avvisoLingue ? c_.avvisoLingue() : std::nullopt;
  return a ? QString::fromStdString(*a) : QString();
}

VistaHome::~VistaHome() {
  for (auto& m : compiti_) m.annulla();
  if (ricerca_) ricerca_->annulla();
  if (segno_) segno_->annulla();
}

QString VistaHome::saluto() const {
  const auto nome = c_.account.nome ? c_.account.nome() : std::nullopt;
  if (!nome) return tr("Bentornato");
  return tr("Bentornato, ") + QString::fromStdString(*nome);
}

// With no way to ask about the account, the page counts as signed out and shows the card.
bool VistaHome::mostraAccesso() const { return !(c_.account.collegato && c_.account.collegato()); }

QString VistaHome::parole() const { return QLocale().toString(static_cast<qlonglong>(riepilogo_.parole)); }
QString VistaHome::paroleAlMinuto() const { return QString::number(riepilogo_.paroleAlMinuto()); }
QString VistaHome::giorni() const { return QString::number(riepilogo_.giorniDiFila); }
QString VistaHome::etichettaGiorni() const {
  return riepilogo_.giorniDiFila == 1 ? tr("giorno di fila") : tr("giorni di fila");
}

QString VistaHome::erroreAccesso() const {
  return c_.account.errore ? QString::fromStdString(c_.account.errore()) : QString();
}

void VistaHome::accedi() {
  if (c_.account.accedi) c_.account.accedi();
}

void VistaHome::carica() {
  storico_.prendi();
  compiti_.push_back(fondamenta::avvia(
      fondamenta::principale(), [io = QPointer<VistaHome>(this)] { return leggiTutto(io); }, "home.carica"));
}

void VistaHome::ricarica() {
  // Reads already under way compare this number when they return and drop their result. They leave
  // caricando_ raised when they do, so it is lowered here, or no page could be read again.
  ++giro_;
  caricando_ = false;
  std::erase_if(compiti_, [](auto& m) { return m.finito(); });
  carica();
  // Search results come from the store and not from voci_, so reloading the list alone would leave
  // them stale.
  if (!cerca_.isEmpty()) {
    if (ricerca_) ricerca_->annulla();
    ricerca_ = fondamenta::avvia(
        fondamenta::principale(),
        [io = QPointer<VistaHome>(this), testo = cerca_.toStdString()] { return cercaDopo(io, testo); }, "home.cerca");
  }
}

void VistaHome::caricaAltre() {
  if (caricando_ || finite_) return;
  compiti_.push_back(fondamenta::avvia(
      fondamenta::principale(), [io = QPointer<VistaHome>(this)] { return leggiPagina(io); }, "home.pagina"));
}

fondamenta::Compito<void> VistaHome::leggiTutto(QPointer<VistaHome> io) {
  auto* s = io && io->c_.storico ? io->c_.storico() : nullptr;
  if (!s) co_return;
  // Taken before leaving the main thread, to be compared with the page's number on return.
  const int giro = io->giro_;
  const auto oggi = nucleo::RigaConteggio::giornoDi(fondamenta::orologioParete().adesso());
  co_await fondamenta::passaA(fondamenta::sfondo());
  std::vector<nucleo::RigaConteggio> righe;
  try {
    righe = s->conteggiTra(std::nullopt, std::nullopt);
  } catch (...) {
    // A failed read is an empty summary.
  }
  auto riepilogo = nucleo::Riepilogo::daRighe(righe, oggi);
  co_await fondamenta::passaA(fondamenta::principale());
  if (!io || giro != io->giro_) co_return;
  io->riepilogo_ = std::move(riepilogo);
  emit io->riepilogoCambiato();
  io->voci_.clear();
  io->finite_ = false;
  // A further page asked for meanwhile continues the list as it was: dropped, so
  // the list is read again from its newest entry.
  ++io->giro_;
  // The page read dropped by the new number returns without lowering this flag, and leggiPagina()
  // would refuse to start while it is up.
  io->caricando_ = false;
  co_await leggiPagina(io);
}

fondamenta::Compito<void> VistaHome::leggiPagina(QPointer<VistaHome> io) {
  auto* s = io && io->c_.storico ? io->c_.storico() : nullptr;
  if (!io || io->caricando_ || io->finite_ || !s) co_return;
  // No suspension lies between the test above and this line, so a second request on the main
  // thread finds the flag raised.
  io->caricando_ = true;
  const int giro = io->giro_;
  // The last entry held marks where the next page continues; none asks for the first page. It is a
  // copy, since voci_ may change on the main thread during the read.
  const std::optional<nucleo::VoceStorico> ultima =
      io->voci_.empty() ? std::nullopt : std::optional(io->voci_.back());
  co_await fondamenta::passaA(fondamenta::sfondo());
  std::vector<nucleo::VoceStorico> pagina;
  bool fallita = false;
  try {
    pagina = s->pagina(ultima, kPagina);
  } catch (...) {
    fallita = true;
  }
  co_await fondamenta::passaA(fondamenta::principale());
  if (!io || giro != io->giro_) co_return;
  // A short page is the last: 250 entries arrive as 100, 100 and 50. With exactly 200, a third
  // read returning nothing ends the list. A failed read ends it too, until leggiTutto() clears the
  // flag.
  if (fallita || static_cast<int>(pagina.size()) < kPagina) io->finite_ = true;
  io->voci_.insert(io->voci_.end(), pagina.begin(), pagina.end());
  // Lowered before the list signal goes out, because mostraVuoto() reads it when the page reacts.
  io->caricando_ = false;
  // During a search the page only joins voci_, and the results on screen stay as they are.
  if (io->cerca_.isEmpty()) io->mostra(io->voci_);
  else emit io->elencoCambiato();
}

void VistaHome::impostaCerca(const QString& t) {
  if (t == cerca_) return;
  cerca_ = t;
  emit cercaCambiata();
  if (ricerca_) ricerca_->annulla();
  ricerca_.reset();
  // Clearing the search shows the pages already read at once, with no wait and no store read.
  if (cerca_.isEmpty()) {
    mostra(voci_);
    return;
  }
  ricerca_ = fondamenta::avvia(
      fondamenta::principale(),
      [io = QPointer<VistaHome>(this), testo = cerca_.toStdString()] { return cercaDopo(io, testo); }, "home.cerca");
}

fondamenta::Compito<void> VistaHome::cercaDopo(QPointer<VistaHome> io, std::string testo) {
  co_await fondamenta::dormi(kAttesaRicerca);
  // A newer keystroke cancels this search during its wait, so quick typing reads the store only
  // for the last text.
  if (fondamenta::annullato() || !io) co_return;
  auto* s = io->c_.storico ? io->c_.storico() : nullptr;
  if (!s) co_return;
  co_await fondamenta::passaA(fondamenta::sfondo());
  std::vector<nucleo::VoceStorico> trovate;
  try {
    trovate = s->cerca(testo, kRisultati);
  } catch (...) {
    // A failed search shows no result.
  }
  co_await fondamenta::passaA(fondamenta::principale());
  // Checked again because the text may have changed during the read, and older results must not
  // replace newer ones.
  if (fondamenta::annullato() || !io) co_return;
  io->mostra(std::move(trovate));
}

void VistaHome::mostra(std::vector<nucleo::VoceStorico> voci) {
  mostrate_ = std::move(voci);
  // The audio of the entries shown only: one more path for every dictation ever
  // shown would grow the page for as long as the app runs.
  std::map<std::int64_t, std::filesystem::path> audio;
  auto* s = c_.storico ? c_.storico() : nullptr;
  for (const auto& v : mostrate_) {
    if (!v.id || !v.fileAudio) continue;
    // A path already known moves over from the old map without asking the store; those left behind
    // go when the map is replaced.
    if (auto it = audio_.find(*v.id); it != audio_.end())
      audio.insert(audio_.extract(it));
    else if (s)
      if (auto f = s->fileAudioDi(v)) audio[*v.id] = *f;
  }
  audio_ = std::move(audio);
  // Neighbouring entries of one day share its section (the store gives them newest first).
  const QDate oggi = homeMomento(fondamenta::orologioParete().adesso()).date();
  // A locale whose short format is HH:mm:ss shows HH:mm.
  const QString formatoOra = QLocale().timeFormat(QLocale::ShortFormat).remove(QStringLiteral(":ss"));
  std::vector<RigheHome::Riga> righe;
  righe.reserve(mostrate_.size());
  giorniMostrati_.clear();
  QDate ultimo;
  for (const auto& v : mostrate_) {
    const auto quando = homeMomento(v.data);
    // Three entries from today, today and yesterday give the labels "Oggi" and "Ieri", and their
    // rows carry "Oggi", "Oggi", "Ieri".
    if (giorniMostrati_.empty() || quando.date() != ultimo) {
      ultimo = quando.date();
      giorniMostrati_.push_back(etichettaGiorno(ultimo, oggi));
    }
    righe.push_back({v.id, QLocale().toString(quando.time(), formatoOra), QString::fromStdString(v.finale),
                     v.id && audio_.contains(*v.id), giorniMostrati_.back()});
  }
  righe_.sostituisci(std::move(righe));
  emit elencoCambiato();
}

QString VistaHome::etichettaGiorno(const QDate& giorno, const QDate& oggi) {
  if (giorno == oggi) return tr("Oggi");
  if (giorno == oggi.addDays(-1)) return tr("Ieri");
  return QLocale().toString(giorno, QStringLiteral("dddd d MMMM"));
}

QString VistaHome::testoVuoto() const {
  if (!cerca_.isEmpty()) return tr("Nessuna dettatura con «%1».").arg(cerca_);
  return tr("Ancora niente: tieni premuto il tasto di dettatura e parla.");
}

void VistaHome::copia(int indice) {
  if (indice < 0 || indice >= static_cast<int>(mostrate_.size()) || !c_.copia) return;
  c_.copia(homeSpunta(mostrate_[static_cast<std::size_t>(indice)].finale));
  copiata_ = indice;
  emit copiataCambiata();
  // The earlier timer would clear the new mark too soon: after copies at 0 s and 1 s it would fire
  // at 1.5 s, while the second mark is due to last until 2.5 s.
  if (segno_) segno_->annulla();
  segno_ = fondamenta::avvia(
      fondamenta::principale(),
      [io = QPointer<VistaHome>(this)]() -> fondamenta::Compito<void> {
        co_await fondamenta::dormi(kSegnoCopia);
        if (fondamenta::annullato() || !io) co_return;
        io->copiata_ = -1;
        emit io->copiataCambiata();
      },
      "home.copiata");
}

void VistaHome::ascolta(int indice) {
  if (indice < 0 || indice >= static_cast<int>(mostrate_.size()) || !c_.suona) return;
  const auto& v = mostrate_[static_cast<std::size_t>(indice)];
  // Only paths gathered by mostra() are played; an entry without an id or a known file does
  // nothing.
  if (auto it = v.id ? audio_.find(*v.id) : audio_.end(); it != audio_.end()) c_.suona(it->second);
}

}  // namespace velanto
