// The voice activity detector's own rules on a scripted model (chunk shaping,
// state carry, output look-up, errors), its segmentation against worked values
// and a reference state machine, and its streaming events.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>

#include "Fondamenta/Registro.hpp"
#include "Piattaforma/MLCore/InProcess.hpp"
#include "Sonetrakit/Vad/VadManager.hpp"

namespace sonetrakit {
namespace {

namespace fs = std::filesystem;
namespace ml = piattaforma::mlcore;

// A scripted detector: the probability is the chunk's first sample, the hidden
// vector counts the calls, the cell vector keeps the last probability. Chunks
// whose first sample is negative fail. Output names are the fixture's choice.
struct VadScriptato : ::testing::Test {
  fs::path cartella = fs::temp_directory_path() / ("velanto-vad-" + std::to_string(::getpid()));
  std::vector<std::vector<float>> audioVisti;
  std::vector<ml::InProcessRegistry::Registration> registrazioni;
  std::shared_ptr<fondamenta::MemoriaRegistro> registro = std::make_shared<fondamenta::MemoriaRegistro>();
  std::shared_ptr<fondamenta::DestinazioneRegistro> precedente;

  void SetUp() override {
    fs::remove_all(cartella);
    precedente = fondamenta::installaDestinazioneRegistro(registro);
  }
  void TearDown() override {
    fondamenta::installaDestinazioneRegistro(precedente);
    fs::remove_all(cartella);
  }

  std::shared_ptr<VadManager> manager(std::vector<std::string> nomi = {"vad_output", "new_hidden_state",
                                                                       "new_cell_state"},
                                      std::vector<std::string> esca = {}) {
    ml::InProcessModel m;
    m.description.inputs = {{"audio_input"}, {"hidden_state"}, {"cell_state"}};
    m.predict = [this, nomi, esca](const ml::FeatureProvider& in, ml::State*, auto& out) {
      auto audio = in.featureValue("audio_input")->multiArray();
      auto h = in.featureValue("hidden_state")->multiArray();
      std::vector<float> visto(audio->count());
      for (std::int64_t i = 0; i < audio->count(); ++i) visto[i] = static_cast<float>((*audio)[i]);
      audioVisti.push_back(visto);
      const float p = visto[64];
      if (p < 0) throw std::runtime_error("scripted failure");
      auto arr = [](std::int64_t n, float v) {
        auto a = ml::MultiArray::make({1, n}, ml::DataType::Float32);
        for (std::int64_t i = 0; i < n; ++i) a->setLinear(i, v);
        return a;
      };
      if (!nomi[0].empty()) out.emplace(nomi[0], ml::FeatureValue::make(arr(1, p)));
      if (!nomi[1].empty()) out.emplace(nomi[1], ml::FeatureValue::make(arr(128, static_cast<float>((*h)[0] + 1))));
      if (!nomi[2].empty()) out.emplace(nomi[2], ml::FeatureValue::make(arr(128, p)));
      for (const auto& e : esca) out.emplace(e, ml::FeatureValue::make(arr(128, -7)));
    };
    const std::string chiave = "vad-" + std::to_string(registrazioni.size());
    registrazioni.push_back(ml::InProcessRegistry::shared().add(chiave, std::move(m)));
    ml::writeBundle(cartella / (chiave + ".mlmodelc"), chiave);
    return std::make_shared<VadManager>(VadConfig{}, ml::Model::load(cartella / (chiave + ".mlmodelc")));
  }
};

std::vector<float> costante(std::size_t n, float v) { return std::vector<float>(n, v); }

TEST_F(VadScriptato, BlocchiTagliatiEstesiEStatoPortato) {
  auto vad = manager();
  EXPECT_TRUE(registro->contiene("VAD initialized with provided model"));
  EXPECT_TRUE(vad->processSamples({}).empty());
  EXPECT_TRUE(audioVisti.empty());

  // 4097 samples: two chunks; the second is its one sample repeated.
  std::vector<float> a(4097);
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = 0.5f + static_cast<float>(i) * 1e-5f;
  auto r = vad->processSamples(a);
  ASSERT_EQ(r.size(), 2u);
  ASSERT_EQ(audioVisti.size(), 2u);
  EXPECT_EQ(std::vector<float>(audioVisti[0].begin(), audioVisti[0].begin() + 64), costante(64, 0));
  EXPECT_EQ(std::vector<float>(audioVisti[0].begin() + 64, audioVisti[0].end()),
            std::vector<float>(a.begin(), a.begin() + 4096));
  EXPECT_EQ(std::vector<float>(audioVisti[1].begin(), audioVisti[1].begin() + 64),
            std::vector<float>(a.begin() + 4032, a.begin() + 4096));
  EXPECT_EQ(std::vector<float>(audioVisti[1].begin() + 64, audioVisti[1].end()), costante(4096, a[4096]));
  EXPECT_EQ(r[1].outputState.hiddenState, costante(128, 2));  // the second call saw the first's state

  // 5000 samples to one call: the first 4096; the context is samples 4032…4095.
  std::vector<float> b(5000);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<float>(i) / 5000.0f;
  auto c = vad->processChunk(b);
  EXPECT_EQ(c.outputState.context, std::vector<float>(b.begin() + 4032, b.begin() + 4096));
  EXPECT_EQ(audioVisti.back()[64 + 4095], b[4095]);
  // No state is the initial state; an empty chunk is silence.
  EXPECT_EQ(vad->processChunk(b).outputState, vad->processChunk(b, VadState::initial()).outputState);
  EXPECT_EQ(vad->processChunk({}).probability, 0.0f);
  EXPECT_EQ(audioVisti.back(), costante(4160, 0));
}

// Buffers in the target format are taken as they are, others converted to
// 16 kHz mono first; files are read and converted.
TEST_F(VadScriptato, BufferEFile) {
  auto vad = manager();
  auto b = PCMBuffer::make(AudioFormat{}, 4097);
  b->frameLength = 4097;
  std::fill(b->floatChannelData[0].begin(), b->floatChannelData[0].end(), 0.9f);
  auto r = vad->process(*b);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[1].probability, 0.9f);

