/*
 * Provides padding for the last piece of a stream, a forwarding call to the tokenizer, and a
 * Unicode-aware test for text with real content.
 */
#include "Sonetrakit/Streaming/StreamingAsrUtils.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "Sonetrakit/Streaming/Tokenizer.hpp"

namespace sonetrakit {

bool StreamingAsrUtils::flushPaddedChunk(std::vector<float>& buffer, std::size_t chunkSize,
                                         const std::function<void(const std::vector<float>&)>& chunk) {
  if (buffer.empty()) return false;
  // With a chunk size of 5, three samples gain two zeros, and seven samples pass on their first
  // five.
  if (buffer.size() < chunkSize) buffer.resize(chunkSize, 0.0f);
  if (buffer.size() == chunkSize) {
    chunk(buffer);
  } else {
    chunk(std::vector<float>(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(chunkSize)));
  }
  buffer.clear();
  return true;
}

std::string StreamingAsrUtils::decodeTokens(const std::vector<std::int64_t>& ids, const Tokenizer& tokenizer) {
  return tokenizer.decode(ids);
}

bool containsAlphanumeric(const std::string& text) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto n = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < n;) {
    UChar32 c;
    U8_NEXT(s, i, n, c);
    // U8_NEXT has already advanced i and gives a negative value for malformed UTF-8, so bad bytes
    // are skipped and the scan goes on.
    if (c < 0) continue;
    const auto m = U_GET_GC_MASK(c);
    if (m & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) return true;
  }
  return false;
}

}  // namespace sonetrakit
