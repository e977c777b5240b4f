// Audio conversion to 16 kHz mono float: arrays, PCM and sample buffers, files made
// at test time by ffmpeg, the hand-made path for three or more channels, the WAV
// writer byte for byte, and the fixed error texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "Fondamenta/Registro.hpp"
#include "Piattaforma/Audio/FileAudio.hpp"
#include "Piattaforma/FileAudio/FissiAudio.hpp"
#include "Sonetrakit/Audio/AudioConverter.hpp"

using sonetrakit::AudioConverter;
using sonetrakit::AudioConverterError;
using sonetrakit::AudioFormat;
using sonetrakit::CommonFormat;
using sonetrakit::PCMBuffer;
using sonetrakit::SampleBuffer;
using prova_file_audio::Fissi;

namespace {

// The phase is computed afresh from the index, so no rounding error builds up over long signals.
// With the default amplitude the mean square over whole periods is 0.5² / 2 = 0.125.
std::vector<float> seno(std::size_t n, double hz, double rate, float ampiezza = 0.5f) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = ampiezza * static_cast<float>(std::sin(2 * M_PI * hz * i / rate));
  return x;
}

// Channel c holds the constant valore * (c + 1), so the channels differ and an average cannot be
// mistaken for a copy of one channel. The expected mono value is valore * (canali + 1) / 2: two
// channels at 0.25 give 0.375.
PCMBuffer buffer(std::uint32_t canali, double rate, std::size_t n, float valore) {
  auto b = PCMBuffer::make(*AudioFormat::make(CommonFormat::pcmFormatFloat32, rate, canali), n);
  b->frameLength = n;
  for (std::uint32_t c = 0; c < canali; ++c)
    for (std::size_t i = 0; i < n; ++i) b->floatChannelData[c][i] = valore * static_cast<float>(c + 1);
  return *b;
}

// A call that does not throw yields a text that matches no expected message, so the comparison
// fails. Exceptions of other types are not caught here and fail the test by themselves.
template <class F>
std::string testoErrore(F f) {
  try {
    f();
  } catch (const AudioConverterError& e) {
    return e.descrizione();
  }
  return "nessun errore";
}

// Swaps the log destination for the life of the object and puts back in the destructor what the
// installation returned. Members are initialised in declaration order, so m must stay above prima,
// whose initialiser installs it.
struct RegistroInMemoria {
  std::shared_ptr<fondamenta::MemoriaRegistro> m = std::make_shared<fondamenta::MemoriaRegistro>();
  std::shared_ptr<fondamenta::DestinazioneRegistro> prima = fondamenta::installaDestinazioneRegistro(m);
  ~RegistroInMemoria() { fondamenta::installaDestinazioneRegistro(prima); }
};

}  // namespace

TEST(AudioConverter, ArraysAtTheTargetRateOrEmptyComeBackUnchanged) {
  AudioConverter c;
  EXPECT_TRUE(c.resample({}, 48000).empty());
  const auto x = seno(1000, 440, 16000);
  // Exact equality: at the target rate not even a rounding difference is accepted.
  EXPECT_EQ(c.resample(x, 16000), x);
}

TEST(AudioConverter, ResamplesFortyEightKilohertzAndLogsTheRatio) {
  RegistroInMemoria r;
  AudioConverter c(std::nullopt, true);
  const auto y = c.resample(seno(48000, 440, 48000), 48000);
  EXPECT_NEAR(static_cast<double>(y.size()), 16000.0, 2.0);
  // The tone survives: the power in the middle is that of a 0.5 sine.
  double p = 0;
  // The first and last 4000 samples are left out to keep the resampler's edges from counting. The
  // 8000 in between are half a second, 220 whole periods of 440 Hz, so the expected mean needs no
  // correction for a partial period.
  for (std::size_t i = 4000; i < 12000; ++i) p += double(y[i]) * y[i];
  EXPECT_NEAR(p / 8000, 0.125, 0.002);
  // This has to be an ASSERT, because front() below must not be reached with an empty log.
  ASSERT_TRUE(r.m->contiene("Audio resample: 48000 samples → "));
  EXPECT_TRUE(r.m->contiene("ratio: 0.333"));
  EXPECT_EQ(r.m->righe().front().categoria, "AudioConverter");
}

