/*
 * Lends spare arrays and takes them back, with one mutex guarding the map from shape and data type
 * to a list of spares. getArray pops from a list and allocates only when it finds none there,
 * while returnArray and prewarm fill the lists under limits derived from maxCacheSize_.
 */
#include "Sonetrakit/CoreMLSupport/MLArrayCache.hpp"

#include <algorithm>

namespace sonetrakit {

MLArrayCache& MLArrayCache::shared() {
  static MLArrayCache c;
  return c;
}

std::shared_ptr<MultiArray> MLArrayCache::getArray(const Shape& shape, DataType dataType) {
  {
    std::lock_guard l(m_);
    auto it = cache_.find({shape, dataType});
    if (it != cache_.end() && !it->second.empty()) {
      auto a = std::move(it->second.back());
      // The key stays in the map even when its list runs empty, so it still counts in keyCount and
      // in the shares returnArray works out.
      it->second.pop_back();
      return a;
    }
  }
  return ANEMemoryUtils::createAlignedArray(shape, dataType, true);
}

void MLArrayCache::returnArray(std::shared_ptr<MultiArray> array) {
  if (!array) return;
  std::lock_guard l(m_);
  CacheKey k{array->shape(), array->dataType()};
  std::size_t chiavi = cache_.size();
  // The budget is split evenly over the keys present before this one is added: with 100 and 3
  // keys, a list may grow to 33. A list already past a shrunken share is not trimmed.
  int limite = chiavi <= 1                                        ? maxCacheSize_
               : chiavi > static_cast<std::size_t>(maxCacheSize_) ? 0
                                                                  : maxCacheSize_ / static_cast<int>(chiavi);
  auto& lista = cache_[k];
  if (static_cast<int>(lista.size()) < limite) lista.push_back(std::move(array));
}

void MLArrayCache::prewarm(const std::vector<std::pair<Shape, DataType>>& pairs) {
  std::size_t n = pairs.size();
  int perCoppia = n == 1                                        ? 5
                  : n > static_cast<std::size_t>(maxCacheSize_) ? 0
                                                                : std::min(5, maxCacheSize_ / static_cast<int>(n));
  std::lock_guard l(m_);
  for (const auto& [shape, tipo] : pairs) {
    CacheKey k{shape, tipo};
    if (perCoppia == 0) {
      cache_[k] = {};
      continue;
    }
    // Built aside so that a failure halfway leaves the old list whole; on success the new list
    // replaces the old one.
    std::vector<std::shared_ptr<MultiArray>> fatti;
    try {
      for (int i = 0; i < perCoppia; ++i) fatti.push_back(ANEMemoryUtils::createAlignedArray(shape, tipo, true));
    } catch (...) {
      continue;  // this pair's key stays as it was
    }
    cache_[k] = std::move(fatti);
  }
}

void MLArrayCache::clear() {
  decltype(cache_) via;  // freed outside the lock
  // Locals are destroyed in reverse order, so the lock is released before via frees the arrays.
  std::lock_guard l(m_);
  via.swap(cache_);
}

std::optional<std::size_t> MLArrayCache::cachedCount(const Shape& shape, DataType dataType) const {
  std::lock_guard l(m_);
  auto it = cache_.find({shape, dataType});
  if (it == cache_.end()) return std::nullopt;
  return it->second.size();
}

std::size_t MLArrayCache::keyCount() const {
  std::lock_guard l(m_);
  return cache_.size();
}

}  // namespace sonetrakit
