// The keeper's own life, in a process of its own (kOpzioneCustodeAppunti): it
// reads the items a program owned from its channel, or photographs the clipboard
// itself, and owns the clipboard with them until somebody else takes it.
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <xcb/xfixes.h>

#include <cerrno>
#include <cstring>

#include "Piattaforma/Appunti/Fotografia.hpp"
#include "Piattaforma/Appunti/LavagnaX11.hpp"
#include "Piattaforma/Appunti/ProtocolloCustode.hpp"

namespace piattaforma {
namespace appunti_x11 {
namespace {

using x11::Risposta;

// The keeper's start: owns `tipi` as of `tempo`, when the program it keeps for
// took the clipboard, so the server refuses it when somebody took it since.
bool subentra(SelezioneX11& sel, std::vector<TipoDati> tipi, xcb_timestamp_t tempo) {
  return sel.filo().esegui([&] {
    Posseduto p;
    p.tempo = tempo;
    p.fissi = std::move(tipi);
    return sel.possiedi(std::move(p));
  });
}

// Serves what the program owns until somebody else takes the clipboard or the
// display goes: the keeper's whole life.
void tieniFinchePosseduto(SelezioneX11& sel) {
  sel.filo().esegui([&] {
    while (sel.posseduto() && !sel.rotta()) {
      auto ev = sel.attendiEvento(
          [&](xcb_generic_event_t* e) { return (e->response_type & 0x7f) == XCB_SELECTION_CLEAR; },
          fondamenta::orologio().adesso() + std::chrono::hours(1));
      if (ev) sel.tratta(ev.get());
      sel.trattaPendenti();
    }
  });
}

// The life of a keeper that waits aside, before it takes the clipboard: it
// follows who owns it until the program (its window `programma`, its channel
// `canale`) gives the user's items back or ends. The time to take it as of is
// the program's last taking, so whoever took it since keeps it. Nothing when
// somebody else took the clipboard first, the program let the keeper go, or
// it ended without ever taking it. `detto`, when given, goes to the program
// once the keeper watches it (nothing when it cannot go).
std::optional<xcb_timestamp_t> attendiIlRilascio(SelezioneX11& sel, xcb_window_t programma, int canale,
                                                 std::string_view detto = {}) {
  return sel.filo().esegui([&]() -> std::optional<xcb_timestamp_t> {
    auto* c = sel.connessione();
    const auto clipboard = sel.appunti();
    const auto eventoXfixes = sel.eventoXfixes();
    // Without XFixes, neither a new owner nor the program's end can be seen.
    if (eventoXfixes == 0) return std::nullopt;
    // The end of the program's window is the program's: every request it
    // made was carried out before, its takings of the clipboard among them.
    const std::uint32_t struttura = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    auto osserva = xcb_change_window_attributes_checked(c, programma, XCB_CW_EVENT_MASK, &struttura);
    auto domanda = xcb_get_selection_owner(c, clipboard);
    bool finito = Risposta<xcb_generic_error_t>(xcb_request_check(c, osserva)) != nullptr;
    Risposta<xcb_get_selection_owner_reply_t> risposta(xcb_get_selection_owner_reply(c, domanda, nullptr));
    if (!risposta) return std::nullopt;
    // Watching from here on: the program may take the clipboard once told. One
    // that is gone hears nothing, and its end is seen below.
    if (!detto.empty()) invia(canale, detto);
    xcb_window_t proprietario = risposta->owner;
    // The program's last taking, as it told us before the server saw it or
    // as the server showed it: the later one.
    std::optional<xcb_timestamp_t> presa;
    auto nota = [&](xcb_timestamp_t t) {
      if (!presa || *presa == XCB_CURRENT_TIME ||
          (t != XCB_CURRENT_TIME && static_cast<std::int32_t>(t - *presa) > 0))
        presa = t;
    };
    std::string sentito;
    bool chiuso = false, verificato = false;
    auto capisci = [&] { return appunti_x11::capisci(sentito, nota); };
    auto ascolta = [&] {
      char buf[256];
      const auto n = ::read(canale, buf, sizeof buf);
      if (n > 0) sentito.append(buf, static_cast<std::size_t>(n));
      else if (n == 0 || (errno != EINTR && errno != EAGAIN)) chiuso = true;
    };
    for (;;) {
      while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
        Risposta<xcb_generic_event_t> ev(e);
        const std::uint8_t tipo = e->response_type & 0x7f;
        if (tipo == eventoXfixes) {
          auto* n = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(e);
          // Changes made before the question are in its answer already.
          const auto dopo = static_cast<std::int16_t>(static_cast<std::uint16_t>(n->sequence - domanda.sequence));
          if (n->selection != clipboard || dopo < 0) continue;
          if (n->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER) {
            // Somebody else took it (or emptied it): theirs now.
            if (n->owner != programma) return std::nullopt;
            proprietario = programma;
            nota(n->selection_timestamp);
          } else if (proprietario == programma) {
            // The program's window or connection went while it owned the clipboard.
            return n->selection_timestamp;
          } else {
            proprietario = XCB_NONE;
          }
        } else if (tipo == XCB_DESTROY_NOTIFY &&
                   reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window == programma) {
          finito = true;
        } else {
          sel.tratta(e);
        }
      }
      if (xcb_connection_has_error(c)) return std::nullopt;
      if (finito) {
        // Everything the program said is in the channel by now, and one round
        // trip brings every change of owner the server made before its end.
        while (!chiuso) {
          pollfd p{canale, POLLIN, 0};
          if (::poll(&p, 1, 0) <= 0) break;
          ascolta();
        }
        if (!verificato) {
          verificato = true;
          Risposta<xcb_get_selection_owner_reply_t>(
              xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr));
          continue;
        }
        const auto d = capisci();
        if (d == Detto::congedo) return std::nullopt;
        if (d == Detto::restituiti) return presa.value_or(XCB_CURRENT_TIME);
        // Gone before we could watch it, after taking the clipboard: the
        // server refuses our time when somebody took it since.
        if (proprietario == programma || proprietario == XCB_NONE) return presa;
        return std::nullopt;
      }
      switch (capisci()) {
        case Detto::restituiti: return presa.value_or(XCB_CURRENT_TIME);
        case Detto::congedo: return std::nullopt;
        case Detto::niente: break;
      }
      pollfd attese[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {canale, POLLIN, 0}};
      // A closed channel is no message: the program's window tells its end.
      if (::poll(attese, chiuso ? 1 : 2, -1) < 0 && errno != EINTR) return std::nullopt;
      if (!chiuso && attese[1].revents != 0) ascolta();
    }
  });
}

}  // namespace
}  // namespace appunti_x11

