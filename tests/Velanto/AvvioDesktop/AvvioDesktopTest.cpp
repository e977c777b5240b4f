// The application binary starts on the harness's display, logs its start, and
// quits cleanly on a signal, shutting the core down in order first; a
// downloaded copy gives way to a newer one installed for the user.
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <stdlib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Harness.hpp"

#include "Piattaforma/Audio/ProvaDesktop.hpp"
#include "Piattaforma/Processi/Comando.hpp"
#include "Velanto/Applicazione.hpp"
#include "Velanto/BinarioProva.hpp"
#include "tests/BusDiProva.hpp"

extern char** environ;

namespace {

using prova_binario::attendiTesto;
using prova_binario::eseguibile;

class Avvio : public ::testing::TestWithParam<int> {};

// The application started on its own fresh folders (never the harness's shared
// ones, never a user's), its standard error on a pipe.
struct AppAvviata {
  pid_t pid = -1;
  int uscita = -1;
};

// `exe`: the binary to run; `altre`: more variables of its environment;
// `argomenti`: its command line after the program's name.
AppAvviata avviaApp(const std::filesystem::path& exe = eseguibile(), const std::vector<std::string>& altre = {},
                    std::vector<std::string> argomenti = {}) {
  AppAvviata r;
  EXPECT_TRUE(std::filesystem::exists(exe)) << exe;
  int tubo[2];
  if (pipe(tubo) != 0) return r;
  posix_spawn_file_actions_t azioni;
  posix_spawn_file_actions_init(&azioni);
  posix_spawn_file_actions_adddup2(&azioni, tubo[1], 2);
  posix_spawn_file_actions_addclose(&azioni, tubo[0]);
  std::string radice = std::string(std::getenv("VELANTO_AMBIENTE_DESKTOP")) + "/avvio-XXXXXX";
  if (!mkdtemp(radice.data())) return r;
  std::vector<std::string> amb;
  for (char** e = environ; *e; ++e) {
    std::string v(*e);
    if (v.rfind("XDG_DATA_HOME=", 0) != 0 && v.rfind("XDG_CONFIG_HOME=", 0) != 0 &&
        v.rfind("XDG_CACHE_HOME=", 0) != 0 && v.rfind("ASAN_OPTIONS=", 0) != 0)
      amb.push_back(v);
  }
  amb.push_back("XDG_DATA_HOME=" + radice + "/data");
  amb.push_back("XDG_CONFIG_HOME=" + radice + "/config");
  amb.push_back("XDG_CACHE_HOME=" + radice + "/cache");
  amb.emplace_back("VELANTO_REGISTRO_STDERR=1");
  for (const auto& v : altre) {
    const auto nome = v.substr(0, v.find('=') + 1);
    std::erase_if(amb, [&](const std::string& x) { return x.rfind(nome, 0) == 0; });
    amb.push_back(v);
  }
  // Qt's GL plugins, unloaded at exit, leave allocations the leak checker cannot
  // name ("unknown module"): leaks are not checked for the whole application.
  amb.emplace_back("ASAN_OPTIONS=abort_on_error=0:halt_on_error=1:detect_leaks=0");
  std::vector<char*> envp;
  for (auto& s : amb) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string percorso = exe.string();
  std::vector<char*> argv{percorso.data()};
  for (auto& a : argomenti) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (posix_spawn(&r.pid, percorso.c_str(), &azioni, nullptr, argv.data(), envp.data()) != 0) r.pid = -1;
  posix_spawn_file_actions_destroy(&azioni);
  close(tubo[1]);
  r.uscita = tubo[0];
  return r;
}

// Ends it with `segnale`; true when it closed in order within `limite` and exited 0.
bool chiudiApp(AppAvviata& a, int segnale, std::string& letto, std::chrono::seconds limite = std::chrono::seconds(30)) {
  kill(a.pid, segnale);
  bool chiusa = attendiTesto(a.uscita, letto, "app: chiusa in ordine", limite);
  if (!chiusa) kill(a.pid, SIGKILL);
  attendiTesto(a.uscita, letto, "\x01", std::chrono::seconds(30));  // the rest, until it closes its output
  int stato = 0;
  waitpid(a.pid, &stato, 0);
  close(a.uscita);
  return chiusa && WIFEXITED(stato) && WEXITSTATUS(stato) == 0;
}

TEST_P(Avvio, StartsLogsAndQuitsOnSignal) {
  VELANTO_SOLO_NEL_HARNESS();
  auto app = avviaApp();
  ASSERT_GT(app.pid, 0);
  std::string letto;
  bool avviata = attendiTesto(app.uscita, letto, "app: avviata", std::chrono::seconds(30));
  EXPECT_TRUE(chiudiApp(app, GetParam(), letto)) << letto;
  EXPECT_TRUE(avviata) << letto;
}

// A first start on fresh folders maps the first-launch window.
TEST(PrimoAvvioApp, CasaNuovaMostraBenvenuto) {
  VELANTO_SOLO_NEL_HARNESS();
  const auto inizio = std::chrono::steady_clock::now();
  auto app = avviaApp();
  ASSERT_GT(app.pid, 0);
  std::string trovata;
  const auto limite = inizio + std::chrono::seconds(30);
  while (trovata.empty() && std::chrono::steady_clock::now() < limite) {
    // --all: by default a window of the process or of that name would do.
    auto r = piattaforma::eseguiComando("/usr/bin/xdotool",
                                        {"search", "--all", "--onlyvisible", "--pid", std::to_string(app.pid),
                                         "--name", "^Benvenuto in Velanto$"},
                                        std::chrono::seconds(5));
    trovata = r.uscita;
    if (trovata.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inizio);
  std::printf("primo avvio: finestra di benvenuto dopo %lld ms\n", static_cast<long long>(ms.count()));
  std::string letto;
  EXPECT_FALSE(trovata.empty()) << "la finestra «Benvenuto in Velanto» non è comparsa";
  // Without a tray area the main window opens too: the steps stay in front of it.
  // The X server lists its top-level windows from the top down.
  auto finestra = [&](const char* nome) {
    auto r = piattaforma::eseguiComando(
        "/usr/bin/xdotool", {"search", "--all", "--onlyvisible", "--pid", std::to_string(app.pid), "--name", nome},
        std::chrono::seconds(5));
    std::optional<std::string> id;
    if (const auto riga = r.uscita.substr(0, r.uscita.find('\n')); !riga.empty()) {
      char esa[32];
      std::snprintf(esa, sizeof esa, "0x%lx ", std::stoul(riga));
      id = esa;
    }
    return id;
  };
  std::optional<std::size_t> benvenuto, principale;
  std::string elenco;
  prova_desktop::finoA(
      [&] {
        const auto b = finestra("^Benvenuto in Velanto$"), p = finestra("^Velanto$");
        elenco =
            piattaforma::eseguiComando("/usr/bin/xwininfo", {"-root", "-children"}, std::chrono::seconds(5)).uscita;
        benvenuto = b && elenco.find(*b) != std::string::npos ? std::optional(elenco.find(*b)) : std::nullopt;
        principale = p && elenco.find(*p) != std::string::npos ? std::optional(elenco.find(*p)) : std::nullopt;
        return benvenuto && principale;
      },
      20);
  ASSERT_TRUE(benvenuto && principale) << elenco;
  EXPECT_LT(*benvenuto, *principale) << "la finestra principale copre i primi passi:\n" << elenco;
  EXPECT_TRUE(chiudiApp(app, SIGTERM, letto)) << letto;
}

// No sound server, from the start or from a moment of the run on: the app stays
// idle and a signal still closes it in order, as quickly as with a server.
TEST(AvvioSenzaServerAudio, ASignalStillClosesItInOrder) {
  VELANTO_SOLO_NEL_HARNESS();
  for (const bool sparisce : {false, true}) {
    SCOPED_TRACE(sparisce ? "il server sparisce" : "nessun server");
    std::optional<prova_desktop::DemoneProprio> demone;
    std::string server = "unix:" + prova_desktop::radice() + "/nessun-server/native";
    if (sparisce) {
      demone.emplace("pa-app", true);
      ASSERT_TRUE(demone->pronto());
      server = demone->server;
    }
    auto app = avviaApp(eseguibile(), {"PULSE_SERVER=" + server});
    ASSERT_GT(app.pid, 0);
    std::string letto;
    EXPECT_TRUE(attendiTesto(app.uscita, letto, "app: avviata", std::chrono::seconds(30))) << letto;
    if (!demone) {
      // The app has looked for its microphone, and found none, before it is asked to quit.
      EXPECT_TRUE(attendiTesto(app.uscita, letto, "microfono non pronto", std::chrono::seconds(30))) << letto;
    } else {
      // Taken away once the app's device list is connected to it.
      EXPECT_TRUE(prova_desktop::finoA([&] {
        auto clienti = prova_desktop::uscitaDi({"pactl", "--server=" + server, "list", "short", "clients"});
        if (!clienti) return false;
        for (auto& c : *clienti) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return clienti->find("\tvelanto") != std::string::npos;
      })) << "l'app non si è collegata al server audio";
      demone->uccidi();
      EXPECT_TRUE(attendiTesto(app.uscita, letto, "server audio perso", std::chrono::seconds(10))) << letto;
    }
    EXPECT_TRUE(chiudiApp(app, SIGTERM, letto, std::chrono::seconds(10))) << letto;
  }
}

// A desktop keyring that does not answer: one that never does, and one that
// answers only the reading of its properties and then sends signals (a key it
// holds must not read as missing), each a small one of the test's, started on
// demand.
struct Silenzioso {
  const char* chiave;  // the test's name, stable across builds
  const char* nome;
  const char* argomenti;
};
// What CTest's names end in: without it, the parameter's bytes, which differ at each build.
void PrintTo(const Silenzioso& s, std::ostream* o) { *o << s.chiave; }
class AvvioPortachiaviMuto : public ::testing::TestWithParam<Silenzioso> {};

// With a desktop keyring that does not answer the app becomes ready at once (each
// key lookup used to hold the main thread for D-Bus's 25 s), the first-launch
// window's key rows say that the keyring does not answer, and a signal closes it
// at once. The limits are generous: what is printed is what it took.
TEST_P(AvvioPortachiaviMuto, TheAppIsReadySaysSoOnTheKeyRowsAndQuitsOnASignal) {
  VELANTO_SOLO_NEL_HARNESS();
  const auto portachiavi = GetParam();
  using std::chrono::steady_clock;
  const auto ms = [](steady_clock::duration d) {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
  };
  // A bus of the test's own whose keyring, started on demand, owns its name and
  // does not answer, as a keyring that hangs; the other services are the system's.
  prova_bus::BusDiProva bus(true, [&](const std::filesystem::path& servizi) {
    prova_bus::servizioPython(
        servizi, "org.freedesktop.secrets",
        std::string(VELANTO_SORGENTI) + "/tests/Piattaforma/PortachiaviDesktop/" + portachiavi.argomenti);
  });
  ASSERT_FALSE(bus.indirizzo().empty()) << "il bus di prova non è partito";
  const auto inizio = steady_clock::now();
  auto app = avviaApp(eseguibile(),
                      {"DBUS_SESSION_BUS_ADDRESS=" + bus.indirizzo(), "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"});
  ASSERT_GT(app.pid, 0);
  std::string letto;
  const bool pronta = attendiTesto(app.uscita, letto, "app: pronta", std::chrono::seconds(20));
  std::printf("%s: pronta dopo %lld ms\n", portachiavi.nome, ms(steady_clock::now() - inizio));
  EXPECT_TRUE(pronta) << letto;
  EXPECT_TRUE(attendiTesto(app.uscita, letto, "il portachiavi del desktop non risponde", std::chrono::seconds(20)))
      << letto;
  // The rows as the accessibility bus shows them (the app's own, on its bus).
  std::string controlli;
  const bool detto = prova_desktop::finoA(
      [&] {
        controlli = piattaforma::eseguiComando(
                        "/usr/bin/python3",
                        {std::string(VELANTO_SORGENTI) + "/tests/Velanto/Dettatura/tocca.py", std::to_string(app.pid)},
                        std::chrono::seconds(10), {.ambiente = {{"DBUS_SESSION_BUS_ADDRESS", bus.indirizzo()}}})
                        .uscita;
        return controlli.find("'Il portachiavi del desktop non risponde'") != std::string::npos;
      },
      20);
  EXPECT_TRUE(detto) << controlli;
  const auto segnale = steady_clock::now();
  EXPECT_TRUE(chiudiApp(app, SIGTERM, letto, std::chrono::seconds(10))) << letto;
  std::printf("%s: chiusa %lld ms dopo SIGTERM\n", portachiavi.nome, ms(steady_clock::now() - segnale));
}

INSTANTIATE_TEST_SUITE_P(Portachiavi, AvvioPortachiaviMuto,
                         ::testing::Values(Silenzioso{"Muto", "portachiavi muto", "portachiavi_muto.py"},
                                           Silenzioso{"SoloSegnali", "portachiavi che manda solo segnali",
                                                      "portachiavi_lento.py 0.1 velanto-groq/velanto=gsk-1 --segnali"}),
                         [](const auto& i) { return std::string(i.param.chiave); });

// A slow desktop keyring, answering each call 1 s after it came, at a first start
// with a key for every provider and Groq chosen to format: the first-launch
// window's four key rows check their keys too. The formatter's key is read first,
// ahead of the other providers' keys and of the rows' checks but one already under
// way, so the first dictations are formatted as the user set up some seconds
// after the start, not when every key has been read. What is printed is when the
// keyring gave the formatter's key.
TEST(AvvioPortachiaviLento, TheFormattersKeyIsReadFirst) {
  VELANTO_SOLO_NEL_HARNESS();
  using std::chrono::steady_clock;
  const auto radice = std::filesystem::path(std::getenv("VELANTO_AMBIENTE_DESKTOP")) / "lento";
  std::filesystem::create_directories(radice / "config/Velanto");
  std::ofstream(radice / "config/Velanto/impostazioni.json") << R"({"fornitorePrincipale": "velanto-groq"})";
  const auto registro = radice / "portachiavi.log";
  prova_bus::BusDiProva bus(true, [&](const std::filesystem::path& servizi) {
    prova_bus::servizioPython(
        servizi, "org.freedesktop.secrets",
        std::string(VELANTO_SORGENTI) + "/tests/Piattaforma/PortachiaviDesktop/portachiavi_lento.py",
        "1 velanto-gemini/velanto=AIza-1 velanto-groq/velanto=gsk-1 "
        "velanto-anthropic/velanto=sk-ant-1 velanto-openai/velanto=sk-1 --registro " +
            registro.string());
  });
  ASSERT_FALSE(bus.indirizzo().empty()) << "il bus di prova non è partito";
  const double inizio = std::chrono::duration<double>(steady_clock::now().time_since_epoch()).count();
  auto app = avviaApp(
      eseguibile(), {"DBUS_SESSION_BUS_ADDRESS=" + bus.indirizzo(), "XDG_CONFIG_HOME=" + (radice / "config").string()});
  ASSERT_GT(app.pid, 0);
  // The keyring's answers, in order: "<monotonic seconds> <method> <service>".
  struct Risposta {
    double quando;
    std::string metodo, servizio;
  };
  std::vector<Risposta> risposte;
  const auto leggiRegistro = [&] {
    risposte.clear();
    std::ifstream f(registro);
    for (Risposta r; f >> r.quando >> r.metodo;) {
      std::getline(f, r.servizio);
      r.servizio.erase(0, r.servizio.find_first_not_of(' '));
      risposte.push_back(r);
    }
  };
  const auto segreto = [&](const std::string& servizio) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < risposte.size(); ++i)
      if (risposte[i].metodo == "GetSecrets" && risposte[i].servizio == servizio) return i;
    return std::nullopt;
  };
  std::string letto;
  // Its output is drained meanwhile: a full pipe would hold the app.
  const bool letta = prova_desktop::finoA(
      [&] {
        attendiTesto(app.uscita, letto, "\x01", std::chrono::seconds(1));
        leggiRegistro();
        return segreto("velanto-groq").has_value();
      },
      120);
  ASSERT_TRUE(letta) << "la chiave di Groq non è stata letta";
  const auto groq = *segreto("velanto-groq");
  std::printf("portachiavi lento: chiave di chi formatta data %.1f s dopo l'avvio\n", risposte[groq].quando - inizio);
  // Before it, no other provider's key, and at most one search of another
  // provider: the check of a row that was already asking the keyring.
  std::vector<std::string> prima;
  for (std::size_t i = 0; i < groq; ++i)
    if (!risposte[i].servizio.empty() && risposte[i].servizio != "velanto-groq")
      prima.push_back(risposte[i].metodo + " " + risposte[i].servizio);
  EXPECT_LE(prima.size(), 1u) << ::testing::PrintToString(prima);
  EXPECT_TRUE(chiudiApp(app, SIGTERM, letto, std::chrono::seconds(30))) << letto;
}

