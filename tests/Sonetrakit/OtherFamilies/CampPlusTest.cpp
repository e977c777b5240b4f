// The CAM++ voice print: on generated graphs whose print comes from per-bin
// variances (so only a pipeline that removes the means first gets it right),
// against the numpy reference; unusual features and missing outputs on scripted
// models; download, presence and package compilation through the fake hub.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "Famiglie.hpp"
#include "Sonetrakit/Audio/AudioConverter.hpp"
#include "Sonetrakit/Embedding/CampPlus.hpp"
#include "Sonetrakit/Foundation/ASRTypes.hpp"

namespace sonetrakit {
namespace {

using namespace famiglie;

std::vector<float> toni(std::size_t n, const std::vector<std::array<double, 3>>& t, double scarto) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    double v = scarto;
    for (const auto& [a, f, fase] : t) v += a * std::sin(2 * M_PI * f * static_cast<double>(i) / 16000 + fase);
    x[i] = static_cast<float>(v);
  }
  return x;
}

TEST(CampPlus, ImprontaComeIlRiferimentoEMedieTolte) {
  usaRuntimeDiProva();
  std::ifstream f(std::string(VELANTO_SORGENTI) + "/tests/Sonetrakit/OtherFamilies/campplus-oro.json");
  const auto oro = nlohmann::json::parse(f);
  std::vector<std::array<double, 3>> t;
  for (const auto& x : oro["waveform"]["tones"]) t.push_back({x[0], x[1], x[2]});
  const auto voce = toni(oro["waveform"]["samples"], t, oro["waveform"]["offset"]);

  CampPlusEmbedder e(CampPlusModels::load(grafi() / "campplus"));
  const auto impronta = e.embed(voce);
  const auto attesa = oro["embedding"].get<std::vector<float>>();
  ASSERT_EQ(impronta.size(), 192u);
  for (std::size_t i = 0; i < attesa.size(); ++i) EXPECT_NEAR(impronta[i], attesa[i], 2e-4) << i;

  // The same voice is the same print; a constant offset changes nothing, since
  // each bin's mean goes; another voice is another print.
  EXPECT_NEAR(CampPlusEmbedder::cosineSimilarity(impronta, e.embed(voce)), 1.0f, 1e-6);
  EXPECT_NEAR(CampPlusEmbedder::cosineSimilarity(impronta, e.embed(toni(voce.size(), t, -0.2))), 1.0f, 1e-5);
  EXPECT_LT(CampPlusEmbedder::cosineSimilarity(impronta, e.embed(toni(voce.size(), {{0.3, 3100, 0}}, 0))), 0.99f);

  // A file at another rate: read, converted to 16 kHz, embedded.
  const fs::path file = fs::temp_directory_path() / ("velanto-campplus-" + std::to_string(::getpid()) + ".wav");
  const std::string comando = "sox -q -D -r 44100 -n -r 44100 -c 2 -b 16 " + file.string() + " synth 0.5 sine 220";
  ASSERT_EQ(std::system(comando.c_str()), 0);
  EXPECT_EQ(e.embedding(file), e.embed(AudioConverter().resampleAudioFile(file)));
  fs::remove(file);
}

struct CampPlusScriptato : ::testing::Test {
  fs::path cartella = fs::temp_directory_path() / ("velanto-campplus-" + std::to_string(::getpid()));
  Scriptati s{cartella};
  std::shared_ptr<ml::MultiArray> ricevute;
  void TearDown() override { fs::remove_all(cartella); }

  // A preprocessor that gives `caratteristiche` (none when null) and a network
  // that keeps what it got and gives `impronta` (none when null).
  CampPlusEmbedder embedder(std::shared_ptr<ml::MultiArray> caratteristiche, std::shared_ptr<ml::MultiArray> impronta) {
    ml::InProcessModel pre;
    pre.description.inputs = {{"waveform"}};
    pre.predict = [caratteristiche](const ml::FeatureProvider&, ml::State*, auto& out) {
      if (caratteristiche) out.emplace("features", ml::FeatureValue::make(caratteristiche));
      else out.emplace("features", ml::FeatureValue::make(std::int64_t{3}));
    };
    ml::InProcessModel rete;
    rete.description.inputs = {{"feats"}};
    rete.predict = [this, impronta](const ml::FeatureProvider& in, ml::State*, auto& out) {
      ricevute = in.featureValue("feats")->multiArray();
      if (impronta) out.emplace("embedding", ml::FeatureValue::make(impronta));
    };
    return CampPlusEmbedder(CampPlusModels{s.carica(std::move(pre)), s.carica(std::move(rete))});
  }
};

TEST_F(CampPlusScriptato, CaratteristicheInsolite) {
  // No frames: passed on as they are.
  auto e = embedder(array({1, 0, 80}), array({1, 192}, 2));
  EXPECT_NEAR(e.embed({0.1f})[0], 1 / std::sqrt(192.0f), 1e-6);
  EXPECT_EQ(ricevute->shape(), (std::vector<std::int64_t>{1, 0, 80}));

  // 40 bins, read through padded strides: each bin's mean over time removed.
  std::vector<float> memoria(1 * 3 * 48, -99.0f);
  auto strane = ml::MultiArray::wrap(memoria.data(), {1, 3, 40}, ml::DataType::Float32, {144, 48, 1}, nullptr);
  for (int t = 0; t < 3; ++t)
    for (int b = 0; b < 40; ++b) strane->set({0, t, b}, static_cast<float>(b * 10 + t));
  embedder(strane, array({1, 192}, 1)).embed({0.1f, 0.2f});
  for (int b = 0; b < 40; ++b)
    for (int t = 0; t < 3; ++t) EXPECT_EQ(ricevute->get({0, t, b}), t - 1.0) << b;
  EXPECT_EQ(memoria[40], -99.0f);  // the padding is never touched

  // All-zero print: zeros, not NaN.
  EXPECT_EQ(embedder(array({1, 2, 80}, 1), array({1, 192}, 0)).embed({0.1f}), std::vector<float>(192, 0.0f));
}

TEST_F(CampPlusScriptato, UsciteSbagliateOMancanti) {
  const struct {
    std::shared_ptr<ml::MultiArray> caratteristiche, impronta;
    const char* testo;
  } casi[] = {
      {nullptr, array({192}), "ASR processing failed: CAM++ preprocessor produced no `features`"},
      {array({1, 80}), array({192}),
       "ASR processing failed: CAM++ preprocessor features: expected float32 [1, T, 80], got Float32 [1, 80]"},
      {array({1, 4, 80}, 0, ml::DataType::Float16), array({192}),
       "ASR processing failed: CAM++ preprocessor features: expected float32 [1, T, 80], got Float16 [1, 4, 80]"},
      {array({1, 4, 80}), nullptr, "ASR processing failed: CAM++ produced no `embedding`"},
  };
  for (const auto& k : casi) {
    try {
      embedder(k.caratteristiche, k.impronta).embed({0.5f});
      ADD_FAILURE() << k.testo;
    } catch (const ASRError& e) {
      EXPECT_EQ(e.descrizione(), k.testo);
    }
  }
  EXPECT_FLOAT_EQ(CampPlusEmbedder::cosineSimilarity(std::vector<float>(192, 1.0f), {1, 2, 3}), 6.0f);
  EXPECT_EQ(CampPlusEmbedder::cosineSimilarity({}, {1, 2, 3}), 0.0f);
}

}  // namespace
}  // namespace sonetrakit
