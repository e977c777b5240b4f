/*
 * Runs models written as plain C++ functions through the same load, compile and predict calls that
 * take model bundles on disk. A typical test registers a model under a key in the shared registry,
 * writes a bundle that carries the key, loads it and predicts, then reads the registry's call log.
 * The handle returned by the registration must be kept, since its end takes the key out of the
 * registry. Refusals are checked by error code, and the asynchronous forms by the executor they
 * run on and return to.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>

#include "Fondamenta/Asincrono/Prova.hpp"
#include "Fondamenta/Asincrono/Seriale.hpp"
#include "Piattaforma/MLCore/InProcess.hpp"

using namespace piattaforma::mlcore;
namespace fs = std::filesystem;

namespace {

// y = 2x on a [2] Float32 array; "count" is a non-array output.
InProcessModel raddoppio() {
  // The description declares what the layer checks before calling predict; predict itself fills
  // the output map by name and trusts that "x" is there and is an array.
  InProcessModel m;
  m.description.inputs.push_back({.name = "x", .shape = {2}});
  m.description.outputs.push_back({.name = "y", .shape = {2}});
  m.description.outputs.push_back({.name = "count", .type = FeatureType::int64, .isOptional = true});
  m.predict = [](const FeatureProvider& in, State*, std::map<std::string, FeatureValue>& out) {
    auto x = in.featureValue("x")->multiArray();
    auto y = MultiArray::make(x->shape(), DataType::Float32);
    // Elements are read and written by logical index, so the loop doesn't depend on how either
    // array is laid out in memory.
    for (std::int64_t i = 0; i < x->count(); ++i) y->setLinear(i, 2 * (*x)[i]);
    out["y"] = FeatureValue::make(y);
    out["count"] = FeatureValue::make(std::int64_t{x->count()});
  };
  return m;
}

// Wraps the two numbers as the [2] Float32 input "x" that raddoppio declares, so ingresso(1, 2.5)
// yields y = [2, 5].
std::shared_ptr<DictionaryFeatureProvider> ingresso(float a, float b) {
  auto x = MultiArray::make({2}, DataType::Float32);
  x->setLinear(0, a);
  x->setLinear(1, b);
  return std::make_shared<DictionaryFeatureProvider>(std::map<std::string, FeatureValue>{{"x", FeatureValue::make(x)}});
}

class InProcesso : public ::testing::Test {
 protected:
  // The process id and the test name keep concurrent runs and different tests out of each other's
  // folder. Nothing is created here: tests that write files directly must first make the
  // directories themselves.
  fs::path dir = fs::temp_directory_path() / ("mlcore-inproc-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // remove_all accepts a path that doesn't exist, so tests that write nothing to disk need no
  // special case.
  void TearDown() override { fs::remove_all(dir); }
};

}  // namespace

TEST_F(InProcesso, MarcatoreEBundle) {
  // The marker is compared as exact text, both line ends included, because it is what ties a
  // bundle on disk to a registered key.
  EXPECT_EQ(bundleMarker("k1"), "SONETRAKIT-INPROCESS-MODEL v1\nkey=k1\n");
  writeBundle(dir / "a.mlmodelc", "k1");
  std::ifstream f(dir / "a.mlmodelc" / "coremldata.bin");
  std::string tutto((std::istreambuf_iterator<char>(f)), {});
  EXPECT_EQ(tutto, bundleMarker("k1"));
}

TEST_F(InProcesso, CaricaEPrevede) {
  // The handle is named so that it lives to the end of the test; an unnamed one would drop the
  // registration before the load.
  auto reg = InProcessRegistry::shared().add("raddoppio", raddoppio());
  writeBundle(dir / "r.mlmodelc", "raddoppio");
  ModelConfiguration c;
  c.computeUnits = ComputeUnits::cpuOnly;
  auto m = Model::load(dir / "r.mlmodelc", c);
  EXPECT_EQ(m->configuration().computeUnits, ComputeUnits::cpuOnly);
  EXPECT_EQ(m->description().inputs.at(0).name, "x");
  auto out = m->predict(*ingresso(1, 2.5));
  EXPECT_EQ((*out->featureValue("y")->multiArray())[1], 5.0);
  EXPECT_EQ(out->featureValue("count")->int64Value(), 2);
  // Asking a non-array value for its array gives null instead of throwing.
  EXPECT_EQ(out->featureValue("count")->multiArray(), nullptr);
  EXPECT_EQ(InProcessRegistry::shared().find("raddoppio")->calls->count(), 1);
}

TEST_F(InProcesso, ErroriDiCaricamento) {
  struct Caso {
    const char* cosa;
    // Builds the case's files just before the load and returns the path to load, so each case
    // touches the disk only on its turn.
    std::function<fs::path()> prepara;
    int codice;
    std::string testo;
  };
  const Caso casi[] = {
      {"assente", [&] { return dir / "nessuno.mlmodelc"; }, fileNotFound, "no such model bundle"},
      {"file",
       [&] {
         fs::create_directories(dir);
         std::ofstream(dir / "file.mlmodelc") << "x";
         return dir / "file.mlmodelc";
       },
       fileNotFound, "no such model bundle"},
      {"chiave ignota",
       [&] {
         // The bundle itself is well formed; only its key has no registration, so the error is io
         // and the message must quote the key.
         writeBundle(dir / "ignota.mlmodelc", "mai-registrata");
         return dir / "ignota.mlmodelc";
       },
       io, "\"mai-registrata\""},
      {"core ml",
       [&] {
         // The file has the name a marker would have but other bytes, so the load has to tell the
         // two apart by content, not by name.
         fs::create_directories(dir / "vero.mlmodelc");
         std::ofstream(dir / "vero.mlmodelc" / "coremldata.bin") << "\x01\x02";
         return dir / "vero.mlmodelc";
       },
       unsupportedPlatform, ""},
  };
  for (const auto& c : casi) {
    fs::path p = c.prepara();
    try {
      Model::load(p);
      ADD_FAILURE() << c.cosa;
    } catch (const DomainError& e) {
      EXPECT_EQ(e.domain(), "mlcore") << c.cosa;
      EXPECT_EQ(e.code(), c.codice) << c.cosa;
      // This message is compared whole, path included; for the other cases a telling fragment is
      // enough.
      if (c.codice == unsupportedPlatform)
        EXPECT_EQ(e.descrizione(), "Cannot load Core ML model at " + p.string() +
                                       ": compiled Core ML models (.mlmodelc) cannot run on Linux; no Core ML "
                                       "runtime is available.");
      else EXPECT_NE(e.descrizione().find(c.testo), std::string::npos) << e.descrizione();
    }
  }
  EXPECT_TRUE(fs::exists(dir / "vero.mlmodelc" / "coremldata.bin"));  // nothing removed
}

TEST_F(InProcesso, FunzioniEOnLoad) {
  InProcessModel m = raddoppio();
  m.functions["prefill"] = raddoppio();
  InProcessModel guasto = raddoppio();
  // Throws for one choice of compute units only, so the same bundle can load with the defaults and
  // fail with the Neural Engine.
  guasto.onLoad = [](const ModelConfiguration& c) {
    if (c.computeUnits == ComputeUnits::cpuAndNeuralEngine) throw DomainError("prova", 42, "carico scritto");
  };
  auto r1 = InProcessRegistry::shared().add("f", m);
  auto r2 = InProcessRegistry::shared().add("g", guasto);
  writeBundle(dir / "f.mlmodelc", "f");
  writeBundle(dir / "g.mlmodelc", "g");
  EXPECT_EQ(Model::functionNames(dir / "f.mlmodelc"), std::vector<std::string>{"prefill"});
  ModelConfiguration c;
  c.functionName = "prefill";
  auto fm = Model::load(dir / "f.mlmodelc", c);
  fm->predict(*ingresso(1, 1));
  // A function keeps a call log of its own, and its entries join the key and the function name:
  // "f/prefill".
  EXPECT_EQ(InProcessRegistry::shared().find("f")->functions.at("prefill").calls->entries(),
            std::vector<std::string>{"f/prefill"});
  c.functionName = "manca";
  EXPECT_THROW(Model::load(dir / "f.mlmodelc", c), DomainError);
  ModelConfiguration ane;
  ane.computeUnits = ComputeUnits::cpuAndNeuralEngine;
  EXPECT_NO_THROW(Model::load(dir / "g.mlmodelc"));
  try {
    Model::load(dir / "g.mlmodelc", ane);
    ADD_FAILURE();
  } catch (const DomainError& e) {
    // Code 42 shows that the model's own error reaches the caller of load instead of being
    // replaced by one of the layer's codes.
    EXPECT_EQ(e.code(), 42);
  }
}

TEST_F(InProcesso, RegistrazioneRimossaAllaFine) {
  {
    // The inner block ends the handle's life, and with it the registration, before the second
    // lookup.
    auto r = InProcessRegistry::shared().add("breve", raddoppio());
    EXPECT_NE(InProcessRegistry::shared().find("breve"), nullptr);
  }
  EXPECT_EQ(InProcessRegistry::shared().find("breve"), nullptr);
  // A registration replaced under its key leaves the newer one in place when it goes.
  auto vecchia =
      std::make_unique<InProcessRegistry::Registration>(InProcessRegistry::shared().add("doppia", raddoppio()));
  // Both handles now exist for the same key. The older sits in a unique_ptr so that it can be
  // destroyed first, while this one is still alive.
  auto nuova = InProcessRegistry::shared().add("doppia", raddoppio());
  auto attuale = InProcessRegistry::shared().find("doppia");
  vecchia.reset();
  // Comparing the pointers proves that the entry is the very same one, not merely that some entry
  // is left under the key.
  EXPECT_EQ(InProcessRegistry::shared().find("doppia"), attuale);
}

TEST_F(InProcesso, PacchettoConChiaveCompilaInUnBundleTemporaneo) {
  auto r = InProcessRegistry::shared().add("pk", raddoppio());
  fs::create_directories(dir / "p.mlpackage");
  // The key file ends with a newline, yet the compiled bundle must still find "pk": the line end
  // isn't part of the key.
  std::ofstream(dir / "p.mlpackage" / "inprocess.key") << "pk\n";
  fs::path b = Model::compile(dir / "p.mlpackage");
  EXPECT_EQ(b.filename(), "p.mlmodelc");
  EXPECT_NE(b.parent_path(), dir);
  EXPECT_NO_THROW(Model::load(b)->predict(*ingresso(1, 2)));
  // The compiled bundle lies in a temporary folder outside dir, which TearDown doesn't reach, so
  // it is removed here.
  fs::remove_all(b.parent_path());
  EXPECT_THROW(Model::compile(dir / "manca.mlpackage"), DomainError);
}

TEST_F(InProcesso, ControlliDegliIngressiEDelleUscite) {
  auto r = InProcessRegistry::shared().add("c", raddoppio());
  writeBundle(dir / "c.mlmodelc", "c");
  auto m = Model::load(dir / "c.mlmodelc");
  struct Caso {
    const char* cosa;
    std::map<std::string, FeatureValue> in;
    PredictionOptions opzioni;
    int codice;
  };
  // Each of these options breaks one rule for output backings: "z" names no output, then "y" gets
  // 3 elements instead of 2, then Float64 instead of Float32, and last "count" isn't an array at
  // all.
  PredictionOptions ignota;
  ignota.outputBackings["z"] = MultiArray::make({2}, DataType::Float32);
  PredictionOptions forma;
  forma.outputBackings["y"] = MultiArray::make({3}, DataType::Float32);
  PredictionOptions tipo;
  tipo.outputBackings["y"] = MultiArray::make({2}, DataType::Float64);
  PredictionOptions nonArray;
  nonArray.outputBackings["count"] = MultiArray::make({1}, DataType::Float32);
  // A valid input for the backing cases, so that the refusal can come only from the options.
  auto buono = ingresso(1, 2)->dictionary();
  // The rank case matters because shape {1, 2} holds two elements just like {2}: matching the
  // element count isn't enough. An unknown output name gives generic, while the other mismatches
  // give featureType.
  const Caso casi[] = {
      {"manca x", {}, {}, featureType},
      {"x non array", {{"x", FeatureValue::make(1.0)}}, {}, featureType},
      {"forma", {{"x", FeatureValue::make(MultiArray::make({3}, DataType::Float32))}}, {}, featureType},
      {"rango", {{"x", FeatureValue::make(MultiArray::make({1, 2}, DataType::Float32))}}, {}, featureType},
      {"uscita ignota", buono, ignota, generic},
      {"forma del supporto", buono, forma, featureType},
      {"tipo del supporto", buono, tipo, featureType},
      {"supporto di un non array", buono, nonArray, featureType},
  };
  for (const auto& c : casi) {
    try {
      m->predict(DictionaryFeatureProvider(c.in), c.opzioni);
      ADD_FAILURE() << c.cosa;
    } catch (const DomainError& e) {
      EXPECT_EQ(e.code(), c.codice) << c.cosa << ": " << e.descrizione();
    }
  }
}

// The backing object itself comes back, filled through its strides.
TEST_F(InProcesso, SupportoConPassiRestituitoComeTale) {
  auto r = InProcessRegistry::shared().add("s", raddoppio());
  writeBundle(dir / "s.mlmodelc", "s");
  auto m = Model::load(dir / "s.mlmodelc");
  // The -1 fill makes any write outside the two strided elements visible.
  float memoria[4] = {-1, -1, -1, -1};
  // With shape 2 and stride 2 the elements are memoria[0] and memoria[2]. The array wraps the
  // local buffer, which therefore has to outlive its use.
  auto supporto = MultiArray::wrap(memoria, {2}, DataType::Float32, {2});
  PredictionOptions o;
  o.outputBackings["y"] = supporto;
  auto out = m->predict(*ingresso(3, 4), o);
  EXPECT_EQ(out->featureValue("y")->multiArray(), supporto);
  EXPECT_EQ(memoria[0], 6);
  // Inputs 3 and 4 give 6 and 8 in slots 0 and 2; the gap between them must keep its -1.
  EXPECT_EQ(memoria[1], -1);
  EXPECT_EQ(memoria[2], 8);
}

TEST_F(InProcesso, LottoInOrdine) {
  auto r = InProcessRegistry::shared().add("b", raddoppio());
  writeBundle(dir / "b.mlmodelc", "b");
  auto m = Model::load(dir / "b.mlmodelc");
  ArrayBatchProvider lotto({ingresso(1, 0), ingresso(2, 0), ingresso(3, 0)});
  auto out = m->predictBatch(lotto);
  ASSERT_EQ(out->count(), 3u);
  // The first elements 1, 2 and 3 must come back as 2, 4 and 6 in that order, which a reordered
  // batch would fail.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ((*out->features(i)->featureValue("y")->multiArray())[0], 2.0 * (i + 1));
  EXPECT_EQ(InProcessRegistry::shared().find("b")->calls->count(), 3);
}

// The process's tally counts every prediction, single, in a batch or refused by
// the layer's checks, and holds at least the time the model itself spent.
TEST_F(InProcesso, ConteggioDellePrevisioni) {
  auto m0 = raddoppio();
  auto proprio = std::make_shared<std::atomic<std::int64_t>>(0);
  // The capture copies the old predict before the assignment replaces it, so the wrapper calls the
  // doubling function and not itself.
  m0.predict = [proprio, p = m0.predict](const FeatureProvider& in, State* s, std::map<std::string, FeatureValue>& out) {
    const auto inizio = std::chrono::steady_clock::now();
    p(in, s, out);
    proprio->fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - inizio).count());
  };
  auto r = InProcessRegistry::shared().add("conteggio", std::move(m0));
  writeBundle(dir / "c.mlmodelc", "conteggio");
  auto m = Model::load(dir / "c.mlmodelc");
  // The tally belongs to the whole process and may already hold other tests' predictions, so only
  // the difference between two readings is checked.
  const auto prima = predictionTally();
  m->predict(*ingresso(1, 2));
  m->predictBatch(ArrayBatchProvider({ingresso(1, 0), ingresso(2, 0)}));
  EXPECT_THROW(m->predict(DictionaryFeatureProvider({})), DomainError);
  const auto dopo = predictionTally();
  // One single call, two in the batch and one refused for lacking "x" make 4.
  EXPECT_EQ(dopo.calls - prima.calls, 4);
  // The model's own interval lies inside the one the layer measures, hence at least as much time
  // and not an equal amount.
  EXPECT_GE((dopo.time - prima.time).count(), proprio->load());
  // The refused call never reaches the model, so its log holds 3 against the tally's 4.
  EXPECT_EQ(InProcessRegistry::shared().find("conteggio")->calls->count(), 3);
}

TEST(UnitaDiCalcolo, NomiNeiLog) {
  EXPECT_EQ(computeUnitsName(ComputeUnits::cpuOnly), ".cpuOnly");
  EXPECT_EQ(computeUnitsName(ComputeUnits::cpuAndGPU), ".cpuAndGPU");
  EXPECT_EQ(computeUnitsName(ComputeUnits::all), ".all");
  EXPECT_EQ(computeUnitsName(ComputeUnits::cpuAndNeuralEngine), ".cpuAndNeuralEngine");
}

// The async forms run the call on the inference executor and come back to the caller.
TEST_F(InProcesso, FormeAsincroneSullEsecutoreDiInferenza) {
  fondamenta::prova::Ambiente amb;
  fondamenta::Seriale inferenza("inferenza");
  InProcessModel mod = raddoppio();
  auto dove = std::make_shared<std::vector<fondamenta::Esecutore*>>();
  auto base = mod.predict;
  // Notes the executor on which the model really runs, then passes the call on to the original
  // function.
  mod.predict = [dove, base](const FeatureProvider& in, State* s, std::map<std::string, FeatureValue>& out) {
    dove->push_back(fondamenta::esecutoreCorrente());
    base(in, s, out);
  };
  auto r = InProcessRegistry::shared().add("a", mod);
  writeBundle(dir / "a.mlmodelc", "a");
  fs::path bundle = dir / "a.mlmodelc";
  std::vector<fondamenta::Esecutore*> ritorno;
  auto h = fondamenta::avvia(amb.principale(), [&]() -> fondamenta::Compito<double> {
    auto carica = Model::loadAsync(inferenza, bundle);
    auto m = co_await std::move(carica);
    // Read right after the await, this shows where the coroutine resumes, not where the load ran.
    ritorno.push_back(fondamenta::esecutoreCorrente());
    auto prevedi = m->predictAsync(inferenza, ingresso(5, 0));
    auto out = co_await std::move(prevedi);
    ritorno.push_back(fondamenta::esecutoreCorrente());
    auto lotto = std::make_shared<ArrayBatchProvider>(
        std::vector<std::shared_ptr<const FeatureProvider>>{ingresso(1, 0), ingresso(2, 0)});
    auto prevediLotto = m->predictBatchAsync(inferenza, lotto);
    auto outLotto = co_await std::move(prevediLotto);
    co_return (*out->featureValue("y")->multiArray())[0] + outLotto->count();
  });
  // The single prediction gives 2 * 5 = 10 and the batch adds its 2 results.
  EXPECT_EQ(amb.completa(h), 12.0);
  // One single prediction and two batch items reach the model; loading doesn't call predict.
  ASSERT_EQ(dove->size(), 3u);
  for (auto* e : *dove) EXPECT_EQ(e, &inferenza);
  for (auto* e : ritorno) EXPECT_EQ(e, &amb.principale());
}

TEST_F(InProcesso, FormaAsincronaAnnullataNonPrevede) {
  fondamenta::prova::Ambiente amb;
  fondamenta::Seriale inferenza("inferenza");
  auto r = InProcessRegistry::shared().add("n", raddoppio());
  writeBundle(dir / "n.mlmodelc", "n");
  // Loaded synchronously beforehand, so the prediction is the only work the cancellation can stop.
  auto m = Model::load(dir / "n.mlmodelc");
  auto h = fondamenta::avvia(amb.principale(), [&]() -> fondamenta::Compito<void> {
    auto prevedi = m->predictAsync(inferenza, ingresso(5, 0));
    co_await std::move(prevedi);
  });
  // Cancelled before completa waits for the result: the wait must end in Annullato, and the empty
  // call log proves that the model was never run.
  h.annulla();
  EXPECT_THROW(amb.completa(h), fondamenta::Annullato);
  EXPECT_EQ(InProcessRegistry::shared().find("n")->calls->count(), 0);
}
