/*
 * Tests greedy decoding that looks ahead over windows of frames, by comparing it with a plain
 * frame-by-frame oracle. A script gives the scores for each pair of frame and tokens emitted so
 * far, and a bench turns it into models whose calls are counted. The decoder and the batched joint
 * score a whole window for the current state; the first non-blank row ends it, a single-frame
 * model drains the rest of that frame, and the next window starts one frame later. Expected
 * emissions are written as token then frame, while script keys are frame then emitted count.
 */
#include <gtest/gtest.h>

#include <random>

#include "Sonetrakit/Multilingual/StreamingNemotronMultilingualAsrManager.hpp"
#include "Trasduttore.hpp"

using namespace sonetrakit;
using namespace trasduttore;
namespace ml = piattaforma::mlcore;

TEST(Finestre, UgualeAlGreedyFramePerFrame) {
  // Small integer logits make ties frequent: every layout must agree with the oracle.
  std::mt19937 gen(11);
  struct Disposizione {
    const char* nome;
    Opzioni o;
  };
  const Disposizione disposizioni[] = {
      {"B3+B1", {.noEncProj = true}},
      {"B2", {.argmax = true}},
      {"B1", {.decoderJoint = true}},
      {"decoder+joint", {}},
      {"K=3", {.k = 3, .noEncProj = true}},
      {"K=1", {.k = 1}},
      {"float16", {.noEncProj = true, .logitsType = ml::DataType::Float16}},
  };
  for (const auto& d : disposizioni)
    for (int prova = 0; prova < 12; ++prova) {
      const auto seme = gen();
      // The scores depend only on the seed, the frame and the emitted count, so the manager and
      // the oracle read the same values however often, and in whatever order, each point is asked
      // for. A generator shared between calls would break that.
      Punteggi p = [seme](int frame, int emessi) {
        std::mt19937 g(seme ^ static_cast<unsigned>(frame * 7919 + emessi * 104729));
        std::vector<float> l(5);
        for (auto& x : l) x = static_cast<float>(g() % 4);
        // Raw scores are 0 to 3, so blank lands on 1.5, 2.5, 3.5 or 4.5. It therefore never ties
        // with a token, and ties arise among tokens only.
        l[4] += 1.5f;  // mostly blank, as speech is
        // Above 30 emitted tokens blank scores 9 against at most 3, which puts an end to the
        // emissions.
        if (emessi > 30) l[4] = 9;
        return l;
      };
      // Gives 0 to 20 frames, so empty input and partly filled last windows are covered too.
      const int frames = static_cast<int>(gen() % 21);
      Banco banco(p, d.o);
      auto m = banco.manager();
      SCOPED_TRACE(std::string(d.nome) + " frames " + std::to_string(frames));
      EXPECT_EQ(banco.decodifica(*m, frames), oracolo(p, frames, 4));
      EXPECT_EQ(m->specWindowsTotal, m->specWindowsAllBlank + m->specWindowsHitNonBlank);
    }
}

TEST(Finestre, ConteggioDiChiamateEStatistiche) {
  Banco banco(copione({{{11, 0}, 2}}), {.noEncProj = true});
  auto m = banco.manager();
  EXPECT_EQ(banco.decodifica(*m, 20), (std::vector<Emissione>{{2, 11}}));
  // Windows are [0,7], [8,15] with its hit at 11, and [12,19]: one decoder run and one batched
  // joint run each. The window already supplies token 2, so the single b3 call only finds the
  // blank that closes frame 11.
  EXPECT_EQ(banco.chiamate("dec"), 3);
  EXPECT_EQ(banco.chiamate("batch"), 3);
  EXPECT_EQ(banco.chiamate("b3"), 1);
  EXPECT_EQ(m->specWindowsTotal, 3);
  EXPECT_EQ(m->specWindowsAllBlank, 2);
  EXPECT_EQ(m->specWindowsHitNonBlank, 1);
  EXPECT_EQ(m->lastToken, 2);
  EXPECT_EQ((*m->hState)[0], 1);
}

