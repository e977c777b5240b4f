// The dictation sounds on the harness's PulseAudio: each play is a stream of its
// own carrying our marks, a restart replaces the stream, and the stream goes
// when the sound has played. Real threads, bounded waits.
#include <gtest/gtest.h>

#include "Nucleo/Audio/SuoniDettatura.hpp"
#include "Piattaforma/Audio/ProvaDesktop.hpp"
#include "Piattaforma/Audio/Suoni.hpp"
#include "Piattaforma/FileAudio/FissiAudio.hpp"

using namespace prova_desktop;
using nucleo::SuoniDiSistema;
using nucleo::SuonoDettatura;
namespace fs = std::filesystem;

namespace {

// How many playback streams carry the mark of our start sound.
int nostri() {
  auto elenco = uscitaDi({"pactl", "list", "sink-inputs"});
  if (!elenco) return -1;
  int n = 0;
  std::size_t i = 0;
  while ((i = elenco->find("velanto.suono = \"inizio\"", i)) != std::string::npos) {
    ++n;
    ++i;
  }
  return n;
}

TEST(SuoniDesktop, TheStartSoundPlaysOnAStreamOfItsOwnWithOurMarks) {
  VELANTO_SOLO_NEL_HARNESS();
  // A sound long enough to be seen while it plays.
  auto cartella = prova_file_audio::Fissi::condivisi().cartella() / "tema";
  fs::create_directories(cartella);
  ASSERT_EQ(prova_file_audio::Fissi::esegui({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                             "sine=frequency=660:duration=2", "-c:a", "libvorbis",
                                             (cartella / "device-added.oga").string()}),
            0);
  SuoniDiSistema s(0.5f, piattaforma::creaRiproduttorePulse(), cartella, [](std::string_view) { return std::nullopt; });
  EXPECT_NEAR(s.suona(SuonoDettatura::inizio), 2.0, 0.05);
  ASSERT_TRUE(finoA([] { return nostri() == 1; })) << "nessun flusso con velanto.suono = inizio";
  auto elenco = *uscitaDi({"pactl", "list", "sink-inputs"});
  EXPECT_NE(elenco.find("application.id = \"it.morvale.velanto.suoni\""), std::string::npos) << elenco;
  EXPECT_NE(elenco.find("media.role = \"event\""), std::string::npos) << elenco;
  // Played again while playing: the old stream gives way to the new one.
  s.suona(SuonoDettatura::inizio);
  s.suona(SuonoDettatura::inizio);
  ASSERT_TRUE(finoA([] { return nostri() == 1; }, 1));
  EXPECT_EQ(nostri(), 1);
  // Once played, its stream is gone.
  EXPECT_TRUE(finoA([] { return nostri() == 0; }, 10)) << "il flusso resta dopo il suono";
}

// A play stopped while its last samples drain (a second dictation started right
// after the first, or the app quitting): the server answers the drain when the
// stream goes, and that late answer must not reach the play that was let go.
TEST(SuoniDesktop, ASoundStoppedWhileItDrainsGivesWayCleanly) {
  VELANTO_SOLO_NEL_HARNESS();
  // A fifth of a second: written whole at the server's first request, so its
  // drain is asked at once and lasts while it plays.
  auto breve = std::make_shared<piattaforma::Suono>();
  breve->campioni.assign(9600, 0.1f);
  auto r = piattaforma::creaRiproduttorePulse();
  for (int i = 0; i < 5; ++i) {
    r->suona("inizio", breve);
    ASSERT_TRUE(finoA([] { return nostri() == 1; })) << i;
  }
  r.reset();
  EXPECT_TRUE(finoA([] { return nostri() == 0; }, 10)) << "il flusso resta dopo il suono";
}

}  // namespace
