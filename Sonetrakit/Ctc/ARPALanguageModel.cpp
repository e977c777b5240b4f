#include "Sonetrakit/Ctc/ARPALanguageModel.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include "Fondamenta/Testo/Numeri.hpp"
#include "Fondamenta/Testo/Pieghe.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Fondamenta/Testo/Utf8.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"

namespace sonetrakit {

namespace {

const AppLogger& arpaLogger() {
  static const AppLogger logger("ARPALanguageModel");
  return logger;
}

// Lines of a file read in 64 KB chunks, so a large model is never held whole.
// A line that is not UTF-8 ends the data, as does the end of the file.
class ARPALineReader {
 public:
  static constexpr std::size_t chunkSize = 65536;

  explicit ARPALineReader(int fd) : fd_(fd) {}
  ARPALineReader(const ARPALineReader&) = delete;
  ARPALineReader& operator=(const ARPALineReader&) = delete;
  ~ARPALineReader() { ::close(fd_); }

  static std::optional<ARPALineReader> open(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    return std::optional<ARPALineReader>(std::in_place, fd);
  }

  std::optional<std::string> readLine() {
    for (;;) {
      if (const auto lf = buffer_.find('\n', scanned_); lf != std::string::npos) {
        std::string line = buffer_.substr(0, lf);
        buffer_.erase(0, lf + 1);
        scanned_ = 0;
        return finish(line);
      }
      scanned_ = buffer_.size();
      if (eof_) {
        if (buffer_.empty()) return std::nullopt;
        std::string line = std::move(buffer_);
        buffer_.clear();
        scanned_ = 0;
        return finish(line);
      }
      char chunk[chunkSize];
      ssize_t n;
      do n = ::read(fd_, chunk, sizeof chunk);
      while (n < 0 && errno == EINTR);
      // A read error ends the data like the end of the file: what was read stays.
      if (n <= 0) eof_ = true;
      else buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

 private:
  static std::optional<std::string> finish(const std::string& line) {
    if (!fondamenta::testo::eUtf8Valido(line)) return std::nullopt;
    return std::string(fondamenta::testo::rifila(line));
  }

  int fd_;
  std::string buffer_;
  std::size_t scanned_ = 0;
  bool eof_ = false;
};

std::vector<std::string_view> tabFields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const auto tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

float backoffField(const std::vector<std::string_view>& fields, std::size_t index) {
  if (fields.size() <= index) return 0;
  const auto v = fondamenta::testo::leggiFloatC(fields[index]);
  return v ? *v * ARPALanguageModel::ln10() : 0.0f;
}

}  // namespace

ARPAError::ARPAError(std::string path) : fondamenta::Errore("Cannot open ARPA file: " + path), path_(std::move(path)) {}

ARPAError ARPAError::cannotOpen(std::string path) { return ARPAError(std::move(path)); }

float ARPALanguageModel::ln10() {
  static std::once_flag once;
  static float value;
  std::call_once(once, [] { value = 2.3025851f; });
  return value;
}

ARPALanguageModel ARPALanguageModel::load(const std::filesystem::path& url) {
  using fondamenta::testo::chiaveNFC;
  auto reader = ARPALineReader::open(url);
  if (!reader) throw ARPAError::cannotOpen(url.string());
  ARPALanguageModel model;
  std::string section;
  while (auto line = reader->readLine()) {
    const std::string_view l = *line;
    if (l.empty() || l.starts_with("\\data\\")) continue;
    if (l == "\\end\\") break;
    if (l.front() == '\\') {
      section = l;
      continue;
    }
    if (l.starts_with("ngram ")) continue;
    const auto fields = tabFields(l);
    const auto value = fondamenta::testo::leggiFloatC(fields[0]);
    if (!value) {
      arpaLogger().warning("Skipping malformed ARPA line: " + *line);
      continue;
    }
    const float logProb = *value * ln10();
    if (section == "\\1-grams:" && fields.size() >= 2) {
      model.unigrams[chiaveNFC(fields[1])] = Entry{logProb, backoffField(fields, 2)};
    } else if (section == "\\2-grams:" && fields.size() >= 3) {
      model.bigrams[chiaveNFC(fields[1])][chiaveNFC(fields[2])] = Entry{logProb, backoffField(fields, 3)};
    }
  }
  return model;
}

float ARPALanguageModel::score(std::string_view word, std::optional<std::string_view> prevWord) const {
  using fondamenta::testo::chiaveNFC;
  const std::string key = chiaveNFC(word);
  float backoffTerm = 0;
  if (prevWord) {
    const std::string prev = chiaveNFC(*prevWord);
    if (const auto b = bigrams.find(prev); b != bigrams.end()) {
      if (const auto e = b->second.find(key); e != b->second.end()) return e->second.logProb;
    }
    if (const auto u = unigrams.find(prev); u != unigrams.end()) backoffTerm = u->second.backoff;
  }
  const auto u = unigrams.find(key);
  return backoffTerm + (u != unigrams.end() ? u->second.logProb : unknownLogProb);
}

}  // namespace sonetrakit
