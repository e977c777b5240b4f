// The stream chunker: start-up strategies, fixed skip against most recent, overflow
// that keeps the newest audio with exact times, timed blocks, pulls, callbacks
// that fail or rebind, and the construction errors.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <numeric>

#include "Sonetrakit/Audio/AudioStream.hpp"

using sonetrakit::AudioStream;
using sonetrakit::AudioStreamError;
using Chunking = sonetrakit::AudioStreamChunkingStrategy;
using Startup = sonetrakit::AudioStreamStartupStrategy;

namespace {

// What is kept of a delivered chunk. With ramp input, the first and last values are enough to tell
// which samples it held.
struct Ricevuto {
  std::size_t campioni;
  double inizio;
  float primo;
  float ultimo;
};

struct Raccolta {
  std::vector<Ricevuto> pezzi;
  // The callback keeps a pointer to this object, so the object must stay alive and in place while
  // the stream may still deliver. It reads the first and last samples, so it relies on chunks
  // never being empty.
  void lega(AudioStream& s) {
    s.bind([this](const std::vector<float>& x, double t) { pezzi.push_back({x.size(), t, x.front(), x.back()}); });
  }
};

// 0, 1, 2, …: each sample tells where it came from.
std::vector<float> rampa(std::size_t n, float da = 0) {
  std::vector<float> x(n);
  // Floats hold whole numbers exactly up to 2^24, so the ramp is still exact at the largest value
  // used here, 51999.
  std::iota(x.begin(), x.end(), da);
  return x;
}

}  // namespace

TEST(AudioStream, FixedSkipWaitingForAFullChunk) {
  // Without a skip, the stream advances by a whole chunk and nothing overlaps. The third argument
  // is the time of the first sample.
  AudioStream s(1.0, std::nullopt, 5.0);
  EXPECT_EQ(s.chunkSize(), 16000);
  EXPECT_EQ(s.skipSize(), 16000);
  EXPECT_EQ(s.overlapSize(), 0);
  Raccolta r;
  r.lega(s);
  // 24000 samples give one chunk and leave 8000 waiting. The next 8000 complete samples 16000 to
  // 31999, which start one second later, at 6.0.
  s.write(rampa(24000));
  ASSERT_EQ(r.pezzi.size(), 1u);
  EXPECT_EQ(r.pezzi[0].inizio, 5.0);
  EXPECT_EQ(r.pezzi[0].primo, 0.0f);
  s.write(rampa(8000, 24000));
  ASSERT_EQ(r.pezzi.size(), 2u);
  EXPECT_EQ(r.pezzi[1].inizio, 6.0);
  EXPECT_EQ(r.pezzi[1].primo, 16000.0f);
  EXPECT_EQ(r.pezzi[1].ultimo, 31999.0f);
  EXPECT_FALSE(s.hasCompleteChunk());
}

TEST(AudioStream, AnOversizedWriteKeepsTheNewestAudioWithExactTimes) {
  AudioStream s(1.0, std::nullopt, 5.0);
  Raccolta r;
  r.lega(s);
  // The buffer here holds two chunks, 32000 samples, so the oldest 8000 are dropped. The start
  // time moves with them: 5.0 + 8000 / 16000 = 5.5.
  s.write(rampa(40000));
  ASSERT_EQ(r.pezzi.size(), 2u);
  EXPECT_EQ(r.pezzi[0].inizio, 5.5);
  EXPECT_EQ(r.pezzi[0].primo, 8000.0f);
  EXPECT_EQ(r.pezzi[1].inizio, 6.5);
  EXPECT_EQ(r.pezzi[1].ultimo, 39999.0f);
  EXPECT_FALSE(s.hasCompleteChunk());
}

TEST(AudioStream, StartSilentBeginsWithZerosBeforeTheStart) {
  AudioStream s(1.0, 0.25, 10.0, Chunking::useFixedSkip, Startup::startSilent);
  Raccolta r;
  r.lega(s);
  // The buffer begins with 12000 zeros, a chunk less one skip, so 4000 real samples complete the
  // first chunk; 3999 are one short.
  s.write(rampa(3999, 1));
  EXPECT_TRUE(r.pezzi.empty());
  s.write(std::vector<float>{4000.0f});
  ASSERT_EQ(r.pezzi.size(), 1u);
  EXPECT_EQ(r.pezzi[0].campioni, 16000u);
  // The zeros lie before the start time: 10.0 - 12000 / 16000 = 9.25.
  EXPECT_EQ(r.pezzi[0].inizio, 9.25);
  EXPECT_EQ(r.pezzi[0].primo, 0.0f);
  EXPECT_EQ(r.pezzi[0].ultimo, 4000.0f);
}