// A new user's desktop keyring, with no default keyring yet: saving a key in the
// first-launch window makes it ask for the new keyring's password, and the user
// cancels that window. The key row says the key was not saved and why, keeps the
// key in its field, and the log says it in one line, never with the key. The
// keyring is a small one of the test's; the user cancels three seconds on.
TEST(AvvioPortachiaviChiede, ASaveWhoseNewKeyringPasswordIsCancelledIsSaidOnTheRow) {
  VELANTO_SOLO_NEL_HARNESS();
  const auto segreto = std::filesystem::path(std::getenv("VELANTO_AMBIENTE_DESKTOP")) / "segreto-annullato";
  prova_bus::BusDiProva bus(true, [&](const std::filesystem::path& servizi) {
    prova_bus::servizioPython(
        servizi, "org.freedesktop.secrets",
        std::string(VELANTO_SORGENTI) + "/tests/Piattaforma/PortachiaviDesktop/portachiavi_chiede.py",
        "3 " + segreto.string() + " annulla");
  });
  ASSERT_FALSE(bus.indirizzo().empty()) << "il bus di prova non è partito";
  auto app =
      avviaApp(eseguibile(), {"DBUS_SESSION_BUS_ADDRESS=" + bus.indirizzo(), "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"});
  ASSERT_GT(app.pid, 0);
  std::string letto;
  ASSERT_TRUE(attendiTesto(app.uscita, letto, "app: pronta", std::chrono::seconds(30))) << letto;
  // The controls as the accessibility bus shows them (the app's own, on its bus).
  const auto tocca = [&](std::vector<std::string> argomenti) {
    argomenti.insert(argomenti.begin(),
                     {std::string(VELANTO_SORGENTI) + "/tests/Velanto/Dettatura/tocca.py", std::to_string(app.pid)});
    return piattaforma::eseguiComando("/usr/bin/python3", argomenti, std::chrono::seconds(20),
                                      {.ambiente = {{"DBUS_SESSION_BUS_ADDRESS", bus.indirizzo()}}});
  };
  // The lines of the controls shown, and which is the first row's key field (Gemini's).
  std::vector<std::string> righe;
  std::size_t campo = 0;
  const auto leggiControlli = [&] {
    righe.clear();
    std::istringstream in(tocca({}).uscita);
    for (std::string r; std::getline(in, r);) righe.push_back(r);
    campo = std::find_if(righe.begin(), righe.end(),
                         [](const std::string& r) { return r.rfind("password text", 0) == 0; }) -
            righe.begin();
    return campo < righe.size();
  };
  ASSERT_TRUE(prova_desktop::finoA(leggiControlli, 30)) << ::testing::PrintToString(righe);
  const auto xdotool = [](std::vector<std::string> a) {
    return piattaforma::eseguiComando("/usr/bin/xdotool", std::move(a), std::chrono::seconds(10)).stato;
  };
  // The key's row may lie below the window's fold (the voice's row says why it
  // is not ready above it): scrolled into view, as the user would, until its
  // «Salva» is inside the window's scrolled panel.
  const auto estensione = [&](const std::string& inizio, std::size_t da) -> std::optional<std::array<int, 4>> {
    for (auto i = da; i < righe.size(); ++i) {
      if (righe[i].rfind(inizio, 0) != 0) continue;
      std::array<int, 4> e{};
      const auto p = righe[i].rfind('(');
      if (p != std::string::npos && std::sscanf(righe[i].c_str() + p, "(%d, %d, %d, %d)", &e[0], &e[1], &e[2], &e[3]) == 4)
        return e;
    }
    return std::nullopt;
  };
  const auto inVista = [&] {
    auto finestra = std::find_if(righe.begin(), righe.end(),
                                 [](const std::string& r) { return r.rfind("frame 'Benvenuto in Velanto'", 0) == 0; });
    const auto da = static_cast<std::size_t>(finestra - righe.begin());
    const auto pannello = estensione("panel ''", da), salva = estensione("push button 'Salva'", campo);
    if (!pannello || !salva) return false;
    if ((*salva)[1] + (*salva)[3] <= (*pannello)[1] + (*pannello)[3] - 12) return true;
    xdotool({"mousemove", std::to_string((*pannello)[0] + (*pannello)[2] / 2),
             std::to_string((*pannello)[1] + (*pannello)[3] / 2), "click", "5"});
    return false;
  };
  ASSERT_TRUE(prova_desktop::finoA([&] { return leggiControlli() && inVista(); }, 30)) << ::testing::PrintToString(righe);
  int x = 0, y = 0, l = 0, a = 0;
  ASSERT_EQ(std::sscanf(righe[campo].c_str(), "password text '' (%d, %d, %d, %d)", &x, &y, &l, &a), 4) << righe[campo];
  // Clicked as the user would, then typed in.
  ASSERT_EQ(xdotool({"mousemove", std::to_string(x + l / 2), std::to_string(y + a / 2), "click", "1"}), 0);
  ASSERT_EQ(xdotool({"type", "--delay", "20", "AIza-mai-salvata"}), 0);
  ASSERT_EQ(tocca({"Salva"}).stato, 0) << "nessun «Salva»";
  const std::string detto = "'Non salvata: la richiesta della password del portachiavi del desktop è stata annullata'";
  EXPECT_TRUE(prova_desktop::finoA(
      [&] {
        return leggiControlli() && std::any_of(righe.begin(), righe.end(), [&](const std::string& r) {
                 return r.find(detto) != std::string::npos;
               });
      },
      30))
      << ::testing::PrintToString(righe);
  // Never stored: the row's key, just above its field, is still missing. Read
  // afresh: a reading goes through the controls one by one while the app goes
  // on, and the one that met the answer's text below may have read the row's
  // key before the answer came, while the keyring was still asking.
  ASSERT_TRUE(leggiControlli()) << ::testing::PrintToString(righe);
  ASSERT_GT(campo, 0u);
  EXPECT_EQ(righe[campo - 1].rfind("label 'Manca'", 0), 0u) << righe[campo - 1];
  EXPECT_TRUE(attendiTesto(app.uscita, letto,
                           "salvataggio di velanto-gemini: la richiesta del portachiavi del desktop è stata annullata",
                           std::chrono::seconds(10)))
      << letto;
  EXPECT_TRUE(chiudiApp(app, SIGTERM, letto, std::chrono::seconds(30))) << letto;
  EXPECT_EQ(letto.find("AIza-mai-salvata"), std::string::npos) << letto;
  EXPECT_FALSE(std::filesystem::exists(segreto));
}

