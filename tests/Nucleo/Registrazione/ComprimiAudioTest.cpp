// Compression of a meeting's channels: the mix (gain, offsets, clamping, blocks)
// through a recording encoder, the retry and the length check, and one real
// AAC file decoded back.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "Nucleo/Registrazione/ComprimiAudio.hpp"
#include "Piattaforma/Registrazione/FileAAC.hpp"
#include "ProvaRegistrazione.hpp"

namespace ca = nucleo::ComprimiAudio;
namespace fs = std::filesystem;
using namespace prova_registrazione;

namespace {

// An encoder that keeps the blocks it is given and writes a marker file; it
// fails when told to, at the given bit rates.
struct Registrata {
  // One entry for each call of apri, in order. Nothing here empties it, so a retry shows as two
  // entries and a test that runs twice has to clear it.
  std::vector<int> bitRate;
  // Blocks of the latest opening alone: apri empties it, so what a retry writes is never joined to
  // what an earlier try wrote.
  std::vector<std::vector<float>> blocchi;
  std::vector<int> falliscono;
  std::optional<double> durata;  // none: the samples written / 16000
  // Runs inside scrivi while the mix is being encoded, before the block is stored, and not when
  // the writer is set to fail.
  std::function<void()> aOgniBlocco;

  // The functions built here hold a pointer to this object, as do the writers they make, so the
  // Registrata must outlive the compression it is passed to.
  ca::Codifica codifica() {
    ca::Codifica c;
    c.apri = [this](const fs::path& p, int br) -> std::unique_ptr<piattaforma::ScrittoreAAC> {
      bitRate.push_back(br);
      blocchi.clear();
      // Leaves a real file behind, because the tests look at names, permissions and contents on
      // disk; "aac" tells a new file from the older "prima".
      std::ofstream(p) << "aac";
      struct S : piattaforma::ScrittoreAAC {
        Registrata* r;
        bool fallisce;
        void scrivi(const float* x, std::size_t n) override {
          // The failure comes on the first block and not at the opening, so the file in progress
          // already exists and its removal can be checked.
          if (fallisce) throw fondamenta::Errore("codifica rifiutata");
          if (r->aOgniBlocco) r->aOgniBlocco();
          r->blocchi.emplace_back(x, x + n);
        }
        void chiudi() override {}
      };
      auto s = std::make_unique<S>();
      s->r = this;
      // Settled at the opening by bit rate: with {32000} the first try fails and the one at 24000
      // goes through.
      s->fallisce = std::find(falliscono.begin(), falliscono.end(), br) != falliscono.end();
      return s;
    };
    // Without a forced value the length comes from the blocks kept, so 24000 samples give 1.5 s
    // and agree with the mix.
    c.durata = [this](const fs::path&) {
      if (durata) return *durata;
      std::size_t n = 0;
      for (auto& b : blocchi) n += b.size();
      return double(n) / 16000.0;
    };
    return c;
  }
  std::vector<float> tutto() const {
    std::vector<float> v;
    for (auto& b : blocchi) v.insert(v.end(), b.begin(), b.end());
    return v;
  }
};

}  // namespace

