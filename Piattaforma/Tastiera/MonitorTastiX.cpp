// The global key monitor over XCB: raw key presses from every master device,
// selected on the root window of a connection of its own, read on its own thread.
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "Fondamenta/Registro.hpp"
#include "Piattaforma/Tastiera/DispositiviXTest.hpp"
#include "Piattaforma/Tastiera/CodiciMac.hpp"
#include "Piattaforma/Tastiera/MonitorTasti.hpp"
#include "Piattaforma/X11/FiloX11.hpp"

namespace piattaforma {

namespace {

// Command, Shift, Caps Lock, Option, Control (both sides) and Fn: never a key press alone.
bool modificatore(std::uint16_t codice) { return codice >= 54 && codice <= 63; }

class MonitorTastiX : public MonitorTasti, public std::enable_shared_from_this<MonitorTastiX> {
 public:
  explicit MonitorTastiX(std::string display) : display_(std::move(display)) {}

  std::optional<Gettone> installa(std::function<void(const TastoPremuto&)> gestore) override {
    {
      std::lock_guard l(m_);
      if (!connetti()) return std::nullopt;
    }
    std::lock_guard l(mg_);
    const auto g = ++ultimo_;
    gestori_.emplace(g, std::make_shared<std::function<void(const TastoPremuto&)>>(std::move(gestore)));
    return g;
  }

  void rimuovi(Gettone g) override {
    {
      std::lock_guard l(mg_);
      if (!gestori_.erase(g)) return;
    }
    std::shared_ptr<x11::FiloX11> filo;
    {
      std::lock_guard l(m_);
      filo = filo_;
    }
    // A press being handed out right now finishes before this returns.
    if (filo) {
      try {
        filo->esegui([] {});
      } catch (const std::future_error&) {
        // The thread has ended: nothing is handed out any more.
      }
    }
  }

 private:
  // Under m_. The connection stays for the process once made; a lost one is made again.
  bool connetti() {
    if (filo_ && !xcb_connection_has_error(filo_->connessione())) return true;
    filo_.reset();
    auto* c = xcb_connect(display_.empty() ? nullptr : display_.c_str(), nullptr);
    if (!c || xcb_connection_has_error(c)) {
      if (c) xcb_disconnect(c);
      registro().avviso("battute: nessun display X raggiungibile");
      return false;
    }
    const xcb_query_extension_reply_t* xi = xcb_get_extension_data(c, &xcb_input_id);
    auto* versione =
        xi && xi->present ? xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr) : nullptr;
    const bool xi2 = versione && versione->major_version >= 2;
    std::free(versione);
    if (!xi2) {
      xcb_disconnect(c);
      registro().avviso("battute: il display non ha XInput 2");
      return false;
    }
    opcode_ = xi->major_opcode;
    xtest_ = dispositiviXTest(c);
    const auto radice = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    struct {
      xcb_input_event_mask_t testa;
      std::uint32_t maschera;
    } m{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS};
    auto* err = xcb_request_check(c, xcb_input_xi_select_events_checked(c, radice, 1, &m.testa));
    if (err) {
      std::free(err);
      xcb_disconnect(c);
      registro().avviso("battute: il display rifiuta gli eventi grezzi della tastiera");
      return false;
    }
    auto filo = std::make_shared<x11::FiloX11>("velanto.battute", c, "il conteggio delle battute si ferma");
    std::weak_ptr<MonitorTastiX> debole = weak_from_this();
    if (!filo->avvia([debole](const xcb_generic_event_t& e) {
          if (auto io = debole.lock()) io->evento(e);
        }))
      return false;
    filo_ = std::move(filo);
    return true;
  }

  // On the monitor's thread.
  void evento(const xcb_generic_event_t& e) {
    if ((e.response_type & 0x7f) != XCB_GE_GENERIC) return;
    const auto& g = reinterpret_cast<const xcb_ge_generic_event_t&>(e);
    if (g.extension != opcode_ || g.event_type != XCB_INPUT_RAW_KEY_PRESS) return;
    const auto& raw = reinterpret_cast<const xcb_input_raw_key_press_event_t&>(e);
    if (raw.detail > 255) return;
    TastoPremuto t;
    t.arrivo = fondamenta::orologioAvvio().adesso();
    t.codice = macDaCodiceX(static_cast<std::uint8_t>(raw.detail));
    if (modificatore(t.codice)) return;
    std::vector<std::shared_ptr<std::function<void(const TastoPremuto&)>>> gestori;
    t.daXTest = xtest_.count(raw.sourceid) > 0;
    {
      std::lock_guard l(mg_);
      for (auto& [_, f] : gestori_) gestori.push_back(f);
    }
    for (auto& f : gestori) (*f)(t);
  }

  static const fondamenta::Registro& registro() {
    static const fondamenta::Registro r("tasto");
    return r;
  }

  std::string display_;
  std::mutex m_;   // the connection; the thread never takes it
  std::mutex mg_;  // the handlers
  std::map<Gettone, std::shared_ptr<std::function<void(const TastoPremuto&)>>> gestori_;
  Gettone ultimo_ = 0;
  // Written before the connection's thread starts, read on it only.
  std::uint8_t opcode_ = 0;
  std::set<std::uint16_t> xtest_;
  std::shared_ptr<x11::FiloX11> filo_;
};

}  // namespace

std::shared_ptr<MonitorTasti> creaMonitorTastiX(std::string display) {
  return std::make_shared<MonitorTastiX>(std::move(display));
}

}  // namespace piattaforma
