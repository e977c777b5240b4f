/*
 * Checks how one audio window is sized, decoded and, when its decode comes back empty, tried again
 * under other length policies. Plain value tables cover the length and padding arithmetic. The
 * retry tests plug a scripted stage into the manager as its windowInference; it records what each
 * run received and stamps a run number into the decoder state and the frame count. Those stamps
 * show whose result and state the caller ends up with. The last tests send whole recordings
 * through the same stage, or through a chunk processor when they exceed one window.
 */
#include <gtest/gtest.h>

#include "Fondamenta/Registro.hpp"
#include "Sonetrakit/Tdt/AsrManager.hpp"

using sonetrakit::AsrManager;
using sonetrakit::AsrModelVersion;
using sonetrakit::InferenceLengthPolicy;
using sonetrakit::TdtDecoderState;
using sonetrakit::TdtHypothesis;
using W = AsrManager::WindowLengths;

// The raw value is a set of bits: 1, 2 and 4 each add a name, joined by "+" in that order. Other
// bits are ignored, so 8 reads as "actual" and 9 as "encoderFull".
TEST(TdtWindow, PolicyTexts) {
  const std::vector<std::pair<int, std::string>> casi{
      {0, "actual"},       {1, "encoderFull"},
      {2, "preprocessorFull"}, {4, "trimmedTail"},
      {5, "encoderFull+trimmedTail"}, {6, "preprocessorFull+trimmedTail"},
      {7, "encoderFull+preprocessorFull+trimmedTail"}, {8, "actual"}, {9, "encoderFull"}};
  for (const auto& [raw, testo] : casi) EXPECT_EQ(InferenceLengthPolicy{raw}.description(), testo) << raw;
  std::vector<int> scala;
  // The order matters: the retries are made in this sequence, and the tests below index into it to
  // know which policy a given run used.
  for (auto p : InferenceLengthPolicy::recoveryLadder()) scala.push_back(p.rawValue);
  EXPECT_EQ(scala, (std::vector<int>{1, 2, 4, 5, 6}));
}

// Frames are 1280 samples, rounded up: 50000 samples give 40. With the trimming bit, 100000
// samples shrink to 96000, exactly 75 frames, and 96000 to 100000 is the range to silence; a range
// of 0, 0 means nothing was trimmed. Bit 2 raises only the fifth value, to the full 240000.
// Without an actual length the sample count stands in for it.
TEST(TdtWindow, LengthsUnderEachPolicy) {
  struct Caso {
    int conteggio;
    std::optional<int> reale, frames;
    int politica;
    W atteso;
  };
  const std::vector<Caso> casi{
      {240000, 34000, std::nullopt, 4, {34000, 32000, 32000, 34000, 32000, 25}},
      {240000, 100000, std::nullopt, 4, {100000, 96000, 96000, 100000, 96000, 75}},
      {32000, std::nullopt, std::nullopt, 4, {32000, 32000, 0, 0, 32000, 25}},
      {35200, std::nullopt, std::nullopt, 4, {35200, 32000, 32000, 35200, 32000, 25}},
      {35300, std::nullopt, std::nullopt, 4, {35300, 32000, 32000, 35300, 32000, 25}},
      {240000, 50000, std::nullopt, 2, {50000, 50000, 0, 0, 240000, 40}},
      {240000, 50000, 7, 0, {50000, 50000, 0, 0, 50000, 7}},
      {240000, 100000, 7, 4, {100000, 96000, 96000, 100000, 96000, 75}},  // trimming wins over given frames
      {240000, 100000, std::nullopt, 6, {100000, 96000, 96000, 100000, 240000, 75}},
      {240000, 31999, std::nullopt, 4, {31999, 31999, 0, 0, 31999, 25}},  // too short to trim
      {1281, std::nullopt, std::nullopt, 1, {1281, 1281, 0, 0, 1281, 2}},
  };
  for (const auto& c : casi)
    EXPECT_EQ(AsrManager::windowLengths(c.conteggio, c.reale, c.frames, {c.politica}), c.atteso)
        << c.conteggio << " " << c.reale.value_or(-1) << " " << c.politica;
}

