// The token-and-duration decoding loop on generated networks: the prediction
// network counts its runs, the joint network answers from decision tables at
// (frame, run count). Each table case is compared with the results of a
// separate model of the loop (tools/oro_tdt_decodifica.py); the frame view,
// the decoder step, the joint's outputs and the decision filters have their own
// tables of cases.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "Fondamenta/Asincrono/Prova.hpp"
#include "Piattaforma/MLCore/InProcess.hpp"
#include "Piattaforma/MLCore/Model.hpp"
#include "Sonetrakit/CoreMLSupport/ANEMemory.hpp"
#include "Sonetrakit/Tdt/TdtDecoderV3.hpp"
#include "Sonetrakit/Tdt/WindowInference.hpp"

namespace sonetrakit {
namespace {

namespace fs = std::filesystem;
namespace mlc = piattaforma::mlcore;
using nlohmann::json;

// This is the blank id the filter tests pass in by hand; it has no entry in their vocabularies.
constexpr int kBlank = 8192;
constexpr int kLarghezza = 1024;

// A file that cannot be opened leaves the stream empty, and parsing then throws, so a missing case
// file fails the test instead of passing with no cases.
json leggiJson(const fs::path& p) {
  std::ifstream f(p);
  return json::parse(f);
}

// Returns the message of a standard exception. The fixed text for "nothing thrown" turns a missing
// error into an ordinary mismatch in the comparison.
std::string testoErrore(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(nessun errore)";
}

std::string fallito(const std::string& messaggio) { return "ASR processing failed: " + messaggio; }

// Channel 0 of frame t holds t, channel 1 the decision table's number.
std::shared_ptr<mlc::MultiArray> uscitaEncoder(int tempo, int tabella, bool tempoPrimo = false) {
  // Both layouts carry the same frames: [1, 1024, T] by default, [1, T, 1024] with time first.
  // Since channel 0 holds the frame's own index, the joint network can tell which frame it was
  // really handed, so a wrong stride or offset shows up as a different decision.
  auto a = tempoPrimo ? mlc::MultiArray::make({1, tempo, kLarghezza}, mlc::DataType::Float32)
                      : mlc::MultiArray::make({1, kLarghezza, tempo}, mlc::DataType::Float32);
  for (int t = 0; t < tempo; ++t) {
    a->set(tempoPrimo ? std::vector<std::int64_t>{0, t, 0} : std::vector<std::int64_t>{0, 0, t}, t);
    a->set(tempoPrimo ? std::vector<std::int64_t>{0, t, 1} : std::vector<std::int64_t>{0, 1, t}, tabella);
  }
  return a;
}

std::shared_ptr<mlc::MultiArray> riempito(std::vector<std::int64_t> forma, double valore) {
  auto a = mlc::MultiArray::make(std::move(forma), mlc::DataType::Float32);
  fill(*a, valore);
  return a;
}

// The networks are loaded once for the whole suite and shared as constants. What changes between
// decodes is held in the arguments and in the TdtDecoderState, so the tests do not depend on their
// order.
class Decodifica : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The runtime library path is set before the first model is loaded, since the loads below need
    // the runtime.
    mlc::Model::setRuntimeLibraryPath(fs::path(VELANTO_MLCORE_PROVA) / "libonnxruntime.so.1");
    const fs::path m = VELANTO_TDT_DECODIFICA_PROVA;
    decoder_ = mlc::Model::load(m / "Decoder.mlmodelc");
    joint_ = mlc::Model::load(m / "JointDecision.mlmodelc");
    jointSenzaTopK_ = mlc::Model::load(m / "JointSenzaTopK.mlmodelc");
  }
  static void TearDownTestSuite() {
    // The pointers are static, so without these resets the models would live on until static
    // destruction at program exit.
    decoder_.reset();
    joint_.reset();
    jointSenzaTopK_.reset();
  }

  // The defaults describe a plain chunk: the encoder length, the audio length and the tensor's
  // time dimension agree, and no frame offset is set here. Tests overwrite the fields they are
  // about.
  static TdtDecodeArguments argomenti(int lunghezza, int tabella, bool ultimo = true) {
    TdtDecodeArguments a;
    a.encoderOutput = uscitaEncoder(lunghezza, tabella);
    a.encoderSequenceLength = lunghezza;
    a.actualFrames = lunghezza;
    a.decoderModel = decoder_;
    a.jointModel = joint_;
    a.isLastChunk = ultimo;
    return a;
  }
  static TdtHypothesis decodifica(const TdtDecodeArguments& a, TdtDecoderState& s, const ASRConfig& c = {}) {
    // A new decoder object is made for each call, so whatever one chunk passes on to the next must
    // travel through s.
    TdtDecoderV3 d;
    d.config = c;
    return d.decode(a, s);
  }

  static inline std::shared_ptr<const mlc::Model> decoder_, joint_, jointSenzaTopK_;
};

const fs::path kCartellaProve = fs::path(VELANTO_SORGENTI) / "tests/Sonetrakit/Tdt";

