// Whether a process runs Qt WebEngine, asked once per process: a process id the
// system gives again to another process, started later, is asked anew.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

#include "Piattaforma/Applicazioni/Applicazioni.hpp"
#include "tests/Fondamenta/Basi/CartellaProvvisoria.hpp"

namespace {

namespace A = piattaforma::Applicazioni;

// A child that waits to be killed, with process id `pid` (0: any), having
// mapped `libreria` when given.
pid_t figlio(pid_t pid, const std::string& libreria) {
  const int fd = libreria.empty() ? -1 : ::open(libreria.c_str(), O_RDONLY | O_CLOEXEC);
  clone_args a{};
  a.exit_signal = SIGCHLD;
  pid_t voluto = pid;
  if (pid != 0) {
    a.set_tid = reinterpret_cast<std::uint64_t>(&voluto);
    a.set_tid_size = 1;
  }
  const long r = ::syscall(SYS_clone3, &a, sizeof a);
  if (r == 0) {
    if (fd >= 0) ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, fd, 0);
    for (;;) ::pause();
  }
  if (fd >= 0) ::close(fd);
  return static_cast<pid_t>(r);
}

// Whether `pid` has mapped a file named as `nome`, as the maps show it.
bool mappato(pid_t pid, const std::string& nome) {
  std::ifstream mappe("/proc/" + std::to_string(pid) + "/maps");
  for (std::string riga; std::getline(mappe, riga);)
    if (riga.find(nome) != std::string::npos) return true;
  return false;
}

void termina(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

TEST(QtWebEngine, AProcessIdGivenAgainToALaterProcessIsAskedAnew) {
  if (::geteuid() != 0) GTEST_SKIP() << "serve root: un processo con un id scelto";
  prova_basi::CartellaProvvisoria c;
  // The library's name is all that is read: a file of one page named so.
  const auto libreria = (*c / "libQt6WebEngineCore.so.6").string();
  std::ofstream(libreria) << std::string(4096, '\0');
  const pid_t qt = figlio(0, libreria);
  ASSERT_GT(qt, 0);
  const auto fine = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!mappato(qt, "/libQt6WebEngineCore.so")) {
    ASSERT_LT(std::chrono::steady_clock::now(), fine) << "il figlio non ha mappato la libreria";
    std::this_thread::yield();
  }
  EXPECT_TRUE(A::conQtWebEngine(qt));
  termina(qt);
  // The start time counts clock ticks: the next process starts at a later one.
  const auto tick = std::chrono::nanoseconds(1'000'000'000 / ::sysconf(_SC_CLK_TCK));
  const auto dopo = std::chrono::steady_clock::now() + 2 * tick;
  while (std::chrono::steady_clock::now() < dopo) std::this_thread::yield();
  const pid_t altro = figlio(qt, "");
  ASSERT_EQ(altro, qt) << "l'id non è stato dato di nuovo";
  EXPECT_FALSE(A::conQtWebEngine(altro)) << "la risposta del processo di prima";
  termina(altro);
}

}  // namespace
