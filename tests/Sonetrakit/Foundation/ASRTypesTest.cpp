// Shared recogniser values: configuration normalisation, JSON keys and order,
// words from word pieces, constants, error texts, metrics and the progress stream.
#include <gtest/gtest.h>

#include <stdexcept>

#include "Fondamenta/Registro.hpp"
#include "Sonetrakit/Foundation/ASRTypes.hpp"
#include "Sonetrakit/Foundation/TextNormalizer.hpp"

using namespace sonetrakit;
using json = nlohmann::ordered_json;

namespace {
const std::string M = "\xE2\x96\x81";  // word marker
// The json alias is the ordered kind, which keeps keys as they were inserted. A sorting json type
// would make the order checks below meaningless.
std::vector<std::string> chiavi(const json& j) {
  std::vector<std::string> k;
  for (auto it = j.begin(); it != j.end(); ++it) k.push_back(it.key());
  return k;
}
}  // namespace

// Pins the default values that callers get without setting anything, then the limits that make()
// applies to what it is given.
TEST(ASRConfig, DefaultsAndNormalisation) {
  const auto& d = ASRConfig::defaultConfig();
  EXPECT_EQ(d.sampleRate, 16000);
  EXPECT_EQ(d.tdtConfig.durationBins, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(d.tdtConfig.blankId, 8192);
  EXPECT_EQ(d.parallelChunkConcurrency, 4);
  EXPECT_EQ(d.streamingThreshold, 480000);
  EXPECT_TRUE(d.melChunkContextEnabled());
  struct Caso {
    int concorrenza;
    double intervallo;
    int attesaConcorrenza;
    double attesoIntervallo;
  };
  // Concurrency is raised to at least 1 and the gap to at least 0.5 seconds: 0 and 0.2 become 1
  // and 0.5, while 2 and 0.51 pass unchanged. NaN also becomes 0.5.
  for (auto c : std::vector<Caso>{{0, 0.2, 1, 0.5}, {1, 0.5, 1, 0.5}, {2, 0.51, 2, 0.51}, {8, std::nan(""), 8, 0.5}}) {
    auto a = ASRConfig::make(16000, TdtConfig{}, 1024, c.concorrenza, true, 480000, false, false, true, c.intervallo,
                             true);
    EXPECT_EQ(a.parallelChunkConcurrency, c.attesaConcorrenza);
    EXPECT_EQ(a.seamGapRepairMinGapSeconds, c.attesoIntervallo);
    EXPECT_FALSE(a.melChunkContextEnabled());
  }
}

TEST(ASRResult, JsonKeysInOrderAndOptionalsLeftOut) {
  ASRResult r{"ciao", 0.9f, 2.0, 0.5};
  json j = r;
  // Unset optionals have no key at all, rather than a null.
  EXPECT_EQ(chiavi(j), (std::vector<std::string>{"text", "confidence", "duration", "processingTime"}));
  r.tokenTimings = std::vector<TokenTiming>{{M + "ci", 5, 0.0, 0.1, 0.8f}};
  r.performanceMetrics = ASRPerformanceMetrics{0.1, 0.2, 0.3, 0.6, 3.3f, 120.0f, std::nullopt};
  r.ctcReplacements = std::vector<RescoringResult>{{"nvidia", -3.5f, "NVIDIA", std::nullopt, true, "match"}};
  j = r;
  EXPECT_EQ(chiavi(j), (std::vector<std::string>{"text", "confidence", "duration", "processingTime", "tokenTimings",
                                                  "performanceMetrics", "ctcReplacements"}));
  // The replacement score was left unset above, so its key is missing here too.
  EXPECT_EQ(chiavi(j["ctcReplacements"][0]),
            (std::vector<std::string>{"originalWord", "originalScore", "replacementWord", "shouldReplace", "reason"}));
  EXPECT_EQ(j.get<ASRResult>(), r);
  // When reading, a null counts the same as a missing key.
  json nulli = json::parse(R"({"text":"a","confidence":1,"duration":1,"processingTime":1,"tokenTimings":null})");
  EXPECT_FALSE(nulli.get<ASRResult>().tokenTimings);
  // The required processingTime is missing here; below, a token id of the wrong type fails in the
  // same way.
  EXPECT_THROW(json::parse(R"({"text":"a","confidence":1,"duration":1})").get<ASRResult>(), json::exception);
  EXPECT_THROW(json::parse(R"({"token":"a","tokenId":"x","startTime":0,"endTime":1,"confidence":1})").get<TokenTiming>(),
               json::exception);
  // Audio length over processing time: 2.0 / 0.5 = 4. With no processing time the result is
  // infinity.
  EXPECT_FLOAT_EQ(r.rtfx(), 4.0f);
  EXPECT_TRUE(std::isinf(ASRResult{"", 0, 1.0, 0.0}.rtfx()));
  auto riscritto = r.applyingRescoring("nuovo", std::vector<std::string>{"a"}, std::nullopt, std::nullopt);
  EXPECT_EQ(riscritto.text, "nuovo");
  EXPECT_EQ(riscritto.tokenTimings, r.tokenTimings);
  // r does carry replacements, so this shows that the ones passed in, here none, take their place,
  // while the timings are kept.
  EXPECT_FALSE(riscritto.ctcReplacements);
}

TEST(WordTiming, WordsFromWordPieces) {
  struct Caso {
    std::vector<TokenTiming> pezzi;
    std::vector<WordTiming> parole;
  };
  // A piece that starts with the marker or a space opens a word, and any other piece extends the
  // current one. Blank and unknown tokens add nothing but don't split a word either: "a" and "b"
  // around them join into "ab", from 0.0 to 0.4. A marker alone doesn't set the start, so "x"
  // begins at its own 0.1. The first piece opens a word even without a marker.
  const std::vector<Caso> casi{
      {{{M + "he", 1, 0.0, 0.1, 1}, {"llo", 2, 0.1, 0.2, 1}, {M + "world", 3, 0.3, 0.4, 1}},
       {{"hello", 0.0, 0.2}, {"world", 0.3, 0.4}}},
      {{{M + "a", 1, 0.0, 0.1, 1}, {"<blank>", 0, 0.1, 0.2, 1}, {"<unk>", 0, 0.2, 0.3, 1}, {"b", 2, 0.3, 0.4, 1}},
       {{"ab", 0.0, 0.4}}},
      {{{M, 1, 0.0, 0.1, 1}, {"x", 2, 0.1, 0.2, 1}}, {{"x", 0.1, 0.2}}},
      {{{"first", 1, 0.5, 0.6, 1}, {" next", 2, 0.6, 0.7, 1}}, {{"first", 0.5, 0.6}, {"next", 0.6, 0.7}}},
      {{}, {}},
  };
  for (const auto& c : casi) EXPECT_EQ(WordTiming::fromTokenTimings(c.pezzi), c.parole);
}

TEST(ASRConstants, CountsAndSentenceEnds) {
  // Frames of 1280 samples are rounded up, so one sample more makes a second frame.
  EXPECT_EQ(ASRConstants::encoderFrameCount(1), 1);
  EXPECT_EQ(ASRConstants::encoderFrameCount(1280), 1);
  EXPECT_EQ(ASRConstants::encoderFrameCount(1281), 2);
  // 0.3 seconds at 16000 samples per second, the 300 ms that the invalid audio error speaks of.
  EXPECT_EQ(ASRConstants::minimumSampleCount(16000), 4800);
  EXPECT_EQ(ASRConstants::punctuationTokenIds(), (std::vector<int>{7883, 7956, 8020}));
  EXPECT_EQ(ASRConstants::sentenceEndingMarks().size(), 6u);
  const std::map<int, std::string> voc{{5, M + "."}, {6, "?"}, {7, M + "a"}, {8, M + M + "."}, {9, " !"},
                                       {10, "\xEF\xBC\x9F"}};
  // One leading marker or space before the mark is accepted, as in 5 and 9; two markers, as in 8,
  // are not.
  EXPECT_EQ(ASRConstants::sentenceEndTokenIds(voc), (std::set<int>{5, 6, 9, 10}));
}

// The texts are compared whole, so a change of wording must be made here too. The unsupported
// platform error is its argument alone, with no words put before it.
TEST(ASRError, Descriptions) {
  EXPECT_EQ(ASRError::processingFailed("x").descrizione(), "ASR processing failed: x");
  EXPECT_EQ(ASRError::unsupportedPlatform("solo così").descrizione(), "solo così");
  EXPECT_EQ(ASRError::streamingConversionFailed("e").descrizione(), "Streaming audio conversion failed: e");
  EXPECT_EQ(ASRError::fileAccessFailed("/a/b.wav", "e").descrizione(), "Failed to access audio file at /a/b.wav: e");
  EXPECT_EQ(ASRError::encoderInstantiationFailed("m").descrizione(), "Encoder ANE program failed to instantiate: m");
  EXPECT_EQ(ASRError::notInitialized().descrizione(), "AsrManager not initialized. Call initialize() first.");
  EXPECT_EQ(ASRError::invalidAudioData().descrizione(),
            "Invalid audio data provided. Must be at least 300ms of 16kHz audio.");
  EXPECT_EQ(ASRError::modelLoadFailed().descrizione(), "Failed to load Parakeet CoreML models.");
  EXPECT_EQ(ASRError::modelCompilationFailed().descrizione(),
            "CoreML model compilation failed after recovery attempts.");
  EXPECT_EQ(ASRError::invalidAudioData().kind(), ASRError::Kind::invalidAudioData);
}

TEST(ASRPerformanceMetrics, SummaryAndJson) {
  ASRPerformanceMetrics m{0.1234, 1.0, 2.5, 3.6, 12.34f, 256.04f, std::nullopt};
  // Times are printed with three decimals, the other figures with one, and a GPU figure that was
  // not measured as N/A.
  EXPECT_EQ(m.summary(),
            "Performance Metrics:\n- Preprocessor: 0.123s\n- Encoder: 1.000s\n- Decoder: 2.500s\n- Total: 3.600s\n"
            "- RTFx: 12.3x real-time\n- Peak Memory: 256.0 MB\n- GPU Utilization: N/A");
  json j = m;
  EXPECT_EQ(j.size(), 6u);
  EXPECT_FALSE(j.get<ASRPerformanceMetrics>().gpuUtilization);
  m.gpuUtilization = 42.25f;
  // 42.25 is held exactly and lies halfway between two results; it goes to the even digit, 42.2.
  EXPECT_NE(m.summary().find("- GPU Utilization: 42.2%"), std::string::npos);
  j = m;
  EXPECT_EQ(chiavi(j).back(), "gpuUtilization");
  EXPECT_EQ(j.get<ASRPerformanceMetrics>(), m);
  // A missing required key and a value of the wrong type must both throw, rather than leave a
  // default in place.
  j.erase("rtfx");
  EXPECT_THROW(j.get<ASRPerformanceMetrics>(), json::exception);
  j = m;
  j["encoderTime"] = "uno";
  EXPECT_THROW(j.get<ASRPerformanceMetrics>(), json::exception);
}

TEST(ProgressEmitter, SessionsDeliverClampedFractionsThenTheEnd) {
  ProgressEmitter e;
  auto s = e.ensureSession();
  EXPECT_EQ(e.ensureSession(), s);  // the same stream, one 0.0
  e.report(-0.2);
  e.report(0.5);
  e.report(1.7);
  e.finishSession();
  std::vector<double> visti;
  while (auto v = s->next(std::chrono::milliseconds(0))) visti.push_back(*v);
  // The session opens with 0.0, then -0.2 is raised to 0.0, 0.5 passes and 1.7 is cut to 1.0;
  // finishing adds a 1.0 of its own.
  EXPECT_EQ(visti, (std::vector<double>{0.0, 0.0, 0.5, 1.0, 1.0}));
  EXPECT_TRUE(s->finished());
  EXPECT_FALSE(e.isActive());
  e.report(0.3);  // idle: nothing
  auto nuova = e.ensureSession();
  EXPECT_NE(nuova, s);
  // The new stream starts with its own 0.0, so the 0.3 reported while idle was dropped and not
  // kept for it.
  EXPECT_EQ(nuova->next(std::chrono::milliseconds(0)), 0.0);
}

TEST(ProgressEmitter, FailureReachesTheConsumerAfterTheBufferedValues) {
  ProgressEmitter e;
  e.failSession(std::make_exception_ptr(std::runtime_error("x")));  // idle: nothing visible
  EXPECT_FALSE(e.isActive());
  auto s = e.ensureSession();
  e.report(0.25);
  e.failSession(std::make_exception_ptr(std::runtime_error("rotto")));
  // A failure doesn't discard what is already queued: both values come first, and only the third
  // read throws.
  EXPECT_EQ(s->next(std::chrono::milliseconds(0)), 0.0);
  EXPECT_EQ(s->next(std::chrono::milliseconds(0)), 0.25);
  EXPECT_THROW(s->next(std::chrono::milliseconds(0)), std::runtime_error);
  EXPECT_FALSE(e.isActive());
}

TEST(ProgressEmitter, AConsumerOnAnotherThreadWaitsForTheProducer) {
  ProgressEmitter e;
  auto s = e.ensureSession();
  std::vector<double> visti;
  // Without a timeout next() waits for a value or the end, so the outcome is the same whichever
  // thread gets ahead.
  std::thread consumatore([&] {
    while (auto v = s->next()) visti.push_back(*v);
  });
  e.report(0.5);
  e.finishSession();
  // visti has no lock, so it may be read only after the join.
  consumatore.join();
  EXPECT_EQ(visti, (std::vector<double>{0.0, 0.5, 1.0}));
}

TEST(TextNormalizer, PassesResultsThroughAndIgnoresRules) {
  auto memoria = std::make_shared<fondamenta::MemoriaRegistro>();
  // The previous log destination is kept and put back before the ASSERT below, which on failure
  // would leave the test with the memory one still installed.
  auto prima = fondamenta::installaDestinazioneRegistro(memoria);
  auto& n = TextNormalizer::shared();
  EXPECT_EQ(&n, &TextNormalizer::shared());
  EXPECT_FALSE(n.isNativeAvailable());
  ASRResult r{"twenty five dollars", 0.8f, 1.0, 0.1, std::vector<TokenTiming>{{M + "twenty", 1, 0, 0.2, 0.9f}}};
  EXPECT_EQ(n.normalize(r), r);
  ::testing::internal::CaptureStderr();
  n.addRule("twenty five", "25");
  n.addRule("dollars", "$");
  // The capture must end before any check can leave the test, or stderr would stay redirected.
  const auto errore = ::testing::internal::GetCapturedStderr();
  fondamenta::installaDestinazioneRegistro(prima);
  auto righe = memoria->righe();
  ASSERT_EQ(righe.size(), 2u);
  EXPECT_EQ(righe[0].messaggio, "addRule ignored: NemoTextProcessing engine not linked");
  // The recorded line holds the bare category, while stderr shows it after the subsystem's name.
  EXPECT_EQ(righe[0].categoria, "ITN");
  EXPECT_NE(errore.find("[WARN] [Sonetrakit.ITN] addRule ignored"), std::string::npos);
  // The two rules cover every word of this text, yet it comes back unchanged: ignoring them goes
  // beyond the warning.
  EXPECT_EQ(n.normalize(r), r);
}
