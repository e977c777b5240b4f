/*
 * Serves mono float samples from memory or from a mapped file, and builds the file-backed kind. A
 * WAV that already has the wanted layout is mapped where it lies; other input is decoded block by
 * block, averaged to one channel, resampled if needed and written as raw floats to a temporary
 * file, which is then mapped. The copy methods share one clipping rule, so they never read outside
 * the samples. A failed build removes its temporary file, while after success that is left to
 * cleanup.
 */
#include "Sonetrakit/Audio/AudioSampleSource.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include "Fondamenta/Uuid.hpp"
#include "Piattaforma/Audio/FileAudio.hpp"
#include "Piattaforma/Conversione/ConvertitoreAudio.hpp"

namespace sonetrakit {

namespace {

// The span [offset, offset + m) to copy, or m = 0.
std::pair<std::ptrdiff_t, std::ptrdiff_t> sourceSpan(std::ptrdiff_t n, std::ptrdiff_t offset, std::ptrdiff_t count) {
  // With 10 samples, offset 8 and count 5 give {8, 2}. A negative offset is moved to 0 without
  // shortening the count. Callers are not told about the clipping, and the rest of their
  // destination stays as it was.
  if (count < 1 || n < 1) return {0, 0};
  offset = std::max<std::ptrdiff_t>(offset, 0);
  if (offset >= n) return {0, 0};
  return {offset, std::min(count, n - offset)};
}

// Put together byte by byte, so neither the alignment of p nor the byte order of the host matters.
std::uint32_t sourceU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t sourceU16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::string sourceErrnoText(const char* what, const std::filesystem::path& path) {
  // Reads errno, so it has to run before any other call that could change it.
  return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

// Writes all of it; false on a write error (errno set).
bool sourceWriteAll(int fd, const void* data, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (n > 0) {
    // write may accept only part of the data, so the loop moves on by what was taken; a call
    // interrupted by a signal is repeated.
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

void ArrayAudioSampleSource::copySamples(float* destination, std::ptrdiff_t offset, std::ptrdiff_t count) const {
  SpanAudioSampleSource(samples).copySamples(destination, offset, count);
}

void SpanAudioSampleSource::copySamples(float* destination, std::ptrdiff_t offset, std::ptrdiff_t count) const {
  const auto [from, m] = sourceSpan(sampleCount(), offset, count);
  // memmove allows the destination to overlap the source samples.
  if (m > 0) std::memmove(destination, samples.data() + from, static_cast<std::size_t>(m) * sizeof(float));
}

std::shared_ptr<const MappedBytes> MappedBytes::map(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw fondamenta::Errore(sourceErrnoText("Cannot open", path));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // The text is made before close, which may overwrite errno.
    const std::string why = sourceErrnoText("Cannot read the size of", path);
    ::close(fd);
    throw fondamenta::Errore(why);
  }
  std::shared_ptr<MappedBytes> m(new MappedBytes());
  // mmap refuses a length of zero, so an empty file leaves the object without data and with size
  // 0.
  if (st.st_size > 0) {
    // The mapping remains valid after the descriptor is closed below; it ends in the destructor.
    void* p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) {
      const std::string why = sourceErrnoText("Cannot map", path);
      ::close(fd);
      throw fondamenta::Errore(why);
    }
    m->data_ = static_cast<const std::uint8_t*>(p);
    m->size_ = static_cast<std::size_t>(st.st_size);
  }
  ::close(fd);
  return m;
}

MappedBytes::~MappedBytes() {
  if (data_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

void DiskBackedAudioSampleSource::copySamples(float* destination, std::ptrdiff_t offset, std::ptrdiff_t count) const {
  const auto [from, m] = sourceSpan(count_, offset, count);
  if (m <= 0 || !mappedData) return;
  if (const auto* pcm = std::get_if<Pcm16>(&encoding)) {
    // The offset counts samples and each takes two bytes, hence the factor 2 after the start of
    // the data chunk.
    const std::uint8_t* p = mappedData->data() + pcm->dataOffset + 2 * static_cast<std::size_t>(from);
    for (std::ptrdiff_t i = 0; i < m; ++i) {
      std::int16_t v;
      std::memcpy(&v, p + 2 * i, 2);
      // Maps the 16-bit range to [-1, 1): 16384 becomes 0.5 and -32768 becomes -1.
      destination[i] = static_cast<float>(v) * (1.0f / 32768.0f);
    }
  } else {
    std::memcpy(destination, mappedData->data() + 4 * static_cast<std::size_t>(from),
                static_cast<std::size_t>(m) * sizeof(float));
  }
}

void DiskBackedAudioSampleSource::cleanup() const {
  // Only converted sources carry a temporary path, so a WAV mapped in place is not deleted. Errors
  // are dropped, and a second call finds nothing to remove.
  if (!temporaryFileURL) return;
  std::error_code ec;
  std::filesystem::remove(*temporaryFileURL, ec);
}

std::optional<AudioSourceFactory::PCM16Layout> AudioSourceFactory::parsePCM16WAV(std::span<const std::uint8_t> b,
                                                                                   int sampleRate) {
  const std::size_t L = b.size();
  if (L < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) return std::nullopt;
  if (L < 20) return std::nullopt;
  // p is the start of a chunk's body, with its 4-byte id and 4-byte size just before it. The first
  // body is at 12 + 8 = 20; after a 16-byte fmt chunk the next is at 20 + 16 + 8 = 44.
  std::size_t p = 20;
  bool usable = false;
  while (true) {
    const std::uint8_t* id = b.data() + p - 8;
    const std::uint32_t d = sourceU32(b.data() + p - 4);
    if (std::memcmp(id, "fmt ", 4) == 0) {
      if (L < p + 16) return std::nullopt;
      std::uint16_t tag = sourceU16(b.data() + p);
      const std::uint16_t channels = sourceU16(b.data() + p + 2);
      const std::uint32_t rate = sourceU32(b.data() + p + 4);
      const std::uint16_t bits = sourceU16(b.data() + p + 14);
      // The extensible form keeps the actual format tag at the start of its sub-format field, 24
      // bytes into the chunk.
      if (tag == 0xFFFE && d > 39 && L >= p + 26) tag = sourceU16(b.data() + p + 24);
      usable = tag == 1 && channels == 1 && bits == 16 && sampleRate > 0 &&
               rate == static_cast<std::uint32_t>(sampleRate);
    } else if (std::memcmp(id, "data", 4) == 0) {
      // Also refuses a data chunk that comes before any fmt chunk. An empty result sends the
      // caller to the conversion path.
      if (!usable) return std::nullopt;
      // The declared size is cut to what the file holds, and an odd last byte is dropped: 1000
      // bytes present with 4000 declared give 500 samples.
      return PCM16Layout{p, std::min<std::size_t>(L - p, d) / 2};
    }
    // RIFF chunks are padded to an even length. The check below makes sure that the next chunk's
    // id and size lie inside the bytes before they are read.
    const std::size_t next = p + d + (d % 2) + 8;
    if (next > L) return std::nullopt;
    p = next;
  }
}

std::filesystem::path AudioSourceFactory::makeTemporaryFileURL() {
  return std::filesystem::temp_directory_path() /
         ("sonetrakit-streaming-" + fondamenta::Uuid::casuale().testo() + ".raw");
}

std::size_t AudioSourceFactory::streamConvert(const std::filesystem::path& file, int sampleRate, int fd) const {
  auto audio = piattaforma::FileAudio::apri(file);
  const int inputRate = audio->info().frequenza;
  // A null converter has two meanings, equal rates or a failed creation; the check below tells
  // them apart.
  auto soxr = inputRate > 0 && inputRate != sampleRate ? piattaforma::ConvertitoreAudio::crea(inputRate, sampleRate)
                                                       : nullptr;
  if (inputRate <= 0 || (inputRate != sampleRate && !soxr))
    throw AudioSourceError::processingFailed("Unsupported audio format " + std::to_string(inputRate) +
                                             " Hz; failed to create converter");
  audio->avviaLettura(inputRate);
  // Output frames matching 16384 input frames, at least 1024: from 44100 to 16000 Hz this is 5945.
  const std::size_t capacity =
      std::max<std::size_t>(static_cast<std::size_t>(std::ceil(double(sampleRate) * 16384 / inputRate)), 1024);
  std::size_t total = 0;
  std::vector<float> mono, out;
  // Writes what is in out and empties it, so no sample is written twice. total counts samples, not
  // bytes.
  auto emit = [&] {
    if (out.empty()) return;
    if (!sourceWriteAll(fd, out.data(), out.size() * sizeof(float)))
      throw fondamenta::Errore(std::string("Cannot write the temporary audio buffer: ") + std::strerror(errno));
    total += out.size();
    out.clear();
  };
  while (true) {
    std::optional<piattaforma::BloccoFileAudio> block;
    try {
      block = audio->prossimo();
    } catch (const piattaforma::ErroreFileAudio& e) {
      // A read error in mid-file fails the whole conversion; the part already written is not kept.
      throw AudioSourceError::processingFailed("Failed while reading audio: " + e.descrizione());
    }
    if (!block) break;
    const std::size_t c = static_cast<std::size_t>(std::max(block->canali, 1));
    if (total == 0 && out.empty() && mono.empty())
      logger_.debug("Streaming conversion " + formatReal(inputRate) + "Hz×" + std::to_string(c) + "ch → " +
                    formatReal(sampleRate) + "Hz×1ch");
    mono.resize(block->frame);
    // Channels are averaged, not summed, so the mix stays within the range of its inputs: 0.5 and
    // -0.1 give 0.2.
    const float scale = 1.0f / static_cast<float>(c);
    for (std::size_t i = 0; i < block->frame; ++i) {
      float s = 0.0f;
      for (std::size_t ch = 0; ch < c; ++ch) s += block->dati[i * c + ch];
      mono[i] = c == 1 ? s : s * scale;
    }
    // Without a converter the mixed block goes out by swapping vectors, which saves a copy.
    if (!soxr) out.swap(mono);
    else if (!soxr->converti(mono.data(), mono.size(), capacity, out))
      throw AudioSourceError::processingFailed("Audio conversion failed: the resampler refused the input");
    emit();
  }
  // The resampler still holds samples when the input ends; without this loop the end of the audio
  // would be missing.
  if (soxr)
    while (soxr->svuota(capacity, out) > 0) emit();
  return total;
}

std::pair<DiskBackedAudioSampleSource, double> AudioSourceFactory::makeDiskBackedSource(
    const std::filesystem::path& file, int sampleRate) const {
  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  std::optional<std::filesystem::path> temporary;
  try {
    if (sampleRate <= 0)
      throw AudioSourceError::processingFailed("Unsupported target sample rate " + std::to_string(sampleRate));
    std::string ext = file.extension().string();
    // Taken as unsigned char because tolower is undefined for negative values other than EOF.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return std::tolower(ch); });
    // The extension only decides whether mapping in place is tried; a WAV with another layout
    // falls through to conversion.
    if (ext == ".wav") {
      auto bytes = MappedBytes::map(file);
      if (auto layout = parsePCM16WAV({bytes->data(), bytes->size()}, sampleRate)) {
        logger_.debug("Mapped PCM wav in place: " + std::to_string(layout->sampleCount) + " samples");
        return {DiskBackedAudioSampleSource(bytes, DiskBackedAudioSampleSource::Pcm16{layout->dataOffset},
                                            std::nullopt, static_cast<std::ptrdiff_t>(layout->sampleCount)),
                elapsed()};
      }
    }
    // Opening first: a file FFmpeg cannot read fails before any temporary file exists.
    piattaforma::FileAudio::apri(file);
    const auto path = makeTemporaryFileURL();
    // O_EXCL refuses an existing file, and mode 0600 limits access to the owner.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw AudioSourceError::processingFailed("Failed to create temporary audio buffer at " + path.string());
    // Set only once the file has been created, so the handlers below cannot remove one that this
    // call did not make.
    temporary = path;
    std::size_t total = 0;
    try {
      total = streamConvert(file, sampleRate, fd);
    } catch (const std::exception& e) {
      logger_.error(std::string("Streaming conversion failed before file mapping: ") + e.what());
      ::close(fd);
      // Only the descriptor is released here; the outer handlers remove the file.
      throw;
    }
    // Both calls run before either result is looked at, so the descriptor is closed even when
    // fsync fails.
    const bool synced = ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!synced || !closed)
      throw fondamenta::Errore(std::string("Cannot finish the temporary audio buffer: ") + std::strerror(errno));
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec) logger_.debug("Streaming audio temp file size=" + std::to_string(size) + " bytes");
    logger_.debug("Streaming audio total samples=" + std::to_string(total));
    auto bytes = MappedBytes::map(path);
    // The source's length comes from the mapped bytes, four per float; a different tracked total
    // is only logged.
    const auto count = static_cast<std::ptrdiff_t>(bytes->size() / 4);
    if (static_cast<std::size_t>(count) != total)
      logger_.warning("Mapped sample count mismatch (reported=" + std::to_string(count) +
                      ", tracked=" + std::to_string(total) + "); continuing");
    return {DiskBackedAudioSampleSource(bytes, DiskBackedAudioSampleSource::Float32{}, path, count), elapsed()};
  } catch (const AudioSourceError&) {
    if (temporary) {
      std::error_code ec;
      std::filesystem::remove(*temporary, ec);
    }
    // Passed on unchanged, so its text does not get the prefix added to other errors below.
    throw;
  } catch (const std::exception& e) {
    // Nobody learns where a half-written temporary file lies: it goes now.
    if (temporary) {
      std::error_code ec;
      std::filesystem::remove(*temporary, ec);
    }
    const std::string text = std::string("Streaming audio source creation failed: ") +
                             (dynamic_cast<const fondamenta::Errore*>(&e)
                                  ? dynamic_cast<const fondamenta::Errore&>(e).descrizione()
                                  : std::string(e.what()));
    logger_.error(text);
    throw AudioSourceError::processingFailed(text);
  }
}

}  // namespace sonetrakit