TEST_F(Decodifica, EveryTableCaseGivesWhatTheSeparateModelOfTheLoopGives) {
  const auto casi = leggiJson(kCartellaProve / "decodifica-casi.json");
  const auto oro = leggiJson(kCartellaProve / "oro-decodifica.json");
  // Cases and expected results are paired by position; the name check in the loop catches two
  // files that have drifted apart.
  ASSERT_EQ(casi["cases"].size(), oro["cases"].size());
  for (std::size_t n = 0; n < casi["cases"].size(); ++n) {
    const auto& caso = casi["cases"][n];
    const auto& atteso = oro["cases"][n];
    SCOPED_TRACE(caso["name"].get<std::string>());
    ASSERT_EQ(caso["name"], atteso["name"]);
    // The expected list may be shorter than the list of calls, but then its last entry must be an
    // error: the model of the loop stopped there and the later calls have no result.
    ASSERT_EQ(caso["calls"].size() >= atteso["calls"].size(), true);
    ASSERT_FALSE(atteso["calls"].empty());
    ASSERT_TRUE(atteso["calls"].back().contains("error") || atteso["calls"].size() == caso["calls"].size());

    ASRConfig config;
    const auto cfg = caso.value("config", json::object());
    config.tdtConfig.maxSymbolsPerStep = cfg.value("maxSymbolsPerStep", 10);
    config.tdtConfig.maxTokensPerChunk = cfg.value("maxTokensPerChunk", 150);
    config.tdtConfig.consecutiveBlankLimit = cfg.value("consecutiveBlankLimit", 5);
    // One state serves all calls of a case, so a second chunk starts from what the first one left
    // behind. Fields that are absent or null in the case stay as a new state has them.
    TdtDecoderState stato(2);
    const auto iniziale = caso.value("state", json::object());
    fill(*stato.hiddenState, iniziale.value("h", 0));
    fill(*stato.cellState, iniziale.value("c", 0));
    if (iniziale.contains("lastToken") && !iniziale["lastToken"].is_null()) stato.lastToken = iniziale["lastToken"];
    if (iniziale.contains("timeJump") && !iniziale["timeJump"].is_null()) stato.timeJump = iniziale["timeJump"];
    if (iniziale.contains("predictorOutput") && !iniziale["predictorOutput"].is_null())
      stato.predictorOutput = riempito({1, 640, 1}, iniziale["predictorOutput"].get<double>());

    for (std::size_t k = 0; k < atteso["calls"].size(); ++k) {
      SCOPED_TRACE("chiamata " + std::to_string(k));
      const auto& c = caso["calls"][k];
      const auto& e = atteso["calls"][k];
      const int lunghezza = c["encoderSequenceLength"];
      auto a = argomenti(lunghezza, c["table"], c["isLastChunk"]);
      // The tensor's time dimension can differ from the reported encoder length, which tests that
      // the loop goes by the valid length and not by the size of the array.
      a.encoderOutput = uscitaEncoder(caso.value("timeDimension", lunghezza), c["table"], caso.value("layout", "") == "TH");
      a.actualFrames = c["audioFrameCount"];
      a.contextFrameAdjustment = c["startFrameShift"];
      a.globalFrameOffset = c["timestampFrameOffset"];
      if (c.contains("suppressBeforeFrame")) a.keepFromGlobalFrame = c["suppressBeforeFrame"].get<int>();
      if (c.contains("startFrameOverride")) a.startFrameOverride = c["startFrameOverride"].get<int>();
      for (int p : c.value("punctuation", std::vector<int>{})) a.punctuationTokenIds.insert(p);
      if (e.contains("error")) {
        // The decode must fail with exactly the expected text. There is no hypothesis to compare
        // afterwards, so the rest of the checks are skipped.
        EXPECT_EQ(testoErrore([&] { decodifica(a, stato, config); }), fallito(e["error"]));
        continue;
      }
      const auto h = decodifica(a, stato, config);
      const auto& ip = e["hypothesis"];
      EXPECT_EQ(h.ySequence, ip["y"].get<std::vector<int>>());
      EXPECT_EQ(h.timestamps, ip["ts"].get<std::vector<int>>());
      EXPECT_EQ(h.tokenDurations, ip["dur"].get<std::vector<int>>());
      // Confidences must match exactly as floats, while the score below, which is a computed
      // total, gets a tolerance of 1e-5.
      EXPECT_EQ(h.tokenConfidences, ip["conf"].get<std::vector<float>>());
      EXPECT_EQ(h.suppressedTokens, ip["supY"].get<std::vector<int>>());
      EXPECT_EQ(h.suppressedTimestamps, ip["supTs"].get<std::vector<int>>());
      EXPECT_EQ(h.lastToken, ip["last"].is_null() ? std::nullopt : std::optional<int>(ip["last"].get<int>()));
      EXPECT_NEAR(h.score, ip["score"].get<double>(), 1e-5);
      // The state the next chunk starts from: run count in h, tokens fed in c.
      const auto& s = e["state"];
      // The arrays hold one value throughout, so a single element is enough. For h the last
      // element of the second layer is read, which also shows that the run count reached the end
      // of the array.
      EXPECT_EQ(stato.hiddenState->get({1, 0, 639}), s["h"].get<double>());
      EXPECT_EQ(stato.cellState->get({0, 0, 0}), s["c"].get<double>());
      // Comparing the pointers shows that the hypothesis shares the state's array and holds no
      // copy. A later write into that array would be visible through both.
      EXPECT_EQ(h.decState.hiddenState, stato.hiddenState);
      EXPECT_EQ(stato.lastToken, s["lastToken"].is_null() ? std::nullopt : std::optional<int>(s["lastToken"]));
      EXPECT_EQ(stato.timeJump, s["timeJump"].is_null() ? std::nullopt : std::optional<int>(s["timeJump"]));
      if (s["predictorOutput"].is_null()) {
        // A null here is meaningful: the next chunk has no stored prediction to start from and
        // must run the prediction network again.
        EXPECT_EQ(stato.predictorOutput, nullptr);
      } else {
        ASSERT_NE(stato.predictorOutput, nullptr);
        EXPECT_EQ(stato.predictorOutput->get({0, 0, 0}), s["predictorOutput"].get<double>());
      }
    }
  }
}