TEST(Finestre, SenzaVoceENessunFrame) {
  Banco banco(copione({}));
  auto m = banco.manager();
  EXPECT_TRUE(banco.decodifica(*m, 20).empty());
  EXPECT_EQ(m->specWindowsAllBlank, 3);
  EXPECT_EQ(banco.chiamate("dec"), 3);
  // With no frames not even the decoder runs, so the counts below stay as they were.
  banco.decodifica(*m, 0);
  EXPECT_EQ(banco.chiamate("dec"), 3);
  EXPECT_EQ(banco.chiamate("batch"), 3);
  EXPECT_EQ(m->specWindowsTotal, 3);
  // Three frames in a window of eight: the rows after them are zero.
  banco.decodifica(*m, 3);
  ASSERT_TRUE(m->encProjBatchReusable);
  for (std::int64_t i = 3; i < 8; ++i) EXPECT_EQ(m->encProjBatchReusable->get({0, i, 0}), 0);
  EXPECT_EQ(m->encProjBatchReusable->get({0, 2, 0}), 2);
}

TEST(Finestre, ColpoInUltimaRigaEUltimoFrame) {
  // Hits on the last row of a window, on the first row of the next and on the very last frame are
  // the places where an error of one in the restart would lose or repeat a frame.
  Banco banco(copione({{{7, 0}, 1}, {{8, 1}, 3}, {{19, 2}, 0}}));
  auto m = banco.manager();
  EXPECT_EQ(banco.decodifica(*m, 20), (std::vector<Emissione>{{1, 7}, {3, 8}, {0, 19}}));
  // Windows: [0,7] hit at 7; [8,15] hit at 8; [9,16] none; [17,19] hit at 19.
  EXPECT_EQ(banco.chiamate("batch"), 4);
}

TEST(Finestre, ParitaAllIdPiuBasso) {
  // Blank (4) and token 2 equal: 2 wins. With blank 0 and token 3 equal: blank wins.
  Banco alto([](int f, int e) {
    return f == 1 && e == 0 ? std::vector<float>{0, 0, 1, 0, 1} : std::vector<float>{0, 0, 0, 0, 1};
  });
  auto m = alto.manager();
  EXPECT_EQ(alto.decodifica(*m, 3), (std::vector<Emissione>{{2, 1}}));
  Banco basso([](int, int) { return std::vector<float>{1, 0, 0, 1, 0}; }, {.blank = 0});
  auto m2 = basso.manager();
  EXPECT_TRUE(basso.decodifica(*m2, 3).empty());
}

TEST(Finestre, FinestraDalVincoloDelModello) {
  struct Caso {
    std::int64_t k;
    std::int64_t atteso;
  };
  for (const auto& c : {Caso{4, 4}, Caso{0, 8}}) {
    Banco banco(copione({}), {.k = c.k});
    auto m = banco.manager();
    EXPECT_EQ(m->jointNoEncProjBatchedK, c.atteso);
    banco.decodifica(*m, 10);
    // Ten frames need three windows of 4 (4 + 4 + 2) or two of 8. A size of 0 from the model means
    // the default of 8.
    EXPECT_EQ(banco.chiamate("batch"), c.atteso == 4 ? 3 : 2);
  }
}

