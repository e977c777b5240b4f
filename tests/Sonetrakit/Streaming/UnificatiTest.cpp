// The unified recognisers on the generated model set: each latency over a
// tone-coded stream, the offline windows, the decoder's carried state, and the
// geometry tables (windows, window starts, names, languages).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "Piantati.hpp"
#include "Sonetrakit/Streaming/StreamingModelVariant.hpp"
#include "Sonetrakit/Unified/StreamingUnifiedAsrManager.hpp"
#include "Sonetrakit/Unified/UnifiedAsrManager.hpp"
#ifdef VELANTO_CTC_PROVA
#include "ConVocabolario.hpp"
#endif

using namespace sonetrakit;
namespace ml = piattaforma::mlcore;
namespace fs = std::filesystem;

namespace pt = prova_piantati;

namespace {

class Unificati : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ml::Model::setRuntimeLibraryPath(fs::path(VELANTO_MLCORE_PROVA) / "libonnxruntime.so.1");
  }
  const fs::path cartella = VELANTO_UNIFICATI_PROVA;
};

}  // namespace

TEST(UnificatiGeometria, ConfigurazioniENomi) {
  struct Caso {
    StreamingModelVariant v;
    std::int64_t chunk, destra, latenza, finestra;
    const char* encoder;
  };
  for (const auto& c : std::vector<Caso>{
           {StreamingModelVariant::parakeetUnified320ms, 2, 2, 320, 94720,
            "parakeet_unified_encoder_streaming_70_2_2_int8.mlmodelc"},
           {StreamingModelVariant::parakeetUnified640ms, 7, 1, 640, 99840,
            "parakeet_unified_encoder_streaming_70_7_1_int8.mlmodelc"},
           {StreamingModelVariant::parakeetUnified1120ms, 7, 7, 1120, 107520,
            "parakeet_unified_encoder_streaming_70_7_7_int8.mlmodelc"},
           {StreamingModelVariant::parakeetUnified2080ms, 13, 13, 2080, 122880,
            "parakeet_unified_encoder_streaming_70_13_13_int8.mlmodelc"},
       }) {
    auto m = StreamingModelVariants::createManager(c.v);
    auto* s = dynamic_cast<StreamingUnifiedAsrManager*>(m.get());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->config().chunkFrames, c.chunk);
    EXPECT_EQ(s->config().rightFrames, c.destra);
    EXPECT_EQ(s->config().latencyMs(), c.latenza);
    EXPECT_EQ(s->config().windowSamples(), c.finestra);
    EXPECT_EQ(s->config().streamingEncoderFile(UnifiedEncoderPrecision::int8), c.encoder);
    EXPECT_EQ(m->displayName(), "Parakeet Unified 0.6B (" + std::to_string(c.latenza) + "ms)");
    EXPECT_EQ(s->mlConfiguration().computeUnits, ml::ComputeUnits::cpuAndNeuralEngine);
  }
  auto offline = StreamingModelVariants::createManager(StreamingModelVariant::parakeetUnifiedOffline15s);
  ASSERT_TRUE(dynamic_cast<UnifiedAsrManager*>(offline.get()));
  EXPECT_EQ(offline->displayName(), "Parakeet Unified 0.6B (offline 15s batch)");
  for (auto v : StreamingModelVariants::allCases()) EXPECT_TRUE(StreamingModelVariants::createManager(v));

  const auto en = UnifiedConfig::parakeetEnglish(13, 13);
  EXPECT_EQ(en.streamingEncoderFile(UnifiedEncoderPrecision::fp16), "parakeet_unified_encoder_streaming_70_13_13.mlmodelc");
  EXPECT_EQ(en.offlineEncoderFile(UnifiedEncoderPrecision::int8), "parakeet_unified_encoder_int8.mlmodelc");
  EXPECT_EQ(en.offlineEncoderFile(UnifiedEncoderPrecision::fp16), "parakeet_unified_encoder.mlmodelc");
  EXPECT_EQ(en.jointFile(), "parakeet_unified_joint_decision_single_step.mlmodelc");
  EXPECT_EQ(en.latencyTag(), "70_13_13");
  const auto multi = UnifiedModelFamily::nemotronMultilingual(NemotronUnifiedLanguage::en);
  auto m = UnifiedConfig::make(70, 3, 0, 16000, 1280, 128, 2, 640, std::nullopt, 10, true, multi);
  EXPECT_EQ(m.blankIdx, 4095);
  EXPECT_EQ(m.latencyMs(), 240);
  EXPECT_EQ(UnifiedConfig::make(70, 1, 0, 16000, 1000, 128, 2, 640, 7, 10, true, multi).latencyMs(), 62);
  EXPECT_EQ(UnifiedConfig::make(70, 2, 2, 16000, 1280, 128, 2, 640, 7, 10, true, {}).blankIdx, 7);
  EXPECT_EQ(m.streamingDisplayName(), "Nemotron Unified ASR 0.6B (en) (240ms)");
  EXPECT_EQ(m.decoderFile(), "nemotron_unified_decoder.mlmodelc");
  EXPECT_EQ(multi.promptId(), 0);
  EXPECT_EQ(UnifiedModelFamily::nemotronMultilingual(NemotronUnifiedLanguage::auto_).promptId(), 127);
  EXPECT_EQ(UnifiedModelFamily::parakeetEnglish().promptId(), std::nullopt);
  EXPECT_FALSE(multi == UnifiedModelFamily::nemotronMultilingual(NemotronUnifiedLanguage::de));
}

