// The keeper's own life, in a process of its own (kOpzioneCustodeAppunti): it
// reads the items a program owned from its channel, or photographs the clipboard
// itself, and owns the clipboard with them until somebody else takes it.
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Piattaforma/Appunti/Fotografia.hpp"
#include "Piattaforma/Appunti/LavagnaX11.hpp"
#include "Piattaforma/Appunti/ProtocolloCustode.hpp"

namespace piattaforma {
namespace appunti_x11 {
namespace {

using x11::Risposta;

// How soon after the program's end another owner with nothing new (nothing, or
// part of the user's copy) is taken for a clipboard manager's reaction to the
// owner that went, not a copy.
constexpr fondamenta::Durata kPresaVuota = std::chrono::seconds(2);
// How many such takings are taken back: a manager that keeps part of every copy
// it reads would take ours again each time.
constexpr int kRipreseMassime = 3;

// The keeper with the user's items, on the selection's thread: it waits aside
// while the program (its window `programma`, its channel `canale`) owns the
// clipboard, takes it back once the program gives the user's items back or
// ends, and holds it; when the program takes it again for a paste, it waits
// aside again. It ends when somebody else takes the clipboard, when the program
// lets it go, or, told that the program ends in order, once a clipboard manager
// takes the items.
class Custode {
 public:
  Custode(SelezioneX11& sel, int canale, xcb_window_t programma, std::vector<TipoDati> tipi)
      : sel_(sel),
        c_(sel.connessione()),
        clipboard_(sel.appunti()),
        eventoXfixes_(sel.eventoXfixes()),
        canale_(canale),
        chiuso_(canale < 0),
        programma_(programma),
        dati_(Posseduto::daTipi(std::move(tipi))) {
    // Each notice is seen, whoever reads the event (a wait for a reply too), in
    // the server's order: the program's window ended before any notice that
    // follows it, which then is somebody else's (window ids are used again).
    sel_.quandoCambia = [this](const xcb_xfixes_selection_notify_event_t& n) { fatti_.push_back(n); };
    sel_.quandoDistrutta = [this](xcb_window_t w) {
      if (w == programma_ && programma_ != XCB_NONE) fatti_.push_back(std::nullopt);
    };
    // The user's own paste while we serve the paste's target: heard here, in
    // the server's order with the target's requests (the program's word of it
    // would come after them).
    sel_.quandoIncollaUtente = [this] { fineBersaglio(); };
    // Each read of the paste we serve its target: the program's receipt counts it.
    sel_.quandoLettoBersaglio = [this](std::uint32_t chi) { sel_.lettoPerTe(da_ != XCB_NONE ? da_ : programma_, chi); };
  }
  ~Custode() {
    sel_.quandoCambia = nullptr;
    sel_.quandoDistrutta = nullptr;
    sel_.quandoIncollaUtente = nullptr;
    sel_.quandoLettoBersaglio = nullptr;
  }
  Custode(const Custode&) = delete;
  Custode& operator=(const Custode&) = delete;

  // Takes the clipboard at once, as of `tempo` (the taking of the program's
  // window `da`, so that whoever took it since keeps it), and holds it until
  // somebody takes it.
  void subentra(xcb_timestamp_t tempo, xcb_window_t da) {
    da_ = da;
    if (prendi(tempo)) vivi();
  }

  // Waits aside first. `detto` goes to the program once the keeper watches it.
  void attendi(std::string_view detto) {
    // Without XFixes, neither a new owner nor the program's end can be seen.
    if (eventoXfixes_ == 0) return;
    // The end of the program's window is the program's: every request it
    // made was carried out before, its takings of the clipboard among them.
    auto osserva = sel_.osserva(programma_, true);
    auto domanda = xcb_get_selection_owner(c_, clipboard_);
    finito_ = Risposta<xcb_generic_error_t>(xcb_request_check(c_, osserva)) != nullptr;
    Risposta<xcb_get_selection_owner_reply_t> risposta(xcb_get_selection_owner_reply(c_, domanda, nullptr));
    if (!risposta) return;
    domanda_ = domanda.sequence;
    proprietario_ = risposta->owner;
    // Watching from here on: the program may take the clipboard once told. One
    // that is gone hears nothing, and its end is seen below.
    if (!detto.empty()) invia(canale_, detto);
    vivi();
  }

 private:
  enum class Esito { avanti, fine };

