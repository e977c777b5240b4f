#pragma once
// A window manager's _NET_WM_PING, sent to one of the application's windows and
// its answer awaited: the toolkit answers on the window's thread, so a thread
// held by work answers only once it is free. Once (`risponde`), or one after the
// other from a thread of its own, keeping the longest wait (`avvia`/`ferma`).
#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

class PingFinestra {
 public:
  explicit PingFinestra(xcb_window_t finestra) : finestra_(finestra) {
    c_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c_)) return;
    radice_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    protocolli_ = atomo("WM_PROTOCOLS");
    ping_ = atomo("_NET_WM_PING");
    // The answer goes to the root window, for whoever listens there.
    const std::uint32_t maschera = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, radice_, XCB_CW_EVENT_MASK, &maschera);
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  }
  ~PingFinestra() {
    ferma();
    xcb_disconnect(c_);
  }
  PingFinestra(const PingFinestra&) = delete;
  PingFinestra& operator=(const PingFinestra&) = delete;

  // One ping; whether it was answered within `limite`.
  bool risponde(std::chrono::milliseconds limite) { return attesa(limite) >= std::chrono::nanoseconds::zero(); }

  // Pings one after the other (`pausa` between an answer and the next ping)
  // until `ferma`, keeping the longest wait for an answer and counting the answers.
  void avvia(std::chrono::milliseconds pausa = std::chrono::milliseconds(5)) {
    ferma();
    peggiore_ = 0;
    risposte_ = 0;
    avanti_ = true;
    filo_ = std::thread([this, pausa] {
      while (avanti_) {
        const auto a = attesa(std::chrono::seconds(900));
        if (a < std::chrono::nanoseconds::zero()) break;
        peggiore_ = std::max<std::int64_t>(peggiore_, a.count());
        ++risposte_;
        std::this_thread::sleep_for(pausa);
      }
    });
  }
  // How many pings were answered since `avvia`.
  std::uint64_t risposte() const { return risposte_; }
  void ferma() {
    avanti_ = false;
    if (filo_.joinable()) filo_.join();
  }
  // The longest wait since `avvia`, in milliseconds.
  double peggioreMs() const { return static_cast<double>(peggiore_) / 1e6; }

 private:
  xcb_atom_t atomo(const char* nome) {
    auto* r = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(nome)), nome),
                                    nullptr);
    const xcb_atom_t a = r ? r->atom : 0;
    std::free(r);
    return a;
  }

  // The wait for the answer to one ping; negative when none came within `limite`.
  std::chrono::nanoseconds attesa(std::chrono::milliseconds limite) {
    using Orologio = std::chrono::steady_clock;
    if (xcb_connection_has_error(c_)) return std::chrono::nanoseconds(-1);
    const std::uint32_t segno = ++segno_;
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = finestra_;
    e.type = protocolli_;
    e.data.data32[0] = ping_;
    e.data.data32[1] = XCB_CURRENT_TIME;
    e.data.data32[2] = finestra_;
    e.data.data32[3] = segno;
    const auto inizio = Orologio::now();
    xcb_send_event(c_, 0, finestra_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    xcb_flush(c_);
    const auto scadenza = inizio + limite;
    while (Orologio::now() < scadenza) {
      while (auto* ev = xcb_poll_for_event(c_)) {
        bool risposta = false;
        if ((ev->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
          const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(ev);
          risposta = m->type == protocolli_ && m->data.data32[0] == ping_ && m->data.data32[3] == segno;
        }
        std::free(ev);
        if (risposta) return Orologio::now() - inizio;
      }
      if (xcb_connection_has_error(c_)) break;
      pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
      const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(scadenza - Orologio::now()).count();
      ::poll(&p, 1, static_cast<int>(std::clamp<long long>(resta, 1, 100)));
    }
    return std::chrono::nanoseconds(-1);
  }

  xcb_connection_t* c_ = nullptr;
  xcb_window_t finestra_, radice_ = 0;
  xcb_atom_t protocolli_ = 0, ping_ = 0;
  std::uint32_t segno_ = 0;
  std::atomic<bool> avanti_{false};
  std::atomic<std::int64_t> peggiore_{0};
  std::atomic<std::uint64_t> risposte_{0};
  std::thread filo_;
};