// Lengths round up to a multiple of 1280, unless that would pass the 240000-sample window. 239000
// becomes 187 frames, or 239360 samples; 239361 would need 188 frames, or 240640, so it stays as
// it is. Empty input stays empty.
TEST(TdtWindow, PaddingToWholeFrames) {
  const std::vector<std::tuple<int, bool, int>> casi{{1000, true, 1280},     {239000, true, 239360},
                                                     {239500, true, 239500}, {239361, true, 239361},
                                                     {2560, true, 2560},     {1000, false, 1000},
                                                     {0, true, 0}};
  for (const auto& [n, abilitato, atteso] : casi) {
    auto [campioni, lunghezza] = AsrManager::padToEncoderFrames(std::vector<float>(n, 1.0f), abilitato);
    EXPECT_EQ(lunghezza, atteso) << n;
    EXPECT_EQ(static_cast<int>(campioni.size()), atteso);
    // Besides limiting the check to padded cases, this keeps back() from being called on the empty
    // vector of the zero-length case.
    if (atteso > n) {
      EXPECT_EQ(campioni.back(), 0.0f);
    }
  }
}

namespace {

// A scripted window stage: per call, the tokens and confidences to give, and a
// mark left in the decoder state so tests can tell which run it came from.
struct Copione {
  // What one run gives back. Leaving both y and soppressi empty is what makes a decode count as
  // empty and opens the way to retries.
  struct Esito {
    std::vector<int> y;
    std::vector<float> c;
    std::vector<int> soppressi;
    bool fallisce = false;
    std::vector<int> f;  // window frames; empty: 0, 3, 6…
  };
  // Indexed by run number: entry 0 answers the first decode, entry 1 the first retry, and so on.
  std::vector<Esito> esiti;
  std::vector<InferenceLengthPolicy> politiche;
  std::vector<float> primoStatoVisto;  // hidden[0] as each run found it
  std::vector<std::vector<float>> campioniVisti;
  std::vector<std::pair<std::optional<int>, std::optional<int>>> tenutaEInizio;
  std::vector<std::optional<int>> lunghezzeReali;
};

// The stage keeps a reference to the script, so the script must outlive the manager. The default
// version is v3 because the other versions tried below get no retry.
AsrManager conCopione(Copione& c, std::optional<AsrModelVersion> v = AsrModelVersion::v3) {
  AsrManager m;
  m.version = v;
  m.windowInference = [&c](const AsrManager::WindowRequest& r, const W&, InferenceLengthPolicy p,
                           TdtDecoderState& s) {
    // The run number is the count of policies seen so far, so it has to be read before the push
    // below. Clearing politiche starts the script again from entry 0.
    const auto i = c.politiche.size();
    c.politiche.push_back(p);
    // Read before the mark is written further down; otherwise each run would appear to have
    // started from its own mark.
    c.primoStatoVisto.push_back(static_cast<float>(s.hiddenState->atOffset(0)));
    c.campioniVisti.push_back(r.samples);
    c.tenutaEInizio.emplace_back(r.keepFromGlobalFrame, r.startFrameOverride);
    c.lunghezzeReali.push_back(r.actualLength);
    // at() throws std::out_of_range on a run the script did not foresee, so a surplus retry fails
    // the test instead of passing unnoticed.
    const auto& e = c.esiti.at(i);
    // Written before the possible throw, so a failing run also leaves the state changed.
    s.hiddenState->setAtOffset(0, 100.0 + static_cast<double>(i));
    if (e.fallisce) throw sonetrakit::ASRError::processingFailed("Invalid decoder output");
    TdtHypothesis h;
    h.ySequence = e.y;
    h.tokenConfidences = e.c;
    h.suppressedTokens = e.soppressi;
    for (std::size_t k = 0; k < e.y.size(); ++k) h.timestamps.push_back(3 * static_cast<int>(k));
    if (!e.f.empty()) h.timestamps = e.f;
    // The frame count also carries the run number: 180 is the first decode, 183 the third retry.
    return AsrManager::WindowResult{h, 180 + static_cast<int>(i)};
  };
  return m;
}

// A full window of 240000 samples, 15 s at 16 kHz, with constant-level speech in front and zeros
// behind. The default holds 3 s of speech.
AsrManager::WindowRequest parlato(int reali = 48000, float ampiezza = 0.1f) {
  AsrManager::WindowRequest r;
  r.samples.assign(240000, 0.0f);
  std::fill(r.samples.begin(), r.samples.begin() + reali, ampiezza);
  r.actualLength = reali;
  return r;
}

// Sends log output to memory so tests can look for the recovery message, and puts the previous
// destination back afterwards so that later tests are unaffected.
struct RecuperoTdt : ::testing::Test {
  std::shared_ptr<fondamenta::MemoriaRegistro> registro = std::make_shared<fondamenta::MemoriaRegistro>();
  std::shared_ptr<fondamenta::DestinazioneRegistro> precedente;
  void SetUp() override { precedente = fondamenta::installaDestinazioneRegistro(registro); }
  void TearDown() override { fondamenta::installaDestinazioneRegistro(precedente); }
};

const Copione::Esito vuoto{};
// Has tokens, but at a confidence of 0.69 a retry giving this is turned down.
const Copione::Esito rifiutato{{1, 2}, {0.69f, 0.69f}};
const Copione::Esito accettato{{1, 2, 3, 4, 5}, {0.9f, 0.9f, 0.9f, 0.9f, 0.9f}};

}  // namespace