TEST(AudioConverter, ThreeOrMoreChannelsAreAveragedAndInterpolatedByHand) {
  AudioConverter c(std::nullopt, true);
  // The destination is installed after the converter is built and its message is still expected,
  // so a converter must not keep the destination it found at construction.
  RegistroInMemoria r;
  auto b = buffer(6, 48000, 48000, 0.1f);  // channels 0.1 .. 0.6: average 0.35
  const auto y = c.convertBuffer(b, c.targetFormat(), AudioConverter::kMaximumChunk);
  // The count is exact on this path, 48000 * 16000 / 48000, and the test must stop here if it is
  // wrong because the last sample is read by index.
  ASSERT_EQ(y.size(), 16000u);
  EXPECT_NEAR(y[0], 0.35f, 1e-6f);
  EXPECT_NEAR(y[15999], 0.35f, 1e-6f);
  EXPECT_TRUE(r.m->contiene("Manual resampling: 6 channels → mono, 48000.0Hz → 16000.0Hz"));
  auto uguale = buffer(3, 16000, 100, 0.1f);
  // The chunk size of 10 must not cut the result: all 100 frames come back.
  EXPECT_EQ(c.convertBuffer(uguale, c.targetFormat(), 10).size(), 100u);
  // A linear ramp is interpolated exactly.
  auto rampa = buffer(3, 32000, 8, 0.0f);
  for (std::uint32_t ch = 0; ch < 3; ++ch)
    for (std::size_t i = 0; i < 8; ++i) rampa.floatChannelData[ch][i] = static_cast<float>(i);
  // The step is 32000 / 16000 = 2 source frames, so the outputs fall on frames 0, 2, 4 and 6. The
  // three channels are equal, which leaves the ramp unchanged by averaging.
  EXPECT_EQ(c.mixAndResampleManually(rampa, c.targetFormat()), (std::vector<float>{0, 2, 4, 6}));
}

TEST(AudioConverter, TwoChannelsAreAveragedThenResampled) {
  AudioConverter c;
  auto b = buffer(2, 16000, 1000, 0.25f);  // 0.25 and 0.5
  auto y = c.resampleBuffer(b);
  ASSERT_EQ(y.size(), 1000u);
  EXPECT_FLOAT_EQ(y[500], 0.375f);
  auto alta = buffer(2, 32000, 32000, 0.25f);
  y = c.convertBuffer(alta, c.targetFormat(), 100);  // a chunk below 4096 still works
  EXPECT_NEAR(static_cast<double>(y.size()), 16000.0, 2.0);
  EXPECT_NEAR(y[8000], 0.375f, 1e-3f);
}

TEST(AudioConverter, BuffersInTheTargetFormatAreCopied) {
  AudioConverter c;
  auto b = buffer(1, 16000, 10, 0.5f);
  // Fewer frames than the 10 allocated: the copy must follow frameLength, not the size of the
  // storage.
  b.frameLength = 7;
  EXPECT_TRUE(c.matchesTargetFormat(b.format));
  EXPECT_EQ(c.resampleBuffer(b), std::vector<float>(7, 0.5f));
  b.frameLength = 0;
  EXPECT_TRUE(AudioConverter::extractFloatSamples(b).empty());
  auto interleaved = b.format;
  interleaved.interleaved = true;
  EXPECT_FALSE(c.matchesTargetFormat(interleaved));
}

