#pragma once
// A session bus of one desktop test's own (dbus-daemon), ended with the object.
// The services it starts on demand are those whose .service files the test puts
// in `servizi()`, then, when asked, the system's (the accessibility bus, and
// also gnome-keyring unless the test's own folder names another keyring). A
// program the test runs on it gets its address in DBUS_SESSION_BUS_ADDRESS.
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Velanto/BinarioProva.hpp"

extern char** environ;

namespace prova_bus {

class BusDiProva {
 public:
  // `servizi` writes the test's .service files into the folder it is given.
  template <class F>
  BusDiProva(bool serviziDiSistema, F servizi) {
    namespace fs = std::filesystem;
    const char* base = std::getenv("VELANTO_AMBIENTE_DESKTOP");
    std::string r = std::string(base ? base : "/tmp") + "/bus-XXXXXX";
    if (!mkdtemp(r.data())) return;
    radice_ = r;
    fs::create_directories(servizi_());
    servizi(servizi_());
    // Its own folder first: of two files for one name, the first folder's wins.
    std::ofstream(radice_ / "bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig><servicedir>"
        << servizi_().string() << "</servicedir>"
        << (serviziDiSistema ? "<include>/usr/share/dbus-1/session.conf</include>"
                             : "<type>session</type><listen>unix:tmpdir=/tmp</listen><policy context=\"default\">"
                               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                               "<allow own=\"*\"/></policy>")
        << "</busconfig>\n";
    int tubo[2];
    if (pipe(tubo) != 0) return;
    posix_spawn_file_actions_t azioni;
    posix_spawn_file_actions_init(&azioni);
    posix_spawn_file_actions_adddup2(&azioni, tubo[1], 1);
    posix_spawn_file_actions_addclose(&azioni, tubo[0]);
    std::vector<std::string> argomenti{"/usr/bin/dbus-daemon", "--config-file=" + (radice_ / "bus.conf").string(),
                                       "--nofork", "--print-address"};
    std::vector<char*> argv;
    for (auto& a : argomenti) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &azioni, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&azioni);
    close(tubo[1]);
    std::string letto;
    if (pid_ > 0 && prova_binario::attendiTesto(tubo[0], letto, "\n", std::chrono::seconds(10)))
      indirizzo_ = letto.substr(0, letto.find('\n'));
    close(tubo[0]);
  }
  ~BusDiProva() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (!radice_.empty()) std::filesystem::remove_all(radice_);
  }
  BusDiProva(const BusDiProva&) = delete;
  BusDiProva& operator=(const BusDiProva&) = delete;

  // Empty when the bus did not start.
  const std::string& indirizzo() const { return indirizzo_; }
  const std::filesystem::path& radice() const { return radice_; }

 private:
  std::filesystem::path servizi_() const { return radice_ / "servizi"; }

  std::filesystem::path radice_;
  pid_t pid_ = -1;
  std::string indirizzo_;
};

// A .service file starting `programma` with /usr/bin/python3 for the bus name `nome`.
inline void servizioPython(const std::filesystem::path& cartella, const std::string& nome,
                           const std::string& programma, const std::string& argomenti = {}) {
  std::ofstream(cartella / (nome + ".service"))
      << "[D-BUS Service]\nName=" << nome << "\nExec=/usr/bin/python3 " << programma
      << (argomenti.empty() ? "" : " " + argomenti) << "\n";
}

}  // namespace prova_bus