// The rows the tables were written for, as literals, and the rows that tell the
// committed prediction apart from the one the call started with.
TEST_F(Decodifica, TheTableCasesShowTheLoopsRules) {
  const auto oro = leggiJson(kCartellaProve / "oro-decodifica.json");
  // The explicit return type hands back a reference into oro and avoids copying the whole entry.
  // An unknown name throws, so a renamed case cannot go unnoticed.
  auto chiamata = [&](const std::string& nome, std::size_t k) -> const json& {
    for (const auto& c : oro["cases"])
      if (c["name"] == nome) return c["calls"][k];
    throw std::runtime_error("caso mancante: " + nome);
  };
  // The salto field is the time jump left for the next chunk; no value means that nothing is
  // carried over.
  struct Riga {
    std::string caso;
    std::size_t chiamata;
    std::vector<int> token, frame, durate;
    std::optional<int> salto;
  };
  const std::vector<Riga> righe{
      // A second token of duration 0 on one frame moves on by one.
      {"basic", 0, {10, 11, 12, 13, 14}, {3, 5, 9, 9, 19}, {2, 1, 0, 1, 1}, std::nullopt},
      // At two symbols per step the second one forces one frame more: 22 at 6, not 5.
      {"two tokens on one frame, then a forced advance", 0, {20, 21, 22}, {4, 4, 6}, {0, 1, 1}, 0},
      // One symbol per step: every token adds a frame; 32 on the last frame with duration 1 stays out.
      {"one symbol per step", 0, {30, 31}, {2, 4}, {1, 2}, 0},
      {"one symbol per step, the last frame flushed", 0, {30, 31, 32}, {2, 4, 7}, {1, 2, 1}, std::nullopt},
      // The extra frame after 50 stops at the last frame (7 of 8) instead of ending
      // the loop: 51 comes on that frame, and a blank of 3 there leaves a jump of 2.
      {"one symbol per step, the forced advance stops at the last frame", 0, {50, 51}, {6, 7}, {1, 0}, 2},
      // The third token is neither emitted nor fed: the jump comes out negative (6 + 3 - 20).
      {"token cap", 0, {40, 41}, {2, 4}, {1, 1}, -11},
      {"carried jump 0 and shift 0 start at frame 25", 0, {60, 68}, {27, 29}, {1, 3}, 0},
      {"carried jump 3 and shift -5 start at frame 0", 0, {61}, {0}, {1}, 0},
      {"no carried jump: the shift is the start", 0, {62}, {7}, {1}, 0},
      {"the override wins", 0, {64}, {1}, {2}, 0},
      {"start beyond the frame limit", 0, {}, {}, {}, 30},
      // Frames stop at the audio: nothing past 11 + 50.
      {"audio shorter than the encoder length", 0, {64, 67}, {51, 61}, {2, 0}, std::nullopt},
      // Each flush token is stamped with the last frame; durations are the classes' frames.
      {"end flush probes", 0, {90, 91, 92, 93}, {9, 9, 9, 9}, {3, 0, 2, 1}, std::nullopt},
      {"end flush limited by symbols per step", 0, {90, 91, 92}, {9, 9, 9}, {3, 0, 2}, std::nullopt},
      {"two chunks carry the last prediction", 1, {72, 74}, {1, 3}, {1, 1}, std::nullopt},
  };
  // This loop does not decode. It compares the expected-results file with the literals above, so a
  // file regenerated from a changed model of the loop fails here even if the decoder was changed
  // to agree with it.
  for (const auto& r : righe) {
    SCOPED_TRACE(r.caso);
    const auto& c = chiamata(r.caso, r.chiamata);
    EXPECT_EQ(c["hypothesis"]["y"].get<std::vector<int>>(), r.token);
    EXPECT_EQ(c["hypothesis"]["ts"].get<std::vector<int>>(), r.frame);
    EXPECT_EQ(c["hypothesis"]["dur"].get<std::vector<int>>(), r.durate);
    EXPECT_EQ(c["state"]["timeJump"].is_null() ? std::nullopt : std::optional<int>(c["state"]["timeJump"]), r.salto);
  }
  // Read literally, the second chunk decides on the first chunk's opening prediction.
  for (const auto* nome : {"two chunks carry the last prediction", "a chunk that ends without a token carries its prediction run"})
    for (const auto& c : oro["cases"])
      if (c["name"] == nome) EXPECT_NE(c["calls"].back()["hypothesis"]["y"], c["literalReading"].back()["hypothesis"]["y"]) << nome;
}

TEST_F(Decodifica, ALanguageHintFiltersTheMainLoopsDecisionsThroughTheTopKLists) {
  // The vocabulary mixes Latin and Cyrillic words, so a hint for one script has candidates to
  // refuse and others to choose.
  const std::map<int, std::string> vocabolario{{100, "\u2581hello"}, {101, "\u2581\u043f\u0440\u0438"},
                                               {102, "\u2581\u043c\u0438\u0440"}, {1103, "\u2581le"},
                                               {104, "\u2581\u00e9t\u00e9"}};
  struct Caso {
    std::optional<Language> lingua;
    bool conTopK;
    std::vector<int> token;
    std::vector<float> probabilita;
  };
  // A replacement token gets its softmax share over the whole top-K list, including the candidates
  // that were refused. With logits 0, -1 and -2 the denominator is 1 + 0.3679 + 0.1353 = 1.5032,
  // so the last one gets 0.0900 and the first 0.6652.
  const float francese = std::exp(-2.0f) / (1 + std::exp(-1.0f) + std::exp(-2.0f));
  const float russo = 1 / (std::exp(-2.0f) + 1 + std::exp(-1.0f));
  // Tokens that are left alone keep the joint network's own probability, 0.4 or 0.7. In the last
  // row the hint is set but the model gives no lists to choose from, so the result equals the one
  // without a hint.
  const std::vector<Caso> casi{
      {std::nullopt, true, {100, 1103}, {0.4f, 0.7f}},
      {Language::russian, true, {102, 1103}, {russo, 0.7f}},
      {Language::french, true, {100, 104}, {0.4f, francese}},
      {Language::russian, false, {100, 1103}, {0.4f, 0.7f}},  // no top-K: unchanged
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.lingua ? Languages::rawValue(*c.lingua) : "none");
    auto a = argomenti(8, 8, false);
    a.language = c.lingua;
    // The arguments hold a bare pointer, so the map has to outlive the decode.
    a.vocabulary = &vocabolario;
    if (!c.conTopK) a.jointModel = jointSenzaTopK_;
    TdtDecoderState s(2);
    const auto h = decodifica(a, s);
    EXPECT_EQ(h.ySequence, c.token);
    ASSERT_EQ(h.tokenConfidences.size(), c.probabilita.size());
    for (std::size_t i = 0; i < c.probabilita.size(); ++i) EXPECT_NEAR(h.tokenConfidences[i], c.probabilita[i], 1e-6);
  }
  // Ties the formula above to a number worked out by hand.
  EXPECT_NEAR(francese, 0.0900f, 5e-5);
}

