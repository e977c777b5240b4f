// Addresses go to xdg-open as one argument, never through a shell: a fake
// xdg-open first in PATH records what it was given.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

#include <mutex>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "Piattaforma/Apertura/Apertura.hpp"
#include "sostituti/Piattaforma/XdgOpenFinto.hpp"
#include "tests/Velanto/LinkDaProvare.hpp"

using namespace piattaforma;
namespace fs = std::filesystem;

TEST(Apertura, OnlyAbsoluteAddressesWithoutControlCharactersOrLeadingDashesAreAccepted) {
  struct Caso {
    std::string indirizzo;
    bool accettato;
  };
  for (const auto& c : std::vector<Caso>{{"https://velanto.example/collega-app?state=x", true},
                                         {"vscode:extension/velanto.prompt", true},
                                         {"mailto:ada@example.com", true},
                                         {"", false},
                                         {"--help", false},
                                         {"-https://x", false},
                                         {"/etc/passwd", false},
                                         {"https:", false},
                                         {"ht tp://x", false},
                                         {"https://x/\n--version", false},
                                         {"https://x/\x7f", false}})
    EXPECT_EQ(Apertura::indirizzoAccettabile(c.indirizzo), c.accettato) << c.indirizzo;
}

TEST(Apertura, OnlyWebPagesOpenThroughTheWebRoute) {
  std::vector<std::string> aperti;
  Apertura::installaApritore([&](const std::string& u) {
    aperti.push_back(u);
    return true;
  });
  for (const auto& c : prova_link::casi()) {
    aperti.clear();
    EXPECT_EQ(Apertura::apriWeb(c.indirizzo), c.apre) << c.indirizzo;
    EXPECT_EQ(aperti, c.apre ? std::vector<std::string>{c.indirizzo} : std::vector<std::string>{}) << c.indirizzo;
  }
  Apertura::installaApritore(nullptr);
}

TEST(Apertura, TheAddressReachesXdgOpenAsOneArgument) {
  auto cartella = fs::temp_directory_path() / ("velanto-apertura-" + std::to_string(::getpid()));
  fs::create_directories(cartella);
  auto registro = cartella / "argomenti";
  auto finto = cartella / "xdg-open";
  std::ofstream(finto) << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"" << registro.string()
                       << ".tmp\"\nmv \"" << registro.string() << ".tmp\" \"" << registro.string() << "\"\n";
  fs::permissions(finto, fs::perms::owner_all);
  std::string vecchio = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (cartella.string() + ":" + vecchio).c_str(), 1);

  const std::string indirizzo = "https://velanto.example/a b?x=$(touch /tmp/no)&y=`id`;z";
  EXPECT_TRUE(Apertura::apri(indirizzo));
  auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!fs::exists(registro) && std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::stringstream letto;
  letto << std::ifstream(registro).rdbuf();
  EXPECT_EQ(letto.str(), "[" + indirizzo + "]\n");
  EXPECT_FALSE(Apertura::apri("--version"));

  setenv("PATH", cartella.string().c_str(), 1);
  fs::remove(finto);
  EXPECT_FALSE(Apertura::apri("https://velanto.example/"));  // no xdg-open at all
  setenv("PATH", vecchio.c_str(), 1);
  fs::remove_all(cartella);
}