  // The program's last taking, as it told us before the server saw it or as
  // the server showed it: the later one.
  void nota(xcb_timestamp_t t) {
    if (!presa_ || *presa_ == XCB_CURRENT_TIME ||
        (t != XCB_CURRENT_TIME && static_cast<std::int32_t>(t - *presa_) > 0))
      presa_ = t;
  }

  // As of `tempo`: taken only when nobody took the clipboard after it, from a
  // time of its own that it then says.
  bool prendi(xcb_timestamp_t tempo) {
    // Given back for a paste key of the user's: dated at its press.
    sel_.datata(restituiti_ ? dataRestituiti_ : std::nullopt);
    tiene_ = sel_.possiedi(dati_, tempo, da_ != XCB_NONE ? da_ : programma_);
    sel_.datata(std::nullopt);
    dataRestituiti_.reset();
    restituiti_ = false;
    if (tiene_) proprietario_ = sel_.finestra();
    return tiene_;
  }

  // The program's paste, for its target's requests until the time is up or the
  // user pastes by themselves: the user's paste keys wait meanwhile for the
  // target's read, as they did in the program.
  void serba(const PerBersaglio& b) {
    riprendiAl_.reset();
    Posseduto p = Posseduto::daTipi(b.tipi);
    p.nostro = true;
    const auto fino = fondamenta::orologio().adesso() + std::chrono::milliseconds(b.millisecondi);
    sel_.bersaglio = SelezioneX11::Bersaglio{b.cliente, std::move(p), fino};
    sel_.ascoltaIncollaUtente(true);
    SelezioneX11::FinestraIncolla f;
    f.cliente = b.cliente;
    f.fino = fino;
    f.letture = b.letture;
    f.anticipa = b.anticipa;
    f.riprendiAllaFine = true;
    f.concludi = [this] { riprendi(); };
    sel_.apriFinestra(std::move(f));
  }
  void fineBersaglio() {
    sel_.bersaglio.reset();
    sel_.chiudiFinestra();
    sel_.ascoltaIncollaUtente(false);
  }
  // The target has read its paste: it reads as anybody else from now on, and
  // the user's copy is taken anew, so that a browser that keeps what it read
  // sees the clipboard change before the user's own paste: at once for a key
  // of the user's that waits for it, else once the target's paste has settled
  // (kAssestamento).
  void riprendi() {
    sel_.bersaglio.reset();
    sel_.ascoltaIncollaUtente(false);
    riprendiAl_.reset();
    if (sel_.tastoTrattenuto()) riprendiOra();
    else riprendiAl_ = fondamenta::orologio().adesso() + kAssestamento;
  }
  void riprendiOra() {
    if (tiene_ && sel_.posseduto()) {
      Posseduto p = *sel_.posseduto();
      sel_.prendi(std::move(p));
    }
  }

 public:
  void serbaAllInizio(const std::optional<PerBersaglio>& b) {
    if (b) serba(*b);
  }

 private:
  void chiudiCanale() {
    if (canale_ >= 0) ::close(canale_);
    canale_ = -1;
    chiuso_ = true;
  }

  void ascolta() {
    // A paste for its target may be large (a long text pasted from the history).
    char buf[64 * 1024];
    const auto n = ::read(canale_, buf, sizeof buf);
    if (n > 0) sentito_.append(buf, static_cast<std::size_t>(n));
    else if (n == 0 || (errno != EINTR && errno != EAGAIN)) chiuso_ = true;
  }

  // Everything the program sent that is in the channel now.
  void leggiCanale() {
    while (!chiuso_) {
      pollfd p{canale_, POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0) break;
      ascolta();
    }
  }

  // The program ended before it gave the user's items back, its paste's
  // target still to read (kPerLaFine): the keeper that takes the clipboard
  // serves it, and holds the user's keys, for what is left of the window.
  void serbaAllaFine() {
    auto b = std::exchange(perLaFine_, std::nullopt);
    if (!b || restituiti_) return;
    const auto resto =
        std::chrono::ceil<std::chrono::milliseconds>(finoPerLaFine_ - fondamenta::orologio().adesso()).count();
    if (resto <= 0) return;
    b->millisecondi = static_cast<std::uint32_t>(resto);
    serba(*b);
  }