TEST(UnificatiGeometria, Lingue) {
  using NL = NemotronUnifiedLanguages;
  const std::vector<std::pair<const char*, int>> tabella{
      {"auto", 127}, {"bg", 30}, {"cs", 22}, {"da", 25}, {"de", 9},  {"el", 21},  {"en", 0},  {"es", 3},  {"et", 60},
      {"fi", 26},    {"fr", 8},  {"hr", 29}, {"hu", 23}, {"it", 15}, {"lt", 31},  {"lv", 61}, {"mt", 102}, {"nl", 16},
      {"pl", 17},    {"pt", 13}, {"ro", 20}, {"ru", 11}, {"sk", 28}, {"sl", 62},  {"sv", 24}, {"uk", 19}};
  ASSERT_EQ(NL::allCases().size(), tabella.size());
  for (std::size_t i = 0; i < tabella.size(); ++i) {
    EXPECT_EQ(NL::rawValue(NL::allCases()[i]), tabella[i].first);
    EXPECT_EQ(NL::promptId(NL::allCases()[i]), tabella[i].second);
    EXPECT_EQ(NL::fromRawValue(tabella[i].first), NL::allCases()[i]);
  }
  for (const char* no : {"DE", "", "deu", "auto_"}) EXPECT_EQ(NL::fromRawValue(no), std::nullopt) << no;
  EXPECT_EQ(UnifiedEncoderPrecisions::fromRawValue("fp16"), UnifiedEncoderPrecision::fp16);
  EXPECT_EQ(UnifiedEncoderPrecisions::fromRawValue("FP16"), std::nullopt);
}