TEST(AudioStream, RampUpGrowsTheChunksBySkips) {
  AudioStream s(1.0, 0.25, 10.0, Chunking::useFixedSkip, Startup::rampUpChunkSize);
  Raccolta r;
  r.lega(s);
  // While the chunk grows nothing is dropped, so the first four chunks all start at 10.0 and the
  // earlier audio is delivered again each time. At full size the oldest 4000 samples go, and the
  // fifth chunk starts at 10.25.
  for (int i = 0; i < 5; ++i) s.write(rampa(4000, 4000.0f * i));
  ASSERT_EQ(r.pezzi.size(), 5u);
  const std::size_t attesi[] = {4000, 8000, 12000, 16000, 16000};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(r.pezzi[i].campioni, attesi[i]) << i;
    EXPECT_EQ(r.pezzi[i].inizio, 10.0) << i;
  }
  EXPECT_EQ(r.pezzi[4].campioni, 16000u);
  EXPECT_EQ(r.pezzi[4].inizio, 10.25);
  EXPECT_EQ(r.pezzi[4].primo, 4000.0f);
}

TEST(AudioStream, MostRecentDeliversTheNewestChunkAndKeepsTheOverlap) {
  AudioStream s(1.0, 0.25, 0.0, Chunking::useMostRecent, Startup::waitForFullChunk, 5.0);
  Raccolta r;
  r.lega(s);
  // Three seconds fit the five-second buffer, but just the last 16000 samples are delivered, from
  // 32000 / 16000 = 2.0 s. The older audio is skipped.
  s.write(rampa(48000));
  ASSERT_EQ(r.pezzi.size(), 1u);
  EXPECT_EQ(r.pezzi[0].campioni, 16000u);
  EXPECT_EQ(r.pezzi[0].primo, 32000.0f);
  EXPECT_EQ(r.pezzi[0].inizio, 2.0);
  // Without a callback the next chunk stays in the buffer, where it can be pulled.
  s.unbind();
  // The kept overlap is 12000 samples from 36000 on; 3999 more make 15999, one short of a chunk.
  // The single sample below completes it, starting at 36000 / 16000 = 2.25.
  s.write(rampa(3999, 48000));
  EXPECT_FALSE(s.hasCompleteChunk());  // the last 0.75 s were kept
  s.write(std::vector<float>{51999.0f});
  auto c = s.nextChunk();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->first.front(), 36000.0f);
  EXPECT_EQ(c->second, 2.25);
}

TEST(AudioStream, TimedBlocksFillGapsAndOverwriteOverlaps) {
  // The time given with a block is that of its end, not its start. The second block ends at 3600 /
  // 16000 = 0.225 s and so covers samples 2600 to 3599, which leaves 1000 to 2599 to be filled
  // with zeros.
  AudioStream s(1.0, std::nullopt, 0.0, Chunking::useFixedSkip, Startup::waitForFullChunk, 3.0);
  s.write(std::vector<float>(1000, 1.0f));
  // Ends 0.1 s after where it would: 1600 zeros in front.
  s.write(std::vector<float>(1000, 2.0f), (1000 + 1000 + 1600) / 16000.0);
  s.write(std::vector<float>(16000, 3.0f));
  auto c = s.nextChunk();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->first[999], 1.0f);
  EXPECT_EQ(c->first[1000], 0.0f);
  EXPECT_EQ(c->first[2599], 0.0f);
  EXPECT_EQ(c->first[2600], 2.0f);
  EXPECT_EQ(c->first[3600], 3.0f);
  AudioStream t(1.0);
  t.write(std::vector<float>(1000, 1.0f));
  t.write(std::vector<float>(500, 2.0f), 1000 / 16000.0);  // ends where the buffered audio ends
  // The overlapping block replaced samples 500 to 999 and added no length, so the buffer still
  // held 1000 samples and these follow directly.
  t.write(std::vector<float>(15500, 3.0f));
  auto d = t.nextChunk();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->first[499], 1.0f);
  EXPECT_EQ(d->first[500], 2.0f);
  EXPECT_EQ(d->first[999], 2.0f);
  EXPECT_EQ(d->first[1000], 3.0f);
  EXPECT_EQ(d->second, 0.0);
}

TEST(AudioStream, PullsWithoutACallbackAndEmptyBlocks) {
  AudioStream s(0.5);
  s.write(std::vector<float>{});
  EXPECT_FALSE(s.nextChunk());
  s.write(rampa(16000));
  // The two pulls run in the order written, so a is the older chunk.
  auto a = s.nextChunk(), b = s.nextChunk();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->second, 0.0);
  EXPECT_EQ(b->second, 0.5);
  EXPECT_EQ(b->first.front(), 8000.0f);
  EXPECT_FALSE(s.nextChunk());
}

