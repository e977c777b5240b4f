// The shortcuts and the frontmost-application tracker on the harness's X display
// (Xvfb, no window manager): chords pressed through XTEST as another program
// would, a chord another client already holds, keyboard maps that move
// characters, and two windows of other processes given the front back.
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Fondamenta/Registro.hpp"
#include "Harness.hpp"
#include "Nucleo/IncollaDesktop/Processi.hpp"
#include "Velanto/App/AppDiPrima.hpp"
#include "Velanto/App/Scorciatoie.hpp"

namespace {

using namespace std::chrono_literals;
using A = velanto::Scorciatoie::Azione;

// X key codes of the harness's keyboard (evdev + 8).
constexpr std::uint8_t X_CTRL = 37, X_ALT = 64, X_CAPS = 66, X_NUM = 77;
constexpr std::uint8_t X_1 = 10, X_5 = 14, X_6 = 15, X_9 = 18, X_K = 45, X_N = 57, X_R = 27, X_T = 28;

// The main executor of these tests: lives as long as the process, since the
// services' threads may still post to it.
fondamenta::CicloEventi& ciclo() {
  static auto* c = [] {
    auto* c = new fondamenta::CicloEventi("velanto.principale");
    fondamenta::installaPrincipale(c);
    return c;
  }();
  return *c;
}

// Runs the main executor's jobs until `fatto` holds or `limite` passes.
template <class F>
bool attendi(F fatto, std::chrono::milliseconds limite = 5s) {
  const auto fine = std::chrono::steady_clock::now() + limite;
  for (;;) {
    ciclo().eseguiPronti();
    if (fatto()) return true;
    if (std::chrono::steady_clock::now() >= fine) return false;
    std::this_thread::sleep_for(5ms);
  }
}

// Another X client of the test: presses keys through XTEST, holds chords, plays
// the window manager's part.
struct Client {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  xcb_window_t radice = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  ~Client() { xcb_disconnect(c); }

  void sincronizza() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }
  void tasto(std::uint8_t x, bool giu) {
    xcb_test_fake_input(c, giu ? XCB_KEY_PRESS : XCB_KEY_RELEASE, x, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sincronizza();
  }
  void accordo(std::uint8_t x) {
    for (auto t : {X_CTRL, X_ALT, x}) tasto(t, true);
    for (auto t : {x, X_ALT, X_CTRL}) tasto(t, false);
  }
  xcb_atom_t atomo(const char* nome) {
    auto* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(nome)), nome), nullptr);
    xcb_atom_t a = r ? r->atom : XCB_NONE;
    std::free(r);
    return a;
  }
  // Gives `w` the focus and, as a window manager does, names it active on the root window.
  void rendiAttiva(xcb_window_t w, bool annuncia = true) {
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, w, XCB_CURRENT_TIME);
    if (annuncia)
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, radice, atomo("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1, &w);
    sincronizza();
  }
  xcb_window_t fuoco() {
    auto* r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    xcb_window_t w = r ? r->focus : XCB_NONE;
    std::free(r);
    return w;
  }
  bool esiste(xcb_window_t w) {
    auto* r = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    std::free(r);
    return r != nullptr;
  }
};

// Puts other key symbols on some keys, as another layout would, and puts the
// old ones back at the end.
struct Mappa {
  Client& x;
  std::vector<std::pair<std::uint8_t, std::vector<xcb_keysym_t>>> vecchie;
  Mappa(Client& x, const std::vector<std::pair<std::uint8_t, std::vector<xcb_keysym_t>>>& nuove) : x(x) {
    for (auto& [k, simboli] : nuove) {
      auto* r = xcb_get_keyboard_mapping_reply(x.c, xcb_get_keyboard_mapping(x.c, k, 1), nullptr);
      const xcb_keysym_t* s = xcb_get_keyboard_mapping_keysyms(r);
      vecchie.emplace_back(k, std::vector<xcb_keysym_t>(s, s + r->keysyms_per_keycode));
      std::free(r);
      metti(k, simboli);
    }
  }
  ~Mappa() {
    for (auto& [k, simboli] : vecchie) metti(k, simboli);
  }
  void metti(std::uint8_t k, const std::vector<xcb_keysym_t>& s) {
    xcb_change_keyboard_mapping(x.c, 1, k, static_cast<std::uint8_t>(s.size()), s.data());
    x.sincronizza();
  }
};

struct ScorciatoieDesktop : ::testing::Test {
  std::shared_ptr<fondamenta::MemoriaRegistro> log = std::make_shared<fondamenta::MemoriaRegistro>();
  std::shared_ptr<fondamenta::DestinazioneRegistro> prima;
  std::unique_ptr<fondamenta::SuEsecutore> su;
  std::vector<A> azioni;
  Client x;