TEST(UnificatiGeometria, FinestreInStreaming) {
  using W = UnifiedStreamingWindower::Window;
  UnifiedStreamingWindower w(UnifiedConfig::parakeetEnglish(2, 2));
  EXPECT_EQ(w.nextWindow(3000, false), std::nullopt);
  // Ends 5120, 7680, 10240, ...; starts at 0 until the end passes 94720.
  std::vector<W> attese{{0, 5120, 0, 2}, {0, 7680, 0, 2}, {0, 10240, 0, 2}};
  for (const auto& a : attese) EXPECT_EQ(w.nextWindow(200000, false), a);
  while (w.consumedSamples < 94720) ASSERT_TRUE(w.nextWindow(200000, false));
  EXPECT_EQ(w.consumedSamples, 94720);
  EXPECT_EQ(w.nextWindow(200000, false), (W{2560, 97280, 2, 2}));
  // The final window stops at the audio's end, rounds its start up to a frame, holds nothing back.
  EXPECT_EQ(w.nextWindow(98000, true), (W{3840, 98000, 3, 0}));
  EXPECT_EQ(w.nextWindow(98000, true), std::nullopt);

  struct Caso {
    std::vector<std::pair<std::int64_t, bool>> chiamate;
    std::vector<std::optional<W>> attese;
  };
  for (const auto& c : std::vector<Caso>{
           {{{3000, true}, {3000, true}}, {W{0, 3000, 0, 0}, std::nullopt}},
           {{{0, true}}, {std::nullopt}},
           // After windows up to exactly N, one more flush window ending at N.
           {{{5120, false}, {5120, true}, {5120, true}}, {W{0, 5120, 0, 2}, W{0, 5120, 0, 0}, std::nullopt}},
       }) {
    UnifiedStreamingWindower x(UnifiedConfig::parakeetEnglish(2, 2));
    for (std::size_t i = 0; i < c.chiamate.size(); ++i)
      EXPECT_EQ(x.nextWindow(c.chiamate[i].first, c.chiamate[i].second), c.attese[i]) << i;
  }
}

TEST(UnificatiGeometria, FinestreOffline) {
  UnifiedBatchLayout l{UnifiedConfig::parakeetEnglish(13, 13)};
  EXPECT_EQ(l.windowSamples(), 239360);
  EXPECT_EQ(l.overlapSamples(), 32000);
  EXPECT_EQ(l.stride(), 207360);
  const std::vector<std::pair<std::int64_t, std::vector<std::int64_t>>> casi{
      {500000, {0, 207360, 414720}}, {240000, {0, 207360}}, {239360, {0}}, {239361, {0, 207360}}, {0, {}}, {1, {0}}};
  for (const auto& [n, attese] : casi) EXPECT_EQ(l.windowStarts(n), attese) << n;
}

// The windows of a stream as the 320 ms manager cuts them (the real audio
// first, zeros after), through the front end that keeps the previous window's
// frames: every window equals its whole recomputation to the bit, across
// growing first windows, steady advances, a stream started again at 0 with
// other audio (with and without forgetting), a step back, a step that is not
// a whole frame and the same window twice.
TEST(UnificatiGeometria, MelIncrementaleUgualeAlRicalcolo) {
  const auto config = UnifiedConfig::parakeetEnglish(2, 2);
  const std::int64_t W = config.windowSamples();
  const auto uno = pt::audio(pt::pianta(400, 5), 3 * W), altro = pt::audio(pt::pianta(400, 8), 3 * W);
  struct Passo {
    const std::vector<float>* flusso;
    std::int64_t inizio, fine;
    bool dimentica = false;
  };
  std::vector<Passo> passi;
  UnifiedStreamingWindower w(config);
  for (std::int64_t totale = config.chunkSamples(); passi.size() < 60; totale += config.chunkSamples())
    while (auto f = w.nextWindow(totale, false)) passi.push_back({&uno, f->start, f->end});
  ASSERT_LT(passi.front().fine - passi.front().inizio, W);
  ASSERT_EQ(passi.back().fine - passi.back().inizio, W);
  const auto ultimo = passi.back();
  passi.push_back({&altro, 0, W / 2});
  passi.push_back({&altro, config.chunkSamples(), config.chunkSamples() + W / 2});
  passi.push_back({&uno, 0, W / 3, true});
  passi.push_back({&uno, config.chunkSamples(), config.chunkSamples() + W});
  passi.push_back({&uno, 3 * config.chunkSamples(), 3 * config.chunkSamples() + W});
  passi.push_back({&uno, 2 * config.chunkSamples(), 2 * config.chunkSamples() + W});
  passi.push_back({&uno, 2 * config.chunkSamples() + 80, 2 * config.chunkSamples() + 80 + W});
  passi.push_back(ultimo);
  passi.push_back(ultimo);

  UnifiedMelExtractor incrementale(config.melFeatures, W), intero(config.melFeatures, W);
  for (std::size_t k = 0; k < passi.size(); ++k) {
    const auto& p = passi[k];
    std::vector<float> finestra(static_cast<std::size_t>(W), 0.0f);
    std::copy(p.flusso->begin() + p.inizio, p.flusso->begin() + p.fine, finestra.begin());
    if (p.dimentica) incrementale.forgetPreviousWindow();
    const auto [mel, n] = incrementale.extractFollowing(finestra, p.fine - p.inizio, p.inizio);
    const auto [atteso, nAtteso] = intero.extract(finestra, p.fine - p.inizio);
    ASSERT_EQ(mel->shape(), atteso->shape()) << k;
    EXPECT_EQ((*n)[0], (*nAtteso)[0]) << k;
    EXPECT_EQ(std::memcmp(mel->data(), atteso->data(), static_cast<std::size_t>(atteso->count()) * sizeof(float)), 0)
        << "finestra " << k << " da " << p.inizio;
  }
}

