/*
 * Reads files through raw descriptors under a byte limit, either whole into a string or line by
 * line through one sliding buffer. Both ways read through readSome, give nullopt when the file
 * cannot be opened and throw the same error past the limit. They differ on a read error: the whole
 * read drops its bytes and returns nullopt, while the line reader treats it as the end of the
 * data. A separate helper trims and masks text for log lines.
 */
#include "Sonetrakit/Foundation/BoundedRead.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "Fondamenta/Testo/Utf8.hpp"

namespace sonetrakit {

namespace {

std::string oversizedText(const std::filesystem::path& path, std::size_t limit, std::size_t line) {
  if (line == 0)
    return "The file " + path.string() + " is larger than " + std::to_string(limit) + " bytes; refusing to read it.";
  return "Line " + std::to_string(line) + " of " + path.string() + " is longer than " + std::to_string(limit) +
         " bytes; refusing to read the file.";
}

// A signal that interrupts the read before any data arrives is not a failure, so the call is
// repeated. Zero means the end, a negative result a real error.
ssize_t readSome(int fd, char* into, std::size_t count) {
  ssize_t n;
  do n = ::read(fd, into, count);
  while (n < 0 && errno == EINTR);
  return n;
}

}  // namespace

OversizedFileError::OversizedFileError(std::filesystem::path path, std::size_t limit, std::size_t line)
    : fondamenta::Errore(oversizedText(path, limit, line)), path_(std::move(path)), limit_(limit), line_(line) {}

std::optional<std::string> readBoundedFile(const std::filesystem::path& path, std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  struct stat info {};
  // Only a regular file has a size worth checking up front; pipes and the like rely on the check
  // inside the loop.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    if (static_cast<std::uintmax_t>(info.st_size) > limit) {
      ::close(fd);
      throw OversizedFileError(path, limit);
    }
    bytes.reserve(static_cast<std::size_t>(info.st_size));
  }
  // Read to the end, not to the size seen: a file still growing is bounded all the same.
  char chunk[BoundedLineReader::chunkSize];
  for (;;) {
    const auto n = readSome(fd, chunk, sizeof chunk);
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    // Tested before the append, so `bytes` never exceeds the limit. A file of exactly `limit`
    // bytes is accepted; one byte more throws.
    if (bytes.size() + static_cast<std::size_t>(n) > limit) {
      ::close(fd);
      throw OversizedFileError(path, limit);
    }
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

std::string logExcerpt(std::string_view text, std::size_t limit) {
  const bool cut = text.size() > limit;
  auto head = text.substr(0, limit);
  // Back off to the start of a character when the cut fell inside one.
  if (cut) {
    // Counts the continuation bytes at the end, then drops them with their lead byte. If the cut
    // leaves E2 82 of the three-byte E2 82 AC, back is 1 and two bytes go.
    std::size_t back = 0;
    while (back < 4 && back < head.size() && (static_cast<unsigned char>(head[head.size() - 1 - back]) & 0xC0) == 0x80)
      ++back;
    if (back < head.size() && static_cast<unsigned char>(head[head.size() - 1 - back]) >= 0xC0)
      head.remove_suffix(back + 1);
  }
  std::string out(head);
  // Validity is judged once for the whole excerpt: a single bad sequence turns every non-ASCII
  // byte into "?". Line feeds are masked too, so the excerpt stays on one line.
  const bool valid = fondamenta::testo::eUtf8Valido(out);
  for (auto& c : out) {
    const auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 && b != '\t') || b == 0x7F || (!valid && b >= 0x80)) c = '?';
  }
  return cut ? out + "\u2026" : out;
}

std::optional<BoundedLineReader> BoundedLineReader::open(const std::filesystem::path& path, std::size_t maxLine) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  return BoundedLineReader(fd, path, maxLine);
}

BoundedLineReader::BoundedLineReader(int fd, std::filesystem::path path, std::size_t maxLine)
    : fd_(fd), path_(std::move(path)), maxLine_(maxLine) {}

// The source is left with -1, so only one destructor closes the descriptor. Positions are offsets,
// not pointers, and stay right after the buffer moves.
BoundedLineReader::BoundedLineReader(BoundedLineReader&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)),
      path_(std::move(o.path_)),
      maxLine_(o.maxLine_),
      buffer_(std::move(o.buffer_)),
      start_(o.start_),
      scanned_(o.scanned_),
      line_(o.line_),
      moved_(o.moved_),
      eof_(o.eof_),
      refusedStart_(std::move(o.refusedStart_)) {}

BoundedLineReader::~BoundedLineReader() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string_view> BoundedLineReader::next() {
  for (;;) {
    const std::string_view rest = std::string_view(buffer_).substr(start_);
    // The line feed is not counted in the length: with maxLine_ 5, a feed at offset 5 ends a legal
    // line, and one at offset 6 falls through to the refusal below.
    if (const auto lf = rest.find('\n', scanned_); lf != std::string_view::npos && lf <= maxLine_) {
      start_ += lf + 1;
      scanned_ = 0;
      ++line_;
      return rest.substr(0, lf);
    }
    if (rest.size() > maxLine_) {
      ++line_;
      refusedStart_ = std::string(rest.substr(0, 256));
      throw OversizedFileError(path_, maxLine_, line_);
    }
    // Remembers what was searched, so the next pass looks only at new bytes instead of rescanning
    // a long line after every chunk.
    scanned_ = rest.size();
    if (eof_) {
      // Data ending in a line feed yields no extra empty line; a last line without one is still
      // handed out.
      if (rest.empty()) return std::nullopt;
      start_ = buffer_.size();
      scanned_ = 0;
      ++line_;
      return rest;
    }
    // Only the unfinished line moves, once per chunk read.
    if (start_ > 0) {
      moved_ += buffer_.size() - start_;
      buffer_.erase(0, start_);
      start_ = 0;
    }
    const auto had = buffer_.size();
    buffer_.resize(had + chunkSize);
    const auto n = readSome(fd_, buffer_.data() + had, chunkSize);
    // Shrinks back to the bytes really read, so the zero filler from the resize is never taken for
    // file content.
    buffer_.resize(had + static_cast<std::size_t>(n > 0 ? n : 0));
    if (n <= 0) eof_ = true;
  }
}

}  // namespace sonetrakit
