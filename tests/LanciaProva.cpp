// Runs one desktop test and, when it fails, ends whatever it started. A test that
// dies without its destructors (a sanitizer's report, a signal) leaves its
// fixture programs running, and one holding the output that CTest reads keeps
// CTest waiting for ever: here they are collected, as the test's orphans, and killed.
#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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

// Runs the program. A program just written may still be open for writing in
// another process for a moment: any process that forked while its writer had it
// open holds the descriptor until its own exec or exit, close-on-exec or not,
// and the kernel refuses to run a file open for writing (ETXTBSY). Nothing tells
// when the last such descriptor goes, and the writer may be any program of the
// build's, so the run is tried again for a while, as toolchains do for a binary
// they have just built; a descriptor held past that is no moment's and fails as
// before.
[[noreturn]] void esegui(char** argv) {
  long attesa = 5'000'000;          // ns, doubled at each try up to 0.5 s
  long restante = 10'000'000'000L;  // 10 s in all
  bool detto = false;
  for (;;) {
    execv(argv[0], argv);
    if (errno != ETXTBSY || restante <= 0) break;
    if (!detto) {
      std::fprintf(stderr, "lancia-prova: %s è ancora aperto in scrittura da un altro processo: riprovo\n", argv[0]);
      detto = true;
    }
    const timespec t{attesa / 1'000'000'000L, attesa % 1'000'000'000L};
    nanosleep(&t, nullptr);
    restante -= attesa;
    attesa = std::min(attesa * 2, 500'000'000L);
  }
  std::perror("lancia-prova: exec");
  _exit(127);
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
  if (figlio == 0) esegui(argv + 1);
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