// A single token at confidence 0.1 is enough to keep the first decode: the confidence demand
// applies to retries only. Suppressed tokens also count as a decode that found something.
TEST_F(RecuperoTdt, ADecodeWithTokensOrSuppressedTokensRunsOnce) {
  for (const auto& primo : {Copione::Esito{{7}, {0.1f}}, Copione::Esito{{}, {}, {7}}}) {
    Copione c{{primo}};
    TdtDecoderState s;
    auto r = conCopione(c).transcribeWindowWithRecovery(parlato(), s);
    EXPECT_EQ(c.politiche.size(), 1u);
    EXPECT_EQ(r.second, 180);
  }
}

TEST_F(RecuperoTdt, NoRetryWithoutSpeechOrForOtherModels) {
  struct Caso {
    AsrManager::WindowRequest richiesta;
    std::optional<AsrModelVersion> versione;
  };
  // In order: one sample short of 2 s, speech that is too quiet, then three other versions and no
  // version at all.
  const std::vector<Caso> casi{{parlato(31999), AsrModelVersion::v3},
                               {parlato(48000, 0.002f), AsrModelVersion::v3},
                               {parlato(), AsrModelVersion::v2},
                               {parlato(), AsrModelVersion::tdtCtc110m},
                               {parlato(), AsrModelVersion::tdtJa},
                               {parlato(), std::nullopt}};
  for (const auto& caso : casi) {
    // The second entry would be accepted, so a wrongly started retry would show up as tokens in
    // the result as well as in the run count.
    Copione c{{vuoto, accettato}};
    TdtDecoderState s;
    auto r = conCopione(c, caso.versione).transcribeWindowWithRecovery(caso.richiesta, s);
    EXPECT_EQ(c.politiche.size(), 1u);
    EXPECT_TRUE(r.first.ySequence.empty());
  }
  // Without an actual length the padded window is measured: 2 s of speech is too quiet then.
  auto padded = parlato(32000, 0.005f);
  // The level is now taken over the trailing zeros too. Speech at 0.005 filling 32000 of 240000
  // samples has an RMS of only about 0.0018 over the whole window.
  padded.actualLength.reset();
  Copione c{{vuoto, accettato}};
  TdtDecoderState s;
  conCopione(c).transcribeWindowWithRecovery(padded, s);
  EXPECT_EQ(c.politiche.size(), 1u);
}