  void SetUp() override {
    VELANTO_SOLO_NEL_HARNESS();
    su = std::make_unique<fondamenta::SuEsecutore>(&ciclo());
    prima = fondamenta::installaDestinazioneRegistro(log);
  }
  void TearDown() override {
    if (prima) fondamenta::installaDestinazioneRegistro(prima);
  }
  std::unique_ptr<velanto::Scorciatoie> registrate() {
    auto s = std::make_unique<velanto::Scorciatoie>();
    s->allAzione = [this](A a) { azioni.push_back(a); };
    s->registra();
    return s;
  }
  bool arrivate(std::size_t n) {
    return attendi([&] { return azioni.size() >= n; });
  }
};

TEST_F(ScorciatoieDesktop, EachChordReachesItsAction) {
  auto s = registrate();
  EXPECT_EQ(s->registrate().size(), 12u);
  const std::vector<std::pair<std::uint8_t, A>> casi{
      {X_1, A::trasformazione(1)}, {11, A::trasformazione(2)},  {12, A::trasformazione(3)}, {13, A::trasformazione(4)},
      {X_5, A::trasformazione(5)}, {X_6, A::trasformazione(6)}, {16, A::trasformazione(7)}, {17, A::trasformazione(8)},
      {X_9, A::trasformazione(9)}, {X_K, A::comando()},         {X_N, A::scratchpad()},     {X_R, A::riunione()}};
  std::vector<A> attese;
  for (auto& [tasto, azione] : casi) {
    x.accordo(tasto);
    attese.push_back(azione);
    ASSERT_TRUE(arrivate(attese.size())) << "nessuna azione per il tasto " << int(tasto);
  }
  EXPECT_EQ(azioni, attese);
  // The key alone, or with Control only, is not the chord.
  x.tasto(X_R, true);
  x.tasto(X_R, false);
  x.tasto(X_CTRL, true);
  x.accordo(X_K);  // Control is already down: still the chord
  x.tasto(X_CTRL, false);
  for (auto t : {X_CTRL, X_N}) x.tasto(t, true);
  for (auto t : {X_N, X_CTRL}) x.tasto(t, false);
  x.accordo(X_9);
  ASSERT_TRUE(arrivate(attese.size() + 2));
  attese.push_back(A::comando());
  attese.push_back(A::trasformazione(9));
  EXPECT_EQ(azioni, attese);
}

TEST_F(ScorciatoieDesktop, LockKeysDoNotStopAChordAndAHeldChordActsOnce) {
  auto s = registrate();
  x.tasto(X_CAPS, true);
  x.tasto(X_CAPS, false);
  x.accordo(X_1);
  x.tasto(X_NUM, true);
  x.tasto(X_NUM, false);
  x.accordo(X_R);
  x.tasto(X_CAPS, true);
  x.tasto(X_CAPS, false);
  x.accordo(X_N);
  x.tasto(X_NUM, true);
  x.tasto(X_NUM, false);
  ASSERT_TRUE(arrivate(3));
  // Held past the server's repeat delay (660 ms on Xvfb): the key repeats; the chord acts once.
  for (auto t : {X_CTRL, X_ALT, X_K}) x.tasto(t, true);
  std::this_thread::sleep_for(900ms);
  for (auto t : {X_K, X_ALT, X_CTRL}) x.tasto(t, false);
  x.accordo(X_9);
  ASSERT_TRUE(arrivate(5));
  EXPECT_EQ(azioni,
            (std::vector<A>{A::trasformazione(1), A::riunione(), A::scratchpad(), A::comando(), A::trasformazione(9)}));
}

