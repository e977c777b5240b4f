/*
 * Checks how the ANE helpers lay out memory, reuse it and move data through it. Arrays from
 * createAlignedArray start on a 64-byte boundary and pad multi-row shapes to 16 elements per row,
 * while MultiArray::make supplies the plain layout that the copy and fill checks set against it.
 * setLinear and operator[] take logical indices, so one loop can check both layouts. Reuse comes
 * in two forms: ANEMemoryOptimizer hands the same buffer to repeated requests for a name, whereas
 * MLArrayCache gives an array away until returnArray brings it back.
 */
#include <cmath>
#include <gtest/gtest.h>

#include <thread>

#include "Sonetrakit/CoreMLSupport/ANEMemory.hpp"
#include "Sonetrakit/CoreMLSupport/MLArrayCache.hpp"

using namespace sonetrakit;

namespace {

// Remainder of the data address over 64; zero means the buffer starts on the boundary.
std::size_t allineato(const MultiArray& a) { return reinterpret_cast<std::uintptr_t>(a.data()) % 64; }

}  // namespace

TEST(ANEMemoryUtils, PassiAllineati) {
  // With two or more dimensions the innermost length is rounded up to a multiple of 16 and the
  // outer strides multiply up from it: for {2, 3, 20}, 20 becomes 32 and 3 * 32 gives 96. A single
  // dimension keeps stride 1 whatever its length, and an empty shape has no strides.
  const std::pair<Shape, Shape> casi[] = {
      {{1, 256}, {256, 1}},      {{1, 257}, {272, 1}}, {{5}, {1}},         {{}, {}},
      {{2, 3, 20}, {96, 32, 1}}, {{4, 32}, {32, 1}},   {{2, 16}, {16, 1}}, {{2, 17}, {32, 1}},
  };
  for (const auto& [forma, passi] : casi) EXPECT_EQ(ANEMemoryUtils::alignedStrides(forma), passi);
  EXPECT_EQ(ANEMemoryUtils::alignment, 64u);
  EXPECT_EQ(ANEMemoryOptimizer::tileSize, 16);
}

TEST(ANEMemoryUtils, DimensioniDegliElementi) {
  EXPECT_EQ(ANEMemoryUtils::elementSize(DataType::Float16), 2u);
  EXPECT_EQ(ANEMemoryUtils::elementSize(DataType::Float32), 4u);
  EXPECT_EQ(ANEMemoryUtils::elementSize(DataType::Int32), 4u);
  EXPECT_EQ(ANEMemoryUtils::elementSize(DataType::Float64), 8u);
}

TEST(ANEMemoryUtils, ArrayAllineati) {
  auto a = ANEMemoryUtils::createAlignedArray({2, 20}, DataType::Float32, true);
  // count() leaves the padding out and storageBytes() includes it: 2 rows of 20 make 40 elements,
  // but rows of 32 floats take 2 * 32 * 4 = 256 bytes. The loop over 64 raw floats covers exactly
  // that storage.
  EXPECT_EQ(a->count(), 40);
  EXPECT_EQ(a->storageBytes(), 256u);
  EXPECT_EQ(allineato(*a), 0u);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(static_cast<float*>(a->data())[i], 0.0f);  // padding too
  auto b = ANEMemoryUtils::createAlignedArray({3}, DataType::Float32, false);
  EXPECT_EQ(allineato(*b), 0u);
  EXPECT_EQ(b->count(), 3);
  // An empty shape is a scalar, so it holds one element rather than none.
  auto c = ANEMemoryUtils::createAlignedArray({}, DataType::Float64, true);
  EXPECT_EQ(c->count(), 1);
  EXPECT_EQ(allineato(*c), 0u);
}

TEST(ANEMemoryError, Testi) {
  const std::pair<ANEMemoryError::Case, const char*> casi[] = {
      {ANEMemoryError::allocationFailed, "Failed to allocate ANE-aligned memory."},
      {ANEMemoryError::invalidShape, "Invalid shape for ANE-aligned array."},
      {ANEMemoryError::unsupportedDataType, "Unsupported MLMultiArray data type for ANE memory operation."},
      {ANEMemoryError::invalidArrayBounds, "Array bounds exceeded for zero-copy view."},
  };
  for (auto [c, t] : casi) {
    ANEMemoryError e(c);
    EXPECT_EQ(e.descrizione(), t);
    EXPECT_EQ(e.errorCase(), c);
  }
}

