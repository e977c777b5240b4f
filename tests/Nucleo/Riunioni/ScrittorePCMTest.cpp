/*
 * Checks a writer of 16-bit sample files and a meeting clock, which share one unit: the sample, at
 * 16000 per second and two bytes each. The Scrittore cases write through ScrittorePCM and read the
 * raw file back with valori. The clock cases pass hand-made nanosecond instants or move the
 * virtual clock. The last two cases fork a child that does the writing, so that a SIGKILL or a
 * file size limit hits it and not the test runner; the parent then compares what is on disk with
 * the samples campioneDi gives for the same positions.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <limits>

#include "Fondamenta/Registro.hpp"
#include "Nucleo/Motori/PCM16.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/Riunioni/OrologioRiunione.hpp"
#include "Nucleo/Riunioni/ScrittorePCM.hpp"
#include "tests/Nucleo/Riunioni/Comune.hpp"

using namespace prova_riunioni;
using cervello::Canale;
using nucleo::OrologioRiunione;
using nucleo::ScrittorePCM;

namespace {

// Assembles each value by shifting, so the result does not depend on the host's byte order. The
// casts to unsigned char matter: a negative char in the low byte would be sign-extended and its OR
// would fill the high byte with ones. Bytes ff 7f give 0x00ff | 0x7f00 = 32767. An odd byte at the
// end is ignored.
std::vector<std::int16_t> valori(const fs::path& p) {
  const auto byte = leggi(p);
  std::vector<std::int16_t> v(byte.size() / 2);
  for (std::size_t i = 0; i < v.size(); ++i)
    v[i] = static_cast<std::int16_t>(static_cast<unsigned char>(byte[2 * i]) |
                                     (static_cast<unsigned char>(byte[2 * i + 1]) << 8));
  return v;
}

// Sample i of the crash and full-disk fixtures: a value that tells every position apart.
float campioneDi(std::int64_t i) { return static_cast<float>((i % 20000) - 10000) / 32768.0f; }
// Values depend on the absolute position da + k, so a chunk made in the child equals the one the
// parent rebuilds, wherever the chunks are cut.
std::vector<float> pezzo(std::int64_t da, std::int64_t n) {
  std::vector<float> v(static_cast<std::size_t>(n));
  for (std::int64_t k = 0; k < n; ++k) v[static_cast<std::size_t>(k)] = campioneDi(da + k);
  return v;
}

class Scrittore : public ::testing::Test {
 protected:
  prova_basi::CartellaProvvisoria c;
  fs::path file = *c / "io.pcm";
};

}  // namespace

TEST_F(Scrittore, SamplesBecomeLittleEndian16Bit) {
  ScrittorePCM s(file);
  const float inf = std::numeric_limits<float>::infinity();
  // Values are scaled by 32768 and rounded half away from zero: 2.5 / 32768 becomes 3 and its
  // negative -3. 1.0 would be 32768, one above the range, and is held at 32767, while -1.0 fits
  // exactly. NaN and infinity become silence, not full scale.
  s.scrivi({1.0f, -1.0f, 0.5f, 1.5f, -2.0f, std::nanf(""), inf, 2.5f / 32768, -2.5f / 32768});
  EXPECT_EQ(valori(file), (std::vector<std::int16_t>{32767, -32768, 16384, 32767, -32768, 0, 0, 3, -3}));
  EXPECT_EQ(leggi(file).substr(0, 2), std::string("\xff\x7f", 2));
  EXPECT_EQ(s.scrittiFinora(), 9);
  EXPECT_EQ(permessi(file), 0600u);
}

TEST_F(Scrittore, PlacedChunksArePaddedWithSilenceNeverMovedBack) {
  ScrittorePCM s(file);
  s.scrivi({}, 48000);
  EXPECT_EQ(s.scrittiFinora(), 0) << "an empty chunk pads nothing";
  EXPECT_EQ(fs::file_size(file), 0u);

  s.scrivi(std::vector<float>(16000, 0.5f));
  // The file holds 16000 samples and the chunk is placed at 32000, so 16000 zeros come first and
  // the total is 32100.
  s.scrivi(std::vector<float>(100, -0.5f), 32000);
  EXPECT_EQ(s.scrittiFinora(), 32100);
  auto v = valori(file);
  EXPECT_EQ(v[15999], 16384);
  EXPECT_EQ(v[16000], 0);
  EXPECT_EQ(v[31999], 0);
  EXPECT_EQ(v[32000], -16384);

  s.scrivi(std::vector<float>(100, 0.25f), 8000);
  EXPECT_EQ(s.scrittiFinora(), 32200) << "a late chunk is appended";
  EXPECT_EQ(valori(file)[32100], 8192);

  s.riempiFino(432200);  // 400 000 samples of silence, in blocks
  EXPECT_EQ(s.scrittiFinora(), 432200);
  EXPECT_EQ(fs::file_size(file), 864400u);
  // A target behind the end changes nothing; the file is not cut back to it.
  s.riempiFino(100);
  EXPECT_EQ(s.scrittiFinora(), 432200);
}

TEST_F(Scrittore, ReopensAfterWhatTheFileHoldsAndClosesOnce) {
  // 1001 bytes are 500 whole samples and one byte over. The next sample must start at byte 1000,
  // which is why the file ends at 1002 bytes and not 1003.
  scriviFile(file, std::string(1001, '\x01'));
  {
    ScrittorePCM s(file);
    EXPECT_EQ(s.scrittiFinora(), 500);
    s.scrivi({0.5f});
    EXPECT_EQ(s.scrittiFinora(), 501);
    EXPECT_EQ(valori(file).back(), 16384) << "half a sample left by a crash is dropped, so samples stay aligned";
    s.chiudi();
    s.chiudi();
    s.scrivi({0.5f});
    s.riempiFino(5000);
    EXPECT_EQ(s.scrittiFinora(), 501);
  }
  EXPECT_EQ(fs::file_size(file), 1002u);
  EXPECT_THROW(ScrittorePCM(*c / "manca" / "io.pcm"), fondamenta::ErroreFile);
}

TEST(OrologioRiunioneTest, MeetingTimeLeavesPausesOut) {
  // Instants are in nanoseconds, so one sample lasts 62'500. The start is well above zero because
  // the values are unsigned and T - 1'000'000 must not wrap.
  const std::uint64_t T = 5'000'000'000;
  OrologioRiunione o(T);
  EXPECT_EQ(o.campioni(T), 0);
  EXPECT_EQ(o.campioni(T - 1'000'000), 0);
  EXPECT_EQ(o.campioni(T + 1'000'000'000), 16000);
  EXPECT_EQ(o.campioni(T + 62'500), 1);
  EXPECT_EQ(o.campioni(T + 62'499), 0) << "truncated toward zero";

  EXPECT_EQ(o.riprendi(T + 1), 0.0) << "not paused";
  const std::uint64_t P = T + 2'000'000'000;
  o.pausa(P);
  o.pausa(P + 500'000'000);  // the first start stands
  EXPECT_TRUE(o.inPausa());
  EXPECT_EQ(o.campioni(P + 3'000'000'000), 32000);
  EXPECT_EQ(o.campioni(P - 1'000'000'000), 16000) << "before the running pause only ended pauses count";
  const std::uint64_t R = P + 1'500'000'000;
  // R is 1.5 s after P. Had the second pausa moved the start, the result would be 1.0.
  EXPECT_EQ(o.riprendi(R), 1.5);
  EXPECT_FALSE(o.inPausa());
  EXPECT_EQ(o.campioni(R), 32000);
  EXPECT_EQ(o.campioni(R + 1'000'000'000), 48000);

  // The pause begins 10 ns after the resume given below; an unsigned difference would wrap to an
  // enormous pause.
  o.pausa(R + 10);
  EXPECT_EQ(o.riprendi(R), 0.0) << "a resume before the pause's start adds nothing";
  EXPECT_EQ(o.campioni(R + 1'000'000'000), 48000);
}

TEST(OrologioRiunioneTest, NowFollowsTheUptimeClock) {
  fondamenta::prova::Ambiente amb;
  OrologioRiunione o(OrologioRiunione::tempoOspite());
  amb.avanza(2500ms);
  EXPECT_EQ(o.campioniOra(), 40000);
  EXPECT_EQ(o.secondiTrascorsi(), 2.5);
}

// A recording process killed with SIGKILL while it writes: what it wrote before
// stays, the next start lists the meeting and reads every whole sample in place,
// and a writer opened again continues aligned.
TEST(ScrittoreCrash, KilledWhileWritingLeavesWhatTheNextStartRecovers) {
  prova_basi::CartellaProvvisoria c;
  const auto radice = *c / "riunioni";
  {
    // This environment and archive end with the block, before the fork, so the later apri has to
    // find the meeting on disk.
    fondamenta::prova::Ambiente amb;
    auto archivio = nucleo::ArchivioRiunioni::apri(radice);
    attendi(amb, archivio->crea(riunione(1)));
  }
  const auto file = radice / uuid(1).testo() / "io.pcm";
  constexpr std::int64_t kPezzo = 48000;  // 3 s, 96 KB per write
  int tubo[2];
  ASSERT_EQ(::pipe(tubo), 0);
  const pid_t figlio = ::fork();
  ASSERT_GE(figlio, 0);
  if (figlio == 0) {
    ::close(tubo[0]);
    ScrittorePCM s(file);
    for (std::int64_t n = 0;; n += kPezzo) {
      s.scrivi(pezzo(n, kPezzo), n);
      const char uno = 1;
      // One byte acknowledges one finished scrivi. The child leaves through _exit, so the test
      // runner's code copied by the fork does not go on in it.
      if (::write(tubo[1], &uno, 1) != 1) ::_exit(3);
    }
  }
  ::close(tubo[1]);
  // The parent has closed its own write end, so if the child dies early, read reports end of file
  // and the loop ends instead of blocking.
  int riconosciuti = 0;
  char b;
  while (riconosciuti < 20 && ::read(tubo[0], &b, 1) == 1) ++riconosciuti;
  ::kill(figlio, SIGKILL);
  int stato = 0;
  ::waitpid(figlio, &stato, 0);
  ::close(tubo[0]);
  ASSERT_TRUE(WIFSIGNALED(stato));
  ASSERT_EQ(riconosciuti, 20);

  fondamenta::prova::Ambiente amb;
  auto archivio = nucleo::ArchivioRiunioni::apri(radice);
  auto r = attendi(amb, archivio->riunione(uuid(1)));
  ASSERT_TRUE(r) << "the meeting is listed at the next start";
  EXPECT_EQ(r->stato, Riunione::Stato::registrazione);
  const auto n = archivio->campioni(uuid(1), Canale::io);
  EXPECT_GE(n, 20 * kPezzo) << "every acknowledged chunk is on disk";
  const auto letti = archivio->leggiCampioni(uuid(1), Canale::io, 0, n);
  ASSERT_EQ(static_cast<std::int64_t>(letti.size()), n);
  std::int64_t sbagliati = 0;
  // Exact float comparison is right here: each value is a whole number over 32768 and passes
  // through 16 bits unchanged.
  for (std::int64_t i = 0; i < n; ++i)
    if (letti[static_cast<std::size_t>(i)] != campioneDi(i)) ++sbagliati;
  EXPECT_EQ(sbagliati, 0) << "every sample in its place";

  ScrittorePCM ancora(file);
  EXPECT_EQ(ancora.scrittiFinora(), n);
  ancora.scrivi(pezzo(n, 10));
  EXPECT_EQ(archivio->leggiCampioni(uuid(1), Canale::io, n, n + 10), pezzo(n, 10));
}

// A full disk (a size limit on the writing process): the write that does not fit
// is logged with its reason and leaves nothing half-written; what was written stays.
TEST(ScrittoreDiscoPieno, StopsWritingAndKeepsWhatWasWritten) {
  prova_basi::CartellaProvvisoria c;
  const auto file = *c / "altri.pcm";
  constexpr std::int64_t kPezzo = 16000;  // 32 000 bytes
  const pid_t figlio = ::fork();
  ASSERT_GE(figlio, 0);
  if (figlio == 0) {
    auto registro = std::make_shared<fondamenta::MemoriaRegistro>();
    fondamenta::installaDestinazioneRegistro(registro);
    ::signal(SIGXFSZ, SIG_IGN);
    // 100'000 bytes hold three chunks of 32'000 and only part of the fourth. With SIGXFSZ ignored,
    // the write past the limit returns an error instead of killing the child.
    rlimit limite{100'000, 100'000};
    if (::setrlimit(RLIMIT_FSIZE, &limite) != 0) ::_exit(10);
    ScrittorePCM s(file);
    for (std::int64_t n = 0; n < 5 * kPezzo; n += kPezzo) s.scrivi(pezzo(n, kPezzo), n);
    s.riempiFino(10 * kPezzo);
    s.chiudi();
    const auto righe = registro->righe();
    // A failed EXPECT in the child would stay in the child's memory, so the findings travel as
    // bits of the exit code.
    int codice = 0;
    if (s.scrittiFinora() != 3 * kPezzo) codice |= 1;
    if (righe.size() != 4) codice |= 2;  // chunk 4; chunk 5 and the silence before it; the padding
    for (const auto& r : righe)
      if (r.categoria != "riunioni" || r.livello != fondamenta::Livello::errore ||
          r.messaggio.rfind("audio della riunione non scritto: ", 0) != 0 ||
          r.messaggio.find("altri.pcm") == std::string::npos)
        codice |= 4;
    ::_exit(codice);
  }
  int stato = 0;
  ::waitpid(figlio, &stato, 0);
  ASSERT_TRUE(WIFEXITED(stato));
  EXPECT_EQ(WEXITSTATUS(stato), 0) << "1: count, 2: number of messages, 4: message text";
  EXPECT_EQ(fs::file_size(file), static_cast<std::uintmax_t>(6 * kPezzo)) << "no partial chunk behind";
  auto v = valori(file);
  std::int64_t sbagliati = 0;
  for (std::int64_t i = 0; i < 3 * kPezzo; ++i)
    if (v[static_cast<std::size_t>(i)] != static_cast<std::int16_t>(std::lround(campioneDi(i) * 32768))) ++sbagliati;
  EXPECT_EQ(sbagliati, 0);
}
