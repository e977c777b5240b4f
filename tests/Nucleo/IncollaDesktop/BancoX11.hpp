#pragma once
// The clipboard on the harness's X display as the desktop tests of the paste
// use it: the fixture with the program's clipboard, its paste and runs of the
// main loop, the fixture programs, the keepers seen from outside and Xfce's
// settings daemon as the clipboard manager.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xtest.h>

#include <cstdio>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <memory>
#include <set>
#include <thread>

#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Nucleo/Incolla/Appunti.hpp"
#include "Nucleo/Incolla/Incolla.hpp"
#include "Piattaforma/Appunti/Lavagna.hpp"
#include "Piattaforma/Finestre/Finestre.hpp"
#include "Piattaforma/X11/Xcb.hpp"
#include "Piattaforma/Tastiera/TastieraSintetica.hpp"
#include "Custodi.hpp"
#include "Harness.hpp"
#include "Processi.hpp"

namespace nucleo::prova {

using namespace std::chrono_literals;
using fondamenta::Compito;

inline const std::string kCartella = std::string(VELANTO_SORGENTI) + "/tests/Nucleo/IncollaDesktop/";

inline fondamenta::CicloEventi& ciclo() { return cicloPrincipale(); }

// The option by which this test's own binary runs as the program killed in the
// kill tests (IncollaX11Test.cpp).
inline constexpr const char* kOpzioneIncollatore = "--incolla-e-attendi";

// The keepers this test started that still run and hold items (or, with
// `ancheInAttesa`, that wait for them too), by process id.
inline std::vector<pid_t> custodiFigli(bool ancheInAttesa = false) {
  std::vector<pid_t> r;
  for (const auto& voce : std::filesystem::directory_iterator("/proc")) {
    const auto nome = voce.path().filename().string();
    if (nome.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(voce.path() / "stat");
    std::string riga;
    std::getline(stat, riga);
    const auto chiusa = riga.rfind(')');
    if (chiusa == std::string::npos) continue;
    std::istringstream resto(riga.substr(chiusa + 2));
    char stato = 0;
    pid_t genitore = 0;
    resto >> stato >> genitore;
    if (genitore != ::getpid() || stato == 'Z') continue;
    if (ancheInAttesa ? custode(voce.path()) : custodeConAppunti(voce.path())) r.push_back(std::stoi(nome));
  }
  std::sort(r.begin(), r.end());
  return r;
}
inline int custodiVivi() { return static_cast<int>(custodiFigli().size()); }

// Names of the root window's properties.
inline std::set<std::string> proprietaRadice() {
  std::set<std::string> r;
  std::istringstream righe(uscita({"xprop", "-root"}));
  for (std::string riga; std::getline(righe, riga);)
    if (auto a = riga.find('('); !riga.empty() && riga[0] != '\t' && riga[0] != ' ' && a != std::string::npos)
      r.insert(riga.substr(0, a));
  return r;
}

// Whether a clipboard manager owns CLIPBOARD_MANAGER.
inline bool gestoreAppunti() {
  auto x = piattaforma::x11::connetti();
  if (!x) return false;
  auto nome = piattaforma::x11::Risposta<xcb_intern_atom_reply_t>(
      xcb_intern_atom_reply(x->c, xcb_intern_atom(x->c, 0, 17, "CLIPBOARD_MANAGER"), nullptr));
  auto chi = piattaforma::x11::Risposta<xcb_get_selection_owner_reply_t>(
      xcb_get_selection_owner_reply(x->c, xcb_get_selection_owner(x->c, nome ? nome->atom : XCB_NONE), nullptr));
  const bool r = chi && chi->owner != XCB_NONE;
  xcb_disconnect(x->c);
  return r;
}

// The user's keyboard, through XTest on a connection of its own: each key by its
// symbol, the server having it before the call returns.
struct TastieraUtente {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  ~TastieraUtente() { xcb_disconnect(c); }
  TastieraUtente() = default;
  TastieraUtente(const TastieraUtente&) = delete;
  TastieraUtente& operator=(const TastieraUtente&) = delete;

  std::uint8_t codice(xcb_keysym_t simbolo) {
    const auto* setup = xcb_get_setup(c);
    const int quanti = setup->max_keycode - setup->min_keycode + 1;
    piattaforma::x11::Risposta<xcb_get_keyboard_mapping_reply_t> m(xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<std::uint8_t>(quanti)), nullptr));
    if (!m) return 0;
    const auto* s = xcb_get_keyboard_mapping_keysyms(m.get());
    for (int k = 0; k < quanti; ++k)
      for (int l = 0; l < m->keysyms_per_keycode; ++l)
        if (s[k * m->keysyms_per_keycode + l] == simbolo) return static_cast<std::uint8_t>(setup->min_keycode + k);
    return 0;
  }
  void tasto(xcb_keysym_t simbolo, bool giu) {
    const auto k = codice(simbolo);
    ASSERT_NE(k, 0) << "nessun tasto per " << simbolo;
    xcb_test_fake_input(c, giu ? XCB_KEY_PRESS : XCB_KEY_RELEASE, k, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  }
  // A chord: pressed in order, released the other way round.
  void accordo(std::initializer_list<xcb_keysym_t> simboli) {
    for (auto s : simboli) tasto(s, true);
    for (auto i = std::rbegin(simboli); i != std::rend(simboli); ++i) tasto(*i, false);
  }
};
inline constexpr xcb_keysym_t kControlL = 0xffe3, kControlR = 0xffe4, kShiftL = 0xffe1, kInsert = 0xff63, kV = 0x76;

// Xfce's settings daemon, which owns CLIPBOARD_MANAGER in every Xfce session,
// for one test: the root window's properties it sets (X resources among them)
// go with it, so no later test sees its settings.
struct DemoneXfce {
  std::set<std::string> prima = proprietaRadice();
  std::unique_ptr<Processo> demone =
      std::make_unique<Processo>(std::vector<std::string>{"xfsettingsd", "--no-daemon", "--replace"});
  bool pronto = prova_harness::finoA(gestoreAppunti);
  ~DemoneXfce() {
    demone.reset();
    for (const auto& p : proprietaRadice())
      if (!prima.contains(p)) uscita({"xprop", "-root", "-remove", p});
  }
};

struct X11 : ::testing::Test {
  using E = RicevutaIncolla;
  std::shared_ptr<piattaforma::Lavagna> lav;

