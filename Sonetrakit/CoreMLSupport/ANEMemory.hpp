#pragma once
// Array plumbing shared by every model runner of the package: storage of our
// own, aligned to 64 bytes with rows padded to 16 elements; per-runner pools of
// named arrays; zero-copy views; and small array helpers.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "Piattaforma/MLCore/DomainError.hpp"
#include "Piattaforma/MLCore/MultiArray.hpp"

namespace sonetrakit {

using piattaforma::mlcore::DataType;
using piattaforma::mlcore::MultiArray;
using Shape = std::vector<std::int64_t>;

class ANEMemoryError : public piattaforma::mlcore::DomainError {
 public:
  enum Case { allocationFailed, invalidShape, unsupportedDataType, invalidArrayBounds };
  explicit ANEMemoryError(Case c);
  Case errorCase() const { return static_cast<Case>(code()); }
};

struct ANEMemoryUtils {
  static constexpr std::size_t alignment = 64;
  static constexpr std::int64_t tileSize = 16;

  // Zero-cleared on request; padding is zero only then.
  static std::shared_ptr<MultiArray> createAlignedArray(const Shape& shape, DataType type, bool zeroClear);
  static Shape alignedStrides(const Shape& shape);
  // 2 for halves, 8 for doubles, 4 otherwise.
  static std::size_t elementSize(DataType type);
  // A view over `source`'s storage from element `offset`; `strides` empty: aligned.
  static std::shared_ptr<MultiArray> makeZeroCopyView(const std::shared_ptr<MultiArray>& source, std::int64_t offset,
                                                      const Shape& shape, const Shape& strides = {});
  static std::shared_ptr<MultiArray> convertToFloat16(const MultiArray& array);
  static void copyArray(const MultiArray& source, MultiArray& destination);
};

class ANEMemoryOptimizer {
 public:
  static constexpr std::size_t alignment = ANEMemoryUtils::alignment;
  static constexpr std::int64_t tileSize = ANEMemoryUtils::tileSize;

  std::shared_ptr<MultiArray> getPooledBuffer(const std::string& name, const Shape& shape, DataType type);
  void preallocateBuffer(const std::string& name, const Shape& shape, DataType type);
  void clearBufferPool();
  // Zero-filled; any failure is an ANEMemoryError.
  static std::shared_ptr<MultiArray> createAlignedArray(const Shape& shape, DataType type);
  // Into a Float32 array at `offset`, as much as fits; zero-pads the rest on request.
  void copyFloats(std::span<const float> source, MultiArray& destination, std::int64_t offset, bool zeroPad) const;
  std::shared_ptr<MultiArray> makeZeroCopyView(const std::shared_ptr<MultiArray>& source, const Shape& shape,
                                               std::int64_t offset) const;

 private:
  std::mutex bufferLock_;
  std::map<std::string, std::shared_ptr<MultiArray>> bufferPool_;
};

// Every element set to `value` (block clear or fill when the storage is contiguous).
void fill(MultiArray& array, double value);
// This array's elements overwritten with the source's, element for element.
void copyContents(MultiArray& array, const MultiArray& source);
// Reads the first and the last element (brings the storage in); nothing on an empty array.
void touchEnds(const MultiArray& array);

}  // namespace sonetrakit
