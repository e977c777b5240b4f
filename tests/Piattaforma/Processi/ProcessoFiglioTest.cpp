// Real children: exit codes, signals, the environment and streams they get, the
// signal mask they start with, the descriptors they do not inherit, and the
// watcher thread.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>

#include "Piattaforma/Processi/Comando.hpp"
#include "Piattaforma/Processi/ProcessoFiglio.hpp"

using piattaforma::ErroreProcesso;
using piattaforma::LancioProcesso;
using piattaforma::ProcessoFiglio;

namespace {

constexpr auto kLimite = std::chrono::seconds(10);

// A pipe whose read end gathers what the child writes.
struct Tubo {
  int fd[2];
  Tubo() { EXPECT_EQ(::pipe2(fd, O_CLOEXEC), 0); }
  ~Tubo() {
    if (fd[0] >= 0) ::close(fd[0]);
    if (fd[1] >= 0) ::close(fd[1]);
  }
  int scrittura() const { return fd[1]; }
  void chiudiScrittura() {
    ::close(fd[1]);
    fd[1] = -1;
  }
  // Reads until `fine` has arrived (or the writers are gone).
  std::string leggiFinoA(std::string_view fine) {
    std::string s;
    char b[512];
    while (s.find(fine) == std::string::npos) {
      ssize_t n = ::read(fd[0], b, sizeof b);
      if (n <= 0) break;
      s.append(b, static_cast<size_t>(n));
    }
    return s;
  }
  std::string leggiTutto() {
    chiudiScrittura();
    std::string s;
    char b[512];
    for (ssize_t n; (n = ::read(fd[0], b, sizeof b)) > 0;) s.append(b, static_cast<size_t>(n));
    return s;
  }
};

std::shared_ptr<ProcessoFiglio> sh(const std::string& comando, int uscita = -1,
                                   std::map<std::string, std::string> ambiente = {}) {
  LancioProcesso l;
  l.eseguibile = "/bin/sh";
  l.argomenti = {"-c", comando};
  l.ambiente = std::move(ambiente);
  l.flussoUscita = uscita;
  return ProcessoFiglio::lancia(std::move(l));
}

int attendi(ProcessoFiglio& p) {
  EXPECT_TRUE(p.finito.try_acquire_for(kLimite)) << "il figlio non è finito";
  return p.uscita().value_or(-100);
}

}  // namespace

TEST(ProcessoFiglio, ReportsExitStatusOrTheEndingSignal) {
  auto tre = sh("exit 3");
  EXPECT_EQ(attendi(*tre), 3);

  for (int segnale : {SIGKILL, SIGTERM}) {
    auto lungo = sh("exec /bin/sleep 30");
    EXPECT_FALSE(lungo->uscita().has_value());
    EXPECT_TRUE(lungo->segnala(segnale));
    EXPECT_EQ(attendi(*lungo), segnale);
    // Reaped: its pid is no longer ours to signal.
    EXPECT_FALSE(lungo->segnala(SIGTERM));
  }
}

TEST(ProcessoFiglio, ChildGetsOnlyTheGivenEnvironmentAndNullInput) {
  Tubo vuoto;
  auto p = sh("/usr/bin/env; read riga && echo letto || echo fine-input", vuoto.scrittura());
  vuoto.chiudiScrittura();
  attendi(*p);
  // sh itself adds PWD; nothing of ours arrives.
  auto uscita = vuoto.leggiTutto();
  EXPECT_EQ(uscita.find("HOME="), std::string::npos) << uscita;
  EXPECT_EQ(uscita.find("PATH=/usr"), std::string::npos) << uscita;
  EXPECT_NE(uscita.find("fine-input"), std::string::npos) << uscita;

  Tubo dato;
  auto q = sh("echo \"$VELANTO_PROVA\"", dato.scrittura(), {{"VELANTO_PROVA", "valore con spazi"}});
  dato.chiudiScrittura();
  attendi(*q);
  EXPECT_EQ(dato.leggiTutto(), "valore con spazi\n");
}

TEST(ProcessoFiglio, ArgumentsArePassedAsTheyAreWithoutAShell) {
  Tubo t;
  LancioProcesso l;
  l.eseguibile = "/bin/echo";
  l.argomenti = {"a b", "$HOME", "; rm -rf /tmp/x"};
  l.flussoUscita = t.scrittura();
  auto p = ProcessoFiglio::lancia(std::move(l));
  t.chiudiScrittura();
  attendi(*p);
  EXPECT_EQ(t.leggiTutto(), "a b $HOME ; rm -rf /tmp/x\n");
}