  void capisci() {
    while (auto m = prossimoMessaggio(sentito_)) {
      switch (m->tipo) {
        case kPresa:
          nota(m->tempo);
          restituiti_ = false;
          riprendiAl_.reset();
          // The program's next paste: its target is another one's.
          fineBersaglio();
          perLaFine_.reset();
          break;
        case kBersaglio: serba(*m->bersaglio); break;
        case kPerLaFine:
          perLaFine_ = m->bersaglio;
          finoPerLaFine_ = fondamenta::orologio().adesso() + std::chrono::milliseconds(m->bersaglio->millisecondi);
          break;
        case kLettoDalBersaglio:
          if (perLaFine_) {
            ++perLaFine_->letture;
            perLaFine_->anticipa = perLaFine_->anticipa || m->anticipa;
          }
          break;
        case kNonPiu: perLaFine_.reset(); break;
        case kFineBersaglio:
          fineBersaglio();
          // Our grabs are gone before the program's next keys: it waits for this.
          sel_.lasciatiATe(da_ != XCB_NONE ? da_ : programma_);
          break;
        case kRestituiti:
        case kRestituitiDal:
          // The program's own restore: what its target is to get comes before it (kBersaglio).
          perLaFine_.reset();
          restituiti_ = true;
          dataRestituiti_ = m->tipo == kRestituitiDal ? std::optional(m->tempo) : std::nullopt;
          break;
        case kAlGestore: consegna_ = true; break;
        default: congedato_ = true; break;
      }
    }
  }

  // What the program said, acted on.
  Esito decidi() {
    capisci();
    sel_.controllaFinestra();
    if (riprendiAl_ && fondamenta::orologio().adesso() >= *riprendiAl_) {
      riprendiAl_.reset();
      riprendiOra();
    }
    // No notice of that taking came: it is somebody's.
    if (vuotoAtteso_ && !tiene_ && fondamenta::orologio().adesso() - presaIl_ >= kPresaVuota) return Esito::fine;
    if (sel_.bersaglio && fondamenta::orologio().adesso() >= sel_.bersaglio->fino) fineBersaglio();
    if (tiene_) {
      // Let go while holding the clipboard: it keeps it until somebody takes it.
      if (congedato_ && canale_ >= 0) chiudiCanale();
      if (consegna_) {
        consegna_ = false;
        if (sel_.posseduto()) {
          const auto c = sel_.consegnaAlGestore();
          if (c.preso) return Esito::fine;
          // Not kept whole: held as with no manager. Its takings for that save
          // are nobody's new copy.
          std::erase_if(fatti_, [&](const auto& f) {
            return c.cliente != 0 && f && f->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER &&
                   f->owner != XCB_NONE && sel_.cliente(f->owner) == c.cliente;
          });
          // Taken from us meanwhile by somebody else: theirs.
          if (!sel_.posseduto()) return Esito::fine;
        }
        chiudiCanale();
      }
      return Esito::avanti;
    }
    if (congedato_) return Esito::fine;
    if (restituiti_) return prendi(presa_.value_or(XCB_CURRENT_TIME)) ? decidi() : Esito::fine;
    // The program ends in order with its own item on the clipboard: that is
    // what it hands on, not the user's older one.
    if (consegna_) return Esito::fine;
    return Esito::avanti;
  }

  // Whether the taking by `chi`, soon after the program's end, is a
  // clipboard manager's reaction to the owner that went rather than a copy.
  // Where a manager runs it is told by who takes it: the manager's own client
  // (Xfce's history restores an entry of its own within a millisecond of our
  // taking, with nothing, part of the user's copy, types it lists and
  // answers late or refuses) holds no new copy until it serves the user's
  // whole copy, however slowly it answers; a taking by any other program is a
  // copy, the very data of ours included. With no manager, by what it holds:
  // nothing but part of the user's copy is no copy.
  bool nonUnaCopia(xcb_window_t chi) {
    using C = SelezioneX11::Confronto;
    if (const auto gestore = sel_.gestore(); gestore != XCB_NONE) {
      if (sel_.cliente(gestore) != sel_.cliente(chi)) return false;
      return sel_.confronta(dati_) != C::tutto;
    }
    return sel_.confronta(dati_) == C::parte;
  }

