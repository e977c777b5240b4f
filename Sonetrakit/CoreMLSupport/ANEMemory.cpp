/*
 * Allocates aligned, row-padded arrays and makes views, copies and fills that respect their
 * strides. ANEMemoryUtils does the stateless work: alignedStrides fixes the layout, and allocation
 * and views build on it. ANEMemoryOptimizer adds a pool of named buffers behind one lock and turns
 * foreign exceptions into ANEMemoryError. Sizes and offsets count elements until elementSize
 * converts them to bytes, and padding makes the storage larger than the element count.
 */
#include "Sonetrakit/CoreMLSupport/ANEMemory.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Piattaforma/Calcolo/Mezza.hpp"

namespace sonetrakit {

namespace {

const char* testoErroreMemoria(ANEMemoryError::Case c) {
  switch (c) {
    case ANEMemoryError::allocationFailed: return "Failed to allocate ANE-aligned memory.";
    case ANEMemoryError::invalidShape: return "Invalid shape for ANE-aligned array.";
    case ANEMemoryError::unsupportedDataType: return "Unsupported MLMultiArray data type for ANE memory operation.";
    case ANEMemoryError::invalidArrayBounds: return "Array bounds exceeded for zero-copy view.";
  }
  // Reached only for a value outside the listed cases. Without a default label, a compiler that
  // checks enum switches can point out a newly added case.
  return "";
}

// Counts elements including row padding, assuming the first dimension has the widest stride. Shape
// {2, 3, 10} with strides {48, 16, 1} spans 96 elements, although only 60 carry data.
std::int64_t estensioneMemoria(const Shape& shape, const Shape& strides) {
  return shape.empty() ? 0 : strides[0] * shape[0];
}

// Bytes the storage of `a` spans as the array reports it: its outer extent.
std::size_t byteDellaMemoria(const MultiArray& a) {
  return static_cast<std::size_t>(estensioneMemoria(a.shape(), a.strides())) *
         ANEMemoryUtils::elementSize(a.dataType());
}

}  // namespace

ANEMemoryError::ANEMemoryError(Case c) : DomainError("ANEMemoryUtils.ANEMemoryError", c, testoErroreMemoria(c)) {}

std::size_t ANEMemoryUtils::elementSize(DataType type) {
  switch (type) {
    case DataType::Float16: return 2;
    case DataType::Float64: return 8;
    default: return 4;
  }
}

// Pads only the rows. With a tileSize of 16, {2, 3, 10} gets strides {48, 16, 1}: 10 rounds up to
// 16, then 16 * 3 = 48. A one-dimensional shape keeps stride 1 without padding.
Shape ANEMemoryUtils::alignedStrides(const Shape& shape) {
  std::size_t n = shape.size();
  Shape s(n, 1);
  if (n >= 2) {
    s[n - 2] = (shape[n - 1] + tileSize - 1) / tileSize * tileSize;
    for (std::size_t k = n - 2; k-- > 0;) s[k] = s[k + 1] * shape[k + 1];
  }
  return s;
}

std::shared_ptr<MultiArray> ANEMemoryUtils::createAlignedArray(const Shape& shape, DataType type, bool zeroClear) {
  Shape strides = alignedStrides(shape);
  std::size_t byte = static_cast<std::size_t>(estensioneMemoria(shape, strides)) * elementSize(type);
  // std::aligned_alloc wants a size that is a multiple of the alignment, and a size of 0 may
  // return null, which would look like a failure. An empty array therefore still gets one
  // alignment unit.
  std::size_t dimensione = byte == 0 ? alignment : (byte + alignment - 1) / alignment * alignment;
  void* p = std::aligned_alloc(alignment, dimensione);
  if (!p) throw ANEMemoryError(ANEMemoryError::allocationFailed);
  if (zeroClear) std::memset(p, 0, dimensione);
  // Until wrap has succeeded the block belongs to this function, so an exception must free it
  // here; afterwards the deleter does.
  try {
    return MultiArray::wrap(p, shape, type, strides, [](void* q) { std::free(q); });
  } catch (...) {
    std::free(p);
    throw;
  }
}

std::shared_ptr<MultiArray> ANEMemoryUtils::makeZeroCopyView(const std::shared_ptr<MultiArray>& source,
                                                             std::int64_t offset, const Shape& shape,
                                                             const Shape& strides) {
  // The default strides are the padded ones, so the source must be laid out the same way for rows
  // to line up. Pass explicit strides for a tightly packed source.
  Shape s = strides.empty() ? alignedStrides(shape) : strides;
  std::size_t e = elementSize(source->dataType());
  // Has to precede the extent calculation, which reads strides[0] whenever the shape is not empty.
  if (s.size() != shape.size()) throw ANEMemoryError(ANEMemoryError::invalidShape);
  auto vista = static_cast<std::size_t>(estensioneMemoria(shape, s)) * e;
  if (offset < 0 || static_cast<std::size_t>(offset) * e + vista > byteDellaMemoria(*source))
    throw ANEMemoryError(ANEMemoryError::invalidShape);
  // The view holds its source: a view never frees storage, and the source stays.
  return MultiArray::wrap(static_cast<char*>(source->data()) + offset * e, shape, source->dataType(), s,
                          [tieni = source](void*) {});
}

std::shared_ptr<MultiArray> ANEMemoryUtils::convertToFloat16(const MultiArray& array) {
  if (array.dataType() != DataType::Float32) throw ANEMemoryError(ANEMemoryError::unsupportedDataType);
  // Clearing is skipped because the copy overwrites each element; the row padding stays
  // indeterminate.
  auto r = createAlignedArray(array.shape(), DataType::Float16, false);
  // Element for element through both layouts (the result's rows may be padded).
  piattaforma::mlcore::copyElements(array, *r);
  return r;
}

void ANEMemoryUtils::copyArray(const MultiArray& source, MultiArray& destination) {
  const auto& shape = source.shape();
  std::size_t n = shape.size();
  if (n == 0) return;
  // A shape mismatch leaves the destination unchanged without an error, so callers that need the
  // copy must compare shapes themselves.
  if (shape != destination.shape()) return;
  // The memcpy paths below need equal types and rows without gaps between elements; everything
  // else is copied element by element.
  if (source.dataType() != destination.dataType() || source.strides().back() != 1 ||
      destination.strides().back() != 1) {
    piattaforma::mlcore::copyElements(source, destination);
    return;
  }
  std::size_t e = elementSize(source.dataType());
  auto* da = static_cast<const char*>(source.data());
  auto* a = static_cast<char*>(destination.data());
  // Equal layouts allow a single block copy, which carries the row padding along.
  if (source.strides() == destination.strides()) {
    std::memcpy(a, da, byteDellaMemoria(source));
    return;
  }
  if (n == 1) {
    std::memcpy(a, da, static_cast<std::size_t>(shape[0]) * e);
    return;
  }
  std::size_t riga = static_cast<std::size_t>(shape[n - 1]) * e;
  Shape indice(n - 1, 0);
  std::int64_t righe = 1;
  for (std::size_t k = 0; k + 1 < n; ++k) righe *= shape[k];
  for (std::int64_t r = 0; r < righe; ++r) {
    // Each side uses its own strides. For row (1, 2) of {2, 3, 10}, strides {48, 16, 1} start at
    // element 80 and packed strides {30, 10, 1} at element 50.
    std::int64_t os = 0, od = 0;
    for (std::size_t k = 0; k + 1 < n; ++k) {
      os += indice[k] * source.strides()[k];
      od += indice[k] * destination.strides()[k];
    }
    std::memcpy(a + od * static_cast<std::int64_t>(e), da + os * static_cast<std::int64_t>(e), riga);
    // Advances the index like an odometer, last outer dimension first: (0, 2) resets to 0 and
    // carries into (1, 0).
    for (std::size_t k = n - 1; k-- > 0;) {
      if (++indice[k] < shape[k]) break;
      indice[k] = 0;
    }
  }
}

std::shared_ptr<MultiArray> ANEMemoryOptimizer::createAlignedArray(const Shape& shape, DataType type) {
  try {
    return ANEMemoryUtils::createAlignedArray(shape, type, true);
  } catch (const ANEMemoryError&) {
    // Keeps the specific case; without this handler the one below would report every failure as
    // allocationFailed.
    throw;
  } catch (...) {
    throw ANEMemoryError(ANEMemoryError::allocationFailed);
  }
}

std::shared_ptr<MultiArray> ANEMemoryOptimizer::getPooledBuffer(const std::string& name, const Shape& shape,
                                                                DataType type) {
  std::lock_guard l(bufferLock_);
  auto it = bufferPool_.find(name);
  // A hit returns the shared buffer with whatever its last user left in it; only a new one starts
  // zeroed. Holders of the same name write to the same memory.
  if (it != bufferPool_.end() && it->second->shape() == shape && it->second->dataType() == type) return it->second;
  auto a = createAlignedArray(shape, type);
  bufferPool_[name] = a;
  return a;
}

void ANEMemoryOptimizer::preallocateBuffer(const std::string& name, const Shape& shape, DataType type) {
  std::lock_guard l(bufferLock_);
  // Allocates before touching the pool, so a failure keeps the old entry. A matching buffer is
  // replaced too, unlike in getPooledBuffer.
  auto a = createAlignedArray(shape, type);
  bufferPool_[name] = std::move(a);
}

void ANEMemoryOptimizer::clearBufferPool() {
  std::lock_guard l(bufferLock_);
  // Drops only the pool's references; buffers still held by callers live on.
  bufferPool_.clear();
}

void ANEMemoryOptimizer::copyFloats(std::span<const float> source, MultiArray& destination, std::int64_t offset,
                                    bool zeroPad) const {
  if (destination.dataType() != DataType::Float32) return;
  std::int64_t totale = destination.count();
  std::int64_t spazio = std::max<std::int64_t>(0, totale - offset);
  // Excess input is dropped: with 10 elements and offset 4, a source of 8 gives n = 6. A source of
  // 3 fills 4 to 6, and zeroPad then clears 7 to 9.
  std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(source.size()), spazio);
  auto* d = static_cast<float*>(destination.data());
  if (n > 0) std::memcpy(d + offset, source.data(), static_cast<std::size_t>(n) * sizeof(float));
  if (zeroPad && offset + n < totale) std::fill(d + std::max<std::int64_t>(0, offset + n), d + totale, 0.0f);
}