TEST(ANEMemoryOptimizer, PoolPerNome) {
  ANEMemoryOptimizer o;
  auto a = o.getPooledBuffer("vad_audio_input", {1, 4}, DataType::Float32);
  a->setLinear(2, 7);
  // Same name, shape and type give the same array with its contents as they were left, so the 7
  // written through a is read through b. Reuse does not clear.
  auto b = o.getPooledBuffer("vad_audio_input", {1, 4}, DataType::Float32);
  EXPECT_EQ(a, b);
  EXPECT_EQ((*b)[2], 7.0);
  auto c = o.getPooledBuffer("vad_audio_input", {1, 5}, DataType::Float32);
  EXPECT_NE(c, a);
  EXPECT_EQ((*c)[2], 0.0);
  EXPECT_EQ(o.getPooledBuffer("vad_audio_input", {1, 5}, DataType::Float32), c);
  auto d = o.getPooledBuffer("vad_audio_input", {1, 5}, DataType::Float16);
  EXPECT_NE(d, c);
  o.preallocateBuffer("vad_hidden_state", {2}, DataType::Float32);
  auto h = o.getPooledBuffer("vad_hidden_state", {2}, DataType::Float32);
  h->setLinear(0, 1);
  // Preallocating again installs a new buffer even when name, shape and type are unchanged; h
  // still owns the old one.
  o.preallocateBuffer("vad_hidden_state", {2}, DataType::Float32);
  EXPECT_NE(o.getPooledBuffer("vad_hidden_state", {2}, DataType::Float32), h);
  o.clearBufferPool();
  // The old buffers are still held by the test, so a new one cannot land on a freed address and
  // pass for the same array.
  EXPECT_NE(o.getPooledBuffer("vad_audio_input", {1, 5}, DataType::Float16), d);
}

TEST(ANEMemoryOptimizer, PoolDaPiuFili) {
  ANEMemoryOptimizer o;
  std::vector<std::shared_ptr<MultiArray>> visti(8);
  std::vector<std::thread> fili;
  for (int t = 0; t < 8; ++t)
    fili.emplace_back([&, t] {
      // Each thread writes its own slot of a vector sized beforehand, so the pool is the one
      // object they contend for.
      for (int i = 0; i < 100; ++i) visti[t] = o.getPooledBuffer("comune", {4, 4}, DataType::Float32);
    });
  for (auto& f : fili) f.join();
  for (auto& v : visti) EXPECT_EQ(v, visti[0]);
}

TEST(ANEMemoryOptimizer, CopiaDiFloat) {
  ANEMemoryOptimizer o;
  auto d = ANEMemoryUtils::createAlignedArray({8}, DataType::Float32, true);
  std::vector<float> dieci(10);
  for (int i = 0; i < 10; ++i) dieci[i] = i + 1.0f;
  // Ten values meet eight places from offset 2, so the copy stops after six: element 2 gets 1 and
  // element 7 gets 6.
  o.copyFloats(dieci, *d, 2, false);
  for (int i = 0; i < 8; ++i) EXPECT_EQ((*d)[i], i < 2 ? 0.0 : i - 1.0) << i;
  fill(*d, 9);
  // With true, the places after the copied values are zeroed; the same call with false further
  // down leaves the 9 at index 3.
  o.copyFloats(std::vector<float>{1, 2, 3}, *d, 0, true);
  for (int i = 0; i < 8; ++i) EXPECT_EQ((*d)[i], i < 3 ? i + 1.0 : 0.0) << i;
  fill(*d, 9);
  o.copyFloats(std::vector<float>{1, 2, 3}, *d, 0, false);
  EXPECT_EQ((*d)[3], 9.0);
  auto interi = ANEMemoryUtils::createAlignedArray({8}, DataType::Int32, true);
  // An integer destination is left alone: element 0 stays 0 although the source begins with 1.
  o.copyFloats(dieci, *interi, 0, true);
  EXPECT_EQ((*interi)[0], 0.0);
}