TEST(ComprimiAudio, MixesTheChannelsAtTheirOffsetsWithGainAndClamp) {
  CartellaProvvisoria c;
  // io: 16000 samples of 0.5; altri: 16000 of 0.75 from 0.5 s: 24000 in all.
  scriviPCM(c / "io.pcm", std::vector<float>(16000, 0.5f));
  // 0.5 and 0.75 are exact in 16 bits (16384 and 24576), so the raw files add no rounding and the
  // mix can be compared as floats.
  scriviPCM(c / "altri.pcm", std::vector<float>(16000, 0.75f));
  Registrata r;
  // An offset of 0.5 s is 8000 samples, so the second channel covers 8000 to 23999 and the mix
  // lasts as long as the channel that ends last.
  double d = ca::comprimi({{c / "io.pcm", 0}, {c / "altri.pcm", 0.5}}, c / "audio.m4a", r.codifica());
  EXPECT_DOUBLE_EQ(d, 1.5);
  auto x = r.tutto();
  ASSERT_EQ(x.size(), 24000u);
  // The gain is 0.7 a channel: 0.5 gives 0.35 and 0.75 gives 0.525. The samples checked are the
  // first and last of each stretch, where an offset wrong by one would show.
  EXPECT_FLOAT_EQ(x[0], 0.35f);
  EXPECT_FLOAT_EQ(x[7999], 0.35f);
  EXPECT_FLOAT_EQ(x[8000], 0.875f);  // 0.35 + 0.525
  EXPECT_FLOAT_EQ(x[15999], 0.875f);
  EXPECT_FLOAT_EQ(x[16000], 0.525f);
  EXPECT_FLOAT_EQ(x[23999], 0.525f);
  // One rate alone: a first try that succeeds is not followed by a second.
  EXPECT_EQ(r.bitRate, std::vector<int>{32000});
  EXPECT_TRUE(fs::exists(c / "audio.m4a"));
  EXPECT_FALSE(fs::exists(c / "audio-in-corso.m4a"));
  EXPECT_EQ(fs::status(c / "audio.m4a").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(fs::exists(c / "io.pcm"));  // raw files untouched
  EXPECT_TRUE(fs::exists(c / "altri.pcm"));
}

TEST(ComprimiAudio, TwoChannelsAtFullScaleSaturateAndAMissingFileIsLeftOut) {
  CartellaProvvisoria c;
  // The raw format has no +1.0: scriviPCM stores 32767 for it, and -32768 for -1.0.
  scriviPCM(c / "io.pcm", {1.0f, -1.0f, 1.0f});
  scriviPCM(c / "altri.pcm", {1.0f, -1.0f, -1.0f});
  Registrata r;
  // The third file does not exist: it neither raises an error nor lengthens the mix.
  ca::comprimi({{c / "io.pcm", 0}, {c / "altri.pcm", 0}, {c / "manca.pcm", 0}}, c / "audio.m4a", r.codifica());
  auto x = r.tutto();
  ASSERT_EQ(x.size(), 3u);
  // Two full channels add up to about 1.4 after the gain, so the sum itself has to be clamped.
  EXPECT_FLOAT_EQ(x[0], 1.0f);
  EXPECT_FLOAT_EQ(x[1], -1.0f);
  // 32767 and -32768 do not cancel out: what remains is 0.7 / 32768, about 0.00002, hence the
  // tolerance.
  EXPECT_NEAR(x[2], 0.0f, 1e-4);
}

TEST(ComprimiAudio, WritesLongMixesInBlocksOfTenSeconds) {
  CartellaProvvisoria c;
  // 25 s at 16 kHz: two full blocks of 160000 samples and a last one of 80000, which is not
  // padded.
  scriviPCM(c / "io.pcm", std::vector<float>(400000, 0.25f));
  Registrata r;
  ca::comprimi({{c / "io.pcm", 0}}, c / "audio.m4a", r.codifica());
  ASSERT_EQ(r.blocchi.size(), 3u);
  EXPECT_EQ(r.blocchi[0].size(), 160000u);
  EXPECT_EQ(r.blocchi[1].size(), 160000u);
  EXPECT_EQ(r.blocchi[2].size(), 80000u);
}

// The channel files stay open while the mix is encoded, which takes minutes for
// a long meeting: a program that any library starts meanwhile must not get them.
TEST(ComprimiAudio, TheChannelFilesAreHeldClosedOnExecWhileTheMixIsEncoded) {
  CartellaProvvisoria c;
  scriviPCM(c / "io.pcm", std::vector<float>(16000, 0.5f));
  scriviPCM(c / "altri.pcm", std::vector<float>(16000, 0.25f));
  Registrata r;
  std::map<std::string, bool> tenuti;  // file name: closed on exec
  r.aOgniBlocco = [&] {
    // On Linux each entry here is a link from an open descriptor of this process to its file, so
    // the test sees the files exactly as they are held during a write.
    for (const auto& d : fs::directory_iterator("/proc/self/fd")) {
      std::error_code e;
      const auto dove = fs::read_symlink(d.path(), e);
      // The folder is made canonical because the links give resolved paths. Descriptors of
      // anything outside it are skipped, as is one already closed, whose link no longer reads.
      if (e || dove.parent_path() != fs::canonical(*c)) continue;
      const int fd = std::stoi(d.path().filename().string());
      tenuti[dove.filename().string()] = (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0;
    }
  };
  ca::comprimi({{c / "io.pcm", 0}, {c / "altri.pcm", 0}}, c / "audio.m4a", r.codifica());
  // Comparing the whole map also requires that both channels were open during the write, and that
  // no other file of the folder was.
  EXPECT_EQ(tenuti, (std::map<std::string, bool>{{"altri.pcm", true}, {"io.pcm", true}}));
}

TEST(ComprimiAudio, OffsetsRoundToTheNearestSampleAndNegativeCountsAsZero) {
  EXPECT_EQ(ca::inizioDi(-2.0), 0);
  // 0.00003 × 16000 is 0.48 of a sample and rounds down; 0.0000313 × 16000 is 0.5008 and rounds
  // up.
  EXPECT_EQ(ca::inizioDi(0.00003), 0);
  EXPECT_EQ(ca::inizioDi(0.0000313), 1);
  EXPECT_EQ(ca::inizioDi(0.5), 8000);
  EXPECT_EQ(ca::inizioDi(0.00003125), 1);  // exactly half a sample: away from zero
}

TEST(ComprimiAudio, NoAudioTouchesNothing) {
  CartellaProvvisoria c;
  std::ofstream(c / "io.pcm").close();
  std::ofstream(c / "altri.pcm").close();
  // A leftover of an earlier run. It must survive, so the lack of audio has to be found before the
  // file in progress is opened or removed.
  std::ofstream(c / "audio-in-corso.m4a") << "vecchio";
  std::ofstream(c / "audio.m4a") << "prima";
  Registrata r;
  // Two ways of having no audio: files that exist but are empty, and a file that is not there.
  for (auto canali : {std::vector<ca::Canale>{{c / "io.pcm", 0}, {c / "altri.pcm", 0}},
                      std::vector<ca::Canale>{{c / "nessuno.pcm", 0}}}) {
    try {
      ca::comprimi(canali, c / "audio.m4a", r.codifica());
      FAIL() << "compresso senza audio";
    } catch (const ca::Errore& e) {
      EXPECT_EQ(e.descrizione(), "nessun audio da comprimere");
    }
  }
  EXPECT_TRUE(r.bitRate.empty());
  EXPECT_EQ(leggi(c / "audio-in-corso.m4a"), "vecchio");
  EXPECT_EQ(leggi(c / "audio.m4a"), "prima");
}

TEST(ComprimiAudio, RetriesOnceAtTheLowerRateAndReportsOnlyTheSecondFailure) {
  CartellaProvvisoria c;
  scriviPCM(c / "io.pcm", std::vector<float>(1600, 0.1f));
  std::ofstream(c / "audio.m4a") << "prima";
  Registrata r;
  r.falliscono = {32000};
  ca::comprimi({{c / "io.pcm", 0}}, c / "audio.m4a", r.codifica());
  EXPECT_EQ(r.bitRate, (std::vector<int>{32000, 24000}));
  EXPECT_EQ(leggi(c / "audio.m4a"), "aac");  // replaced after the check

  r.bitRate.clear();
  r.falliscono = {32000, 24000};
  std::ofstream(c / "audio.m4a") << "prima";
  EXPECT_THROW(ca::comprimi({{c / "io.pcm", 0}}, c / "audio.m4a", r.codifica()), fondamenta::Errore);
  EXPECT_EQ(r.bitRate, (std::vector<int>{32000, 24000}));
  // After both failures the file in progress is gone, and the earlier audio stays because it is
  // replaced only once a try has succeeded.
  EXPECT_FALSE(fs::exists(c / "audio-in-corso.m4a"));
  EXPECT_EQ(leggi(c / "audio.m4a"), "prima");
}

TEST(ComprimiAudio, AcceptsOneSecondOffAndRefusesMore) {
  CartellaProvvisoria c;
  scriviPCM(c / "io.pcm", std::vector<float>(32000, 0.1f));  // 2 s expected
  std::ofstream(c / "audio.m4a") << "prima";
  Registrata r;
  r.durata = 3.0;
  // A length exactly 1 s over the expected 2 s still passes, and what comes back is the measured
  // 3.0, not the expected length.
  EXPECT_DOUBLE_EQ(ca::comprimi({{c / "io.pcm", 0}}, c / "audio.m4a", r.codifica()), 3.0);
  std::ofstream(c / "audio.m4a") << "prima";
  r.durata = 3.01;
  try {
    ca::comprimi({{c / "io.pcm", 0}}, c / "audio.m4a", r.codifica());
    FAIL() << "durata accettata";
  } catch (const ca::Errore& e) {
    EXPECT_EQ(e.descrizione(), "l'audio compresso dura 3.01 s invece di 2.0 s");
  }
  EXPECT_FALSE(fs::exists(c / "audio-in-corso.m4a"));
  EXPECT_EQ(leggi(c / "audio.m4a"), "prima");
}

TEST(ComprimiAudio, WritesDoublesAsTheirShortestTextWithADecimal) {
  EXPECT_EQ(ca::testoDouble(12.5), "12.5");
  // A whole number keeps its ".0"; the length error relies on the same form for "2.0 s".
  EXPECT_EQ(ca::testoDouble(30.0), "30.0");
  EXPECT_EQ(ca::testoDouble(0.1), "0.1");
}

TEST(ComprimiAudio, ARealAacFileHoldsTheMixAtItsLength) {
  CartellaProvvisoria c;
  // Ten seconds of io at 0.5 (440 Hz): the file holds 10 s at 0.35.
  scriviPCM(c / "io.pcm", sinusoide(160000, 440, 0.5));
  // No encoder is passed, so the default one writes a true AAC file. altri.pcm was never written
  // and is left out.
  double d = ca::comprimi({{c / "io.pcm", 0}, {c / "altri.pcm", 0}}, c / "audio.m4a");
  // AAC codes frames of 1024 samples, 0.064 s at 16 kHz, so the length may differ by about one
  // frame; the 1100 samples below allow for the same.
  EXPECT_NEAR(d, 10.0, 0.07);
  auto l = piattaforma::lunghezzaAudio(c / "audio.m4a");
  EXPECT_EQ(l.frequenza, 16000);
  // decodifica needs the ffmpeg program and returns an empty vector when it fails, which the size
  // check then reports.
  auto x = decodifica(c / "audio.m4a");
  ASSERT_NEAR(double(x.size()), 160000, 1100);
  // The first and last second are left out to avoid the codec's edges. The 8 s in between hold
  // 3520 whole cycles of 440 Hz, so the one-bin sum reads the amplitude without leakage.
  EXPECT_NEAR(ampiezza(x, 16000, 144000, 440), 0.35, 0.02);
  EXPECT_FALSE(fs::exists(c / "audio-in-corso.m4a"));
}

TEST(ComprimiAudio, ARealFileKeepsEachChannelInItsPlace) {
  CartellaProvvisoria c;
  scriviPCM(c / "io.pcm", sinusoide(16000, 440, 0.5));
  scriviPCM(c / "altri.pcm", sinusoide(16000, 1000, 0.5));
  ca::comprimi({{c / "io.pcm", 0}, {c / "altri.pcm", 0.5}}, c / "audio.m4a");
  auto x = decodifica(c / "audio.m4a");
  ASSERT_NEAR(double(x.size()), 24000, 1100);
  // The first half second holds the microphone alone, the next both, the last the others.
  EXPECT_NEAR(ampiezza(x, 1600, 6400, 440), 0.35, 0.03);
  // Each window is 4800 samples, 0.3 s, and starts 1600 samples inside its stretch. It holds 132
  // cycles of 440 Hz and 300 of 1000 Hz, both whole, so neither tone leaks into the measure of the
  // other.
  EXPECT_LT(ampiezza(x, 1600, 6400, 1000), 0.03);
  EXPECT_NEAR(ampiezza(x, 9600, 14400, 440), 0.35, 0.03);
  EXPECT_NEAR(ampiezza(x, 9600, 14400, 1000), 0.35, 0.03);
  EXPECT_LT(ampiezza(x, 17600, 22400, 440), 0.03);
  EXPECT_NEAR(ampiezza(x, 17600, 22400, 1000), 0.35, 0.03);
}