TEST(UnificatiGeometria, MelNormalizzatoPerBanda) {
  const auto p = pt::pianta(96, 3);
  const auto s = pt::audio(p, 122880);
  UnifiedMelExtractor e(128, 122880);
  EXPECT_EQ(e.totalFrames, 769);
  struct Caso {
    std::int64_t validi, frames;
  };
  for (const auto& c : std::vector<Caso>{{122880, 768}, {100000, 625}, {319, 1}, {159, 0}, {999999, 769}}) {
    std::vector<float> w(s.begin(), s.begin() + std::min<std::int64_t>(c.validi, 122880));
    w.resize(122880, 0.0f);
    auto [mel, n] = e.extract(w, c.validi);
    ASSERT_EQ(mel->shape(), (std::vector<std::int64_t>{1, 128, 769}));
    EXPECT_EQ((*n)[0], c.frames);
    for (std::int64_t b = 0; b < 128; b += 9) {
      double somma = 0, quadrati = 0;
      for (std::int64_t f = 0; f < c.frames; ++f) somma += mel->get({0, b, f});
      for (std::int64_t f = 0; f < c.frames; ++f) quadrati += std::pow(mel->get({0, b, f}) - somma / c.frames, 2);
      if (c.frames > 1) {
        EXPECT_NEAR(somma / c.frames, 0.0, 1e-4);
        // Unbiased variance 1 unless the band never changes (then every value is 0).
        const double v = quadrati / (c.frames - 1);
        EXPECT_TRUE(std::abs(v - 1.0) < 1e-3 || v == 0.0) << b << " " << v;
      }
      for (std::int64_t f = c.frames; f < 769; ++f) ASSERT_EQ(mel->get({0, b, f}), 0.0);
      if (c.frames == 1) EXPECT_EQ(mel->get({0, b, 0}), 0.0);
    }
  }
}

TEST_F(Unificati, DecoderPortaLoStatoTraChiamate) {
  auto dec = ml::Model::load(cartella / "parakeet_unified_decoder.mlmodelc");
  auto joint = ml::Model::load(cartella / "parakeet_unified_joint_decision_single_step.mlmodelc");
  auto enc = ml::MultiArray::make({1, 1, 10}, ml::DataType::Float32);
  const std::vector<int> simboli{1, 0, 1, 2, 2, 0, 3, 1, 0, 2};
  for (std::size_t i = 0; i < simboli.size(); ++i) enc->setLinear(static_cast<std::int64_t>(i), simboli[i]);
  auto config = UnifiedConfig::parakeetEnglish(2, 2);
  UnifiedRnntDecoder intero(dec, joint, config), diviso(dec, joint, config);
  const auto tutto = intero.decode(*enc, 0, 10, 100);
  auto parti = diviso.decode(*enc, 0, 5, 100);
  const auto resto = diviso.decode(*enc, 5, 10, 100);
  parti.insert(parti.end(), resto.begin(), resto.end());
  // A symbol equal to the last emitted token is not emitted again (frames 2 and 4).
  const std::vector<UnifiedRnntDecoder::Emission> attese{{5, 100, 0.9f}, {6, 103, 0.8f}, {7, 106, 0.7f},
                                                          {5, 107, 0.9f}, {6, 109, 0.8f}};
  EXPECT_EQ(tutto, attese);
  EXPECT_EQ(parti, attese);
  EXPECT_EQ(diviso.lastToken(), 6);
  // Start = end: one prediction run, nothing emitted, nothing changed.
  const auto h = diviso.hState();
  EXPECT_TRUE(diviso.decode(*enc, 4, 4, 0).empty());
  EXPECT_EQ(diviso.hState(), h);
  EXPECT_EQ(diviso.lastToken(), 6);
  config.maxSymbolsPerFrame = 0;
  UnifiedRnntDecoder muto(dec, joint, config);
  EXPECT_TRUE(muto.decode(*enc, 0, 10, 0).empty());
}