  void SetUp() override {
    if (!std::getenv("VELANTO_AMBIENTE_DESKTOP"))
      GTEST_SKIP() << "serve il display X del banco: eseguire con tests/ambiente-desktop.sh";
    ciclo();
    lav = piattaforma::creaLavagnaX11();
  }

  std::unique_ptr<Processo> fissa(std::vector<std::string> argomenti, const std::string& script = "appunti.py") {
    argomenti.insert(argomenti.begin(), {"/usr/bin/python3", kCartella + script});
    auto p = std::make_unique<Processo>(argomenti);
    auto pronto = p->riga("pronto ");
    EXPECT_TRUE(pronto) << "la fixture " << argomenti.back() << " non è partita";
    if (pronto) xid = std::stoul(*pronto);
    return p;
  }
  static std::string xclip(const std::string& tipo = "UTF8_STRING") {
    return uscita({"timeout", "5", "xclip", "-selection", "clipboard", "-o", "-t", tipo});
  }
  static std::string contenuto(const std::string& percorso) {
    std::ifstream f(percorso, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  // A file of `n` bytes of text under the harness's folder.
  static std::string file(const std::string& nome, std::size_t n) {
    std::string percorso = std::string(std::getenv("VELANTO_AMBIENTE_DESKTOP")) + "/" + nome;
    std::string s;
    s.reserve(n);
    for (std::size_t i = 0; s.size() < n; ++i) s += "riga " + std::to_string(i) + " àèìòù\n";
    s.resize(n);
    // Whole characters (two bytes at most here): a cut one would not be text.
    if (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xe0) == 0xc0) s.back() = '\n';
    std::ofstream(percorso, std::ios::binary) << s;
    return percorso;
  }
  // `n` bytes of text that xclip owns from now on as UTF8_STRING, its owner in
  // `xclip`: the text.
  std::string testoDiXclip(const std::string& nome, std::size_t n, std::unique_ptr<Processo>& xclip) {
    const auto prima = lav->conteggio();
    const auto percorso = file(nome, n);
    xclip = std::make_unique<Processo>(
        std::vector<std::string>{"xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", "-i", percorso});
    attendiProprietario(prima);
    std::ifstream f(percorso, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  // Waits (bounded) until somebody other than the program owns the clipboard.
  void attendiProprietario(std::int64_t prima) {
    auto fine = std::chrono::steady_clock::now() + 10s;
    while (lav->conteggio() == prima || lav->tipi().elementi.empty()) {
      ASSERT_LT(std::chrono::steady_clock::now(), fine) << "nessun nuovo proprietario degli appunti";
      Processo attesa({"sleep", "0.02"});
      attesa.fine(1s);
    }
  }

  // Runs a task on the main executor to its end (bounded).
  template <class T>
  T esegui(std::function<Compito<T>()> corpo) {
    std::optional<T> r;
    auto& c = ciclo();
    auto m = fondamenta::avvia(c, [&]() -> Compito<> {
      auto compito = corpo();
      r = co_await std::move(compito);
      c.ferma();
    });
    auto timer = fondamenta::servizioTempo().programma(fondamenta::orologio().adesso() + 20s,
                                                       [&c] { c.accoda([&c] { c.ferma(); }); });
    c.esegui();
    fondamenta::servizioTempo().annulla(timer);
    if (!r) ADD_FAILURE() << "il compito non è finito entro 20 s";
    return r.value_or(T{});
  }

  std::shared_ptr<Incolla> incollatore() {
    return Incolla::perX11(lav, piattaforma::creaTastieraSinteticaX11(), piattaforma::creaFinestreX11());
  }
  EsitoInserimento incolla(const std::shared_ptr<Incolla>& inc, cervello::DaIncollare c) {
    return esegui<EsitoInserimento>([inc, c]() -> Compito<EsitoInserimento> {
      auto compito = inc->incolla(c);
      co_return co_await std::move(compito);
    });
  }
  // As a dictation has it: the clipboard photographed at the recording's start,
  // then the paste.
  EsitoInserimento preparaEIncolla(const std::shared_ptr<Incolla>& inc, cervello::DaIncollare c) {
    esegui<bool>([inc]() -> Compito<bool> {
      inc->prepara();
      co_return true;
    });
    return incolla(inc, std::move(c));
  }
  // The field's report of `atteso` (earlier reports skipped); nothing when none
  // came, with what did in `visti`.
  static std::optional<std::string> testoDelCampo(Processo& campo, const std::string& atteso,
                                                  std::string* visti = nullptr) {
    std::optional<std::string> r;
    while ((r = campo.riga("testo ")) && *r != "\"" + atteso + "\"")
      if (visti) *visti += *r + "\n";
    return r;
  }
  bool attendiRipristino(const std::shared_ptr<Incolla>& inc) {
    return esegui<bool>([inc]() -> Compito<bool> {
      auto compito = inc->attendiRipristino();
      co_return co_await std::move(compito);
    });
  }

  // The program of kOpzioneIncollatore in `modo`, killed once it took the
  // clipboard for its paste: each of its `fotografie` photographs asked for, its
  // keeper let start (the gate opens once a keeper waits at it). Whether it went so.
  // `primaDellaMorte` runs once it took the clipboard, before it is killed.
  static bool uccisoDopoLaPresa(const std::string& modo, int fotografie,
                                const std::function<void()>& primaDellaMorte = {}) {
    const auto cancello = std::string(std::getenv("VELANTO_AMBIENTE_DESKTOP")) + "/cancello-" + modo;
    std::filesystem::remove(cancello);
    if (::mkfifo(cancello.c_str(), 0600) != 0) return false;
    Processo programma({"/proc/self/exe", kOpzioneIncollatore, modo, cancello});
    for (int i = 0; i < fotografie; ++i) {
      if (!programma.riga("fotografo", 60s)) {
        ADD_FAILURE() << "il programma non chiede la foto";
        return false;
      }
      int porta = -1;
      if (!prova_harness::finoA([&] { return (porta = ::open(cancello.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; })) {
        ADD_FAILURE() << "nessun custode al cancello";
        return false;
      }
      const bool scritto = ::write(porta, "\n", 1) == 1;
      ::close(porta);
      if (!scritto) return false;
    }
    if (programma.riga("presa ", 60s) != "1") {
      ADD_FAILURE() << "il programma non ha preso gli appunti col custode";
      return false;
    }
    if (primaDellaMorte) primaDellaMorte();
    ::kill(programma.pid(), SIGKILL);
    return programma.fine(10s) == 128 + SIGKILL;
  }

  // After the program's end, whether the user's copy is on the clipboard
  // (`presente`): waited for until it is, or until no keeper holds a copy any
  // more, then looked at once more, so that a copy lost is said at once.
  static bool tornata(const std::function<bool()>& presente) {
    prova_harness::finoA([&] { return presente() || custodiSulDisplay() == 0; });
    return presente();
  }

  // Runs the main loop's work posted so far (the keepers' late words reach it).
  void giraIlCiclo() {
    esegui<bool>([]() -> Compito<bool> { co_return true; });
  }
  // The X server's time now.
  static std::string tempoDelServer() {
    auto u = uscita({"/usr/bin/python3", kCartella + "appunti.py", "tempo"});
    return u.starts_with("tempo ") ? u.substr(6, u.find('\n') - 6) : std::string();
  }
  // What a requestor gets for `tipo`, asked as of `tempo` (empty: now).
  static std::string chiesto(const std::string& tipo, const std::string& tempo = {}) {
    std::vector<std::string> argv{"/usr/bin/python3", kCartella + "appunti.py", "chiedi", tipo};
    if (!tempo.empty()) argv.push_back(tempo);
    Processo chi(argv);
    return chi.riga("risposta ").value_or("nessuna");
  }
  // Resident memory of a process, in MB.
  static double residente(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    for (std::string l; std::getline(f, l);)
      if (l.starts_with("VmRSS:")) return std::stod(l.substr(6)) / 1024.0;
    return 0;
  }

  unsigned long xid = 0;
};

}  // namespace nucleo::prova
