#include <gtest/gtest.h>

#include "Piattaforma/MLCore/Model.hpp"
#include "Sonetrakit/CoreMLSupport/ANEMemory.hpp"
#include "Sonetrakit/CoreMLSupport/MLModelConfigurationUtils.hpp"
#include "Sonetrakit/CoreMLSupport/ZeroCopyFeatureProvider.hpp"

using namespace sonetrakit;
namespace mlcore = piattaforma::mlcore;
namespace fs = std::filesystem;

// A runner as the package writes them: pooled aligned arrays (rows padded to 16
// elements) fed to a real graph without copies on its side, the output written
// into a pooled backing, and the output chained into the next call's input.
TEST(RunnerConPool, ArrayAllineatiSuUnGrafoVero) {
  mlcore::Model::setRuntimeLibraryPath(fs::path(VELANTO_MLCORE_PROVA) / "libonnxruntime.so.1");
  auto modello = mlcore::Model::load(fs::path(VELANTO_MLCORE_PROVA) / "grafi/somma.mlmodelc",
                                     MLModelConfigurationUtils::makeConfiguration(mlcore::ComputeUnits::cpuOnly));
  ANEMemoryOptimizer pool;
  auto x = pool.getPooledBuffer("runner_input", {1, 4}, DataType::Float32);
  auto y = pool.getPooledBuffer("runner_output", {1, 4}, DataType::Float32);
  ASSERT_EQ(x->strides(), (Shape{16, 1}));
  pool.copyFloats(std::vector<float>{1, 2, 3, 4}, *x, 0, true);
  mlcore::PredictionOptions o;
  o.outputBackings["y"] = y;
  auto out = modello->predict(ZeroCopyFeatureProvider({{"x", mlcore::FeatureValue::make(x)}}), o);
  EXPECT_EQ(out->featureValue("y")->multiArray(), y);
  for (int i = 0; i < 4; ++i) EXPECT_EQ((*y)[i], 2 * (i + 1) + 1);
  auto dopo = ZeroCopyFeatureProvider::chained(*out, "y", "x");
  auto di = modello->predict(*dopo)->featureValue("y")->multiArray();
  for (int i = 0; i < 4; ++i) EXPECT_EQ((*di)[i], 2 * (2 * (i + 1) + 1) + 1);
}
