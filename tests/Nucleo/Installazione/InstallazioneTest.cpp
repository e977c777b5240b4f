// The real install path on small scripts of our own: progress in order, success
// only on exit 0 right after "PRONTO", the error tail, and the environment.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Nucleo/Motori/ErroreHelper.hpp"
#include "Nucleo/Motori/InstallazioneVoce.hpp"

namespace nucleo::InstallazioneVoce {
namespace {

namespace fs = std::filesystem;

struct InstallazioneTest : ::testing::Test {
  fs::path radice = fs::temp_directory_path() / ("velanto-installa-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
  ServizioVoce::Percorsi percorsi{radice / "voce", radice / "risorse" / "velanto-voce"};
  std::vector<Avanzamento> visti;  // written by the installing task, read after it ended

  void SetUp() override { fs::create_directories(radice / "risorse"); }
  void TearDown() override { fs::remove_all(radice); }

  void script(const std::string& corpo) { std::ofstream(percorsi.installatore()) << corpo; }

  // Runs the installation and returns its error text ("" on success).
  std::string installa() {
    auto m = fondamenta::avvia(fondamenta::sfondo(), [this]() -> fondamenta::Compito<> {
      auto c = InstallazioneVoce::installa(percorsi, [this](const Avanzamento& a) { visti.push_back(a); });
      co_await std::move(c);
    });
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!m.finito() && std::chrono::steady_clock::now() < limite)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(m.finito());
    if (!m.finito()) return "non finita";
    try {
      if (auto e = m.stato()->errore()) std::rethrow_exception(e);
    } catch (const ErroreHelper& e) {
      EXPECT_EQ(e.caso(), ErroreHelper::Caso::installazione);
      return e.descrizione();
    } catch (const std::exception& e) {
      return std::string("altro: ") + e.what();
    }
    return "";
  }
};

TEST_F(InstallazioneTest, ProgressInOrderAndSuccess) {
  script(
      "echo 'PASSO 1/2 Preparo la cartella'\n"
      "mkdir -p \"$VELANTO_VOCE\"\n"
      "echo rumore\n"
      "printf 'AVANZAMENTO 0.5\\n'\n"
      "echo 'PASSO 2/2 Copio il modello'\n"
      "echo avviso >&2\n"
      "printf 'PRONTO'\n");
  EXPECT_EQ(installa(), "");
  EXPECT_TRUE(fs::is_directory(percorsi.cartella));
  EXPECT_EQ(visti, (std::vector<Avanzamento>{{1, 2, "Preparo la cartella", std::nullopt, false},
                                             {1, 2, "Preparo la cartella", 0.5, false},
                                             {2, 2, "Copio il modello", std::nullopt, false},
                                             {2, 2, "Copio il modello", 1.0, true}}));
}

TEST_F(InstallazioneTest, FailureCases) {
  struct Caso {
    const char* corpo;
    const char* errore;
  };
  const Caso casi[] = {
      {"echo PRONTO\necho 'manca python' >&2\nexit 1\n", "Installazione non riuscita (codice 1): manca python"},
      {"echo PRONTO\necho 'PASSO 2/2 Ancora'\n", "Installazione non riuscita (codice 0)"},
      {"echo 'PASSO 1/1 Qualcosa'\n", "Installazione non riuscita (codice 0)"},
      {"exit 3\n", "Installazione non riuscita (codice 3)"},
  };
  for (const auto& c : casi) {
    script(c.corpo);
    EXPECT_EQ(installa(), c.errore) << c.corpo;
  }
}

TEST_F(InstallazioneTest, TheErrorTextKeepsTheLastEightLines) {
  script("i=1\nwhile [ $i -le 20 ]; do echo \"riga $i\" >&2; i=$((i+1)); done\nexit 2\n");
  EXPECT_EQ(
      installa(),
      "Installazione non riuscita (codice 2): riga 13\nriga 14\nriga 15\nriga 16\nriga 17\nriga 18\nriga 19\nriga 20");
}

TEST_F(InstallazioneTest, TheScriptRunsUnderBash) {
  // The shipped script relies on bash: pipefail and [[ ]] fail under a plain sh.
  script("set -euo pipefail\n[[ -n \"$VELANTO_VOCE\" ]]\nmkdir -p \"$VELANTO_VOCE\"\necho PRONTO\n");
  EXPECT_EQ(installa(), "");
}

TEST_F(InstallazioneTest, AMissingScriptFailsWithTheShellsError) {
  // The shell's own complaint, naming the script, is the error text.
  auto e = installa();
  // bash says 127 for a script it cannot find.
  EXPECT_EQ(e.rfind("Installazione non riuscita (codice 127): ", 0), 0u) << e;
  EXPECT_NE(e.find(percorsi.installatore().string()), std::string::npos) << e;
}

TEST_F(InstallazioneTest, ACancelledCallerStopsWaitingAndTheScriptGoesOn) {
  script("echo 'PASSO 1/1 Lungo'\nsleep 1\nmkdir -p \"$VELANTO_VOCE\"\necho PRONTO\n");
  auto partito = std::make_shared<std::atomic<bool>>(false);
  auto m = fondamenta::avvia(fondamenta::sfondo(), [this, partito]() -> fondamenta::Compito<> {
    auto c = InstallazioneVoce::installa(percorsi, [this, partito](const Avanzamento& a) {
      visti.push_back(a);
      *partito = true;
    });
    co_await std::move(c);
  });
  // Cancelled once the script has reported its first step, while it still sleeps.
  const auto avvio = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!*partito && std::chrono::steady_clock::now() < avvio)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(*partito);
  m.annulla();
  const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
  while (!m.finito() && std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(m.finito());  // well before the script's end
  EXPECT_THROW(std::rethrow_exception(m.stato()->errore()), fondamenta::Annullato);
  const auto fine = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!fs::exists(percorsi.cartella) && std::chrono::steady_clock::now() < fine) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(fs::exists(percorsi.cartella));
}

}  // namespace
}  // namespace nucleo::InstallazioneVoce