TEST(Finestre, DieciTokenPerFrameAlMassimo) {
  std::map<std::pair<int, int>, int> punti;
  for (int e = 0; e < 12; ++e) punti[{0, e}] = 1;
  // Frame 1 is scripted for exactly 10 emitted tokens, so its token appears only if the cap
  // stopped frame 0 there.
  punti[{1, 10}] = 3;
  Banco banco(copione(punti), {.noEncProj = true});
  auto m = banco.manager();
  const auto r = banco.decodifica(*m, 2);
  ASSERT_EQ(r.size(), 11u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(r[static_cast<std::size_t>(i)], (Emissione{1, 0}));
  EXPECT_EQ(r[10], (Emissione{3, 1}));  // no eleventh token at frame 0: the next frame goes on
  // At frame 0 the window gives the first token and nine drain steps give the others, with no
  // further call once the cap is reached. At frame 1 one drain step finds the blank.
  EXPECT_EQ(banco.chiamate("b3"), 9 + 1);
}

TEST(Finestre, Float16UgualeAFloat32) {
  Punteggi p = [](int frame, int emessi) {
    // Of these scores only 0.6 is not exact in half precision. It becomes about 0.6001, still
    // between 0.5 and 1, so the order of the scores does not change.
    return std::vector<float>{0.5f, 0.25f + 0.125f * static_cast<float>(frame % 3), 0.375f,
                              static_cast<float>(emessi % 2), 0.6f};
  };
  Banco b32(p), b16(p, {.logitsType = ml::DataType::Float16});
  auto m32 = b32.manager();
  auto m16 = b16.manager();
  EXPECT_EQ(b32.decodifica(*m32, 12), b16.decodifica(*m16, 12, ml::DataType::Float16));
  EXPECT_EQ(b16.decodifica(*m16, 12, ml::DataType::Float16), oracolo(p, 12, 4));
}

TEST(Finestre, TagDiLinguaETempi) {
  auto tok = std::make_shared<const NemotronMultilingualTokenizer>(
      std::make_shared<const Tokenizer>(std::map<std::string, std::string>{
          {"0", "<it>"}, {"1", "\u2581ciao"}, {"2", "<fr>"}}),
      std::set<std::int64_t>{0, 2});
  Banco banco(copione({{{1, 0}, 0}, {{1, 1}, 1}, {{3, 2}, 2}, {{4, 3}, 3}}));
  auto m = banco.manager(tok);
  m->absoluteFrameBase = 10;
  banco.decodifica(*m, 6);
  EXPECT_EQ(m->accumulatedTokenIds, (std::vector<std::int64_t>{0, 1, 2, 3}));
  // The first tag fixes the language; the later "<fr>" does not replace it. Tags are kept among
  // the ids but get no timing, hence four ids and two timings.
  EXPECT_EQ(m->firstDetectedLanguage, "it");
  ASSERT_EQ(m->accumulatedTokenTimings.size(), 2u);
  EXPECT_EQ(m->accumulatedTokenTimings[0].token, "\u2581ciao");
  // The base of 10 plus frame 1 of this call gives stream frame 11, which starts at 0.88 s and
  // lasts 0.08 s.
  EXPECT_DOUBLE_EQ(m->accumulatedTokenTimings[0].startTime, 11 * 0.08);
  EXPECT_DOUBLE_EQ(m->accumulatedTokenTimings[0].endTime, 11 * 0.08 + 0.08);
  EXPECT_EQ(m->accumulatedTokenTimings[0].confidence, 1.0f);
  EXPECT_EQ(m->accumulatedTokenTimings[1].token, "");  // unknown to the tokenizer
  EXPECT_EQ(m->lastToken, 3);
}

TEST(Finestre, SceltaDellaDisposizioneNelDrain) {
  struct Caso {
    const char* nome;
    Opzioni o;
    bool bias;
    const char* usato;
  };
  // Applying a bias needs logits, and B2 returns only a token id. With a bias B1 therefore goes
  // before B2, but where no model offers logits the bias is left out and B2 still decodes.
  const Caso casi[] = {
      {"solo B3", {.noEncProj = true, .argmax = true, .decoderJoint = true}, false, "b3"},
      {"B1 con bias", {.argmax = true, .decoderJoint = true}, true, "b1"},
      {"B2 senza bias", {.argmax = true, .decoderJoint = true}, false, "b2"},
      {"B2 se il bias non si applica", {.argmax = true, .joint = false}, true, "b2"},
      {"decoder+joint", {}, false, "joint"},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    Banco banco(copione({{{2, 0}, 1}}), c.o);
    auto tok = std::make_shared<const NemotronMultilingualTokenizer>(
        std::make_shared<const Tokenizer>(std::map<std::string, std::string>{{"3", "\u2581xyz"}}),
        std::set<std::int64_t>{});
    auto m = banco.manager(tok);
    // A bias whose terms no token spells: it changes no choice, only the layout.
    if (c.bias) m->vocabularyBias = NemotronVocabularyBias::make({{.text = "qqqq"}}, {{3, "\u2581xyz"}}, 4.5f);
    EXPECT_EQ(banco.decodifica(*m, 4), (std::vector<Emissione>{{1, 2}}));
    // The hit at frame 2 needs a single drain step, so exactly one of these models is called,
    // once.
    for (const char* altro : {"b3", "b2", "b1", "joint"})
      EXPECT_EQ(banco.chiamate(altro), std::string(altro) == c.usato ? 1 : 0) << altro;
  }
}

TEST(Finestre, Errori) {
  struct Caso {
    const char* nome;
    Opzioni o;
    std::string testo;
  };
  // The "Drain" rows get past the window and fail while closing the frame of the hit. The two
  // "Speculative" rows fail in the window itself, before a hit is known.
  const Caso casi[] = {
      {"senza joint", {.joint = false}, "No decode path: need a fused decoder_joint (B1/B3/B2) or bare decoder+joint"},
      {"B2 senza token_id", {.argmax = true, .senza = {{"b2", "token_id"}}}, "Drain B2 failed"},
      {"B3 senza h_out", {.noEncProj = true, .senza = {{"b3", "h_out"}}}, "Drain B3+B1 failed"},
      {"B1 senza logits", {.decoderJoint = true, .senza = {{"b1", "logits"}}}, "Drain B1 failed"},
      {"joint senza logits", {.senza = {{"joint", "logits"}}}, "Drain joint failed"},
      {"decoder senza c_out", {.senza = {{"dec", "c_out"}}}, "Speculative decoder failed"},
      {"batch senza logits", {.senza = {{"batch", "logits"}}}, "Speculative joint_noencproj_batched failed"},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    Banco banco(copione({{{1, 0}, 2}}), c.o);
    auto m = banco.manager();
    try {
      banco.decodifica(*m, 3);
      ADD_FAILURE() << "no error";
    } catch (const ASRError& e) {
      EXPECT_EQ(e.kind(), ASRError::Kind::processingFailed);
      EXPECT_NE(std::string(e.what()).find(c.testo), std::string::npos) << e.what();
    }
  }
}

TEST(Finestre, BiasSollevaUnTokenSopraIlBlank) {
  auto tok = std::make_shared<const NemotronMultilingualTokenizer>(
      std::make_shared<const Tokenizer>(std::map<std::string, std::string>{
          {"0", "\u2581ab"}, {"1", "c"}, {"2", "\u2581zz"}, {"3", "\u2581qq"}}),
      std::set<std::int64_t>{});
  // Blank leads at every point; the bias (4.5) lifts "▁ab" and then "c" (whose
  // raw logit beats "▁ab"'s: equal boosted scores keep the earlier candidate).
  Banco banco([](int, int) { return std::vector<float>{0, 0.5f, 1, 0, 2}; }, {.decoderJoint = true});
  // setVocabulary is called on a manager that already has its tokenizer, whose pieces the terms
  // are matched against.
  auto m = banco.manager(tok);
  m->setVocabulary({{.text = "abc"}, {.text = "xy"}});
  ASSERT_TRUE(m->vocabularyBias);
  // "▁ab" gets 0 + 4.5 against blank's 2. With the tail at "▁ab", "c" gets 0.5 + 4.5 = 5 and beats
  // the 4.5 of a new "▁ab". The scores are the same at every point, so emission goes on after
  // these two and only the minimum length is checked.
  const auto r = banco.decodifica(*m, 1);
  ASSERT_GE(r.size(), 2u);
  EXPECT_EQ(r[0], (Emissione{0, 0}));
  EXPECT_EQ(r[1], (Emissione{1, 0}));
  EXPECT_EQ(m->biasFlipLine(4, 0, 2.0f, 0.0f), "bias-flip: '<blank>'(2.0) -> '\u2581ab'(0.0)");
  EXPECT_EQ(m->biasFlipLine(2, 9, 12.5f, -3.0f), "bias-flip: '\u2581zz'(12.5) -> '?'(-3.0)");
}
