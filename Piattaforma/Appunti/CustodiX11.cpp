#include "Piattaforma/Appunti/CustodiX11.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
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
// that photographed this very clipboard already stays.
std::optional<Custodia> CustodiX11::custodisci() {
  if (custode_.empty() || sel_.eventoXfixes() == 0 || sel_.rotta()) {
    congedaRiserva();
    return std::nullopt;
  }
  const auto proprietario = sel_.proprietarioAttuale();
  if (riserva_ && riserva_->conteggio == sel_.conteggio() && riservaViva()) return riserva_->custodia;
  congedaRiserva();
  // Nothing to keep.
  if (proprietario == XCB_NONE) return Custodia{};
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
  riserva_->custodia = *parola;
  if (parola->id == 0) {
    // It holds nothing and has ended.
    chiudiRiserva();
    riserva_.reset();
  }
  return *parola;
}

void CustodiX11::restituisciCustodia(std::uint64_t id) {
  if (!riserva_ || riserva_->custodia.id != id || !riservaViva()) {
    fondamenta::Registro("appunti").errore("appunti: il custode degli appunti dell'utente non c'è più");
    return;
  }
  // Not ours (a program that holds our very text): the keeper takes them as of now.
  if (!sel_.posseduto() && !diciAllaRiserva(parolaPresa(sel_.ottieniTempo()))) return;
  if (!diciAllaRiserva(std::string(1, kRestituiti))) return;
  fondamenta::Registro("appunti").debug("appunti: il custode rimette gli appunti dell'utente");
  if (riserva_->custodia.inCorso) {
    // Still reading a slow owner: it takes the clipboard once it holds every
    // byte, nobody waits for that; its last word says what it kept.
    auto& r = restituite_.emplace_back(Restituita{riserva_->canale, riserva_->custodia, 0, riserva_->sentito});
    const int canale = r.canale;
    r.osservato = filo_.osserva(canale, [this, canale] {
      auto i = std::find_if(restituite_.begin(), restituite_.end(),
                            [&](const Restituita& x) { return x.canale == canale; });
      if (i == restituite_.end()) return;
      auto c = ultimaParola(i->canale, i->sentito, i->custodia);
      if (!c) return;
      filo_.smetti(i->osservato);
      ::close(i->canale);
      restituite_.erase(i);
      finita(*c);
    });
    riserva_.reset();
    return;
  }
  chiudiRiserva();
  riserva_.reset();
  if (sel_.posseduto()) custodeAtteso_ = fondamenta::orologio().adesso() + kPresaCustode;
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
    auto c = leggiParolaFoto(sentito);
    if (!c) return persa;
    if (c->id != 0) c->id = prima.id;
    return c;
  }
}

void CustodiX11::finita(const Custodia& c) {
  if (!c.completa)
    fondamenta::Registro("appunti").avviso("appunti: il custode non ha avuto tutti gli appunti dell'utente");
  if (finita_) finita_(c);
}

void CustodiX11::chiudiRestituite() {
  for (auto& r : restituite_) {
    filo_.smetti(r.osservato);
    ::close(r.canale);
  }
  restituite_.clear();
}

// Told before the server sees it: killed right after, we leave the keeper aside
// the time to take the clipboard back as of. It has photographed the user's
// items already (custodisci waits for that): their owner loses them now.
void CustodiX11::primaDiPrendere(xcb_timestamp_t tempo) {
  if (riserva_) diciAllaRiserva(parolaPresa(tempo));
}

// The keeper gets every type with its data on descriptor 3 and takes the
// clipboard from us, as of the time we took it: somebody who took it since
// keeps it. We serve it until then (see attendiCustode), so it is never empty.
void CustodiX11::affidaAlCustode() {
  if (custode_.empty()) return;
  Pacco p;
  p.tempo = sel_.posseduto()->tempo;
  p.tipi = sel_.posseduto()->tuttiIDati();
  auto canale = lanciaCustode();
  if (!canale) return;
  const bool raggiunto = invia(*canale, pacco(p));
  if (!raggiunto) fondamenta::Registro("appunti").errore("appunti: custode non raggiunto (errno {})", errno);
  ::close(*canale);
  if (raggiunto) custodeAtteso_ = fondamenta::orologio().adesso() + kPresaCustode;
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
  if (riserva_->canale < 0) return false;
  if (riserva_->custodia.inCorso) {
    auto c = ultimaParola(riserva_->canale, riserva_->sentito, riserva_->custodia);
    if (!c) return true;
    // It holds nothing, and has ended.
    if (c->id == 0) {
      finita(*c);
      return false;
    }
    riserva_->custodia = *c;
    riserva_->sentito.clear();
    if (!c->completa) finita(*c);
  }
  pollfd p{riserva_->canale, POLLIN, 0};
  return ::poll(&p, 1, 0) == 0;
}

// The keeper's word once it photographed the clipboard, waited for while the
// clipboard is served (it may be reading from us): nothing when it ended first
// or did not say it in time (to start, then to read a full keeper's worth).
std::optional<Custodia> CustodiX11::attendiFoto() {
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
    if (c->id != 0) c->id = ++ultimaCustodia_;
    return c;
  }
}

void CustodiX11::chiudiRiserva() {
  auto& r = *riserva_;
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