TEST_F(Decodifica, ACancelledTaskEndsTheDecodeAtTheNextStepOfTheLoopOrOfTheFlush) {
  // The joint network, passed through, cancels the decoding task at its n-th call.
  const fs::path cartella = fs::temp_directory_path() / ("tdt-annullo-" + std::to_string(::getpid()));
  struct Caso {
    int tabella, inizio, annullaAllaChiamata, chiamateAttese;
  };
  const std::vector<Caso> casi{
      {0, 0, 0, 0},  // before the first step: only the fresh start's prediction ran
      {0, 0, 2, 2},  // among the blanks skipped in one step
      {7, 8, 1, 1},  // the main loop ran out of frames: at the flush's first decision
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.annullaAllaChiamata);
    // The counter is shared with the registered model's closure, which may outlive this loop
    // body's locals.
    auto chiamate = std::make_shared<std::atomic<int>>(0);
    mlc::InProcessModel m;
    m.description = joint_->description();
    // The real joint network still makes the decisions. The wrapper copies its outputs and counts
    // the calls.
    m.predict = [chiamate, c](const mlc::FeatureProvider& in, mlc::State*, auto& out) {
      const auto o = joint_->predict(in);
      for (const auto& n : o->featureNames()) out.emplace(n, *o->featureValue(n));
      // The cancel is raised after this call's outputs are ready, so the call itself completes and
      // is counted. The loop must then stop before making another one, hence 2 calls when the
      // cancel comes at the second. The counter is at least 1 here, so a case value of 0 never
      // matches and is handled inside the task.
      if (++*chiamate == c.annullaAllaChiamata) fondamenta::compitoCorrente()->annulla();
    };
    // The registration is held in a local so that the key stays known while the bundle is loaded
    // and run.
    auto registrazione = mlc::InProcessRegistry::shared().add("tdt-annullo", std::move(m));
    mlc::writeBundle(cartella / "J.mlmodelc", "tdt-annullo");
    auto a = argomenti(10, c.tabella);
    a.jointModel = mlc::Model::load(cartella / "J.mlmodelc");
    // In the third case the shift starts the decode at frame 8 of 10, close enough to the end for
    // a single joint decision to use up the remaining frames.
    a.contextFrameAdjustment = c.inizio;
    TdtDecoderState s(2);
    fondamenta::prova::Ambiente amb;
    // The decode has to run inside a task, because both the cancel and the check for it go through
    // the current task.
    auto compito = fondamenta::avvia(amb.principale(), [&]() -> fondamenta::Compito<TdtHypothesis> {
      if (c.annullaAllaChiamata == 0) fondamenta::compitoCorrente()->annulla();
      co_return decodifica(a, s);
    });
    EXPECT_THROW(amb.completa(compito), fondamenta::Annullato);
    EXPECT_EQ(chiamate->load(), c.chiamateAttese);
    // The prediction network adds one to h at each run, starting from 0, so 1.0 means that no
    // token was fed back after the opening run and that the state was not rolled back.
    EXPECT_EQ(s.hiddenState->get({0, 0, 0}), 1.0);  // the fresh start's run, and no other
    // The directory is removed in every round; the next one writes its bundle again under the same
    // name.
    fs::remove_all(cartella);
  }
}

TEST_F(Decodifica, TheManagersWindowsDecodeThroughTheLoop) {
  // Preprocessor and encoder in process: the encoder reports 20 frames of table 0.
  const fs::path cartella = fs::temp_directory_path() / ("tdt-decodifica-" + std::to_string(::getpid()));
  // The registrations are collected here so that they outlive the helper that creates them. If one
  // were dropped on return, its key would be gone before the window is decoded.
  std::vector<mlc::InProcessRegistry::Registration> registrazioni;
  auto inProcesso = [&](const std::string& chiave, mlc::InProcessModel m) {
    registrazioni.push_back(mlc::InProcessRegistry::shared().add("tdt-dec-" + chiave, std::move(m)));
    mlc::writeBundle(cartella / (chiave + ".mlmodelc"), "tdt-dec-" + chiave);
    return std::shared_ptr<const mlc::Model>(mlc::Model::load(cartella / (chiave + ".mlmodelc")));
  };
  mlc::InProcessModel pre;
  pre.predict = [](const mlc::FeatureProvider&, mlc::State*, auto& out) {
    out.emplace("mel", mlc::FeatureValue::make(mlc::MultiArray::make({1, 4, 10}, mlc::DataType::Float32)));
    auto l = mlc::MultiArray::make({1}, mlc::DataType::Int32);
    l->setAtOffset(0, 10);
    out.emplace("mel_length", mlc::FeatureValue::make(l));
  };
  mlc::InProcessModel enc;
  enc.predict = [](const mlc::FeatureProvider&, mlc::State*, auto& out) {
    // The tensor has room for 188 frames, but the length below says 20. A decode that ran over the
    // whole tensor would not end with the five tokens expected further down.
    out.emplace("encoder", mlc::FeatureValue::make(uscitaEncoder(188, 0)));
    auto l = mlc::MultiArray::make({1}, mlc::DataType::Int32);
    l->setAtOffset(0, 20);
    out.emplace("encoder_length", mlc::FeatureValue::make(l));
  };
  TdtModelSet modelli;
  modelli.preprocessorModel = inProcesso("pre", std::move(pre));
  modelli.encoderModel = inProcesso("enc", std::move(enc));
  modelli.decoderModel = decoder_;
  modelli.jointModel = joint_;
  AsrManager m;
  m.version = AsrModelVersion::v3;
  // "s" has no word marker, so it joins the word before it: five tokens give the four words "uno
  // due tres fine".
  m.vocabulary = {{10, "\u2581uno"}, {11, "\u2581due"}, {12, "\u2581tre"}, {13, "s"}, {14, "\u2581fine"}};
  m.windowInference = modelWindowInference(modelli, m);
  auto stato = m.freshDecoderState();
  const auto r = m.transcribeWithState(std::vector<float>(48000, 0.0f), stato, std::nullopt);
  EXPECT_EQ(r.text, "uno due tres fine");
  ASSERT_TRUE(r.tokenTimings);
  // Timings are given per token, not per word, so there are five for four words.
  ASSERT_EQ(r.tokenTimings->size(), 5u);
  // The caller's state is updated in place and holds the last emitted token, ready for a following
  // chunk.
  EXPECT_EQ(stato.lastToken, 14);
  registrazioni.clear();
  fs::remove_all(cartella);
}

