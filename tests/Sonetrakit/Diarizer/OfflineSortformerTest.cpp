// The whole-recording Sortformer diarizer: its column alignment against an
// optimal assignment found by trying every one (tools/oro_allineamento.py), and
// a model that reads two tone voices from the log-mel bands but writes them into
// columns permuted differently in every window, which only the alignment on the
// overlap can bring back together.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "Piattaforma/MLCore/Features.hpp"
#include "Piattaforma/MLCore/InProcess.hpp"
#include "Sonetrakit/Diarizer/OfflineSortformerDiarizer.hpp"
#include "Sonetrakit/Diarizer/SortformerError.hpp"
#include "tests/Sonetrakit/Diarizer/VociTonali.hpp"

using namespace sonetrakit;
namespace ml = piattaforma::mlcore;
namespace fs = std::filesystem;
using namespace voci_tonali;

namespace {

constexpr int kS = 4, kMelBands = 128, kWinMel = 3072, kWinOut = 384;

struct Finestre {
  std::mutex m;
  std::vector<int> lunghezze;  // mel_length of each call, in order
};

ml::InProcessModel modello(std::shared_ptr<Finestre> visti) {
  ml::InProcessModel m;
  ml::FeatureDescription mel{"mel"}, lunghezza{"mel_length"}, preds{"speaker_preds"};
  mel.shape = {1, kMelBands, kWinMel};
  lunghezza.shape = {1};
  lunghezza.dataType = ml::DataType::Int32;
  preds.shape = {1, kWinOut, kS};
  m.description.inputs = {mel, lunghezza};
  m.description.outputs = {preds};
  // Window k writes voice v into column permutazioni[k % 4][v].
  static const int permutazioni[4][2] = {{0, 1}, {1, 0}, {2, 3}, {3, 2}};
  m.predict = [visti](const ml::FeatureProvider& in, ml::State*, std::map<std::string, ml::FeatureValue>& out) {
    const auto melA = in.featureValue("mel")->multiArray();
    const int n = static_cast<int>((*in.featureValue("mel_length")->multiArray())[0]);
    int k;
    {
      std::lock_guard g(visti->m);
      k = static_cast<int>(visti->lunghezze.size());
      visti->lunghezze.push_back(n);
    }
    auto p = ml::MultiArray::make({1, kWinOut, kS}, ml::DataType::Float32);
    auto* v = static_cast<float*>(p->data());
    for (int f = 0; f < kWinOut; ++f) {
      for (int j = 0; j < kS; ++j) v[f * kS + j] = 0.03f + 0.001f * static_cast<float>(j);
      int x = voce(livelli([&](int t, int b) { return static_cast<float>((*melA)[std::int64_t{b} * kWinMel + t]); },
                           f * 8, std::min(n, f * 8 + 8)));
      if (x >= 0) v[f * kS + permutazioni[k % 4][x]] = 0.9f;
    }
    out["speaker_preds"] = ml::FeatureValue::make(p);
  };
  return m;
}

class OfflineSortformer : public ::testing::Test {
 protected:
  void SetUp() override {
    cartella = fs::temp_directory_path() / ("offline-sortformer-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(cartella);
    visti = std::make_shared<Finestre>();
    registrazione_ = ml::InProcessRegistry::shared().add("offline-sortformer-voci", modello(visti));
    ml::writeBundle(cartella / "SortformerOffline_v2.1.mlmodelc", registrazione_.key());
  }
  void TearDown() override { fs::remove_all(cartella); }
  std::unique_ptr<OfflineSortformerDiarizer> diarizzatore(int overlap) {
    auto d = std::make_unique<OfflineSortformerDiarizer>(
        OfflineSortformerConfig::make(ModelNames::Sortformer::ModelPrecision::fp16, overlap));
    d->initialize(cartella / "SortformerOffline_v2.1.mlmodelc", ml::ComputeUnits::cpuOnly);
    return d;
  }
  fs::path cartella;
  std::shared_ptr<Finestre> visti;
  ml::InProcessRegistry::Registration registrazione_;
};

}  // namespace

TEST(OfflineAlignment, MatchesTheOptimalAssignment) {
  std::ifstream f(VELANTO_SORGENTI "/tests/Sonetrakit/Diarizer/oro-allineamento.json");
  ASSERT_TRUE(f);
  auto oro = nlohmann::json::parse(f);
  ASSERT_GE(oro["cases"].size(), 10u);
  for (const auto& c : oro["cases"]) {
    auto a = c["a"].get<std::vector<float>>(), b = c["b"].get<std::vector<float>>();
    EXPECT_EQ(alignSpeakers(a, b, c["m"], kS), c["target"].get<std::vector<int>>());
  }
  // Empty or short blocks: the identity; equal scores: the earliest enumerated (the identity).
  EXPECT_EQ(alignSpeakers({}, {}, 0, kS), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(alignSpeakers(std::vector<float>(4, 1.0f), std::vector<float>(8, 1.0f), 2, kS),
            (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(alignSpeakers(std::vector<float>(8, 0.5f), std::vector<float>(8, 0.5f), 2, kS),
            (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(OfflineSortformer, PermutedWindowColumnsAreBroughtBackTogether) {
  const auto tt = turni(5);
  const auto audio = registrazione(tt, 70.0);
  auto d = diarizzatore(100);
  EXPECT_TRUE(d->isAvailable());
  auto t = d->processComplete(audio);
  // 7001 mel frames: windows start 2272 mel frames apart, the last one short.
  EXPECT_EQ(visti->lunghezze, (std::vector<int>{3072, 3072, 2457}));
  EXPECT_EQ(t->numFinalizedFrames(), (7001 + 7) / 8);
  EXPECT_EQ(t->numTentativeFrames(), 0);
  EXPECT_LT(der(*t, tt), 0.05);
  // The low voice stays in the first window's column 0, the high one in column 1.
  for (auto& [slot, sp] : t->speakers()) EXPECT_TRUE(slot == 0 || slot == 1) << slot;

  // Back to back, without the alignment, the voices change columns window by window.
  visti->lunghezze.clear();
  auto senza = diarizzatore(0);
  auto s = senza->processComplete(audio);
  EXPECT_GT(der(*s, tt), 0.3);
  EXPECT_GT(s->speakers().size(), 2u);
}

TEST_F(OfflineSortformer, ShortAndEmptyRecordings) {
  auto d = diarizzatore(100);
  auto vuota = d->processComplete({});
  EXPECT_EQ(vuota->numFrames(), 0);
  EXPECT_FALSE(vuota->hasSegments());
  EXPECT_TRUE(visti->lunghezze.empty());
  auto uno = d->processComplete(std::vector<float>{0.1f});
  EXPECT_EQ(visti->lunghezze, std::vector<int>{1});
  EXPECT_EQ(uno->numFinalizedFrames(), 1);
  // Shorter than a window: one window with its real length.
  visti->lunghezze.clear();
  const auto tt = turni(1);
  auto a8 = registrazione(tt, 14.0);
  auto t = d->processComplete(a8, 16000.0);
  EXPECT_EQ(visti->lunghezze, std::vector<int>{1401});
  EXPECT_LT(der(*t, tt), 0.05);

  OfflineSortformerDiarizer vuoto;
  EXPECT_FALSE(vuoto.isAvailable());
  EXPECT_THROW(vuoto.processComplete(a8), SortformerError);
}