TEST(ANEMemoryOptimizer, VisteSenzaCopia) {
  ANEMemoryOptimizer o;
  auto sorgente = ANEMemoryUtils::createAlignedArray({4, 16}, DataType::Float32, true);
  for (int i = 0; i < 64; ++i) sorgente->setLinear(i, i);
  auto v = o.makeZeroCopyView(sorgente, {16}, 48);  // offset + extent = 64, exactly the end
  EXPECT_EQ((*v)[0], 48.0);
  v->setLinear(1, -1);
  EXPECT_EQ((*sorgente)[49], -1.0);
  try {
    // One element further and 49 + 16 = 65 passes the 64 available.
    o.makeZeroCopyView(sorgente, {16}, 49);
    FAIL();
  } catch (const ANEMemoryError& e) {
    EXPECT_EQ(e.errorCase(), ANEMemoryError::invalidArrayBounds);
  }
  auto w = ANEMemoryUtils::makeZeroCopyView(sorgente, 60, {4}, {1});
  EXPECT_EQ((*w)[3], 63.0);
  try {
    // 61 + 4 = 65 overruns too, but this overload reports invalidShape where the optimizer's
    // reports invalidArrayBounds.
    ANEMemoryUtils::makeZeroCopyView(sorgente, 61, {4}, {1});
    FAIL();
  } catch (const ANEMemoryError& e) {
    EXPECT_EQ(e.errorCase(), ANEMemoryError::invalidShape);
  }
}

TEST(ANEMemoryUtils, ConversioneAMezza) {
  auto a = ANEMemoryUtils::createAlignedArray({2, 3}, DataType::Float32, true);
  const double v[] = {1, -0.5, 65504, 1e-8, 3.14159, 70000};
  for (int i = 0; i < 6; ++i) a->setLinear(i, v[i]);
  auto h = ANEMemoryUtils::convertToFloat16(*a);
  EXPECT_EQ(h->dataType(), DataType::Float16);
  EXPECT_EQ(h->strides(), (Shape{16, 1}));
  // Half precision keeps 65504, its largest finite value, rounds 1e-8 to zero and 3.14159 to the
  // nearest step of 1/512, and turns 70000 into infinity.
  const double atteso[] = {1, -0.5, 65504, 0, 3.140625, INFINITY};
  for (int i = 0; i < 6; ++i) EXPECT_EQ((*h)[i], atteso[i]) << i;
  auto interi = ANEMemoryUtils::createAlignedArray({2}, DataType::Int32, true);
  EXPECT_THROW(ANEMemoryUtils::convertToFloat16(*interi), ANEMemoryError);
}

TEST(ANEMemoryUtils, CopiaDiArray) {
  auto a = ANEMemoryUtils::createAlignedArray({2, 3}, DataType::Float32, true);
  for (int i = 0; i < 6; ++i) a->setLinear(i, i + 1);
  // Same strides: one block; other strides: row by row; one dimension: one block.
  auto b = ANEMemoryUtils::createAlignedArray({2, 3}, DataType::Float32, true);
  ANEMemoryUtils::copyArray(*a, *b);
  auto c = MultiArray::make({2, 3}, DataType::Float32);
  ANEMemoryUtils::copyArray(*a, *c);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ((*b)[i], i + 1.0);
    EXPECT_EQ((*c)[i], i + 1.0);
  }
  auto u1 = MultiArray::make({3}, DataType::Int32);
  auto u2 = ANEMemoryUtils::createAlignedArray({3}, DataType::Int32, true);
  u1->setLinear(2, 5);
  ANEMemoryUtils::copyArray(*u1, *u2);
  EXPECT_EQ((*u2)[2], 5.0);
  // Other shapes: nothing copied.
  auto d = MultiArray::make({3, 2}, DataType::Float32);
  ANEMemoryUtils::copyArray(*a, *d);
  EXPECT_EQ((*d)[0], 0.0);
}

TEST(EstensioniArray, Riempimento) {
  // No zeroing is requested here, so the zeros read back have to come from fill.
  auto imbottito = ANEMemoryUtils::createAlignedArray({2, 3}, DataType::Float32, false);
  fill(*imbottito, 0);
  for (int i = 0; i < 6; ++i) EXPECT_EQ((*imbottito)[i], 0.0);
  auto contiguo = MultiArray::make({2, 3}, DataType::Float32);
  fill(*contiguo, 1.5);
  for (int i = 0; i < 6; ++i) EXPECT_EQ((*contiguo)[i], 1.5);
  // 2 is exact in all three types, so one comparison serves for them.
  for (DataType t : {DataType::Float16, DataType::Float64, DataType::Int32}) {
    auto x = MultiArray::make({4}, t);
    fill(*x, 2);
    for (int i = 0; i < 4; ++i) EXPECT_EQ((*x)[i], 2.0);
  }
}