TEST(OfflineManager, LongTranscriptionsOpenAndCloseTheProgressSessionShortOnesLeaveIt) {
  AsrManager m;
  // The fake window returns an empty hypothesis together with the state it was given, so no tokens
  // are involved and just the progress session is under test.
  m.windowInference = [](const AsrManager::WindowRequest&, const AsrManager::WindowLengths&, InferenceLengthPolicy,
                         TdtDecoderState& s) { return AsrManager::WindowResult{TdtHypothesis{{}, {}, {}, {}, {}, {}, s}, 0}; };
  bool fallisci = false;
  // The processor reports values outside 0 to 1 on purpose. It reads fallisci by reference, so the
  // same manager can be made to fail later on.
  m.chunkProcessor = [&](const std::vector<float>&, std::optional<Language>, const AsrManager::ProgressHandler& p) {
    p(1.3);
    p(-0.2);
    if (fallisci) throw ASRError::processingFailed("finestra");
    return ASRResult{};
  };
  auto stato = m.freshDecoderState();
  auto valori = [](ProgressStream& s) {
    std::vector<double> v;
    while (auto x = s.next(std::chrono::milliseconds(0))) v.push_back(*x);
    return v;
  };
  // The manager opens a session; one window neither opens nor closes one.
  EXPECT_TRUE(m.progressEmitter->isActive());
  auto aperta = m.openProgressStream();
  // 240000 samples, 15 s at 16 kHz, are the longest input still treated as one window; one sample
  // more takes the long path through the chunk processor.
  m.transcribeSamples(std::vector<float>(240000, 0.0f), stato, std::nullopt);
  EXPECT_TRUE(m.progressEmitter->isActive());
  EXPECT_FALSE(aperta->finished());
  // Longer: the values clamped, then 1.0 and the end.
  m.transcribeSamples(std::vector<float>(240001, 0.0f), stato, std::nullopt);
  // The first 0.0 is the session's starting value, then 1.3 is cut to 1.0 and -0.2 raised to 0.0,
  // and the last 1.0 is sent on completion. The short call before it added nothing to the stream.
  EXPECT_EQ(valori(*aperta), (std::vector<double>{0.0, 1.0, 0.0, 1.0}));
  EXPECT_TRUE(aperta->finished());
  EXPECT_FALSE(m.progressEmitter->isActive());
  // Without an open session one window opens none; a long one opens its own, and
  // a failure ends it with its error.
  m.transcribeSamples(std::vector<float>(240000, 0.0f), stato, std::nullopt);
  EXPECT_FALSE(m.progressEmitter->isActive());
  fallisci = true;
  // The error must reach the caller as well as end the session; a session left active would keep
  // its reader waiting.
  EXPECT_THROW(m.transcribeSamples(std::vector<float>(240001, 0.0f), stato, std::nullopt), ASRError);
  EXPECT_FALSE(m.progressEmitter->isActive());
  // The traits of the loaded set, and a manager whose models went.
  struct Tratto {
    std::optional<AsrModelVersion> versione;
    std::optional<bool> contesto;
    int strati;
    bool melContesto;
  };
  // Of the versions listed, tdtCtc110m has one decoder layer and the others two, as does a manager
  // with no version. Mel context is on except for v3, and an explicit override beats the version,
  // as the last row shows with v2.
  const std::vector<Tratto> tratti{{std::nullopt, std::nullopt, 2, true},
                                   {AsrModelVersion::v2, std::nullopt, 2, true},
                                   {AsrModelVersion::tdtCtc110m, std::nullopt, 1, true},
                                   {AsrModelVersion::v3, std::nullopt, 2, false},
                                   {AsrModelVersion::v2, false, 2, false}};
  for (const auto& t : tratti) {
    m.version = t.versione;
    m.config.melChunkContextOverride = t.contesto;
    EXPECT_EQ(m.decoderLayerCount(), t.strati);
    EXPECT_EQ(m.usesMelChunkContext(), t.melContesto);
  }
  EXPECT_EQ(AsrManager().punctuationTokenIds, (std::set<int>{7883, 7956, 8020}));
  // After cleanup the manager refuses work instead of returning an empty result, and the layer
  // count is 2.
  m.cleanup();
  EXPECT_FALSE(m.isAvailable());
  EXPECT_EQ(m.decoderLayerCount(), 2);
  fallisci = false;
  // This error carries no "ASR processing failed" prefix, so the text is compared without fallito.
  EXPECT_EQ(testoErrore([&] { m.transcribeSamples(std::vector<float>(4800, 0.0f), stato, std::nullopt); }),
            "AsrManager not initialized. Call initialize() first.");
}

TEST(OfflineManager, BuffersInTheRecognisersFormatPassAsTheyAreOthersAreConverted) {
  AsrManager m;
  std::vector<int> lunghezze;
  std::vector<float> primi;
  m.windowInference = [&](const AsrManager::WindowRequest& r, const AsrManager::WindowLengths&, InferenceLengthPolicy,
                          TdtDecoderState& s) {
    lunghezze.push_back(*r.actualLength);
    // Sample 1 is recorded because the mono buffer below has its one non-zero value at that index.
    // Finding 0.25 there shows that the samples were neither shifted nor rescaled.
    primi.push_back(r.samples[1]);
    return AsrManager::WindowResult{TdtHypothesis{{}, {}, {}, {}, {}, {}, s}, 0};
  };
  auto stato = m.freshDecoderState();
  auto mono = *PCMBuffer::make(AudioFormat{}, 16000);
  // The buffer is made with a capacity; the number of valid frames is set separately and has to
  // agree with the data filled in.
  mono.frameLength = 16000;
  mono.floatChannelData[0].assign(16000, 0.0f);
  mono.floatChannelData[0][1] = 0.25f;
  m.transcribeBuffer(mono, stato, std::nullopt);
  auto stereo = *PCMBuffer::make(*AudioFormat::make(CommonFormat::pcmFormatFloat32, 48000, 2), 48000);
  stereo.frameLength = 48000;
  for (auto& c : stereo.floatChannelData) c.assign(48000, 0.0f);
  m.transcribeBuffer(stereo, stato, std::nullopt);
  ASSERT_EQ(lunghezze.size(), 2u);
  // 16000 / 1280 is 12.5, rounded up to 13 frames: 13 * 1280 = 16640.
  EXPECT_EQ(lunghezze[0], 16640);  // 16000 samples padded to whole encoder frames
  EXPECT_EQ(primi[0], 0.25f);
  // A sample-rate converter may return slightly more or fewer samples than the exact ratio, and a
  // small difference can move the padded length by a whole encoder frame, so one frame of 1280
  // either way is accepted.
  EXPECT_NEAR(lunghezze[1], 16640, 1280);  // 1 s at 48 kHz, two channels: about 16000 samples
}

