#pragma once
// A fixture program run as a child of a desktop test. Header-only: the tests of
// every module use it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace prova {

// A child started from an argument vector with environment changes ("NOME=valore"
// sets, "-NOME" removes); its output goes to a file, its input is a pipe held here
// (closing it tells a fixture to quit). Killed by process id at the end.
class Figlio {
 public:
  Figlio(const std::vector<std::string>& argv, const std::string& uscita, const std::vector<std::string>& cambi = {})
      : uscita_(uscita) {
    std::map<std::string, std::string> amb;
    for (char** e = environ; *e; ++e) {
      std::string v(*e);
      auto uguale = v.find('=');
      if (uguale != std::string::npos) amb[v.substr(0, uguale)] = v.substr(uguale + 1);
    }
    for (const auto& c : cambi) {
      if (c.starts_with("-")) {
        amb.erase(c.substr(1));
      } else {
        auto uguale = c.find('=');
        amb[c.substr(0, uguale)] = c.substr(uguale + 1);
      }
    }
    std::vector<std::string> righe, copia = argv;
    for (const auto& [k, v] : amb) righe.push_back(k + "=" + v);
    std::vector<char*> envp, args;
    for (auto& r : righe) envp.push_back(r.data());
    envp.push_back(nullptr);
    for (auto& a : copia) args.push_back(a.data());
    args.push_back(nullptr);
    int tubo[2];
    if (pipe2(tubo, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t az;
    posix_spawn_file_actions_init(&az);
    posix_spawn_file_actions_adddup2(&az, tubo[0], 0);
    posix_spawn_file_actions_addopen(&az, 1, uscita.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&az, 1, 2);
    if (posix_spawnp(&pid_, args[0], &az, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&az);
    close(tubo[0]);
    ingresso_ = tubo[1];
  }
  ~Figlio() {
    if (ingresso_ >= 0) close(ingresso_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Figlio(const Figlio&) = delete;
  Figlio& operator=(const Figlio&) = delete;

  pid_t pid() const { return pid_; }
  bool vivo() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
  // It has ended; unlike vivo(), its exit status is left for fine().
  bool uscito() const {
    siginfo_t info{};
    return pid_ > 0 && waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid_;
  }
  std::string uscita() const {
    std::ifstream f(uscita_, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  // A line on its standard input.
  bool scrivi(const std::string& riga) const {
    const std::string r = riga + "\n";
    return ingresso_ >= 0 && ::write(ingresso_, r.data(), r.size()) == static_cast<ssize_t>(r.size());
  }
  void segnale(int s) const {
    if (pid_ > 0) kill(pid_, s);
  }
  // Its exit status (128 + signal when killed), within `limite`.
  std::optional<int> fine(std::chrono::milliseconds limite) {
    auto scadenza = std::chrono::steady_clock::now() + limite;
    while (pid_ > 0) {
      int st = 0;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      }
      if (std::chrono::steady_clock::now() > scadenza) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }

 private:
  std::string uscita_;
  pid_t pid_ = -1;
  int ingresso_ = -1;
};

}  // namespace prova