TEST_F(Unificati, OgniLatenzaEmetteIPiantatiUnaVolta) {
  const std::int64_t campioni = 30 * 16000;
  const auto p = pt::pianta(campioni / pt::kFrame, 11);
  const auto s = pt::audio(p, campioni);
  for (auto v : {StreamingModelVariant::parakeetUnified320ms, StreamingModelVariant::parakeetUnified640ms,
                 StreamingModelVariant::parakeetUnified1120ms, StreamingModelVariant::parakeetUnified2080ms}) {
    SCOPED_TRACE(StreamingModelVariants::rawValue(v));
    auto m = StreamingModelVariants::createManager(v);
    auto* u = dynamic_cast<StreamingUnifiedAsrManager*>(m.get());
    ASSERT_TRUE(u);
    u->loadModelsFrom(cartella);
    std::vector<std::string> parziali;
    m->setPartialTranscriptCallback([&](const std::string& t) { parziali.push_back(t); });
    std::mt19937 g(static_cast<unsigned>(v));
    std::vector<TokenTiming> tempi;
    for (std::size_t da = 0; da < s.size();) {
      const std::size_t n = std::min<std::size_t>(s.size() - da, 1 + g() % 6000);
      m->appendAudio(pt::buffer(s, da, n));
      da += n;
      m->processBufferedAudio();
      const auto& w = u->windower();
      // The look-ahead of the last window waits: nothing decoded past it.
      EXPECT_LE(w.decodedFrames * pt::kFrame,
                std::max<std::int64_t>(0, w.consumedSamples - u->config().rightContextSamples()));
      for (auto& t : u->takePendingTokenTimings()) {
        EXPECT_LT(std::lround(t.startTime / 0.08), w.decodedFrames);
        tempi.push_back(t);
      }
    }
    EXPECT_EQ(m->finish(), p.testo);
    for (auto& t : u->takePendingTokenTimings()) tempi.push_back(t);
    std::vector<std::int64_t> token(u->accumulatedTokenIds());
    EXPECT_EQ(token, p.token);
    ASSERT_EQ(tempi.size(), p.frame.size());
    for (std::size_t i = 0; i < tempi.size(); ++i) {
      EXPECT_NEAR(tempi[i].startTime, 0.08 * static_cast<double>(p.frame[i]), 1e-9);
      EXPECT_NEAR(tempi[i].endTime, tempi[i].startTime + 0.08, 1e-9);
    }
    ASSERT_FALSE(parziali.empty());
    EXPECT_EQ(parziali.back(), p.testo);
    // Retained audio stays within one window.
    EXPECT_LE(static_cast<std::int64_t>(u->retainedSamples()), u->config().windowSamples() + 6000);
    // After finish nothing more is planned until a reset.
    EXPECT_EQ(m->finish(), p.testo);
    m->reset();
    EXPECT_EQ(m->partialTranscript(), "");
    EXPECT_TRUE(u->accumulatedTokenIds().empty());
  }
}