TEST(ProcessoFiglio, ErrorStreamGoesToItsHandleAndOutputToTheNullDevice) {
  Tubo errori;
  LancioProcesso l;
  l.eseguibile = "/bin/sh";
  l.argomenti = {"-c", "echo fuori; echo dentro >&2"};
  l.flussoErrori = errori.scrittura();
  auto p = ProcessoFiglio::lancia(std::move(l));
  errori.chiudiScrittura();
  attendi(*p);
  EXPECT_EQ(errori.leggiTutto(), "dentro\n");
}

TEST(ProcessoFiglio, ChildStartsWithNoBlockedOrIgnoredSignalAndNoInheritedDescriptor) {
  // The application blocks SIGTERM for its signal descriptor and may ignore others:
  // a child must not inherit either, or it would outlive a termination request.
  sigset_t termine, prima;
  sigemptyset(&termine);
  sigaddset(&termine, SIGTERM);
  sigaddset(&termine, SIGINT);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &termine, &prima), 0);
  auto vecchio = ::signal(SIGHUP, SIG_IGN);
  int aperto = ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC on purpose
  ASSERT_GE(aperto, 3);

  Tubo t;
  auto p = sh("grep -E '^Sig(Blk|Ign)' /proc/self/status; test -e /proc/self/fd/" + std::to_string(aperto) +
                  " && echo ereditato || echo chiuso; exec /bin/sleep 30",
              t.scrittura(), {{"PATH", "/usr/bin:/bin"}});
  t.chiudiScrittura();
  ::close(aperto);
  ::signal(SIGHUP, vecchio);
  pthread_sigmask(SIG_SETMASK, &prima, nullptr);

  // The child sleeps after writing: signal it once its report is in.
  // ("chiuso" and "ereditato" both end in "o"). The C library ignores two of its
  // own signals in every spawned child (32 and 33): signals 1–31 are the
  // application's.
  auto rapporto = t.leggiFinoA("o\n");
  ASSERT_EQ(rapporto.size(), 57u) << rapporto;
  EXPECT_EQ(rapporto.substr(0, 25), "SigBlk:\t0000000000000000\n");
  EXPECT_EQ(rapporto.substr(25, 8), "SigIgn:\t");
  EXPECT_EQ(std::stoull(rapporto.substr(33, 16), nullptr, 16) & 0x7fffffffULL, 0u) << rapporto;
  EXPECT_EQ(rapporto.substr(49), "\nchiuso\n");
  EXPECT_TRUE(p->segnala(SIGTERM));
  EXPECT_EQ(attendi(*p), SIGTERM);
}

TEST(ProcessoFiglio, HandedDownDescriptorsArriveFromThreeInOrderAndNothingElse) {
  // Two pipes and a stray descriptor: the pipes' write ends go down as 3 and 4 (in
  // the reverse order of their numbers here, so a careless move would overwrite
  // one with the other); close-on-exec in the parent does not stop them.
  Tubo a, b;
  int aperto = ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC on purpose
  ASSERT_GE(aperto, 3);
  LancioProcesso l;
  l.eseguibile = "/bin/sh";
  // The shell looks its own descriptors up one by one, between commands: a
  // listing through a pipeline would catch the pipe's ends the shell still held
  // for a moment, and one redirected the copy it keeps of what it redirects.
  l.argomenti = {"-c",
                 "echo tre >&3; echo quattro >&4; f=0; while [ $f -lt 1024 ]; do "
                 "if [ -e /proc/$$/fd/$f ]; then printf '%s ' $f >&3; fi; f=$((f + 1)); done"};
  l.ambiente = {{"PATH", "/usr/bin:/bin"}};
  l.ereditati = {b.scrittura(), a.scrittura()};
  auto p = ProcessoFiglio::lancia(std::move(l));
  ::close(aperto);
  EXPECT_EQ(attendi(*p), 0);
  EXPECT_EQ(b.leggiTutto(), "tre\n0 1 2 3 4 ");
  EXPECT_EQ(a.leggiTutto(), "quattro\n");
}

