/*
 * Checks where models are stored, how a model configuration is built and how an asynchronous
 * prediction passes on its outcome. The folder tests change XDG_DATA_HOME for the whole process
 * and put it back at the end, so they must not overlap with code that reads it. The prediction
 * test runs an in-process model on a serial executor and awaits it from coroutines started on the
 * environment's main executor, once for a result and once for an error.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "Fondamenta/Asincrono/Prova.hpp"
#include "Fondamenta/Asincrono/Seriale.hpp"
#include "Piattaforma/MLCore/InProcess.hpp"
#include "Sonetrakit/CoreMLSupport/MLModelConfigurationUtils.hpp"

using namespace sonetrakit;
namespace mlcore = piattaforma::mlcore;
namespace fs = std::filesystem;

namespace {

// Works out the expected base independently of the tested code. The environment is read at each
// call, so the answer follows the setenv made by the test; HOME must be set when XDG_DATA_HOME is
// not.
fs::path datiUtente() {
  const char* x = std::getenv("XDG_DATA_HOME");
  return x ? fs::path(x) : fs::path(std::getenv("HOME")) / ".local/share";
}

}  // namespace

TEST(MLModelConfigurationUtils, CartellaDeiModelli) {
  // A data folder of its own: other tests of the run fill the shared one.
  const std::string prima = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
  // The process id keeps test processes running at the same time out of each other's folder.
  const fs::path propria = fs::temp_directory_path() / ("velanto-modelli-" + std::to_string(::getpid()));
  fs::create_directories(propria);
  ::setenv("XDG_DATA_HOME", propria.c_str(), 1);
  fs::path m = MLModelConfigurationUtils::defaultModelsDirectory();
  EXPECT_EQ(m, datiUtente() / "Sonetrakit" / "Models");
  EXPECT_EQ(MLModelConfigurationUtils::defaultModelsDirectory("speaker-diarization-coreml"),
            m / "speaker-diarization-coreml");
  // A slash in the name yields nested folders, so a variant sits one level below its model.
  fs::path variante = MLModelConfigurationUtils::defaultModelsDirectory("parakeet-eou-streaming/320ms");
  EXPECT_EQ(variante.filename(), "320ms");
  EXPECT_EQ(variante.parent_path().filename(), "parakeet-eou-streaming");
  EXPECT_EQ(variante.parent_path().parent_path(), m);
  // Computing the place touches nothing.
  EXPECT_FALSE(fs::exists(datiUtente() / "Sonetrakit"));
  // An empty string stands for a variable that was not set. The EXPECT checks above do not leave
  // the test when they fail, so this restore still runs.
  if (prima.empty()) {
    ::unsetenv("XDG_DATA_HOME");
  } else {
    ::setenv("XDG_DATA_HOME", prima.c_str(), 1);
  }
  fs::remove_all(propria);
}

TEST(MLModelConfigurationUtils, SenzaCartellaDatiSiUsaLaCasa) {
  // Copied into a string before the variable is removed, since the pointer from getenv may not
  // stay valid after the change.
  std::string prima = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(MLModelConfigurationUtils::defaultModelsDirectory(),
            fs::path(std::getenv("HOME")) / ".local/share/Sonetrakit/Models");
  if (!prima.empty()) ::setenv("XDG_DATA_HOME", prima.c_str(), 1);
}

TEST(MLModelConfigurationUtils, Configurazione) {
  for (auto u : {mlcore::ComputeUnits::cpuOnly, mlcore::ComputeUnits::cpuAndGPU, mlcore::ComputeUnits::all,
                 mlcore::ComputeUnits::cpuAndNeuralEngine}) {
    auto c = MLModelConfigurationUtils::makeConfiguration(u);
    EXPECT_EQ(c.computeUnits, u);
    EXPECT_TRUE(c.allowLowPrecisionAccumulationOnGPU);
    EXPECT_FALSE(c.functionName.has_value());
  }
  // The default is false, so the true seen above comes from makeConfiguration.
  EXPECT_FALSE(mlcore::ModelConfiguration{}.allowLowPrecisionAccumulationOnGPU);
}

// The asynchronous prediction hands the model's result and its error back unchanged.
TEST(MLModelConfigurationUtils, PrevisioneAsincrona) {
  fondamenta::prova::Ambiente amb;
  fondamenta::Seriale inferenza("inferenza");
  mlcore::InProcessModel m;
  m.description.inputs.push_back({.name = "x", .shape = {1}});
  m.description.outputs.push_back({.name = "y", .shape = {1}});
  // Hands the input value straight back as y, which lets the test compare array pointers; a
  // negative first element selects the error path.
  m.predict = [](const mlcore::FeatureProvider& in, mlcore::State*, std::map<std::string, mlcore::FeatureValue>& out) {
    auto x = in.featureValue("x")->multiArray();
    if ((*x)[0] < 0) throw mlcore::DomainError("prova", 9, "negativo");
    out["y"] = in.featureValue("x").value();
  };
  auto reg = mlcore::InProcessRegistry::shared().add("conf-async", m);
  fs::path dir = fs::temp_directory_path() / ("conf-async-" + std::to_string(::getpid()));
  mlcore::writeBundle(dir / "a.mlmodelc", "conf-async");
  auto modello = mlcore::Model::load(dir / "a.mlmodelc");
  // The bundle is deleted once loaded, so both predictions run without it on disk.
  fs::remove_all(dir);
  auto x = mlcore::MultiArray::make({1}, mlcore::DataType::Float32);
  auto in = std::make_shared<mlcore::DictionaryFeatureProvider>(
      std::map<std::string, mlcore::FeatureValue>{{"x", mlcore::FeatureValue::make(x)}});
  auto h = fondamenta::avvia(amb.principale(), [&]() -> fondamenta::Compito<std::shared_ptr<mlcore::MultiArray>> {
    auto p = predictionAsync(*modello, inferenza, in);
    auto out = co_await std::move(p);
    co_return out->featureValue("y")->multiArray();
  });
  EXPECT_EQ(amb.completa(h), x);
  // The provider refers to this same array, so changing it after the first prediction has finished
  // makes the second one throw without building a new input.
  x->setLinear(0, -1);
  auto g = fondamenta::avvia(amb.principale(), [&]() -> fondamenta::Compito<void> {
    auto p = predictionAsync(*modello, inferenza, in);
    co_await std::move(p);
  });
  try {
    amb.completa(g);
    FAIL();
  } catch (const mlcore::DomainError& e) {
    // Type, domain and code must all survive the passage from the serial executor to the awaiting
    // coroutine.
    EXPECT_EQ(e.domain(), "prova");
    EXPECT_EQ(e.code(), 9);
  }
}
