// Sample sources: the copy rule on arrays and mapped files, the WAV chunk walk that
// decides when a file is used in place, and the streaming conversion into a
// private temporary file that cleanup removes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <regex>

#include "Piattaforma/FileAudio/FissiAudio.hpp"
#include "Sonetrakit/Audio/AudioSampleSource.hpp"
#include "tests/TemporaneiPropri.hpp"

using prova_file_audio::Fissi;
using sonetrakit::ArrayAudioSampleSource;
using sonetrakit::AudioSourceError;
using sonetrakit::AudioSourceFactory;
using sonetrakit::DiskBackedAudioSampleSource;

namespace {

// A WAV file of chunks written by hand.
struct Wav {
  // The explicit length of 12 keeps the zero bytes, which would otherwise end the string after
  // "RIFF". The RIFF size stays 0, so cases that parse show that the walk does not rely on it.
  std::string b = std::string("RIFF\0\0\0\0WAVE", 12);
  // Appends one chunk and returns the object for chaining. The declared size can differ from the
  // real one to imitate a damaged file; UINT32_MAX stands for "use the real size". An odd body
  // gets a pad byte that the size does not count.
  Wav& chunk(const std::string& id, const std::string& corpo, std::uint32_t dichiarato = UINT32_MAX) {
    const std::uint32_t d = dichiarato == UINT32_MAX ? static_cast<std::uint32_t>(corpo.size()) : dichiarato;
    b += id;
    // The size is written lowest byte first, as RIFF requires.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(d >> (8 * i)));
    b += corpo;
    if (corpo.size() % 2) b.push_back('\0');
    return *this;
  }
  // Builds the body of a "fmt " chunk, with places beyond the basic 16 bytes left zero. The
  // sub-format is written only if the body reaches byte 26, so a shorter extensible body carries
  // none.
  static std::string fmt(std::uint16_t tag, std::uint16_t canali, std::uint32_t rate, std::uint16_t bit,
                         std::size_t lunghezza = 16, std::uint16_t sotto = 1) {
    std::string f(lunghezza, '\0');
    auto put = [&](std::size_t at, std::uint32_t v, int n) {
      for (int i = 0; i < n; ++i) f[at + i] = static_cast<char>(v >> (8 * i));
    };
    put(0, tag, 2);
    put(2, canali, 2);
    put(4, rate, 4);
    put(8, rate * 2 * canali, 4);
    put(12, 2 * canali, 2);
    put(14, bit, 2);
    if (lunghezza >= 26) put(24, sotto, 2);
    return f;
  }
  // Samples as little-endian pairs: -32768 becomes the bytes 00 80.
  static std::string pcm(std::initializer_list<std::int16_t> v) {
    std::string s;
    for (auto x : v) {
      s.push_back(static_cast<char>(x & 0xff));
      s.push_back(static_cast<char>((x >> 8) & 0xff));
    }
    return s;
  }
  // A view into b, valid while this object lives and no further chunk is added.
  std::span<const std::uint8_t> byte() const { return {reinterpret_cast<const std::uint8_t*>(b.data()), b.size()}; }
};

// Counts the streaming files in the system's temporary directory. Files of other runs may be there
// as well, so tests compare the count before and after instead of expecting zero.
std::size_t fileTemporanei() {
  std::size_t n = 0;
  for (auto& e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
    n += e.path().filename().string().rfind("sonetrakit-streaming-", 0) == 0;
  return n;
}

}  // namespace

TEST(AudioSampleSource, CopyRuleOnArrays) {
  std::vector<float> x(20);
  for (int i = 0; i < 20; ++i) x[i] = static_cast<float>(i);
  ArrayAudioSampleSource s(x);
  struct Caso {
    std::ptrdiff_t offset, count;
    std::vector<float> atteso;  // the first places of a buffer of 12 filled with -1
  };
  // A negative offset is raised to 0 and the count stays whole, so -5 with 10 gives samples 0 to
  // 9. A count past the end is cut: 17 with 10 copies three. Places that receive nothing keep
  // their old value; they are not cleared.
  const std::vector<Caso> casi{
      {-5, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1, -1}},
      {20, 5, std::vector<float>(12, -1)},
      {17, 10, {17, 18, 19, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
      {3, 0, std::vector<float>(12, -1)},
  };
  for (const auto& c : casi) {
    std::vector<float> d(12, -1.0f);
    s.copySamples(d.data(), c.offset, c.count);
    EXPECT_EQ(d, c.atteso) << c.offset << " " << c.count;
  }
  ArrayAudioSampleSource vuota({});
  float d = -1;
  vuota.copySamples(&d, 0, 1);
  EXPECT_EQ(d, -1.0f);
}

TEST(AudioSampleSource, WavChunkWalk) {
  // An empty offset and count mean that the parser must refuse the file for use in place.
  struct Caso {
    const char* nome;
    Wav wav;
    int rate;
    std::optional<std::size_t> offset, count;
  };
  const std::string dati = Wav::pcm({1, 2, 3, 4});
  std::vector<Caso> casi;
  // The data starts at 12 + (8 + 16) + 8 = 44, and 8 bytes make 4 samples.
  casi.push_back({"plain", Wav().chunk("fmt ", Wav::fmt(1, 1, 16000, 16)).chunk("data", dati), 16000, 44, 4});
  // The same bytes are refused when another rate is wanted, since samples used in place can't be
  // resampled.
  casi.push_back({"other rate", Wav().chunk("fmt ", Wav::fmt(1, 1, 16000, 16)).chunk("data", dati), 8000, {}, {}});
  // The LIST chunk takes 8 + 3 bytes plus one of padding, moving the data from 44 to 56. A walk
  // that ignored the pad byte would miss the next chunk header.
  casi.push_back(
      {"odd chunk between", Wav().chunk("fmt ", Wav::fmt(1, 1, 16000, 16)).chunk("LIST", "abc").chunk("data", dati),
       16000, 56, 4});
  // With the extensible tag the sub-format decides. A 40-byte body holds it and puts the data at
  // 12 + 48 + 8 = 68; the 18-byte body in the next case is too short for it and is refused.
  casi.push_back({"extensible 40", Wav().chunk("fmt ", Wav::fmt(0xFFFE, 1, 16000, 16, 40)).chunk("data", dati), 16000,
                  68, 4});
  casi.push_back({"extensible 18", Wav().chunk("fmt ", Wav::fmt(0xFFFE, 1, 16000, 16, 18)).chunk("data", dati), 16000,
                  {}, {}});
  // The chunk declares 1000 bytes but the file ends 10 bytes after offset 44, so the count comes
  // from what is really there: 10 / 2 = 5.
  casi.push_back({"data past the end",
                  Wav().chunk("fmt ", Wav::fmt(1, 1, 16000, 16)).chunk("data", dati + "x", 1000), 16000, 44, 5});  // 9 bytes + pad
  // The format must be known by the time the data chunk is met; a format that follows it comes too
  // late.
  casi.push_back({"data before fmt",
                  Wav().chunk("data", dati).chunk("fmt ", Wav::fmt(1, 1, 16000, 16)), 16000, {}, {}});
  casi.push_back({"stereo", Wav().chunk("fmt ", Wav::fmt(1, 2, 16000, 16)).chunk("data", dati), 16000, {}, {}});
  casi.push_back({"float", Wav().chunk("fmt ", Wav::fmt(3, 1, 16000, 32)).chunk("data", dati), 16000, {}, {}});
  for (auto& c : casi) {
    auto r = AudioSourceFactory::parsePCM16WAV(c.wav.byte(), c.rate);
    ASSERT_EQ(r.has_value(), c.offset.has_value()) << c.nome;
    if (!r) continue;
    EXPECT_EQ(r->dataOffset, *c.offset) << c.nome;
    EXPECT_EQ(r->sampleCount, *c.count) << c.nome;
  }
  const std::string corto("RIFF\0\0\0\0WAVE", 12);
  // Eleven bytes can't hold the RIFF header; twelve hold it but no chunks. Both must be refused
  // without reading past the end.
  EXPECT_FALSE(AudioSourceFactory::parsePCM16WAV({reinterpret_cast<const std::uint8_t*>(corto.data()), 11}, 16000));
  EXPECT_FALSE(AudioSourceFactory::parsePCM16WAV({reinterpret_cast<const std::uint8_t*>(corto.data()), 12}, 16000));
}

TEST(AudioSampleSource, SixteenBitWavIsUsedInPlace) {
  auto& fx = Fissi::condivisi();
  const std::string corpo = Wav::pcm({-32768, 32767, 0, 16384});
  auto p = fx.scrivi("posto.WAV", Wav().chunk("fmt ", Wav::fmt(1, 1, 16000, 16)).chunk("data", corpo).b);
  AudioSourceFactory f;
  const auto prima = fileTemporanei();
  auto [s, secondi] = f.makeDiskBackedSource(p, 16000);
  EXPECT_GE(secondi, 0.0);
  EXPECT_FALSE(s.temporaryFileURL);
  EXPECT_TRUE(std::holds_alternative<DiskBackedAudioSampleSource::Pcm16>(s.encoding));
  ASSERT_EQ(s.sampleCount(), 4);
  std::vector<float> d(6, 9.0f);
  // Offset -1 becomes 0 and the count of 6 is cut to the 4 samples present, so the last two places
  // keep 9. Samples are divided by 32768, so -32768 gives exactly -1 and 32767 stays just below 1.
  s.copySamples(d.data(), -1, 6);
  EXPECT_EQ(d, (std::vector<float>{-1.0f, 32767.0f / 32768.0f, 0.0f, 0.5f, 9.0f, 9.0f}));
  // Nothing temporary was made, so cleanup must leave the caller's own file alone.
  s.cleanup();
  EXPECT_TRUE(std::filesystem::exists(p));
  EXPECT_EQ(fileTemporanei(), prima);
}

TEST(AudioSampleSource, OtherFilesStreamIntoAPrivateTemporaryFile) {
  auto& fx = Fissi::condivisi();
  // Compressed stereo at 44.1 kHz can't be used in place: it has to be decoded, mixed down and
  // resampled.
  auto m4a = fx.ffmpeg("sorgente.m4a", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=10",
                                        "-ac", "2", "-c:a", "aac"});
  AudioSourceFactory f;
  auto [s, secondi] = f.makeDiskBackedSource(m4a, 16000);
  ASSERT_TRUE(s.temporaryFileURL);
  const auto nome = s.temporaryFileURL->filename().string();
  EXPECT_TRUE(std::regex_match(nome, std::regex("sonetrakit-streaming-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-"
                                                "[0-9A-F]{12}\\.raw")))
      << nome;
  EXPECT_EQ(s.temporaryFileURL->parent_path(), std::filesystem::temp_directory_path());
  struct stat st {};
  ASSERT_EQ(::stat(s.temporaryFileURL->c_str(), &st), 0);
  // Only the owner may read or write the converted audio, since the temporary directory can be
  // shared with other users.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(std::holds_alternative<DiskBackedAudioSampleSource::Float32>(s.encoding));
  // Ten seconds at 16 kHz are 160000 samples; a lossy codec and resampling do not keep the length
  // exact, hence the tolerance.
  EXPECT_NEAR(static_cast<double>(s.sampleCount()), 160000.0, 1100.0);
  // The file is bare 4-byte floats with no header, so its size must be four times the sample
  // count.
  EXPECT_EQ(static_cast<std::uintmax_t>(s.sampleCount()) * 4, std::filesystem::file_size(*s.temporaryFileURL));
  std::vector<float> d(16000);
  s.copySamples(d.data(), 80000, 16000);
  float picco = 0;
  for (float v : d) picco = std::max(picco, std::fabs(v));
  EXPECT_GT(picco, 0.05f);  // the sine source's amplitude is 1/8
  auto copia = s;  // copies share the mapping
  // Removes the file's name, while the mapping stays usable through the copy. The path itself
  // stays set after cleanup, and the next check reads it.
  s.cleanup();
  EXPECT_FALSE(std::filesystem::exists(*s.temporaryFileURL));
  copia.copySamples(d.data(), 0, 10);  // still mapped
  s.cleanup();                         // a second time: nothing
  // The same WAV at another rate goes the streaming way.
  auto wav = fx.ffmpeg("sorgente-8k.wav", prova_file_audio::costante("0.5", 1, 16000));
  auto [s8, t8] = f.makeDiskBackedSource(wav, 8000);
  EXPECT_TRUE(s8.temporaryFileURL);
  EXPECT_NEAR(static_cast<double>(s8.sampleCount()), 8000.0, 2.0);
  s8.cleanup();
}

TEST(AudioSampleSource, UnreadableFilesFailWithTheWrappedErrorAndLeaveNoTemporaryFile) {
  auto& fx = Fissi::condivisi();
  AudioSourceFactory f;
  const auto prima = fileTemporanei();
  // One path does not exist and the other holds bytes that are no audio; both must come out as the
  // same wrapped error type.
  for (auto p : {fx.cartella() / "manca.wav", fx.scrivi("rotto.m4a", std::string(3000, 'z'))}) {
    try {
      f.makeDiskBackedSource(p, 16000);
      ADD_FAILURE() << p;
    } catch (const AudioSourceError& e) {
      // Two prefixes are expected: the general one of processingFailed, then the one added when
      // building the source fails. The cause follows them.
      EXPECT_EQ(e.descrizione().rfind("Processing failed: Streaming audio source creation failed: ", 0), 0u)
          << e.descrizione();
    }
  }
  EXPECT_THROW(f.makeDiskBackedSource(fx.cartella() / "x.wav", 0), AudioSourceError);
  // Failed conversions must remove whatever they had begun to write.
  EXPECT_EQ(fileTemporanei(), prima);
  EXPECT_EQ(AudioSourceError::processingFailed("m").descrizione(), "Processing failed: m");
}
