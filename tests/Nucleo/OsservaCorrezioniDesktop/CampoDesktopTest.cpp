// The watched field over real GTK3 fields through AT-SPI (desktop harness only).
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Fondamenta/Asincrono.hpp"
#include "Nucleo/OsservaCorrezioni/CampoAX.hpp"
#include "sostituti/Nucleo/CicloReale.hpp"
#include "sostituti/Piattaforma/AppCampo.hpp"
#include "sostituti/Piattaforma/Xdotool.hpp"

// libatspi drops the pending D-Bus call of a request that timed out without
// freeing it: a leak inside the library, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libatspi.so\n"; }

namespace nucleo {
namespace {

using namespace std::chrono_literals;
using fondamenta::Compito;

// Coroutines run on `ciclo`, which is installed as the main executor before the accessibility
// layer is created.
struct CampoDesktop : ::testing::Test {
  fondamenta::CicloEventi ciclo;
  std::shared_ptr<piattaforma::Accessibilita> ax;

  void SetUp() override {
    // Skipping here leaves `ax` null and the test body unrun, but gtest still calls TearDown.
    if (!std::getenv("VELANTO_AMBIENTE_DESKTOP"))
      GTEST_SKIP() << "serve il bus dell'accessibilità: eseguire con tests/ambiente-desktop.sh";
    fondamenta::installaPrincipale(&ciclo);
    ax = piattaforma::creaAccessibilitaAtspi();
  }
  // The installed pointer refers to a member of this fixture, so it is cleared before the loop is
  // destroyed.
  void TearDown() override { fondamenta::installaPrincipale(nullptr); }

  template <class T>
  std::optional<T> esegui(std::function<Compito<T>()> f) {
    return prova::eseguiSulCiclo<T>(ciclo, std::move(f));
  }
  // Focus is confirmed before opening. The checks are EXPECT because ASSERT cannot be used in a
  // function returning a value; callers test the returned pointer, which is null when no field was
  // opened or the run gave no result.
  std::shared_ptr<CampoAX> apri(const prova::AppCampo& app) {
    EXPECT_TRUE(app.pronto());
    EXPECT_TRUE(prova::fuocoDi(*ax, app.pid()));
    CampoAX::Sistema s{ax, static_cast<std::int32_t>(::getpid()), nullptr};
    return esegui<std::shared_ptr<CampoAX>>([s] { return CampoAX::apri(s, "org.prova.campo", {}); }).value_or(nullptr);
  }
  // A run without a result becomes an unreadable reading, which fails a comparison with the
  // expected text instead of crashing.
  LetturaCampo leggi(const std::shared_ptr<CampoAX>& c) {
    return esegui<LetturaCampo>([c] { return c->leggi(); }).value_or(LetturaCampo::illeggibile());
  }
  // Reads until the text is `atteso` (5 s at most); the last reading.
  LetturaCampo leggiFinché(const std::shared_ptr<CampoAX>& c, const std::string& atteso) {
    // Keys sent by xdotool reach the field asynchronously, hence the polling. The limit is checked
    // between readings, and the last reading is returned even when it differs, so the caller's
    // assertion can report it.
    const auto limite = std::chrono::steady_clock::now() + 5s;
    auto r = leggi(c);
    while (r != LetturaCampo::testo(atteso) && std::chrono::steady_clock::now() < limite) {
      std::this_thread::sleep_for(20ms);
      r = leggi(c);
    }
    return r;
  }
};

TEST_F(CampoDesktop, ReadsAGtkEntryAfreshAsTheUserTypes) {
  // Offset 22 is the end of the text, so the typed " domani" is appended.
  prova::AppCampo app("Nota", "testo", "Caro Marco, ci vediamo", 22, 22);
  auto c = apri(app);
  ASSERT_TRUE(c);
  EXPECT_EQ(leggi(c), LetturaCampo::testo("Caro Marco, ci vediamo"));
  ASSERT_TRUE(prova::xdotool({"type", " domani"}));
  EXPECT_EQ(leggiFinché(c, "Caro Marco, ci vediamo domani"), LetturaCampo::testo("Caro Marco, ci vediamo domani"));
}

TEST_F(CampoDesktop, APasswordFieldIsNeverOpened) {
  prova::AppCampo app("Accesso", "password", "parola segreta", 3, 3);
  // The helper also expects the window to be ready and focused, so a null field cannot pass merely
  // because focus never arrived.
  EXPECT_FALSE(apri(app));
}

TEST_F(CampoDesktop, ALongTextAreaIsReadAsAWindowAroundTheCursor) {
  std::string testo;
  // Short lines: one line of 10,000 characters is wider than X allows a window.
  for (int i = 0; i < 10000; ++i) testo.push_back(i % 50 == 49 ? '\n' : static_cast<char>('a' + i % 26));
  // The letters repeat every 26 characters and the line breaks every 50, so the text repeats only
  // every 650: a window shifted by less than that would not match.
  prova::AppCampo app("Lunga", "area", testo, 5000, 5000);
  auto c = apri(app);
  ASSERT_TRUE(c);
  // 4000 characters centred on the cursor at 5000: 2000 on each side, from 3000 up to 7000.
  EXPECT_EQ(leggi(c), LetturaCampo::testo(testo.substr(3000, 4000)));
}

TEST_F(CampoDesktop, FocusInAnotherApplicationReadsOtherField) {
  // The first application stays alive to the end of the test, so the result comes from the moved
  // focus and not from a field that disappeared.
  prova::AppCampo prima("Prima", "testo", "testo della prima", 0, 0);
  auto c = apri(prima);
  ASSERT_TRUE(c);
  prova::AppCampo seconda("Seconda", "testo", "testo della seconda", 0, 0);
  ASSERT_TRUE(seconda.pronto());
  ASSERT_TRUE(prova::fuocoDi(*ax, seconda.pid()));
  EXPECT_EQ(leggi(c), LetturaCampo::altroCampo());
}

}  // namespace
}  // namespace nucleo