TEST_F(Unificati, OfflineInFinestreDaQuindiciSecondi) {
  const std::int64_t campioni = 500000;
  // Symbols more than the seam merge's matching tolerance (1 s) apart, so that
  // the overlap aligns in one way only.
  const auto p = pt::pianta(campioni / pt::kFrame, 5, 14);
  const auto s = pt::audio(p, campioni);
  auto m = StreamingModelVariants::createManager(StreamingModelVariant::parakeetUnifiedOffline15s);
  auto* u = dynamic_cast<UnifiedAsrManager*>(m.get());
  ASSERT_TRUE(u);
  EXPECT_THROW(u->transcribeText(s), ASRError);
  u->loadModelsFrom(cartella);
  EXPECT_EQ(u->layout().windowStarts(campioni), (std::vector<std::int64_t>{0, 207360, 414720}));
  const auto r = u->transcribeWithTimings(s);
  EXPECT_EQ(r.text, p.testo);
  ASSERT_EQ(r.tokenTimings.size(), p.frame.size());
  for (std::size_t i = 0; i < p.frame.size(); ++i) {
    EXPECT_EQ(r.tokenTimings[i].tokenId, p.token[i]);
    EXPECT_NEAR(r.tokenTimings[i].startTime, 0.08 * static_cast<double>(p.frame[i]), 1e-9);
  }
  const auto risultato = u->transcribeResult(s);
  EXPECT_EQ(risultato.text, p.testo);
  double somma = 0;
  for (auto t : p.token) somma += t == 5 ? 0.9f : t == 6 ? 0.8f : 0.7f;
  EXPECT_NEAR(risultato.confidence, somma / static_cast<double>(p.token.size()), 1e-5);
  EXPECT_DOUBLE_EQ(risultato.duration, 31.25);
  const auto vuoto = u->transcribeResult({});
  EXPECT_EQ(vuoto.text, "");
  EXPECT_FLOAT_EQ(vuoto.confidence, 0.1f);
  EXPECT_EQ(vuoto.duration, 0.0);

  // Through the streaming protocol: everything happens at finish.
  std::string richiamato;
  m->setPartialTranscriptCallback([&](const std::string& t) { richiamato = t; });
  m->appendAudio(pt::buffer(s, 0, s.size()));
  m->processBufferedAudio();
  EXPECT_EQ(m->partialTranscript(), "");
  EXPECT_EQ(m->finish(), p.testo);
  EXPECT_EQ(richiamato, p.testo);
  EXPECT_EQ(m->finish(), "");
  EXPECT_EQ(m->partialTranscript(), "");
}

#ifdef VELANTO_CTC_PROVA
namespace {

namespace v = prova_vocabolario;

// The generated unified set with a vocabulary whose third token is the one-piece
// word "velantra", and audio in which that symbol (frames 40 and 250) comes
// with the CTC tones of what was said, two frames per token from the same frame
// (so that audio cut anywhere still holds each token over one whole CTC frame).
// A "soto" on frame 150, said as written, parts the two: the joint never emits
// a token twice running. (The 800 Hz and 1300 Hz tones of "ne" and "lan" reach
// the unified encoder's bands around 1 kHz: "lan" only ever follows "▁ve", whose
// symbol the joint does not repeat.)
class UnificatiVocabolario : public Unificati {
 protected:
  void SetUp() override {
    copia = fs::temp_directory_path() / ("unificati-vocabolario-" + std::to_string(::getpid()));
    fs::remove_all(copia);
    fs::create_directories(copia);
    const auto c = UnifiedConfig::parakeetEnglish(13, 13);
    for (const auto& n : {c.streamingEncoderFile(UnifiedEncoderPrecision::int8),
                          c.offlineEncoderFile(UnifiedEncoderPrecision::int8), c.decoderFile(), c.jointFile()})
      fs::copy(cartella / n, copia / n, fs::copy_options::recursive);
    std::ofstream(copia / "vocab.json") << R"({"5": "\u2581soto", "6": "\u2581due", "7": "\u2581velantra", "8": "<unk>"})";
  }
  void TearDown() override { fs::remove_all(copia); }