TEST(EstensioniArray, CopiaDelContenutoEEstremi) {
  auto a = MultiArray::make({2, 3}, DataType::Float32);
  for (int i = 0; i < 6; ++i) a->setLinear(i, i);
  auto b = MultiArray::make({2, 3}, DataType::Float32);
  // The destination comes first here, the reverse of copyArray.
  copyContents(*b, *a);
  // Destination differs in element type as well, so values must be converted and not moved as raw
  // bytes.
  auto c = ANEMemoryUtils::createAlignedArray({2, 3}, DataType::Float64, true);
  copyContents(*c, *a);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ((*b)[i], i);
    EXPECT_EQ((*c)[i], i);
  }
  touchEnds(*a);
  // An empty array has no first or last element to touch; the call must simply return.
  touchEnds(*MultiArray::make({0}, DataType::Float32));
}

TEST(MLArrayCache, PrendiERestituisci) {
  MLArrayCache cache;
  auto a = cache.getArray({2, 2}, DataType::Float32);
  // A miss creates an array without registering its key; the key appears when the array is
  // returned.
  EXPECT_EQ(cache.keyCount(), 0u);
  a->setLinear(0, 3);
  cache.returnArray(a);
  EXPECT_EQ(cache.cachedCount({2, 2}, DataType::Float32), 1u);
  auto b = cache.getArray({2, 2}, DataType::Float32);
  EXPECT_EQ(b, a);
  EXPECT_EQ((*b)[0], 3.0);                                      // not cleared
  EXPECT_EQ(cache.cachedCount({2, 2}, DataType::Float32), 0u);  // the emptied list stays
  auto c = cache.getArray({2, 2}, DataType::Float32);
  EXPECT_NE(c, a);
  EXPECT_EQ((*c)[0], 0.0);
  EXPECT_EQ(cache.keyCount(), 1u);
}

TEST(MLArrayCache, LimitePerChiave) {
  struct Caso {
    int chiavi;
    std::size_t accettati;
  };
  // `chiavi` counts the keys once the first array is in: the last case has 101 before it.
  for (auto [chiavi, accettati] : {Caso{1, 100}, Caso{3, 33}, Caso{100, 1}, Caso{102, 0}}) {
    MLArrayCache cache;
    for (int k = 1; k < chiavi; ++k) cache.returnArray(MultiArray::make({k + 1000}, DataType::Float32));
    // 120 returns exceed the largest limit, so the cap shows. Accepted counts follow 100 divided
    // by the number of keys, rounded down: 100 / 3 gives 33 and 100 / 102 gives 0.
    for (int i = 0; i < 120; ++i) cache.returnArray(MultiArray::make({1}, DataType::Float32));
    EXPECT_EQ(cache.cachedCount({1}, DataType::Float32), accettati) << chiavi;
  }
}

TEST(MLArrayCache, Preriscaldamento) {
  struct Caso {
    int coppie;
    std::size_t perCoppia;
  };
  for (auto [coppie, perCoppia] : {Caso{1, 5}, Caso{2, 5}, Caso{30, 3}, Caso{100, 1}, Caso{101, 0}}) {
    MLArrayCache cache;
    // Prewarming must replace what a key already holds: this array would otherwise make six for
    // one pair, or one where 101 pairs expect none.
    cache.returnArray(MultiArray::make({1}, DataType::Float32));
    std::vector<std::pair<Shape, DataType>> v;
    for (int i = 0; i < coppie; ++i) v.push_back({{i + 1}, DataType::Float32});
    cache.prewarm(v);
    // Keys count even when their lists are empty, as with 101 pairs. The arrays per pair are the
    // smaller of 5 and 100 / pairs: 100 / 30 gives 3.
    EXPECT_EQ(cache.keyCount(), static_cast<std::size_t>(coppie));
    for (int i = 0; i < coppie; ++i) EXPECT_EQ(cache.cachedCount({i + 1}, DataType::Float32), perCoppia) << coppie;
  }
  EXPECT_EQ(&MLArrayCache::shared(), &MLArrayCache::shared());
}