TEST(AudioStream, AFailingCallbackEndsTheWriteAndTheStreamGoesOn) {
  AudioStream s(0.5);
  int chiamate = 0;
  s.bind([&](const std::vector<float>&, double) {
    // The exception passes out through write. The refused chunk counts as delivered: the next
    // write hands over the second one, not the first again.
    if (++chiamate == 1) throw std::runtime_error("rifiutato");
  });
  EXPECT_THROW(s.write(rampa(16000)), std::runtime_error);
  EXPECT_EQ(chiamate, 1);
  EXPECT_TRUE(s.hasCompleteChunk());  // the second chunk waits
  // One new sample can't complete a chunk; it only gives the stream the occasion to deliver the
  // one that was waiting.
  s.write(rampa(1));
  EXPECT_EQ(chiamate, 2);
  // A callback that unbinds itself stops the delivery.
  AudioStream u(0.5);
  int viste = 0;
  u.bind([&](const std::vector<float>&, double) {
    ++viste;
    u.unbind();
  });
  // Three chunks are ready, but after the first the callback is gone, so the others must stay in
  // the buffer.
  u.write(rampa(24000));
  EXPECT_EQ(viste, 1);
  EXPECT_TRUE(u.hasCompleteChunk());
}

TEST(AudioStream, AsyncCallbacksRunOnTheirOwnThread) {
  AudioStream s(0.5);
  std::mutex m;
  std::condition_variable cv;
  std::vector<double> inizi;
  s.bindAsync([&](std::vector<float> x, double t) {
    std::lock_guard l(m);
    inizi.push_back(t + static_cast<double>(x.size()) * 0);
    cv.notify_all();
  });
  s.write(rampa(16000));
  std::unique_lock l(m);
  // Waits for both callbacks, because they write to locals of this test. The time limit turns a
  // lost callback into a failure instead of a hang.
  ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(10), [&] { return inizi.size() == 2; }));
  // Callbacks on separate threads may finish in either order, so the times are sorted before the
  // comparison.
  std::sort(inizi.begin(), inizi.end());
  EXPECT_EQ(inizi, (std::vector<double>{0.0, 0.5}));
}

TEST(AudioStream, PcmBuffersAreConvertedToTheStreamRate) {
  AudioStream s(0.5);
  auto b = sonetrakit::PCMBuffer::make(*sonetrakit::AudioFormat::make(sonetrakit::CommonFormat::pcmFormatFloat32,
                                                                      16000, 2),
                                       8000);
  b->frameLength = 8000;
  // Just one of the two channels carries signal, so the mix to mono averages 0.5 and 0 to give
  // 0.25.
  std::fill(b->floatChannelData[0].begin(), b->floatChannelData[0].end(), 0.5f);
  s.write(*b);
  auto c = s.nextChunk();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->first[10], 0.25f);
  // A buffer that claims a sample but has nothing else set must be refused by the converter, not
  // read.
  sonetrakit::SampleBuffer senza;
  senza.numSamples = 1;
  EXPECT_THROW(s.write(senza), sonetrakit::AudioConverterError);
}

TEST(AudioStream, ConstructionErrors) {
  struct Caso {
    double durata;
    std::optional<double> salto;
    std::optional<double> capacita;
    AudioStreamError::Kind errore;
  };
  // In order: a skip longer than the chunk; a skip of 0.16 samples, which is less than one; a
  // chunk just as short; and a buffer that can't hold one chunk.
  const std::vector<Caso> casi{
      {1.0, 1.5, std::nullopt, AudioStreamError::Kind::invalidChunkSkip},
      {1.0, 0.00001, std::nullopt, AudioStreamError::Kind::invalidChunkSkip},
      {0.00001, std::nullopt, std::nullopt, AudioStreamError::Kind::invalidChunkDuration},
      {1.0, std::nullopt, 0.9, AudioStreamError::Kind::bufferTooSmall},
  };
  for (const auto& c : casi) {
    try {
      AudioStream s(c.durata, c.salto, 0.0, Chunking::useFixedSkip, Startup::waitForFullChunk, c.capacita);
      ADD_FAILURE() << c.durata;
    } catch (const AudioStreamError& e) {
      EXPECT_EQ(e.kind(), c.errore);
    }
  }
  // The limits themselves are allowed: skip and capacity may both equal the chunk.
  EXPECT_NO_THROW(AudioStream(1.0, 1.0, 0.0, Chunking::useFixedSkip, Startup::waitForFullChunk, 1.0));
  EXPECT_NO_THROW(AudioStream(1.0 / 16000));  // one sample
}