  static std::vector<float> detto(const std::vector<int>& ctc) {
    pt::Piantato p;
    p.simboli.assign(static_cast<std::size_t>(kCampioni / pt::kFrame), 0);
    std::vector<prova_ctc_toni::Tono> toni;
    for (int da : {40, 250}) {
      p.simboli[static_cast<std::size_t>(da)] = 3;
      for (auto t : prova_ctc_toni::parola(ctc, da, 2)) toni.push_back(t);
    }
    p.simboli[150] = 1;
    for (auto t : prova_ctc_toni::parola({5, 4}, 150, 2)) toni.push_back(t);
    auto s = pt::audio(p, kCampioni);
    const auto c = prova_ctc_toni::audioCodificato(static_cast<std::size_t>(kCampioni), toni);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] += c[i];
    return s;
  }

  static constexpr std::int64_t kCampioni = 25 * 16000;
  fs::path copia;
  const v::ConCtc ctc{"unificati-ctc"};
};

}  // namespace

// Text is held back in 15 s segments and rescored before it becomes final; the
// last word waits for the next segment or the flush.
TEST_F(UnificatiVocabolario, InStreamingIlTermineSostituisceSoloCioCheLAudioPorta) {
  for (const auto& c : v::casi()) {
    SCOPED_TRACE(c.nome);
    const auto s = detto(c.detto);
    StreamingUnifiedAsrManager m(std::nullopt, UnifiedConfig::parakeetEnglish(13, 13));
    m.loadModelsFrom(copia);
    if (c.vocabolario) m.configureVocabularyBoosting(*c.vocabolario, ctc.modelli, std::nullopt, {});
    std::vector<std::string> parziali;
    m.setPartialTranscriptCallback([&](const std::string& t) { parziali.push_back(t); });
    for (std::size_t da = 0; da < s.size(); da += 16000) {
      m.appendAudio(pt::buffer(s, da, std::min<std::size_t>(16000, s.size() - da)));
      m.processBufferedAudio();
      // Before 15 s of audio nothing is committed: the word shows as decoded.
      if (da + 16000 == 10 * 16000) EXPECT_EQ(m.partialTranscript(), "velantra");
    }
    // The first segment is rescored; the last word waits.
    EXPECT_EQ(m.partialTranscript(), c.parola() + " soto velantra");
    EXPECT_EQ(m.takePendingVocabularyReplacements().size(), c.sostituito ? 1u : 0u);
    const auto attesa = c.parola() + " soto " + c.parola();
    EXPECT_EQ(m.finish(), attesa);
    EXPECT_EQ(m.takePendingVocabularyReplacements().size(), c.sostituito ? 1u : 0u);
    // A rescoring that changed the text told the callback.
    EXPECT_EQ(parziali.back(), attesa);
    m.reset();
    EXPECT_EQ(m.partialTranscript(), "");
  }
}

TEST_F(UnificatiVocabolario, OfflineIlTermineSostituisceSoloCioCheLAudioPorta) {
  for (const auto& c : v::casi()) {
    SCOPED_TRACE(c.nome);
    const auto s = detto(c.detto);
    UnifiedAsrManager m(std::nullopt, UnifiedConfig::parakeetEnglish(13, 13));
    m.loadModelsFrom(copia);
    if (c.vocabolario) m.configureVocabularyBoosting(*c.vocabolario, ctc.modelli, std::nullopt, {});
    const auto attesa = c.parola() + " soto " + c.parola();
    EXPECT_EQ(m.transcribeText(s), attesa);
    const auto r = m.transcribeResult(s);
    EXPECT_EQ(r.text, attesa);
    const std::optional<std::vector<std::string>> applicati =
        c.sostituito ? std::optional(std::vector<std::string>{"Velanto", "Velanto"}) : std::nullopt;
    EXPECT_EQ(r.ctcAppliedTerms, applicati);
    EXPECT_EQ(r.ctcReplacements.has_value(), c.sostituito);
    // The timings stay those of the decoded words.
    const auto t = m.transcribeWithTimings(s);
    EXPECT_EQ(t.text, attesa);
    ASSERT_EQ(t.tokenTimings.size(), 3u);
    EXPECT_EQ(t.tokenTimings[2].token, " velantra");
    EXPECT_NEAR(t.tokenTimings[2].startTime, 250 * 0.08, 1e-9);
  }
}
#endif