// Each step mends only what the previous error was about, so the order of the cases follows the
// order in which the converter meets the problems.
TEST(AudioConverter, SampleBuffersAndTheirFixedErrors) {
  AudioConverter c;
  SampleBuffer s;
  s.numSamples = 3;
  EXPECT_EQ(testoErrore([&] { c.makePCMBuffer(s); }), "Sample buffer is missing a valid audio format description.");
  s.formatDescription = sonetrakit::AudioStreamBasicDescription{16000, 1, 24, false, false};
  EXPECT_EQ(testoErrore([&] { c.makePCMBuffer(s); }),
            "Failed to create a source audio format description for CMSampleBuffer.");
  s.formatDescription = sonetrakit::AudioStreamBasicDescription{16000, 1, 16, false, false};
  // Three 16-bit samples need 6 bytes and only 4 are present; the short data must raise an error,
  // not give a shorter or padded result.
  s.data = {0, 0x80, 0xff, 0x7f};  // 2 of the 3 samples declared
  EXPECT_EQ(testoErrore([&] { c.makePCMBuffer(s); }), "Failed to copy samples from CMSampleBuffer (status: -12731)");
  s.data = {0, 0x80, 0xff, 0x7f, 0, 0x40};
  auto y = c.resampleSampleBuffer(s);
  // The byte pairs are little-endian and divided by 32768: 0x8000 is -32768, giving -1, and 0x4000
  // is 16384, giving 0.5.
  EXPECT_EQ(y, (std::vector<float>{-1.0f, 32767.0f / 32768.0f, 0.5f}));
  // Stereo float, interleaved: left 0.5, right -0.5 average to 0.
  SampleBuffer st;
  st.formatDescription = sonetrakit::AudioStreamBasicDescription{16000, 2, 32, true, false};
  // Counts frames, not single values: 2 frames of 2 channels are the 4 floats below. Reading them
  // as one channel after the other would give 0.375 and 0.125 instead.
  st.numSamples = 2;
  const float valori[4] = {0.5f, -0.5f, 0.25f, 0.75f};
  st.data.resize(sizeof valori);
  std::memcpy(st.data.data(), valori, sizeof valori);
  EXPECT_EQ(c.resampleSampleBuffer(st), (std::vector<float>{0.0f, 0.5f}));
}

TEST(AudioConverter, ErrorTexts) {
  EXPECT_EQ(AudioConverterError::conversionFailed(std::nullopt).descrizione(), "Audio conversion failed: Unknown error");
  EXPECT_EQ(AudioConverterError::conversionFailed("x").descrizione(), "Audio conversion failed: x");
  EXPECT_EQ(AudioConverterError::failedToCreateConverter().descrizione(), "Failed to create audio converter");
  EXPECT_EQ(AudioConverterError::failedToCreateBuffer().descrizione(), "Failed to create conversion buffer");
  AudioConverter c;
  auto vuoto = buffer(6, 48000, 4, 0.1f);
  // The format still declares 6 channels and frameLength is still 4, so the missing channel data
  // must be noticed before it is indexed.
  vuoto.floatChannelData.clear();
  EXPECT_EQ(testoErrore([&] { c.mixAndResampleManually(vuoto, c.targetFormat()); }),
            "Failed to create conversion buffer");
}

TEST(AudioConverter, FilesAreDecodedMadeMonoAndResampled) {
  auto& fx = Fissi::condivisi();
  AudioConverter c;
  RegistroInMemoria r;
  // 16 kHz: only made mono, no converter and no log line.
  auto mono16 = fx.ffmpeg("conv-16k.wav", prova_file_audio::costante("0.25|0.75", 1));
  auto y = c.resampleAudioFile(mono16);
  ASSERT_EQ(y.size(), 16000u);
  EXPECT_NEAR(y[100], 0.5f, 1e-4f);
  auto stereo = fx.ffmpeg("conv-44k.wav", prova_file_audio::seno(2.0, 44100, 440));
  // Confirms that the source is not already at 16 kHz, otherwise the next call would not exercise
  // resampling.
  EXPECT_EQ(piattaforma::FileAudio::apri(stereo)->info().frequenza, 44100);
  y = c.resampleAudioFileAtPath(stereo.string());
  EXPECT_NEAR(static_cast<double>(y.size()), 32000.0, 2.0);
  auto m4a = fx.ffmpeg("conv.m4a", {"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=44100:duration=1", "-ac",
                                    "2", "-c:a", "aac"});
  y = c.resampleAudioFile(m4a);
  // One AAC frame of 1024 samples at 44100 Hz is about 372 samples at 16 kHz, so the tolerance
  // covers nearly three.
  EXPECT_NEAR(static_cast<double>(y.size()), 16000.0, 1100.0);  // AAC priming adds a frame
  // Covers all three conversions above, including the two that resample: this converter was built
  // without the flag that the logging tests pass as true.
  EXPECT_TRUE(r.m->righe().empty());
}

TEST(AudioConverter, AFileThatCannotBeReadThrowsThePlatformError) {
  AudioConverter c;
  auto& fx = Fissi::condivisi();
  EXPECT_THROW(c.resampleAudioFile(fx.cartella() / "manca.wav"), piattaforma::ErroreFileAudio);
  // The file exists but holds no audio, so this failure comes from its content, while the one
  // above comes from the path.
  auto rotto = fx.scrivi("conv-rotto.mp3", std::string(4000, 'x'));
  EXPECT_THROW(c.resampleAudioFile(rotto), piattaforma::ErroreFileAudio);
}