TEST(FrameView, BothLayoutsGiveTheSameFramesThroughTheirStrides) {
  // [1, H, T] and its transpose [1, T, H]; H = 3 equal to neither T.
  auto ht = mlc::MultiArray::make({1, 3, 5}, mlc::DataType::Float32);
  auto th = mlc::MultiArray::make({1, 5, 3}, mlc::DataType::Float32);
  for (int h = 0; h < 3; ++h)
    for (int t = 0; t < 5; ++t) {
      // The value 10 * t + h is different for every pair, so a swapped axis or a wrong stride
      // cannot give the right number by chance.
      ht->set({0, h, t}, 10 * t + h);
      th->set({0, t, h}, 10 * t + h);
    }
  // The hidden size of 3 is what lets the view find the axes. The requested 9 frames are more than
  // the 5 that exist.
  const EncoderFrameView a(ht, 9, 3), b(th, 9, 3);
  EXPECT_EQ(a.count, 5);  // the valid count is cut to the time dimension
  EXPECT_EQ((std::pair{a.hiddenAxis, a.timeAxis}), (std::pair{1, 2}));
  EXPECT_EQ((std::pair{b.hiddenAxis, b.timeAxis}), (std::pair{2, 1}));
  for (int t = 0; t < 5; ++t) {
    // Three values at stride 2 land at 0, 2 and 4, so x needs five places at least; y is packed
    // and needs three.
    float x[6] = {}, y[3] = {};
    a.copyFrame(t, x, 2);  // a strided destination
    b.copyFrame(t, y, 1);
    for (int h = 0; h < 3; ++h) {
      EXPECT_EQ(x[2 * h], 10 * t + h);
      EXPECT_EQ(y[h], 10 * t + h);
    }
  }
  // H equal to both dimensions: dimension 1 is hidden.
  EXPECT_EQ(EncoderFrameView(mlc::MultiArray::make({1, 4, 4}, mlc::DataType::Float32), 4, 4).hiddenAxis, 1);
}

TEST(FrameView, BadOutputsAndIndicesAreRefusedWithTheirTexts) {
  // Builds Float32 arrays of a given shape, so that in most rows the shape is the one thing wrong.
  auto f32 = [](std::vector<std::int64_t> s) { return mlc::MultiArray::make(std::move(s), mlc::DataType::Float32); };
  struct Caso {
    std::function<void()> f;
    std::string testo;
  };
  // Frame 3 exists in the four-frame tensor but lies beyond the valid count of 3, and it is still
  // refused: the bound is the valid count, not the array's size. A stride of 2^31 is one more than
  // a signed 32-bit integer can hold.
  const std::vector<Caso> casi{
      {[&] { EncoderFrameView(f32({1, 1024}), 4, 1024); }, "Invalid encoder output shape: [1, 1024]"},
      {[&] { EncoderFrameView(f32({2, 1024, 4}), 4, 1024); }, "Unsupported batch dimension: 2"},
      {[&] { EncoderFrameView(f32({1, 512, 4}), 4, 1024); }, "Encoder hidden size mismatch: [1, 512, 4], expected 1024"},
      {[&] { EncoderFrameView(f32({1, 8, 4}), 0, 8); }, "Encoder output has no frames"},
      {[&] { EncoderFrameView(mlc::MultiArray::make({1, 8, 4}, mlc::DataType::Int32), 4, 8); },
       "Unsupported encoder output type: Int32"},
      {[&] { float d[8]; EncoderFrameView(f32({1, 8, 4}), 3, 8).copyFrame(3, d, 1); }, "Encoder frame index out of range: 3"},
      {[&] { float d[8]; EncoderFrameView(f32({1, 8, 4}), 3, 8).copyFrame(-1, d, 1); }, "Encoder frame index out of range: -1"},
      {[&] { float d[8]; EncoderFrameView(f32({1, 8, 4}), 3, 8).copyFrame(0, d, std::int64_t{1} << 31); },
       "Destination stride exceeds supported range"},
  };
  for (const auto& c : casi) EXPECT_EQ(testoErrore(c.f), fallito(c.testo));
}

TEST(DecoderStep, BothProjectionLayoutsPrepareTheSameStepAndBadOnesAreRefused) {
  auto verticale = mlc::MultiArray::make({1, 640, 1}, mlc::DataType::Float32);
  auto orizzontale = mlc::MultiArray::make({1, 1, 640}, mlc::DataType::Float32);
  // Multiples of 0.5 in this range are exact in Float32, so the values can be compared for
  // equality after the copy.
  for (int i = 0; i < 640; ++i) {
    verticale->set({0, i, 0}, i * 0.5);
    orizzontale->set({0, 0, i}, i * 0.5);
  }
  const auto a = TdtModelInference::prepareDecoderStep(*verticale);
  const auto riuso = ANEMemoryUtils::createAlignedArray({1, 640, 1}, mlc::DataType::Float32, true);
  const auto b = TdtModelInference::prepareDecoderStep(*orizzontale, riuso);
  // A destination that is passed in must be filled and returned itself, not replaced by a new
  // array; callers depend on this to reuse one buffer between steps.
  EXPECT_EQ(b, riuso);
  EXPECT_EQ(a->shape(), (std::vector<std::int64_t>{1, 640, 1}));
  for (int i = 0; i < 640; ++i) {
    EXPECT_EQ(a->get({0, i, 0}), i * 0.5);
    EXPECT_EQ(b->get({0, i, 0}), i * 0.5);
  }
  struct Caso {
    std::shared_ptr<mlc::MultiArray> proiezione, destinazione;
    std::string testo;
  };
  // A null destination asks for a new array. In the last row the projection is valid and the
  // destination is the wrong one, so the error names the destination's shape.
  const std::vector<Caso> casi{
      {mlc::MultiArray::make({640, 1}, mlc::DataType::Float32), nullptr, "Invalid decoder projection rank: [640, 1]"},
      {mlc::MultiArray::make({2, 640, 1}, mlc::DataType::Float32), nullptr, "Unsupported decoder batch dimension: 2"},
      {mlc::MultiArray::make({1, 640, 1}, mlc::DataType::Int32), nullptr, "Unsupported decoder projection type: Int32"},
      {mlc::MultiArray::make({1, 320, 1}, mlc::DataType::Float32), nullptr,
       "Decoder projection hidden size mismatch: [1, 320, 1]"},
      {mlc::MultiArray::make({1, 640, 2}, mlc::DataType::Float32), nullptr,
       "Decoder projection time axis must be 1: [1, 640, 2]"},
      {verticale, mlc::MultiArray::make({1, 640, 2}, mlc::DataType::Float32), "Prepared decoder step shape mismatch: 1x640x2"},
  };
  for (const auto& c : casi)
    EXPECT_EQ(testoErrore([&] { TdtModelInference::prepareDecoderStep(*c.proiezione, c.destinazione); }),
              fallito(c.testo));
}

