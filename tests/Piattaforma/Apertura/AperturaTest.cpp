// Addresses go to xdg-open as one argument, never through a shell: a fake
// xdg-open first in PATH records what it was given.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "Piattaforma/Apertura/Apertura.hpp"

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
