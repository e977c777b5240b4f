/*
 * Implements strided arrays whose elements are read and written as double, whatever their stored
 * type. Construction settles the element count, strides and type, and the other methods rely on
 * those checks. Access runs in two steps: an index or row-major position becomes an offset counted
 * in elements, then that offset is decoded or encoded according to the data type. Copying takes
 * one block move where both layouts allow it and otherwise walks two cursors.
 */
#include "Piattaforma/MLCore/MultiArray.hpp"

#include <cstdlib>
#include <cstring>

#include "Piattaforma/Calcolo/Mezza.hpp"
#include "Piattaforma/MLCore/DomainError.hpp"

namespace piattaforma::mlcore {

std::size_t elementSize(DataType t) {
  switch (t) {
    case DataType::Float16: return 2;
    case DataType::Float32:
    case DataType::Int32: return 4;
    case DataType::Float64: return 8;
  }
  // Zero marks an unknown raw code; the constructor relies on it to reject such types.
  return 0;
}

std::string dataTypeName(DataType t) {
  switch (t) {
    case DataType::Float16: return "Float16";
    case DataType::Float32: return "Float32";
    case DataType::Float64: return "Float64";
    case DataType::Int32: return "Int32";
  }
  return std::to_string(static_cast<int>(t));
}

std::string shapeText(const std::vector<std::int64_t>& s) {
  std::string t = "[";
  for (std::size_t i = 0; i < s.size(); ++i) t += (i ? ", " : "") + std::to_string(s[i]);
  return t + "]";
}

// Works from the last dimension back, so shape [2, 3, 4] gives [12, 4, 1]. An empty shape gives no
// strides.
std::vector<std::int64_t> contiguousStrides(const std::vector<std::int64_t>& shape) {
  std::vector<std::int64_t> s(shape.size(), 1);
  for (std::size_t i = shape.size(); i-- > 1;) s[i - 1] = s[i] * shape[i];
  return s;
}

namespace {

// An empty shape counts as one element, a scalar, while a zero dimension gives zero. The loop
// carries on after a zero, so a later negative dimension still throws.
std::int64_t elementCount(const std::vector<std::int64_t>& shape) {
  std::int64_t n = 1;
  for (auto d : shape) {
    if (d < 0) throw mlcoreError(featureType, "Invalid multi-array shape: negative dimension");
    n *= d;
  }
  return n;
}

}  // namespace

MultiArray::MultiArray(void* data, std::vector<std::int64_t> shape, DataType type, std::vector<std::int64_t> strides,
                       Deallocator deallocator)
    : data_(data),
      shape_(std::move(shape)),
      strides_(std::move(strides)),
      type_(type),
      count_(elementCount(shape_)),
      deallocator_(std::move(deallocator)) {
  if (elementSize(type_) == 0)
    throw mlcoreError(featureType, "Unsupported multi-array data type " + dataTypeName(type_));
  // Must come before the rank check, which empty strides would otherwise fail for any shape with
  // dimensions.
  if (strides_.empty()) strides_ = contiguousStrides(shape_);
  if (strides_.size() != shape_.size())
    throw mlcoreError(featureType, "Multi-array strides do not match its shape's rank");
}

MultiArray::~MultiArray() {
  // Without a deallocator the memory stays the caller's.
  if (deallocator_) deallocator_(data_);
}

std::shared_ptr<MultiArray> MultiArray::make(std::vector<std::int64_t> shape, DataType type) {
  std::size_t bytes = static_cast<std::size_t>(elementCount(shape)) * elementSize(type);
  // One byte is requested for an empty array because calloc may return null for size zero, which
  // would look like a failed allocation.
  void* p = std::calloc(bytes ? bytes : 1, 1);
  if (!p) throw mlcoreError(generic, "Cannot allocate a multi-array of " + std::to_string(bytes) + " bytes");
  try {
    return std::shared_ptr<MultiArray>(new MultiArray(p, std::move(shape), type, {}, [](void* q) { std::free(q); }));
  } catch (...) {
    std::free(p);
    throw;
  }
}

std::shared_ptr<MultiArray> MultiArray::wrap(void* data, std::vector<std::int64_t> shape, DataType type,
                                             std::vector<std::int64_t> strides, Deallocator deallocator) {
  // If the constructor rejects the arguments, the destructor does not run, so the deallocator is
  // not called and the caller still holds the memory.
  return std::shared_ptr<MultiArray>(
      new MultiArray(data, std::move(shape), type, std::move(strides), std::move(deallocator)));
}

bool MultiArray::isContiguous() const {
  std::int64_t atteso = 1;
  for (std::size_t i = shape_.size(); i-- > 0;) {
    // A dimension of size 1 is never stepped along, so its stride is ignored: shape [1, 4] with
    // strides [7, 1] is contiguous.
    if (shape_[i] != 1 && strides_[i] != atteso) return false;
    atteso *= shape_[i];
  }
  return true;
}

std::size_t MultiArray::storageBytes() const {
  if (count_ == 0) return 0;
  std::int64_t ultimo = 0;
  for (std::size_t i = 0; i < shape_.size(); ++i) ultimo += (shape_[i] - 1) * strides_[i];
  // Padding after the last row belongs to the storage too when the outer stride says so.
  std::int64_t estensione = ultimo + 1;
  // Shape [2, 3] with strides [4, 1] has its last element at offset 6, a span of 7, but the outer
  // stride raises it to 8 elements.
  if (!shape_.empty()) estensione = std::max(estensione, shape_[0] * strides_[0]);
  return static_cast<std::size_t>(estensione) * elementSize(type_);
}

std::int64_t MultiArray::offsetOf(const std::vector<std::int64_t>& index) const {
  if (index.size() != shape_.size()) throw mlcoreError(generic, "Multi-array index of the wrong rank");
  std::int64_t o = 0;
  for (std::size_t i = 0; i < index.size(); ++i) {
    if (index[i] < 0 || index[i] >= shape_[i]) throw mlcoreError(generic, "Multi-array index out of range");
    o += index[i] * strides_[i];
  }
  return o;
}

std::int64_t MultiArray::offsetOfLinear(std::int64_t linear) const {
  // This also rejects every index of an empty array, so the modulo below never divides by zero.
  if (linear < 0 || linear >= count_) throw mlcoreError(generic, "Multi-array index out of range");
  std::int64_t o = 0;
  for (std::size_t i = shape_.size(); i-- > 0;) {
    // Peels off the innermost index first. With shape [2, 3] and strides [4, 1], linear 4 gives
    // column 1, then row 1, hence offset 5.
    o += (linear % shape_[i]) * strides_[i];
    linear /= shape_[i];
  }
  return o;
}

// The offset is not checked here; it must come from the index methods or a cursor over this array.
double MultiArray::atOffset(std::int64_t o) const {
  switch (type_) {
    case DataType::Float16: return calcolo::mezzaAFloat(static_cast<const std::uint16_t*>(data_)[o]);
    case DataType::Float32: return static_cast<const float*>(data_)[o];
    case DataType::Float64: return static_cast<const double*>(data_)[o];
    case DataType::Int32: return static_cast<const std::int32_t*>(data_)[o];
  }
  return 0;
}

void MultiArray::setAtOffset(std::int64_t o, double v) {
  switch (type_) {
    case DataType::Float16: static_cast<std::uint16_t*>(data_)[o] = calcolo::floatAMezza(static_cast<float>(v)); break;
    case DataType::Float32: static_cast<float*>(data_)[o] = static_cast<float>(v); break;
    case DataType::Float64: static_cast<double*>(data_)[o] = v; break;
    // The cast drops the fraction, so 2.9 is stored as 2 and -2.9 as -2.
    case DataType::Int32: static_cast<std::int32_t*>(data_)[o] = static_cast<std::int32_t>(v); break;
  }
}

double MultiArray::get(const std::vector<std::int64_t>& index) const { return atOffset(offsetOf(index)); }
void MultiArray::set(const std::vector<std::int64_t>& index, double v) { setAtOffset(offsetOf(index), v); }
double MultiArray::operator[](std::int64_t linear) const { return atOffset(offsetOfLinear(linear)); }
void MultiArray::setLinear(std::int64_t linear, double v) { setAtOffset(offsetOfLinear(linear), v); }

void copyElements(const MultiArray& from, MultiArray& to) {
  if (from.count() != to.count()) throw mlcoreError(featureType, "Multi-array sizes differ");
  // An empty array may wrap a null pointer, which memmove must not receive even for zero bytes.
  if (from.count() == 0) return;
  if (from.dataType() == to.dataType() && from.isContiguous() && to.isContiguous()) {
    std::memmove(to.data(), from.data(), static_cast<std::size_t>(from.count()) * elementSize(from.dataType()));
    return;
  }
  // Both cursors advance in logical order, so elements pair up even when strides or shapes differ,
  // such as [2, 3] into [6], and padding in the target is left untouched.
  OffsetCursor da(from), a(to);
  for (std::int64_t n = 0; n < from.count(); ++n, da.advance(), a.advance())
    to.setAtOffset(a.offset(), from.atOffset(da.offset()));
}

}  // namespace piattaforma::mlcore
