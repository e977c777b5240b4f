// Music players over the harness's private session bus: a fake player of the
// test's own is found playing, paused and resumed; one not running is closed;
// one too slow to answer is judged by its last announcement.
#include <gtest/gtest.h>

#include "Piattaforma/Audio/ProvaDesktop.hpp"
#include "Piattaforma/Lettori/ComandiMusica.hpp"

using namespace prova_desktop;
using piattaforma::AppMusicale;
using piattaforma::PermessoComando;

namespace {

const AppMusicale kLettore{"velanto-prova", "Lettore di prova", "org.mpris.MediaPlayer2.velantoprova"};

// The fake player, stopped at the end.
struct LettoreFinto {
  pid_t pid;
  explicit LettoreFinto(const std::string& stato, bool lento = false) {
    std::vector<std::string> argv{"/usr/bin/python3",
                                  std::string(VELANTO_SORGENTI) + "/tests/Piattaforma/LettoriDesktop/lettore_finto.py",
                                  kLettore.servizio, stato};
    if (lento) argv.push_back("--lento");
    pid = avvia(argv);
  }
  ~LettoreFinto() {
    kill(pid, SIGKILL);
    attendi(pid);
  }
  int esegui(const std::string& metodo, const std::string& argomento = "") {
    std::vector<std::string> argv{"dbus-send", "--session",           "--print-reply", "--dest=" + kLettore.servizio,
                                  "/org/mpris/MediaPlayer2", "org.velanto.Prova." + metodo};
    if (!argomento.empty()) argv.push_back("string:" + argomento);
    return prova_desktop::esegui(argv, "/dev/null");
  }
  // The calls received, this one last.
  std::string chiamate() {
    auto s = uscitaDi({"dbus-send", "--session", "--print-reply=literal", "--dest=" + kLettore.servizio,
                     "/org/mpris/MediaPlayer2", "org.velanto.Prova.Chiamate"})
                 .value_or("");
    return s.substr(std::min(s.size(), s.find_first_not_of(' ')));
  }
};

bool pronto(piattaforma::ComandiMusica& c) {
  return finoA([&] { return c.permesso(kLettore, false) == PermessoComando::concesso; });
}

using Suonano = std::vector<std::pair<AppMusicale, std::int32_t>>;

TEST(ComandiMpris, APlayingPlayerIsPausedAndResumed) {
  VELANTO_SOLO_NEL_HARNESS();
  auto c = piattaforma::creaComandiMpris({kLettore});
  LettoreFinto lettore("Playing");
  ASSERT_TRUE(pronto(*c)) << "il lettore finto non è sul bus";
  EXPECT_EQ(c->inRiproduzione(), (Suonano{{kLettore, lettore.pid}}));
  EXPECT_TRUE(c->pausa(kLettore));
  EXPECT_EQ(c->inRiproduzione(), Suonano{});
  c->riprendi(kLettore);
  EXPECT_EQ(c->inRiproduzione(), (Suonano{{kLettore, lettore.pid}}));
  EXPECT_EQ(lettore.chiamate(), "Get,Pause,Get,Play,Get,Chiamate");
}

TEST(ComandiMpris, APlayerNotRunningIsClosedAndNotPlaying) {
  VELANTO_SOLO_NEL_HARNESS();
  auto c = piattaforma::creaComandiMpris({kLettore});
  EXPECT_EQ(c->permesso(kLettore, true), PermessoComando::chiusa);
  EXPECT_EQ(c->inRiproduzione(), Suonano{});
  EXPECT_FALSE(c->pausa(kLettore));
  c->riprendi(kLettore);
}

TEST(ComandiMpris, APlayerTooSlowToAnswerIsJudgedByItsLastAnnouncement) {
  VELANTO_SOLO_NEL_HARNESS();
  auto c = piattaforma::creaComandiMpris({kLettore});
  LettoreFinto lettore("Paused", true);
  ASSERT_TRUE(pronto(*c));
  // Never announced: not playing; the call gives up after about a second.
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(c->inRiproduzione(), Suonano{});
  auto durata = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(durata, std::chrono::milliseconds(900));
  EXPECT_LT(durata, std::chrono::milliseconds(2500));

  ASSERT_EQ(lettore.esegui("Imposta", "Playing"), 0);
  EXPECT_TRUE(finoA([&] { return c->inRiproduzione() == Suonano{{kLettore, lettore.pid}}; }));
  // Once the player is free again, a delivered pause counts as not playing.
  ASSERT_EQ(lettore.esegui("Chiamate"), 0);
  EXPECT_TRUE(c->pausa(kLettore));
  EXPECT_EQ(c->inRiproduzione(), Suonano{});
}

}  // namespace
