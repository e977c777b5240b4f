#pragma once
// Multi-dimensional arrays in the shape the package's models take: a data type
// with Core ML's raw codes, a shape, strides in elements and storage that is
// either owned (make) or the caller's (wrap, with an optional deallocator).
// Held by shared_ptr: identity is the pointer.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace piattaforma::mlcore {

enum class DataType : int {
  Float16 = 65552,
  Float32 = 65568,
  Float64 = 65600,
  Int32 = 131104,
};

std::size_t elementSize(DataType t);
// "Float32", … ; the raw code for an unknown value.
std::string dataTypeName(DataType t);
// "[1, 4]": a shape as error texts show it.
std::string shapeText(const std::vector<std::int64_t>& shape);
// Contiguous row-major strides of a shape.
std::vector<std::int64_t> contiguousStrides(const std::vector<std::int64_t>& shape);

class MultiArray {
 public:
  using Deallocator = std::function<void(void*)>;

  // A contiguous zeroed array; throws DomainError on a negative dimension.
  static std::shared_ptr<MultiArray> make(std::vector<std::int64_t> shape, DataType type);
  // A view over caller memory with the given strides (in elements; empty for
  // contiguous). `deallocator`, when given, runs with `data` when the array goes.
  static std::shared_ptr<MultiArray> wrap(void* data, std::vector<std::int64_t> shape, DataType type,
                                          std::vector<std::int64_t> strides = {}, Deallocator deallocator = {});

  ~MultiArray();
  MultiArray(const MultiArray&) = delete;
  MultiArray& operator=(const MultiArray&) = delete;

  void* data() const { return data_; }
  const std::vector<std::int64_t>& shape() const { return shape_; }
  const std::vector<std::int64_t>& strides() const { return strides_; }
  DataType dataType() const { return type_; }
  // Logical elements (padding excluded).
  std::int64_t count() const { return count_; }
  // True when the strides are the contiguous ones (no padding).
  bool isContiguous() const;
  // Bytes the storage spans, padding included.
  std::size_t storageBytes() const;

  // Element offset of a logical index; throws DomainError when out of range.
  std::int64_t offsetOf(const std::vector<std::int64_t>& index) const;
  // Offset of the linear (row-major logical) index.
  std::int64_t offsetOfLinear(std::int64_t linear) const;

  double get(const std::vector<std::int64_t>& index) const;
  void set(const std::vector<std::int64_t>& index, double value);
  // The numbered subscript: element `linear` in row-major logical order.
  double operator[](std::int64_t linear) const;
  void setLinear(std::int64_t linear, double value);

  // Element at a storage offset, as a double (halves exactly).
  double atOffset(std::int64_t offset) const;
  void setAtOffset(std::int64_t offset, double value);

 private:
  MultiArray(void* data, std::vector<std::int64_t> shape, DataType type, std::vector<std::int64_t> strides,
             Deallocator deallocator);
  void* data_;
  std::vector<std::int64_t> shape_;
  std::vector<std::int64_t> strides_;
  DataType type_;
  std::int64_t count_;
  Deallocator deallocator_;
};

// Storage offsets of an array's logical elements in row-major order, one at a time.
class OffsetCursor {
 public:
  explicit OffsetCursor(const MultiArray& a) : shape_(a.shape()), strides_(a.strides()), index_(shape_.size(), 0) {}
  std::int64_t offset() const { return offset_; }
  void advance() {
    for (std::size_t d = shape_.size(); d-- > 0;) {
      if (++index_[d] < shape_[d]) {
        offset_ += strides_[d];
        return;
      }
      offset_ -= (shape_[d] - 1) * strides_[d];
      index_[d] = 0;
    }
  }

 private:
  const std::vector<std::int64_t>& shape_;
  const std::vector<std::int64_t>& strides_;
  std::vector<std::int64_t> index_;
  std::int64_t offset_ = 0;
};

// Copies every logical element of `from` into `to` through both arrays' strides,
// converting between data types; shapes must have equal element counts.
void copyElements(const MultiArray& from, MultiArray& to);

}  // namespace piattaforma::mlcore