// The browser opener must not inherit what the application set up for itself:
// blocked signals (kept for its signal descriptor), an ignored SIGPIPE, or any
// descriptor, and it leads a session of its own.
TEST(Apertura, XdgOpenStartsWithDefaultSignalsNoDescriptorsOfOursAndASessionOfItsOwn) {
  prova::XdgOpenFinto finto;

  // What the application does to itself before it opens anything.
  sigset_t bloccati, prima;
  sigemptyset(&bloccati);
  for (int s : {SIGINT, SIGTERM, SIGCHLD, SIGHUP}) sigaddset(&bloccati, s);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &bloccati, &prima), 0);
  auto pipePrima = std::signal(SIGPIPE, SIG_IGN);
  int coppia[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, coppia), 0);  // deliberately without close-on-exec
  const int file = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(file, 0);

  EXPECT_TRUE(Apertura::apri("https://velanto.example/accedi"));

  ::close(file);
  ::close(coppia[0]);
  ::close(coppia[1]);
  std::signal(SIGPIPE, pipePrima);
  pthread_sigmask(SIG_SETMASK, &prima, nullptr);

  const std::string stato = finto.rapporto();
  ASSERT_GT(finto.pid(), 0) << "the stand-in xdg-open never wrote";
  EXPECT_EQ(finto.descrittori(), (std::vector<std::string>{"0", "1", "2"}));
  auto campo = [&](const std::string& nome) {
    auto p = stato.find(nome + ":\t");
    return p == std::string::npos ? std::string() : stato.substr(p + nome.size() + 2, 16);
  };
  EXPECT_EQ(campo("SigBlk"), "0000000000000000");
  // Not ours: Perl ignores SIGFPE as it starts, and glibc's posix_spawn leaves
  // its two internal signals (32 and 33) ignored in every child, for the child's
  // own C library to take back. Every other signal is at its default.
  const unsigned long long nonNostri = (1ULL << (SIGFPE - 1)) | (1ULL << 31) | (1ULL << 32);
  EXPECT_EQ(std::stoull(campo("SigIgn"), nullptr, 16) & ~nonNostri, 0u) << campo("SigIgn");
  std::stringstream stat;
  stat << std::ifstream("/proc/" + std::to_string(finto.pid()) + "/stat").rdbuf();
  const auto dopoNome = stat.str().substr(stat.str().rfind(')') + 2);
  long sessione = -1;
  std::sscanf(dopoNome.c_str(), "%*c %*d %*d %ld", &sessione);
  EXPECT_EQ(sessione, finto.pid()) << "not the leader of its own session";
}

// xdg-open that starts and then has nothing to open the address with (exit 3,
// as on a desktop without a browser) is reported; one that opens it is not.
TEST(Apertura, AnOpenerThatFailsAfterStartingIsReportedWithItsStatus) {
  auto cartella = fs::temp_directory_path() / ("velanto-apertura-esito-" + std::to_string(::getpid()));
  fs::create_directories(cartella);
  auto finto = cartella / "xdg-open";
  auto fatto = cartella / "fatto";
  // Exits with the status the address names, after leaving a mark.
  std::ofstream(finto) << "#!/bin/sh\ntouch \"" << fatto.string() << "\"\nexit \"${1##*/}\"\n";
  fs::permissions(finto, fs::perms::owner_all);
  std::string vecchio = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (cartella.string() + ":" + vecchio).c_str(), 1);

  std::mutex m;
  std::vector<int> codici;
  auto annota = [&](int c) {
    std::lock_guard l(m);
    codici.push_back(c);
  };
  auto attendi = [&](auto condizione) {
    auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condizione() && std::chrono::steady_clock::now() < limite)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return condizione();
  };
  auto quanti = [&] {
    std::lock_guard l(m);
    return codici.size();
  };
  // The one that opens first: its report, were there one, would come before the failure's.
  EXPECT_TRUE(Apertura::apri("https://velanto.example/0", annota));
  ASSERT_TRUE(attendi([&] { return fs::exists(fatto); })) << "xdg-open non è partito";
  EXPECT_TRUE(Apertura::apri("https://velanto.example/3", annota));
  ASSERT_TRUE(attendi([&] { return quanti() >= 1; })) << "nessun fallimento riferito";
  {
    std::lock_guard l(m);
    EXPECT_EQ(codici, std::vector<int>{3});
  }
  EXPECT_TRUE(Apertura::apri("https://velanto.example/4", annota));
  ASSERT_TRUE(attendi([&] { return quanti() >= 2; }));
  {
    std::lock_guard l(m);
    EXPECT_EQ(codici, (std::vector<int>{3, 4}));
  }
  setenv("PATH", vecchio.c_str(), 1);
  fs::remove_all(cartella);
}