TEST_F(RecuperoTdt, TheFirstConfidentRetryWinsFromAFreshCopyOfTheBackup) {
  for (std::size_t vincente = 0; vincente < 5; ++vincente) {
    Copione c;
    c.esiti.push_back(vuoto);
    // Alternates two reasons for refusal: two tokens at low confidence, and a lone token that is
    // refused even at 0.99.
    for (std::size_t i = 0; i < vincente; ++i) c.esiti.push_back(i % 2 ? Copione::Esito{{1}, {0.99f}} : rifiutato);
    c.esiti.push_back(accettato);
    TdtDecoderState s;
    s.hiddenState->setAtOffset(0, 7.0);
    registro->svuota();
    auto r = conCopione(c).transcribeWindowWithRecovery(parlato(), s);
    const auto politica = InferenceLengthPolicy::recoveryLadder()[vincente];
    // One first decode, the refused retries and the winner. With vincente at 2 that is four runs:
    // the winner is run 3, its policy is 4, its state mark 103 and its frame count 183.
    ASSERT_EQ(c.politiche.size(), vincente + 2);
    EXPECT_EQ(c.politiche.back(), politica);
    // Every retry started from the state before the first run.
    for (std::size_t i = 1; i < c.primoStatoVisto.size(); ++i) EXPECT_EQ(c.primoStatoVisto[i], 7.0f);
    EXPECT_EQ(s.hiddenState->atOffset(0), 100.0 + static_cast<double>(vincente + 1));
    EXPECT_EQ(r.second, 180 + static_cast<int>(vincente + 1));
    EXPECT_EQ(r.first.ySequence.size(), 5u);
    EXPECT_TRUE(registro->contiene("Empty decode of 3.0 s of speech recovered with the " + politica.description() +
                                   " length policy (#909): 5 tokens"));
  }
}

TEST_F(RecuperoTdt, AllRetriesRejectedGiveTheFirstResultAndItsState) {
  // The fourth entry has tokens without confidences, which is refused as well.
  Copione c{{vuoto, rifiutato, rifiutato, {{1, 2}, {}}, {{1}, {0.99f}}, rifiutato}};
  TdtDecoderState s;
  auto r = conCopione(c).transcribeWindowWithRecovery(parlato(), s);
  EXPECT_EQ(c.politiche.size(), 6u);
  EXPECT_EQ(r.second, 180);
  // The mark of run 0, not the 105 left by the last retry: the state handed back must match the
  // result handed back.
  EXPECT_EQ(s.hiddenState->atOffset(0), 100.0);
  EXPECT_TRUE(registro->righe().empty());
}

// The error from the third retry reaches the caller instead of counting as a refusal, so the
// acceptable entries after it are never run.
TEST_F(RecuperoTdt, AFailingRetryEndsTheCall) {
  Copione c{{vuoto, rifiutato, rifiutato, {{}, {}, {}, true}, accettato, accettato}};
  TdtDecoderState s;
  EXPECT_THROW(conCopione(c).transcribeWindowWithRecovery(parlato(), s), sonetrakit::ASRError);
  EXPECT_EQ(c.politiche.size(), 4u);
}

TEST_F(RecuperoTdt, TrimmingSilencesTheWindowsOwnCopyOnly) {
  Copione c{{vuoto, rifiutato, rifiutato, accettato}};
  TdtDecoderState s;
  const auto richiesta = parlato(100000);
  conCopione(c).transcribeWindowWithRecovery(richiesta, s);
  // Run 3 is the third retry, the first one whose policy trims. Trimming 100000 samples to 96000
  // zeroes 96000 to 99999, while run 2 still sees speech there.
  ASSERT_EQ(c.campioniVisti.size(), 4u);
  EXPECT_EQ(c.campioniVisti[3][95999], 0.1f);
  EXPECT_EQ(c.campioniVisti[3][96000], 0.0f);
  EXPECT_EQ(c.campioniVisti[3][99999], 0.0f);
  EXPECT_EQ(c.campioniVisti[2][99999], 0.1f);
  EXPECT_EQ(c.politiche[3], InferenceLengthPolicy{4});
  EXPECT_EQ(richiesta.samples[99999], 0.1f);
}

TEST(TdtWindow, NoStageMeansNotInitialised) {
  AsrManager m;
  TdtDecoderState s;
  try {
    m.transcribeWindow({}, {}, s);
    FAIL();
  } catch (const sonetrakit::ASRError& e) {
    EXPECT_EQ(e.descrizione(), "AsrManager not initialized. Call initialize() first.");
  }
}

