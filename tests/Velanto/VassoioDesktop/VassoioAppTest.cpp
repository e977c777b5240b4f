// The real application on the harness's desktop with a tray area: a tray host of
// the test (a status-notifier watcher on the private session bus) takes its icon,
// and the main window opens after an ordinary launch only; a launch from the
// login entry stays in the tray, and a first start shows its welcome instead.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusVariant>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Harness.hpp"
#include "Velanto/ApplicazioneProva.hpp"
#include "Velanto/BinarioProva.hpp"
#include "Velanto/ComandoProva.hpp"
#include "Velanto/ServizioDBusProva.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const char* const kIntrospezione =
    "<interface name=\"org.kde.StatusNotifierWatcher\">"
    "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
    "<method name=\"RegisterStatusNotifierHost\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
    "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
    "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
    "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
    "<signal name=\"StatusNotifierItemRegistered\"><arg type=\"s\"/></signal>"
    "<signal name=\"StatusNotifierItemUnregistered\"><arg type=\"s\"/></signal>"
    "<signal name=\"StatusNotifierHostRegistered\"/>"
    "</interface>";

// The desktop panel's side of the tray: it says a host is there and records the
// icons that register with it.
struct HostVassoio {
  prova_dbus::ServizioProva servizio{"org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                     "org.kde.StatusNotifierWatcher", kIntrospezione};
  QStringList icone;
  HostVassoio() {
    servizio.proprieta("IsStatusNotifierHostRegistered", true);
    servizio.proprieta("ProtocolVersion", 0);
    servizio.proprieta("RegisteredStatusNotifierItems", QStringList());
    servizio.metodo("RegisterStatusNotifierItem", [this](const QVariantList& a) -> QVariantList {
      if (!a.isEmpty()) {
        icone << a[0].toString();
        servizio.proprieta("RegisteredStatusNotifierItems", icone);
        servizio.segnale("StatusNotifierItemRegistered", {a[0].toString()});
      }
      return {};
    });
    servizio.metodo("RegisterStatusNotifierHost", [](const QVariantList&) -> QVariantList { return {}; });
  }
};

using prova_comando::esegui;
using prova_comando::finestre;

// The main window: titled Velanto, at its default size.
bool hubMappato() {
  for (const auto& id : finestre("Velanto"))
    if (esegui({"xdotool", "getwindowgeometry", id}).value_or("").find("980x680") != std::string::npos) return true;
  return false;
}

std::string leggi(const fs::path& f) {
  std::ifstream in(f);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The program copied where no speech service sits beside it: whether the first
// start is needed then depends on the user's settings alone.
fs::path programma() {
  static const fs::path copia = [] {
    const fs::path p = fs::path(std::getenv("VELANTO_AMBIENTE_DESKTOP")) / "vassoio-programma" / "bin" / "velanto";
    fs::create_directories(p.parent_path());
    fs::copy_file(prova_binario::eseguibile(), p, fs::copy_options::overwrite_existing);
    return p;
  }();
  return copia;
}

struct Processo {
  pid_t pid = -1;
  // SIGTERM, then the orderly quit is awaited as a condition, not a time.
  ~Processo() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int st = 0;
    if (!prova_app::attendi([&] { return waitpid(pid, &st, WNOHANG) == pid; }, 60000)) {
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
    }
  }
};

pid_t lancia(const fs::path& radice, const std::vector<std::string>& argomenti) {
  std::vector<std::string> amb;
  for (char** e = environ; *e; ++e) {
    std::string v(*e);
    if (v.rfind("XDG_DATA_HOME=", 0) != 0 && v.rfind("XDG_CONFIG_HOME=", 0) != 0 &&
        v.rfind("XDG_CACHE_HOME=", 0) != 0 && v.rfind("ASAN_OPTIONS=", 0) != 0 && v.rfind("QT_QPA_PLATFORM=", 0) != 0)
      amb.push_back(v);
  }
  amb.push_back("XDG_DATA_HOME=" + (radice / "data").string());
  amb.push_back("XDG_CONFIG_HOME=" + (radice / "config").string());
  amb.push_back("XDG_CACHE_HOME=" + (radice / "cache").string());
  amb.emplace_back("VELANTO_REGISTRO_STDERR=1");
  amb.emplace_back("ASAN_OPTIONS=abort_on_error=0:halt_on_error=1:detect_leaks=0");
  std::vector<char*> envp;
  for (auto& s : amb) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args{programma().string()};
  args.insert(args.end(), argomenti.begin(), argomenti.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto log = (radice / "app.log").string();
  posix_spawn_file_actions_t az;
  posix_spawn_file_actions_init(&az);
  posix_spawn_file_actions_addopen(&az, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&az, 1, 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &az, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&az);
  return pid;
}

TEST(VassoioApp, WithATrayTheMainWindowOpensAfterAnOrdinaryLaunchOnly) {
  VELANTO_SOLO_NEL_HARNESS();
  prova_app::applicazione("offscreen");
  HostVassoio host;
  ASSERT_TRUE(host.servizio.pubblica()) << "the test's tray host did not take its name on the session bus";

  struct Caso {
    const char* nome;
    bool primoAvvioFatto;
    std::vector<std::string> argomenti;
    const char* decisione;  // the application's log line of its launch step
    bool hub;
    bool benvenuto;
  };
  const Caso casi[] = {
      {"ordinario", true, {}, "app: avvio completato, apre la finestra principale", true, false},
      {"accesso", true, {"--autostart"}, "app: avviata all'accesso, resta nell'area di stato", false, false},
      {"primo", false, {}, "app: serve il primo avvio, la finestra principale resta chiusa", false, true},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    const fs::path radice = fs::path(std::getenv("VELANTO_AMBIENTE_DESKTOP")) / ("vassoio-" + std::string(c.nome));
    fs::remove_all(radice);
    fs::create_directories(radice / "config" / "Velanto");
    if (c.primoAvvioFatto) std::ofstream(radice / "config/Velanto/impostazioni.json") << R"({"primoAvvioFatto": true})";
    const auto icone = host.icone.size();
    Processo app{lancia(radice, c.argomenti)};
    ASSERT_GT(app.pid, 0);
    auto log = [&] { return leggi(radice / "app.log"); };
    // The application saw the tray: its icon registered with the host, no window of its own for it.
    ASSERT_TRUE(prova_app::attendi([&] { return host.icone.size() > icone; }, 60000)) << log();
    ASSERT_TRUE(prova_app::attendi([&] { return log().find(c.decisione) != std::string::npos; }, 60000)) << log();
    EXPECT_NE(log().find("app: icona nell'area di stato del desktop"), std::string::npos) << log();
    if (c.hub) {
      ASSERT_TRUE(prova_app::attendi(hubMappato, 30000)) << log();
    } else {
      // The launch step is over and nothing else opens the main window by itself.
      EXPECT_FALSE(hubMappato()) << log();
    }
    if (c.benvenuto)
      EXPECT_TRUE(prova_app::attendi([] { return !finestre("Benvenuto in Velanto").empty(); }, 30000)) << log();
    else EXPECT_TRUE(finestre("Benvenuto in Velanto").empty()) << log();
  }
}

}  // namespace
