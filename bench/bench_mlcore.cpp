// The model layer's own cost: one prediction through mlcore (input checks,
// provider lookups, output arrays owning the runtime's values) against the bare
// runtime call on the same small graph (y = 2x + 1 on [1, 4]), one thread each.
// Target: the overhead stays under 20 µs. The runtime comes from the npm cache,
// the graph is written at start with Debian's python3-onnx.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "Piattaforma/MLCore/Model.hpp"
#include "Piattaforma/Onnx/RuntimeOnnx.hpp"

namespace {

namespace fs = std::filesystem;
namespace ml = piattaforma::mlcore;
namespace ox = piattaforma::onnx;

const fs::path& materiale() {
  static const fs::path d = [] {
    fs::path t = fs::temp_directory_path() / ("velanto-bench-mlcore-" + std::to_string(::getpid()));
    std::string script = std::string(VELANTO_SORGENTI) + "/tests/Piattaforma/MLCore/prepara-prove.sh";
    std::string npm = std::string(VELANTO_CACHE) + "/npm";
    pid_t p = ::fork();
    if (p == 0) {
      const char* argv[] = {"/bin/bash", script.c_str(), t.c_str(), npm.c_str(), nullptr};
      ::execv("/bin/bash", const_cast<char* const*>(argv));
      ::_exit(127);
    }
    int stato = 0;
    if (p < 0 || ::waitpid(p, &stato, 0) != p || !WIFEXITED(stato) || WEXITSTATUS(stato) != 0)
      throw std::runtime_error("preparazione del materiale non riuscita");
    std::atexit(
        [] { fs::remove_all(fs::temp_directory_path() / ("velanto-bench-mlcore-" + std::to_string(::getpid()))); });
    return t;
  }();
  return d;
}

struct Banco {
  ox::RuntimeOnnx runtime{(materiale() / "libonnxruntime.so.1").string()};
  std::unique_ptr<ox::RuntimeOnnx::Sessione> sessione =
      runtime.apri((materiale() / "grafi/somma.mlmodelc/model.onnx").string(), 1);
  std::shared_ptr<ml::Model> modello = [] {
    ml::Model::setRuntimeLibraryPath(materiale() / "libonnxruntime.so.1");
    return ml::Model::load(materiale() / "grafi/somma.mlmodelc");
  }();
  float x[4] = {1, 2, 3, 4};
  std::shared_ptr<ml::MultiArray> xa = ml::MultiArray::wrap(x, {1, 4}, ml::DataType::Float32);
  ml::DictionaryFeatureProvider ingresso{{{"x", ml::FeatureValue::make(xa)}}};

  float nudo() const {
    std::vector<ox::Ingresso> in{{"x", ox::TipoElemento::float32, const_cast<float*>(x), sizeof x, {1, 4}}};
    auto v = sessione->esegui(in, {"y"}, {nullptr});
    return static_cast<const float*>(v[0]->dati())[3];
  }
  float mlcore() const {
    auto out = modello->predict(ingresso);
    return static_cast<const float*>(out->featureValue("y")->multiArray()->data())[3];
  }
};

Banco& banco() {
  static Banco b;
  return b;
}

void BM_RuntimeNudo(benchmark::State& s) {
  auto& b = banco();
  for (auto _ : s) benchmark::DoNotOptimize(b.nudo());
}
BENCHMARK(BM_RuntimeNudo);

void BM_PrevisioneMlcore(benchmark::State& s) {
  auto& b = banco();
  for (auto _ : s) benchmark::DoNotOptimize(b.mlcore());
}
BENCHMARK(BM_PrevisioneMlcore);

// Both in turn within one run, so machine noise falls on both alike; the counter
// is the layer's overhead per prediction in microseconds (target < 20).
void BM_SovraccaricoMlcore(benchmark::State& s) {
  auto& b = banco();
  using orologio = std::chrono::steady_clock;
  orologio::duration nudo{}, strato{};
  for (auto _ : s) {
    auto t0 = orologio::now();
    benchmark::DoNotOptimize(b.nudo());
    auto t1 = orologio::now();
    benchmark::DoNotOptimize(b.mlcore());
    auto t2 = orologio::now();
    nudo += t1 - t0;
    strato += t2 - t1;
  }
  double n = static_cast<double>(s.iterations());
  s.counters["nudo_us"] = std::chrono::duration<double, std::micro>(nudo).count() / n;
  s.counters["mlcore_us"] = std::chrono::duration<double, std::micro>(strato).count() / n;
  s.counters["sovraccarico_us"] = std::chrono::duration<double, std::micro>(strato - nudo).count() / n;
}
BENCHMARK(BM_SovraccaricoMlcore);

}  // namespace
