// The long-audio runner through the manager: minutes of planted audio come
// back once, in order, on one worker or four; a failing window fails the run;
// an empty first decode of speech is recovered.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <numeric>
#include <set>
#include <stdexcept>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Fondamenta/Registro.hpp"
#include "Sonetrakit/Tdt/ChunkProcessor.hpp"
#include "Sonetrakit/Tdt/Pianta.hpp"

namespace sonetrakit {
namespace {

Vocabulary vocabolario() {
  Vocabulary v{{0, "<unk>"}};
  for (int i = 10; i < 90; i += 2) {
    v[i] = "\u2581w" + std::to_string(i);
    v[i + 1] = "x" + std::to_string(i + 1);
  }
  return v;
}

// Reads the symbols back from the window's own frames: the model stand-in.
struct Lettore {
  std::atomic<int> chiamate{0};
  std::mutex m;
  std::set<int> finestreVuote;  // global first frames whose plain decode gives nothing
  std::optional<int> fallisceDa;  // a window starting at this global frame fails
  std::vector<std::string> politiche;
  // Tokens in the last quarter of a decode that stops short of the audio's
  // end (frames of the whole audio) are lost.
  std::optional<int> perdeLaCodaPrimaDi;

  AsrManager::WindowResult operator()(const AsrManager::WindowRequest& r, const AsrManager::WindowLengths& l,
                                      InferenceLengthPolicy policy, TdtDecoderState&) {
    ++chiamate;
    {
      std::lock_guard g(m);
      politiche.push_back(policy.description());
    }
    if (fallisceDa && r.globalFrameOffset == *fallisceDa) throw std::runtime_error("modello guasto");
    TdtHypothesis h;
    if (finestreVuote.count(r.globalFrameOffset) && !policy.contains(InferenceLengthPolicy::preprocessorFull))
      return {h, l.decodableFrames};
    const int daFrame = r.startFrameOverride.value_or(r.contextFrameAdjustment);
    const bool corta = perdeLaCodaPrimaDi && r.globalFrameOffset + l.decodableFrames + 5 < *perdeLaCodaPrimaDi;
    const int taglio = corta ? daFrame + (l.decodableFrames - daFrame) * 3 / 4 : l.decodableFrames;
    for (int f = daFrame; f < taglio; ++f) {
      const float v = r.samples[static_cast<std::size_t>(f) * kPiantaFrame];
      if (v == 0) continue;
      const int globale = r.globalFrameOffset + f;
      const int id = static_cast<int>(std::lround(v * 1000));
      if (r.keepFromGlobalFrame && globale < *r.keepFromGlobalFrame) {
        h.suppressedTokens.push_back(id);
        h.suppressedTimestamps.push_back(globale);
        continue;
      }
      h.ySequence.push_back(id);
      h.timestamps.push_back(globale);
      h.tokenConfidences.push_back(0.9f);
      h.tokenDurations.push_back(1);
    }
    return {h, l.decodableFrames};
  }
};

class Processore : public ::testing::Test {
 protected:
  void SetUp() override { precedente = fondamenta::installaDestinazioneRegistro(registro); }
  void TearDown() override { fondamenta::installaDestinazioneRegistro(precedente); }
  AsrManager gestore(std::optional<AsrModelVersion> versione, int lavoratori) {
    AsrManager m;
    m.vocabulary = vocabolario();
    m.version = versione;
    m.config.parallelChunkConcurrency = lavoratori;
    m.windowInference = [this](const auto& r, const auto& l, auto p, auto& s) { return lettore(r, l, p, s); };
    return m;
  }
  Lettore lettore;
  std::shared_ptr<fondamenta::MemoriaRegistro> registro = std::make_shared<fondamenta::MemoriaRegistro>();
  std::shared_ptr<fondamenta::DestinazioneRegistro> precedente;
};

// Three minutes with a word every 7 frames and pauses every 30 s: every token
// once, in order, on its frame; four workers give what one gives.
TEST_F(Processore, MinutiDiAudioTornanoUnaVoltaInOrdine) {
  const int frames = 180 * 1000 / 80;
  const auto p = pianta(frames, 7, [](int f) { return f % 375 > 340; });
  ChunkProcessor c;
  c.sampleSource = std::make_shared<ArrayAudioSampleSource>(p.audio);
  c.totalSamples = static_cast<ChunkProcessor::Samples>(p.audio.size());
  for (auto versione : {AsrModelVersion::v3, AsrModelVersion::tdtJa}) {
    const auto piano = c.planWindows(false, versione, 0);
    const auto n = piano.windows.size();
    const auto nonUltime = std::count_if(piano.windows.begin(), piano.windows.end(),
                                         [](const auto& w) { return !w.isLastChunk; });
    std::vector<std::vector<std::pair<int, int>>> esiti;
    for (int lavoratori : {1, 4}) {
      SCOPED_TRACE(std::to_string(lavoratori) + " workers, " + caseName(versione));
      auto m = gestore(versione, lavoratori);
      std::vector<int> finestre;
      std::mutex mf;
      m.windowHandler = [&](const AsrManager::WindowProgress& w) {
        std::lock_guard g(mf);
        finestre.push_back(w.index);
        EXPECT_EQ(w.count, static_cast<int>(n));
      };
      std::vector<double> progressi;
      m.progressStream = [&](double x) { progressi.push_back(x); };
      TdtDecoderState s;
      const auto r = m.transcribeWithState(p.audio, s, std::nullopt);
      esiti.push_back(letti(r));
      EXPECT_EQ(esiti.back(), p.attesi);
      EXPECT_EQ(r.duration, 180.0);
      EXPECT_NEAR(r.confidence, 0.9f, 1e-5);
      std::sort(finestre.begin(), finestre.end());
      EXPECT_EQ(finestre, [&] {
        std::vector<int> v(n);
        std::iota(v.begin(), v.end(), 0);
        return v;
      }());
      EXPECT_TRUE(std::is_sorted(progressi.begin(), progressi.end()));
      EXPECT_EQ(progressi.size(), static_cast<std::size_t>(nonUltime));
    }
    EXPECT_EQ(esiti[0], esiti[1]);
  }
  EXPECT_TRUE(registro->contiene("ChunkProcessor using worker pool of size 4"));
}

// Windows that carry a frame of mel context before their start (the fixed
// grid of the older models, and no model at all): every token on its own
// frame, the one on the audio's very last frame included.
TEST_F(Processore, FinestreConContestoMelTornanoSulLoroFrame) {
  // About 80 s; the last word's second piece lies on the last frame.
  const int frames = 1000 + 5 - 1000 % 7;
  const auto p = pianta(frames, 7);
  ASSERT_EQ(p.attesi.back().second, frames - 1);
  for (auto versione : {std::optional{AsrModelVersion::v2}, std::optional<AsrModelVersion>{}}) {
    for (int lavoratori : {1, 4}) {
      SCOPED_TRACE(std::to_string(lavoratori) + " workers, " + (versione ? caseName(*versione) : "none"));
      auto m = gestore(versione, lavoratori);
      ASSERT_TRUE(m.usesMelChunkContext());
      TdtDecoderState s;
      EXPECT_EQ(letti(m.transcribeWithState(p.audio, s, std::nullopt)), p.attesi);
    }
  }
}

TEST_F(Processore, UnaFinestraGuastaFermaLaCorsaESenzaRisultatoParziale) {
  const auto p = pianta(60 * 1000 / 80, 7);
  for (int lavoratori : {1, 4}) {
    SCOPED_TRACE(lavoratori);
    auto m = gestore(AsrModelVersion::v2, lavoratori);
    // The second window of the fixed grid starts at 206080, its mel context a frame earlier.
    lettore.fallisceDa = 206080 / kPiantaFrame - 1;
    TdtDecoderState s;
    try {
      m.transcribeWithState(p.audio, s, std::nullopt);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "modello guasto");
    }
  }
}

// A v3 window with speech whose plain decode is empty is decoded again under
// the recovery ladder; the first policy that yields confident tokens is kept.
TEST_F(Processore, FinestraVuotaRecuperataConLaScalaDiPolitiche) {
  const auto p = pianta(40 * 1000 / 80, 7);
  auto m = gestore(AsrModelVersion::v3, 1);
  m.config.seamGapRepair = false;
  TdtDecoderState s;
  const auto piena = letti(m.transcribeWithState(p.audio, s, std::nullopt));
  ASSERT_EQ(piena, p.attesi);
  lettore.politiche.clear();
  // The second window (which starts on a quiet frame near 12.96 s) decodes to nothing at first.
  ChunkProcessor c;
  c.sampleSource = std::make_shared<ArrayAudioSampleSource>(p.audio);
  c.totalSamples = static_cast<ChunkProcessor::Samples>(p.audio.size());
  const auto piano = c.planWindows(false, AsrModelVersion::v3, 0);
  ASSERT_GE(piano.windows.size(), 2u);
  lettore.finestreVuote.insert(static_cast<int>(piano.windows[1].start / kPiantaFrame));
  EXPECT_EQ(letti(m.transcribeWithState(p.audio, s, std::nullopt)), p.attesi);
  // actual, encoderFull (empty), preprocessorFull (accepted) for the second window.
  EXPECT_EQ(std::count(lettore.politiche.begin(), lettore.politiche.end(), "encoderFull"), 1);
  EXPECT_EQ(std::count(lettore.politiche.begin(), lettore.politiche.end(), "preprocessorFull"), 1);
  EXPECT_TRUE(registro->contiene("length policy (#909)"));
  // Without the ladder the window's words would be lost outside the overlap.
  lettore.finestreVuote.clear();
}

// The retries start from the state's hidden and cell contents alone: the token
// and the frame jump it carried belong to the decode that came back empty.
TEST_F(Processore, IlRecuperoRiparteSenzaUltimoTokenNeSaltoDiFrame) {
  AsrManager m;
  m.version = AsrModelVersion::v3;
  std::vector<std::pair<std::optional<int>, std::optional<int>>> visti;
  m.windowInference = [&](const AsrManager::WindowRequest&, const AsrManager::WindowLengths& l, InferenceLengthPolicy,
                          TdtDecoderState& s) {
    visti.emplace_back(s.lastToken, s.timeJump);
    TdtHypothesis h;
    if (visti.size() > 1) h = TdtHypothesis{{10, 11}, {1, 2}, {1, 1}, {0.9f, 0.9f}, {}, {}, s};
    return AsrManager::WindowResult{h, l.decodableFrames};
  };
  TdtDecoderState s;
  s.lastToken = 7;
  s.timeJump = 3;
  const auto r = m.transcribeWithState(std::vector<float>(48000, 0.1f), s, std::nullopt);
  EXPECT_EQ(r.tokenTimings->size(), 2u);
  using V = std::pair<std::optional<int>, std::optional<int>>;
  EXPECT_EQ(visti, (std::vector<V>{{7, 3}, {std::nullopt, std::nullopt}}));
}

// Cancelling the calling task ends a long run within one window: the window
// under way sees the cancellation on its own thread, no later window starts,
// and the run ends with the cancellation error. The dual-decode driver stops
// before its first probe.
TEST_F(Processore, AnnullareIlCompitoFermaLaCorsaEntroUnaFinestra) {
  const auto p = pianta(180 * 1000 / 80, 7);
  struct Caso {
    int lavoratori;
    bool doppia;
  };
  for (const auto& c : {Caso{1, false}, Caso{3, false}, Caso{1, true}}) {
    SCOPED_TRACE(std::to_string(c.lavoratori) + (c.doppia ? " dual" : ""));
    auto m = gestore(AsrModelVersion::v3, c.lavoratori);
    m.config.dualDecodeArbitration = c.doppia;
    std::shared_ptr<fondamenta::StatoCompito> chiamante;
    std::atomic<int> decodifiche{0};
    std::atomic<bool> vistoSulFilo{false};
    m.windowInference = [&, stadio = m.windowInference](const auto& r, const auto& l, auto politica, auto& s) {
      if (decodifiche++ == 0) {
        chiamante->annulla();
        vistoSulFilo = fondamenta::annullato();
      }
      return stadio(r, l, politica, s);
    };
    fondamenta::prova::Ambiente amb;
    TdtDecoderState s;
    auto compito = fondamenta::avvia(fondamenta::principale(), [&]() -> fondamenta::Compito<> {
      chiamante = fondamenta::compitoCorrente();
      m.transcribeWithState(p.audio, s, std::nullopt);
      co_return;
    });
    EXPECT_THROW(amb.completa(compito), fondamenta::Annullato);
    EXPECT_TRUE(vistoSulFilo);
    // Only the windows already handed out when the first one started.
    EXPECT_LE(decodifiche, c.lavoratori);
  }
}

// Windows that lose the words near their end leave holes at the seams; the
// repair decodes excerpts around each hole on the pool and splices the words in.
TEST_F(Processore, LeParolePerseAlleCuciture) {
  // Dense speech: a word of two pieces every 4 frames.
  const auto p = pianta(60 * 1000 / 80, 4);
  lettore.perdeLaCodaPrimaDi = 60 * 1000 / 80;
  for (int lavoratori : {1, 4}) {
    SCOPED_TRACE(lavoratori);
    auto m = gestore(AsrModelVersion::v3, lavoratori);
    m.config.seamGapRepair = false;
    TdtDecoderState s;
    const auto senza = letti(m.transcribeWithState(p.audio, s, std::nullopt));
    EXPECT_LT(senza.size(), p.attesi.size());
    m.config.seamGapRepair = true;
    EXPECT_EQ(letti(m.transcribeWithState(p.audio, s, std::nullopt)), p.attesi);
  }
  EXPECT_TRUE(registro->contiene("Seam-gap repair: recovered "));
}

// The three plans compared on the first seams: planted speech without pauses
// gives plans that agree, so the default plan is kept and every word comes
// back once; the run is sequential on the calling manager.
TEST_F(Processore, DoppiaDecodificaTieneIlPianoPredefinito) {
  const auto p = pianta(70 * 1000 / 80, 7);
  auto m = gestore(AsrModelVersion::v3, 4);
  m.config.dualDecodeArbitration = true;
  std::vector<int> finestre;
  m.windowHandler = [&](const AsrManager::WindowProgress& w) { finestre.push_back(w.index); };
  std::vector<double> progressi;
  m.progressStream = [&](double x) { progressi.push_back(x); };
  TdtDecoderState s;
  EXPECT_EQ(letti(m.transcribeWithState(p.audio, s, std::nullopt)), p.attesi);
  std::string riga;
  for (const auto& l : registro->righe())
    if (l.messaggio.starts_with("[dual-decode probe]")) riga = l.messaggio;
  EXPECT_TRUE(riga.ends_with(" -> A")) << riga;
  EXPECT_NE(riga.find("C-agree="), std::string::npos);
  // Reports in window order; progress capped at 1.
  EXPECT_TRUE(std::is_sorted(finestre.begin(), finestre.end()));
  EXPECT_EQ(finestre.front(), 0);
  EXPECT_TRUE(std::is_sorted(progressi.begin(), progressi.end()));
  EXPECT_LE(progressi.back(), 1.0);
  // Audio no longer than one stride: no probes, every measure at its neutral value.
  registro->svuota();
  const auto corto = pianta(200000 / kPiantaFrame, 7);
  finestre.clear();
  ChunkProcessor c;
  c.sampleSource = std::make_shared<ArrayAudioSampleSource>(corto.audio);
  c.totalSamples = static_cast<ChunkProcessor::Samples>(corto.audio.size());
  EXPECT_EQ(letti(c.process(m, std::chrono::steady_clock::now(), {}, std::nullopt)), corto.attesi);
  EXPECT_EQ(finestre, std::vector<int>{0});
  EXPECT_TRUE(registro->contiene(
      "[dual-decode probe] A=(n=0, conf=-inf) B=(n=0, conf=-inf) C=(n=0, conf=-inf) B/A=1.0 C/A=1.0 C-agree=1.0 -> A"));
}

TEST(DoppiaDecodifica, SceltaDelPiano) {
  struct Caso {
    const char* nome;
    int cA, cB, cC;
    float sA, sB, sC;
    int corrisposti;
    char scelta;
  };
  // Exactly representable sums: conf = sum / count.
  for (const auto& c : std::vector<Caso>{
           {"B a 0.6 piu' sicuro", 10, 6, 10, 5.0f, 3.0f + 0.006f * 6 + 0.001f, 5.0f, 10, 'B'},
           {"B a 0.9 piu' sicuro", 10, 9, 10, 5.0f, 4.5f + 0.009f * 2 + 0.001f, 5.0f, 10, 'B'},
           {"B con la stessa confidenza", 10, 6, 10, 5.0f, 3.0f, 5.0f, 10, 'A'},
           {"B sopra 0.9", 10, 10, 10, 5.0f, 6.0f, 5.0f, 10, 'A'},
           {"C a 1.15, accordo 0.75", 20, 20, 23, 10.0f, 10.0f, 11.5f, 15, 'C'},
           {"C con accordo basso", 20, 20, 23, 10.0f, 10.0f, 11.5f, 14, 'A'},
           {"C e B insieme: C", 20, 12, 23, 10.0f, 7.0f, 11.5f, 20, 'C'},
           {"B senza token", 10, 0, 10, 5.0f, 0.0f, 5.0f, 10, 'A'},
       }) {
    SCOPED_TRACE(c.nome);
    const auto m = ChunkProcessor::arbitrate(c.cA, c.cB, c.cC, c.sA, c.sB, c.sC, c.corrisposti);
    EXPECT_EQ(m.choice, c.scelta) << m.line();
  }
  EXPECT_EQ(ChunkProcessor::arbitrate(8, 0, 8, 7.0f, 0, 7.0f, 8).line(),
            "[dual-decode probe] A=(n=8, conf=0.875) B=(n=0, conf=-inf) C=(n=8, conf=0.875) B/A=0.0 C/A=1.0 "
            "C-agree=1.0 -> A");
}

// What one window task hands the manager: offsets from the warm-up prefix
// and the mel context, and the checks on what comes back.
TEST(FinestraPianificata, RichiestaERisultato) {
  AsrManager m;
  m.version = AsrModelVersion::v3;
  std::vector<AsrManager::WindowRequest> viste;
  TdtHypothesis risposta;
  m.windowInference = [&](const AsrManager::WindowRequest& r, const AsrManager::WindowLengths&, InferenceLengthPolicy,
                          TdtDecoderState&) {
    viste.push_back(r);
    return AsrManager::WindowResult{risposta, 188};
  };
  using PW = ChunkProcessor::PlannedWindow;
  struct Caso {
    PW finestra;
    int campioni, offset, contesto, frame;
    std::optional<int> soppressione, inizio;
  };
  for (const auto& c : std::vector<Caso>{
           {PW{3, 640000, 8960, 0, 879360, 879360, false}, 239360, 493, 0, 187, 500, 0},
           // The mel context is the window's frame 0: its own audio starts at frame 1.
           {PW{1, 206080, 0, 1280, 444160, 444160, false}, 238080 + 1280, 160, 1, 187, std::nullopt, std::nullopt},
       }) {
    viste.clear();
    ChunkProcessor::decodePlannedWindow(2, std::vector<float>(static_cast<std::size_t>(c.campioni), 0.0f), c.finestra,
                                        m, 240000, std::nullopt, 2);
    ASSERT_EQ(viste.size(), 1u);
    EXPECT_EQ(viste[0].samples.size(), 240000u);
    EXPECT_EQ(viste[0].actualLength, c.campioni);
    EXPECT_EQ(viste[0].globalFrameOffset, c.offset);
    EXPECT_EQ(viste[0].contextFrameAdjustment, c.contesto);
    EXPECT_EQ(viste[0].actualFrames, c.frame);
    EXPECT_EQ(viste[0].keepFromGlobalFrame, c.soppressione);
    EXPECT_EQ(viste[0].startFrameOverride, c.inizio);
  }
  viste.clear();
  EXPECT_TRUE(ChunkProcessor::decodePlannedWindow(2, {}, PW{}, m, 240000, std::nullopt, 1).tokens.empty());
  EXPECT_TRUE(viste.empty());
  // Durations of another length become zeros; misaligned lists are an error.
  risposta.ySequence = {5, 6};
  risposta.timestamps = {1, 2};
  risposta.tokenConfidences = {0.9f, 0.8f};
  const auto r = ChunkProcessor::decodePlannedWindow(2, std::vector<float>(1000, 0.0f), PW{}, m, 240000, std::nullopt, 1);
  EXPECT_EQ(ChunkProcessor::durations(r.tokens), (std::vector<int>{0, 0}));
  EXPECT_EQ(r.workerIndex, 1);
  risposta.timestamps = {1};
  try {
    ChunkProcessor::decodePlannedWindow(2, std::vector<float>(1000, 0.0f), PW{}, m, 240000, std::nullopt, 1);
    ADD_FAILURE();
  } catch (const ASRError& e) {
    EXPECT_STREQ(e.what(), "ASR processing failed: Token, timestamp, and confidence arrays are misaligned");
  }
}

TEST(SondeDiCucitura, TaglioEConfidenza) {
  const Vocabulary v{{1, "\u2581a"}, {2, "b"}, {3, "\u2581c"}, {4, "."}, {5, ","}, {6, "\u2581d"}};
  const auto confini = ChunkProcessor::wordBoundaryTokenIds(v);
  auto tagli = [&](std::vector<int> ids, std::vector<int> ts, std::optional<std::pair<std::string, int>> lead) {
    std::vector<float> c(ids.size(), 0.9f);
    std::vector<int> d(ids.size(), 1);
    return ChunkProcessor::tokens(ChunkProcessor::extractGapTokens(ids, ts, c, d, 10, 30, lead,
                                                                   {ChunkProcessor::normalizedWordText({6}, v), 30},
                                                                   confini, v));
  };
  const auto a = ChunkProcessor::normalizedWordText({1}, v);
  // A token at the hole's start enters only without a lead word.
  EXPECT_EQ(tagli({3}, {10}, std::nullopt), std::vector<int>{3});
  EXPECT_TRUE(tagli({3}, {10}, std::pair{a, 0}).empty());
  // A word running out of the hole is left to the other side; one ending inside stays.
  EXPECT_EQ(tagli({3, 1, 2}, {15, 20, 30}, std::pair{a, 0}), std::vector<int>{3});
  EXPECT_EQ(tagli({3, 1, 2}, {15, 20, 29}, std::pair{a, 0}), (std::vector<int>{3, 1, 2}));
  // The lead word's echo: same text within 6 frames goes, at 7 it stays.
  EXPECT_EQ(tagli({1, 3}, {15, 20}, std::pair{a, 10}), std::vector<int>{3});
  EXPECT_EQ(tagli({1, 3}, {17, 20}, std::pair{a, 10}), (std::vector<int>{1, 3}));
  // A full stop and a comma after the last word leave the full stop.
  EXPECT_EQ(tagli({3, 4, 5}, {15, 16, 17}, std::pair{a, 0}), (std::vector<int>{3, 4}));
  auto conf = [](std::vector<float> c) {
    TokenRun t;
    for (float x : c) t.push_back({1, 0, x, 0});
    return ChunkProcessor::hasConfidentMedian(t);
  };
  EXPECT_TRUE(conf({0.9f, 0.5f, 0.69f, 0.95f}));
  EXPECT_TRUE(conf({0.69f, 0.71f}));
  EXPECT_FALSE(conf({0.2f, 0.69f, 0.99f}));
  ChunkProcessor c;
  c.sampleSource = std::make_shared<ArrayAudioSampleSource>(std::vector<float>(128000, 0.0f));
  c.totalSamples = 128000;
  EXPECT_EQ(c.adaptiveSilenceThreshold(), 0.008f);
  c.sampleSource = std::make_shared<ArrayAudioSampleSource>(std::vector<float>(128000, 0.01f));
  EXPECT_NEAR(c.adaptiveSilenceThreshold(), 0.003f, 1e-6);
}

}  // namespace
}  // namespace sonetrakit
