// Sliding windows, batches and powerset decoding of the offline segmentation,
// on a scripted segmentation model loaded through the model layer.
#include "Sonetrakit/OfflineDiarization/OfflineSegmentation.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <limits>
#include <numeric>

#include "Sonetrakit/OfflineDiarization/ModelliScritti.hpp"

namespace sonetrakit {
namespace {

using namespace offlineprove;
using K = OfflineDiarizationError::Kind;

TEST(LogSumExp, ValoriDiRiferimentoDiSciPy) {
  std::ifstream f(VELANTO_SORGENTI "/tests/Sonetrakit/OfflineDiarization/oro-logsumexp.json");
  const auto oro = nlohmann::json::parse(f);
  for (const auto& caso : oro["logsumexp"]) {
    const auto x = caso["x"].get<std::vector<float>>();
    const double atteso = caso["lse"];
    EXPECT_NEAR(logSumExp(x), atteso, 1e-5 * std::max(1.0, std::abs(atteso))) << caso["x"].dump();
  }
  EXPECT_EQ(logSumExp({}), -std::numeric_limits<float>::infinity());
  EXPECT_FLOAT_EQ(logSumExp({0, 0}), std::log(2.0f));
}

// Every window's frames take the scores the script gives for the window's first
// sample; the rows the model saw are kept.
struct SegmentazioneScritta {
  std::int64_t frame = 4, classi = 8;
  int rango = 3;
  bool senzaArray = false;
  std::function<std::vector<float>(float primo, std::int64_t frame)> punteggi = [](float, std::int64_t) {
    return std::vector<float>{0, 5, 0, 0, 0, 0, 0, 0};
  };
  std::shared_ptr<std::mutex> m = std::make_shared<std::mutex>();
  std::shared_ptr<std::vector<std::vector<float>>> righe = std::make_shared<std::vector<std::vector<float>>>();
  std::shared_ptr<std::vector<std::int64_t>> lotti = std::make_shared<std::vector<std::int64_t>>();

