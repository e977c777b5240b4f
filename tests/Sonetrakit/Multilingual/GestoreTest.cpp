/*
 * Tests the streaming manager from raw samples to text. Audio is buffered and cut into chunks,
 * each chunk goes through the encoder and then one of several decode paths, and the decoder state,
 * encoder caches and frame base carry over to the next chunk. The bench stands in for the models:
 * it scores tokens from a script and counts the calls to each model, so the tests can check both
 * the result and the path taken. Environment switches must be set before the manager is built, so
 * they are held by scope objects declared first.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "Trasduttore.hpp"

using namespace sonetrakit;
using namespace trasduttore;
using M = StreamingNemotronMultilingualAsrManager;

namespace {

// Audio resampled to 16 kHz comes in chunks of 17920 samples, or 1.12 s. That equals 14 frames of
// 0.08 s, the amount a skipped chunk adds to the frame base.
constexpr std::size_t kCampioniChunk = 17920;

std::shared_ptr<const NemotronMultilingualTokenizer> tokenizzatoreGestore() {
  return std::make_shared<const NemotronMultilingualTokenizer>(
      std::make_shared<const Tokenizer>(std::map<std::string, std::string>{
          {"0", "\u2581ciao"}, {"1", "\u2581a"}, {"2", "te"}, {"3", "<it>"}, {"4", "<blank>"}}),
      std::set<std::int64_t>{3});
}

// The accumulated tokens with the stream frame of their timing (-1 for a language tag).
std::vector<Emissione> emissioni(const M& m) {
  std::vector<Emissione> r;
  std::size_t q = 0;
  for (auto id : m.accumulatedTokenIds) {
    std::int64_t frame = -1;
    // Language tags have no timing, so the index into the timings moves only for other tokens;
    // at() throws if the two lists fall out of step. Adding 0.5 before the cast rounds to the
    // nearest frame, since a start time divided by 0.08 may land just under a whole number.
    if (!m.config.langTagTokenIds.count(id))
      frame = static_cast<std::int64_t>(m.accumulatedTokenTimings.at(q++).startTime / 0.08 + 0.5);
    r.push_back({id, frame});
  }
  return r;
}

// Most tests feed zeros, which an energy gate would skip and a blank rescue could decode again.
// With both off, every chunk reaches the encoder and the call counts are exact.
void senzaExtra(M& m) { m.tuningOverride = M::Tuning{.vadRmsThreshold = 0, .blankRescueEnabled = false}; }

// Holds one environment variable for the length of a scope. Null removes the variable, while an
// empty string sets it to an empty value; the tests rely on that difference. The destructor
// removes the variable and does not bring back an earlier value. The name is kept as a pointer, so
// it must outlive the object, as a string literal does.
class Ambiente {
 public:
  Ambiente(const char* nome, const char* valore) : nome_(nome) {
    if (valore) ::setenv(nome, valore, 1);
    else ::unsetenv(nome);
  }
  ~Ambiente() { ::unsetenv(nome_); }

 private:
  const char* nome_;
};

// Tokens across chunk boundaries: frames 0-2, 3-5 and 6-8 are the three chunks.
const std::map<std::pair<int, int>, int> kCopioneGestore{{{0, 0}, 1}, {{0, 1}, 2}, {{2, 2}, 0},
                                                         {{4, 3}, 2}, {{7, 4}, 1}, {{8, 5}, 0}};

}  // namespace

TEST(GestoreMultilingue, OgniPercorsoComeLOracoloConLeSueChiamate) {
  Ambiente speculativo("SONETRAKIT_ENABLE_SMART_SPECULATIVE", "no");
  struct Caso {
    const char* nome;
    Opzioni o;
    std::map<std::string, int> chiamate;  // per model, with 6 tokens over 9 frames: 15 steps
  };
  // Fifteen steps are one for each of the 6 tokens plus one closing blank for each of the 9
  // frames. Zeros check that the models of the other paths stay idle, also where several paths are
  // available.
  const Caso casi[] = {
      {"decoder+joint", {.encoderFrames = 3}, {{"dec", 15}, {"joint", 15}}},
      {"decoder_joint", {.decoderJoint = true, .encoderFrames = 3}, {{"b1", 15}, {"dec", 0}, {"joint", 0}}},
      {"argmax", {.argmax = true, .joint = false, .encoderFrames = 3}, {{"b2", 15}, {"dec", 0}}},
      {"noencproj",
       {.noEncProj = true, .argmax = true, .decoderJoint = true, .encoderFrames = 3, .encoderProj = true},
       {{"b3", 15}, {"b2", 0}, {"b1", 0}, {"batch", 0}}},
      // Without the projected rows the B3+B1 model is passed over.
      {"noencproj senza proj", {.noEncProj = true, .argmax = true, .encoderFrames = 3}, {{"b3", 0}, {"b2", 15}}},
  };
  const auto atteso = oracolo(copione(kCopioneGestore), 9, 4);
  ASSERT_EQ(atteso.size(), 6u);
  for (const auto& caso : casi) {
    SCOPED_TRACE(caso.nome);
    Banco banco(copione(kCopioneGestore), caso.o);
    auto m = banco.manager(tokenizzatoreGestore());
    senzaExtra(*m);
    std::vector<std::string> parziali;
    m->setPartialTranscriptCallback([&](const std::string& t) { parziali.push_back(t); });
    // process returns an empty string even when tokens came out; the text arrives through the
    // callback or from finish.
    EXPECT_EQ(m->process(std::vector<float>(3 * kCampioniChunk, 0.0f)), "");
    EXPECT_EQ(emissioni(*m), atteso);
    for (const auto& [modello, n] : caso.chiamate) EXPECT_EQ(banco.chiamate(modello), n) << modello;
    EXPECT_EQ(banco.chiamate("enc"), 3);
    EXPECT_EQ(m->processedChunks, 3);
    EXPECT_EQ(m->chunkCount, 3);
    EXPECT_EQ(m->absoluteFrameBase, 9);
    // The last token fed back is the last one emitted, id 0, and not the blank that closed frame
    // 8.
    EXPECT_EQ(m->lastToken, 0);
    // One partial per chunk that emitted tokens.
    EXPECT_EQ(parziali, (std::vector<std::string>{"ate ciao", "ate ciaote", "ate ciaote a ciao"}));
  }
}

TEST(GestoreMultilingue, DecodificaSpeculativaSulleRigheProiettate) {
  // With the variable absent, speculative decoding is on; the other tests switch it off with "no"
  // to get one call per step.
  Ambiente speculativo("SONETRAKIT_ENABLE_SMART_SPECULATIVE", nullptr);
  Banco banco(copione(kCopioneGestore), {.k = 4, .noEncProj = true, .encoderFrames = 3, .encoderProj = true});
  auto m = banco.manager(tokenizzatoreGestore());
  senzaExtra(*m);
  m->process(std::vector<float>(3 * kCampioniChunk, 0.0f));
  EXPECT_EQ(emissioni(*m), oracolo(copione(kCopioneGestore), 9, 4));
  // Windows of the batched joint; the single-frame model only drains the hits.
  EXPECT_GT(banco.chiamate("batch"), 0);
  // Plain decoding takes 15 b3 steps. Here the windows cover the blank frames and give the first
  // token of each hit, so fewer remain.
  EXPECT_LT(banco.chiamate("b3"), 15);
}

TEST(GestoreMultilingue, DieciTokenPerFrameAlPiu) {
  Ambiente speculativo("SONETRAKIT_ENABLE_SMART_SPECULATIVE", "no");
  std::map<std::pair<int, int>, int> punti;
  for (int i = 0; i < 12; ++i) punti[{0, i}] = 1;  // frame 0 would go on for ever
  Banco banco(copione(punti), {.decoderJoint = true, .encoderFrames = 2});
  auto m = banco.manager(tokenizzatoreGestore());
  senzaExtra(*m);
  m->process(std::vector<float>(kCampioniChunk, 0.0f));
  EXPECT_EQ(m->accumulatedTokenIds.size(), 10u);  // frame 1 then sees emitted 10: (1, 10) is blank
  // Ten calls at frame 0 each give a token. The cap then moves on without an eleventh call there,
  // and frame 1 takes one call for its blank.
  EXPECT_EQ(banco.chiamate("b1"), 11);
}

TEST(GestoreMultilingue, TempiDeiTokenELingua) {
  Banco banco(copione({}), {.decoderJoint = true});
  auto m = banco.manager(tokenizzatoreGestore());
  m->absoluteFrameBase = 100;
  m->emitToken(2, 3, m->tokenizer.get());
  m->emitToken(3, 4, m->tokenizer.get());  // a language tag: no timing
  m->emitToken(42, 0, m->tokenizer.get());
  ASSERT_EQ(m->accumulatedTokenTimings.size(), 2u);
  const auto& t = m->accumulatedTokenTimings[0];
  EXPECT_EQ(t.token, "te");
  // (100 + 3) * 0.08 = 8.24: the frame passed in is relative to the chunk and the base is added to
  // it.
  EXPECT_NEAR(t.startTime, 8.24, 1e-9);
  EXPECT_NEAR(t.endTime, 8.32, 1e-9);
  EXPECT_EQ(t.confidence, 1.0f);
  // An id the tokenizer does not know still gets a timing, with empty text, so timings and non-tag
  // ids keep the same count.
  EXPECT_EQ(m->accumulatedTokenTimings[1].token, "");
  EXPECT_EQ(m->accumulatedTokenTimings[1].tokenId, 42);
  EXPECT_EQ(m->tokenTextOrLanguageTag(3, m->tokenizer.get()), "<it>");
  // This text is for reading and loses the word marker; a tag comes back as written.
  EXPECT_EQ(m->tokenTextOrLanguageTag(0, m->tokenizer.get()), "ciao");
}

TEST(GestoreMultilingue, LinguaRilevataDalPrimoTag) {
  Ambiente speculativo("SONETRAKIT_ENABLE_SMART_SPECULATIVE", "no");
  // The tag counts as an emitted token, which is why the script places "ciao" at (0, 1).
  Banco banco(copione({{{0, 0}, 3}, {{0, 1}, 0}}), {.decoderJoint = true, .encoderFrames = 2});
  auto m = banco.manager(tokenizzatoreGestore());
  senzaExtra(*m);
  m->process(std::vector<float>(kCampioniChunk, 0.0f));
  EXPECT_EQ(m->accumulatedTokenIds, (std::vector<std::int64_t>{3, 0}));
  EXPECT_EQ(m->accumulatedTokenTimings.size(), 1u);
  EXPECT_EQ(m->firstDetectedLanguage, "it");
}

TEST(GestoreMultilingue, IngressoACunkEACompattazione) {
  Ambiente speculativo("SONETRAKIT_ENABLE_SMART_SPECULATIVE", "no");
  Banco banco(copione({}), {.decoderJoint = true, .encoderFrames = 1});
  auto m = banco.manager(tokenizzatoreGestore());
  senzaExtra(*m);
  std::vector<std::pair<std::size_t, bool>> visti;  // size of each chunk, with a next chunk or not
  // processChunk is a replaceable function object. The wrapper notes each call and passes it on to
  // the saved original, so decoding still takes place.
  auto passo = m->processChunk;
  m->processChunk = [&](const std::vector<float>& c, const std::vector<float>* n) {
    visti.push_back({c.size(), n != nullptr});
    passo(c, n);
  };
  // One sample short of a chunk: it is only buffered.
  m->process(std::vector<float>(kCampioniChunk - 1, 0.0f));
  EXPECT_TRUE(visti.empty());
  m->process(std::vector<float>{0.0f, 0.0f});  // one chunk, one sample left over
  // The left-over sample plus 2 * 17920 - 1 makes exactly two chunks. The first is given the
  // second as its next chunk; the second has none to look at.
  m->process(std::vector<float>(2 * kCampioniChunk - 1, 0.0f));
  EXPECT_EQ(visti, (std::vector<std::pair<std::size_t, bool>>{
                       {kCampioniChunk, false}, {kCampioniChunk, true}, {kCampioniChunk, false}}));
  // Consumed samples stay at the front of the buffer and only the offset moves. The buffer is cut
  // after the 17th chunk and not yet after the 16th, so the cost of moving samples is not paid for
  // every chunk.
  EXPECT_EQ(m->audioBufferOffset, static_cast<std::int64_t>(3 * kCampioniChunk));
  m->process(std::vector<float>(13 * kCampioniChunk, 0.0f));  // 16 consumed
  EXPECT_EQ(m->audioBufferOffset, static_cast<std::int64_t>(16 * kCampioniChunk));
  m->process(std::vector<float>(kCampioniChunk + 5, 0.0f));  // the 17th compacts
  EXPECT_EQ(m->audioBufferOffset, 0);
  EXPECT_EQ(m->audioBuffer.size(), 5u);
  // One frame per chunk gives 17: cutting the buffer resets the offset but leaves the stream
  // position alone.
  EXPECT_EQ(m->absoluteFrameBase, 17);
}

TEST(GestoreMultilingue, SenzaModelliOPercorsoNonPronto) {
  M vuoto;
  try {
    vuoto.process(std::vector<float>(kCampioniChunk, 0.0f));
    FAIL();
  } catch (const ASRError& e) {
    EXPECT_EQ(e.kind(), ASRError::Kind::notInitialized);
  }
  // The check for models comes before the samples are stored, so a refused call leaves nothing
  // behind to be decoded later.
  EXPECT_TRUE(vuoto.audioBuffer.empty());
  EXPECT_THROW(vuoto.runChunkStep(std::vector<float>(kCampioniChunk, 0.0f), nullptr), ASRError);
  EXPECT_EQ(vuoto.chunkCount, 0);
  EXPECT_THROW(vuoto.finish(), ASRError);
  EXPECT_EQ(vuoto.getPartialTranscript(), "");

  // Only the B3+B1 model and no projected rows: the first step finds no path.
  Banco banco(copione({{{0, 0}, 1}}), {.noEncProj = true, .joint = false, .encoderFrames = 2});
  auto m = banco.manager(tokenizzatoreGestore());
  senzaExtra(*m);
  try {
    m->process(std::vector<float>(kCampioniChunk, 0.0f));
    FAIL();
  } catch (const ASRError& e) {
    EXPECT_EQ(std::string(e.what()),
              "ASR processing failed: No decode path: need a fused decoder_joint (B1/B3/B2) or bare decoder+joint");
  }
  EXPECT_EQ(m->absoluteFrameBase, 0);
  EXPECT_EQ(m->processedChunks, 0);
  // chunkCount rises when a chunk is started and processedChunks only when it is completed, so a
  // failed chunk shows up in the first alone.
  EXPECT_EQ(m->chunkCount, 1);
  EXPECT_EQ(m->audioBufferOffset, 0);  // the chunk is offered again
  EXPECT_EQ(m->audioBuffer.size(), kCampioniChunk);

  // cleanup drops the encoder, so even a call with too few samples for a chunk is refused.
  m->cleanup();
  EXPECT_THROW(m->process(std::vector<float>{0.0f}), ASRError);
  EXPECT_FALSE(m->encoder);
  EXPECT_TRUE(m->decoderJointNoEncProj);  // the fused models stay
}

TEST(GestoreMultilingue, UscitaMancanteFermaIlChunkSenzaToccareLoStato) {
  Ambiente speculativo("SONETRAKIT_ENABLE_SMART_SPECULATIVE", "no");
  struct Caso {
    Opzioni o;
    const char* messaggio;
  };
  // Each row leaves just the named path available and takes one output away from its model. The
  // last row fails earlier, in the encoder, before any decode step.
  const Caso casi[] = {
      {{.encoderFrames = 2, .senza = {{"dec", "c_out"}}}, "Decoder failed"},
      {{.encoderFrames = 2, .senza = {{"joint", "logits"}}}, "Joint failed"},
      {{.decoderJoint = true, .encoderFrames = 2, .senza = {{"b1", "c_out"}}}, "Fused decoder_joint failed"},
      {{.argmax = true, .joint = false, .encoderFrames = 2, .senza = {{"b2", "token_id"}}},
       "Triple-fused decoder_joint_argmax failed"},
      {{.noEncProj = true, .joint = false, .encoderFrames = 2, .encoderProj = true, .senza = {{"b3", "h_out"}}},
       "B3+B1 fused decoder_joint_noencproj failed"},
      {{.decoderJoint = true, .encoderFrames = 2, .senza = {{"enc", "encoded"}}}, "Encoder failed to produce output"},
  };
  for (const auto& caso : casi) {
    SCOPED_TRACE(caso.messaggio);
    Banco banco(copione({{{0, 0}, 1}}), caso.o);
    auto m = banco.manager(tokenizzatoreGestore());
    senzaExtra(*m);
    // The comparison below is between pointers: it shows that the state array was not replaced, so
    // the same chunk can be tried again from the state it started with. Token 4, the blank, is
    // still the last token for the same reason.
    const auto h = m->hState;
    try {
      m->process(std::vector<float>(kCampioniChunk, 0.0f));
      FAIL();
    } catch (const ASRError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("ASR processing failed: ") + caso.messaggio);
    }
    EXPECT_EQ(m->hState, h);
    EXPECT_EQ(m->lastToken, 4);
    EXPECT_EQ(m->absoluteFrameBase, 0);
    EXPECT_EQ(m->processedChunks, 0);
    EXPECT_EQ(m->audioBufferOffset, 0);
  }
}

// An encoder run that yields no frames is no error. The chunk counts as processed, but no decode
// step runs and neither the decoder state nor the frame base moves.
TEST(GestoreMultilingue, EncoderSenzaFrame) {
  Banco banco(copione({}), {.decoderJoint = true, .encoderFrames = 0});
  auto m = banco.manager(tokenizzatoreGestore());
  senzaExtra(*m);
  const auto h = m->hState;
  m->process(std::vector<float>(kCampioniChunk, 0.0f));
  EXPECT_EQ(banco.chiamate("b1"), 0);
  EXPECT_EQ(m->hState, h);
  EXPECT_EQ(m->absoluteFrameBase, 0);
  EXPECT_EQ(m->processedChunks, 1);
}

TEST(GestoreMultilingue, CancelloDEnergiaNelPasso) {
  Banco banco(copione({}), {.decoderJoint = true, .encoderFrames = 14});
  auto m = banco.manager(tokenizzatoreGestore());
  // Zero samples have an RMS of 0, below the threshold of 0.01, so each of the three chunks counts
  // as silent.
  m->tuningOverride = M::Tuning{.vadRmsThreshold = 0.01f, .blankRescueEnabled = false};
  m->process(std::vector<float>(3 * kCampioniChunk, 0.0f));
  EXPECT_EQ(banco.chiamate("enc"), 1);  // the first silent chunk only
  EXPECT_EQ(m->vadSkipCount, 2);
  EXPECT_EQ(m->chunkCount, 3);
  EXPECT_EQ(m->processedChunks, 1);
  // The chunk that ran adds the 14 frames from the encoder and the two skipped ones add 14 each,
  // giving 42. Without that, the times of tokens after a pause would come out too early.
  EXPECT_EQ(m->absoluteFrameBase, 14 + 2 * 14);
}

TEST(GestoreMultilingue, PrefetchDelChunkSeguente) {
  // The mere presence of the variable turns prefetching off, even with an empty value; null
  // removes it and leaves prefetching on.
  for (const char* spento : {static_cast<const char*>(nullptr), ""}) {
    SCOPED_TRACE(spento ? "prefetch spento" : "prefetch");
    Ambiente triplo("SONETRAKIT_DISABLE_TRIPLE_STAGE", spento);
    Banco banco(copione({}), {.decoderJoint = true, .encoderFrames = 3});
    auto m = banco.manager(tokenizzatoreGestore());
    senzaExtra(*m);
    const std::vector<float> a(kCampioniChunk, 0.0f), b(kCampioniChunk, 0.0f);
    // Given the next chunk, the step also encodes it and keeps the result. That makes two encoder
    // runs now, and none when the next step is given the same chunk.
    m->runChunkStep(a, &b);
    EXPECT_EQ(banco.chiamate("enc"), spento ? 1 : 2);
    EXPECT_EQ(m->prefetchedEncoded != nullptr, !spento);
    // The caches already describe the stream after the next chunk when it was prefetched.
    EXPECT_EQ((*m->cacheLen)[0], spento ? 4 : 7);
    m->runChunkStep(b, nullptr);
    EXPECT_EQ(banco.chiamate("enc"), 2);
    EXPECT_FALSE(m->prefetchedEncoded);
    EXPECT_EQ((*m->cacheLen)[0], 7);
    EXPECT_EQ(m->absoluteFrameBase, 6);
  }
}

TEST(GestoreMultilingue, StreamingUgualeConOSenzaPrefetch) {
  Ambiente speculativo("SONETRAKIT_ENABLE_SMART_SPECULATIVE", "no");
  std::vector<std::vector<Emissione>> risultati;
  for (const char* spento : {static_cast<const char*>(nullptr), "1"}) {
    Ambiente triplo("SONETRAKIT_DISABLE_TRIPLE_STAGE", spento);
    Banco banco(copione(kCopioneGestore), {.decoderJoint = true, .encoderFrames = 3});
    auto m = banco.manager(tokenizzatoreGestore());
    senzaExtra(*m);
    m->process(std::vector<float>(3 * kCampioniChunk, 0.0f));
    risultati.push_back(emissioni(*m));
  }
  // Prefetching may change when the encoder runs but never what is decoded, so both runs must
  // match each other and the oracle.
  EXPECT_EQ(risultati[0], risultati[1]);
  EXPECT_EQ(risultati[0], oracolo(copione(kCopioneGestore), 9, 4));
}

TEST(GestoreMultilingue, FineResetEPunteggiatura) {
  Ambiente speculativo("SONETRAKIT_ENABLE_SMART_SPECULATIVE", "no");
  Banco banco(copione(kCopioneGestore), {.decoderJoint = true, .encoderFrames = 3});
  auto m = banco.manager(tokenizzatoreGestore());
  senzaExtra(*m);
  // The 10 samples beyond two chunks stay pending. The partial text covers the first two chunks
  // only, until finish fills up the third.
  m->process(std::vector<float>(2 * kCampioniChunk + 10, 0.0f));
  EXPECT_EQ(m->getPartialTranscript(), "ate ciaote");
  m->appendTerminalPunctuation = true;
  const auto [testo, tempi] = m->finishWithTokenTimings();  // pads and decodes the third chunk
  EXPECT_EQ(testo, "Ate ciaote a ciao.");
  EXPECT_EQ(tempi.size(), 6u);
  // finish clears the tokens and the audio but keeps the stream context and the statistics. reset
  // goes further: frame base, caches, decoder state and saved timings return to their start, and
  // only the statistics of the last decode remain.
  EXPECT_TRUE(m->accumulatedTokenIds.empty());
  EXPECT_TRUE(m->audioBuffer.empty());
  const auto s = m->lastDecodeStats();
  EXPECT_EQ(s.tokenCount, 6);
  EXPECT_EQ(s.processedChunks, 3);
  EXPECT_EQ(m->absoluteFrameBase, 9);  // the context goes on after finish
  m->reset();
  EXPECT_EQ(m->absoluteFrameBase, 0);
  EXPECT_EQ(m->lastToken, 4);
  EXPECT_EQ((*m->cacheLen)[0], 1);
  EXPECT_EQ((*m->hState)[0], 0);
  EXPECT_TRUE(m->lastFinishTokenTimings.empty());
  EXPECT_EQ(m->lastDecodeStats().tokenCount, 6);

  // Text is trimmed, also of U+00A0 and U+3000, then gets a capital and a final mark unless it
  // already ends in one. The main language alone picks the mark: "zh-CN" takes the ideographic
  // full stop but "en-ZH" takes a plain one. Text made only of spaces comes back unchanged, and
  // "ß" grows to "SS".
  const std::tuple<const char*, const char*, const char*> casi[] = {
      {"ciao", nullptr, "Ciao."},      {"  ciao \n", "it", "Ciao."}, {"ciao?", nullptr, "Ciao?"},
      {"   ", nullptr, "   "},         {"ni hao", "zh-CN", "Ni hao\u3002"}, {"x", "ja", "X\u3002"},
      {"x", "en-ZH", "X."},            {"fine\u2026", nullptr, "Fine\u2026"}, {"", nullptr, ""},
      {"\u00A0\u00e8 vero\u3000", "it", "\u00c8 vero."}, {"\u00dfa!", nullptr, "SSa!"}};
  for (const auto& [t, l, atteso] : casi)
    EXPECT_EQ(M::applyTerminalPunctuation(t, l ? std::optional<std::string>(l) : std::nullopt), atteso) << t;
}

TEST(GestoreMultilingue, CaricatoriRifiutanoSuQuestaArchitettura) {
  try {
    // The directory does not exist, yet the error is about the platform: the architecture is
    // checked before the path is used. The test expects a build for something other than Apple
    // Silicon.
    M::preloadShared("/non/esiste");
    FAIL();
  } catch (const ASRError& e) {
    EXPECT_EQ(e.kind(), ASRError::Kind::unsupportedPlatform);
    EXPECT_NE(std::string(e.what()).find("Nemotron multilingual int8 streaming models require Apple Silicon (ANE)."),
              std::string::npos);
  }
  M m;
  try {
    m.loadModels("/non/esiste");
    FAIL();
  } catch (const ASRError& e) {
    EXPECT_EQ(e.kind(), ASRError::Kind::unsupportedPlatform);
    EXPECT_NE(std::string(e.what()).find("require Apple Silicon (ANE). Intel Macs are not supported."),
              std::string::npos);
  }
  EXPECT_FALSE(m.encoder);
}

TEST(GestoreMultilingue, AttaccoDaiModelliCondivisi) {
  Banco banco(copione({}), {.k = 4, .decoderJoint = true, .encoderFrames = 3});
  auto primo = banco.manager(tokenizzatoreGestore());
  SharedNemotronMultilingualModels s;
  s.encoder = primo->encoder;
  s.decoderJoint = primo->decoderJoint;
  s.jointNoEncProjBatched = primo->jointNoEncProjBatched;
  s.tokenizer = primo->tokenizer;
  s.config = primo->config;
  // Unusual values show that attaching sizes the step buffer from this configuration and replaces
  // the prompt id of 55 with its default, 7.
  s.config.encoderDim = 1024;
  s.config.defaultPromptId = 7;
  M m;
  m.currentPromptId = 55;
  m.accumulatedTokenIds = {1, 2};
  m.loadFromShared(s);
  EXPECT_EQ(m.jointNoEncProjBatchedK, 4);
  EXPECT_EQ(m.encoderStepBuf->shape(), (std::vector<std::int64_t>{1, 1024, 1}));
  EXPECT_EQ(m.encoderProjStepBuf->shape(), (std::vector<std::int64_t>{1, 1, 640}));
  EXPECT_EQ((*m.tokenLenBuf)[0], 1);
  EXPECT_EQ(m.currentPromptId, 7);
  EXPECT_TRUE(m.melExtractor);
  EXPECT_TRUE(m.prefetchMelExtractor);
  EXPECT_EQ(m.lastToken, 4);
  EXPECT_EQ(m.accumulatedTokenIds.size(), 2u);  // attach keeps the tokens
  // The state is compared by pointer, so this checks that a new array was made and not what it
  // holds.
  const auto h = m.hState;
  m.loadFromShared(s);
  EXPECT_NE(m.hState, h);  // a second attach renews the decoder state
}

TEST(GestoreMultilingue, OpzioniConUscitePreallocate) {
  namespace ml = piattaforma::mlcore;
  ml::InProcessModel solo;
  // Only an output with a fixed shape that is not decoder state can be given its own array. h_out
  // and c_out are carried from step to step, and "libera" has a free dimension of -1, so the first
  // model gets no options at all. The second adds logits and gets exactly one array.
  solo.description.outputs = {{.name = "h_out", .shape = {1, 1, 2}}, {.name = "c_out", .shape = {1, 1, 2}},
                              {.name = "libera", .shape = {1, -1, 640}}};
  ml::InProcessModel con = solo;
  con.description.outputs.push_back({.name = "logits", .shape = {1, 1, 1, 5}});
  // The process id keeps runs at the same time from sharing a directory.
  const auto dir = std::filesystem::temp_directory_path() / ("multi-opzioni-" + std::to_string(::getpid()));
  auto r1 = ml::InProcessRegistry::shared().add("multi-opzioni-solo", solo);
  auto r2 = ml::InProcessRegistry::shared().add("multi-opzioni-con", con);
  ml::writeBundle(dir / "solo.mlmodelc", "multi-opzioni-solo");
  ml::writeBundle(dir / "con.mlmodelc", "multi-opzioni-con");
  EXPECT_FALSE(M::makePredictionOptions(nullptr));
  EXPECT_FALSE(M::makePredictionOptions(ml::Model::load(dir / "solo.mlmodelc")));
  const auto o = M::makePredictionOptions(ml::Model::load(dir / "con.mlmodelc"));
  ASSERT_TRUE(o);
  ASSERT_EQ(o->outputBackings.size(), 1u);
  EXPECT_EQ(o->outputBackings.at("logits")->shape(), (std::vector<std::int64_t>{1, 1, 1, 5}));
  std::filesystem::remove_all(dir);
}

TEST(LinguaMultilingue, IdDelPromptFinoAllEncoder) {
  Banco banco(copione({}), {.decoderJoint = true, .encoderFrames = 1});
  auto m = banco.manager(tokenizzatoreGestore());
  senzaExtra(*m);
  // Lookup ignores case and treats "_" like "-", then falls back from a region to its language, so
  // "de-AT" finds "de". No code, an empty code or an unknown one gives the default of 101. The
  // code itself is stored as it was given.
  m->config.promptDictionary = {{"it", 5}, {"en-US", 6}, {"de", 8}};
  const std::pair<std::optional<std::string>, std::int64_t> casi[] = {
      {std::nullopt, 101}, {"", 101}, {"it", 5}, {"en_us", 6}, {"EN-us", 6}, {"de-AT", 8}, {"xx-YY", 101}};
  for (const auto& [codice, id] : casi) {
    m->setLanguage(codice);
    EXPECT_EQ(m->promptId(), id) << codice.value_or("(nessuno)");
    EXPECT_EQ(m->currentLanguageCode, codice);
  }
  m->setLanguage("de");
  m->process(std::vector<float>(kCampioniChunk, 0.0f));
  EXPECT_EQ((*m->cacheChannel)[0], 8);  // the encoder saw the prompt
  m->setPromptId(7);
  EXPECT_EQ(m->promptId(), 7);
  // Attaching goes back to the default prompt, so a prompt or language chosen earlier has to be
  // set again.
  m->attachSharedModels({.encoder = m->encoder, .decoderJoint = m->decoderJoint, .tokenizer = m->tokenizer});
  EXPECT_EQ(m->promptId(), 101);
}

TEST(LinguaMultilingue, PrefissoForzatoSemina) {
  Ambiente speculativo("SONETRAKIT_ENABLE_SMART_SPECULATIVE", "no");
  Banco banco(copione({{{0, 1}, 2}}), {.decoderJoint = true, .encoderFrames = 1});
  auto m = banco.manager(tokenizzatoreGestore());
  senzaExtra(*m);
  m->setForcedPrefix(true);  // no language yet: nothing to seed
  EXPECT_EQ(banco.chiamate("dec"), 0);
  // Seeding runs the tag once through the prediction network: the state counts one token and the
  // tag, id 3, becomes the last token. It is reported as the detected language but never enters
  // the transcript.
  m->setLanguage("it");
  EXPECT_EQ(banco.chiamate("dec"), 1);
  EXPECT_EQ((*m->hState)[0], 1);
  EXPECT_EQ(m->lastToken, 3);
  EXPECT_EQ(m->detectedLanguage(), "it");
  EXPECT_TRUE(m->accumulatedTokenIds.empty());
  m->setLanguage("it");  // seeds again from the seeded state
  EXPECT_EQ((*m->hState)[0], 2);
  // reset first clears the state and then seeds it, so the count is 1 and not 3.
  m->reset();  // a new utterance starts from the tag
  EXPECT_EQ((*m->hState)[0], 1);
  EXPECT_EQ(m->detectedLanguage(), "it");
  // The decoder starts from the tag's state: (frame 0, 1 consumed) emits "te".
  m->process(std::vector<float>(kCampioniChunk, 0.0f));
  EXPECT_EQ(m->accumulatedTokenIds, (std::vector<std::int64_t>{2}));
  const auto h = m->hState;
  // The tokenizer has no "<fr>", so nothing is fed. Turning the option off also leaves a state
  // that is already seeded as it is.
  m->setLanguage("fr");  // no tag for it
  EXPECT_EQ(m->hState, h);
  m->setForcedPrefix(false);
  EXPECT_EQ(m->hState, h);
  // Without models there is nothing to seed with; both calls are accepted and have no effect.
  M vuoto;
  vuoto.setForcedPrefix(true);
  vuoto.setLanguage("it");
  EXPECT_FALSE(vuoto.detectedLanguage());
}

TEST(GestoreMultilingue, LaPolarizzazioneSceglieUnPercorsoConLogits) {
  Ambiente speculativo("SONETRAKIT_ENABLE_SMART_SPECULATIVE", "no");
  struct Caso {
    const char* nome;
    Opzioni o;
    std::vector<std::string> conBias, senzaBias;
  };
  // b2 gives a token id and no logits to add a bonus to. With a bias it must be passed over for
  // the path listed in the first set, and it is used again once the bias is gone.
  const Caso casi[] = {
      {"argmax e decoder_joint", {.argmax = true, .decoderJoint = true, .joint = false, .encoderFrames = 2},
       {"b1"}, {"b2"}},
      {"argmax e decoder+joint", {.argmax = true, .encoderFrames = 2}, {"dec", "joint"}, {"b2"}},
  };
  for (const auto& caso : casi) {
    SCOPED_TRACE(caso.nome);
    Banco banco(copione({}), caso.o);
    auto m = banco.manager(tokenizzatoreGestore());
    senzaExtra(*m);
    m->vocabularyBias = NemotronVocabularyBias::make({{.text = "ciao"}}, {{0, "\u2581ciao"}}, 4.5f);
    ASSERT_TRUE(m->vocabularyBias);
    m->process(std::vector<float>(kCampioniChunk, 0.0f));
    for (const auto& modello : caso.conBias) EXPECT_GT(banco.chiamate(modello), 0) << modello;
    EXPECT_EQ(banco.chiamate("b2"), 0);
    // The boost beats the blank: "ciao" comes out although the plain argmax is blank.
    ASSERT_FALSE(m->accumulatedTokenIds.empty());
    EXPECT_EQ(m->accumulatedTokenIds[0], 0);
    // The bias is removed on the same manager, so the path is chosen anew and not fixed when the
    // models are attached.
    m->vocabularyBias.reset();
    m->reset();
    const int prima = banco.chiamate(caso.conBias[0]);
    m->process(std::vector<float>(kCampioniChunk, 0.0f));
    EXPECT_EQ(banco.chiamate("b2"), 2);  // blank on both frames
    EXPECT_EQ(banco.chiamate(caso.conBias[0]), prima);
  }
}

TEST(GestoreMultilingue, SenzaArrayDiTokenPreallocatiStessoRisultato) {
  Ambiente speculativo("SONETRAKIT_ENABLE_SMART_SPECULATIVE", "no");
  // The tokens fed are the starting blank and then 1, 2 and 1. The last step feeds 1 and meets the
  // blank that closes frame 1, so a reused input array ends up holding 1.
  const std::map<std::pair<int, int>, int> punti{{{0, 0}, 1}, {{1, 1}, 2}, {{1, 2}, 1}};
  std::vector<std::vector<Emissione>> risultati;
  // An empty value is enough to turn the reused arrays off. The untouched array then still holds
  // its first value, 0.
  for (const char* spento : {static_cast<const char*>(nullptr), ""}) {
    Ambiente prealloc("SONETRAKIT_DISABLE_TOKEN_PREALLOC", spento);
    Banco banco(copione(punti), {.decoderJoint = true, .encoderFrames = 2});
    auto m = banco.manager(tokenizzatoreGestore());
    senzaExtra(*m);
    m->process(std::vector<float>(kCampioniChunk, 0.0f));
    risultati.push_back(emissioni(*m));
    // The reused array holds the last token fed, unless the switch kept it out.
    EXPECT_EQ((*m->tokenInputBuf)[0], spento ? 0 : 1);
    EXPECT_EQ((*m->tokenLenBuf)[0], 1);
  }
  EXPECT_EQ(risultati[0], risultati[1]);
  EXPECT_EQ(risultati[0], oracolo(copione(punti), 2, 4));
}

TEST(GestoreMultilingue, EncoderConStato) {
  Ambiente speculativo("SONETRAKIT_ENABLE_SMART_SPECULATIVE", "no");
  Banco banco(copione(kCopioneGestore), {.decoderJoint = true, .encoderFrames = 3, .encoderStateful = true});
  auto m = banco.manager(tokenizzatoreGestore());
  senzaExtra(*m);
  ASSERT_TRUE(m->encoderState);
  // A stateful encoder keeps its caches inside its own state object. The manager's array must
  // therefore stay the same one, which the pointer comparison below checks.
  const auto canale = m->cacheChannel;
  m->process(std::vector<float>(3 * kCampioniChunk, 0.0f));
  // No prefetch with a stateful encoder: one run per chunk, each on the state.
  EXPECT_EQ(banco.chiamate("enc"), 3);
  EXPECT_FALSE(m->prefetchedEncoded);
  // The bench adds one here per encoder run, so 3 shows that all three chunks ran on the same
  // state. The length cache is 1 + 3 * 3 = 10.
  EXPECT_EQ((*m->encoderState->multiArray("cache_channel"))[0], 3);
  EXPECT_EQ(m->cacheChannel, canale);  // only the length cache comes back
  EXPECT_EQ((*m->cacheLen)[0], 10);
  EXPECT_EQ(emissioni(*m), oracolo(copione(kCopioneGestore), 9, 4));
  m->reset();
  EXPECT_EQ((*m->encoderState->multiArray("cache_channel"))[0], 0);
}

TEST(GestoreMultilingue, AudioDaBufferEAnnullamento) {
  Ambiente speculativo("SONETRAKIT_ENABLE_SMART_SPECULATIVE", "no");
  Banco banco(copione({}), {.decoderJoint = true, .encoderFrames = 1});
  auto m = banco.manager(tokenizzatoreGestore());
  senzaExtra(*m);
  auto diretto = PCMBuffer::make(AudioFormat{}, 1000);
  ASSERT_TRUE(diretto);
  diretto->frameLength = 1000;
  diretto->floatChannelData[0].assign(1000, 0.25f);
  m->appendAudio(*diretto);
  EXPECT_EQ(m->audioBuffer, std::vector<float>(1000, 0.25f));
  EXPECT_EQ(banco.chiamate("enc"), 0);  // appended, not decoded
  // Three chunks' worth of frames at 48 kHz become one chunk at 16 kHz in mono. The resampler may
  // differ by a few samples at the edges, hence the tolerance of 4.
  auto stereo = PCMBuffer::make(*AudioFormat::make(CommonFormat::pcmFormatFloat32, 48000, 2), 3 * kCampioniChunk);
  ASSERT_TRUE(stereo);
  stereo->frameLength = 3 * kCampioniChunk;
  for (auto& canale : stereo->floatChannelData) canale.assign(3 * kCampioniChunk, 0.0f);
  EXPECT_EQ(m->process(*stereo), "");
  // The size still includes the consumed chunk, because only the offset has moved; about 1000
  // samples are pending.
  EXPECT_NEAR(static_cast<double>(m->audioBuffer.size()), 1000.0 + kCampioniChunk, 4.0);
  EXPECT_EQ(banco.chiamate("enc"), 1);

  // A cancel stops the next call once. The new samples are stored before the throw, so a later
  // call with no samples of its own decodes the pending chunk.
  m->cancel();
  EXPECT_THROW(m->process(std::vector<float>(kCampioniChunk, 0.0f)), fondamenta::Annullato);
  EXPECT_EQ(m->audioBufferOffset, static_cast<std::int64_t>(kCampioniChunk));  // the pending chunks stay
  EXPECT_EQ(banco.chiamate("enc"), 1);
  m->process(std::vector<float>{});
  EXPECT_EQ(banco.chiamate("enc"), 2);
  // finish obeys a cancel in the same way, also when less than a whole chunk is pending.
  m->cancel();
  EXPECT_THROW(m->finish(), fondamenta::Annullato);
}

TEST(GestoreMultilingue, FineConIlRecuperoAttivoPubblicaTutto) {
  Ambiente speculativo("SONETRAKIT_ENABLE_SMART_SPECULATIVE", "no");
  Banco banco(copione(kCopioneGestore), {.decoderJoint = true, .encoderFrames = 3});
  auto m = banco.manager(tokenizzatoreGestore());
  m->tuningOverride = M::Tuning{.vadRmsThreshold = 0};  // rescue on, at its default threshold
  std::vector<std::string> parziali;
  m->setPartialTranscriptCallback([&](const std::string& t) { parziali.push_back(t); });
  m->process(std::vector<float>(2 * kCampioniChunk, 0.0f));
  EXPECT_EQ(parziali, (std::vector<std::string>{"ate ciao", "ate ciaote"}));
  // The stream context survives finish, so the chunk sent after it continues at frame 6 of the
  // script and gives "a ciao" as a text of its own.
  EXPECT_EQ(m->finish(), "ate ciaote");  // nothing pending: the same text is not delivered again
  EXPECT_EQ(parziali.size(), 2u);
  EXPECT_FALSE(m->lastDeliveredPartialText);
  m->process(std::vector<float>(kCampioniChunk, 0.0f));
  // Makes the last delivered text differ from the current one. finish compares the two and would
  // otherwise have nothing new to deliver.
  m->lastDeliveredPartialText = "altro";
  const auto prima = parziali.size();
  EXPECT_EQ(m->finish(), "a ciao");
  ASSERT_EQ(parziali.size(), prima + 1);  // the forced delivery of finish
  EXPECT_EQ(parziali.back(), "a ciao");
  // The chunk count runs on across finish: two chunks before it and one after.
  EXPECT_EQ(m->lastDecodeStats().processedChunks, 3);
}

TEST(GestoreMultilingue, UsciteSuArrayPreallocati) {
  Ambiente speculativo("SONETRAKIT_ENABLE_SMART_SPECULATIVE", "no");
  // Declared logits have a fixed shape, so the model that yields them gets an array made in
  // advance: the fused model in the first case, the bare joint in the second.
  for (const auto& o : {Opzioni{.decoderJoint = true, .encoderFrames = 3, .logitsDichiarati = true},
                        Opzioni{.encoderFrames = 3, .logitsDichiarati = true}}) {
    Banco banco(copione(kCopioneGestore), o);
    auto m = banco.manager(tokenizzatoreGestore());
    senzaExtra(*m);
    const auto& opzioni = o.decoderJoint ? m->decoderJointPredictionOptions : m->jointPredictionOptions;
    ASSERT_TRUE(opzioni);
    const auto backing = opzioni->outputBackings.at("logits");
    EXPECT_FALSE(m->decoderPredictionOptions);  // the prediction network's outputs are free-shaped or state
    m->process(std::vector<float>(3 * kCampioniChunk, 0.0f));
    EXPECT_EQ(emissioni(*m), oracolo(copione(kCopioneGestore), 9, 4));
    // Every step writes its scores into this one array, so they have to be read before the next
    // step. The match with the oracle shows that no scores from an earlier step are used.
    EXPECT_EQ(opzioni->outputBackings.at("logits"), backing);  // one array for the whole stream
  }
}
