#pragma once
// Fixture processes for the desktop tests: started with an argument vector, their
// output read line by line with a deadline, killed by process id at the end.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"

extern char** environ;

namespace nucleo::prova {

class Processo {
 public:
  explicit Processo(std::vector<std::string> argv) {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t az;
    posix_spawn_file_actions_init(&az);
    posix_spawn_file_actions_adddup2(&az, p[1], 1);
    std::vector<char*> a;
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    if (posix_spawnp(&pid_, a[0], &az, nullptr, a.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&az);
    close(p[1]);
    fd_ = p[0];
  }
  ~Processo() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
  }
  Processo(const Processo&) = delete;
  Processo& operator=(const Processo&) = delete;

  // The next line that starts with `prefisso`, within `limite`; nothing at the deadline or at the end.
  std::optional<std::string> riga(const std::string& prefisso,
                                  std::chrono::milliseconds limite = std::chrono::seconds(10)) {
    auto fine = std::chrono::steady_clock::now() + limite;
    for (;;) {
      auto a = buffer_.find('\n');
      while (a != std::string::npos) {
        std::string r = buffer_.substr(0, a);
        buffer_.erase(0, a + 1);
        if (r.rfind(prefisso, 0) == 0) return r.substr(prefisso.size());
        a = buffer_.find('\n');
      }
      // At least one look, even when the deadline has passed.
      auto resto = std::chrono::duration_cast<std::chrono::milliseconds>(fine - std::chrono::steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(std::max<long long>(resto.count(), 0))) <= 0) return std::nullopt;
      char buf[4096];
      auto n = read(fd_, buf, sizeof buf);
      if (n <= 0) return std::nullopt;
      buffer_.append(buf, static_cast<std::size_t>(n));
    }
  }
  // Whether it ended within `limite`, and its exit status.
  std::optional<int> fine(std::chrono::milliseconds limite) {
    auto scadenza = std::chrono::steady_clock::now() + limite;
    while (std::chrono::steady_clock::now() < scadenza) {
      int st = 0;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      }
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) {
        char buf[4096];
        auto n = read(fd_, buf, sizeof buf);
        if (n > 0) buffer_.append(buf, static_cast<std::size_t>(n));
      }
    }
    return std::nullopt;
  }
  // Everything it writes until it closes its output, within `limite`.
  std::string tutto(std::chrono::milliseconds limite) {
    auto fine = std::chrono::steady_clock::now() + limite;
    for (;;) {
      auto resto = std::chrono::duration_cast<std::chrono::milliseconds>(fine - std::chrono::steady_clock::now());
      if (resto.count() <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(resto.count())) <= 0) break;
      char buf[65536];
      auto n = read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      buffer_.append(buf, static_cast<std::size_t>(n));
    }
    return std::move(buffer_);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string buffer_;
};

// The main executor of real-time desktop tests and benchmarks: lives as long as
// the process, since restore tasks and timers may still post to it.
inline fondamenta::CicloEventi& cicloPrincipale() {
  static auto* c = [] {
    auto* c = new fondamenta::CicloEventi("velanto.principale");
    fondamenta::installaPrincipale(c);
    return c;
  }();
  return *c;
}

// Runs a task on the main executor to its end, for at most `limite`; nothing after it.
template <class T, class F>
std::optional<T> eseguiSulCiclo(F corpo, std::chrono::seconds limite) {
  std::optional<T> r;
  auto& c = cicloPrincipale();
  auto m = fondamenta::avvia(c, [&]() -> fondamenta::Compito<> {
    auto compito = corpo();
    r = co_await std::move(compito);
    c.ferma();
  });
  auto timer = fondamenta::servizioTempo().programma(fondamenta::orologio().adesso() + limite,
                                                     [&c] { c.accoda([&c] { c.ferma(); }); });
  c.esegui();
  fondamenta::servizioTempo().annulla(timer);
  return r;
}

// Runs a command to its end (bounded by `timeout` in the command) and gives its output.
inline std::string uscita(std::vector<std::string> argv) {
  Processo p(std::move(argv));
  return p.tutto(std::chrono::seconds(15));
}

}  // namespace nucleo::prova
