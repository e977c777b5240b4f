/*
 * Turns audio from files, float vectors, PCM buffers or sample buffers into mono float samples at
 * the rate of targetFormat_, and packs samples into WAV bytes. Files and vectors feed
 * converterPull as chunk sources. Sample buffers are first copied into a PCMBuffer; buffers not
 * already in the target format go through convertBuffer, which skips the resampler at equal rates,
 * runs converterPull, or interpolates by hand from three channels up. Each conversion makes its
 * own resampler, so no filter state carries over between calls.
 */
#include "Sonetrakit/Audio/AudioConverter.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "Piattaforma/Audio/FileAudio.hpp"
#include "Piattaforma/Conversione/ConvertitoreAudio.hpp"

namespace sonetrakit {

AudioConverterError AudioConverterError::conversionFailed(std::optional<std::string> underlying) {
  return {Kind::conversionFailed, "Audio conversion failed: " + underlying.value_or("Unknown error")};
}
// The status is kept as a value beside the message, so a caller can read the code without parsing
// text.
AudioConverterError AudioConverterError::sampleBufferCopyFailed(std::int32_t status) {
  return {Kind::sampleBufferCopyFailed,
          "Failed to copy samples from CMSampleBuffer (status: " + std::to_string(status) + ")", status};
}
AudioConverterError AudioConverterError::failedToCreateConverter() {
  return {Kind::failedToCreateConverter, "Failed to create audio converter"};
}
AudioConverterError AudioConverterError::failedToCreateBuffer() {
  return {Kind::failedToCreateBuffer, "Failed to create conversion buffer"};
}
AudioConverterError AudioConverterError::sampleBufferFormatMissing() {
  return {Kind::sampleBufferFormatMissing, "Sample buffer is missing a valid audio format description."};
}
AudioConverterError AudioConverterError::failedToCreateSourceFormat() {
  return {Kind::failedToCreateSourceFormat, "Failed to create a source audio format description for CMSampleBuffer."};
}

namespace {

// A chunk of mono input, or none at the end; may throw (the error is the caller's).
using ConverterChunkSource = std::function<std::optional<std::vector<float>>()>;

// Pull conversion of a mono stream from one rate to another through libsoxr,
// flushed at the end. `n` is the expected input length, for the reservation only.
std::vector<float> converterPull(const ConverterChunkSource& next, double from, double to, std::size_t chunk,
                                 std::size_t n) {
  // Both rates must make a valid mono format before the resampler is created from them.
  if (!AudioFormat::make(CommonFormat::pcmFormatFloat32, from, 1) ||
      !AudioFormat::make(CommonFormat::pcmFormatFloat32, to, 1))
    throw AudioConverterError::failedToCreateSourceFormat();
  auto soxr = piattaforma::ConvertitoreAudio::crea(from, to);
  if (!soxr) throw AudioConverterError::failedToCreateConverter();
  const double ratio = to / from;
  // Room for one chunk at the new rate plus a margin: 32000 samples from 32000 Hz to 16000 Hz give
  // 16000 + 4096 = 20096.
  const std::size_t room = static_cast<std::size_t>(std::ceil(ratio * static_cast<double>(std::max<std::size_t>(chunk, 1)))) + 4096;
  std::vector<float> out;
  out.reserve(static_cast<std::size_t>(std::ceil(static_cast<double>(n) * ratio)) + 4096);
  // Only an absent chunk ends the input; an empty one is skipped and the source is asked again.
  while (auto c = next()) {
    if (c->empty()) continue;
    if (!soxr->converti(c->data(), c->size(), room, out))
      throw AudioConverterError::conversionFailed("the resampler refused the input");
  }
  // The resampler's filter holds back the last samples until it is drained, so this repeats until
  // a call adds nothing; without it the end of the audio would be cut off.
  while (soxr->svuota(room, out) > 0) {
  }
  return out;
}

std::vector<float> converterMonoOf(const PCMBuffer& b) {
  const std::size_t n = std::min(b.frameLength, b.frameCapacity);
  const std::size_t c = b.format.channelCount;
  std::vector<float> mono(n, 0.0f);
  if (n == 0) return mono;
  auto sample = [&](std::size_t ch, std::size_t i) -> float {
    if (!b.floatChannelData.empty()) return b.floatChannelData[ch][i];
    // Dividing by 32768 maps -32768 to exactly -1.0 and 16384 to 0.5, so the positive end stays
    // just below 1.0.
    if (!b.int16ChannelData.empty()) return static_cast<float>(b.int16ChannelData[ch][i]) * (1.0f / 32768.0f);
    return 0.0f;
  };
  if (c == 1) {
    for (std::size_t i = 0; i < n; ++i) mono[i] = sample(0, i);
    return mono;
  }
  const float scale = 1.0f / static_cast<float>(c);
  for (std::size_t i = 0; i < n; ++i) {
    float s = 0.0f;
    for (std::size_t ch = 0; ch < c; ++ch) s += sample(ch, i);
    mono[i] = s * scale;
  }
  return mono;
}

}  // namespace

AudioConverter::AudioConverter(std::optional<AudioFormat> targetFormat, bool debug)
    : targetFormat_(targetFormat.value_or(AudioFormat{})), debug_(debug) {}

// The last field is the interleaved flag, the one makePCMBuffer fills from !isNonInterleaved.
AudioConverter::AudioConverter(double sampleRate, bool debug)
    : targetFormat_(AudioFormat{CommonFormat::pcmFormatFloat32, sampleRate, 1, false}), debug_(debug) {}

std::vector<float> AudioConverter::resampleAudioFile(const std::filesystem::path& file) const {
  auto audio = piattaforma::FileAudio::apri(file);
  const int fileRate = audio->info().frequenza;
  if (fileRate <= 0) throw AudioConverterError::failedToCreateSourceFormat();
  // Reading starts at the file's own rate, which leaves any change of rate to converterPull.
  audio->avviaLettura(fileRate);
  // One second of frames, but at least 4096; it sizes the resampler's output room, while the
  // blocks keep the length prossimo() gives them.
  const std::size_t chunk = std::max<std::size_t>(static_cast<std::size_t>(fileRate), 4096);
  bool readSomething = false, ended = false;
  // One read step: a mono block, none at the end. A failure after some audio
  // ends the input as if the file had ended.
  auto readStep = [&]() -> std::optional<std::vector<float>> {
    // Once the end or a late failure has been seen, the reader is not called again.
    if (ended) return std::nullopt;
    try {
      auto block = audio->prossimo();
      if (!block || block->frame == 0) {
        ended = true;
        return std::nullopt;
      }
      std::vector<float> mono(block->frame);
      // A channel count below 1 is read as mono, which keeps the division below defined.
      const std::size_t c = static_cast<std::size_t>(std::max(block->canali, 1));
      if (c == 1) std::memcpy(mono.data(), block->dati, block->frame * sizeof(float));
      else {
        const float scale = 1.0f / static_cast<float>(c);
        for (std::size_t i = 0; i < block->frame; ++i) {
          float s = 0.0f;
          // Frames are interleaved: in stereo, frame 2 is at indices 4 and 5.
          for (std::size_t ch = 0; ch < c; ++ch) s += block->dati[i * c + ch];
          mono[i] = s * scale;
        }
      }
      readSomething = true;
      return mono;
    } catch (const piattaforma::ErroreFileAudio&) {
      // With no block delivered yet the reader's error goes on to the caller, so an unreadable
      // file is not mistaken for an empty one. Other exception types are not caught here.
      if (!readSomething) throw;
      ended = true;
      return std::nullopt;
    }
  };
  const double target = targetFormat_.sampleRate;
  // At equal rates the mono blocks are joined unchanged, with no resampler made.
  if (static_cast<double>(fileRate) == target) {
    std::vector<float> out;
    while (auto m = readStep()) out.insert(out.end(), m->begin(), m->end());
    return out;
  }
  const double seconds = audio->info().durata.value_or(0.0);
  // An unknown duration counts as 0 and only makes the reservation smaller. 2.5 s at 44100 Hz
  // gives 110250.
  const auto n = static_cast<std::size_t>(std::max(0.0, seconds * fileRate));
  auto out = converterPull(readStep, fileRate, target, chunk, n);
  if (debug_)
    logger_.debug("Audio resample: " + std::to_string(n) + " samples → " + std::to_string(out.size()) +
                  " samples, ratio: " + formatReal(static_cast<double>(out.size()) / std::max<double>(n, 1)));
  return out;
}

std::vector<float> AudioConverter::resampleAudioFileAtPath(const std::string& path) const {
  return resampleAudioFile(std::filesystem::path(path));
}

// The input is taken as mono at sampleRate. Empty input and a rate equal to the target return
// early, the latter with a plain copy.
std::vector<float> AudioConverter::resample(const std::vector<float>& samples, double sampleRate) const {
  if (samples.empty()) return {};
  if (sampleRate == targetFormat_.sampleRate) return samples;
  const std::size_t chunk = std::min(samples.size(), kMaximumChunk);
  std::size_t at = 0;
  auto next = [&]() -> std::optional<std::vector<float>> {
    if (at >= samples.size()) return std::nullopt;
    // The last chunk takes whatever is left, so the cursor ends exactly at samples.size() and the
    // next call reports the end.
    const std::size_t k = std::min(chunk, samples.size() - at);
    std::vector<float> c(samples.begin() + static_cast<long>(at), samples.begin() + static_cast<long>(at + k));
    at += k;
    return c;
  };
  auto out = converterPull(next, sampleRate, targetFormat_.sampleRate, chunk, samples.size());
  if (debug_)
    logger_.debug("Audio resample: " + std::to_string(samples.size()) + " samples → " + std::to_string(out.size()) +
                  " samples, ratio: " +
                  formatReal(static_cast<double>(out.size()) / static_cast<double>(samples.size())));
  return out;
}

std::vector<float> AudioConverter::resampleBuffer(const PCMBuffer& buffer) const {
  // A matching buffer is copied from its first channel, without mixing or resampling.
  if (matchesTargetFormat(buffer.format)) return extractFloatSamples(buffer);
  return convertBuffer(buffer, targetFormat_, kMaximumChunk);
}

std::vector<float> AudioConverter::resampleSampleBuffer(const SampleBuffer& sampleBuffer) const {
  return convertBuffer(makePCMBuffer(sampleBuffer), targetFormat_, kMaximumChunk);
}

// Accepts 32-bit float and 16-bit integer samples; another width, such as 24-bit, leaves the
// format unset and throws failedToCreateSourceFormat. The interleaving of the source is kept in
// the buffer's format.
PCMBuffer AudioConverter::makePCMBuffer(const SampleBuffer& s) const {
  if (!s.formatDescription) throw AudioConverterError::sampleBufferFormatMissing();
  const auto& d = *s.formatDescription;
  std::optional<AudioFormat> format;
  if (d.isFloat && d.bitsPerChannel == 32)
    format = AudioFormat::make(CommonFormat::pcmFormatFloat32, d.sampleRate, d.channelsPerFrame, !d.isNonInterleaved);
  else if (!d.isFloat && d.bitsPerChannel == 16)
    format = AudioFormat::make(CommonFormat::pcmFormatInt16, d.sampleRate, d.channelsPerFrame, !d.isNonInterleaved);
  if (!format) throw AudioConverterError::failedToCreateSourceFormat();
  auto b = PCMBuffer::make(*format, s.numSamples);
  if (!b) throw AudioConverterError::failedToCreateBuffer();
  // The length is set before the copy, so copyPCMData receives a buffer that already states how
  // many frames it holds. With zero samples the copy is not called at all.
  b->frameLength = s.numSamples;
  if (s.numSamples > 0)
    if (const std::int32_t status = s.copyPCMData(*b); status != 0)
      throw AudioConverterError::sampleBufferCopyFailed(status);
  return std::move(*b);
}

// The result is mono whatever channel count f names; only its sample rate shapes the output.
// maximumChunk limits the capacity handed to converterPull, not the length of the result.
std::vector<float> AudioConverter::convertBuffer(const PCMBuffer& b, const AudioFormat& f,
                                                 std::size_t maximumChunk) const {
  // This comes before the checks below, so buffers with three or more channels report their errors
  // from mixAndResampleManually.
  if (b.format.channelCount >= 3) return mixAndResampleManually(b, f);
  if (!AudioFormat::make(b.format.commonFormat, b.format.sampleRate, b.format.channelCount) ||
      !AudioFormat::make(f.commonFormat, f.sampleRate, f.channelCount) ||
      (b.floatChannelData.empty() && b.int16ChannelData.empty()))
    throw AudioConverterError::failedToCreateConverter();
  const double ratio = f.sampleRate / b.format.sampleRate;
  const double estimate = std::ceil(static_cast<double>(b.frameLength) * ratio);
  // 16000 frames from 32000 Hz to 16000 Hz are estimated at 8000, so the capacity is 12096 unless
  // maximumChunk is smaller; it never drops under 4096.
  const std::size_t capacity =
      std::max<std::size_t>(4096, std::min<std::size_t>(maximumChunk, static_cast<std::size_t>(estimate) + 4096));
  std::vector<float> mono = converterMonoOf(b);
  std::vector<float> out;
  if (b.format.sampleRate == f.sampleRate) out = std::move(mono);
  else {
    bool given = false;
    auto once = [&]() -> std::optional<std::vector<float>> {
      // The whole signal is one chunk. The flag is needed because mono is moved out on the first
      // call and must not be read again.
      if (given) return std::nullopt;
      given = true;
      return std::move(mono);
    };
    out = converterPull(once, b.format.sampleRate, f.sampleRate, capacity, b.frameLength);
  }
  if (debug_)
    logger_.debug("Audio conversion: " + std::to_string(b.frameLength) + " samples → " + std::to_string(out.size()) +
                  " samples, ratio: " +
                  formatReal(static_cast<double>(out.size()) / static_cast<double>(b.frameLength)));
  return out;
}

// Reads channel 0 only and mixes nothing. A buffer without float data gives an empty result, not
// an error, and the count is held to what the channel really stores.
std::vector<float> AudioConverter::extractFloatSamples(const PCMBuffer& buffer) {
  if (buffer.floatChannelData.empty() || buffer.frameLength == 0) return {};
  const auto& p = buffer.floatChannelData[0];
  const std::size_t n = std::min(buffer.frameLength, p.size());
  return std::vector<float>(p.begin(), p.begin() + static_cast<long>(n));
}

// Needs one float vector per channel, so int16 data throws failedToCreateBuffer here. After the
// downmix it resamples by linear interpolation between neighbouring samples, without libsoxr.
std::vector<float> AudioConverter::mixAndResampleManually(const PCMBuffer& b, const AudioFormat& f) const {
  if (b.floatChannelData.size() != b.format.channelCount || b.floatChannelData.empty())
    throw AudioConverterError::failedToCreateBuffer();
  std::vector<float> mix = converterMonoOf(b);
  const std::size_t len = mix.size();
  if (b.format.sampleRate == f.sampleRate) return mix;
  const double step = b.format.sampleRate / f.sampleRate;
  // The fraction is dropped: 1000 frames from 48000 Hz to 16000 Hz have step 3 and give 333
  // samples.
  const auto n = static_cast<std::size_t>(static_cast<double>(len) / step);
  std::vector<float> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double pos = static_cast<double>(i) * step;
    const auto k = static_cast<std::size_t>(pos);
    if (k + 1 < len) {
      // From 44100 Hz to 16000 Hz the step is 2.75625, so output 1 lies between samples 2 and 3
      // with t = 0.75625.
      const float t = static_cast<float>(pos - static_cast<double>(k));
      out[i] = (1.0f - t) * mix[k] + t * mix[k + 1];
    } else if (k < len) out[i] = mix[k];
  }
  if (debug_)
    logger_.debug("Manual resampling: " + std::to_string(b.format.channelCount) + " channels → mono, " +
                  formatReal(b.format.sampleRate) + "Hz → " + formatReal(f.sampleRate) + "Hz");
  return out;
}

