// The user's own paste keys around a paste of the program's. Within the
// paste's window each is taken by a synchronous passive grab on the root
// window: the server freezes the keyboard at the press, queueing every key
// after it, until the target has read the dictated text and the clipboard is
// the user's again; then the press is replayed by the server itself, so the
// program gets the user's own event (its keycode, modifiers and time) and
// every queued key after it, in order. A press whose window lost the focus
// meanwhile goes nowhere. A watch of its own lets the keyboard go at the
// window's end whatever this thread is doing. Outside the window, or where
// another client holds a chord already, the keys are heard as raw events.
#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "Fondamenta/Registro.hpp"
#include "Piattaforma/Appunti/SelezioneX11.hpp"
#include "Piattaforma/Tastiera/EventiNostri.hpp"

namespace piattaforma::appunti_x11 {

using fondamenta::Istante;
using x11::Risposta;

namespace {

// Chromium's own process reads the clipboard into this property once at each
// paste key, ahead of the paste its page makes (which reads it again).
constexpr const char* kProprietaAnticipa = "CHROME_SELECTION";
// A key held is concluded this long before the window's end, so that the
// watch (which lets the keyboard go at the end itself) never comes first.
constexpr fondamenta::Durata kPrimaDellaGuardia = std::chrono::milliseconds(100);
constexpr xcb_keysym_t kNumLock = 0xff7f;
// The property a keeper touches on the program's window once it holds no key.
constexpr const char* kLasciati = "VELANTO_LASCIATI";
// The one it adds the paste's target to, at each read of the paste it serves.
constexpr const char* kLetto = "VELANTO_LETTO";

}  // namespace

// The keyboard's map and its modifiers' map, asked together: one round trip.
class Mappe {
 public:
  explicit Mappe(xcb_connection_t* c) {
    const auto* setup = xcb_get_setup(c);
    primo_ = setup->min_keycode;
    quanti_ = setup->max_keycode - primo_ + 1;
    auto t = xcb_get_keyboard_mapping(c, primo_, static_cast<std::uint8_t>(quanti_));
    auto m = xcb_get_modifier_mapping(c);
    tasti_.reset(xcb_get_keyboard_mapping_reply(c, t, nullptr));
    modificatori_.reset(xcb_get_modifier_mapping_reply(c, m, nullptr));
  }
  // The keys of `simboli` on this keyboard (any level).
  std::vector<xcb_keycode_t> di(std::initializer_list<xcb_keysym_t> simboli) const {
    std::vector<xcb_keycode_t> r;
    if (!tasti_) return r;
    const auto* s = xcb_get_keyboard_mapping_keysyms(tasti_.get());
    const int per = tasti_->keysyms_per_keycode;
    for (int k = 0; k < quanti_; ++k)
      for (int l = 0; l < per; ++l)
        if (std::find(simboli.begin(), simboli.end(), s[k * per + l]) != simboli.end()) {
          r.push_back(static_cast<xcb_keycode_t>(primo_ + k));
          break;
        }
    return r;
  }
  // The keys of a modifier's row (XCB_MAP_INDEX_*, or 3 to 7 for Mod1 to Mod5).
  std::vector<xcb_keycode_t> modificatore(int riga) const {
    std::vector<xcb_keycode_t> r;
    if (!modificatori_) return r;
    const auto* k = xcb_get_modifier_mapping_keycodes(modificatori_.get());
    const int per = modificatori_->keycodes_per_modifier;
    for (int i = 0; i < per; ++i)
      if (k[riga * per + i] != 0) r.push_back(k[riga * per + i]);
    return r;
  }
  // The modifier Num Lock sets, when it is one on this keyboard.
  std::uint16_t numLock() const {
    const auto num = di({kNumLock});
    for (int riga = 3; riga < 8; ++riga)
      for (auto k : modificatore(riga))
        if (std::find(num.begin(), num.end(), k) != num.end()) return static_cast<std::uint16_t>(1u << riga);
    return 0;
  }

