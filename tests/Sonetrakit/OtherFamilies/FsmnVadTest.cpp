// The FSMN voice activity detector: its decision rule against worked values, the
// whole road on generated graphs where loud frames score low (long audio scored in
// windows without gap or repetition), scorer buckets and missing outputs on
// scripted models.
#include <gtest/gtest.h>

#include <cmath>

#include "Famiglie.hpp"
#include "Sonetrakit/Foundation/ASRTypes.hpp"
#include "Sonetrakit/Vad/FsmnVad.hpp"

namespace sonetrakit {
namespace {

using namespace famiglie;

std::vector<float> punteggi(std::initializer_list<std::pair<float, int>> tratti) {
  std::vector<float> p;
  for (auto [v, n] : tratti) p.insert(p.end(), n, v);
  return p;
}

TEST(FsmnRegola, ValoriDiEsempio) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* nome;
    std::vector<float> s;
    std::vector<FsmnVadSegment> attesi;
  } casi[] = {
      {"vuoto", {}, {}},
      {"tutto basso", punteggi({{0.1f, 300}}), {{0, 3000}}},
      // The count falls to 15 at frame 204; the 80th quiet frame is 283, end 213.
      {"fine", punteggi({{0.1f, 200}, {0.9f, 200}}), {{0, 2130}}},
      {"sguardo indietro", punteggi({{0.9f, 100}, {0.1f, 50}, {0.9f, 200}}), {{790, 1630}}},
      // 0.2 is low, NaN is not; at exactly 15 the state swings in and out of speech
      // until the count drops, so the quiet run starts at frame 19 and ends at 98.
      {"soglia inclusa, NaN no", punteggi({{0.2f, 15}, {nan, 200}}), {{0, 280}}},
      // 60 s at most: closed at 6000 frames after its start, the next opens 35 back.
      {"lungo", punteggi({{0.1f, 6100}}), {{0, 60000}, {59660, 61000}}},
  };
  for (const auto& k : casi) EXPECT_EQ(segmentsFromScores(k.s), k.attesi) << k.nome;
}

std::vector<float> tono(std::size_t n, std::size_t da, std::size_t a) {
  std::vector<float> x(n, 0.0f);
  for (std::size_t i = da; i < a; ++i) x[i] = 0.3f * static_cast<float>(std::sin(2 * M_PI * 440 * i / 16000.0));
  return x;
}

TEST(FsmnGrafi, ParlatoInMillisecondiEFinestreSenzaBuchi) {
  usaRuntimeDiProva();
  FsmnVadManager vad(FsmnVadModels::load(grafi() / "fsmn"));
  EXPECT_TRUE(vad.detectSpeech(std::vector<float>{}).empty());
  // Loud from 1.0 s to 2.5 s: opens at frame 114 looking back 35, ends 70 back from the 80th quiet frame.
  EXPECT_EQ(vad.detectSpeech(tono(64000, 16000, 40000)), (std::vector<FsmnVadSegment>{{790, 2630}}));
  // The same from a file at another rate, converted on reading.
  const fs::path file = fs::temp_directory_path() / ("velanto-fsmn-" + std::to_string(::getpid()) + ".wav");
  const std::string comando = "sox -q -D -r 48000 -n -r 48000 -c 1 -b 16 " + file.string() +
                              " synth 1 sine 440 vol 0 : synth 1.5 sine 440 vol 0.3 : synth 1.5 sine 440 vol 0";
  ASSERT_EQ(std::system(comando.c_str()), 0);
  EXPECT_EQ(vad.detectSpeech(file), (std::vector<FsmnVadSegment>{{790, 2630}}));
  fs::remove(file);

  // 40 s, each frame a constant of its own: every frame scored once, as its power says.
  const std::size_t frame = 4000;
  std::vector<float> x(frame * 160);
  auto livello = [](std::size_t j) { return 0.001f * static_cast<float>((j * 37) % 101); };
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = livello(i / 160);
  const auto s = vad.frameScores(x);
  ASSERT_EQ(s.size(), frame);
  for (std::size_t j = 0; j < frame; ++j) {
    const double p = std::pow(static_cast<double>(livello(j)) * 32768.0, 2);
    ASSERT_NEAR(s[j], 1e6 / (1e6 + p), 1e-4) << j;
  }
}

struct FsmnScriptato : ::testing::Test {
  fs::path cartella = fs::temp_directory_path() / ("velanto-fsmn-" + std::to_string(::getpid()));
  Scriptati s{cartella};
  std::vector<std::int64_t> secchi;
  void TearDown() override { fs::remove_all(cartella); }
  FsmnVadManager manager(std::int64_t frame, bool conCaratteristiche = true, bool conPunteggi = true) {
    ml::InProcessModel pre;
    pre.description.inputs = {{"waveform"}};
    pre.predict = [=](const ml::FeatureProvider&, ml::State*, auto& out) {
      if (conCaratteristiche) out.emplace("features", ml::FeatureValue::make(array({1, frame, 400}, 0.5f)));
    };
    ml::InProcessModel punt;
    punt.description.inputs = {{"feats"}};
    punt.predict = [this, conPunteggi](const ml::FeatureProvider& in, ml::State*, auto& out) {
      auto f = in.featureValue("feats")->multiArray();
      secchi.push_back(f->shape()[1]);
      if (conPunteggi) out.emplace("scores", ml::FeatureValue::make(array({1, f->shape()[1], 3}, 0.1f)));
    };
    return FsmnVadManager(FsmnVadModels{s.carica(std::move(pre)), s.carica(std::move(punt))});
  }
};

TEST_F(FsmnScriptato, SecchiDelPunteggiatoreEUsciteMancanti) {
  for (auto [t, d] : {std::pair<std::int64_t, std::int64_t>{1, 512}, {512, 512}, {513, 1024}, {2049, 3072}, {3072, 3072}}) {
    EXPECT_EQ(manager(t).scoreWindow({0.1f}).size(), static_cast<std::size_t>(t));
    EXPECT_EQ(secchi.back(), d) << t;
  }
  EXPECT_TRUE(manager(0).scoreWindow({0.1f}).empty());
  const struct {
    std::int64_t frame;
    bool caratteristiche, punteggi;
    const char* testo;
  } casi[] = {
      {10, false, true, "ASR processing failed: FSMN-VAD preprocessor produced no `features`"},
      {10, true, false, "ASR processing failed: FSMN-VAD scorer produced no `scores`"},
      {3073, true, true,
       "ASR processing failed: FSMN-VAD preprocessor produced 3073 frames for one window; the scorer takes at most "
       "3072"},
  };
  for (const auto& k : casi) {
    try {
      manager(k.frame, k.caratteristiche, k.punteggi).frameScores({0.1f, 0.2f});
      ADD_FAILURE() << k.testo;
    } catch (const ASRError& e) {
      EXPECT_EQ(e.descrizione(), k.testo);
    }
  }
}

}  // namespace
}  // namespace sonetrakit