TEST(AudioWAV, BytesOfTheHeaderAndSamples) {
  auto le16 = [](const std::vector<std::uint8_t>& b, std::size_t i) {
    return static_cast<std::int16_t>(b[i] | b[i + 1] << 8);
  };
  auto le32 = [](const std::vector<std::uint8_t>& b, std::size_t i) {
    return static_cast<std::uint32_t>(b[i] | b[i + 1] << 8 | b[i + 2] << 16 | b[i + 3] << 24);
  };
  auto w = sonetrakit::AudioWAV::wavData({0.5f, -2.0f, 1.0f}, 16000, false);
  ASSERT_EQ(w.size(), 50u);
  EXPECT_EQ(std::string(w.begin(), w.begin() + 4), "RIFF");
  // The RIFF size leaves out its own 8-byte preamble: 50 - 8 = 42.
  EXPECT_EQ(le32(w, 4), 42u);
  EXPECT_EQ(std::string(w.begin() + 8, w.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(le32(w, 16), 16u);
  EXPECT_EQ(le16(w, 20), 1);
  EXPECT_EQ(le16(w, 22), 1);
  EXPECT_EQ(le32(w, 24), 16000u);
  EXPECT_EQ(le32(w, 28), 32000u);
  EXPECT_EQ(le16(w, 32), 2);
  EXPECT_EQ(le16(w, 34), 16);
  EXPECT_EQ(std::string(w.begin() + 36, w.begin() + 40), "data");
  EXPECT_EQ(le32(w, 40), 6u);
  // 0.5 * 32767 = 16383.5 is cut, not rounded up. The -2.0 is limited to -1 first and gives
  // -32767, so -32768 is not produced.
  EXPECT_EQ(le16(w, 44), 16383);
  EXPECT_EQ(le16(w, 46), -32767);
  EXPECT_EQ(le16(w, 48), 32767);
  // With normalisation the peak is 0.5, so 0.25 becomes 0.5 and -0.5 becomes -1. The NaN must not
  // disturb that peak, and is itself written as full scale.
  auto n = sonetrakit::AudioWAV::wavData({0.25f, -0.5f, std::nanf("")}, 16000, true);
  EXPECT_EQ(le16(n, 44), 16383);
  EXPECT_EQ(le16(n, 46), -32767);
  EXPECT_EQ(le16(n, 48), 32767);
  auto vuoto = sonetrakit::AudioWAV::wavData({}, 16000, false);
  ASSERT_EQ(vuoto.size(), 44u);
  EXPECT_EQ(le32(vuoto, 4), 36u);
  EXPECT_EQ(le32(vuoto, 40), 0u);
}

TEST(AudioConverter, SpeechFromEspeakKeepsItsLengthAndEnergy) {
  auto& fx = Fissi::condivisi();
  const auto wav = fx.cartella() / "parlato.wav";
  ASSERT_EQ(Fissi::esegui({"espeak-ng", "-w", wav.string(), "the quick brown fox jumps over the lazy dog"}), 0);
  auto f = piattaforma::FileAudio::apri(wav);
  const int hz = f->info().frequenza;
  ASSERT_GT(hz, 16000);  // espeak-ng writes 22050 Hz
  const double secondi = *f->info().durata;
  AudioConverter c;
  auto y = c.resampleAudioFile(wav);
  // The tolerance of 16 samples is one millisecond.
  EXPECT_NEAR(static_cast<double>(y.size()), secondi * 16000.0, 16.0);
  double energia = 0;
  for (float v : y) energia += double(v) * v;
  // A mean square of 1e-4 is an RMS of 0.01; output of the right length but nearly silent would
  // fail here.
  EXPECT_GT(energia / static_cast<double>(y.size()), 1e-4);
  // The same through a sox copy in another container gives the same samples.
  const auto aiff = fx.cartella() / "parlato.aiff";
  ASSERT_EQ(Fissi::esegui({"sox", wav.string(), aiff.string()}), 0);
  auto z = c.resampleAudioFile(aiff);
  // Equal lengths must be established first, since the loop indexes z by the size of y.
  ASSERT_EQ(z.size(), y.size());
  for (std::size_t i = 0; i < y.size(); i += 997) ASSERT_NEAR(z[i], y[i], 1e-6f) << i;
}
