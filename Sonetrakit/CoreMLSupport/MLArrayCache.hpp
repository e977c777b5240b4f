#pragma once
// A process-wide cache of spare aligned arrays keyed by shape and data type.
// Its operations are serialised: an array handed out is no longer cached, so
// two callers never receive the same one.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "Sonetrakit/CoreMLSupport/ANEMemory.hpp"

namespace sonetrakit {

class MLArrayCache {
 public:
  struct CacheKey {
    Shape shape;
    DataType dataType;
    auto operator<=>(const CacheKey&) const = default;
  };

  static MLArrayCache& shared();
  explicit MLArrayCache(int maxCacheSize = 100) : maxCacheSize_(maxCacheSize) {}

  // A cached array as its last user left it, else a new zeroed aligned one.
  std::shared_ptr<MultiArray> getArray(const Shape& shape, DataType dataType);
  // Kept while its key is under its share of the budget, else dropped.
  void returnArray(std::shared_ptr<MultiArray> array);
  // Fills the cache for these pairs; failures are skipped pair by pair.
  void prewarm(const std::vector<std::pair<Shape, DataType>>& pairs);
  // Drops every cached array.
  void clear();

  // What the cache holds under a key (nothing when the key is absent).
  std::optional<std::size_t> cachedCount(const Shape& shape, DataType dataType) const;
  std::size_t keyCount() const;

 private:
  mutable std::mutex m_;
  int maxCacheSize_;
  std::map<CacheKey, std::vector<std::shared_ptr<MultiArray>>> cache_;
};

}  // namespace sonetrakit
