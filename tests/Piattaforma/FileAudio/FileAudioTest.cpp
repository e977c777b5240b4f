// The FFmpeg layer on files made by ffmpeg at test time: what opening finds, the
// channels a single track keeps, several tracks mixed, the rate conversion.
#include <gtest/gtest.h>

#include "FissiAudio.hpp"
#include "Piattaforma/Audio/FileAudio.hpp"

using piattaforma::FileAudio;
using prova_file_audio::costante;
using prova_file_audio::Fissi;

namespace {

// Each test has ffmpeg write a small file of known sample values, opens it with FileAudio::apri,
// and reads it through leggiTutto at the rate it wants. Constant signals let the channel order,
// the mix and the level be read straight from single samples. The last test gives the opener plain
// text and checks the error it throws.
struct Letto {
  std::vector<float> campioni;  // interleaved
  int canali = 0;
};

// Reading has to be started with the output rate before the first prossimo, whose empty result
// ends the loop. A block's frame counts samples per channel, so frame times canali values are
// copied. canali stays 0 if no block arrives.
Letto leggiTutto(FileAudio& f, int hz) {
  Letto l;
  f.avviaLettura(hz);
  while (auto b = f.prossimo()) {
    l.canali = b->canali;
    l.campioni.insert(l.campioni.end(), b->dati, b->dati + b->frame * static_cast<std::size_t>(b->canali));
  }
  return l;
}

// ffmpeg applies options to the next file named, so the codec choice goes after the input and just
// before the output path that Fissi appends.
std::vector<std::string> piu(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(FileAudio, OneTrackKeepsItsChannelsInterleaved) {
  auto p = Fissi::condivisi().ffmpeg("lr.wav", piu(costante("0.25|0.75", 1), {"-c:a", "pcm_f32le"}));
  auto f = FileAudio::apri(p);
  EXPECT_EQ(f->info().tracceAudio, 1);
  EXPECT_EQ(f->info().tracce, 1);
  EXPECT_FALSE(f->info().protetto);
  ASSERT_TRUE(f->info().durata);
  EXPECT_DOUBLE_EQ(*f->info().durata, 1.0);
  auto l = leggiTutto(*f, 16000);
  EXPECT_EQ(l.canali, 2);
  // One second at 16000 frames with two channels; even indices are the left value, odd the right.
  ASSERT_EQ(l.campioni.size(), 32000u);
  EXPECT_EQ(l.campioni[0], 0.25f);
  EXPECT_EQ(l.campioni[1], 0.75f);
  EXPECT_EQ(l.campioni[31999], 0.75f);
}

TEST(FileAudio, SeveralTracksAreAveragedEachAndSummed) {
  auto& fx = Fissi::condivisi();
  auto a = fx.ffmpeg("t1.wav", piu(costante("0.25", 1), {"-c:a", "pcm_f32le"}));
  auto b = fx.ffmpeg("t2.wav", piu(costante("0.5|0.0", 1), {"-c:a", "pcm_f32le"}));
  auto p = fx.ffmpeg("due-tracce.mka", {"-i", a.string(), "-i", b.string(), "-map", "0", "-map", "1", "-c:a",
                                        "pcm_f32le"});
  auto f = FileAudio::apri(p);
  EXPECT_EQ(f->info().tracceAudio, 2);
  auto l = leggiTutto(*f, 16000);
  EXPECT_EQ(l.canali, 1);
  ASSERT_EQ(l.campioni.size(), 16000u);
  // The mono track gives 0.25, the stereo one (0.5 + 0) / 2 = 0.25, and their sum is 0.5.
  for (std::size_t i = 0; i < l.campioni.size(); i += 997) ASSERT_FLOAT_EQ(l.campioni[i], 0.5f) << i;
}

TEST(FileAudio, TheRateIsConverted) {
  auto p = Fissi::condivisi().ffmpeg("48k.wav", piu(costante("0.5", 3, 48000), {"-c:a", "pcm_s16le"}));
  // The opened file is a temporary that lives until the end of this statement, long enough for the
  // whole read.
  auto l = leggiTutto(*FileAudio::apri(p), 16000);
  EXPECT_EQ(l.canali, 1);
  // Three seconds of 48000 Hz input become 3 * 16000 samples.
  EXPECT_NEAR(static_cast<double>(l.campioni.size()), 48000, 32);  // the resampler's tail
  EXPECT_NEAR(l.campioni[24000], 0.5, 1e-3);
}

TEST(FileAudio, OpeningFailuresCarryFFmpegsCode) {
  auto p = Fissi::condivisi().scrivi("testo.wav", "non sono un audio\n");
  try {
    FileAudio::apri(p);
    FAIL() << "aperto";
  } catch (const piattaforma::ErroreFileAudio& e) {
    EXPECT_EQ(e.operazione(), "avformat_open_input");
    EXPECT_LT(e.codice(), 0);
  }
}

}  // namespace
