#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

#include "Materiale.hpp"
#include "Piattaforma/Calcolo/Mezza.hpp"
#include "Piattaforma/MLCore/DomainError.hpp"
#include "Piattaforma/MLCore/Model.hpp"
#include "Piattaforma/Onnx/RuntimeOnnx.hpp"

using namespace piattaforma::mlcore;
using mlcoreprove::grafo;
namespace fs = std::filesystem;

namespace {

class Onnx : public ::testing::Test {
 protected:
  void SetUp() override { mlcoreprove::usaRuntimeDiProva(); }
};

std::shared_ptr<MultiArray> riga(std::vector<float> v) {
  auto a = MultiArray::make({1, static_cast<std::int64_t>(v.size())}, DataType::Float32);
  for (std::size_t i = 0; i < v.size(); ++i) a->setLinear(static_cast<std::int64_t>(i), v[i]);
  return a;
}

DictionaryFeatureProvider con(const std::string& nome, std::shared_ptr<MultiArray> a) {
  return DictionaryFeatureProvider({{nome, FeatureValue::make(std::move(a))}});
}

std::vector<double> valori(const MultiArray& a) {
  std::vector<double> v;
  for (std::int64_t i = 0; i < a.count(); ++i) v.push_back(a[i]);
  return v;
}

}  // namespace

TEST_F(Onnx, CaricaEPrevede) {
  auto m = Model::load(grafo("somma.mlmodelc"));
  EXPECT_EQ(m->description().metadata.at("autore"), "prove");
  auto out = m->predict(con("x", riga({0, 1, -2, 0.5f})));
  auto y = out->featureValue("y")->multiArray();
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(y->dataType(), DataType::Float32);
  EXPECT_EQ(y->shape(), (std::vector<std::int64_t>{1, 4}));
  EXPECT_EQ(valori(*y), (std::vector<double>{1, 3, -3, 2}));
}

// The output owns the runtime's value: it outlives the model and the provider.
TEST_F(Onnx, UsciteProprietarieDeiValori) {
  std::shared_ptr<MultiArray> y;
  {
    auto m = Model::load(grafo("somma.mlmodelc"));
    y = m->predict(con("x", riga({1, 2, 3, 4})))->featureValue("y")->multiArray();
  }
  auto vista = MultiArray::wrap(static_cast<float*>(y->data()) + 2, {2}, DataType::Float32);
  EXPECT_EQ(valori(*vista), (std::vector<double>{7, 9}));
}

TEST_F(Onnx, IngressoConPassiImpacchettato) {
  auto m = Model::load(grafo("somma.mlmodelc"));
  float memoria[8] = {1, 99, 2, 99, 3, 99, 4, 99};
  auto x = MultiArray::wrap(memoria, {1, 4}, DataType::Float32, {8, 2});
  auto y = m->predict(con("x", x))->featureValue("y")->multiArray();
  EXPECT_EQ(valori(*y), (std::vector<double>{3, 5, 7, 9}));
  EXPECT_EQ(memoria[1], 99);
}

TEST_F(Onnx, StatiRiscrittiSoloDopoIlSuccesso) {
  auto m = Model::load(grafo("stato.mlmodelc"));
  ASSERT_EQ(m->description().states.size(), 1u);
  auto s = m->makeState();
  EXPECT_EQ(valori(*s->multiArray("h")), (std::vector<double>(4, 0)));
  m->predict(con("x", riga({1, 2, 3, 4})), *s);
  auto out = m->predict(con("x", riga({1, 1, 1, 1})), *s);
  EXPECT_EQ(valori(*out->featureValue("y")->multiArray()), (std::vector<double>{2, 3, 4, 5}));
  EXPECT_EQ(valori(*s->multiArray("h")), (std::vector<double>{2, 3, 4, 5}));
  // A failing prediction (a backing of the wrong shape) leaves the state as it was.
  PredictionOptions o;
  o.outputBackings["y"] = MultiArray::make({4}, DataType::Float32);
  EXPECT_THROW(m->predict(con("x", riga({1, 1, 1, 1})), *s, o), DomainError);
  EXPECT_EQ(valori(*s->multiArray("h")), (std::vector<double>{2, 3, 4, 5}));
  // A stateful model needs its state.
  EXPECT_THROW(m->predict(con("x", riga({1, 1, 1, 1}))), DomainError);
}