INSTANTIATE_TEST_SUITE_P(Segnali, Avvio, ::testing::Values(SIGINT, SIGTERM));

// Counts the windows mapped on the display from its making on: top-level
// windows, and a window manager's frames, are children of the root window.
class WindowsMapped {
 public:
  WindowsMapped() : c_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(c_)) return;
    const auto radice = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    const uint32_t maschera = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, radice, XCB_CW_EVENT_MASK, &maschera);
    andataERitorno();
  }
  ~WindowsMapped() { xcb_disconnect(c_); }
  bool connected() const { return xcb_connection_has_error(c_) == 0; }
  // Those mapped up to now: a round trip first, so that every event the server
  // sent before it has arrived.
  int count() {
    andataERitorno();
    while (auto* ev = xcb_poll_for_event(c_)) {
      if ((ev->response_type & 0x7f) == XCB_MAP_NOTIFY) ++mappate_;
      std::free(ev);
    }
    return mappate_;
  }

 private:
  void andataERitorno() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }
  xcb_connection_t* c_;
  int mappate_ = 0;
};

// This build unpacked as a downloaded tree, with the per-user place's `current`
// link naming `versione`, whose tree holds, when `alberoNuovo`, a script that
// writes the relaunch's mark and its arguments to `segno`.
struct CopiaScaricata {
  std::filesystem::path base, albero, casa, segno;
};

