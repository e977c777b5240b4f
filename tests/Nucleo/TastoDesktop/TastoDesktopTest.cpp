// The dictation key on a real X server (the desktop harness's Xvfb): layouts by
// character, keys sent through XTEST by another program, grabs that keep keys from
// the focused window, a display that goes away.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "Fondamenta/Registro.hpp"
#include "Nucleo/Tasto/CodiceTasto.hpp"
#include "Nucleo/Tasto/Tasto.hpp"
#include "Piattaforma/Tastiera/AscoltoTasti.hpp"
#include "sostituti/Nucleo/RaccoltaSegnali.hpp"

extern char** environ;

namespace nucleo {
namespace {

using namespace std::chrono_literals;
using A = AzioneTasto;
using cervello::ModoDettatura;

const std::string kTasti = std::string(VELANTO_SORGENTI) + "/tests/Nucleo/TastoDesktop/tasti.py";
// X key codes of the harness's keyboard (evdev + 8).
constexpr int X_CTRL_D = 105, X_ESC = 9, X_P = 33, X_A = 38, X_Z = 52;

#define SOLO_NEL_BANCO_DESKTOP()                \
  if (!std::getenv("VELANTO_AMBIENTE_DESKTOP")) \
  GTEST_SKIP() << "prova da desktop: tests/ambiente-desktop.sh ctest --test-dir build/debug -L desktop"

// Starts a program with DISPLAY set to `display` (the harness's when empty).
pid_t lancia(const std::vector<std::string>& argv, const std::string& display = {}, int fdUscita = -1) {
  std::vector<std::string> amb;
  for (char** e = environ; *e; ++e)
    if (display.empty() || std::string(*e).rfind("DISPLAY=", 0) != 0) amb.emplace_back(*e);
  if (!display.empty()) amb.push_back("DISPLAY=" + display);
  std::vector<char*> a, e;
  for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (auto& s : amb) e.push_back(const_cast<char*>(s.c_str()));
  e.push_back(nullptr);
  posix_spawn_file_actions_t azioni;
  posix_spawn_file_actions_init(&azioni);
  if (fdUscita >= 0) posix_spawn_file_actions_adddup2(&azioni, fdUscita, 5);
  pid_t pid = -1;
  int r = posix_spawnp(&pid, a[0], &azioni, nullptr, a.data(), e.data());
  posix_spawn_file_actions_destroy(&azioni);
  return r == 0 ? pid : -1;
}

int esegui(const std::vector<std::string>& argv, const std::string& display = {}) {
  pid_t pid = lancia(argv, display);
  if (pid < 0) return -1;
  int stato = 0;
  waitpid(pid, &stato, 0);
  return WIFEXITED(stato) ? WEXITSTATUS(stato) : -1;
}

void premi(std::vector<std::string> passi, const std::string& display = {}) {
  passi.insert(passi.begin(), {"/usr/bin/python3", kTasti, "premi"});
  ASSERT_EQ(esegui(passi, display), 0) << "tasti.py premi non riuscito";
}

std::string giu(int x) { return std::to_string(x) + ":1"; }
std::string su(int x) { return std::to_string(x) + ":0"; }

std::unique_ptr<Tasto> creaTasto(OpzioniTasto o = {}, std::string display = {}) {
  Tasto::Regolazioni r;
  r.intervalloSalute = 100ms;
  r.ascolto = [display] { return piattaforma::creaAscoltoX(display); };
  return std::make_unique<Tasto>(std::move(o), std::move(r));
}

void layout(const char* nome) { ASSERT_EQ(esegui({"setxkbmap", nome}), 0) << "setxkbmap " << nome; }

struct Ripristina {
  ~Ripristina() { esegui({"setxkbmap", "us"}); }
};

// The layout read from the server. Debian 12's Xvfb keeps its US map whatever
// setxkbmap asks (the server compiles the rules' default): other layouts are
// checked over hand-written maps in the unit tests.
TEST(TastoDesktop, CodiciPerCarattereDalLayoutDelServer) {
  SOLO_NEL_BANCO_DESKTOP();
  Ripristina r;
  layout("us");
  auto us = CodiceTasto::datiLayout();
  ASSERT_TRUE(us);
  EXPECT_EQ(us->nome, "English (US)");
  EXPECT_EQ(CodiceTasto::codicePerCarattere("p", false), 35);
  EXPECT_EQ(CodiceTasto::codicePerCarattere("a", true), 0);
  EXPECT_EQ(CodiceTasto::codiceComando("v"), 9);
  EXPECT_EQ(CodiceTasto::codiceComando("c"), 8);
  EXPECT_EQ(CodiceTasto::codice(";", *us, false), 41);
  EXPECT_EQ(CodiceTasto::codice("`", *us, false), 50);
  EXPECT_FALSE(CodiceTasto::codice("ò", *us, false));
}

TEST(TastoDesktop, CambioDiLayoutArrivaComeSegnale) {
  SOLO_NEL_BANCO_DESKTOP();
  Ripristina r;
  layout("us");
  auto tasto = creaTasto();
  prova::RaccoltaSegnali raccolta(tasto->segnali());
  ASSERT_TRUE(tasto->avvia().tapVivo);
  layout("it");
  EXPECT_TRUE(raccolta.attendi(
      [](const auto& v) { return prova::RaccoltaSegnali::conta(v, SegnaleTasto::Tipo::tastiera) > 0; }));
}

TEST(TastoDesktop, TastiXTestRaggiungonoLaMacchinaDegliStati) {
  SOLO_NEL_BANCO_DESKTOP();
  auto tasto = creaTasto();
  prova::RaccoltaSegnali raccolta(tasto->segnali());
  ASSERT_TRUE(tasto->avvia().tapVivo);
  premi({giu(X_CTRL_D)});
  ASSERT_TRUE(raccolta.attendiAzioni(1));
  premi({giu(X_ESC), su(X_ESC), su(X_CTRL_D)});
  ASSERT_TRUE(raccolta.attendiAzioni(2));
  // Another program's key while the key is held is the user's: a shortcut.
  premi({giu(X_CTRL_D), giu(X_A), su(X_A), su(X_CTRL_D)});
  ASSERT_TRUE(raccolta.attendiAzioni(4));
  EXPECT_EQ(raccolta.azioni(), (std::vector<A>{A::avvia(), A::annulla(), A::avvia(), A::scarta()}));
}

// While another program presses and releases a key as fast as it can, every
// keymap answer agrees with the events handed before it: an event made after the
// answer but read with it would look like a lost release (and resynchronise the
// key in the middle of a dictation).
TEST(TastoDesktop, EveryKeymapAnswerAgreesWithTheEventsHandedBeforeIt) {
  SOLO_NEL_BANCO_DESKTOP();
  auto ascolto = piattaforma::creaAscoltoX();
  std::string errore;
  ASSERT_TRUE(ascolto->apri(errore)) << errore;
  std::set<std::uint16_t> visti;
  auto annota = [&](const piattaforma::EventoTastiera& e) {
    if (e.tipo == piattaforma::EventoTastiera::Tipo::giu) visti.insert(e.codice);
    if (e.tipo == piattaforma::EventoTastiera::Tipo::su) visti.erase(e.codice);
  };
  auto primo = ascolto->premuti(annota);
  ASSERT_TRUE(primo);
  visti = *primo;
  std::vector<std::string> passi{"/usr/bin/python3", kTasti, "premi"};
  for (int i = 0; i < 2000; ++i) {
    passi.push_back(giu(X_Z));
    passi.push_back(su(X_Z));
  }
  const pid_t pid = lancia(passi);
  ASSERT_GT(pid, 0);
  int letture = 0, disaccordi = 0, stato = 0;
  while (waitpid(pid, &stato, WNOHANG) == 0) {
    auto giu = ascolto->premuti(annota);
    ASSERT_TRUE(giu);
    ++letture;
    if (*giu != visti) ++disaccordi;
  }
  ASSERT_TRUE(WIFEXITED(stato) && WEXITSTATUS(stato) == 0) << "tasti.py premi non riuscito";
  ASSERT_TRUE(ascolto->leggi(annota));
  EXPECT_EQ(disaccordi, 0) << "of " << letture << " answers";
  EXPECT_TRUE(visti.empty()) << "the key's last release was handed";
}

// A focused window of another process that records the keys it gets.
struct Finestra {
  std::string file;
  pid_t pid = -1;
  explicit Finestra(const char* nome, std::vector<std::string> extra = {}) {
    file = std::string(std::getenv("VELANTO_AMBIENTE_DESKTOP")) + "/" + nome;
    std::remove(file.c_str());
    std::vector<std::string> argv{"/usr/bin/python3", kTasti, "finestra", file};
    argv.insert(argv.end(), extra.begin(), extra.end());
    pid = lancia(argv);
  }
  ~Finestra() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  std::string visti() const {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool attendiRiga(const std::string& riga) const {
    for (auto limite = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < limite;) {
      if (visti().find(riga + "\n") != std::string::npos) return true;
      poll(nullptr, 0, 10);  // the fixture writes from another process: look again shortly
    }
    return false;
  }
  bool ha(int codice) const { return visti().find("\n" + std::to_string(codice) + "\n") != std::string::npos; }
};

TEST(TastoDesktop, ITastiPresiNonArrivanoAllaFinestra) {
  SOLO_NEL_BANCO_DESKTOP();
  Finestra finestra("finestra-tasti.txt");
  ASSERT_GT(finestra.pid, 0);
  ASSERT_TRUE(finestra.attendiRiga("pronta"));

  OpzioniTasto o;
  o.codiciLettere = {{"P", *CodiceTasto::codicePerCarattere("P", false)}};
  auto tasto = creaTasto(o);
  prova::RaccoltaSegnali raccolta(tasto->segnali());
  ASSERT_TRUE(tasto->avvia().tapVivo);

  premi({giu(X_A), su(X_A)});
  premi({giu(X_CTRL_D)});
  ASSERT_TRUE(raccolta.attendiAzioni(1));
  premi({giu(X_P), su(X_P)});
  ASSERT_TRUE(raccolta.attendiAzioni(2));
  premi({giu(X_ESC), su(X_ESC)});
  ASSERT_TRUE(raccolta.attendiAzioni(3));
  premi({su(X_CTRL_D), giu(X_Z), su(X_Z)});
  ASSERT_TRUE(finestra.attendiRiga(std::to_string(X_Z)));

  EXPECT_EQ(raccolta.azioni(), (std::vector<A>{A::avvia(), A::modo(ModoDettatura::prompt), A::annulla()}));
  EXPECT_TRUE(finestra.ha(X_A)) << finestra.visti();
  EXPECT_FALSE(finestra.ha(X_P)) << finestra.visti();
  EXPECT_FALSE(finestra.ha(X_ESC)) << finestra.visti();
}

// Another client holds Super+Escape: a grab with any modifier is refused, and the
// key is held one modifier combination at a time instead, at each dictation; the
// log says so once while it lasts.
TEST(TastoDesktop, UnaPresaAltruiNonLasciaPassareEsc) {
  SOLO_NEL_BANCO_DESKTOP();
  Finestra finestra("finestra-presa.txt", {std::to_string(X_ESC)});
  ASSERT_GT(finestra.pid, 0);
  ASSERT_TRUE(finestra.attendiRiga("pronta"));
  auto registro = std::make_shared<fondamenta::MemoriaRegistro>();
  auto prima = fondamenta::installaDestinazioneRegistro(registro);

  auto tasto = creaTasto();
  prova::RaccoltaSegnali raccolta(tasto->segnali());
  ASSERT_TRUE(tasto->avvia().tapVivo);
  for (std::size_t volta = 1; volta <= 2; ++volta) {
    premi({giu(X_CTRL_D)});
    ASSERT_TRUE(raccolta.attendiAzioni(2 * volta - 1));
    premi({giu(X_ESC), su(X_ESC), su(X_CTRL_D), giu(X_Z), su(X_Z)});
    ASSERT_TRUE(raccolta.attendiAzioni(2 * volta));
    ASSERT_TRUE(finestra.attendiRiga(std::to_string(X_Z)));
  }
  fondamenta::installaDestinazioneRegistro(prima);

  EXPECT_EQ(raccolta.azioni(), (std::vector<A>{A::avvia(), A::annulla(), A::avvia(), A::annulla()}));
  EXPECT_FALSE(finestra.ha(X_ESC)) << finestra.visti();
  std::map<fondamenta::Livello, int> righe;
  for (const auto& r : registro->righe())
    if (r.messaggio.find("presa del tasto " + std::to_string(X_ESC) + " con ogni modificatore rifiutata: una "
                         "combinazione alla volta") != std::string::npos)
      ++righe[r.livello];
  EXPECT_EQ(righe[fondamenta::Livello::info], 1) << "said once while it lasts";
  // The second dictation's refusal, and any of the listener's re-arming.
  EXPECT_GE(righe[fondamenta::Livello::debug], 1) << "the refusal was not met again";
}

// A display of the test's own, to take away.
struct XvfbPrivato {
  pid_t pid = -1;
  std::string display;
  XvfbPrivato() {
    int tubo[2];
    if (pipe(tubo) != 0) return;
    pid = lancia({"Xvfb", "-displayfd", "5", "-screen", "0", "640x480x24", "-nolisten", "tcp"}, {}, tubo[1]);
    close(tubo[1]);
    pollfd p{tubo[0], POLLIN, 0};
    std::string numero;
    char c;
    while (poll(&p, 1, 10000) > 0 && read(tubo[0], &c, 1) == 1 && c != '\n') numero += c;
    close(tubo[0]);
    if (!numero.empty()) display = ":" + numero;
  }
  void ferma() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ~XvfbPrivato() { ferma(); }
};

TEST(TastoDesktop, DisplayCheSparisceTastoMortoSenzaBlocchi) {
  SOLO_NEL_BANCO_DESKTOP();
  XvfbPrivato x;
  ASSERT_FALSE(x.display.empty()) << "Xvfb privato non partito";
  auto tasto = creaTasto({}, x.display);
  prova::RaccoltaSegnali raccolta(tasto->segnali());
  ASSERT_TRUE(tasto->avvia().tapVivo);
  premi({giu(X_CTRL_D)}, x.display);
  ASSERT_TRUE(raccolta.attendiAzioni(1));
  x.ferma();
  ASSERT_TRUE(raccolta.attendiAzioni(2));
  auto fine = raccolta.azioni()[1];
  EXPECT_TRUE(fine == A::ferma() || fine == A::scarta());
  ASSERT_TRUE(raccolta.attendi([](const auto& v) {
    for (auto it = v.rbegin(); it != v.rend(); ++it)
      if (it->tipo == SegnaleTasto::Tipo::salute) return !it->salute.tapVivo && !it->salute.accessibilita;
    return false;
  }));
  tasto.reset();

  // No server at all: unavailable, with the text that says why. Not on the
  // number the private display had: freed, it goes to the next server started
  // on this machine (another suite's, beside this one), and a server started
  // with -displayfd takes the lowest free number, nowhere near this one.
  auto senza = creaTasto({}, ":65535");
  auto s = senza->avvia();
  EXPECT_FALSE(s.tapVivo);
  EXPECT_EQ(s.avviso(), "Manca una sessione X11: Velanto non sente il tasto.");
}

}  // namespace
}  // namespace nucleo
