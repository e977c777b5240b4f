#pragma once
// A word bigram language model read from an ARPA back-off file: unigrams and
// bigrams with natural-log probabilities and back-off weights; higher orders
// are read past. Immutable once loaded; any thread may score against it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Fondamenta/Errore.hpp"

namespace sonetrakit {

class ARPAError : public fondamenta::Errore {
 public:
  enum class Kind { cannotOpen };
  static ARPAError cannotOpen(std::string path);
  Kind kind() const { return Kind::cannotOpen; }
  const std::string& path() const { return path_; }

 private:
  explicit ARPAError(std::string path);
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

  // Keys are canonical (NFC) texts, so canonically equivalent words meet.
  std::unordered_map<std::string, Entry> unigrams;
  std::unordered_map<std::string, std::unordered_map<std::string, Entry>> bigrams;

  // Malformed lines are logged and skipped; only an unopenable file throws.
  static ARPALanguageModel load(const std::filesystem::path& url);

  float score(std::string_view word, std::optional<std::string_view> prevWord) const;
};

}  // namespace sonetrakit
