// The Cohere recogniser: the normalised log-mel against the numpy reference
// (tools/oro_cohere_mel.py, same values); prompt, languages and error texts; the
// logit adjustments, byte-fallback text (against Python's lossy UTF-8 decoding),
// masks and window join on their tables of cases; loading refusals on scripted
// decoders; and the pipeline on scripted models whose decoder picks its token
// from the caches it is given, so a pipeline that drops them decodes other words.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <thread>

#include "Famiglie.hpp"
#include "Fondamenta/Registro.hpp"
#include "Sonetrakit/Cohere/CoherePipeline.hpp"

namespace sonetrakit {
namespace {

using namespace famiglie;
using L = CohereAsrConfig::Language;
using P = CoherePipeline;

// Rebuilds a case's input signal from its JSON recipe instead of storing samples. Each tone is a
// triple of amplitude, frequency in Hz and phase in radians, and the sum is kept in double until
// the final narrowing to float. The formula has to stay the same as the one behind the stored mel
// values, or the comparison below fails for reasons unrelated to the mel code.
std::vector<float> onda(const nlohmann::json& c) {
  const int n = c["samples"];
  std::vector<float> x(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    double v = 0;
    for (const auto& t : c["tones"])
      v += t[0].get<double>() * std::sin(2 * M_PI * t[1].get<double>() * i / c["sampleRate"].get<double>() +
                                         t[2].get<double>());
    // The product is evaluated from the left in double, so the square of i cannot overflow an int.
    // The chirp advances by about 0.002 * i radians per sample, so it reaches half the sample rate
    // near sample 1571 and folds back after that.
    v += c["chirp"].get<double>() * std::sin(0.001 * i * static_cast<double>(i));
    x[i] = static_cast<float>(v);
  }
  return x;
}

TEST(CohereMel, ComeIlRiferimentoNumpy) {
  std::ifstream f(std::string(VELANTO_SORGENTI) + "/tests/Sonetrakit/OtherFamilies/cohere-mel-oro.json");
  // A file that cannot be opened ends here too: the parser throws on empty input and the test
  // fails before any comparison.
  const auto oro = nlohmann::json::parse(f);
  ASSERT_EQ(oro.size(), 2u);
  // The reference's first case is the model's own configuration.
  const auto m = CohereAsrConfig::melConfig();
  // These checks tie the stored reference to the shipped configuration. Changing a value in
  // melConfig() without regenerating the JSON fails here by field, before the numeric differences
  // further down.
  EXPECT_EQ(oro[0]["winLength"], m.winLength);
  EXPECT_EQ(oro[0]["magPower"].get<float>(), m.magPower);
  EXPECT_EQ(oro[0]["logZeroGuard"].get<float>(), m.logZeroGuard);
  EXPECT_EQ(oro[0]["cmvnEpsilon"].get<float>(), m.cmvnEpsilon);
  EXPECT_EQ(oro[0]["preemph"].get<float>(), m.preemph);
  for (const auto& c : oro) {
    // The initialiser is positional, so the JSON keys are listed in the order of Config's members.
    // Reordering those members would silently feed one parameter into another.
    const CohereMelSpectrogram::Config cfg{c["sampleRate"], c["winLength"], c["hopLength"], c["nMels"],
                                           c["fMin"],       c["fMax"],      c["preemph"],   c["magPower"],
                                           c["logZeroGuard"], c["cmvnEpsilon"]};
    const CohereMelSpectrogram s(cfg);
    const auto o = s.compute(onda(c));
    const auto attesa = c["mel"].get<std::vector<std::vector<float>>>();
    EXPECT_EQ(o.validFrames, c["validFrames"].get<int>());
    // Sizes are asserted, not merely expected, because the loops below index the computed mel with
    // the reference's bounds.
    ASSERT_EQ(o.mel.size(), attesa.size());
    for (std::size_t b = 0; b < attesa.size(); ++b) {
      ASSERT_EQ(o.mel[b].size(), attesa[b].size());
      for (std::size_t t = 0; t < attesa[b].size(); ++t)
        EXPECT_NEAR(o.mel[b][t], attesa[b][t], 2e-3) << c["name"] << " band " << b << " frame " << t;
    }
  }
}

TEST(CohereMel, CasiLimite) {
  const CohereMelSpectrogram s(CohereAsrConfig::melConfig());
  // The 400-point window is rounded up to a 512-point transform, which leaves 112 points of
  // padding, 56 on either side.
  EXPECT_EQ(s.nFFT(), 512);
  // The 400-point window sits from index 56 of the 512-point frame.
  EXPECT_EQ(s.paddedWindow()[55], 0.0f);
  // Index 56 is already the window's own first point, which is zero as well. The shift is
  // therefore pinned by the positive values at 57 and 454, not by the zeros around them.
  EXPECT_EQ(s.paddedWindow()[56], 0.0f);
  EXPECT_GT(s.paddedWindow()[57], 0.0f);
  EXPECT_GT(s.paddedWindow()[454], 0.0f);
  EXPECT_EQ(s.paddedWindow()[455], 0.0f);  // the symmetric window's last point
  EXPECT_EQ(s.paddedWindow()[456], 0.0f);

  // Empty input: one all-zero frame per band. A single sample: no valid frame.
  for (const std::vector<float>& x : {std::vector<float>{}, std::vector<float>{0.7f}}) {
    // Both inputs follow the rule behind the counts in this test: samples / 160 valid frames, and
    // one frame more in the mel. 0 / 160 and 1 / 160 both give 0 valid frames and a mel one frame
    // long.
    const auto o = s.compute(x);
    EXPECT_EQ(o.validFrames, 0);
    ASSERT_EQ(o.mel.size(), 128u);
    for (const auto& r : o.mel) EXPECT_EQ(r, std::vector<float>{0.0f});
  }
  // Silence: every band constant, deviation 0, so all values 0 (not NaN).
  const auto silenzio = s.compute(std::vector<float>(1600, 0.0f));
  // 1600 / 160 gives 10 valid frames, and the mel carries an eleventh.
  EXPECT_EQ(silenzio.validFrames, 10);
  for (const auto& r : silenzio.mel) EXPECT_EQ(r, std::vector<float>(11, 0.0f));

  // One valid frame: its raw log-mel kept, the rest 0.
  const auto uno = s.compute(std::vector<float>(200, 0.25f));
  EXPECT_EQ(uno.validFrames, 1);
  // Subtracting the mean of a single frame from itself would give exactly 0, so a value other than
  // 0 shows that normalisation was left out for this input.
  EXPECT_NE(uno.mel[3][0], 0.0f);
  EXPECT_EQ(uno.mel[3][1], 0.0f);

  // 35 s: 3501 frames, trimmed to 3500 with 3500 valid; 1 s padded to 3500, 100 valid.
  auto lunga = s.compute(std::vector<float>(560000, 0.0f));
  EXPECT_EQ(lunga.mel[0].size(), 3501u);
  // The mel is moved out of the result here, so lunga.mel must not be read afterwards. The valid
  // count is a separate member and is unaffected by the move.
  auto [tagliata, v1] = CohereMelSpectrogram::padOrTrim(std::move(lunga.mel), lunga.validFrames, 3500);
  EXPECT_EQ(tagliata[127].size(), 3500u);
  EXPECT_EQ(v1, 3500);
  auto corta = s.compute(std::vector<float>(16000, 0.1f));
  EXPECT_EQ(corta.mel[0].size(), 101u);
  auto [estesa, v2] = CohereMelSpectrogram::padOrTrim(std::move(corta.mel), corta.validFrames, 3500);
  EXPECT_EQ(estesa[5].size(), 3500u);
  EXPECT_EQ(estesa[5][3499], 0.0f);
  EXPECT_EQ(v2, 100);
  // With no bands there are no frames to count, so the claimed 7 valid frames come back as 0.
  EXPECT_EQ(CohereMelSpectrogram::padOrTrim({}, 7, 3500).second, 0);
  EXPECT_EQ(s.frameCount(16000), 100);
  // A negative sample count is clamped to 0 frames instead of giving a negative length.
  EXPECT_EQ(s.frameCount(-5), 0);

  // A band narrower than 1e-10 Hz: finite weights.
  for (const auto& r : CohereMelSpectrogram::melFilterBank(16000, 512, 4, 1000, 1000))
    for (float w : r) EXPECT_TRUE(std::isfinite(w));
}

TEST(CohereConfig, LingueSuggerimentoErrori) {
  // The language id stands twice, in positions 4 and 5, and the remaining eight ids are the same
  // for both languages checked. The scripted decoder further down relies on this layout: it reads
  // the language from cache slot 4 and counts ten prompt ids.
  EXPECT_EQ(CohereAsrConfig::decoderPrompt(L::korean),
            (std::array<int, 10>{13764, 7, 4, 16, 110, 110, 5, 9, 11, 13}));
  EXPECT_EQ(CohereAsrConfig::decoderPrompt(L::english), (std::array<int, 10>{13764, 7, 4, 16, 62, 62, 5, 9, 11, 13}));
  EXPECT_EQ(CohereAsrConfig::languageFromRawValue("vi"), L::vietnamese);
  // Raw values are matched with case, so the upper-case form of a known code is not recognised.
  EXPECT_EQ(CohereAsrConfig::languageFromRawValue("EN"), std::nullopt);
  EXPECT_EQ(CohereAsrConfig::displayName(L::greek), "Greek");
  EXPECT_EQ(CohereAsrConfig::tokenId(L::spanish), 169);
  EXPECT_EQ(CohereAsrConfig::allLanguages.size(), 14u);
  for (auto l : CohereAsrConfig::allLanguages)
    EXPECT_EQ(CohereAsrConfig::languageFromRawValue(CohereAsrConfig::rawValue(l)), l);
  // This is the distance between window starts, not the window length. Windows hold 560000 samples
  // (35 s), so neighbours share 5 s, as the long-audio test below shows with its second window at
  // sample 480000.
  EXPECT_EQ(CohereAsrConfig::strideSeconds, 30.0f);
  EXPECT_EQ(CohereAsrError::modelNotFound("x").descrizione(), "Model not found: x");
  EXPECT_EQ(CohereAsrError::encodingFailed("x").descrizione(), "Encoding failed: x");
  EXPECT_EQ(CohereAsrError::decodingFailed("x").descrizione(), "Decoding failed: x");
  EXPECT_EQ(CohereAsrError::invalidInput("x").descrizione(), "Invalid input: x");
  EXPECT_EQ(CohereAsrError::generationFailed("x").descrizione(), "Generation failed: x");
}

// Covers the two stages of turning ids into text: recognising a byte piece, then joining runs of
// such bytes into UTF-8 with word marks turned into spaces.
TEST(CohereTesto, ByteETestoComePython) {
  const struct {
    const char* pezzo;
    std::optional<std::uint8_t> valore;
  } byte[] = {{"<0x41>", 65}, {"<0xff>", 255}, {"<0xA9>", 0xA9}, {"<0x4g>", std::nullopt},
              {"<0x041>", std::nullopt}, {"<0x-1>", std::nullopt}, {"<1x41>", std::nullopt}, {"0x41>", std::nullopt}};
  // A byte piece has exactly two hex digits, in either case, between "<0x" and ">". A third digit,
  // a sign, or a wrong opening gives no value, so such a piece would count as ordinary text.
  for (const auto& b : byte) EXPECT_EQ(P::byteValue(b.pezzo), b.valore) << b.pezzo;

  const std::map<int, std::string> v{{5, "\u2581Hello"}, {6, "<0xC3>"}, {7, "<0xA9>"}, {8, "\u2581"},
                                     {9, "<0xE2>"},       {10, "<0x82>"}, {11, "x"},      {12, "<0xFF>"},
                                     {13, "<0xFE>"},      {14, "<0xF0>"}, {15, "<0x9F>"}, {16, "<0x98>"},
                                     {17, "<0x80>"},      {18, "<|nocaption|>"}, {19, ""}, {20, "\u2581\u2581a\tb\t"},
                                     {21, "<0xED>"},      {22, "<0xA0>"}, {2, "zero"},    {4, "quattro"}};
  // Expected texts are Python's bytes.decode("utf-8", "replace") of the byte runs.
  const struct {
    // For {5, 6, 7, 8} the word mark becomes a space, bytes C3 A9 become one letter, and the outer
    // spaces are trimmed. E2 82 followed by text is one cut-off sequence and gives one replacement
    // character, while ED A0 80 encodes a surrogate and gives three. Ids 2 and 4 add nothing
    // although the vocabulary holds them, and neither do ids it lacks, such as 99 and -1.
    std::vector<int> ids;
    std::string testo;
  } casi[] = {
      {{}, ""},
      {{5, 6, 7, 8}, "Hello\u00e9"},
      {{5, 6}, "Hello\ufffd"},
      {{9, 10, 11}, "\ufffdx"},
      {{12, 13}, "\ufffd\ufffd"},
      {{14, 15, 16, 17}, "\U0001F600"},
      {{21, 22, 17}, "\ufffd\ufffd\ufffd"},
      {{6, 7, 6}, "\u00e9\ufffd"},
      {{2, 4, 18, 19, 99, -1, 5}, "Hello"},
      {{20}, "a\tb"},
      {{6, 18, 7}, "\u00e9"},  // a skipped piece does not flush the bytes
  };
  for (const auto& c : casi) EXPECT_EQ(P::decodeText(c.ids, v), c.testo) << ::testing::PrintToString(c.ids);
  // Without a vocabulary entry an id contributes nothing, so the text is empty rather than an
  // error.
  EXPECT_EQ(P::decodeText({5, 6}, {}), "");
}

TEST(CohereTesto, PenalitaDivietoUnione) {
  std::vector<float> l{0, 0, 0, 0, 0, 2.4f, 0, 0, 0, -1.0f};
  // A positive logit is divided and a negative one multiplied, so both move down: 2.4 / 1.2 = 2.0
  // and -1.0 * 1.2 = -1.2. Id 5 is listed twice but penalised once; a second division would give
  // about 1.67. Ids 42 and -3 lie outside the ten logits and are passed over.
  P::applyRepetitionPenalty(l, {5, 5, 9, 42, -3}, 1.2f);
  EXPECT_FLOAT_EQ(l[5], 2.0f);
  EXPECT_FLOAT_EQ(l[9], -1.2f);
  auto stessi = l;
  // A penalty of 1 is neutral: the logits must come back bit for bit.
  P::applyRepetitionPenalty(l, {5, 9}, 1.0f);
  EXPECT_EQ(l, stessi);

  const struct {
    // The last n - 1 tokens are looked up earlier in the list, and whatever followed them there is
    // banned. For {4, 1, 4, 2, 4} with n = 2 the prefix is 4, which was followed by 1 and by 2.
    // With n = 1 the prefix is empty, so every token already used is banned; with n = 0, or fewer
    // tokens than the prefix needs, nothing is.
    std::vector<int> tokens;
    int n;
    std::vector<int> banditi;
  } ngram[] = {
      {{1, 2, 3, 1, 2}, 3, {3}},
      {{1, 2, 3, 1, 2}, 1, {1, 2, 3}},
      {{1, 2, 3, 1, 2}, 0, {}},
      {{1, 2}, 3, {}},
      {{1}, 3, {}},
      {{4, 1, 4, 2, 4}, 2, {1, 2}},
      {{1, 2, 9, 1, 2, 8, 1, 2}, 3, {9, 8}},
      {{1, 2, 30, 1, 2}, 3, {}},  // outside the logits: ignored
  };
  for (const auto& c : ngram) {
    // Fresh logits for each case, since the ban writes into them. Ten entries also put id 30 of
    // the last case out of range.
    std::vector<float> x(10, 1.0f);
    P::banRepeatedNgrams(x, c.tokens, c.n);
    for (int i = 0; i < 10; ++i) {
      const bool bandito = std::find(c.banditi.begin(), c.banditi.end(), i) != c.banditi.end();
      EXPECT_EQ(x[i], bandito ? -1e9f : 1.0f) << ::testing::PrintToString(c.tokens) << " n=" << c.n << " id " << i;
    }
  }

  const struct {
    // A shared run needs at least four ids, the last argument of the call below. {3, 4, 5, 6}
    // qualifies, so only 7 is added; {4, 5, 6} has three, so the second list is appended whole and
    // the ids repeat.
    std::vector<int> a, b;
    int overlap;
    std::vector<int> unione;
  } unioni[] = {
      {{1, 2, 3, 4, 5, 6}, {3, 4, 5, 6, 7}, 48, {1, 2, 3, 4, 5, 6, 7}},
      {{1, 2, 3, 4, 5, 6}, {4, 5, 6, 7}, 48, {1, 2, 3, 4, 5, 6, 4, 5, 6, 7}},
      {{}, {1, 2}, 48, {1, 2}},
      {{1, 2}, {}, 48, {1, 2}},
      // The run found furthest into the earlier list wins; tokens after it go.
      {{1, 2, 3, 4, 9, 1, 2, 3, 4, 8}, {1, 2, 3, 4, 7}, 48, {1, 2, 3, 4, 9, 1, 2, 3, 4, 7}},
      // A run beyond the overlap reach: joined whole.
      {{1, 2, 3, 4, 5, 6, 7}, {9, 9, 2, 3, 4, 5}, 6, {1, 2, 3, 4, 5, 6, 7, 9, 9, 2, 3, 4, 5}},
  };
  for (const auto& u : unioni) EXPECT_EQ(P::mergeWindowTokens(u.a, u.b, u.overlap, 4), u.unione);

  // On a tie the first index wins, so the choice among equal logits is deterministic.
  EXPECT_EQ(P::argmax({1, 3, 3, 2}), 1);
  EXPECT_EQ(P::argmax({-5}), 0);
  // The encoder length is scaled and rounded up: 100 * 438 / 3500 = 12.5, giving 13. The next two
  // lines pin the bounds: no input still leaves one frame, and the result stays within the 400
  // frames given.
  EXPECT_EQ(P::encoderOutputLength(100, 438, 3500, 438), 13);
  EXPECT_EQ(P::encoderOutputLength(0, 438, 3500, 438), 1);
  EXPECT_EQ(P::encoderOutputLength(3500, 400, 3500, 438), 400);
}

// Masks are additive: 0 leaves a position open and -10000 closes it. That value is exactly
// representable in half precision, so the same comparison holds for the three element types.
TEST(CohereTesto, Maschere) {
  using ml::DataType;
  for (auto tipo : {DataType::Float16, DataType::Float32, DataType::Float64}) {
    const struct {
      // The requested length is clamped to the mask: 12 opens the ten positions there are, and -1
      // opens none.
      int valida;
      int zeri;
    } croce[] = {{4, 4}, {12, 10}, {-1, 0}};
    for (const auto& c : croce) {
      const auto m = P::floatArray(*P::makeCrossAttentionMask(10, c.valida, tipo));
      ASSERT_EQ(m.size(), 10u);
      for (int i = 0; i < 10; ++i) EXPECT_EQ(m[i], i < c.zeri ? 0.0f : -10000.0f) << c.valida;
    }
    // A static mask keeps its full length and opens step + 1 positions: one at step 0, and all
    // five at step 4.
    EXPECT_EQ(P::floatArray(*P::makeSelfAttentionMask(0, 5, true, tipo)),
              (std::vector<float>{0, -10000, -10000, -10000, -10000}));
    EXPECT_EQ(P::floatArray(*P::makeSelfAttentionMask(4, 5, true, tipo)), std::vector<float>(5, 0.0f));
    const auto libera = P::makeSelfAttentionMask(2, 5, false, tipo);
    // Without the static form the mask grows with the step instead. Step 2 gives three positions,
    // none of them closed.
    EXPECT_EQ(libera->shape(), (std::vector<std::int64_t>{1, 1, 1, 3}));
    EXPECT_EQ(P::floatArray(*libera), std::vector<float>(3, 0.0f));
  }
}

// Scripted models under the set's own file names. The decoder writes the fed id
// into the next free slot of every cache it is given and chooses from what the
// caches hold: the step count is the filled slots of the emptiest cache, the
// first word is the language id found in slot 4 plus the open frames of the
// encoder mask, then a fixed script; a self-attention mask that does not open
// exactly the filled slots gives id 2.
struct CohereScriptato : ::testing::Test {
  // The process id keeps test processes running at the same time out of each other's folder.
  fs::path cartella = fs::temp_directory_path() / ("velanto-cohere-" + std::to_string(::getpid()));
  // Holds the registrations for the life of the fixture; the list's size also supplies the next
  // unique key.
  std::vector<ml::InProcessRegistry::Registration> registrazioni;
  // Feature length of every encoder call, in call order. It accumulates across calls, so a test
  // that compares the whole list clears it between runs.
  std::vector<int> frameCodificatore;
  // The models read this and senzaStati through the captured fixture at prediction time, so a test
  // can change them after loading without building a new set.
  std::string mancante;  // an output the decoder leaves out
  bool senzaStati = false;