  auto b8 = PCMBuffer::make(*AudioFormat::make(CommonFormat::pcmFormatFloat32, 8000, 2), 8192);
  b8->frameLength = 8192;
  EXPECT_EQ(vad->process(*b8).size(), 4u);  // 16384 samples at 16 kHz

  fs::create_directories(cartella);
  const auto file = cartella / "tre-blocchi.wav";
  const std::string comando = "sox -q -D -r 16000 -n -r 16000 -c 1 -b 16 " + file.string() + " synth 12288s sine 300 vol 0.4 dcshift 0.5";
  ASSERT_EQ(std::system(comando.c_str()), 0);
  EXPECT_EQ(vad->process(file).size(), 3u);
}

TEST_F(VadScriptato, SogliaUgualeAttivaNaNNo) {
  auto vad = manager();
  const struct {
    float p;
    bool attiva;
  } casi[] = {{0.85f, true}, {std::nextafter(0.85f, 0.0f), false}, {0.99f, true},
              {std::numeric_limits<float>::quiet_NaN(), false}};
  for (const auto& k : casi) EXPECT_EQ(vad->processChunk(costante(4096, k.p)).isVoiceActive, k.attiva) << k.p;
}

// The exact name first; otherwise the first name in ascending order that holds
// the wanted one, whatever order the runtime gives.
TEST_F(VadScriptato, UsciteCercatePerNomeInOrdine) {
  const struct {
    std::vector<std::string> nomi, esca;
    float hiddenAtteso;
  } casi[] = {
      {{"VAD_Output", "prefix_new_hidden_state", "new_cell_state_1"}, {}, 1},
      {{"vad_output", "new_hidden_state", "new_cell_state"}, {"a_new_hidden_state"}, 1},
      {{"vad_output", "b_new_hidden_state", "new_cell_state"}, {"c_new_hidden_state"}, 1},
      {{"vad_output", "z_new_hidden_state", "new_cell_state"}, {"a_new_hidden_state"}, -7},
  };
  for (const auto& k : casi) {
    auto vad = manager(k.nomi, k.esca);
    EXPECT_EQ(vad->processChunk(costante(4096, 0.9f)).outputState.hiddenState[0], k.hiddenAtteso) << k.nomi[1];
  }
}

TEST_F(VadScriptato, ErroriDelModelloEStatoPrecedenteUsabile) {
  const struct {
    std::vector<std::string> nomi;
    const char* testo;
    const char* registrato;
  } casi[] = {
      {{"", "new_hidden_state", "new_cell_state"}, "Model processing failed: Model processing failed: No VAD output",
       "No vad output found"},
      {{"vad_output", "", "new_cell_state"},
       "Model processing failed: Model processing failed: No new hidden state output",
       "No new hidden state output found"},
      {{"vad_output", "new_hidden_state", ""},
       "Model processing failed: Model processing failed: No new cell state output",
       "No new cell state output found"},
  };
  for (const auto& k : casi) {
    auto vad = manager(k.nomi);
    try {
      vad->processChunk(costante(4096, 0.5f));
      ADD_FAILURE() << k.testo;
    } catch (const VadError& e) {
      EXPECT_EQ(e.kind(), VadError::Kind::modelProcessingFailed);
      EXPECT_EQ(e.descrizione(), k.testo);
    }
    EXPECT_TRUE(registro->contiene(k.registrato));
  }
  VadManager senza(VadConfig{}, nullptr);
  EXPECT_FALSE(senza.isAvailable());
  try {
    senza.processChunk({});
    ADD_FAILURE();
  } catch (const VadError& e) {
    EXPECT_EQ(e.descrizione(), "VAD system not initialized");
  }

  // A failed streaming chunk leaves the caller's state usable.
  auto vad = manager();
  auto s = vad->processStreamingChunk(costante(4096, 0.9f), VadManager::makeStreamState(), {}).state;
  EXPECT_THROW(vad->processStreamingChunk(costante(4096, -1.0f), s, {}), VadError);
  auto dopo = vad->processStreamingChunk(costante(4096, 0.9f), s, {});
  EXPECT_EQ(dopo.state.processedSamples, 8192);
  EXPECT_EQ(dopo.state.modelState.hiddenState[0], 2);  // the failed call left no state behind
}

// Streaming: the worked example and its edges, one table of chunk sequences.
TEST_F(VadScriptato, EventiInStreaming) {
  auto vad = manager();
  using K = VadStreamEvent::Kind;
  struct Evento {
    int blocco;
    K tipo;
    std::int64_t campione;
  };
  const struct {
    const char* nome;
    std::vector<float> p;
    std::vector<Evento> attesi;
  } casi[] = {
      {"esempio", {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f},
       {{5, K::speechStart, 18880}, {13, K::speechEnd, 42560}}},
      {"primo", {0.9f, 0.1f, 0.1f, 0.1f, 0.1f}, {{0, K::speechStart, 0}, {4, K::speechEnd, 4096 + 1600}}},
      // 0.75 neither ends nor extends the pause opened at chunk 1.
      {"intermedio", {0.9f, 0.1f, 0.75f, 0.75f, 0.1f}, {{0, K::speechStart, 0}, {4, K::speechEnd, 4096 + 1600}}},
      // Speech at chunk 3 cancels the pause; the next one opens at chunk 4.
      {"annullata", {0.9f, 0.1f, 0.1f, 0.9f, 0.1f, 0.1f, 0.1f, 0.1f},
       {{0, K::speechStart, 0}, {7, K::speechEnd, 4 * 4096 + 1600}}},
  };
  for (const auto& k : casi) {
    SCOPED_TRACE(k.nome);
    auto s = VadManager::makeStreamState();
    std::vector<Evento> visti;
    for (std::size_t i = 0; i < k.p.size(); ++i) {
      auto r = vad->processStreamingChunk(costante(4096, k.p[i]), s, {});
      EXPECT_EQ(r.probability, k.p[i]);
      s = r.state;
      if (r.event) {
        EXPECT_FALSE(r.event->time);
        visti.push_back({static_cast<int>(i), r.event->kind, r.event->sampleIndex});
      }
    }
    ASSERT_EQ(visti.size(), k.attesi.size());
    for (std::size_t i = 0; i < visti.size(); ++i) {
      EXPECT_EQ(visti[i].blocco, k.attesi[i].blocco);
      EXPECT_EQ(visti[i].tipo, k.attesi[i].tipo);
      EXPECT_EQ(visti[i].campione, k.attesi[i].campione);
    }
  }
  // Seconds rounded to the asked decimals; a long chunk counts all its samples.
  auto s = VadManager::makeStreamState();
  s.processedSamples = 5 * 4096;
  for (auto [decimali, atteso] : {std::pair{1, 1.2}, std::pair{2, 1.18}}) {
    auto r = vad->processStreamingChunk(costante(4096, 0.9f), s, {}, true, decimali);
    ASSERT_TRUE(r.event);
    EXPECT_EQ(r.event->sampleIndex, 18880);
    EXPECT_DOUBLE_EQ(*r.event->time, atteso);
  }
  EXPECT_EQ(vad->processStreamingChunk(costante(8000, 0.1f), VadManager::makeStreamState(), {}).state.processedSamples,
            8000);
}

// Ranges in samples for probabilities of 4096-sample chunks.
using Intervalli = std::vector<std::pair<std::int64_t, std::int64_t>>;
Intervalli segmenta(const std::vector<float>& p, std::int64_t l, const VadSegmentationConfig& c = {}) {
  return computeSpeechSegments(p, l, c, c.thresholds(0.85f).first);
}
// Probabilities from runs of (value, count).
std::vector<float> serie(std::initializer_list<std::pair<float, int>> tratti) {
  std::vector<float> p;
  for (auto [v, n] : tratti) p.insert(p.end(), n, v);
  return p;
}

TEST(SegmentazioneVad, SoglieDerivate) {
  const struct {
    std::optional<float> negativa;
    float t, n;
  } casi[] = {{std::nullopt, 0.85f, 0.85f - 0.15f}, {0.4f, 0.4f + 0.15f, 0.4f}, {0.9f, 1.0f, 0.9f}};
  for (const auto& k : casi) {
    VadSegmentationConfig c;
    c.negativeThreshold = k.negativa;
    EXPECT_EQ(c.thresholds(0.85f), std::make_pair(k.t, k.n));
  }
}

TEST(SegmentazioneVad, ValoriDiEsempio) {
  constexpr std::int64_t B = 4096;
  constexpr float S = 0.1f, V = 0.9f;
  auto conf = [](auto&& modifica) {
    VadSegmentationConfig c;
    modifica(c);
    return c;
  };
  const auto pausaBreve = conf([](auto& c) { c.minSilenceDuration = 0.512; });
  const auto imbottitura = conf([](auto& c) {
    c.speechPadding = 0.3;
    c.minSilenceDuration = 0;
  });
  const auto senzaLimite = conf([](auto& c) { c.maxSpeechDuration = std::numeric_limits<double>::infinity(); });
  const auto pausaMinima = conf([](auto& c) { c.minSilenceAtMaxSpeech = 0.256; });
  const struct {
    const char* nome;
    std::vector<float> p;
    std::int64_t l;
    VadSegmentationConfig c;
    Intervalli attesi;
  } casi[] = {
      {"una finestra", serie({{S, 10}, {V, 1}, {S, 10}}), 21 * B, {}, {{10 * B - 1600, 11 * B + 1600}}},
      {"al bordo", serie({{V, 1}, {S, 10}}), 11 * B, {}, {{0, B + 1600}}},
      // With 0.512 s the pause ends speech at its third quiet window; with 0.75 s the
      // three quiet windows are only a pause.
      {"pausa 0.512", serie({{S, 2}, {V, 4}, {S, 3}, {V, 3}, {S, 4}}), 16 * B, pausaBreve,
       {{2 * B - 1600, 6 * B + 1600}, {9 * B - 1600, 12 * B + 1600}}},
      {"pausa 0.75", serie({{S, 2}, {V, 4}, {S, 3}, {V, 2}, {S, 4}}), 15 * B, {}, {{2 * B - 1600, 11 * B + 1600}}},
      // 52 windows after the start no split; at 53 the run is cut at the pause, and
      // the window's own quiet opens a new pause there.
      {"52", serie({{S, 1}, {V, 10}, {S, 2}, {V, 37}, {S, 6}}), 56 * B, {}, {{B - 1600, 50 * B + 1600}}},
      {"53", serie({{S, 1}, {V, 10}, {S, 2}, {V, 38}, {S, 8}}), 59 * B, {},
       {{B - 1600, 11 * B + 1600}, {13 * B - 1600, 54 * B + 1600}}},
      // No pause to cut at: cut at the window, restart at the next speech.
      {"senza pause", serie({{S, 1}, {V, 60}, {S, 5}}), 66 * B, {},
       {{B - 1600, 54 * B + 1600}, {55 * B - 1600, 61 * B + 1600}}},
      {"senza limite", serie({{S, 1}, {V, 60}, {S, 5}}), 66 * B, senzaLimite, {{B - 1600, 61 * B + 1600}}},
      // A one-window pause is a candidate (4096 > 1568), but not with 0.256 s.
      {"pausa candidata", serie({{S, 1}, {V, 10}, {S, 1}, {V, 49}, {S, 5}}), 66 * B, {},
       {{B - 1600, 11 * B + 1600}, {12 * B - 1600, 61 * B + 1600}}},
      {"pausa troppo breve", serie({{S, 1}, {V, 10}, {S, 1}, {V, 49}, {S, 5}}), 66 * B, pausaMinima,
       {{B - 1600, 54 * B + 1600}, {55 * B - 1600, 61 * B + 1600}}},
      // Padding 0.3 s: 8192 apart meet in the middle; 12288 apart keep a gap of 2688.
      {"incontro", serie({{S, 4}, {V, 4}, {S, 2}, {V, 4}, {S, 6}}), 20 * B, imbottitura,
       {{4 * B - 4800, 8 * B + 4096}, {10 * B - 4096, 14 * B + 4800}}},
      {"distanti", serie({{S, 4}, {V, 4}, {S, 3}, {V, 4}, {S, 5}}), 20 * B, imbottitura,
       {{4 * B - 4800, 8 * B + 4800}, {11 * B - 4800, 15 * B + 4800}}},
      // Trailing speech runs to the end, its short last pause included.
      {"coda", serie({{S, 2}, {V, 5}, {S, 2}}), 9 * B - 100, {}, {{2 * B - 1600, 9 * B - 100}}},
      {"vuoto", {}, 0, {}, {}},
  };
  for (const auto& k : casi) EXPECT_EQ(segmenta(k.p, k.l, k.c), k.attesi) << k.nome;
}

TEST(SegmentazioneVad, ImpostazioniFuoriIntervalloRifiutate) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    void (*cambia)(VadSegmentationConfig&, double);
    double valore;
    const char* campo;
  } casi[] = {
      {[](auto& c, double v) { c.minSpeechDuration = v; }, -0.1, "minSpeechDuration"},
      {[](auto& c, double v) { c.minSilenceDuration = v; }, nan, "minSilenceDuration"},
      {[](auto& c, double v) { c.speechPadding = v; }, inf, "speechPadding"},
      {[](auto& c, double v) { c.minSilenceAtMaxSpeech = v; }, 1e300, "minSilenceAtMaxSpeech"},
      {[](auto& c, double v) { c.maxSpeechDuration = v; }, 0, "maxSpeechDuration"},
      {[](auto& c, double v) { c.maxSpeechDuration = v; }, 1e300, "maxSpeechDuration"},
      {[](auto& c, double v) { c.silenceThresholdForSplit = static_cast<float>(v); }, 1.5, "silenceThresholdForSplit"},
      {[](auto& c, double v) { c.negativeThresholdOffset = static_cast<float>(v); }, -0.1, "negativeThresholdOffset"},
      {[](auto& c, double v) { c.negativeThreshold = static_cast<float>(v); }, nan, "negativeThreshold"},
  };
  for (const auto& k : casi) {
    VadSegmentationConfig c;
    k.cambia(c, k.valore);
    try {
      segmenta(serie({{0.9f, 3}}), 3 * 4096, c);
      ADD_FAILURE() << k.campo;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(k.campo), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(VadSegmentationConfig(0.15, 0.75, -1, 0.1, 0.3f, std::nullopt, 0.15f, 0.098, true),
               std::invalid_argument);
  EXPECT_THROW((VadSegment{0, 1e300}.endSample(16000)), std::out_of_range);
}

// Against the reference state machine of tools/oro_segmentazione_vad.py.
TEST(SegmentazioneVad, ComeLaMacchinaDiRiferimento) {
  std::ifstream f(std::string(VELANTO_SORGENTI) + "/tests/Sonetrakit/ModelliVeri/segmentazione-vad.json");
  ASSERT_TRUE(f);
  const auto doc = nlohmann::json::parse(f);
  ASSERT_GE(doc["cases"].size(), 40u);
  for (const auto& k : doc["cases"]) {
    const auto& j = k["config"];
    VadSegmentationConfig c(j["minSpeechDuration"], j["minSilenceDuration"],
                            j["maxSpeechDuration"].is_null() ? std::numeric_limits<double>::infinity()
                                                             : j["maxSpeechDuration"].get<double>(),
                            j["speechPadding"], j["silenceThresholdForSplit"],
                            j["negativeThreshold"].is_null() ? std::nullopt
                                                             : std::optional<float>(j["negativeThreshold"].get<float>()),
                            j["negativeThresholdOffset"], j["minSilenceAtMaxSpeech"],
                            j["useMaxPossibleSilenceAtMaxSpeech"]);
    Intervalli attesi;
    for (const auto& r : k["ranges"]) attesi.emplace_back(r[0], r[1]);
    EXPECT_EQ(segmenta(k["probabilities"].get<std::vector<float>>(), k["length"], c), attesi) << k["probabilities"];
  }
}

// The results form: seconds from the clamped ranges; nothing for no results.
TEST(SegmentazioneVad, DaiRisultatiInSecondi) {
  VadManager vad(VadConfig{}, nullptr);
  std::vector<VadResult> r;
  for (float p : serie({{0.1f, 2}, {0.9f, 3}, {0.1f, 4}})) r.push_back({p, p >= 0.85f, 0, {}});
  auto s = vad.segmentSpeech(r, 9 * 4096, {});
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0], (VadSegment{(2 * 4096 - 1600) / 16000.0, (5 * 4096 + 1600) / 16000.0}));
  EXPECT_EQ(s[0].sampleCount(16000), 3 * 4096 + 3200);
  EXPECT_TRUE(vad.segmentSpeech(r, 0, {}).empty());
  EXPECT_TRUE(vad.segmentSpeech({}, 100, {}).empty());
}

}  // namespace
}  // namespace sonetrakit
