// Runs one desktop test and, when it fails, ends whatever it started. A test that
// dies without its destructors (a sanitizer's report, a signal) leaves its
// fixture programs running, and one holding the output that CTest reads keeps
// CTest waiting for ever: here they are collected, as the test's orphans, and killed.
#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// The processes whose parent is this one: the test's leftovers, reparented here.
void uccidiOrfani() {
  const std::string io = std::to_string(getpid());
  DIR* d = opendir("/proc");
  if (!d) return;
  while (dirent* e = readdir(d)) {
    const std::string nome = e->d_name;
    if (nome.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stato("/proc/" + nome + "/status");
    std::string riga;
    while (std::getline(stato, riga))
      if (riga.rfind("PPid:", 0) == 0) {
        if (riga.substr(riga.find_first_not_of(" \t", 5)) == io) kill(std::stoi(nome), SIGKILL);
        break;
      }
  }
  closedir(d);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "uso: %s programma [argomenti…]\n", argv[0]);
    return 2;
  }
  // The test's descendants whose parents end come to this process, not to init.
  if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) std::perror("lancia-prova: PR_SET_CHILD_SUBREAPER");
  const pid_t figlio = fork();
  if (figlio < 0) {
    std::perror("lancia-prova: fork");
    return 2;
  }
  if (figlio == 0) {
    execv(argv[1], argv + 1);
    std::perror("lancia-prova: exec");
    _exit(127);
  }
  // Orphans that end meanwhile are reaped as init would, so that none lingers
  // as a zombie a test could take for a process still running.
  int st = 0;
  for (;;) {
    int s = 0;
    const pid_t r = waitpid(-1, &s, 0);
    if (r == figlio) {
      st = s;
      break;
    }
    if (r < 0 && errno != EINTR) return 2;
  }
  const int esito = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  // A test that passed ended its own programs; one that failed may not have.
  if (esito != 0) {
    // Until no child is left: each one killed hands its own children here.
    for (;;) {
      uccidiOrfani();
      if (waitpid(-1, nullptr, 0) < 0 && errno == ECHILD) break;
    }
  }
  return esito;
}
