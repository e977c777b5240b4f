#include "Piattaforma/Appunti/CustodiX11.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <cerrno>
#include <cstdlib>

#include "Fondamenta/Registro.hpp"
#include "Piattaforma/Appunti/ProtocolloCustode.hpp"
#include "Piattaforma/Processi/ProcessoFiglio.hpp"

namespace piattaforma::appunti_x11 {

using fondamenta::Durata;

namespace {

// How long a keeper of ours may take to start and take the clipboard (a loaded
// machine, a sanitized build).
constexpr Durata kPresaCustode = 5s;
// The next keeper ahead starts this long after one was taken, once the paste
// that took it is done.
constexpr Durata kProssimoCustode = 1s;
// How long a keeper may take to say it holds the user's keys no more.
constexpr Durata kLasciati = std::chrono::milliseconds(200);
// The largest paste given to the keeper aside as its shortcut goes: a dictation
// is far smaller, and a long text from the history is not held up on its way
// to the target by a copy to the keeper.
constexpr std::size_t kPerLaFineMassimo = std::size_t{1} << 20;

}  // namespace

CustodiX11::CustodiX11(SelezioneX11& selezione, std::vector<std::string> custode)
    : sel_(selezione), filo_(selezione.filo()), custode_(std::move(custode)) {}

void CustodiX11::avvia() {
  if (!custode_.empty() && sel_.eventoXfixes() != 0)
    filo_.esegui([this] {
      pronto_ = lanciaCustode();
    });
}

// Killed between its write over them and their return, the program would take
// the user's items along (a clipboard manager keeps them at an orderly end, not
// at a crash, and some keep no more than a text): the keeper started ahead photographs them from their
// owner, there and then, and waits aside with them, so nobody waits for a
// process to start and none of them passes through this program's memory. One
// that photographed this very clipboard already stays, and so does one whose
// items are still the user's last copy: the program's own paste lies over them,
// or the keeper holds them itself. Nothing of the program's own paste is ever
// photographed as the user's.
std::optional<Custodia> CustodiX11::custodisci() {
  if (custode_.empty() || sel_.eventoXfixes() == 0 || sel_.rotta()) {
    congedaRiserva();
    return std::nullopt;
  }
  const auto proprietario = sel_.proprietarioAttuale();
  const bool nostro = proprietario == sel_.finestra() && sel_.posseduto() && sel_.posseduto()->nostro;
  if (riserva_ && riservaViva() &&
      (riserva_->conteggio == sel_.conteggio() || nostro ||
       (riserva_->finestra != XCB_NONE && proprietario == riserva_->finestra)))
    return riserva_->custodia;
  congedaRiserva();
  // Nothing of the user's to keep.
  if (proprietario == XCB_NONE || nostro) return Custodia{};
  auto canale = custodePronto();
  if (!canale) return std::nullopt;
  riserva_ = Riserva{};
  riserva_->canale = *canale;
  riserva_->conteggio = sel_.conteggio();
  Pacco p;
  p.programma = sel_.finestra();
  p.fotografa = true;
  auto parola = invia(*canale, pacco(p)) ? attendiFoto() : std::nullopt;
  if (!parola) {
    fondamenta::Registro("appunti").avviso("appunti: il custode non ha fotografato gli appunti in tempo");
    congedaRiserva();
    return std::nullopt;
  }
  riserva_->custodia = parola->custodia;
  riserva_->finestra = parola->finestra;
  const auto custodia = parola->custodia;
  if (custodia.id == 0) {
    // It holds nothing and has ended.
    chiudiRiserva();
    riserva_.reset();
  } else if (custodia.inCorso) {
    seguiRiserva();
  }
  return custodia;
}

void CustodiX11::restituisciCustodia(std::uint64_t id) {
  fondamenta::Registro registro("appunti");
  if (!riserva_ || riserva_->custodia.id != id || !riservaViva()) {
    registro.avviso("appunti: il custode degli appunti dell'utente non c'è più");
    lasciaIlNostro();
    return;
  }
  // Not ours (a program that holds our very text): the keeper takes them as of now.
  if (!sel_.posseduto() && !diciAllaRiserva(parolaPresa(sel_.ottieniTempo()))) return;
  if (auto b = prendiBersaglio()) {
    if (!diciAllaRiserva(parolaBersaglio(*b))) return;
    bersaglioDato_ = true;
  }
  // A paste key of the user's held for this: the keeper's taking is dated at
  // its press, so the requests answering it are the keeper's to serve.
  const auto data = sel_.datataAl();
  if (!diciAllaRiserva(data ? parolaRestituitiDal(*data) : std::string(1, kRestituiti))) return;
  riserva_->restituita = true;
  riserva_->perLaFine = false;
  // Our paste is the clipboard's no more: until the keeper takes it, only the
  // paste's target is served.
  sel_.rimesso();
  if (riserva_->custodia.inCorso) {
    // Still reading a slow owner: it takes the clipboard once it holds every
    // byte, nobody waits for that; its last word says what it kept.
    registro.debug("appunti: il custode rimetterà gli appunti dell'utente quando li avrà letti");
    return;
  }
  registro.debug("appunti: il custode rimette gli appunti dell'utente");
  // It waits aside ready: its taking is a moment's, and the user's copy is
  // back once it is done (a paste right after the restore gets it).
  if (sel_.posseduto()) {
    custodeAtteso_ = fondamenta::orologio().adesso() + kPresaCustode;
    attendiCustode();
  }
}

std::optional<Custodia> CustodiX11::ultimaParola(int canale, std::string& sentito, const Custodia& prima) {
  Custodia persa = prima;
  persa.id = 0;
  persa.inCorso = false;
  persa.completa = false;
  persa.nonDati = true;
  for (;;) {
    char buf[kLunghezzaFoto];
    const auto n = ::recv(canale, buf, kLunghezzaFoto - sentito.size(), MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return std::nullopt;
    if (n <= 0) return persa;
    sentito.append(buf, static_cast<std::size_t>(n));
    if (sentito.size() < kLunghezzaFoto) continue;
    auto p = leggiParolaFoto(sentito);
    if (!p) return persa;
    auto c = p->custodia;
    if (c.id != 0) c.id = prima.id;
    return c;
  }
}

void CustodiX11::ascoltaRiserva() {
  if (!riserva_ || !riserva_->custodia.inCorso || riserva_->canale < 0) return;
  auto c = ultimaParola(riserva_->canale, riserva_->sentito, riserva_->custodia);
  if (!c) return;
  const auto id = riserva_->custodia.id;
  if (riserva_->osservato) filo_.smetti(*riserva_->osservato);
  riserva_->osservato.reset();
  riserva_->sentito.clear();
  fondamenta::Registro registro("appunti");
  if (c->id == 0) {
    // It has ended, holding nothing.
    const bool restituita = riserva_->restituita;
    chiudiRiserva();
    riserva_.reset();
    if (restituita) lasciaIlNostro();
    finita(id, *c);
    return;
  }
  riserva_->custodia = *c;
  if (riserva_->restituita) registro.debug("appunti: il custode ha letto e rimette gli appunti dell'utente");
  if (!c->completa) finita(id, *c);
}

// Its last word is heard as it comes, so the user is told at once what of the
// copy could not be kept.
void CustodiX11::seguiRiserva() {
  if (!riserva_ || riserva_->osservato) return;
  riserva_->osservato = filo_.osserva(riserva_->canale, [this] { ascoltaRiserva(); });
}

void CustodiX11::finita(std::uint64_t id, const Custodia& c) {
  if (!c.completa)
    fondamenta::Registro("appunti").avviso("appunti: il custode non ha avuto tutti gli appunti dell'utente");
  if (finita_) finita_(id, c);
}

void CustodiX11::lasciaIlNostro() {
  if (sel_.posseduto() && sel_.posseduto()->nostro && !sel_.rotta()) sel_.scrivi({});
}

// Told before the server sees it: killed right after, we leave the keeper aside
// the time to take the clipboard back as of. It has photographed the user's
// items already (custodisci waits for that), or holds them: their owner loses
// them now, and it waits aside again.
void CustodiX11::primaDiPrendere(xcb_timestamp_t tempo) {
  if (!riserva_) return;
  if (diciAllaRiserva(parolaPresa(tempo))) riserva_->restituita = riserva_->perLaFine = false;
}

// Sent as the shortcut goes, before any restore: a crash from here on leaves
// the target's late reads and the user's keys to the keeper.
void CustodiX11::perLaFine(std::uint32_t cliente, std::vector<TipoDati> tipi, fondamenta::Istante fino,
                           std::uint32_t letture, bool anticipa) {
  // One still reading a slow owner reads its channel only once it holds every byte.
  if (!riserva_ || riserva_->restituita || riserva_->canale < 0 || riserva_->custodia.inCorso) return;
  const auto resto = std::chrono::ceil<std::chrono::milliseconds>(fino - fondamenta::orologio().adesso()).count();
  std::size_t byte = 0;
  for (const auto& t : tipi) byte += t.dati.size();
  if (resto <= 0 || byte > kPerLaFineMassimo) return;
  const PerBersaglio b{cliente, static_cast<std::uint32_t>(resto), std::move(tipi), letture, anticipa};
  if (diciAllaRiserva(parolaBersaglio(b, kPerLaFine))) riserva_->perLaFine = true;
}

void CustodiX11::lettoDalBersaglio(bool anticipa) {
  if (riserva_ && riserva_->perLaFine) diciAllaRiserva(parolaLetto(anticipa));
}

void CustodiX11::perso() {
  if (!riserva_) return;
  // The keeper taking the user's items back, as it was told to.
  if (riserva_->finestra != XCB_NONE && sel_.chiPossiede() == riserva_->finestra) return;
  congedaRiserva();
}

// The keeper gets every type with its data on descriptor 3 and takes the
// clipboard from us, as of the time we took it: somebody who took it since
// keeps it. We serve it until then (see attendiCustode), so it is never empty.
void CustodiX11::affidaAlCustode() {
  if (custode_.empty() || !sel_.posseduto()) return;
  Pacco p;
  p.tempo = sel_.posseduto()->tempo;
  p.da = sel_.finestra();
  p.tipi = sel_.posseduto()->tuttiIDati();
  p.bersaglio = prendiBersaglio();
  auto canale = lanciaCustode();
  if (!canale) return;
  const bool raggiunto = invia(*canale, pacco(p));
  if (!raggiunto) fondamenta::Registro("appunti").errore("appunti: custode non raggiunto (errno {})", errno);
  if (affidato_) ::close(*affidato_);
  affidato_.reset();
  // Kept open while its target may still read: the user's own paste is said on it.
  if (raggiunto && p.bersaglio) affidato_ = *canale;
  else ::close(*canale);
  if (raggiunto) custodeAtteso_ = fondamenta::orologio().adesso() + kPresaCustode;
}

void CustodiX11::bersaglio(std::uint32_t cliente, std::vector<TipoDati> tipi, fondamenta::Istante fino,
                           std::uint32_t letture, bool anticipa) {
  if (custode_.empty()) return;
  bersaglio_.emplace(PerBersaglio{cliente, 0, std::move(tipi), letture, anticipa}, fino);
}

std::optional<PerBersaglio> CustodiX11::prendiBersaglio() {
  auto b = std::exchange(bersaglio_, std::nullopt);
  if (!b) return std::nullopt;
  const auto resto = std::chrono::ceil<std::chrono::milliseconds>(b->second - fondamenta::orologio().adesso());
  if (resto.count() <= 0) return std::nullopt;
  b->first.millisecondi = static_cast<std::uint32_t>(resto.count());
  return std::move(b->first);
}

void CustodiX11::fineBersaglio() {
  bersaglio_.reset();
  if (riserva_ && std::exchange(riserva_->perLaFine, false)) diciAllaRiserva(std::string(1, kNonPiu));
  // A keeper that serves the target's late reads holds the user's paste keys:
  // its word that it let them go is waited for (briefly: it answers at once),
  // or the program's next shortcut would be held as the user's.
  int attesi = 0;
  if (affidato_) {
    if (invia(*affidato_, std::string(1, kFineBersaglio))) ++attesi;
    ::close(*affidato_);
    affidato_.reset();
  }
  if (std::exchange(bersaglioDato_, false) && riserva_ && riserva_->canale >= 0 &&
      invia(riserva_->canale, std::string(1, kFineBersaglio)))
    ++attesi;
  const auto entro = fondamenta::orologio().adesso() + kLasciati;
  while (attesi-- > 0 && sel_.attendiLasciati(entro)) {
  }
}

// Starts a keeper that reads its packet on descriptor 3: the channel to it, or
// nothing when it could not be started.
std::optional<int> CustodiX11::lanciaCustode() {
  fondamenta::Registro registro("appunti");
  int coppia[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, coppia) != 0) {
    registro.errore("appunti: custode non avviato (errno {})", errno);
    return std::nullopt;
  }
  LancioProcesso lancio;
  lancio.eseguibile = custode_.front();
  lancio.argomenti.assign(custode_.begin() + 1, custode_.end());
  for (const char* v : {"DISPLAY", "XAUTHORITY"})
    if (const char* x = std::getenv(v)) lancio.ambiente[v] = x;
  lancio.ereditati = {coppia[0]};
  lancio.staccato = true;
  try {
    ProcessoFiglio::lancia(std::move(lancio));
  } catch (const std::exception& e) {
    ::close(coppia[0]);
    ::close(coppia[1]);
    registro.errore("appunti: custode non avviato ({})", e.what());
    return std::nullopt;
  }
  ::close(coppia[0]);
  return coppia[1];
}

// A keeper to hand the user's items to: the one started ahead, waiting for its
// packet, when it is still there, else a new one; another is started ahead for
// the next time, so a paste never waits for a process to start: a moment
// later, as a process starting beside the paste under way would slow it.
std::optional<int> CustodiX11::custodePronto() {
  std::optional<int> r;
  if (pronto_) {
    pollfd p{*pronto_, POLLIN, 0};
    // One that went left a channel with its end to read.
    if (::poll(&p, 1, 0) == 0) r = *pronto_;
    else ::close(*pronto_);
    pronto_.reset();
  }
  if (!r) r = lanciaCustode();
  if (!prossimo_)
    prossimo_ = filo_.ripeti(kProssimoCustode, [this] {
      filo_.annullaTimer(*prossimo_);
      prossimo_.reset();
      if (!pronto_ && !sel_.rotta()) pronto_ = lanciaCustode();
    });
  return r;
}

void CustodiX11::lasciaIlPronto() {
  if (prossimo_) filo_.annullaTimer(*prossimo_);
  prossimo_.reset();
  if (pronto_) ::close(*pronto_);
  pronto_.reset();
}

// After its word the keeper aside never writes, but for one still reading a
// slow owner, which says once more what it kept: a channel with something else
// to read has ended.
bool CustodiX11::riservaViva() {
  if (!riserva_ || riserva_->canale < 0) return false;
  if (riserva_->custodia.inCorso) {
    ascoltaRiserva();
    if (!riserva_) return false;
    if (riserva_->custodia.inCorso) return true;
  }
  pollfd p{riserva_->canale, POLLIN, 0};
  if (::poll(&p, 1, 0) == 0) return true;
  chiudiRiserva();
  riserva_.reset();
  return false;
}

// The keeper's word once it photographed the clipboard, waited for while the
// clipboard is served (it may be reading from us): nothing when it ended first
// or did not say it in time (to start, then to read a full keeper's worth).
std::optional<ParolaFoto> CustodiX11::attendiFoto() {
  const auto scadenza = fondamenta::orologio().adesso() + kPresaCustode + kFoto + oltreIlPasso(kCustodiaMassima);
  std::string parola;
  const int canale = riserva_->canale;
  const int x = xcb_get_file_descriptor(sel_.connessione());
  for (;;) {
    sel_.trattaPendenti();
    if (sel_.rotta()) return std::nullopt;
    const auto resto = std::chrono::ceil<std::chrono::milliseconds>(scadenza - fondamenta::orologio().adesso());
    if (resto.count() <= 0) return std::nullopt;
    pollfd attese[2] = {{x, POLLIN, 0}, {canale, POLLIN, 0}};
    const int r = ::poll(attese, 2, static_cast<int>(std::min<long long>(resto.count(), 60'000)));
    if (r < 0 && errno != EINTR) return std::nullopt;
    if (r <= 0 || attese[1].revents == 0) continue;
    char buf[kLunghezzaFoto];
    const auto n = ::read(canale, buf, kLunghezzaFoto - parola.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    parola.append(buf, static_cast<std::size_t>(n));
    if (parola.size() < kLunghezzaFoto) continue;
    auto c = leggiParolaFoto(parola);
    if (!c) return std::nullopt;
    // One number for each photograph of the program's, whichever selection.
    static std::atomic<std::uint64_t> ultima{0};
    if (c->custodia.id != 0) c->custodia.id = ++ultima;
    return c;
  }
}

void CustodiX11::chiudiRiserva() {
  auto& r = *riserva_;
  if (r.osservato) filo_.smetti(*r.osservato);
  r.osservato.reset();
  if (r.canale >= 0) ::close(r.canale);
  r.canale = -1;
}

// False when the keeper aside is gone (it is then forgotten).
bool CustodiX11::diciAllaRiserva(const std::string& messaggio) {
  if (invia(riserva_->canale, messaggio)) return true;
  chiudiRiserva();
  riserva_.reset();
  return false;
}

void CustodiX11::congedaRiserva() {
  if (!riserva_) return;
  if (riserva_->canale >= 0) invia(riserva_->canale, std::string(1, kCongedo));
  chiudiRiserva();
  riserva_.reset();
}

bool CustodiX11::consegnaAllaFine() {
  if (!riserva_) return false;
  if (!riserva_->restituita || !riservaViva()) {
    congedaRiserva();
    return false;
  }
  invia(riserva_->canale, std::string(1, kAlGestore));
  chiudiRiserva();
  riserva_.reset();
  return true;
}

void CustodiX11::attendiCustode() {
  if (!custodeAtteso_) return;
  const auto scadenza = *custodeAtteso_;
  custodeAtteso_.reset();
  if (!sel_.posseduto() || sel_.rotta()) return;
  auto preso = sel_.attendiEvento(
      [&](xcb_generic_event_t* e) {
        if ((e->response_type & 0x7f) != XCB_SELECTION_CLEAR) return false;
        return reinterpret_cast<xcb_selection_clear_event_t*>(e)->selection == sel_.appunti();
      },
      scadenza);
  if (preso) sel_.tratta(preso.get());
  else fondamenta::Registro("appunti").avviso("appunti: il custode non ha preso gli appunti in tempo");
}

}  // namespace piattaforma::appunti_x11
