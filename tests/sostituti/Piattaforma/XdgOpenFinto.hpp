#pragma once
// A stand-in for xdg-open, first in PATH while it lives: it writes its pid, its
// arguments and its signal masks to a report, then becomes `sleep`, whose
// descriptors (the ones it was started with) are read from outside. In Perl,
// which changes no signal as it starts (a shell clears the mask, Python ignores
// SIGPIPE). Header-only.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace prova {

class XdgOpenFinto {
 public:
  XdgOpenFinto()
      : cartella_(std::filesystem::temp_directory_path() / ("velanto-xdg-open-" + std::to_string(::getpid()))),
        esito_(cartella_ / "esito") {
    std::filesystem::remove_all(cartella_);
    std::filesystem::create_directories(cartella_);
    const auto finto = cartella_ / "xdg-open";
    std::ofstream(finto) << "#!/usr/bin/perl\n"
                            "open(my $s, '<', '/proc/self/status') or die; my @l = grep { /^Sig(Blk|Ign):/ } <$s>;\n"
                            "close $s; open(my $o, '>', \"$0.tmp\") or die; print $o \"pid $$\\n\";\n"
                            "print $o \"argomento $_\\n\" for @ARGV; print $o @l; close $o;\n"
                            "rename(\"$0.tmp\", '"
                         << esito_.string() << "');\nexec '/bin/sleep', '30';\n";
    std::filesystem::permissions(finto, std::filesystem::perms::owner_all);
    if (const char* p = std::getenv("PATH")) percorso_ = p;
    ::setenv("PATH", (cartella_.string() + ":" + percorso_).c_str(), 1);
  }
  ~XdgOpenFinto() {
    if (pid_ > 0) ::kill(static_cast<pid_t>(pid_), SIGKILL);
    ::setenv("PATH", percorso_.c_str(), 1);
    std::filesystem::remove_all(cartella_);
  }
  XdgOpenFinto(const XdgOpenFinto&) = delete;
  XdgOpenFinto& operator=(const XdgOpenFinto&) = delete;

  // The report once written (within 5 s), else empty; `pid()` is known from then.
  std::string rapporto() {
    if (!attendi([&] { return std::filesystem::exists(esito_); })) return {};
    std::stringstream letto;
    letto << std::ifstream(esito_).rdbuf();
    std::sscanf(letto.str().c_str(), "pid %ld", &pid_);
    return letto.str();
  }
  long pid() const { return pid_; }

  // The descriptors it started with, sorted, once it sleeps as `sleep` (within
  // 5 s of the report: before, the loader may hold a library open); {"?"} when
  // it never did.
  std::vector<std::string> descrittori() {
    if (rapporto().empty() || pid_ <= 0) return {"?"};
    const auto proc = std::filesystem::path("/proc") / std::to_string(pid_);
    auto leggi = [&](const char* nome) {
      std::stringstream s;
      s << std::ifstream(proc / nome).rdbuf();
      return s.str();
    };
    if (!attendi([&] {
          return leggi("status").find("Name:\tsleep") != std::string::npos &&
                 leggi("wchan").find("nanosleep") != std::string::npos;
        }))
      return {"?"};
    std::vector<std::string> r;
    for (const auto& d : std::filesystem::directory_iterator(proc / "fd")) r.push_back(d.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
  }

 private:
  static bool attendi(const std::function<bool()>& fatto) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!fatto()) {
      if (std::chrono::steady_clock::now() >= limite) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  std::filesystem::path cartella_;
  std::filesystem::path esito_;
  std::string percorso_;
  long pid_ = -1;
};

}  // namespace prova