  std::shared_ptr<fondamenta::MemoriaRegistro> registro = std::make_shared<fondamenta::MemoriaRegistro>();
  // The log destination that was installed before the test. TearDown puts it back; otherwise later
  // tests would go on writing into this fixture's memory log.
  std::shared_ptr<fondamenta::DestinazioneRegistro> precedente;

  void SetUp() override {
    usaRuntimeDiProva();
    fs::create_directories(cartella);
    precedente = fondamenta::installaDestinazioneRegistro(registro);
  }
  void TearDown() override {
    fondamenta::installaDestinazioneRegistro(precedente);
    fs::remove_all(cartella);
  }
  // Keeps the pipeline's own category, so that exact comparisons are not disturbed by lines other
  // components log.
  std::vector<std::string> righe() const {
    std::vector<std::string> v;
    for (const auto& r : registro->righe())
      if (r.categoria == "CoherePipeline") v.push_back(r.messaggio);
    return v;
  }

  // Registers a model under a fresh key and writes a bundle with the given name that refers to it.
  // Calling it again for the same name points the bundle at the newer model, which the table of
  // refused decoders depends on.
  void registra(const std::string& nome, ml::InProcessModel m) {
    const std::string chiave = "cohere-" + std::to_string(::getpid()) + "-" + std::to_string(registrazioni.size());
    registrazioni.push_back(ml::InProcessRegistry::shared().add(chiave, std::move(m)));
    ml::writeBundle(cartella / nome, chiave);
  }
  static ml::FeatureDescription campo(std::string nome, std::vector<std::int64_t> forma,
                                      ml::DataType tipo = ml::DataType::Float32) {
    ml::FeatureDescription d;
    d.name = std::move(nome);
    d.shape = std::move(forma);
    d.dataType = tipo;
    return d;
  }
  void codificatore() {
    ml::InProcessModel e;
    e.description.inputs = {campo("input_features", {1, 128, 3500}), campo("feature_length", {1}, ml::DataType::Int32)};
    e.predict = [this](const ml::FeatureProvider& in, ml::State*, auto& out) {
      // Recorded before the output is decided, so a call counts even when hidden_states is left
      // out.
      frameCodificatore.push_back(static_cast<int>((*in.featureValue("feature_length")->multiArray())[0]));
      if (!senzaStati) out.emplace("hidden_states", ml::FeatureValue::make(array({1, 438, 4})));
    };
    registra("cohere_encoder.mlmodelc", std::move(e));
  }
  void decodificatore(const std::string& nome, int slot, ml::DataType tipo, bool statica) {
    ml::InProcessModel d;
    // The third dimension is the slot count. One cache is declared although sixteen are read,
    // because the loader takes both cache length and element type from k_cache_0.
    d.description.inputs = {campo("k_cache_0", {1, 8, slot, 128}, tipo)};
    if (statica) d.description.inputs.push_back(campo("attention_mask", {1, 1, 1, slot}, tipo));
    d.predict = [this, slot, statica](const ml::FeatureProvider& in, ml::State*, auto& out) {
      std::vector<std::string> nomi;
      for (int l = 0; l < 8; ++l) nomi.insert(nomi.end(), {"k_cache_" + std::to_string(l), "v_cache_" + std::to_string(l)});
      // Finds how many slots are filled in the emptiest of the sixteen caches. If the pipeline
      // fails to hand one cache back, its count stops growing, the minimum lags behind, and the
      // script below answers with the wrong word.
      int pieni = slot;
      for (const auto& n : nomi) {
        // One cell marks a slot: the last head and the last element, which a copy that loses the
        // tail of a row would also lose. Half precision may round a large id such as 13764, but it
        // stays non-zero, which is all this count needs.
        const auto& c = *in.featureValue(n)->multiArray();
        int k = 0;
        while (k < slot && c.get({0, 7, k, 127}) != 0) ++k;
        pieni = std::min(pieni, k);
      }
      const auto id = (*in.featureValue("input_id")->multiArray())[0];
      for (const auto& n : nomi) {
        if (n + "_out" == mancante) continue;
        const auto& c = *in.featureValue(n)->multiArray();
        // The input is copied into a new array and the new slot is written there, so an update
        // reaches the next step solely through the "_out" outputs.
        auto nuova = ml::MultiArray::make(c.shape(), c.dataType());
        ml::copyElements(c, *nuova);
        // With every slot taken nothing is written, which keeps the index within the cache.
        if (pieni < slot) nuova->set({0, 7, pieni, 127}, id);
        out.emplace(n + "_out", ml::FeatureValue::make(nuova));
      }
      const auto croce = P::floatArray(*in.featureValue("cross_attention_mask")->multiArray());
      const auto maschera = P::floatArray(*in.featureValue("attention_mask")->multiArray());
      const auto aperti = [](const std::vector<float>& m) { return static_cast<int>(std::count(m.begin(), m.end(), 0.0f)); };
      // The prompt's ten ids are fed one per step. At the tenth step nine slots are filled, so g
      // is 0 and the first word is due; for the earlier prompt steps it is negative and the answer
      // stays 0.
      const int g = pieni - 9;
      // The last entry, 3, is the end id, and the index is capped so that it repeats if decoding
      // goes on past it.
      static const int copione[] = {20, 21, 22, 23, 3};
      int scelta = 0;
      // For one second of English this is 13 open frames plus id 62, giving 75. The sum proves
      // that the valid length reached the cross-attention mask and that the language id survived
      // in the last value cache since step 4.
      if (g == 0) scelta = aperti(croce) + static_cast<int>(in.featureValue("v_cache_7")->multiArray()->get({0, 7, 4, 127}));
      else if (g > 0) scelta = copione[std::min(g - 1, 4)];
      // A static mask must open the filled slots plus the one being written. For a growing mask
      // the check is that none of its entries is closed.
      if (aperti(maschera) != (statica ? pieni + 1 : static_cast<int>(maschera.size()))) scelta = 2;
      if (mancante != "logits") {
        // 600 logits leave room for the largest first word used here, 438 + 62 = 500.
        auto l = array({1, 1, 600});
        l->setLinear(scelta, 5.0);
        out.emplace("logits", ml::FeatureValue::make(l));
      }
    };
    registra(nome, std::move(d));
  }
  // The stream is a temporary, so the file is flushed and closed when the statement ends, before a
  // loader opens it.
  void vocabolario(const std::string& testo) { std::ofstream(cartella / "vocab.json") << testo; }
  // Writes a complete set: encoder, a decoder under the variant's file name, and a vocabulary. Ids
  // 22 and 23 are two halves of one UTF-8 letter, so the text is right only if bytes are joined
  // across steps.
  void insieme(int slot = 32, ml::DataType tipo = ml::DataType::Float16, P::DecoderVariant v = P::DecoderVariant::v3) {
    codificatore();
    decodificatore(P::fileName(v), slot, tipo, P::hasStaticAttentionMask(v));
    vocabolario(R"({"20": "\u2581uno", "21": "\u2581due", "22": "<0xC3>", "23": "<0xA9>", "75": "\u2581lingua"})");
  }
  P::LoadedModels carica(P::DecoderVariant v = P::DecoderVariant::v3) {
    return P::loadModels(cartella, cartella, cartella, v);
  }
  // The tone restarts every 16000 samples, which keeps the sine's float argument small however
  // long the audio is. It is static so that the tests outside this fixture can use it.
  static std::vector<float> voce(std::size_t n) {
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = 0.3f * std::sin(0.07f * static_cast<float>(i % 16000));
    return x;
  }
};

TEST_F(CohereScriptato, CacheRiportateDaUnPassoAlLaltro) {
  for (auto tipo : {ml::DataType::Float16, ml::DataType::Float32}) {
    for (auto v : {P::DecoderVariant::v3, P::DecoderVariant::v1}) {
      // The folder is emptied first so that the set of the previous combination cannot be found by
      // this one.
      fs::remove_all(cartella);
      fs::create_directories(cartella);
      insieme(32, tipo, v);
      const auto m = carica(v);
      EXPECT_EQ(m.cacheLength, 32);
      EXPECT_EQ(m.cacheDataType, tipo);
      EXPECT_EQ(m.vocabulary.size(), 5u);
      const P pipeline(std::make_shared<CohereMelSpectrogram>(CohereAsrConfig::melConfig()));
      // 1 s: 100 valid frames, 13 open encoder frames; English is id 62.
      const auto r = pipeline.transcribe(voce(16000), m, L::english, std::nullopt, 1.0f, 0);
      // The end id 3 stops decoding and is not part of the result. Getting the whole script in
      // order requires all sixteen caches to be carried from step to step.
      EXPECT_EQ(r.tokenIds, (std::vector<int>{75, 20, 21, 22, 23}));
      EXPECT_EQ(r.text, "lingua uno due\u00e9");
      EXPECT_EQ(r.cappedWindows, 0);
      EXPECT_EQ(frameCodificatore.back(), 100);
      // Same audio and another language: the 13 open frames stay and the language part changes to
      // 110.
      EXPECT_EQ(pipeline.transcribe(voce(16000), m, L::korean, std::nullopt, 1.0f, 0).tokenIds.front(), 13 + 110);
    }
  }
}

TEST_F(CohereScriptato, CaricamentoUnitaERighe) {
  insieme(32);
  const auto e = (cartella / "cohere_encoder.mlmodelc").string(), d = (cartella / P::fileName(P::DecoderVariant::v3)).string();
  const struct {
    // The general setting applies to both models, a setting for one model overrides it, and
    // without either the label is "cpu-ane". In the last case the encoder falls back to the
    // general cpu-only while the decoder keeps its own cpu-gpu.
    std::optional<ml::ComputeUnits> tutte, codificatore, decodificatore;
    const char *etichettaE, *etichettaD;
  } casi[] = {
      {std::nullopt, std::nullopt, std::nullopt, "cpu-ane", "cpu-ane"},
      {ml::ComputeUnits::cpuOnly, std::nullopt, std::nullopt, "cpu-only", "cpu-only"},
      {std::nullopt, ml::ComputeUnits::all, std::nullopt, "all", "cpu-ane"},
      {ml::ComputeUnits::cpuOnly, std::nullopt, ml::ComputeUnits::cpuAndGPU, "cpu-only", "cpu-gpu"},
  };
  for (const auto& c : casi) {
    // Cleared before each load so that the exact list of lines below belongs to this load alone.
    registro->svuota();
    const auto m = P::loadModels(cartella, cartella, cartella, P::DecoderVariant::v3, c.tutte, c.codificatore,
                                 c.decodificatore);
    EXPECT_EQ(P::computeUnitsLabel(m.encoderComputeUnits), c.etichettaE);
    EXPECT_EQ(P::computeUnitsLabel(m.decoderComputeUnits), c.etichettaD);
    // Checks what the models were really loaded with, since the reported units alone could agree
    // with the request and still not have been applied.
    EXPECT_EQ(m.encoder->configuration().computeUnits, m.encoderComputeUnits);
    EXPECT_EQ(m.decoder->configuration().computeUnits, m.decoderComputeUnits);
    EXPECT_EQ(righe(), (std::vector<std::string>{"Loading encoder from " + e + " (" + c.etichettaE + ")",
                                                 "Loading decoder from " + d + " (" + c.etichettaD + ")",
                                                 "Decoder v3: 32-slot KV cache", "Loaded vocabulary with 5 tokens"}));
  }
  // Packages only: the loader turns to them (models registered in process have
  // no package form, so the compilation itself refuses them by name).
  for (const auto& n : {std::string("cohere_encoder"), std::string("cohere_decoder_cache_external_v3")})
    fs::rename(cartella / (n + ".mlmodelc"), cartella / (n + ".mlpackage"));
  try {
    carica();
    ADD_FAILURE();
  } catch (const std::exception& x) {
    EXPECT_NE(std::string(x.what()).find((cartella / "cohere_encoder.mlpackage").string()), std::string::npos) << x.what();
  }
  // No decoder: refused before the encoder is loaded.
  registro->svuota();
  // The compiled decoder was renamed above, so deleting the package leaves the folder without
  // either form.
  fs::remove_all(cartella / "cohere_decoder_cache_external_v3.mlpackage");
  EXPECT_THROW(carica(), CohereAsrError);
  // Loading the encoder would have logged its line, so an empty log shows that the decoder was
  // looked for first.
  EXPECT_EQ(righe(), std::vector<std::string>{});
}

TEST_F(CohereScriptato, LimiteDiParole) {
  const P pipeline(std::make_shared<CohereMelSpectrogram>(CohereAsrConfig::melConfig()));
  const struct {
    int slot;
    // The limit on words, cut further by the cache. The prompt takes ten slots and its last step
    // already gives the first word, so a cache of 12 allows 12 - 9 = 3 words and one of 9 allows
    // none. A negative limit behaves like 0.
    std::optional<int> massimo;
    std::vector<int> ids;
    // Expected count of windows that stopped without the end id. With a limit of 6 the sixth step
    // produces that id, so the same five words come back uncapped.
    int limitate;
  } casi[] = {
      {32, 0, {}, 1},        {32, -4, {}, 1},           {32, 2, {75, 20}, 1},
      {12, std::nullopt, {75, 20, 21}, 1},  // 12 slots: 3 words
      {32, 5, {75, 20, 21, 22, 23}, 1},      // the limit comes just before the end id
      {32, 6, {75, 20, 21, 22, 23}, 0},
      {9, std::nullopt, {}, 1},
  };
  for (const auto& c : casi) {
    fs::remove_all(cartella);
    fs::create_directories(cartella);
    insieme(c.slot);
    const auto m = carica();
    const auto r = pipeline.transcribeSingleWindow(voce(16000), m, L::english, c.massimo, 1.0f, 0);
    EXPECT_EQ(r.tokenIds, c.ids) << c.slot;
    EXPECT_EQ(r.cappedWindows, c.limitate) << c.slot;
  }
  // The log is not cleared between cases, so these lines cover the whole table.
  const auto tutte = righe();
  for (const char* avviso :
       {"Window hit the 0-token decode cap without EOS (32-slot cache); trailing speech in this window was dropped.",
        "Window hit the 2-token decode cap without EOS (32-slot cache); trailing speech in this window was dropped.",
        "Window hit the 3-token decode cap without EOS (12-slot cache); trailing speech in this window was dropped.",
        "Window hit the 5-token decode cap without EOS (32-slot cache); trailing speech in this window was dropped."})
    EXPECT_NE(std::find(tutte.begin(), tutte.end(), avviso), tutte.end()) << avviso;
  // Six of the seven cases are capped, and each warns once. The zero and negative limits both
  // contribute the 0-token line for the 32-slot cache.
  EXPECT_EQ(std::count_if(tutte.begin(), tutte.end(), [](const std::string& r) { return r.starts_with("Window hit"); }), 6);
}

TEST_F(CohereScriptato, FinestreLunghe) {
  insieme(32);
  const auto m = carica();
  const P pipeline(std::make_shared<CohereMelSpectrogram>(CohereAsrConfig::melConfig()));
  // 1,000,000 samples: [0, 560000) with 438 open frames, [480000, 1000000) with
  // 3250 valid frames, 407 open; the shared run of four ids is kept once.
  const auto r = pipeline.transcribe(voce(1000000), m, L::english, std::nullopt, 1.0f, 0);
  // The second window holds 520000 samples, and 520000 / 160 = 3250 frames.
  EXPECT_EQ(frameCodificatore, (std::vector<int>{3500, 3250}));
  // The second window alone would start with 407 + 62 = 469. That id precedes the shared run in
  // its list, so the join drops it, and nothing follows the run to be added.
  EXPECT_EQ(r.tokenIds, (std::vector<int>{438 + 62, 20, 21, 22, 23}));
  const auto tutte = righe();
  // The times are whole seconds: 480000 / 16000 = 30, and 1000000 / 16000 = 62.5 is shown as 62.
  EXPECT_TRUE(std::any_of(tutte.begin(), tutte.end(), [](const std::string& r) {
    return r.starts_with("Window 1 [30s-62s]: 5 tokens, encoder ");
  }));
  frameCodificatore.clear();
  // One sample beyond a full window is enough for a second one. It starts at 480000 and holds
  // 80001 samples, hence 500 frames.
  EXPECT_EQ(pipeline.transcribe(voce(560001), m, L::english, std::nullopt, 1.0f, 0).cappedWindows, 0);
  EXPECT_EQ(frameCodificatore, (std::vector<int>{3500, 500}));
  frameCodificatore.clear();
  // The single-window call does not split: one encoder call, with the audio cut to the 3500 frames
  // a window holds.
  pipeline.transcribeSingleWindow(voce(1000000), m, L::english, std::nullopt, 1.0f, 0);
  EXPECT_EQ(frameCodificatore, (std::vector<int>{3500}));
}

TEST_F(CohereScriptato, ErroriDellaTrascrizione) {
  insieme(32);
  const auto m = carica();
  const P pipeline(std::make_shared<CohereMelSpectrogram>(CohereAsrConfig::melConfig()));
  const struct {
    // 159 samples are one short of a hop, so there is no valid frame and the call is refused like
    // empty audio, before the encoder runs.
    std::size_t campioni;
    std::string mancante;
    bool senzaStati;
    const char* testo;
  } casi[] = {
      {0, "", false, "Invalid input: Audio too short to extract mel features"},
      {159, "", false, "Invalid input: Audio too short to extract mel features"},
      {8000, "", true, "Encoding failed: Encoder output missing 'hidden_states'"},
      {8000, "logits", false, "Decoding failed: Decoder output missing 'logits'"},
      {8000, "v_cache_5_out", false, "Decoding failed: Missing updated cache for layer 5"},
  };
  for (const auto& c : casi) {
    // Set before each call; the loaded models see the change, so one set serves the whole table.
    mancante = c.mancante;
    senzaStati = c.senzaStati;
    try {
      pipeline.transcribe(voce(c.campioni), m, L::english, std::nullopt, 1.0f, 0);
      ADD_FAILURE() << c.testo;
    } catch (const CohereAsrError& e) {
      EXPECT_EQ(e.descrizione(), c.testo);
    }
  }
}

TEST_F(CohereScriptato, DecodificatoriRifiutati) {
  codificatore();
  const auto vuoto = cartella / "vuoto";
  fs::create_directories(vuoto);
  // The key "x" is not a number, so loading is expected to leave the entry out and keep id 0.
  vocabolario(R"({"0": "a", "x": "b"})");
  try {
    P::loadModels(cartella, vuoto, cartella, P::DecoderVariant::v2);
    ADD_FAILURE();
  } catch (const CohereAsrError& e) {
    EXPECT_EQ(e.descrizione(), "Model not found: Decoder not found at " +
                                   (vuoto / "cohere_decoder_cache_external_v2.mlmodelc").string() + " (variant: v2).");
  }
  const auto percorso = (cartella / P::fileName(P::DecoderVariant::v3)).string();
  struct Caso {
    // The decoder's declared inputs; the loader judges them without running a prediction. An empty
    // errore means the load must succeed with the given slot count.
    std::vector<ml::FeatureDescription> ingressi;
    std::string errore;
    int slot;
  };
  auto conVincolo = [](ml::FeatureDescription d, ml::ShapeConstraint c) {
    d.constraint = std::move(c);
    return d;
  };
  // In this and the range form the default shape says 128 slots, but the constraint allows 256.
  // The loader is to take the largest, which then has to match the mask's 256.
  ml::ShapeConstraint enumerato{ml::ShapeConstraint::Type::enumerated, {{1, 8, 256, 128}, {1, 8, 128, 128}}, {}};
  ml::ShapeConstraint intervallo{ml::ShapeConstraint::Type::range, {}, {{1, 0}, {8, 0}, {1, 256}, {128, 0}}};
  const std::vector<Caso> casi = {
      {{campo("k_cache_0", {1, 8, 128})}, "Decoding failed: Decoder at " + percorso + " is not cache-external (missing rank-4 k_cache_0).", 0},
      {{campo("attention_mask", {1, 1, 1, 8})}, "Decoding failed: Decoder at " + percorso + " is not cache-external (missing rank-4 k_cache_0).", 0},
      {{campo("k_cache_0", {1, 8, 0, 128}), campo("attention_mask", {1, 1, 1, 0})},
       "Decoding failed: Decoder at " + percorso + " declares an empty KV cache (k_cache_0 shape [1, 8, 0, 128]).", 0},
      {{campo("k_cache_0", {1, 8, 64, 128})},
       "Decoding failed: Decoder at " + percorso + ": static attention_mask length does not match the 64-slot KV cache (variant v3).", 0},
      {{campo("k_cache_0", {1, 8, 64, 128}), campo("attention_mask", {1, 1, 1, 63})},
       "Decoding failed: Decoder at " + percorso + ": static attention_mask length does not match the 64-slot KV cache (variant v3).", 0},
      {{conVincolo(campo("k_cache_0", {1, 8, 128, 128}), enumerato), campo("attention_mask", {1, 1, 1, 256})}, "", 256},
      {{conVincolo(campo("k_cache_0", {1, 8, 128, 128}), intervallo), campo("attention_mask", {1, 1, 1, 256})}, "", 256},
  };
  for (const auto& c : casi) {
    ml::InProcessModel d;
    d.description.inputs = c.ingressi;
    // Replaces the v3 decoder of the previous round; encoder and vocabulary stay as they are.
    registra(P::fileName(P::DecoderVariant::v3), std::move(d));
    try {
      const auto m = P::loadModels(cartella, cartella, cartella, P::DecoderVariant::v3, ml::ComputeUnits::cpuOnly);
      EXPECT_EQ(m.cacheLength, c.slot);
      EXPECT_EQ(m.vocabulary, (std::map<int, std::string>{{0, "a"}}));
      EXPECT_EQ(m.encoderComputeUnits, ml::ComputeUnits::cpuOnly);
      // Reached after a successful load, so a case that expects an error fails here. The handler
      // below does the reverse: an unexpected error has a text, which cannot equal the empty one.
      EXPECT_EQ(c.errore, "");
    } catch (const CohereAsrError& e) {
      EXPECT_EQ(e.descrizione(), c.errore);
    }
  }
  // A v1 decoder needs no mask; the same decoder as v2 is refused.
  ml::InProcessModel d;
  d.description.inputs = {campo("k_cache_0", {1, 8, 16, 128})};
  // A copy is registered for v1 because the same description is moved into the v2 model on the
  // next line.
  registra(P::fileName(P::DecoderVariant::v1), ml::InProcessModel(d));
  registra(P::fileName(P::DecoderVariant::v2), std::move(d));
  EXPECT_EQ(P::loadModels(cartella, cartella, cartella, P::DecoderVariant::v1).cacheLength, 16);
  EXPECT_THROW(P::loadModels(cartella, cartella, cartella, P::DecoderVariant::v2), CohereAsrError);

  // An index outside the shape, on either side, gives 0 instead of reading past the end.
  EXPECT_EQ(P::dimensionSize({1, 8, 16, 128}, nullptr, 5), 0);
  EXPECT_EQ(P::dimensionSize({1, 8, 16, 128}, nullptr, -1), 0);
  EXPECT_EQ(P::computeUnitsLabel(ml::ComputeUnits::cpuAndGPU), "cpu-gpu");
  const struct {
    // The top level must be an object with string values, or the file is refused. Keys that are
    // not a plain integer are skipped one by one: "+7" gives 7 and "-3" gives -3, while "+-4",
    // "1e2", " 5" and a number too large for int are dropped.
    const char* json;
    std::optional<std::map<int, std::string>> attesa;
  } vocabolari[] = {
      {R"(["a", "b"])", std::nullopt},
      {R"({"1": 2})", std::nullopt},
      {R"({"+7": "s", "-3": "m", "+-4": "x", "1e2": "y", "99999999999": "z", " 5": "w"})",
       std::map<int, std::string>{{7, "s"}, {-3, "m"}}},
  };
  for (const auto& v : vocabolari) {
    vocabolario(v.json);
    try {
      EXPECT_EQ(P::loadVocabulary(cartella), v.attesa) << v.json;
    } catch (const CohereAsrError& e) {
      EXPECT_FALSE(v.attesa) << v.json;
      EXPECT_EQ(e.descrizione(), "Model not found: Invalid vocab.json format");
    }
  }
}

// The generated graphs: the set's own names, types and shapes, half-precision
// caches that the decoder must get back step after step, and the same set as
// packages, compiled for the load and not kept.
TEST(CohereGrafi, CacheDaUnPassoAlLaltroEPacchetti) {
  usaRuntimeDiProva();
  const auto cartella = fs::temp_directory_path() / ("velanto-cohere-grafi-" + std::to_string(::getpid()));
  // Leftovers must go first: copy_file without options throws when its target exists.
  fs::remove_all(cartella);
  fs::create_directories(cartella);
  fs::copy_file(grafi() / "cohere" / "vocab.json", cartella / "vocab.json");
  for (const auto& n : {std::string("cohere_encoder"), std::string("cohere_decoder_cache_external_v3")})
    fs::copy(grafi() / "cohere" / (n + ".mlmodelc"), cartella / (n + ".mlpackage"), fs::copy_options::recursive);
  const P pipeline(std::make_shared<CohereMelSpectrogram>(CohereAsrConfig::melConfig()));
  // The compiled set and the packages must give identical results, so the same checks run on both
  // folders.
  for (const auto& dove : {grafi() / "cohere", cartella}) {
    const auto m = P::loadModels(dove, dove, dove, P::DecoderVariant::v3);
    EXPECT_EQ(m.cacheLength, 16);
    EXPECT_EQ(m.cacheDataType, ml::DataType::Float16);
    const auto r = pipeline.transcribe(CohereScriptato::voce(16000), m, L::english, std::nullopt, 1.0f, 0);
    EXPECT_EQ(r.tokenIds, (std::vector<int>{75, 20, 21, 22, 23}));
    EXPECT_EQ(r.text, "lingua uno due\u00e9");
    EXPECT_EQ(r.cappedWindows, 0);
  }
  // The compiled form of the packages must not be left beside them, or a later load would find it
  // and skip the packages.
  for (const auto& e : elenco(cartella)) EXPECT_EQ(e.find(".mlmodelc"), std::string::npos) << e;
  fs::remove_all(cartella);
}

// Calls on one pipeline and one model set at the same time keep their own
// caches and token lists: each gives what it gives alone.
TEST(CohereGrafi, ChiamateInsiemeComeDaSole) {
  usaRuntimeDiProva();
  const P pipeline(std::make_shared<CohereMelSpectrogram>(CohereAsrConfig::melConfig()));
  const auto m = P::loadModels(grafi() / "cohere", grafi() / "cohere", grafi() / "cohere", P::DecoderVariant::v3);
  const std::vector<std::pair<L, std::size_t>> chiamate = {{L::english, 16000}, {L::korean, 16000}, {L::italian, 8000}};
  std::vector<std::vector<int>> sole;
  // The results of the calls made one after another are the yardstick for the threaded run.
  for (const auto& [l, n] : chiamate) sole.push_back(pipeline.transcribe(CohereScriptato::voce(n), m, l, std::nullopt, 1.0f, 0).tokenIds);
  EXPECT_EQ(sole[1].front(), 13 + 110);
  // 8000 samples give 50 frames; 50 * 438 / 3500 = 6.3 rounds up to 7 open frames, and 97 is the
  // Italian id.
  EXPECT_EQ(sole[2].front(), 7 + 97);
  // Sized before the threads start, so each one writes to its own element and the vector does not
  // reallocate under them.
  std::vector<std::vector<int>> insieme(chiamate.size());
  std::vector<std::thread> fili;
  for (std::size_t i = 0; i < chiamate.size(); ++i)
    fili.emplace_back([&, i] {
      // The index is captured by value because the loop goes on changing it, while pipeline,
      // models and calls are shared by reference. An exception leaving this function would end the
      // whole test process.
      insieme[i] = pipeline.transcribe(CohereScriptato::voce(chiamate[i].second), m, chiamate[i].first, std::nullopt, 1.0f, 0).tokenIds;
    });
  // Joining comes before the comparison, since the threads write into local variables of this
  // test.
  for (auto& f : fili) f.join();
  EXPECT_EQ(insieme, sole);
}

}  // namespace
}  // namespace sonetrakit