  InProcessModel modello() const {
    InProcessModel im;
    im.description.inputs.push_back(arrayDescritto("audio", {-1, 1, -1}));
    im.description.outputs.push_back(arrayDescritto("log_probs", {}));
    im.description.outputs.back().isOptional = senzaArray;
    im.description.outputs.push_back({.name = "count", .type = FeatureType::int64, .isOptional = true});
    auto self = *this;
    im.predict = [self](const FeatureProvider& in, State*, std::map<std::string, FeatureValue>& out) {
      const auto a = in.featureValue("audio")->multiArray();
      const std::int64_t n = a->shape()[0], L = a->shape()[2];
      std::vector<std::int64_t> forma = self.rango == 3   ? std::vector<std::int64_t>{n, self.frame, self.classi}
                                        : self.rango == 2 ? std::vector<std::int64_t>{self.frame, self.classi}
                                                          : std::vector<std::int64_t>{self.classi};
      auto y = MultiArray::make(forma, DataType::Float32);
      auto* d = static_cast<float*>(y->data());
      std::lock_guard l(*self.m);
      self.lotti->push_back(n);
      for (std::int64_t w = 0; w < n; ++w) {
        std::vector<float> riga(static_cast<std::size_t>(L));
        for (std::int64_t i = 0; i < L; ++i) riga[static_cast<std::size_t>(i)] = static_cast<float>(a->get({w, 0, i}));
        self.righe->push_back(riga);
        if (self.rango != 3 && w > 0) continue;
        for (std::int64_t f = 0; f < (self.rango == 1 ? 1 : self.frame); ++f) {
          const auto s = self.punteggi(riga[0], f);
          std::copy(s.begin(), s.end(), d + (w * self.frame + f) * self.classi);
        }
      }
      out["count"] = FeatureValue::make(std::int64_t{n});
      if (!self.senzaArray) out["log_probs"] = FeatureValue::make(y);
    };
    return im;
  }
};

OfflineDiarizerConfig::Segmentation piccola(std::int64_t lotto = 32) {
  OfflineDiarizerConfig::Segmentation s;
  s.windowDurationSeconds = 1.0;
  s.sampleRate = 100;  // windows of 100 samples, a step of 20
  s.batchSize = lotto;
  return s;
}

class Segmentazione : public ::testing::Test {
 protected:
  CartellaProvvisoria cartella{"segmentazione"};
};

TEST_F(Segmentazione, FinestreScorrevoliLetteComeIntereERiempiteDiZeri) {
  SegmentazioneScritta script;
  ModelloScritto m(cartella.percorso, "seg-finestre", script.modello());
  std::vector<float> segnale(230);
  for (std::size_t i = 0; i < segnale.size(); ++i) segnale[i] = 1.0f + static_cast<float>(i);
  ArrayAudioSampleSource sorgente(segnale);
  OfflineSegmentationProcessor p;
  const auto out = p.segment(sorgente, *m.modello, piccola(3));
  // ⌈230 / 20⌉ windows at offsets k × 20, in batches of 3, after one warm-up.
  EXPECT_EQ(out.numChunks, 12);
  EXPECT_EQ(*script.lotti, (std::vector<std::int64_t>{1, 3, 3, 3, 3}));
  ASSERT_EQ(script.righe->size(), 13u);
  for (std::int64_t w = 0; w < 12; ++w) {
    std::vector<float> attesa(100, 0.0f);
    for (std::int64_t i = 0; i < 100 && w * 20 + i < 230; ++i) attesa[static_cast<std::size_t>(i)] = segnale[static_cast<std::size_t>(w * 20 + i)];
    EXPECT_EQ((*script.righe)[static_cast<std::size_t>(w) + 1], attesa) << "finestra " << w;
    EXPECT_DOUBLE_EQ(out.chunkOffsets[static_cast<std::size_t>(w)], w * 0.2);
  }
  EXPECT_EQ(out.numFrames, 4);
  EXPECT_EQ(out.numSpeakers, 3);
  EXPECT_DOUBLE_EQ(out.frameDuration, 0.25);
  // A one-sample source: one window, the sample then zeros.
  ArrayAudioSampleSource uno(std::vector<float>{0.5f});
  EXPECT_EQ(p.segment(uno, *m.modello, piccola()).numChunks, 1);
  EXPECT_EQ(script.righe->back()[0], 0.5f);
  EXPECT_EQ(std::accumulate(script.righe->back().begin(), script.righe->back().end(), 0.0f), 0.5f);
}

TEST_F(Segmentazione, DecodificaPowerset) {
  struct Caso {
    std::vector<float> punteggi;
    std::vector<float> pesi;
  };
  const std::vector<Caso> casi = {
      {{0, 1, 3, 0, 3, 0, 0, 0}, {0, 1, 0}},      // tie between classes 2 and 4: the lower wins
      {{0, 0, 0, 0, 0, 0, 0, 9}, {1, 1, 1}},      // class 7: all three
      {{9, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}},      // class 0: no speech
      {{0, 0, 0, 0, 0, 4, 1, 0}, {1, 0, 1}},      // class 5
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 7}, {1, 1, 1}},  // a winner past the table reads as class 7
  };
  for (std::size_t i = 0; i < casi.size(); ++i) {
    SCOPED_TRACE(i);
    SegmentazioneScritta script;
    script.classi = static_cast<std::int64_t>(casi[i].punteggi.size());
    const auto punteggi = casi[i].punteggi;
    script.punteggi = [punteggi](float, std::int64_t) { return punteggi; };
    ModelloScritto m(cartella.percorso, "seg-powerset-" + std::to_string(i), script.modello());
    ArrayAudioSampleSource sorgente(std::vector<float>(100, 0.1f));
    OfflineSegmentationProcessor p;
    const auto out = p.segment(sorgente, *m.modello, piccola());
    for (const auto& finestra : out.speakerWeights)
      for (const auto& riga : finestra) EXPECT_EQ(riga, casi[i].pesi);
    const auto& lp = out.logProbs[0][0];
    const float lse = logSumExp(punteggi);
    for (std::size_t k = 0; k < lp.size(); ++k) EXPECT_FLOAT_EQ(lp[k], punteggi[k] - lse);
  }
}

