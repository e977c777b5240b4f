#include "Servizi/Voce/CartellaPrivata.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace servizi::voce {

CartellaPrivata::CartellaPrivata(const std::filesystem::path& cartella)
    : radice_(cartella / "privata"), qui_(radice_ / std::to_string(getpid())) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(radice_, ec)) {
    const auto nome = e.path().filename().string();
    char* fine = nullptr;
    long pid = std::strtol(nome.c_str(), &fine, 10);
    if (pid > 0 && *fine == 0 && pid != getpid() && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
      fs::remove_all(e.path(), ec);
  }
  fs::remove_all(qui_, ec);
  for (const char* sotto : {"tmp", "cache", "config", "dati", "stato"}) {
    fs::create_directories(qui_ / sotto, ec);
    if (ec) throw std::runtime_error("cartella privata non creabile: " + qui_.string());
  }
  fs::permissions(radice_, fs::perms::owner_all, ec);
  setenv("HOME", qui_.c_str(), 1);
  setenv("TMPDIR", (qui_ / "tmp").c_str(), 1);
  setenv("XDG_CACHE_HOME", (qui_ / "cache").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (qui_ / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (qui_ / "dati").c_str(), 1);
  setenv("XDG_STATE_HOME", (qui_ / "stato").c_str(), 1);
  for (const char* v : {"XDG_RUNTIME_DIR", "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                        "ALL_PROXY", "no_proxy", "NO_PROXY"})
    unsetenv(v);
}
CartellaPrivata::~CartellaPrivata() {
  std::error_code ec;
  std::filesystem::remove_all(qui_, ec);
  std::filesystem::remove(radice_, ec);  // only when no other run is using it
}

}  // namespace servizi::voce