CopiaScaricata preparaCopiaScaricata(const std::string& versione, bool alberoNuovo) {
  namespace fs = std::filesystem;
  std::string radice = std::string(std::getenv("VELANTO_AMBIENTE_DESKTOP")) + "/piunuova-XXXXXX";
  EXPECT_TRUE(mkdtemp(radice.data()));
  CopiaScaricata c{radice, fs::path(radice) / "Scaricati/velanto", fs::path(radice) / "casa",
                   fs::path(radice) / "riaperta"};
  fs::create_directories(c.albero / "bin");
  fs::create_directories(c.albero / "share/velanto");
  fs::copy_file(eseguibile(), c.albero / "bin/velanto");
  std::ofstream(c.albero / "share/velanto/versione") << velanto::Applicazione::versione() << "\n";
  fs::create_directories(c.casa / ".local/lib/velanto");
  if (alberoNuovo) {
    // The newer per-user copy only says it was started, and with what.
    const auto nuova = c.casa / ".local/lib/velanto" / versione;
    fs::create_directories(nuova / "bin");
    fs::create_directories(nuova / "share/velanto");
    std::ofstream(nuova / "share/velanto/versione") << versione << "\n";
    std::ofstream(nuova / "bin/velanto") << "#!/bin/sh\nprintf '%s\\n' \"riaperta\" \"$VELANTO_RIAPERTA\" \"$@\" > '"
                                         << c.segno.string()
                                         << ".tmp' && mv '" << c.segno.string() << ".tmp' '" << c.segno.string()
                                         << "'\n";
    fs::permissions(nuova / "bin/velanto", fs::perms::owner_all);
  }
  fs::create_directory_symlink(versione, c.casa / ".local/lib/velanto/current");
  return c;
}