  // An XFixes notice about the clipboard.
  Esito cambio(const xcb_xfixes_selection_notify_event_t& n) {
    if (n.subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER) {
      if (n.owner == sel_.finestra()) return Esito::avanti;
      const bool appena = (tiene_ || vuotoAtteso_) && fondamenta::orologio().adesso() - presaIl_ < kPresaVuota;
      vuotoAtteso_ = false;
      if (appena && riprese_ < kRipreseMassime && n.owner != XCB_NONE && n.owner != programma_ &&
          nonUnaCopia(n.owner) && sel_.possiedi(dati_, n.selection_timestamp, n.owner)) {
        tiene_ = true;
        ++riprese_;
        restituiti_ = false;
        proprietario_ = sel_.finestra();
        return Esito::avanti;
      }
      // Somebody else took it (or emptied it): theirs now. One the program
      // let go has nobody to wait aside for, nor one whose program ended (a
      // window of another program may have the same id now).
      if (n.owner != programma_ || programma_ == XCB_NONE || congedato_ || finito_) return Esito::fine;
      proprietario_ = programma_;
      tiene_ = false;
      nota(n.selection_timestamp);
      return Esito::avanti;
    }
    if (programma_ != XCB_NONE && proprietario_ == programma_ && !tiene_ && !finito_) {
      // The program's window or connection went while it owned the clipboard:
      // a clipboard manager may restore an entry of its own just as we take it.
      presaIl_ = fondamenta::orologio().adesso();
      // Its last words are in the channel by now: one that let us go has
      // nothing of the user's for us to put back.
      leggiCanale();
      capisci();
      if (congedato_) return Esito::fine;
      serbaAllaFine();
      if (prendi(n.selection_timestamp)) return Esito::avanti;
      // Somebody took it first: the notice of that taking, next, tells whether
      // it holds anything (a manager's empty entry is no copy).
      vuotoAtteso_ = true;
      return Esito::avanti;
    }
    if (!tiene_) proprietario_ = XCB_NONE;
    return Esito::avanti;
  }

  // The program ended while we waited aside: everything it said is in the
  // channel by now, and one round trip has brought every change of owner the
  // server made before its end.
  Esito allaFine() {
    capisci();
    chiudiCanale();
    if (tiene_) return Esito::avanti;
    presaIl_ = fondamenta::orologio().adesso();
    if (congedato_) return Esito::fine;
    if (restituiti_) return prendi(presa_.value_or(XCB_CURRENT_TIME)) ? Esito::avanti : Esito::fine;
    // Gone before we could watch it, after taking the clipboard: the server
    // refuses our time when somebody took it since.
    if (presa_ && (proprietario_ == programma_ || proprietario_ == XCB_NONE)) {
      serbaAllaFine();
      return prendi(*presa_) ? Esito::avanti : Esito::fine;
    }
    return Esito::fine;
  }

  void vivi() {
    for (;;) {
      while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
        Risposta<xcb_generic_event_t> ev(e);
        sel_.tratta(e);
      }
      while (!fatti_.empty()) {
        const auto f = fatti_.front();
        fatti_.erase(fatti_.begin());
        if (!f) {
          finito_ = true;
          continue;
        }
        // Changes made before the question are in its answer already; once one
        // after it came, all later ones are after it too.
        if (domanda_) {
          if (static_cast<std::int16_t>(static_cast<std::uint16_t>(f->sequence - *domanda_)) < 0) continue;
          domanda_.reset();
        }
        if (cambio(*f) == Esito::fine) return;
      }
      if (xcb_connection_has_error(c_)) return;
      // Without XFixes, losing it is all a keeper can see.
      if (!eventoXfixes_ && tiene_ && !sel_.posseduto()) return;
      if (finito_ && !fineVista_) {
        leggiCanale();
        if (!verificato_) {
          verificato_ = true;
          Risposta<xcb_get_selection_owner_reply_t>(
              xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, clipboard_), nullptr));
          continue;
        }
        fineVista_ = true;
        if (allaFine() == Esito::fine) return;
        continue;
      }
      if (decidi() == Esito::fine) return;
      pollfd attese[2] = {{xcb_get_file_descriptor(c_), POLLIN, 0}, {canale_, POLLIN, 0}};
      // A closed channel is no message: the program's window tells its end. The
      // wait is bounded so that stale transfers are swept, and the paste's
      // window acts in time.
      int attesa = 1000;
      for (const auto quando : {sel_.scadenzaFinestra(), riprendiAl_}) {
        if (!quando) continue;
        const auto resto = std::chrono::ceil<std::chrono::milliseconds>(*quando - fondamenta::orologio().adesso());
        attesa = static_cast<int>(std::clamp<long long>(resto.count(), 0, attesa));
      }
      if (::poll(attese, chiuso_ ? 1 : 2, attesa) < 0 && errno != EINTR) return;
      sel_.spazza();
      if (!chiuso_ && attese[1].revents != 0) ascolta();
    }
  }