TEST(JointDecision, TopKListsAreReadAsAPairOfTheirTypes) {
  const fs::path cartella = fs::temp_directory_path() / ("tdt-joint-" + std::to_string(::getpid()));
  // The number of ids and of logits are set apart from each other, so one list can be missing or
  // shorter than the other.
  struct Caso {
    std::optional<int> ids;  // number of ids, none: absent
    std::optional<int> logits;
    bool idsFloat;
    std::string testo;  // empty: succeeds
  };
  // The lists must be both present or both absent, have equal lengths, and hold ids of type Int32.
  // Both absent is a valid answer and not an error, because a joint network may have no such
  // outputs.
  const std::vector<Caso> casi{
      {5, std::nullopt, false, "Joint decision top-K outputs must be present as a pair (top_k_ids + top_k_logits)"},
      {5, 4, false, "Joint decision top-K length mismatch: 5 vs 4"},
      {3, 3, true, "Expected Int32 for top_k_ids, got 65568"},
      {std::nullopt, std::nullopt, false, ""},
      {2, 2, false, ""},
  };
  int n = 0;
  for (const auto& c : casi) {
    SCOPED_TRACE(n);
    mlc::InProcessModel m;
    auto uscita = [](std::string nome, mlc::DataType t, bool facoltativa) {
      mlc::FeatureDescription d;
      d.name = std::move(nome);
      d.dataType = t;
      d.isOptional = facoltativa;
      return d;
    };
    m.description.outputs = {uscita("token_id", mlc::DataType::Int32, false),
                             uscita("token_prob", mlc::DataType::Float32, false),
                             uscita("duration", mlc::DataType::Int32, false),
                             uscita("top_k_ids", mlc::DataType::Int32, true),
                             uscita("top_k_logits", mlc::DataType::Float32, true)};
    m.predict = [c](const mlc::FeatureProvider&, mlc::State*, auto& out) {
      auto uno = [](mlc::DataType t, double v) {
        auto a = mlc::MultiArray::make({1, 1, 1}, t);
        a->setAtOffset(0, v);
        return mlc::FeatureValue::make(a);
      };
      out.emplace("token_id", uno(mlc::DataType::Int32, 7));
      out.emplace("token_prob", uno(mlc::DataType::Float32, 0.25));
      out.emplace("duration", uno(mlc::DataType::Int32, 2));
      if (c.ids)
        out.emplace("top_k_ids", mlc::FeatureValue::make(mlc::MultiArray::make(
                                     {1, 1, *c.ids}, c.idsFloat ? mlc::DataType::Float32 : mlc::DataType::Int32)));
      if (c.logits)
        out.emplace("top_k_logits",
                    mlc::FeatureValue::make(mlc::MultiArray::make({1, 1, *c.logits}, mlc::DataType::Float32)));
    };
    const auto chiave = "tdt-joint-" + std::to_string(n);
    auto r = mlc::InProcessRegistry::shared().add(chiave, std::move(m));
    // The bundle is written under the number n, which the key above already used; n is then
    // advanced, so the load below has to go back to n - 1.
    mlc::writeBundle(cartella / (std::to_string(n++) + ".mlmodelc"), chiave);
    const auto joint = mlc::Model::load(cartella / (std::to_string(n - 1) + ".mlmodelc"));
    const EncoderFrameView vista(mlc::MultiArray::make({1, 4, 2}, mlc::DataType::Float32), 2, 4);
    // The same array is wrapped by the input provider and written through the raw pointer in
    // decidi. Each decision copies a frame into it, so the provider's input changes without a new
    // array being made.
    auto passoEncoder = mlc::MultiArray::make({1, 4, 1}, mlc::DataType::Float32);
    const ReusableJointInputProvider ingressi(passoEncoder, mlc::MultiArray::make({1, 640, 1}, mlc::DataType::Float32));
    TdtModelInference inferenza;
    // One single-element array per required output, with the type the model declares for it; the
    // top-K lists have none and are taken from the model's results.
    const TdtModelInference::JointOutputs uscite{mlc::MultiArray::make({1, 1, 1}, mlc::DataType::Int32),
                                                 mlc::MultiArray::make({1, 1, 1}, mlc::DataType::Float32),
                                                 mlc::MultiArray::make({1, 1, 1}, mlc::DataType::Int32)};
    auto decidi = [&](bool topK) {
      return inferenza.runJointDecision(vista, 1, *joint, ingressi, static_cast<float*>(passoEncoder->data()), 1,
                                        uscite, topK);
    };
    // Not asked for, the lists are never read.
    const auto senza = decidi(false);
    // This holds in the rows with malformed lists as well: a caller that does not want the lists
    // is not affected by errors in them.
    EXPECT_EQ((std::tuple{senza.token, senza.probability, senza.durationBin, senza.topKIds.has_value()}),
              (std::tuple{7, 0.25f, 2, false}));
    if (!c.testo.empty()) {
      EXPECT_EQ(testoErrore([&] { decidi(true); }), fallito(c.testo));
    } else {
      const auto d = decidi(true);
      EXPECT_EQ(d.topKIds.has_value(), c.ids.has_value());
      if (c.ids) EXPECT_EQ(d.topKIds->size(), static_cast<std::size_t>(*c.ids));
    }
  }
  fs::remove_all(cartella);
}