TEST_F(Segmentazione, IlConsumatoreFermaLeConsegneNonLaSegmentazione) {
  SegmentazioneScritta script;
  ModelloScritto m(cartella.percorso, "seg-ferma", script.modello());
  ArrayAudioSampleSource sorgente(std::vector<float>(200, 0.1f));
  OfflineSegmentationProcessor p;
  std::vector<std::int64_t> consegnate;
  const auto out = p.segment(sorgente, *m.modello, piccola(2), [&](SegmentationChunk c) {
    consegnate.push_back(c.chunkIndex);
    return true;
  });
  EXPECT_EQ(consegnate, (std::vector<std::int64_t>{0}));
  EXPECT_EQ(out.numChunks, 10);
  // Without a stop every window arrives once, in order.
  consegnate.clear();
  p.segment(sorgente, *m.modello, piccola(4), [&](SegmentationChunk c) {
    consegnate.push_back(c.chunkIndex);
    return false;
  });
  EXPECT_EQ(consegnate, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(Segmentazione, UscitaADueDimensioniUnaFinestraPerLotto) {
  SegmentazioneScritta script;
  script.rango = 2;
  ModelloScritto m(cartella.percorso, "seg-due-dim", script.modello());
  ArrayAudioSampleSource sorgente(std::vector<float>(200, 0.1f));
  OfflineSegmentationProcessor p;
  EXPECT_EQ(p.segment(sorgente, *m.modello, piccola(4)).numChunks, 3);  // batches of 4, 4 and 2 windows
}

TEST_F(Segmentazione, ErroriChiari) {
  struct Caso {
    std::string nome;
    std::function<void(SegmentazioneScritta&)> prepara;
    std::size_t campioni;
    K tipo;
    std::string testo;
  };
  const std::vector<Caso> casi = {
      {"vuota", [](SegmentazioneScritta&) {}, 0, K::noSpeechDetected, "No speech detected in audio"},
      {"rango", [](SegmentazioneScritta& s) { s.rango = 1; }, 100, K::processingFailed,
       "Processing failed: Unexpected segmentation output shape [8]"},
      {"senza-array", [](SegmentazioneScritta& s) { s.senzaArray = true; }, 100, K::processingFailed,
       "Processing failed: Segmentation model missing expected multiarray output. Available: [\"count\"]"},
      {"senza-frame", [](SegmentazioneScritta& s) { s.frame = 0; }, 100, K::processingFailed,
       "Processing failed: Segmentation output has no frames or classes [5, 0, 8]"},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    SegmentazioneScritta script;
    c.prepara(script);
    ModelloScritto m(cartella.percorso, "seg-errore-" + c.nome, script.modello());
    ArrayAudioSampleSource sorgente(std::vector<float>(c.campioni, 0.1f));
    OfflineSegmentationProcessor p;
    try {
      p.segment(sorgente, *m.modello, piccola());
      FAIL();
    } catch (const OfflineDiarizationError& e) {
      EXPECT_EQ(e.kind(), c.tipo);
      EXPECT_EQ(std::string(e.what()), c.testo);
    }
  }
  // The empty source fails before the warm-up: the model never ran.
  SegmentazioneScritta script;
  ModelloScritto m(cartella.percorso, "seg-mai", script.modello());
  ArrayAudioSampleSource vuota(std::vector<float>{});
  OfflineSegmentationProcessor p;
  EXPECT_THROW(p.segment(vuota, *m.modello, piccola()), OfflineDiarizationError);
  EXPECT_EQ(m.chiamate->count(), 0);
}

TEST_F(Segmentazione, AnnullamentoPrimaDellaPredizione) {
  SegmentazioneScritta script;
  ModelloScritto m(cartella.percorso, "seg-annulla", script.modello());
  ArrayAudioSampleSource sorgente(std::vector<float>(200, 0.1f));
  CancellationFlag annulla;
  annulla.cancel();
  OfflineSegmentationProcessor p;
  EXPECT_THROW(p.segment(sorgente, *m.modello, piccola(), {}, &annulla), fondamenta::Annullato);
  EXPECT_EQ(*script.lotti, (std::vector<std::int64_t>{1}));  // the warm-up only
}

}  // namespace
}  // namespace sonetrakit
