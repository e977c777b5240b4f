#pragma once
// A word bigram language model read from an ARPA back-off file: unigrams and
// bigrams with natural-log probabilities and back-off weights; higher orders
// are read past. Immutable once loaded; any thread may score against it.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Fondamenta/Errore.hpp"

namespace sonetrakit {

class ARPAError : public fondamenta::Errore {
 public:
  enum class Kind { cannotOpen, lineTooLong };
  static ARPAError cannotOpen(std::string path);
  // A line past ARPALanguageModel::maxLineBytes: no real model has one.
  static ARPAError lineTooLong(std::string path, std::size_t line, std::size_t limit);
  Kind kind() const { return kind_; }
  const std::string& path() const { return path_; }

 private:
  ARPAError(Kind kind, std::string path, std::string description);
  Kind kind_;
  std::string path_;
};

struct ARPALanguageModel {
  struct Entry {
    float logProb = 0;
    float backoff = 0;
    bool operator==(const Entry&) const = default;
  };

  // ln 10 in single precision, made once.
  static float ln10();
  static constexpr float unknownLogProb = -23.026f;
  // The longest line read; a longer one refuses the file (lineTooLong).
  static constexpr std::size_t maxLineBytes = 1u << 20;

  // Keys are canonical (NFC) texts, so canonically equivalent words meet.
  std::unordered_map<std::string, Entry> unigrams;
  std::unordered_map<std::string, std::unordered_map<std::string, Entry>> bigrams;

  // Malformed lines are logged (shortened) and skipped; an unopenable file or an
  // overlong line throws.
  static ARPALanguageModel load(const std::filesystem::path& url);

  float score(std::string_view word, std::optional<std::string_view> prevWord) const;
};

}  // namespace sonetrakit