TEST_F(Onnx, MezzaPrecisioneConvertita) {
  auto m = Model::load(grafo("mezza.mlmodelc"));
  auto x = MultiArray::make({2, 3}, DataType::Float32);
  const float v[] = {0.5f, -3, 255, 1e-3f, 0, 2};
  for (int i = 0; i < 6; ++i) x->setLinear(i, v[i]);
  auto out = m->predict(con("x", x));
  auto y = out->featureValue("y")->multiArray();
  auto y16 = out->featureValue("y16")->multiArray();
  EXPECT_EQ(y->dataType(), DataType::Float32);
  EXPECT_EQ(y16->dataType(), DataType::Float16);
  using namespace piattaforma::calcolo;
  for (int i = 0; i < 6; ++i) {
    // The graph squares in half precision: the input rounded to half, the product too.
    float h = mezzaAFloat(floatAMezza(v[i]));
    float atteso = mezzaAFloat(floatAMezza(h * h));
    EXPECT_EQ((*y)[i], atteso) << i;
    EXPECT_EQ(static_cast<const std::uint16_t*>(y16->data())[i], floatAMezza(atteso)) << i;
  }
  // A Float16 input array goes to the half graph without conversion.
  auto x16 = MultiArray::make({2, 3}, DataType::Float16);
  x16->setLinear(0, 3);
  EXPECT_EQ((*m->predict(con("x", x16))->featureValue("y")->multiArray())[0], 9.0);
}

TEST_F(Onnx, InteriAllargatiERistretti) {
  auto m = Model::load(grafo("interi.mlmodelc"));
  auto ids = MultiArray::make({1, 5}, DataType::Int32);
  for (int i = 0; i < 5; ++i) ids->setLinear(i, 1000 * i - 1);
  auto out = m->predict(con("ids", ids));
  auto next = out->featureValue("next")->multiArray();
  EXPECT_EQ(next->dataType(), DataType::Int32);
  EXPECT_EQ(valori(*next), (std::vector<double>{0, 1000, 2000, 3000, 4000}));
  EXPECT_EQ(valori(*out->featureValue("count")->multiArray()), (std::vector<double>{5}));
  // The ranges allow 1 to 64 ids: both sides of each limit.
  for (std::int64_t n : {0, 1, 64, 65}) {
    auto a = MultiArray::make({1, n}, DataType::Int32);
    if (n >= 1 && n <= 64) EXPECT_NO_THROW(m->predict(con("ids", a))) << n;
    else EXPECT_THROW(m->predict(con("ids", a)), DomainError) << n;
  }
}

TEST_F(Onnx, DoppiEBooleani) {
  auto m = Model::load(grafo("doppio.mlmodelc"));
  auto x = MultiArray::make({3}, DataType::Float64);
  x->setLinear(0, -1.5);
  x->setLinear(1, 0);
  x->setLinear(2, 1e300);
  auto out = m->predict(con("x", x));
  EXPECT_EQ(valori(*out->featureValue("half")->multiArray()), (std::vector<double>{-0.75, 0, 5e299}));
  EXPECT_EQ(valori(*out->featureValue("positive")->multiArray()), (std::vector<double>{0, 0, 1}));
}

