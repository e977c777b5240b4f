// Predictions on one model from several threads at once: the layer takes no lock
// and shares nothing mutable between calls (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Piattaforma/MLCore/InProcess.hpp"

using namespace piattaforma::mlcore;
namespace fs = std::filesystem;

TEST(MLCoreConcorrenza, PrevisioniSimultaneeSuUnModello) {
  InProcessModel m;
  m.description.inputs.push_back({.name = "x", .shape = {3}});
  m.description.outputs.push_back({.name = "y", .shape = {3}});
  m.description.states.push_back({.name = "somma", .shape = {3}});
  m.predict = [](const FeatureProvider& in, State* s, std::map<std::string, FeatureValue>& out) {
    auto x = in.featureValue("x")->multiArray();
    auto acc = s->multiArray("somma");
    auto y = MultiArray::make({3}, DataType::Float32);
    for (std::int64_t i = 0; i < 3; ++i) {
      acc->setLinear(i, (*acc)[i] + (*x)[i]);
      y->setLinear(i, (*acc)[i]);
    }
    out["y"] = FeatureValue::make(y);
  };
  auto reg = InProcessRegistry::shared().add("concorrenza", m);
  fs::path dir = fs::temp_directory_path() / ("mlcore-fili-" + std::to_string(::getpid()));
  writeBundle(dir / "c.mlmodelc", "concorrenza");
  auto modello = Model::load(dir / "c.mlmodelc");
  fs::remove_all(dir);

  constexpr int fili = 4, passi = 300;
  std::atomic<int> sbagliati{0};
  std::vector<std::thread> t;
  for (int f = 0; f < fili; ++f)
    t.emplace_back([&, f] {
      auto stato = modello->makeState();
      auto x = MultiArray::make({3}, DataType::Float32);
      for (int i = 0; i < 3; ++i) x->setLinear(i, f + i);
      DictionaryFeatureProvider in({{"x", FeatureValue::make(x)}});
      PredictionOptions o;
      o.outputBackings["y"] = MultiArray::make({3}, DataType::Float32);
      for (int p = 1; p <= passi; ++p) {
        auto y = modello->predict(in, *stato, o)->featureValue("y")->multiArray();
        if ((*y)[2] != (f + 2.0) * p) ++sbagliati;
      }
    });
  for (auto& x : t) x.join();
  EXPECT_EQ(sbagliati.load(), 0);
  EXPECT_EQ(InProcessRegistry::shared().find("concorrenza")->calls->count(), fili * passi);
}