int custodisciAppuntiX11(int descrittore) {
  using namespace appunti_x11;
  // Connected first: one started ahead is ready to read the clipboard the moment
  // its work comes.
  auto x = x11::connetti();
  if (!x) return 1;
  std::unique_ptr<LavagnaX11> lavagna;
  try {
    lavagna = std::make_unique<LavagnaX11>(x->c, x->schermo, std::vector<std::string>{});
  } catch (const std::exception&) {
    return 1;
  }
  auto ricevuto = riceviPacco(descrittore);
  if (!ricevuto) return 2;
  std::string parola;
  auto& sel = lavagna->selezione();
  if (ricevuto->fotografa) {
    // An owner slower than the program's bound is read on: the program hears
    // so then, and what was kept once it is done.
    const auto inizio = fondamenta::orologio().adesso();
    sel.filo().esegui([&] {
      sel.proroga = SelezioneX11::Proroga{inizio + kFoto, inizio + kLetturaCustode,
                                          [&] { invia(descrittore, parolaFoto(Fotografia{}, true)); }};
    });
    auto foto = fotografa(*lavagna, kCustodiaMassima, inizio + kLetturaCustode);
    sel.filo().esegui([&] { sel.proroga.reset(); });
    parola = parolaFoto(foto);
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
  if (ricevuto->programma != XCB_NONE) {
    auto tempo = attendiIlRilascio(sel, ricevuto->programma, descrittore, parola);
    if (!tempo) return 0;
    ricevuto->tempo = *tempo;
  }
  ::close(descrittore);
  if (subentra(sel, std::move(ricevuto->tipi), ricevuto->tempo)) tieniFinchePosseduto(sel);
  return 0;
}

}  // namespace piattaforma
