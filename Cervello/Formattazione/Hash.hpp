/*
 * Folds the hashes of several fields into one running value, so equal objects must add the same
 * fields in the same order.
 */
#pragma once
// Combining hashes of fields (for values used as set members and keys).
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace cervello {

class Hash {
 public:
  template <class T>
  void aggiungi(const T& v) {
    mescola(std::hash<T>{}(v));
  }
  void aggiungi(std::string_view v) { mescola(std::hash<std::string_view>{}(v)); }
  void aggiungi(const std::string& v) { aggiungi(std::string_view(v)); }
  template <class T>
  void aggiungi(const std::optional<T>& v) {
    // Presence is mixed in first, so an empty optional and one holding a zero value take different
    // paths.
    mescola(v.has_value() ? 1u : 2u);
    if (v) aggiungi(*v);
  }
  std::size_t valore() const { return h_; }

 private:
  void mescola(std::size_t x) { h_ ^= x + 0x9e3779b97f4a7c15ULL + (h_ << 6) + (h_ >> 2); }
  std::size_t h_ = 0;
};

}  // namespace cervello
