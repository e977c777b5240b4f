#include "Piattaforma/Processi/Comando.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>

extern char** environ;

namespace piattaforma {

EsitoComando eseguiComando(const std::string& eseguibile, const std::vector<std::string>& argomenti,
                           fondamenta::Durata limite) {
  EsitoComando r;
  int tubo[2];
  if (pipe2(tubo, O_CLOEXEC) != 0) return r;
  posix_spawn_file_actions_t azioni;
  posix_spawn_file_actions_init(&azioni);
  posix_spawn_file_actions_adddup2(&azioni, tubo[1], 1);
  posix_spawn_file_actions_addopen(&azioni, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(eseguibile.c_str()));
  for (const auto& a : argomenti) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // A group of its own: the time limit ends whatever the command started too,
  // which would otherwise keep the pipe open.
  posix_spawnattr_t attributi;
  posix_spawnattr_init(&attributi);
  posix_spawnattr_setflags(&attributi, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributi, 0);
  pid_t pid = -1;
  const int errore = posix_spawn(&pid, eseguibile.c_str(), &azioni, &attributi, argv.data(), environ);
  posix_spawnattr_destroy(&attributi);
  posix_spawn_file_actions_destroy(&azioni);
  close(tubo[1]);
  if (errore != 0) {
    close(tubo[0]);
    return r;
  }
  r.avviato = true;
  // The timer only signals a process not yet reaped: `vivo` is cleared before the
  // wait returns its pid to the system.
  auto vivo = std::make_shared<std::atomic<bool>>(true);
  auto id = fondamenta::servizioTempo().programma(fondamenta::orologio().adesso() + limite, [vivo, pid] {
    if (vivo->load()) kill(-pid, SIGTERM);
  });
  char buf[65536];
  for (;;) {
    const auto n = read(tubo[0], buf, sizeof buf);
    if (n > 0) {
      r.uscita.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  close(tubo[0]);
  int stato = 0;
  // Waits without reaping, so that the timer can never signal a reused pid.
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  vivo->store(false);
  fondamenta::servizioTempo().annulla(id);
  while (waitpid(pid, &stato, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(stato)) r.stato = WEXITSTATUS(stato);
  return r;
}

}  // namespace piattaforma