std::shared_ptr<MultiArray> ANEMemoryOptimizer::makeZeroCopyView(const std::shared_ptr<MultiArray>& source,
                                                                 const Shape& shape, std::int64_t offset) const {
  Shape s = ANEMemoryUtils::alignedStrides(shape);
  // Compares in elements, since source and view share one data type. With a tileSize of 16, a {2,
  // 10} view needs 32 elements, so a packed source of 20 is refused.
  if (offset < 0 || offset + estensioneMemoria(shape, s) > estensioneMemoria(source->shape(), source->strides()))
    throw ANEMemoryError(ANEMemoryError::invalidArrayBounds);
  std::size_t e = ANEMemoryUtils::elementSize(source->dataType());
  return MultiArray::wrap(static_cast<char*>(source->data()) + offset * static_cast<std::int64_t>(e), shape,
                          source->dataType(), s, [tieni = source](void*) {});
}

void fill(MultiArray& array, double value) {
  std::size_t e = ANEMemoryUtils::elementSize(array.dataType());
  std::size_t n = static_cast<std::size_t>(array.count());
  bool contiguo = array.storageBytes() == n * e;
  if (contiguo && value == 0) {
    std::memset(array.data(), 0, n * e);
    return;
  }
  // Float16 is left to setLinear, as there is no native type here to fill with. For Int32 the cast
  // truncates, so 2.9 is stored as 2.
  if (contiguo && array.dataType() != DataType::Float16) {
    switch (array.dataType()) {
      case DataType::Int32:
        std::fill_n(static_cast<std::int32_t*>(array.data()), n, static_cast<std::int32_t>(value));
        return;
      case DataType::Float64: std::fill_n(static_cast<double*>(array.data()), n, value); return;
      default: std::fill_n(static_cast<float*>(array.data()), n, static_cast<float>(value)); return;
    }
  }
  for (std::int64_t i = 0; i < array.count(); ++i) array.setLinear(i, value);
}

void copyContents(MultiArray& array, const MultiArray& source) {
  std::size_t e = ANEMemoryUtils::elementSize(array.dataType());
  if (array.dataType() == source.dataType() && array.shape() == source.shape() && array.strides() == source.strides() &&
      array.storageBytes() == static_cast<std::size_t>(array.count()) * e) {
    std::memcpy(array.data(), source.data(), static_cast<std::size_t>(array.count()) * e);
    return;
  }
  // A smaller source gives what it has; the rest stays.
  std::int64_t n = std::min(array.count(), source.count());
  for (std::int64_t i = 0; i < n; ++i) array.setLinear(i, source[i]);
}

void touchEnds(const MultiArray& array) {
  if (array.count() == 0) return;
  // The volatile targets keep the compiler from dropping two reads whose values are not used.
  volatile double primo = array[0];
  volatile double ultimo = array[array.count() - 1];
  (void)primo;
  (void)ultimo;
}

}  // namespace sonetrakit