// Every way the application starts a program (its service and installer, short
// commands in a group of their own, the detached browser opener) leaves behind
// what the application and its libraries hold open without close-on-exec: a file
// read through the standard library, sockets listening, connected and paired, a
// pipe. The shell lists its own descriptors through `ls`, a child of its own.
TEST(ProcessoFiglio, NoDescriptorOfTheApplicationReachesAChildHoweverItIsStarted) {
  std::ifstream letto("/proc/self/status");
  ASSERT_TRUE(letto.is_open());
  const int ascolto = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  ASSERT_EQ(::bind(ascolto, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(ascolto, 1), 0);
  ASSERT_EQ(::getsockname(ascolto, reinterpret_cast<sockaddr*>(&a), &n), 0);
  const int uscente = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(::connect(uscente, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  const int entrante = ::accept(ascolto, nullptr, nullptr);
  ASSERT_GE(entrante, 0);
  int coppia[2], tubo[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, coppia), 0);
  ASSERT_EQ(::pipe(tubo), 0);

  const std::string elenco = "ls /proc/$$/fd";
  auto lancia = [&](std::function<void(LancioProcesso&)> come) {
    Tubo t;
    LancioProcesso l;
    l.eseguibile = "/bin/sh";
    l.argomenti = {"-c", elenco};
    l.ambiente = {{"PATH", "/usr/bin:/bin"}};
    l.flussoUscita = t.scrittura();
    come(l);
    auto p = ProcessoFiglio::lancia(std::move(l));
    EXPECT_EQ(attendi(*p), 0);
    return t.leggiTutto();
  };
  struct Via {
    const char* nome;
    std::function<std::string()> elenca;
  };
  const Via vie[] = {
      {"plain", [&] { return lancia([](LancioProcesso&) {}); }},
      {"own group", [&] { return lancia([](LancioProcesso& l) { l.gruppoProprio = true; }); }},
      {"detached", [&] { return lancia([](LancioProcesso& l) { l.staccato = true; }); }},
      {"short command", [&] { return piattaforma::eseguiComando("/bin/sh", {"-c", elenco}, kLimite).uscita; }},
  };
  for (const auto& via : vie) EXPECT_EQ(via.elenca(), "0\n1\n2\n") << via.nome;
  for (int fd : {ascolto, uscente, entrante, coppia[0], coppia[1], tubo[0], tubo[1]}) ::close(fd);
}

TEST(ProcessoFiglio, MissingExecutableFailsWithTheSystemMessageAndLeavesNothing) {
  LancioProcesso l;
  l.eseguibile = "/non/esiste/velanto-voce";
  try {
    ProcessoFiglio::lancia(std::move(l));
    FAIL() << "nessun errore";
  } catch (const ErroreProcesso& e) {
    EXPECT_EQ(e, ErroreProcesso::lancio(ENOENT));
    EXPECT_EQ(e.descrizione(), "Il processo non parte: No such file or directory.");
  }
  LancioProcesso n;
  n.eseguibile = "/etc/hostname";  // not executable
  EXPECT_THROW(ProcessoFiglio::lancia(std::move(n)), ErroreProcesso);
}

TEST(ProcessoFiglio, WatcherThreadIsNamedAfterThePidAndCallsBackOnce) {
  std::mutex m;
  std::vector<std::pair<int, int>> chiamate;
  std::string nome;
  LancioProcesso l;
  l.eseguibile = "/bin/sh";
  l.argomenti = {"-c", "exit 7"};
  l.alTermine = [&](int pid, int codice) {
    char buf[32] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    std::lock_guard g(m);
    chiamate.emplace_back(pid, codice);
    nome = buf;
  };
  auto p = ProcessoFiglio::lancia(std::move(l));
  EXPECT_EQ(attendi(*p), 7);
  // The callback follows the semaphore: wait for it, bounded.
  auto limite = std::chrono::steady_clock::now() + kLimite;
  for (;;) {
    {
      std::lock_guard g(m);
      if (!chiamate.empty() || std::chrono::steady_clock::now() > limite) break;
    }
    std::this_thread::yield();
  }
  std::lock_guard g(m);
  ASSERT_EQ(chiamate.size(), 1u);
  EXPECT_EQ(chiamate[0], std::make_pair(p->pid(), 7));
  EXPECT_EQ(nome, "figlio." + std::to_string(p->pid()));
  EXPECT_LE(ProcessoFiglio::nomeFilo(4194304).size(), 15u);
}