TEST(DecisionFilters, ClampScriptFilterFrenchSubstitutionAndDurations) {
  // Infinity becomes 0 and not 1: a value that is not finite is treated as no confidence, and just
  // finite values are cut to the range.
  const std::vector<std::pair<float, float>> limiti{{1.5f, 1.0f}, {-0.2f, 0.0f}, {NAN, 0.0f}, {INFINITY, 0.0f},
                                                    {0.25f, 0.25f}};
  for (auto [p, atteso] : limiti) EXPECT_EQ(TdtDecoderV3::clampProbability(p), atteso) << p;

  const std::map<int, std::string> v{{1, "\u2581hello"}, {2, "\u2581\u043f\u0440\u0438"}, {3, "\u2581"},
                                     {4, "\u2581\u1f00"}, {5, "\u2581x"}, {6, "\u2581\u03ac"}, {7, "\u2581\u00e9t\u00e9"},
                                     {8, "\u2581\u00e0"}, {506, "\u2581de"}};
  struct Filtro {
    int token;
    std::optional<Language> lingua;
    std::vector<int> ids;
    std::vector<float> logits;
    int atteso;
  };
  // A token whose text does not fit the language's script gives way to a listed candidate that
  // does. The bare marker, the blank, a missing language and empty lists leave the token as it is.
  // The Greek rows cover both the basic block and the extended one, where accented letters are
  // found.
  const std::vector<Filtro> filtri{
      {1, Language::russian, {1, 2}, {3.0f, 1.0f}, 2},      // Latin text: the Cyrillic candidate
      {3, Language::russian, {1, 2}, {3.0f, 1.0f}, 3},      // the marker alone stays
      {kBlank, Language::russian, {1, 2}, {3.0f, 1.0f}, kBlank},
      {4, Language::greek, {5, 6}, {1.0f, 2.0f}, 4},        // U+1F00 is Greek
      {6, Language::greek, {5, 4}, {1.0f, 2.0f}, 6},        // U+03AC too
      {5, Language::greek, {5, 4}, {3.0f, 2.0f}, 4},        // x is not
      {1, std::nullopt, {2}, {1.0f}, 1},
      {1, Language::russian, {}, {}, 1},
  };
  for (const auto& f : filtri) {
    int t = f.token;
    float p = 0.5f;
    // Token and probability are passed by reference and changed in place, so each row starts from
    // fresh copies.
    TdtDecoderV3::applyScriptFilter(t, p, f.ids, f.logits, f.lingua, &v, kBlank);
    EXPECT_EQ(t, f.atteso) << f.token;
  }
  struct Francese {
    int token;
    std::vector<int> ids;
    std::vector<float> logits;
    int atteso;
    float probabilita;
  };
  const float s = 1 + std::exp(-1.0f) + std::exp(-2.0f);
  // In the first row the blank ranks above id 7 but is passed over, and 7 gets e^-2 / 1.5032 =
  // 0.0900. With two equal logits the denominator is 1 + 2 * 0.1353 = 1.2707, so the earlier one
  // gets 0.1065. When nothing is substituted, the probability stays at the 0.5 it came in with.
  const std::vector<Francese> francesi{
      {506, {506, kBlank, 7}, {5.0f, 4.0f, 3.0f}, 7, std::exp(-2.0f) / s},
      {506, {506, 7, 8}, {5.0f, 3.0f, 3.0f}, 7, std::exp(-2.0f) / (1 + 2 * std::exp(-2.0f))},  // equal: the earlier
      {507, {506, kBlank, 7}, {5.0f, 4.0f, 3.0f}, 507, 0.5f},  // not in the set
      {kBlank, {506, 7}, {5.0f, 3.0f}, kBlank, 0.5f},
      {506, {506, 2}, {5.0f, 3.0f}, 506, 0.5f},  // no Latin candidate
  };
  for (const auto& f : francesi) {
    int t = f.token;
    float p = 0.5f;
    TdtDecoderV3::substituteFrenchToken(t, p, f.ids, f.logits, v, kBlank);
    EXPECT_EQ(t, f.atteso);
    EXPECT_NEAR(p, f.probabilita, 1e-6);
  }
  EXPECT_EQ(TdtDecoderV3::frenchSubstitutionTokenIds().size(), 44u);
  // The bin is an index into the list of durations, so 4 is the last valid one of five. Indices
  // past either end are refused with an error instead of being cut to the range.
  EXPECT_EQ(TdtDecoderV3::durationForBin(4, {0, 1, 2, 3, 4}), 4);
  EXPECT_EQ(testoErrore([] { TdtDecoderV3::durationForBin(5, {0, 1, 2, 3, 4}); }),
            fallito("Duration bin index out of range: 5"));
  EXPECT_EQ(testoErrore([] { TdtDecoderV3::durationForBin(-1, {0, 1, 2, 3, 4}); }),
            fallito("Duration bin index out of range: -1"));
}

TEST(DecoderState, FreshCopiedUpdatedAndUnallocatable) {
  for (int l : {2, 1}) {
    const auto s = TdtDecoderState::make(l);
    EXPECT_EQ(s.hiddenState->shape(), (std::vector<std::int64_t>{l, 1, 640}));
    EXPECT_EQ(s.cellState->shape(), s.hiddenState->shape());
    for (std::int64_t i = 0; i < s.hiddenState->count(); ++i) EXPECT_EQ((*s.hiddenState)[i], 0.0);
    // A new state has zeroed arrays but no last token, stored prediction or time jump.
    EXPECT_FALSE(s.lastToken || s.predictorOutput || s.timeJump);
  }
  auto s = TdtDecoderState::make(2);
  s.predictorOutput = riempito({1, 640, 1}, 1);
  s.lastToken = 5;
  // The deep copy gets arrays of its own, while plain assignment shares them: writing 3 through
  // the copy leaves s at 0, and writing 4 through the assigned state shows up in s. The deep copy
  // keeps the last token but drops the stored prediction.
  auto copia = s.deepCopy();
  auto condivisa = s;
  fill(*copia.hiddenState, 3);
  fill(*condivisa.cellState, 4);
  EXPECT_EQ(s.hiddenState->get({0, 0, 0}), 0);
  EXPECT_EQ(s.cellState->get({0, 0, 0}), 4);
  EXPECT_EQ(copia.predictorOutput, nullptr);
  EXPECT_EQ(copia.lastToken, 5);
  const auto nuova = riempito({2, 1, 640}, 9);
  const auto vecchiaC = s.cellState;
  // The provider holds just h_out. The state takes over that very array, and since there is no new
  // cell output it keeps the old cell array.
  s.update(mlc::DictionaryFeatureProvider({{"h_out", mlc::FeatureValue::make(nuova)}}));
  EXPECT_EQ(s.hiddenState, nuova);
  EXPECT_EQ(s.cellState, vecchiaC);
  EXPECT_EQ(withBlankId1024(ASRConfig{}).tdtConfig.blankId, 1024);
  // The threadsafe style runs the test binary again for the child process instead of going on
  // after a plain fork, which is unreliable once other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // An allocation failure ends the process and does not throw, so callers have no exception to
  // catch here.
  EXPECT_DEATH(TdtDecoderState::make(-1), "Failed to allocate decoder state: ");
}

}  // namespace
}  // namespace sonetrakit
