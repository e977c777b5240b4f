#pragma once
// Bounded reads of the files a model folder holds beside its models: vocabularies,
// token tables, configuration JSON, language models. Each is small in any real
// folder, so one that is not (a damaged download, a hostile hub) is refused with
// a clear error instead of being held in memory or copied into the log whole.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Fondamenta/Errore.hpp"

namespace sonetrakit {

// Side files read whole are refused past this size.
inline constexpr std::size_t kMaxSideFileBytes = 32u << 20;

// A side file larger than its bound, or with a line longer than its line bound.
class OversizedFileError : public fondamenta::Errore {
 public:
  OversizedFileError(std::filesystem::path path, std::size_t limit, std::size_t line = 0);
  const std::filesystem::path& path() const { return path_; }
  std::size_t limit() const { return limit_; }
  std::size_t line() const { return line_; }  // 0: the file as a whole

 private:
  std::filesystem::path path_;
  std::size_t limit_;
  std::size_t line_;
};

// The file's bytes; nullopt when it cannot be opened or read (each caller keeps
// its own error for that); OversizedFileError past `limit` bytes, found before
// anything past the limit is read.
std::optional<std::string> readBoundedFile(const std::filesystem::path& path, std::size_t limit = kMaxSideFileBytes);

// At most `limit` bytes of `text` for a log line, cut on a character boundary,
// control characters other than tab and invalid bytes shown as "?", and "…" when cut.
std::string logExcerpt(std::string_view text, std::size_t limit = 200);

// Lines of a file read in fixed chunks and handed out by offset into one buffer:
// the bytes left of a line are moved once per chunk, never once per line, so the
// work is linear in the file whatever its lines. A line longer than `maxLine`
// bytes throws OversizedFileError (refusedStart then gives its first bytes for
// the caller's log); the buffer never holds more than `maxLine` plus one chunk.
class BoundedLineReader {
 public:
  static constexpr std::size_t chunkSize = 65536;

  static std::optional<BoundedLineReader> open(const std::filesystem::path& path, std::size_t maxLine);
  BoundedLineReader(BoundedLineReader&& other) noexcept;
  BoundedLineReader& operator=(BoundedLineReader&&) = delete;
  BoundedLineReader(const BoundedLineReader&) = delete;
  ~BoundedLineReader();

  // The next line without its line feed, valid until the next call; nullopt at
  // the end of the data (a read error ends it too: what was read stays).
  std::optional<std::string_view> next();
  // The 1-based number of the line `next` gave last.
  std::size_t lineNumber() const { return line_; }
  // The start of the line `next` refused as too long, for the caller's log.
  std::string_view refusedStart() const { return refusedStart_; }
  // Bytes moved inside the buffer so far: the measure of the reader's own work.
  std::size_t bytesMoved() const { return moved_; }

 private:
  BoundedLineReader(int fd, std::filesystem::path path, std::size_t maxLine);
  int fd_;
  std::filesystem::path path_;
  std::size_t maxLine_;
  std::string buffer_;
  std::size_t start_ = 0;    // first byte of the line being read
  std::size_t scanned_ = 0;  // bytes from start_ already known to hold no line feed
  std::size_t line_ = 0;
  std::size_t moved_ = 0;
  bool eof_ = false;
  std::string refusedStart_;
};

}  // namespace sonetrakit
