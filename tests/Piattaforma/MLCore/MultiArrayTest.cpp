#include <gtest/gtest.h>

#include "Piattaforma/MLCore/DomainError.hpp"
#include "Piattaforma/MLCore/Features.hpp"
#include "Piattaforma/MLCore/MultiArray.hpp"

using namespace piattaforma::mlcore;

TEST(MultiArray, CodiciDeiTipi) {
  EXPECT_EQ(static_cast<int>(DataType::Float16), 65552);
  EXPECT_EQ(static_cast<int>(DataType::Float32), 65568);
  EXPECT_EQ(static_cast<int>(DataType::Float64), 65600);
  EXPECT_EQ(static_cast<int>(DataType::Int32), 131104);
  EXPECT_EQ(elementSize(DataType::Float16), 2u);
  EXPECT_EQ(elementSize(DataType::Float64), 8u);
  EXPECT_EQ(dataTypeName(static_cast<DataType>(7)), "7");
}

TEST(MultiArray, MakeContiguoEAzzerato) {
  auto a = MultiArray::make({2, 3}, DataType::Float32);
  EXPECT_EQ(a->count(), 6);
  EXPECT_EQ(a->strides(), (std::vector<std::int64_t>{3, 1}));
  EXPECT_TRUE(a->isContiguous());
  EXPECT_EQ(a->storageBytes(), 24u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ((*a)[i], 0.0);
  a->set({1, 2}, 4.5);
  EXPECT_EQ(static_cast<float*>(a->data())[5], 4.5f);
  EXPECT_THROW(a->get({2, 0}), DomainError);
  EXPECT_THROW(a->get({0}), DomainError);
  EXPECT_THROW(MultiArray::make({-1}, DataType::Float32), DomainError);
}

// A padded view: rows of 3 values stored in rows of 4; the padding is never touched.
TEST(MultiArray, WrapConPasso) {
  float memoria[8] = {1, 2, 3, -9, 4, 5, 6, -9};
  bool liberata = false;
  {
    auto a = MultiArray::wrap(memoria, {2, 3}, DataType::Float32, {4, 1}, [&](void* p) {
      EXPECT_EQ(p, memoria);
      liberata = true;
    });
    EXPECT_FALSE(a->isContiguous());
    EXPECT_EQ(a->storageBytes(), 32u);
    EXPECT_EQ(a->get({1, 0}), 4.0);
    EXPECT_EQ((*a)[5], 6.0);
    for (int i = 0; i < 6; ++i) a->setLinear(i, i * 10);
    EXPECT_EQ(memoria[3], -9);
    EXPECT_EQ(memoria[7], -9);
    EXPECT_EQ(memoria[4], 30);
  }
  EXPECT_TRUE(liberata);
}

TEST(MultiArray, CopiaFraTipiEPassi) {
  std::uint16_t mezze[4] = {0x3c00, 0xc000, 0x3800, 0x7bff};  // 1, -2, 0.5, 65504
  auto da = MultiArray::wrap(mezze, {2, 2}, DataType::Float16);
  float f[6] = {};
  auto a = MultiArray::wrap(f, {2, 2}, DataType::Float32, {3, 1});
  copyElements(*da, *a);
  EXPECT_EQ(f[0], 1.0f);
  EXPECT_EQ(f[1], -2.0f);
  EXPECT_EQ(f[2], 0.0f);
  EXPECT_EQ(f[3], 0.5f);
  EXPECT_EQ(f[4], 65504.0f);
  auto corto = MultiArray::make({3}, DataType::Float32);
  EXPECT_THROW(copyElements(*da, *corto), DomainError);
}

TEST(Caratteristiche, ValoriEFornitori) {
  auto a = MultiArray::make({1}, DataType::Int32);
  DictionaryFeatureProvider p({{"a", FeatureValue::make(a)},
                               {"n", FeatureValue::make(std::int64_t{7})},
                               {"s", FeatureValue::make(std::string("ciao"))}});
  EXPECT_EQ(p.featureNames(), (std::set<std::string>{"a", "n", "s"}));
  EXPECT_EQ(p.featureValue("a")->multiArray(), a);
  EXPECT_EQ(p.featureValue("n")->int64Value(), 7);
  EXPECT_EQ(p.featureValue("n")->multiArray(), nullptr);
  EXPECT_EQ(p.featureValue("s")->stringValue(), "ciao");
  EXPECT_EQ(p.featureValue("s")->type(), FeatureType::string);
  EXPECT_FALSE(p.featureValue("altro").has_value());
  EXPECT_TRUE(DictionaryFeatureProvider().featureNames().empty());

  ArrayBatchProvider b({std::make_shared<DictionaryFeatureProvider>(p)});
  EXPECT_EQ(b.count(), 1u);
  EXPECT_EQ(b.features(0)->featureValue("n")->int64Value(), 7);
  EXPECT_THROW(b.features(1), DomainError);
}

TEST(ErroreDiDominio, CampiECatena) {
  auto causa = std::make_exception_ptr(DomainError("onnxruntime", 7, "protobuf"));
  DomainError e = mlcoreError(io, "non caricabile", causa);
  EXPECT_EQ(e.domain(), "mlcore");
  EXPECT_EQ(e.code(), io);
  EXPECT_EQ(e.descrizione(), "non caricabile");
  EXPECT_FALSE(e.preservesCache());
  try {
    std::rethrow_exception(e.underlying());
  } catch (const DomainError& u) {
    EXPECT_EQ(u.domain(), "onnxruntime");
    EXPECT_EQ(u.code(), 7);
  }
  const fondamenta::Errore& base = e;
  EXPECT_EQ(std::string(base.what()), "non caricabile");
  EXPECT_TRUE(mlcoreError(unsupportedPlatform, "x").preservesCache());
  EXPECT_TRUE(mlcoreError(runtimeUnavailable, "x").preservesCache());
  EXPECT_FALSE(DomainError("altro", unsupportedPlatform, "x").preservesCache());
}