TEST_F(ScorciatoieDesktop, AChordHeldByAnotherProgramIsLoggedAndTheOthersWork) {
  Client altro;
  auto* e =
      xcb_request_check(altro.c, xcb_grab_key_checked(altro.c, 0, altro.radice, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1,
                                                      X_5, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  ASSERT_EQ(e, nullptr) << "la presa dell'altro programma non è riuscita";
  auto s = registrate();
  EXPECT_EQ(s->rifiutate(), std::vector<int>{5});
  EXPECT_EQ(s->registrate(), (std::vector<int>{1, 2, 3, 4, 6, 7, 8, 9, 100, 101, 102}));
  std::vector<std::string> righe;
  for (auto& r : log->righe())
    if (r.categoria == "scorciatoie") righe.push_back(r.messaggio);
  EXPECT_EQ(righe, std::vector<std::string>{"scorciatoia 5 già usata da un'altra app"});
  // The chord of 5 goes to its owner; 4, 6 and R still reach us.
  x.accordo(X_5);
  x.accordo(13);
  x.accordo(X_6);
  x.accordo(X_R);
  ASSERT_TRUE(arrivate(3));
  EXPECT_EQ(azioni, (std::vector<A>{A::trasformazione(4), A::trasformazione(6), A::riunione()}));
}

TEST_F(ScorciatoieDesktop, ChordsFollowThePhysicalKeyWhateverTheLayoutPrintsOnIt) {
  // Like a French layout on the 1 key, and K and T swapped as other layouts move letters.
  constexpr xcb_keysym_t kAmpersand = 0x26, kUno = 0x31, kT = 0x74, kK = 0x6b;
  Mappa m(x, {{X_1, {kAmpersand, kUno}}, {X_K, {kT}}, {X_T, {kK}}});
  auto s = registrate();
  x.accordo(X_1);
  x.accordo(X_T);  // prints "k" now: not the chord
  x.accordo(X_K);
  ASSERT_TRUE(arrivate(2));
  attendi([] { return false; }, 100ms);
  EXPECT_EQ(azioni, (std::vector<A>{A::trasformazione(1), A::comando()}));
}

TEST_F(ScorciatoieDesktop, ChordsAreLetGoWhenTheObjectGoes) {
  registrate().reset();
  Client altro;
  auto* e =
      xcb_request_check(altro.c, xcb_grab_key_checked(altro.c, 0, altro.radice, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1,
                                                      X_1, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  EXPECT_EQ(e, nullptr) << "la scorciatoia è ancora tenuta";
  std::free(e);
}

// ---- The frontmost application.

struct AppDesktop : ::testing::Test {
  std::unique_ptr<fondamenta::SuEsecutore> su;
  Client x;

  void SetUp() override {
    VELANTO_SOLO_NEL_HARNESS();
    su = std::make_unique<fondamenta::SuEsecutore>(&ciclo());
    comeDalBanco();
  }
  void TearDown() override {
    if (su) comeDalBanco();
  }
  // The display as the harness gives it, whatever tests before left on it: no
  // active window named, the focus under the pointer.
  void comeDalBanco() {
    xcb_delete_property(x.c, x.radice, x.atomo("_NET_ACTIVE_WINDOW"));
    xcb_set_input_focus(x.c, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
    x.sincronizza();
  }
  std::pair<std::unique_ptr<nucleo::prova::Processo>, xcb_window_t> finestra(const std::string& classe) {
    auto p = std::make_unique<nucleo::prova::Processo>(std::vector<std::string>{
        "/usr/bin/python3", std::string(VELANTO_SORGENTI) + "/tests/Velanto/AppDesktop/finestra.py", classe});
    auto id = p->riga("pronto ");
    EXPECT_TRUE(id) << "la finestra " << classe << " non è partita";
    return {std::move(p), id ? static_cast<xcb_window_t>(std::stoul(*id)) : XCB_NONE};
  }
  // A window of this process, as the application's own menu or window would be.
  xcb_window_t nostra() {
    xcb_window_t w = xcb_generate_id(x.c);
    auto* s = xcb_setup_roots_iterator(xcb_get_setup(x.c)).data;
    xcb_create_window(x.c, XCB_COPY_FROM_PARENT, w, x.radice, 0, 0, 50, 50, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      s->root_visual, 0, nullptr);
    const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
    xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, w, x.atomo("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    const char classe[] = "velanto\0Velanto";
    xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof classe, classe);
    xcb_map_window(x.c, w);
    x.sincronizza();
    return w;
  }
  // Starts `riattiva` on the main executor; `r` gets its answer.
  static fondamenta::Maniglia<> riattiva(const std::shared_ptr<velanto::AppDiPrima>& t,
                                         std::optional<std::optional<std::string>>& r) {
    return fondamenta::avvia(ciclo(), [t, &r]() -> fondamenta::Compito<> {
      auto c = t->riattiva();
      r = co_await std::move(c);
    });
  }
  std::optional<std::string> riattiva(const std::shared_ptr<velanto::AppDiPrima>& t) {
    std::optional<std::optional<std::string>> r;
    auto m = riattiva(t, r);
    EXPECT_TRUE(attendi([&] { return r.has_value(); })) << "riattiva non ha risposto";
    return r.value_or(std::nullopt);
  }
};

// No window manager (the harness's display as it is): the window is focused
// directly, and what has the focus is in front.
TEST_F(AppDesktop, WithoutAWindowManagerFocusesTheRememberedWindowItself) {
  auto [uno, idUno] = finestra("ProvaUno");
  const xcb_window_t fUno = idUno;  // a variable, so the waits below can capture it
  ASSERT_TRUE(fUno);
  auto w = nostra();
  x.rendiAttiva(fUno, false);
  auto t = velanto::AppDiPrima::crea();
  ASSERT_TRUE(t->ultima());
  EXPECT_EQ(t->ultima()->bundleID, "provauno");
  EXPECT_EQ(t->ultima()->pid, uno->pid());

  x.rendiAttiva(w, false);
  EXPECT_EQ(riattiva(t), std::optional<std::string>("provauno"));
  EXPECT_EQ(x.fuoco(), fUno);

  // It quits: nothing comes back and the focus stays where it is.
  x.rendiAttiva(w, false);
  uno.reset();
  ASSERT_TRUE(attendi([&] { return !x.esiste(fUno); }));
  EXPECT_EQ(riattiva(t), std::nullopt);
  EXPECT_EQ(x.fuoco(), w);
}

// The test plays a window manager: it names itself on the root window, reports
// the active window there and takes activation requests.
struct GestoreProva {
  Client& x;
  xcb_atom_t verifica = x.atomo("_NET_SUPPORTING_WM_CHECK"), attiva = x.atomo("_NET_ACTIVE_WINDOW");
  xcb_window_t propria = xcb_generate_id(x.c);
  std::vector<std::uint32_t> richieste;  // windows asked for by a pager's request

  explicit GestoreProva(Client& x) : x(x) {
    xcb_create_window(x.c, XCB_COPY_FROM_PARENT, propria, x.radice, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    for (auto dove : {x.radice, propria})
      xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, dove, verifica, XCB_ATOM_WINDOW, 32, 1, &propria);
    const std::uint32_t redirezione = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    auto* e =
        xcb_request_check(x.c, xcb_change_window_attributes_checked(x.c, x.radice, XCB_CW_EVENT_MASK, &redirezione));
    EXPECT_EQ(e, nullptr) << "un altro gestore di finestre è già attivo";
    std::free(e);
  }
  ~GestoreProva() {
    xcb_delete_property(x.c, x.radice, verifica);
    const std::uint32_t niente = 0;
    xcb_change_window_attributes(x.c, x.radice, XCB_CW_EVENT_MASK, &niente);
    xcb_destroy_window(x.c, propria);
    x.sincronizza();
  }
  void leggi() {
    while (xcb_generic_event_t* ev = xcb_poll_for_event(x.c)) {
      if ((ev->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
        const auto* cm = reinterpret_cast<const xcb_client_message_event_t*>(ev);
        if (cm->type == attiva && cm->format == 32 && cm->data.data32[0] == 2) richieste.push_back(cm->window);
      }
      std::free(ev);
    }
  }
};

TEST_F(AppDesktop, FollowsTheWindowManagersActiveWindowAndAsksItToGiveTheFrontBack) {
  auto [uno, idUno] = finestra("ProvaUno");
  const xcb_window_t fUno = idUno;  // a variable, so the waits below can capture it
  auto [due, fDue] = finestra("ProvaDue");
  ASSERT_TRUE(fUno && fDue);
  auto w = nostra();
  Client c;
  GestoreProva wm(c);

  c.rendiAttiva(fDue);
  auto t = velanto::AppDiPrima::crea();
  ASSERT_TRUE(t->ultima());
  EXPECT_EQ(t->ultima()->bundleID, "provadue");
  c.rendiAttiva(fUno);
  ASSERT_TRUE(attendi([&] { return t->ultima() && t->ultima()->finestra == fUno; }));
  EXPECT_EQ(t->ultima()->pid, uno->pid());
  // The user comes to this application: the other one stays remembered.
  c.rendiAttiva(w);
  attendi([] { return false; }, 300ms);
  ASSERT_EQ(t->ultima()->finestra, fUno);

  std::optional<std::optional<std::string>> r;
  auto m = riattiva(t, r);
  const auto inizio = std::chrono::steady_clock::now();
  std::optional<std::chrono::steady_clock::time_point> chiesta;
  xcb_window_t fuocoAllaRichiesta = XCB_NONE;
  EXPECT_TRUE(attendi([&] {
    wm.leggi();
    if (!chiesta && !wm.richieste.empty()) {
      chiesta = std::chrono::steady_clock::now();
      fuocoAllaRichiesta = x.fuoco();
    }
    // The manager takes its time before it switches.
    if (chiesta && c.fuoco() != fUno && std::chrono::steady_clock::now() - *chiesta >= 300ms) c.rendiAttiva(fUno);
    return r.has_value();
  }));
  EXPECT_EQ(wm.richieste, std::vector<std::uint32_t>{fUno});
  EXPECT_EQ(fuocoAllaRichiesta, w) << "la finestra è stata presa senza il gestore";
  EXPECT_EQ(r, std::optional<std::optional<std::string>>(std::optional<std::string>("provauno")));
  EXPECT_GE(std::chrono::steady_clock::now() - inizio, 450ms);

  // It quits: nothing is asked and nothing comes back.
  c.rendiAttiva(w);
  uno.reset();
  ASSERT_TRUE(attendi([&] { return !x.esiste(fUno); }));
  EXPECT_EQ(riattiva(t), std::nullopt);
  wm.leggi();
  EXPECT_EQ(wm.richieste.size(), 1u);
}

}  // namespace