TEST_F(RecuperoTdt, WholeAudioOneWindowOrTheChunkProcessor) {
  Copione c;
  c.esiti.assign(8, Copione::Esito{{1, 2}, {0.8f, 0.6f}});
  auto m = conCopione(c);
  m.vocabulary = {{1, "\u2581buon"}, {2, "giorno"}};
  int pezzi = 0;
  m.chunkProcessor = [&](const std::vector<float>& s, std::optional<sonetrakit::Language>,
                         const AsrManager::ProgressHandler& avanzamento) {
    ++pezzi;
    // Values outside 0 to 1 must reach the progress stream clamped, while 0.5 passes unchanged.
    avanzamento(-0.2);
    avanzamento(1.7);
    avanzamento(0.5);
    sonetrakit::ASRResult r;
    r.text = "a pezzi";
    r.duration = static_cast<double>(s.size());
    return r;
  };
  std::vector<double> flusso;
  m.progressStream = [&](double p) { flusso.push_back(p); };
  struct Caso {
    int campioni;
    int reale;  // the actual length the window was told; 0: chunked
  };
  // 4800 samples pad to 4 frames, 5120, and 16001 to 13 frames, 16640. 239500 and 240000 cannot
  // grow within the window, and one sample more than 240000 goes to the chunk processor.
  for (const Caso caso : {Caso{4800, 5120}, Caso{16001, 16640}, Caso{239500, 239500}, Caso{240000, 240000},
                          Caso{240001, 0}}) {
    c.politiche.clear();
    c.campioniVisti.clear();
    TdtDecoderState s;
    s.hiddenState->setAtOffset(0, 3.0);
    const auto r = m.transcribeWithState(std::vector<float>(static_cast<std::size_t>(caso.campioni), 0.1f), s,
                                         std::nullopt);
    if (caso.reale == 0) {
      EXPECT_EQ(r.text, "a pezzi");
      EXPECT_EQ(s.hiddenState->atOffset(0), 3.0);  // untouched on the chunked path
      EXPECT_TRUE(c.politiche.empty());
      continue;
    }
    ASSERT_EQ(c.campioniVisti.size(), 1u) << caso.campioni;
    EXPECT_EQ(c.campioniVisti[0].size(), 240000u);
    // The last sample inside the told length is zero when frame padding was added and speech when
    // it was not.
    EXPECT_EQ(c.campioniVisti[0][static_cast<std::size_t>(caso.reale) - 1], caso.reale > caso.campioni ? 0.0f : 0.1f);
    EXPECT_EQ(r.text, "buongiorno");
    EXPECT_FLOAT_EQ(r.confidence, 0.7f);
    EXPECT_EQ(r.tokenTimings->size(), 2u);
    // Duration follows the caller's sample count, not the padded one: 4800 samples are 0.3 s,
    // though the window was told 5120.
    EXPECT_DOUBLE_EQ(r.duration, caso.campioni / 16000.0);
    EXPECT_FALSE(r.performanceMetrics || r.ctcDetectedTerms || r.ctcAppliedTerms || r.ctcReplacements);
  }
  EXPECT_EQ(pezzi, 1);
  // Only the chunked case reports progress; the four single-window cases add nothing to the
  // stream.
  EXPECT_EQ(flusso, (std::vector<double>{0.0, 1.0, 0.5}));
}

TEST_F(RecuperoTdt, WholeAudioRefusesShortAudioAndMissingModels) {
  Copione c;
  auto m = conCopione(c);
  TdtDecoderState s;
  try {
    // One sample below the 300 ms minimum of 4800. The script is empty, so reaching the stage
    // would raise a different exception and fail the test.
    m.transcribeWithState(std::vector<float>(4799, 0.1f), s, std::nullopt);
    FAIL();
  } catch (const sonetrakit::ASRError& e) {
    EXPECT_EQ(e.kind(), sonetrakit::ASRError::Kind::invalidAudioData);
  }
  m.windowInference = nullptr;
  try {
    // Empty audio breaks the length rule too, so this also fixes the order of the checks: missing
    // models are reported first.
    m.transcribeWithState({}, s, std::nullopt);
    FAIL();
  } catch (const sonetrakit::ASRError& e) {
    EXPECT_EQ(e.kind(), sonetrakit::ASRError::Kind::notInitialized);
  }
}