// Launched while the user's own place holds a newer version, the downloaded
// copy quits by itself without showing a window, and the newer copy is started
// once this process has ended, with the address the launch was given.
TEST(CopiaPiuNuova, UnaCopiaScaricataLasciaIlPostoAQuellaInstallataPiuNuova) {
  VELANTO_SOLO_NEL_HARNESS();
  namespace fs = std::filesystem;
  const auto copia = preparaCopiaScaricata("999.0.0", true);
  WindowsMapped mappe;
  ASSERT_TRUE(mappe.connected());
  const std::string indirizzo = "velanto://accesso?codice=42";
  auto app = avviaApp(copia.albero / "bin/velanto", {"HOME=" + copia.casa.string()}, {indirizzo});
  ASSERT_GT(app.pid, 0);
  std::string letto;
  const bool uscita = attendiTesto(app.uscita, letto, "app: uscita", std::chrono::seconds(30));
  if (!uscita) kill(app.pid, SIGKILL);
  attendiTesto(app.uscita, letto, "\x01", std::chrono::seconds(30));  // until it closes its output
  int stato = 0;
  waitpid(app.pid, &stato, 0);
  close(app.uscita);
  EXPECT_TRUE(uscita) << letto;
  EXPECT_TRUE(WIFEXITED(stato) && WEXITSTATUS(stato) == 0) << letto;
  EXPECT_NE(letto.find("riapro Velanto da " + (copia.casa / ".local/lib/velanto/current/bin/velanto").string()),
            std::string::npos)
      << letto;
  EXPECT_EQ(mappe.count(), 0) << "a copy that gives way shows no window";
  // The relaunch waits for this process to end, then starts the newer copy.
  ASSERT_TRUE(prova_desktop::finoA([&] { return fs::exists(copia.segno); })) << "the newer copy was not started";
  std::ifstream in(copia.segno);
  const std::string argomenti((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // It carries the relaunch's mark, and the address.
  EXPECT_EQ(argomenti, "riaperta\n1\n" + indirizzo + "\n");
}

// Launched with `altre` in its environment, the downloaded copy stays open, says
// `riga` in the log, shows its first-launch window and starts no other copy.
void restaAperta(const CopiaScaricata& copia, const std::string& riga, std::vector<std::string> altre = {}) {
  altre.push_back("HOME=" + copia.casa.string());
  auto app = avviaApp(copia.albero / "bin/velanto", altre);
  ASSERT_GT(app.pid, 0);
  std::string letto;
  EXPECT_TRUE(attendiTesto(app.uscita, letto, riga, std::chrono::seconds(30))) << letto;
  bool benvenuto = prova_desktop::finoA(
      [&] {
        return !piattaforma::eseguiComando("/usr/bin/xdotool",
                                           {"search", "--all", "--onlyvisible", "--pid", std::to_string(app.pid),
                                            "--name", "^Benvenuto in Velanto$"},
                                           std::chrono::seconds(5))
                    .uscita.empty();
      },
      30);
  EXPECT_TRUE(benvenuto) << "la finestra «Benvenuto in Velanto» non è comparsa";
  EXPECT_TRUE(chiudiApp(app, SIGTERM, letto)) << letto;
  EXPECT_EQ(letto.find("riapro Velanto da"), std::string::npos) << letto;
  EXPECT_FALSE(std::filesystem::exists(copia.segno));
}

// A `current` link naming a version whose folder is gone: the downloaded copy
// stays open, says why in the log, and shows its first-launch window.
TEST(CopiaPiuNuova, UnCollegamentoAUnaVersioneCheNonCeLasciaApertaQuestaCopia) {
  VELANTO_SOLO_NEL_HARNESS();
  restaAperta(preparaCopiaScaricata("999.0.0", false),
              "resto aperta: la Velanto 999.0.0 installata per l'utente non si avvia");
}

// The newer version's program is a link back to this downloaded copy: giving way
// would start this same copy again, which would give way again, without end. It
// stays open instead.
TEST(CopiaPiuNuova, UnaVersioneCheRiportaAQuestaCopiaLaLasciaAperta) {
  VELANTO_SOLO_NEL_HARNESS();
  namespace fs = std::filesystem;
  const auto copia = preparaCopiaScaricata("999.0.0", false);
  const auto nuova = copia.casa / ".local/lib/velanto/999.0.0";
  fs::create_directories(nuova / "bin");
  fs::create_directories(nuova / "share/velanto");
  std::ofstream(nuova / "share/velanto/versione") << "999.0.0\n";
  fs::create_symlink(copia.albero / "bin/velanto", nuova / "bin/velanto");
  restaAperta(copia, "resto aperta: la Velanto 999.0.0 installata per l'utente è questa stessa copia");
  // Were a relaunch under way, this would end it.
  fs::remove(copia.casa / ".local/lib/velanto/current");
}

// A launch started by a copy that gave way carries its mark and never gives way
// in its turn, even to a newer copy that could run.
TEST(CopiaPiuNuova, UnAvvioDaUnaCopiaCheHaLasciatoIlPostoNonLoLasciaAncora) {
  VELANTO_SOLO_NEL_HARNESS();
  restaAperta(preparaCopiaScaricata("999.0.0", true),
              "resto aperta: questo avvio viene da una copia che ha già lasciato il posto alla Velanto 999.0.0",
              {"VELANTO_RIAPERTA=1"});
}

}  // namespace