 private:
  Risposta<xcb_get_keyboard_mapping_reply_t> tasti_;
  Risposta<xcb_get_modifier_mapping_reply_t> modificatori_;
  xcb_keycode_t primo_ = 0;
  int quanti_ = 0;
};


void SelezioneX11::ascoltaIncollaUtente(bool si) {
  if (si == ascolto_) return;
  if (si && xinput_ == 0) {
    const xcb_query_extension_reply_t* xi = xcb_get_extension_data(c_, &xcb_input_id);
    Risposta<xcb_input_xi_query_version_reply_t> v(
        xi && xi->present ? xcb_input_xi_query_version_reply(c_, xcb_input_xi_query_version(c_, 2, 2), nullptr)
                          : nullptr);
    xinput_ = v && v->major_version >= 2 ? xi->major_opcode : -1;
  }
  if (xinput_ < 0) return;
  if (si) {
    // The layout may have changed since: looked up each time.
    const auto& mp = mappe();
    tastiV_ = mp.di({0x76, 0x56});          // v, V
    tastiIns_ = mp.di({0xff63, 0xff9e});    // Insert, KP_Insert
    tastiCtrl_ = mp.modificatore(XCB_MAP_INDEX_CONTROL);
    tastiMaiusc_ = mp.modificatore(XCB_MAP_INDEX_SHIFT);
    tenuti_.clear();
  }
  struct {
    xcb_input_event_mask_t testa;
    std::uint32_t maschera;
  } m{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
      si ? std::uint32_t{XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE} : 0u};
  xcb_input_xi_select_events(c_, radice_, 1, &m.testa);
  if (si) {
    // A modifier already down when listening starts (Control held since
    // before the program's own shortcut) makes the user's next V a paste too:
    // read after the selection, so that no press or release falls between.
    Risposta<xcb_query_keymap_reply_t> giu(xcb_query_keymap_reply(c_, xcb_query_keymap(c_), nullptr));
    if (giu)
      for (const auto& v : {tastiCtrl_, tastiMaiusc_})
        for (const auto k : v)
          if ((giu->keys[k / 8] >> (k % 8)) & 1) tenuti_.push_back(k);
  }
  xcb_flush(c_);
  ascolto_ = si;
}

void SelezioneX11::tasto(const xcb_ge_generic_event_t& e) {
  if (!ascolto_ || xinput_ <= 0 || e.extension != xinput_) return;
  if (e.event_type != XCB_INPUT_RAW_KEY_PRESS && e.event_type != XCB_INPUT_RAW_KEY_RELEASE) return;
  const auto& raw = reinterpret_cast<const xcb_input_raw_key_press_event_t&>(e);
  if (raw.detail > 255) return;
  const auto k = static_cast<xcb_keycode_t>(raw.detail);
  auto tra = [k](const std::vector<xcb_keycode_t>& v) { return std::find(v.begin(), v.end(), k) != v.end(); };
  if (e.event_type == XCB_INPUT_RAW_KEY_RELEASE) {
    std::erase(tenuti_, k);
    return;
  }
  if (tra(tastiCtrl_) || tra(tastiMaiusc_)) {
    if (!tra(tenuti_)) tenuti_.push_back(k);
    return;
  }
  auto tenuto = [&](const std::vector<xcb_keycode_t>& v) {
    return std::any_of(tenuti_.begin(), tenuti_.end(), [&](xcb_keycode_t t) { return std::find(v.begin(), v.end(), t) != v.end(); });
  };
  const bool incolla = (tra(tastiV_) && tenuto(tastiCtrl_)) || (tra(tastiIns_) && tenuto(tastiMaiusc_));
  if (!incolla) return;
  // A chord our grabs hold is heard as it is held, not here.
  const std::uint16_t mod = tra(tastiIns_) ? std::uint16_t{XCB_MOD_MASK_SHIFT}
                                           : static_cast<std::uint16_t>(XCB_MOD_MASK_CONTROL |
                                                                        (tenuto(tastiMaiusc_) ? XCB_MOD_MASK_SHIFT : 0));
  if (presoDaNoi(k, mod)) return;
  if (quandoIncollaUtente) quandoIncollaUtente();
}

// The key a shortcut presses last and the modifiers down by then, among
// Control and Shift (the state its press has, the lock keys aside).
std::pair<xcb_keycode_t, std::uint16_t> SelezioneX11::accordoDi(const Lavagna::SequenzaTasti& tasti,
                                                                const std::vector<xcb_keycode_t>& ctrl,
                                                                const std::vector<xcb_keycode_t>& maiusc) {
  std::vector<xcb_keycode_t> giu;
  std::pair<xcb_keycode_t, std::uint16_t> r{0, 0};
  for (auto [premuto, tasto] : tasti) {
    if (!premuto) {
      std::erase(giu, tasto);
      continue;
    }
    std::uint16_t mod = 0;
    for (auto k : giu) {
      if (std::find(ctrl.begin(), ctrl.end(), k) != ctrl.end()) mod |= XCB_MOD_MASK_CONTROL;
      if (std::find(maiusc.begin(), maiusc.end(), k) != maiusc.end()) mod |= XCB_MOD_MASK_SHIFT;
    }
    r = {tasto, mod};
    giu.push_back(tasto);
  }
  return r;
}

Lavagna::TastiInviati SelezioneX11::premiEPrendi(const std::vector<Lavagna::SequenzaTasti>& strade, Istante fino) {
  Lavagna::TastiInviati r;
  if (rotta_ || strade.empty()) return r;
  const xcb_query_extension_reply_t* xt = xcb_get_extension_data(c_, &xcb_test_id);
  if (!xt || !xt->present) return r;
  if (finestraIncolla_) chiudiFinestra();
  // The shortcut is carried out by the server as its request comes (XTest),
  // reaching the focused window with no grab of ours yet; our grabs follow
  // before any other client's request, a key of the user's included.
  xcb_grab_server(c_);
  // A road whose chord another client grabs on the root window, with the lock
  // keys as they are now, would reach that client, not the target. Each chord
  // is tried with every state of the locks at once, with the question of their
  // state: one round trip.
  const auto& mp = mappe();
  const auto domanda = xcb_query_pointer(c_, radice_);
  const std::uint16_t num = mp.numLock();
  const auto ctrl = mp.modificatore(XCB_MAP_INDEX_CONTROL), maiusc = mp.modificatore(XCB_MAP_INDEX_SHIFT);
  struct Prova {
    std::size_t strada;
    std::uint16_t blocco;
    xcb_keycode_t tasto;
    std::uint16_t modificatori;
    xcb_void_cookie_t c;
  };
  std::vector<Prova> prove;
  std::vector<std::uint16_t> blocchiPossibili{0, XCB_MOD_MASK_LOCK};
  if (num) blocchiPossibili.insert(blocchiPossibili.end(), {num, static_cast<std::uint16_t>(num | XCB_MOD_MASK_LOCK)});
  for (std::size_t i = 0; i < strade.size(); ++i) {
    const auto [tasto, mod] = accordoDi(strade[i], ctrl, maiusc);
    for (auto b : blocchiPossibili) {
      const auto m = static_cast<std::uint16_t>(mod | b);
      prove.push_back(
          {i, b, tasto, m, xcb_grab_key_checked(c_, 0, radice_, m, tasto, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)});
    }
  }
  Risposta<xcb_query_pointer_reply_t> stato(xcb_query_pointer_reply(c_, domanda, nullptr));
  const std::uint16_t blocchi = stato ? static_cast<std::uint16_t>(stato->mask & (XCB_MOD_MASK_LOCK | num)) : 0;
  std::vector<bool> occupata(strade.size(), false);
  for (const auto& p : prove) {
    if (xcb_generic_error_t* e = xcb_request_check(c_, p.c)) {
      std::free(e);
      if (p.blocco == blocchi) occupata[p.strada] = true;
    } else {
      xcb_ungrab_key(c_, p.tasto, radice_, p.modificatori);
    }
  }
  std::optional<std::size_t> libera;
  for (std::size_t i = 0; i < strade.size() && !libera; ++i)
    if (!occupata[i]) libera = i;
  if (!libera) {
    xcb_ungrab_server(c_);
    xcb_flush(c_);
    r.esito = Lavagna::TastiInviati::Esito::occupati;
    return r;
  }
  FinestraIncolla f;
  f.fino = fino;
  finestraIncolla_ = std::move(f);
  anticipata_ = true;
  {
    EventiNostri::Invio nostro;
    for (auto [giu, tasto] : strade[*libera])
      xcb_test_fake_input(c_, giu ? XCB_KEY_PRESS : XCB_KEY_RELEASE, tasto, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // The grabs' answers come after the shortcut's events: the server has
    // them all by then.
    prendiTastiIncolla(true);
    xcb_ungrab_server(c_);
    xcb_flush(c_);
  }
  if (xcb_connection_has_error(c_)) return r;
  r.esito = Lavagna::TastiInviati::Esito::inviati;
  r.strada = *libera;
  return r;
}

void SelezioneX11::apriFinestra(FinestraIncolla f) {
  if (finestraIncolla_ && std::exchange(anticipata_, false)) {
    if (f.letture > 0) ultimaLettura_ = fondamenta::orologio().adesso();
    const auto dal = f.dal;
    const bool nuovaFine = f.fino != finestraIncolla_->fino;
    finestraIncolla_ = std::move(f);
    if (dal) contaLettureDal(*dal);
    if (nuovaFine && !prese_.empty()) armaGuardia(finestraIncolla_->fino);
    if (tenuto_) {
      // A key of the user's held meanwhile: for another program, or to wait
      // for this target's read.
      Risposta<xcb_get_input_focus_reply_t> fuoco(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
      tenuto_->altrove = tenuto_->fuoco != XCB_NONE && tenuto_->fuoco != XCB_INPUT_FOCUS_POINTER_ROOT &&
                         finestraIncolla_->cliente != 0 && cliente(tenuto_->fuoco) != finestraIncolla_->cliente;
      controllaFinestra();
      return;
    }
    armaFinestra();
    return;
  }
  if (finestraIncolla_) chiudiFinestra();
  if (f.letture > 0) ultimaLettura_ = fondamenta::orologio().adesso();
  const auto dal = f.dal;
  finestraIncolla_ = std::move(f);
  if (dal) contaLettureDal(*dal);
  prendiTastiIncolla(true);
  armaFinestra();
}

void SelezioneX11::chiudiFinestra() {
  anticipata_ = false;
  // Our grabs go before the key is replayed: the keys queued behind it pass.
  prendiTastiIncolla(false);
  if (timerFinestra_) filo_->annullaTimer(*timerFinestra_);
  timerFinestra_.reset();
  finestraIncolla_.reset();
  ultimaLettura_.reset();
  lettureQui_ = 0;
  // Ended while it concludes (the clipboard handed on): the key goes once the
  // conclusion is done, as its caller lets it go.
  if (!concludendo_) lasciaTasto();
}

void SelezioneX11::lasciatiATe(xcb_window_t a) {
  if (a == XCB_NONE || rotta_) return;
  xcb_change_property(c_, XCB_PROP_MODE_APPEND, a, atomo(kLasciati), XCB_ATOM_STRING, 8, 0, nullptr);
  xcb_flush(c_);
}

void SelezioneX11::lettoPerTe(xcb_window_t a, std::uint32_t chi) {
  if (a == XCB_NONE || rotta_) return;
  xcb_change_property(c_, XCB_PROP_MODE_APPEND, a, atomo(kLetto), XCB_ATOM_CARDINAL, 32, 1, &chi);
  xcb_flush(c_);
}

void SelezioneX11::lettiAltrove() {
  // Read and deleted in one request: a read told meanwhile comes with the next notice.
  Risposta<xcb_get_property_reply_t> r(xcb_get_property_reply(
      c_, xcb_get_property(c_, 1, finestra_, atomo(kLetto), XCB_ATOM_CARDINAL, 0, 1024), nullptr));
  if (!r || r->format != 32) return;
  const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
  const int n = xcb_get_property_value_length(r.get()) / 4;
  for (int i = 0; i < n; ++i)
    if (quandoLettoAltrove) quandoLettoAltrove(v[i]);
}

bool SelezioneX11::attendiLasciati(Istante entro) {
  const auto lasciati = atomo(kLasciati);
  return attendiEvento(
             [&](xcb_generic_event_t* e) {
               if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
               const auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
               return p->window == finestra_ && p->atom == lasciati;
             },
             entro) != nullptr;
}

void SelezioneX11::finestraAlBersaglio(std::function<void()> concludi) {
  if (!finestraIncolla_) return;
  finestraIncolla_->concludi = std::move(concludi);
  finestraIncolla_->riprendiAllaFine = true;
  lettureQui_ = 0;
}

bool SelezioneX11::bersaglioHaLetto() const {
  if (!finestraIncolla_ || !ultimaLettura_) return false;
  const auto& f = *finestraIncolla_;
  return f.letture >= (f.anticipa ? 2u : 1u) && fondamenta::orologio().adesso() - *ultimaLettura_ >= f.quiete;
}

std::optional<Istante> SelezioneX11::scadenzaFinestra() const {
  if (!finestraIncolla_) return std::nullopt;
  const auto& f = *finestraIncolla_;
  auto r = f.fino;
  const bool letto = ultimaLettura_ && f.letture >= (f.anticipa ? 2u : 1u);
  if (tastoTrattenuto()) {
    r = f.fino - kPrimaDellaGuardia;
    if (letto) r = std::min(r, *ultimaLettura_ + f.quiete);
  }
  if ((!f.riprendiAllaFine || lettureQui_ > 0) && letto) r = std::min(r, *ultimaLettura_ + f.quiete);
  return r;
}

void SelezioneX11::controllaFinestra() {
  if (!finestraIncolla_ || concludendo_) return;
  const auto ora = fondamenta::orologio().adesso();
  if (anticipata_) {
    // Never told of the shortcut's target: its time is up all the same.
    if (ora >= finestraIncolla_->fino - kPrimaDellaGuardia) chiudiFinestra();
    else armaFinestra();
    return;
  }
  const bool finita = ora >= finestraIncolla_->fino;
  // A key held goes before the watch lets the keyboard go by itself.
  const bool finitaPerIlTasto = ora >= finestraIncolla_->fino - kPrimaDellaGuardia;
  const bool copiaRimessa = finestraIncolla_->riprendiAllaFine;
  auto concludi = finestraIncolla_->concludi;
  if (tastoTrattenuto() && tenuto_->altrove) {
    // Into another program than the target: the user's copy is made theirs
    // (the target keeps its late reads), and the key goes at once.
    if (!copiaRimessa && concludi) {
      concludendo_ = true;
      datata(tenuto_->tempo);
      concludi();
      datata(std::nullopt);
      concludendo_ = false;
    }
    lasciaTasto();
    if (finestraIncolla_) armaFinestra();
    return;
  }
  // The target's window for its late reads ends once it has read the paste as
  // its kind reads one (its later reads, a menu's paste or a middle click, are
  // the user's), or at the end.
  // So does the paste's own: once the target has read it, the clipboard is
  // the user's again at once (sooner than the paste's restore).
  const bool conclusa = (tastoTrattenuto() && (bersaglioHaLetto() || finitaPerIlTasto)) ||
                        (copiaRimessa && lettureQui_ > 0 && (finita || bersaglioHaLetto())) ||
                        (!copiaRimessa && bersaglioHaLetto());
  if (!conclusa) {
    if (finita) chiudiFinestra();
    else armaFinestra();
    return;
  }
  // The target has read (or the time is up): the clipboard is made the
  // user's, then the key goes.
  concludendo_ = true;
  if (tenuto_) datata(tenuto_->tempo);
  if (concludi) concludi();
  datata(std::nullopt);
  concludendo_ = false;
  chiudiFinestra();
}

void SelezioneX11::armaFinestra() {
  if (timerFinestra_) filo_->annullaTimer(*timerFinestra_);
  timerFinestra_.reset();
  const auto quando = scadenzaFinestra();
  if (!quando || !filo_->corrente()) return;
  const auto resto = std::max(*quando - fondamenta::orologio().adesso(), fondamenta::Durata{std::chrono::milliseconds(1)});
  timerFinestra_ = filo_->ripeti(resto, [this] {
    if (timerFinestra_) filo_->annullaTimer(*timerFinestra_);
    timerFinestra_.reset();
    controllaFinestra();
  });
}

void SelezioneX11::vegliaTasto() {
  // A key held past the window's end (this thread kept busy elsewhere): the
  // watch has let the keyboard go by now; the window ends too.
  if (tastoTrattenuto() && !concludendo_ && fondamenta::orologio().adesso() >= finestraIncolla_->fino) chiudiFinestra();
}

void SelezioneX11::lettoDalBersaglio(std::uint32_t chi, xcb_atom_t proprieta) {
  const auto ora = fondamenta::orologio().adesso();
  const bool anticipa = proprieta != XCB_NONE && proprieta == atomo(kProprietaAnticipa);
  // A bounded record: only the last few matter to a window opened late.
  if (letturePosseduto_.size() >= 64) letturePosseduto_.erase(letturePosseduto_.begin());
  letturePosseduto_.push_back({chi, ora, anticipa});
  if (!finestraIncolla_ || finestraIncolla_->cliente != chi) return;
  ++finestraIncolla_->letture;
  ++lettureQui_;
  finestraIncolla_->anticipa = finestraIncolla_->anticipa || anticipa;
  ultimaLettura_ = ora;
  armaFinestra();
  if (quandoLettoDalBersaglio) quandoLettoDalBersaglio(anticipa);
}

void SelezioneX11::contaLettureDal(Istante dal) {
  auto& f = *finestraIncolla_;
  for (const auto& l : letturePosseduto_)
    if (l.cliente == f.cliente && l.quando >= dal) {
      ++f.letture;
      f.anticipa = f.anticipa || l.anticipa;
      ultimaLettura_ = l.quando;
    }
}

void SelezioneX11::tastoTenuto(const xcb_key_press_event_t& e) {
  // Only presses come: the grab a press activates ends with its replay, and
  // its release reaches the focused window as any key's.
  if ((e.response_type & 0x7f) != XCB_KEY_PRESS) return;
  // The keyboard is frozen from this press on. One held before (which the
  // server could not have frozen anew) goes first.
  if (tenuto_) rilasciaTasto();
  Tenuto t;
  t.tasto = e.detail;
  t.tempo = e.time;
  t.quando = fondamenta::orologio().adesso();
  Risposta<xcb_get_input_focus_reply_t> f(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  t.fuoco = f ? f->focus : XCB_NONE;
  // Into another program than the target, the key needs no read of the
  // target's to wait for.
  t.altrove = t.fuoco != XCB_NONE && t.fuoco != XCB_INPUT_FOCUS_POINTER_ROOT && finestraIncolla_ && !anticipata_ &&
              cliente(t.fuoco) != finestraIncolla_->cliente;
  tenuto_ = t;
  if (!finestraIncolla_) {
    // A press our grab took as the window ended: it goes as it is.
    rilasciaTasto();
    return;
  }
  // Its target is not known yet: the window opened with it decides.
  if (anticipata_) {
    armaFinestra();
    return;
  }
  controllaFinestra();
}

void SelezioneX11::lasciaTasto() { rilasciaTasto(); }

// The key held goes: the server replays the user's own press to the window
// that has the focus, and every key queued behind it after it, in order. A
// press whose window lost the focus meanwhile (a click elsewhere) goes to no
// window: the queued keys go to the new one. Looked at and done under a server
// grab, so the focus cannot move in between.
void SelezioneX11::rilasciaTasto() {
  if (!tenuto_) return;
  const auto t = *tenuto_;
  tenuto_.reset();
  if (rotta_) return;
  xcb_grab_server(c_);
  Risposta<xcb_get_input_focus_reply_t> f(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  if (!f || f->focus == t.fuoco) xcb_allow_events(c_, XCB_ALLOW_REPLAY_KEYBOARD, t.tempo);
  else xcb_ungrab_keyboard(c_, t.tempo);
  xcb_ungrab_server(c_);
  xcb_flush(c_);
}

// Each paste chord with each state of the lock keys. A chord another client
// holds already is left to it (the raw keys still tell us of it).
void CancellaMappe::operator()(Mappe* m) const { delete m; }

const Mappe& SelezioneX11::mappe() {
  if (!mappe_) mappe_.reset(new Mappe(c_));
  return *mappe_;
}

void SelezioneX11::mappeCambiate() { mappe_.reset(); }

void SelezioneX11::prendiTastiIncolla(bool si) {
  if (!si) {
    if (prese_.empty()) return;
    {
      // The watch's grabs are these: once they go, it has nothing to let go.
      std::lock_guard l(guardia_->m);
      ++guardia_->turno;
      for (const auto& p : prese_) xcb_ungrab_key(c_, p.tasto, radice_, p.modificatori);
      xcb_flush(c_);
    }
    prese_.clear();
    return;
  }
  if (!prese_.empty() || rotta_ || !finestraIncolla_) return;
  const auto& mp = mappe();
  const std::uint16_t num = mp.numLock();
  const auto v = mp.di({0x76, 0x56});        // v, V
  const auto ins = mp.di({0xff63, 0xff9e});  // Insert, KP_Insert
  std::vector<std::uint16_t> blocchi{0, XCB_MOD_MASK_LOCK};
  if (num) blocchi.insert(blocchi.end(), {num, static_cast<std::uint16_t>(num | XCB_MOD_MASK_LOCK)});
  struct Richiesta {
    Presa presa;
    xcb_void_cookie_t c;
  };
  std::vector<Richiesta> richieste;
  auto chiedi = [&](const std::vector<xcb_keycode_t>& tasti, std::uint16_t mod) {
    for (auto t : tasti)
      for (auto b : blocchi) {
        const auto m = static_cast<std::uint16_t>(mod | b);
        richieste.push_back(
            {{t, mod, m}, xcb_grab_key_checked(c_, 0, radice_, m, t, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC)});
      }
  };
  chiedi(v, XCB_MOD_MASK_CONTROL);
  chiedi(v, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT);
  chiedi(ins, XCB_MOD_MASK_SHIFT);
  for (const auto& r : richieste) {
    if (xcb_generic_error_t* e = xcb_request_check(c_, r.c)) std::free(e);
    else prese_.push_back(r.presa);
  }
  if (prese_.size() < richieste.size())
    fondamenta::Registro("appunti").avviso("appunti: {} combinazioni d'incolla su {} sono già di un altro programma",
                                           richieste.size() - prese_.size(), richieste.size());
  if (!prese_.empty()) armaGuardia(finestraIncolla_->fino);
}

// A key our grabs hold freezes the whole keyboard until this thread lets it
// go: at the window's end the watch, a thread that waits for nothing else,
// lets it go itself (the press replayed, our grabs gone), however long this
// one is kept waiting elsewhere (a slow owner's answer, a keeper).
void SelezioneX11::armaGuardia(Istante fino) {
  auto& g = *guardia_;
  if (!g.filo.avviato() && !g.filo.avvia({}, std::chrono::seconds(5))) return;
  std::vector<Presa> prese = prese_;
  std::uint64_t turno;
  {
    std::lock_guard l(g.m);
    turno = ++g.turno;
  }
  g.filo.posta([this, &g, turno, fino, prese = std::move(prese)] {
    if (g.timer) g.filo.annullaTimer(*g.timer);
    const auto resto = std::max(fino - fondamenta::orologio().adesso(), fondamenta::Durata::zero());
    g.timer = g.filo.ripeti(resto, [this, &g, turno, prese] {
      g.filo.annullaTimer(*g.timer);
      g.timer.reset();
      std::lock_guard l(g.m);
      if (g.turno != turno) return;
      for (const auto& p : prese) xcb_ungrab_key(c_, p.tasto, radice_, p.modificatori);
      xcb_allow_events(c_, XCB_ALLOW_REPLAY_KEYBOARD, XCB_CURRENT_TIME);
      xcb_flush(c_);
    });
  });
}

bool SelezioneX11::presoDaNoi(xcb_keycode_t tasto, std::uint16_t mod) const {
  return std::any_of(prese_.begin(), prese_.end(), [&](const Presa& p) { return p.tasto == tasto && p.base == mod; });
}

}  // namespace piattaforma::appunti_x11