// Keeps the buffer's own sample rate; only the channels are merged.
std::vector<float> AudioConverter::downmixToMono(const PCMBuffer& buffer) {
  if (buffer.frameLength == 0) return {};
  return converterMonoOf(buffer);
}

namespace AudioWAV {

// Writes a 44-byte header and then mono 16-bit PCM, two bytes a sample. With normalize the loudest
// sample is brought to full scale, which also lowers audio that goes beyond 1.0.
std::vector<std::uint8_t> wavData(const std::vector<float>& samples, double sampleRate, bool normalize) {
  float peak = 0.0f;
  if (normalize)
    for (float v : samples) peak = std::max(peak, std::fabs(v));
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::vector<std::uint8_t> out;
  out.reserve(44 + dataBytes);
  // Takes exactly four characters and no terminator, so each tag must be four long.
  auto text = [&](const char* s) { out.insert(out.end(), s, s + 4); };
  // Shifting the bytes out gives little-endian order on any host: 32036 becomes 24 7D 00 00 in
  // hex.
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  const auto rate = static_cast<std::uint32_t>(sampleRate);
  text("RIFF");
  // This size leaves out the first 8 bytes of the file, so it is 44 - 8 = 36 plus the data: 16000
  // samples give 32036.
  u32(dataBytes + 36);
  text("WAVE");
  text("fmt ");
  u32(16);
  // Format 1 is plain PCM, followed by the channel count; the byte rate below is then two bytes
  // times the sample rate.
  u16(1);
  u16(1);
  u32(rate);
  u32(static_cast<std::uint32_t>(2.0 * sampleRate));
  u16(2);
  u16(16);
  text("data");
  u32(dataBytes);
  for (float v : samples) {
    // Silence leaves peak at 0, and the test avoids dividing by it. With a peak of 0.5 every
    // sample doubles.
    if (normalize && peak > 0) v /= peak;
    // NaN fails v < 1 and so takes the top value, as the format's reference does.
    const float scaled = v < 1.0f ? std::max(v, -1.0f) * 32767.0f : 32767.0f;
    // The cast drops the fraction, so 0.5 gives 16383. Full scale is symmetric: -1.0 gives -32767,
    // stored as bytes 01 80.
    u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(scaled)));
  }
  return out;
}

}  // namespace AudioWAV

}  // namespace sonetrakit