// Enumerated shapes: the batch is an axis of the tensor.
TEST_F(Onnx, FormeEnumerateDelLotto) {
  auto m = Model::load(grafo("righe.mlmodelc"));
  for (std::int64_t n : {1, 2, 3, 4}) {
    auto x = MultiArray::make({n, 3}, DataType::Float32);
    for (std::int64_t i = 0; i < x->count(); ++i) x->setLinear(i, static_cast<double>(i));
    if (n == 3) {
      EXPECT_THROW(m->predict(con("x", x)), DomainError);
      continue;
    }
    auto s = m->predict(con("x", x))->featureValue("s")->multiArray();
    ASSERT_EQ(s->count(), n);
    for (std::int64_t r = 0; r < n; ++r) EXPECT_EQ((*s)[r], 9.0 * r + 3);
  }
}

TEST_F(Onnx, LottoDiPrevisioni) {
  auto m = Model::load(grafo("somma.mlmodelc"));
  std::vector<std::shared_ptr<const FeatureProvider>> v;
  for (int i = 0; i < 4; ++i)
    v.push_back(std::make_shared<DictionaryFeatureProvider>(con("x", riga({float(i), 0, 0, 0}))));
  auto out = m->predictBatch(ArrayBatchProvider(v));
  ASSERT_EQ(out->count(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ((*out->features(i)->featureValue("y")->multiArray())[0], 2 * i + 1);
}

// A dense backing of the output's type and shape is written by the runtime
// itself; a padded one is filled through its strides. Either way it comes back.
TEST_F(Onnx, Supporti) {
  auto m = Model::load(grafo("somma.mlmodelc"));
  auto denso = MultiArray::make({1, 4}, DataType::Float32);
  PredictionOptions o;
  o.outputBackings["y"] = denso;
  auto out = m->predict(con("x", riga({1, 1, 1, 1})), o);
  EXPECT_EQ(out->featureValue("y")->multiArray(), denso);
  EXPECT_EQ(valori(*denso), (std::vector<double>(4, 3)));

  float memoria[8];
  std::fill(std::begin(memoria), std::end(memoria), -7.0f);
  auto imbottito = MultiArray::wrap(memoria, {1, 4}, DataType::Float32, {8, 2});
  o.outputBackings["y"] = imbottito;
  out = m->predict(con("x", riga({0, 1, 2, 3})), o);
  EXPECT_EQ(out->featureValue("y")->multiArray(), imbottito);
  EXPECT_EQ(valori(*imbottito), (std::vector<double>{1, 3, 5, 7}));
  EXPECT_EQ(memoria[1], -7.0f);

  // The backing is the input itself: the result still lands whole.
  auto x = riga({1, 2, 3, 4});
  o.outputBackings["y"] = x;
  out = m->predict(con("x", x), o);
  EXPECT_EQ(out->featureValue("y")->multiArray(), x);
  EXPECT_EQ(valori(*x), (std::vector<double>{3, 5, 7, 9}));

  o.outputBackings.clear();
  o.outputBackings["altro"] = denso;
  EXPECT_THROW(m->predict(con("x", riga({1, 1, 1, 1})), o), DomainError);
}

// Several threads on one model, without a lock in the layer.
TEST_F(Onnx, PrevisioniConcorrenti) {
  ModelConfiguration c;
  c.threadCount = 2;
  auto m = Model::load(grafo("stato.mlmodelc"), c);
  std::atomic<int> errori{0};
  std::vector<std::thread> fili;
  for (int t = 0; t < 4; ++t)
    fili.emplace_back([&, t] {
      auto s = m->makeState();
      for (int i = 0; i < 200; ++i) {
        auto y = m->predict(con("x", riga({float(t), 1, 0, 0})), *s)->featureValue("y")->multiArray();
        if ((*y)[0] != t * (i + 1.0) || (*y)[1] != i + 1.0) ++errori;
      }
    });
  for (auto& f : fili) f.join();
  EXPECT_EQ(errori.load(), 0);
}

TEST_F(Onnx, BundleGuasti) {
  struct Caso {
    const char* bundle;
    int codice;
    const char* testo;
  };
  const Caso casi[] = {
      {"rotto.mlmodelc", io, "Cannot load the model graph"},
      {"senzadescrizione.mlmodelc", io, "has no description"},
      {"disaccordo.mlmodelc", io, "input x has shape [1, 5] but the graph's is [1, 4]"},
      {"nomealtro.mlmodelc", io, "input z has no graph tensor \"z\""},
      {"tipoaltro.mlmodelc", io, "input x is Int32 but the graph's \"x\" is float32"},
      {"coreml.mlmodelc", unsupportedPlatform, "compiled Core ML models (.mlmodelc) cannot run on Linux"},
  };
  for (const auto& c : casi) {
    fs::path p = grafo(c.bundle);
    std::vector<fs::path> prima;
    for (auto& e : fs::recursive_directory_iterator(p)) prima.push_back(e.path());
    try {
      Model::load(p);
      ADD_FAILURE() << c.bundle;
    } catch (const DomainError& e) {
      EXPECT_EQ(e.domain(), "mlcore");
      EXPECT_EQ(e.code(), c.codice) << c.bundle;
      EXPECT_NE(e.descrizione().find(c.testo), std::string::npos) << e.descrizione();
      EXPECT_EQ(e.preservesCache(), c.codice == unsupportedPlatform) << c.bundle;
    }
    std::vector<fs::path> dopo;
    for (auto& e : fs::recursive_directory_iterator(p)) dopo.push_back(e.path());
    EXPECT_EQ(prima, dopo) << c.bundle;
  }
}

TEST_F(Onnx, GrafoRovinatoPortaLaCausaDelMotore) {
  try {
    Model::load(grafo("rotto.mlmodelc"));
    FAIL();
  } catch (const DomainError& e) {
    ASSERT_TRUE(e.underlying());
    try {
      std::rethrow_exception(e.underlying());
    } catch (const DomainError& u) {
      EXPECT_EQ(u.domain(), "onnxruntime");
      EXPECT_NE(u.code(), 0);
    }
  }
}

TEST_F(Onnx, LibreriaMancanteNonToccaLaCache) {
  Model::setRuntimeLibraryPath(mlcoreprove::materiale() / "non-qui" / "libonnxruntime.so.1");
  try {
    Model::load(grafo("somma.mlmodelc"));
    ADD_FAILURE();
  } catch (const DomainError& e) {
    EXPECT_EQ(e.code(), runtimeUnavailable);
    EXPECT_TRUE(e.preservesCache());
    EXPECT_NE(e.descrizione().find("non-qui"), std::string::npos);
  }
  EXPECT_TRUE(fs::exists(grafo("somma.mlmodelc") / "model.onnx"));
  mlcoreprove::usaRuntimeDiProva();
  EXPECT_NO_THROW(Model::load(grafo("somma.mlmodelc")));
}

TEST_F(Onnx, PercorsoPredefinitoNelServizioVoce) {
  Model::setRuntimeLibraryPath({});
  const char* dati = std::getenv("XDG_DATA_HOME");
  ASSERT_NE(dati, nullptr);
  EXPECT_EQ(Model::runtimeLibraryPath(), fs::path(dati) / "Velanto/voce/libonnxruntime.so.1");
  mlcoreprove::usaRuntimeDiProva();
}

// Compiled at every load and not kept: the package's folder and the temporary
// folder are as they were after a load, a failed one included.
TEST_F(Onnx, PacchettoCompilatoAlloScopoSenzaTracce) {
  const fs::path radice = fs::temp_directory_path() / ("mlcore-temporaneo-" + std::to_string(::getpid()));
  fs::remove_all(radice);
  const fs::path dir = radice / "modelli", temp = radice / "tmp";
  fs::create_directories(dir);
  fs::create_directories(temp);
  fs::copy(grafo("somma.mlpackage"), dir / "somma.mlpackage");
  fs::copy(grafo("senzadescrizione.mlmodelc"), dir / "guasto.mlpackage");
  fs::remove(dir / "guasto.mlpackage" / "coremldata.bin");
  auto elenco = [](const fs::path& d) {
    std::vector<std::string> v;
    for (auto& e : fs::recursive_directory_iterator(d)) v.push_back(fs::relative(e.path(), d).string());
    std::sort(v.begin(), v.end());
    return v;
  };
  const auto prima = elenco(dir);
  const char* vecchio = std::getenv("TMPDIR");
  const std::string tmpPrecedente = vecchio ? vecchio : "";
  ::setenv("TMPDIR", temp.c_str(), 1);
  auto modello = Model::loadCompilingTemporarily(dir / "somma.mlpackage");
  EXPECT_THROW(Model::loadCompilingTemporarily(dir / "guasto.mlpackage"), DomainError);
  EXPECT_THROW(Model::loadCompilingTemporarily(grafo("coreml.mlpackage")), DomainError);
  if (vecchio) ::setenv("TMPDIR", tmpPrecedente.c_str(), 1);
  else ::unsetenv("TMPDIR");
  EXPECT_EQ(valori(*modello->predict(con("x", riga({1, 1, 1, 1})))->featureValue("y")->multiArray()),
            (std::vector<double>(4, 3)));
  EXPECT_EQ(elenco(dir), prima);
  EXPECT_TRUE(elenco(temp).empty());
  fs::remove_all(radice);
}

TEST_F(Onnx, PacchettoCompilatoAccanto) {
  fs::path dir = fs::temp_directory_path() / ("mlcore-pacchetto-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy(grafo("somma.mlpackage"), dir / "somma.mlpackage");
  fs::path b = Model::compile(dir / "somma.mlpackage");
  EXPECT_EQ(b, dir / "somma.mlmodelc");
  std::ifstream f(b / "coremldata.bin");
  std::string prima;
  std::getline(f, prima);
  EXPECT_EQ(prima, onnxBundleMarker());
  EXPECT_EQ(valori(*Model::load(b)->predict(con("x", riga({1, 1, 1, 1})))->featureValue("y")->multiArray()),
            (std::vector<double>(4, 3)));
  EXPECT_TRUE(Model::functionNames(b).empty());
  // Compiled again over the old bundle; no leftovers beside it.
  EXPECT_EQ(Model::compile(dir / "somma.mlpackage"), b);
  std::size_t voci = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(dir)) ++voci;
  EXPECT_EQ(voci, 2u);
  fs::remove_all(dir);

  // A package that fails validation leaves nothing beside itself.
  fs::create_directories(dir);
  fs::copy(grafo("senzadescrizione.mlmodelc"), dir / "guasto.mlpackage");
  fs::remove(dir / "guasto.mlpackage" / "coremldata.bin");
  EXPECT_THROW(Model::compile(dir / "guasto.mlpackage"), DomainError);
  EXPECT_FALSE(fs::exists(dir / "guasto.mlmodelc"));
  voci = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(dir)) ++voci;
  EXPECT_EQ(voci, 1u);
  fs::remove_all(dir);

  for (auto* nome : {"coreml.mlpackage", "coreml.mlmodelc"}) {
    try {
      Model::compile(grafo(nome));
      ADD_FAILURE();
    } catch (const DomainError& e) {
      EXPECT_EQ(e.code(), unsupportedPlatform);
      EXPECT_EQ(e.descrizione(), unsupportedPlatformText(grafo(nome)));
    }
    EXPECT_THROW(Model::functionNames(grafo(nome)), DomainError);
  }
}

TEST_F(Onnx, DescrizioneAndataERitorno) {
  auto m = Model::load(grafo("interi.mlmodelc"));
  auto d = ModelDescription::fromJson(m->description().toJson());
  EXPECT_EQ(d.toJson(), m->description().toJson());
  EXPECT_EQ(d.input("ids")->constraint.type, ShapeConstraint::Type::range);
  EXPECT_EQ(d.output("count")->graphOutput, "forma");
  EXPECT_EQ(d.input("ids")->dataType, DataType::Int32);
}

// The loader by itself, as the speech service uses it: element types, shapes and names.
TEST_F(Onnx, IlCaricatoreDescriveIlGrafo) {
  piattaforma::onnx::RuntimeOnnx r((mlcoreprove::materiale() / "libonnxruntime.so.1").string());
  EXPECT_EQ(r.versione().substr(0, 2), "1.");
  auto s = r.apri(grafo("doppio.mlmodelc").string() + "/model.onnx", 1);
  EXPECT_EQ(s->numeroIngressi(), 1u);
  auto u = s->uscite();
  ASSERT_EQ(u.size(), 2u);
  EXPECT_EQ(u[0].nome, "half");
  EXPECT_EQ(u[0].tipo, piattaforma::onnx::TipoElemento::float64);
  EXPECT_EQ(u[1].tipo, piattaforma::onnx::TipoElemento::booleano);
  EXPECT_EQ(u[1].forma, (std::vector<std::int64_t>{3}));
  // A library that is not the runtime, or none at all, is refused by name.
  for (const char* altra : {"/nessuna/libonnxruntime.so.1", "libm.so.6"}) {
    try {
      piattaforma::onnx::RuntimeOnnx x(altra);
      ADD_FAILURE() << altra;
    } catch (const piattaforma::onnx::ErroreInutilizzabile& e) {
      EXPECT_NE(std::string(e.what()).find(std::string(altra) == "libm.so.6" ? "OrtGetApiBase" : "non caricabile"),
                std::string::npos)
          << e.what();
    }
  }
}

// Named functions are sub-bundles: each has its own graph and description; no
// name is the top-level graph; a compiled package keeps its functions.
TEST_F(Onnx, FunzioniComeSottoBundle) {
  EXPECT_EQ(Model::functionNames(grafo("funzioni.mlmodelc")), (std::vector<std::string>{"meno", "triplo"}));
  EXPECT_TRUE(Model::functionNames(grafo("somma.mlmodelc")).empty());
  auto prevedi = [](const fs::path& bundle, std::optional<std::string> funzione, std::vector<float> x) {
    ModelConfiguration c;
    c.functionName = funzione;
    auto m = Model::load(bundle, c);
    EXPECT_EQ(m->configuration().functionName, funzione);
    return valori(*m->predict(con("x", riga(std::move(x))))->featureValue("y")->multiArray());
  };
  EXPECT_EQ(prevedi(grafo("funzioni.mlmodelc"), std::nullopt, {0, 1, 2, 3}), (std::vector<double>{1, 3, 5, 7}));
  EXPECT_EQ(prevedi(grafo("funzioni.mlmodelc"), "triplo", {0, 1, 2, 3}), (std::vector<double>{0, 3, 6, 9}));
  EXPECT_EQ(prevedi(grafo("funzioni.mlmodelc"), "meno", {5, 7}), (std::vector<double>{4, 6}));
  for (const char* assente : {"enc_15000ms", "../somma.mlmodelc", "triplo/.."}) {
    SCOPED_TRACE(assente);
    ModelConfiguration c;
    c.functionName = assente;
    try {
      Model::load(grafo("funzioni.mlmodelc"), c);
      ADD_FAILURE() << "loaded";
    } catch (const DomainError& e) {
      EXPECT_NE(std::string(e.what()).find("has no function \"" + std::string(assente) + "\""), std::string::npos);
    }
  }
  auto copia = fs::temp_directory_path() / ("funzioni-" + std::to_string(::getpid()));
  fs::remove_all(copia);
  fs::create_directories(copia);
  fs::copy(grafo("funzioni.mlpackage"), copia / "funzioni.mlpackage", fs::copy_options::recursive);
  auto compilato = Model::compile(copia / "funzioni.mlpackage");
  EXPECT_EQ(Model::functionNames(compilato), (std::vector<std::string>{"meno", "triplo"}));
  EXPECT_EQ(prevedi(compilato, "meno", {1, 2}), (std::vector<double>{0, 1}));
  fs::remove_all(copia);
}