  SelezioneX11& sel_;
  xcb_connection_t* c_;
  const xcb_atom_t clipboard_;
  const std::uint8_t eventoXfixes_;
  int canale_;
  bool chiuso_;
  const xcb_window_t programma_;
  // Taking the clipboard at once: the program's window that owns it.
  xcb_window_t da_ = XCB_NONE;
  const Posseduto dati_;
  // XFixes notices and, as nothing, the end of the program's window.
  std::vector<std::optional<xcb_xfixes_selection_notify_event_t>> fatti_;
  std::optional<unsigned> domanda_;
  xcb_window_t proprietario_ = XCB_NONE;
  std::optional<xcb_timestamp_t> presa_;
  // When the program's end gave us the clipboard (or found it taken as we
  // would): a taking soon after with nothing new is a manager's restoring its
  // own entry.
  fondamenta::Istante presaIl_{};
  bool vuotoAtteso_ = false;
  int riprese_ = 0;
  std::string sentito_;
  bool tiene_ = false, restituiti_ = false, congedato_ = false, consegna_ = false;
  std::optional<xcb_timestamp_t> dataRestituiti_;
  // The program's paste for its target, should the program end before it gives the user's items back.
  std::optional<PerBersaglio> perLaFine_;
  fondamenta::Istante finoPerLaFine_{};
  // When the user's copy is taken anew after the target's paste (riprendi).
  std::optional<fondamenta::Istante> riprendiAl_;
  bool finito_ = false, verificato_ = false, fineVista_ = false;
};

}  // namespace
}  // namespace appunti_x11

int custodisciAppuntiX11(int descrittore, bool primaria) {
  using namespace appunti_x11;
  // Connected first: one started ahead is ready to read the clipboard the moment
  // its work comes.
  auto x = x11::connetti();
  if (!x) return 1;
  std::unique_ptr<LavagnaX11> lavagna;
  try {
    lavagna = std::make_unique<LavagnaX11>(x->c, x->schermo, std::vector<std::string>{}, primaria);
  } catch (const std::exception&) {
    return 1;
  }
  auto ricevuto = riceviPacco(descrittore);
  if (!ricevuto) return 2;
  std::string parola;
  auto& sel = lavagna->selezione();
  const auto finestra = sel.finestra();
  if (ricevuto->fotografa) {
    // An owner slower than the program's bound is read on: the program hears
    // so then, and what was kept once it is done. A copy made meanwhile by
    // anybody but the program ends the reading: it is no longer the user's last.
    const auto inizio = fondamenta::orologio().adesso();
    sel.filo().esegui([&] {
      sel.proroga = SelezioneX11::Proroga{inizio + kFoto, inizio + kLetturaCustode,
                                          [&] { invia(descrittore, parolaFoto(Fotografia{}, finestra, true)); },
                                          ricevuto->programma};
    });
    auto foto = fotografa(*lavagna, kCustodiaMassima, inizio + kLetturaCustode);
    const bool superata = sel.filo().esegui([&] {
      const bool s = sel.proroga->superata;
      sel.proroga.reset();
      return s;
    });
    // Superseded, there is nothing of the user's to keep or to miss.
    if (superata) foto = Fotografia{};
    parola = parolaFoto(foto, finestra);
    if (foto.elementi.empty()) {
      invia(descrittore, parola);
      return 0;
    }
    // One X selection holds one item.
    ricevuto->tipi = std::move(foto.elementi.front());
  }
  if (ricevuto->tipi.empty()) return 0;
  // Named once it holds the items: one started ahead and still waiting for them
  // keeps nothing yet.
  ::prctl(PR_SET_NAME, kNomeCustode);
  sel.filo().esegui([&] {
    if (ricevuto->programma == XCB_NONE) {
      // With the paste for its target, the channel tells when the user pasted by themselves.
      const bool perBersaglio = ricevuto->bersaglio.has_value();
      if (!perBersaglio) ::close(descrittore);
      Custode custode(sel, perBersaglio ? descrittore : -1, XCB_NONE, std::move(ricevuto->tipi));
      custode.serbaAllInizio(ricevuto->bersaglio);
      custode.subentra(ricevuto->tempo, ricevuto->da);
    } else {
      Custode(sel, descrittore, ricevuto->programma, std::move(ricevuto->tipi)).attendi(parola);
    }
    // Whoever holds the clipboard now, a program reading our copy gets the rest
    // of it: it asked while the copy was ours.
    sel.finisciInvii();
  });
  return 0;
}

}  // namespace piattaforma
