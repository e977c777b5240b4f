// The sliding-window recogniser over a scripted window stage that reads planted
// symbols back from the audio (each 80 ms frame carries a level naming its
// token): the configuration's table, the window geometry, a live 48 kHz stereo
// stream in buffers of random sizes whose revisions replay to the accumulated
// tokens, the token stream's refusals, and a failed decode that must leave the
// carried decoder state untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <random>

#include "Fondamenta/Asincrono/Prova.hpp"
#ifdef VELANTO_CTC_PROVA
#include "ConVocabolario.hpp"
#endif
#include "Piantati.hpp"
#include "Sonetrakit/SlidingWindow/SlidingWindowAsrManager.hpp"

using namespace sonetrakit;
using namespace std::chrono_literals;
using fondamenta::Compito;

namespace {

constexpr int kF = 1280;
using TSE = SlidingWindowTokenStreamError;

struct Pianta {
  std::vector<float> audio;  // 16 kHz mono
  std::vector<int> token;
  std::string testo;
};

// Words of two pieces (a word start and its continuation) every few frames.
Pianta pianta(int frames, unsigned seme) {
  std::mt19937 g(seme);
  Pianta p;
  p.audio.assign(static_cast<std::size_t>(frames) * kF, 0.0f);
  int parola = 0;
  for (int f = 4; f + 2 < frames; f += 4 + static_cast<int>(g() % 4)) {
    const int inizio = 10 + 2 * static_cast<int>(g() % 40);
    for (auto [id, q] : {std::pair{inizio, f}, std::pair{inizio + 1, f + 1}}) {
      std::fill_n(p.audio.begin() + static_cast<std::ptrdiff_t>(q) * kF, kF, static_cast<float>(id) / 1000.0f);
      p.token.push_back(id);
    }
    p.testo += (parola++ ? " w" : "w") + std::to_string(inizio) + "x" + std::to_string(inizio + 1);
  }
  return p;
}

std::map<int, std::string> vocabolario() {
  std::map<int, std::string> v{{0, "<unk>"}};
  for (int i = 10; i < 90; i += 2) {
    v[i] = "\u2581w" + std::to_string(i);
    v[i + 1] = "x" + std::to_string(i + 1);
  }
  return v;
}

struct Finestra {
  int inizio, lunghezza;
  bool ultima;
  bool operator==(const Finestra&) const = default;
};

// The model stand-in: the level in the middle of each window frame names the token.
struct Lettore {
  std::vector<Finestra> finestre;
  bool fallisce = false;
  bool soloFinestre = false;  // the audio codes each sample's own index: record the window only
  float confidenza = 0.95f;   // of every token read
  std::function<int(const float*)> simbolo;  // how a frame names its token; unset: by its level
  // The median of three points of the frame: a buffer's edge in the conversion
  // may disturb one of them.
  static int livello(const float* frame) {
    std::array<float, 3> punti{frame[kF / 4], frame[kF / 2], frame[3 * kF / 4]};
    std::sort(punti.begin(), punti.end());
    return static_cast<int>(std::lround(punti[1] * 1000));
  }
  AsrManager::WindowResult operator()(const AsrManager::WindowRequest& r, const AsrManager::WindowLengths& l,
                                      InferenceLengthPolicy, TdtDecoderState& stato) {
    if (soloFinestre) {
      finestre.push_back({static_cast<int>(std::lround(r.samples[0] * 1e6)), r.actualLength.value_or(-1), r.isLastChunk});
      // One token, so that no recovery decodes the window again.
      TdtHypothesis uno;
      uno.ySequence = {10};
      uno.timestamps = {0};
      uno.tokenConfidences = {0.9f};
      uno.tokenDurations = {1};
      return {uno, l.decodableFrames};
    }
    finestre.push_back({0, 0, r.isLastChunk});
    if (fallisce) {
      stato.hiddenState->setLinear(0, 99.0);  // a decode that wrote its state before failing
      throw std::runtime_error("modello guasto");
    }
    TdtHypothesis h;
    for (int f = r.startFrameOverride.value_or(r.contextFrameAdjustment); f < l.decodableFrames; ++f) {
      const auto k = static_cast<std::size_t>(f) * kF;
      if (k + kF > r.samples.size()) break;
      const int id = simbolo ? simbolo(r.samples.data() + k) : livello(r.samples.data() + k);
      if (id < 10) continue;
      const int globale = r.globalFrameOffset + f;
      if (r.keepFromGlobalFrame && globale < *r.keepFromGlobalFrame) {
        h.suppressedTokens.push_back(id);
        h.suppressedTimestamps.push_back(globale);
        continue;
      }
      h.ySequence.push_back(id);
      h.timestamps.push_back(globale);
      h.tokenConfidences.push_back(confidenza);
      h.tokenDurations.push_back(1);
    }
    return {h, l.decodableFrames};
  }
};

// Each 16 kHz sample three times, on both channels.
std::vector<float> a48k(const std::vector<float>& s) {
  std::vector<float> r;
  r.reserve(s.size() * 3);
  for (float x : s) r.insert(r.end(), {x, x, x});
  return r;
}

PCMBuffer stereo48k(const std::vector<float>& s, std::size_t da, std::size_t n) {
  auto b = *PCMBuffer::make(*AudioFormat::make(CommonFormat::pcmFormatFloat32, 48000, 2), n);
  b.frameLength = n;
  for (auto& c : b.floatChannelData)
    c.assign(s.begin() + static_cast<std::ptrdiff_t>(da), s.begin() + static_cast<std::ptrdiff_t>(da + n));
  return b;
}

class FinestraScorrevole : public ::testing::Test {
 protected:
  fondamenta::prova::Ambiente amb;
  std::shared_ptr<Lettore> lettore = std::make_shared<Lettore>();
  std::shared_ptr<SlidingWindowAsrManager> gestore(SlidingWindowAsrConfig c,
                                                   std::map<int, std::string> vocabolo = vocabolario()) {
    auto m = SlidingWindowAsrManager::make(c);
    auto a = std::make_shared<AsrManager>();
    a->config = c.asrConfig();
    a->vocabulary = std::move(vocabolo);
    a->version = AsrModelVersion::v3;
    a->windowInference = [l = lettore](const auto& r, const auto& w, auto p, auto& s) { return (*l)(r, w, p, s); };
    m->attachAsrManager(a);
    return m;
  }
  template <class F>
  auto esegui(F f) {
    return amb.completa(fondamenta::avvia(fondamenta::principale(), std::move(f)));
  }
  // Frame-aligned windows: 10.24 s chunks, 2 s of context each side.
  static SlidingWindowAsrConfig allineata() { return {10.24, 1.0, 2.0, 2.0, 10.0, 0.85, std::nullopt, std::nullopt}; }
};

}  // namespace

TEST(FinestraScorrevoleConfig, TabellaEValidazione) {
  using C = SlidingWindowAsrConfig;
  for (const auto& c : {C::defaultPreset(), C::lowLatency()}) {
    EXPECT_EQ(c.totalWindowSamples(), 240000);
    EXPECT_NO_THROW(c.validate());
  }
  // The presets' own values, confirmation limits included (the other tests
  // here build their configurations by hand).
  struct Preset {
    C c;
    std::vector<double> valori;  // chunk, hypothesis, left, right, minimum context, threshold
  };
  for (const auto& p : std::vector<Preset>{{C::defaultPreset(), {11.0, 2.0, 2.0, 2.0, 10.0, 0.85}},
                                           {C::lowLatency(), {11.0, 1.0, 2.0, 2.0, 10.0, 0.8}}}) {
    EXPECT_EQ((std::vector<double>{p.c.chunkSeconds, p.c.hypothesisChunkSeconds, p.c.leftContextSeconds,
                                   p.c.rightContextSeconds, p.c.minContextForConfirmation, p.c.confirmationThreshold}),
              p.valori);
    EXPECT_FALSE(p.c.tdtConfig);
    EXPECT_FALSE(p.c.language);
  }
  try {
    C{11.5, 1.0, 2.0, 2.0, 10.0, 0.85, std::nullopt, std::nullopt}.validate();
    ADD_FAILURE();
  } catch (const SlidingWindowAsrError& e) {
    EXPECT_EQ(e.kind(), SlidingWindowAsrError::Kind::invalidConfiguration);
    EXPECT_STREQ(e.what(),
                 "Invalid configuration: leftContextSeconds + chunkSeconds + rightContextSeconds = 15.5s (248000 "
                 "samples) exceeds the model's maximum input of 15.0s (240000 samples at 16 kHz)");
  }
  EXPECT_NO_THROW((C{11.0, 1.0, 2.00004, 2.0, 10.0, 0.85, std::nullopt, std::nullopt}.validate()));
  for (double no : std::vector<double>{-1.0, NAN, INFINITY, 0.0, 0.00001})
    EXPECT_THROW((C{no, 1.0, 2.0, 2.0, 10.0, 0.85, std::nullopt, std::nullopt}.validate()), SlidingWindowAsrError) << no;
  for (auto [chunk, ipotesi] : std::vector<std::pair<double, double>>{{1.5, 0.75}, {4.0, 1.0}, {11.0, 1.0}}) {
    const auto d = C::derived(chunk, 0.7);
    EXPECT_EQ(d.hypothesisChunkSeconds, ipotesi);
    EXPECT_EQ(d.leftContextSeconds, 2.0);
    EXPECT_EQ(d.minContextForConfirmation, 10.0);
    EXPECT_EQ(d.confirmationThreshold, 0.7);
  }
  auto t = TdtConfig::defaultConfig();
  t.maxSymbolsPerStep = 3;
  EXPECT_EQ(C::defaultPreset().withTdtConfig(t).asrConfig().tdtConfig.maxSymbolsPerStep, 3);
  EXPECT_EQ(C::defaultPreset().asrConfig().tdtConfig.blankId, 8192);
  EXPECT_EQ(C::defaultPreset().asrConfig().streamingThreshold, 480000);
  EXPECT_EQ(C::defaultPreset().withLanguage(Language::italian).withLanguage(std::nullopt).language, std::nullopt);
  EXPECT_TRUE(SlidingWindowTranscriptionUpdate{}.tokens().empty());

  const std::vector<std::pair<SlidingWindowAsrError, const char*>> errori{
      {SlidingWindowAsrError::streamAlreadyExists(AudioSource::system), "A stream already exists for source: system"},
      {SlidingWindowAsrError::audioBufferProcessingFailed("x"), "Audio buffer processing failed: x"},
      {SlidingWindowAsrError::audioConversionFailed("y"), "Audio conversion failed: y"},
      {SlidingWindowAsrError::modelProcessingFailed("z"), "Model processing failed: z"},
      {SlidingWindowAsrError::modelsNotLoaded(), "ASR models have not been loaded"},
      {SlidingWindowAsrError::bufferOverflow(), "Audio buffer overflow occurred"}};
  for (const auto& [e, testo] : errori) EXPECT_STREQ(e.what(), testo);
}

TEST_F(FinestraScorrevole, GeometriaDelleFinestre) {
  lettore->soloFinestre = true;
  struct Caso {
    std::int64_t campioni;
    std::vector<Finestra> attese;
  };
  // 30 s: steady windows at centres 0 and 176000, then one flush window of 13 s
  // from 272000 flagged last; 12 s: no steady window, two flush windows.
  // (The first window of a run reaches the model padded to whole frames.)
  for (const auto& c : std::vector<Caso>{{480000, {{0, 208640, false}, {144000, 240000, false}, {272000, 208000, true}}},
                                         {192000, {{0, 176640, false}, {0, 192000, true}}}}) {
    lettore->finestre.clear();
    auto m = gestore(SlidingWindowAsrConfig::defaultPreset());
    esegui([&]() -> Compito<> { co_await m->start(AudioSource::microphone); });
    std::vector<float> indici(static_cast<std::size_t>(c.campioni));
    for (std::size_t i = 0; i < indici.size(); ++i) indici[i] = static_cast<float>(static_cast<double>(i) / 1e6);
    auto parte = [&](std::int64_t da, std::int64_t a) {
      return std::vector<float>(indici.begin() + da, indici.begin() + a);
    };
    if (c.campioni == 480000) {
      m->appendSamplesAndProcess(parte(0, 207999));
      EXPECT_TRUE(lettore->finestre.empty());
      m->appendSamplesAndProcess(parte(207999, 208000));  // 13 s: the first window
      EXPECT_EQ(lettore->finestre.size(), 1u);
      EXPECT_EQ(m->nextWindowCenterStart(), 176000);
      m->appendSamplesAndProcess(parte(208000, 384000));
      EXPECT_EQ(lettore->finestre.size(), 2u);
      EXPECT_EQ(m->bufferStartIndex(), 144000);
      EXPECT_EQ(m->nextWindowCenterStart(), 352000);
      m->appendSamplesAndProcess(parte(384000, 480000));
    } else {
      m->appendSamplesAndProcess(indici);
    }
    m->flushRemainingAudio();
    EXPECT_EQ(lettore->finestre, c.attese);
  }
}

// A window is confirmed when it is confident enough and comes after the
// minimum context, both limits included; confidence alone never confirms it.
// Windows of 10.24 s centres are cut at 12.24, 22.48 and 32.72 s of audio.
TEST_F(FinestraScorrevole, ConfermaSoloConIlContestoMinimo) {
  const auto p = pianta(36 * 16000 / kF, 5);
  lettore->confidenza = 0.5f;  // the mean of any number of them is exactly 0.5
  const double sopra = std::nextafter(0.5, 1.0);
  struct Caso {
    double contesto, soglia;
    std::vector<bool> confermate;
  };
  for (const auto& c : std::vector<Caso>{{22.48, 0.5, {false, true, true}},
                                         {std::nextafter(22.48, 100.0), 0.5, {false, false, true}},
                                         {12.24, 0.5, {true, true, true}},
                                         {0.0, sopra, {false, false, false}}}) {
    SCOPED_TRACE(c.contesto);
    SCOPED_TRACE(c.soglia);
    auto m = gestore({10.24, 1.0, 2.0, 2.0, c.contesto, c.soglia, std::nullopt, std::nullopt});
    auto aggiornamenti = m->transcriptionUpdates();
    std::vector<bool> confermate, confermatoNonVuoto;
    esegui([&]() -> Compito<> {
      co_await m->start(AudioSource::microphone);
      std::size_t da = 0;
      for (std::size_t a : {195840u, 359680u, 523520u}) {
        m->appendSamplesAndProcess(std::vector<float>(p.audio.begin() + static_cast<std::ptrdiff_t>(da),
                                                      p.audio.begin() + static_cast<std::ptrdiff_t>(a)));
        da = a;
        auto u = co_await aggiornamenti.prossimo();
        EXPECT_TRUE(u && !u->text.empty());
        if (!u) co_return;
        EXPECT_EQ(u->confidence, 0.5f);
        confermate.push_back(u->isConfirmed);
        confermatoNonVuoto.push_back(!m->confirmedTranscript().empty());
      }
    });
    EXPECT_EQ(confermate, c.confermate);
    // A confirmed window promotes what was volatile before it.
    std::vector<bool> attesi{false};
    for (std::size_t i = 1; i < c.confermate.size(); ++i) attesi.push_back(attesi.back() || c.confermate[i]);
    EXPECT_EQ(confermatoNonVuoto, attesi);
  }
}

TEST_F(FinestraScorrevole, FlussoVivoRevisioniERiproduzione) {
  for (unsigned seme : {1u, 2u, 3u}) {
    SCOPED_TRACE(seme);
    const auto p = pianta(30 * 16000 / kF, seme);
    const auto audio = a48k(p.audio);
    auto m = gestore(allineata());
    auto revisioni = m->tokenUpdates();
    auto aggiornamenti = m->transcriptionUpdates();
    std::string finale;
    std::vector<TokenTiming> tenuti;
    std::int64_t stabilePrima = 0, ordinale = 0;
    bool terminale = false;
    std::mt19937 g(seme);
    esegui([&]() -> Compito<> {
      co_await m->start(AudioSource::system);
      for (std::size_t da = 0; da < audio.size();) {
        const std::size_t n = std::min<std::size_t>(audio.size() - da, 1 + g() % 20000);
        m->streamAudio(stereo48k(audio, da, n));
        da += n;
      }
      finale = co_await m->finish();
      while (auto u = co_await revisioni.prossimo()) {
        const auto& r = u->revision;
        EXPECT_EQ(r.ordinal, ++ordinale);
        EXPECT_EQ(r.previousTokenCount, static_cast<std::int64_t>(tenuti.size()));
        EXPECT_GE(r.stableTokenCount, stabilePrima);
        stabilePrima = r.stableTokenCount;
        tenuti.resize(static_cast<std::size_t>(r.retainedTokenCount));
        tenuti.insert(tenuti.end(), u->tokens.begin(), u->tokens.end());
        terminale = r.isTerminal;
      }
    });
    EXPECT_EQ(finale, p.testo);
    EXPECT_EQ(m->accumulatedTokens(), p.token);
    std::vector<int> rigiocati;
    for (const auto& t : tenuti) rigiocati.push_back(t.tokenId);
    EXPECT_EQ(rigiocati, m->accumulatedTokens());
    EXPECT_TRUE(terminale);
    EXPECT_EQ(stabilePrima, static_cast<std::int64_t>(tenuti.size()));
    // The update stream stays open after finish, with one update per window.
    EXPECT_EQ(m->processedChunks(), static_cast<std::int64_t>(lettore->finestre.size()));
    lettore->finestre.clear();
  }
}

TEST_F(FinestraScorrevole, AbbonamentiRifiutati) {
  auto m = gestore(allineata());
  auto dopoAudio = gestore(allineata());
  std::vector<std::string> errori;
  std::optional<SlidingWindowTokenRevision> terminale;
  bool finito = false;
  esegui([&]() -> Compito<> {
    auto primo = m->tokenUpdates();
    auto secondo = m->tokenUpdates();
    try {
      co_await secondo.prossimo();
    } catch (const TSE& e) {
      errori.push_back(e.what());
    }
    co_await dopoAudio->start(AudioSource::microphone);
    dopoAudio->streamAudio(stereo48k(std::vector<float>(4800, 0.0f), 0, 4800));
    auto tardi = dopoAudio->tokenUpdates();
    try {
      co_await tardi.prossimo();
    } catch (const TSE& e) {
      errori.push_back(e.what());
    }
    // No window decoded: one terminal revision, all counts 0, empty ranges at 0.
    co_await m->start(AudioSource::microphone);
    co_await m->finish();
    auto u = co_await primo.prossimo();
    if (u) terminale = u->revision;
    finito = !(co_await primo.prossimo());
  });
  EXPECT_EQ(errori, (std::vector<std::string>{"multipleSubscribers", "unavailableJob"}));
  ASSERT_TRUE(terminale);
  EXPECT_TRUE(terminale->isTerminal);
  EXPECT_EQ(terminale->ordinal, 1);
  EXPECT_EQ(terminale->previousTokenCount + terminale->retainedTokenCount + terminale->stableTokenCount, 0);
  EXPECT_EQ(terminale->window, (SampleRange{0, 0}));
  EXPECT_EQ(terminale->center, (SampleRange{0, 0}));
  EXPECT_TRUE(finito);
}

TEST_F(FinestraScorrevole, UnaDecodificaFallitaNonToccaLoStato) {
  auto m = gestore(allineata());
  esegui([&]() -> Compito<> { co_await m->start(AudioSource::microphone); });
  auto prima = m->decoderState()->hiddenState;
  prima->setLinear(0, 7.5);
  lettore->fallisce = true;
  m->processWindow(std::vector<float>(32000, 0.0f), 0, false);
  EXPECT_EQ(m->failedWindowCount(), 1);
  EXPECT_EQ((*prima)[0], 7.5);  // the failed decode wrote only into its own copy
  // Recovery replaces the state with a fresh one; the tokens stay.
  EXPECT_NE(m->decoderState()->hiddenState, prima);
  lettore->fallisce = false;
  m->processWindow(std::vector<float>(32000, 0.0f), 0, false);
  EXPECT_EQ(m->processedChunks(), 1);
  // Every window failing makes finish throw the last error.
  auto g = gestore(allineata());
  lettore->fallisce = true;
  bool lanciato = false;
  esegui([&]() -> Compito<> {
    co_await g->start(AudioSource::microphone);
    g->streamAudio(stereo48k(std::vector<float>(48000, 0.0f), 0, 48000));
    try {
      co_await g->finish();
    } catch (const SlidingWindowAsrError& e) {
      lanciato = e.kind() == SlidingWindowAsrError::Kind::modelProcessingFailed;
    }
  });
  EXPECT_TRUE(lanciato);
}

TEST_F(FinestraScorrevole, UnSecondoAvvioFermaIlLettorePrecedente) {
  const auto p = pianta(20 * 16000 / kF, 9);
  const auto audio = a48k(p.audio);
  auto m = gestore(allineata());
  std::string finale;
  esegui([&]() -> Compito<> {
    co_await m->start(AudioSource::microphone);
    m->streamAudio(stereo48k(audio, 0, 48000));
    co_await m->start(AudioSource::system);  // the first task is stopped and awaited
    m->streamAudio(stereo48k(audio, 48000, audio.size() - 48000));
    finale = co_await m->finish();
  });
  EXPECT_EQ(m->source(), AudioSource::system);
  EXPECT_EQ(finale, p.testo);
}

#ifdef VELANTO_CTC_PROVA
// Vocabulary boosting over the generated CTC models. The audio is tone-coded for
// them (one token per 80 ms frame); the transducer stand-in reads the same tones
// but hears "to" as "tra", so it writes "velantra" where "Velanto" was said. Two
// such words, one in the first window and one in the second: the rescorer gets
// each window's audio and timings counted from the window start.
TEST_F(FinestraScorrevole, IlVocabolarioCorreggeSoloCioCheLAudioPorta) {
  namespace fs = std::filesystem;
  namespace v = prova_vocabolario;
  namespace t = prova_ctc_toni;
  const v::ConCtc ctc("finestra-vocabolario");
  // CTC ids 0..5 are "ne", "lan", "tra", "▁ve", "to", "▁so"; the transducer's are 10 more.
  const std::map<int, std::string> pezzi{{0, "<unk>"},       {10, "ne"}, {11, "lan"},           {12, "tra"},
                                         {13, "\u2581ve"}, {14, "to"}, {15, "\u2581so"}};
  lettore->simbolo = [](const float* frame) {
    int migliore = -1;
    double energia = 1.0;
    for (int id = 0; id < 6; ++id) {
      double c = 0, q = 0;
      for (int i = 0; i < kF; ++i) {
        const double w = 2 * M_PI * (8 + 5 * id) * i / 160.0;
        c += frame[i] * std::cos(w);
        q += frame[i] * std::sin(w);
      }
      if (c * c + q * q > energia) energia = c * c + q * q, migliore = id;
    }
    if (migliore < 0) return 0;
    return 10 + (migliore == 4 ? 2 : migliore);
  };
  constexpr int kFrames = 320;  // 25.6 s: two steady windows, then a flush window
  // The stream in which the two words carry `detto`: the final text and every update.
  const auto ascolta = [&](SlidingWindowAsrManager& m, const std::vector<int>& detto) {
    std::vector<t::Tono> toni;
    for (int da : {40, 200})
      for (auto x : t::parola(detto, da)) toni.push_back(x);
    const auto audio = a48k(t::audioCodificato(static_cast<std::size_t>(kFrames) * kF, toni));
    auto aggiornamenti = m.transcriptionUpdates();
    std::pair<std::string, std::vector<SlidingWindowTranscriptionUpdate>> esito;
    esegui([&]() -> Compito<> {
      co_await m.start(AudioSource::microphone);
      for (std::size_t da = 0; da < audio.size(); da += 48000)
        m.streamAudio(stereo48k(audio, da, std::min<std::size_t>(48000, audio.size() - da)));
      esito.first = co_await m.finish();
      co_await m.cancel();  // ends the update stream
      while (auto u = co_await aggiornamenti.prossimo()) esito.second.push_back(std::move(*u));
    });
    return esito;
  };
  for (const auto& c : v::casi()) {
    SCOPED_TRACE(c.nome);
    auto m = gestore(allineata(), pezzi);
    if (c.vocabolario) m->configureVocabularyBoosting(*c.vocabolario, ctc.modelli, std::nullopt, {});
    const auto [finale, ricevuti] = ascolta(*m, c.detto);
    EXPECT_EQ(finale, c.parola() + " " + c.parola());
    std::vector<std::string> testi, applicati;
    for (const auto& u : ricevuti) {
      EXPECT_EQ(u.ctcDetectedTerms.has_value(), c.vocabolario.has_value());
      if (u.ctcAppliedTerms) applicati.insert(applicati.end(), u.ctcAppliedTerms->begin(), u.ctcAppliedTerms->end());
      EXPECT_EQ(u.ctcReplacements.has_value(), u.ctcAppliedTerms.has_value());
      if (u.text.empty()) continue;
      testi.push_back(u.text);
      // With boosting the timings count from the window start (the second word
      // lies 97 frames into its window, which starts at frame 103), else from
      // the stream start; a timing starts one emission-delay frame early.
      ASSERT_FALSE(u.tokenTimings.empty());
      if (testi.size() == 2) EXPECT_NEAR(u.tokenTimings[0].startTime, ((c.vocabolario ? 97 : 200) - 1) * 0.08, 1e-9);
    }
    EXPECT_EQ(testi, (std::vector<std::string>{c.parola(), c.parola()}));
    EXPECT_EQ(applicati, (c.sostituito ? std::vector<std::string>{"Velanto", "Velanto"} : std::vector<std::string>{}));
  }

  // A session that cannot be built (a term without ids and no tokenizer to
  // encode it) fails and leaves the earlier one in place.
  auto m = gestore(allineata(), pezzi);
  const auto vocabolario = *v::casi().front().vocabolario;
  m->configureVocabularyBoosting(vocabolario, ctc.modelli, std::nullopt, {});
  fs::remove(CtcModels::defaultCacheDirectory(CtcModelVariant::ctc110m) / "tokenizer.json");
  EXPECT_ANY_THROW(m->configureVocabularyBoosting(vocabolario, ctc.modelli, std::nullopt, {}));
  EXPECT_EQ(ascolta(*m, v::kVelanto).first, "Velanto Velanto");
}
#endif

#ifdef VELANTO_TDT_PROVA
// The generated transducer set whose networks read the planted levels back,
// loaded as a model set and decoding a live 48 kHz stereo stream window by window.
TEST_F(FinestraScorrevole, InsiemeGeneratoDalVivo) {
  namespace fs = std::filesystem;
  piattaforma::mlcore::Model::setRuntimeLibraryPath(fs::path(VELANTO_MLCORE_PROVA) / "libonnxruntime.so.1");
  const auto modelli = AsrModels::loadLocal(fs::path(VELANTO_TDT_PROVA) / "parakeet-ultra", AsrModelVersion::ultra,
                                            std::nullopt, ParakeetEncoderPrecision::int8, std::nullopt);
  const auto p = prova_piantati::paroleALivello(40 * 16000, 4);
  std::mt19937 g(4);
  const auto a = a48k(p.audio);
  auto m = SlidingWindowAsrManager::make(allineata());
  m->loadModels(modelli);
  auto revisioni = m->tokenUpdates();
  std::string finale;
  std::vector<int> rigiocati;
  esegui([&]() -> Compito<> {
    co_await m->start(AudioSource::microphone);
    for (std::size_t da = 0; da < a.size();) {
      const std::size_t n = std::min<std::size_t>(a.size() - da, 1 + g() % 30000);
      m->streamAudio(stereo48k(a, da, n));
      da += n;
    }
    finale = co_await m->finish();
    while (auto u = co_await revisioni.prossimo()) {
      rigiocati.resize(static_cast<std::size_t>(u->revision.retainedTokenCount));
      for (const auto& t : u->tokens) rigiocati.push_back(t.tokenId);
    }
  });
  EXPECT_EQ(finale, p.testo);
  EXPECT_EQ(m->accumulatedTokens(), p.token);
  EXPECT_EQ(rigiocati, p.token);
}
#endif

TEST(FinestraScorrevoleTesto, RitrattazioneEParoleContinue) {
  using M = SlidingWindowAsrManager;
  struct Ritratta {
    std::string volatile_, confermato, candidato, attesoV, attesoC;
    bool tolto;
  };
  for (const auto& c : std::vector<Ritratta>{
           {"ciao a tutti", "", "ciao a tutti", "", "", true},
           {"uno due", "zero", "due", "uno", "zero", true},
           {"", "uno due", "due", "", "uno", true},
           {"xdue", "unodue", "due", "xdue", "unodue", false},  // only after a space
           {"tre", "uno due", "due", "tre", "uno", true},
           {"\u00e8 caff\u00e8", "", "caff\u00e8", "\u00e8", "", true},
       }) {
    auto v = c.volatile_, k = c.confermato;
    EXPECT_EQ(M::retractFrom(v, k, c.candidato), c.tolto) << c.candidato;
    EXPECT_EQ(v, c.attesoV);
    EXPECT_EQ(k, c.attesoC);
  }
  struct Unisci {
    std::string bersaglio, finestra, grezzo, ultima, attesoB, resto;
  };
  for (const auto& c : std::vector<Unisci>{
           // The window begins with the rest of the word the target ends with.
           {"detto buongi", "orno, poi via", "orno, poi via", "buongi", "detto buongiorno,", "poi via"},
           // The target's last word differs from the previous tokens' last word: only the punctuation.
           {"detto altro", "orno, poi", "orno, poi", "buongi", "detto altro,", "poi"},
           // A first word without a core joins whole.
           {"fine", "... e poi", "... e poi", "fine", "fine...", "e poi"},
           // Rescoring changed the first word: nothing is glued.
           {"buongi", "Giorno poi", "orno poi", "buongi", "buongi", "Giorno poi"},
           {"", "orno poi", "orno poi", "x", "", "orno poi"},
           {"qualcosa", "   ", "   ", "x", "qualcosa", "   "},
           // Punctuation and symbols beyond ASCII end the core and are kept.
           {"foo bar", "ba\u2026 x", "ba\u2026 x", "zz", "foo bar\u2026", "x"},
           {"a 20", "00\u20ac poi", "00\u20ac poi", "19", "a 20\u20ac", "poi"},
           // Quotes and case beyond ASCII do not hide the word being continued.
           {"detto \u00abbuongi", "orno\u00bb poi", "orno\u00bb poi", "buongi", "detto \u00abbuongiorno\u00bb", "poi"},
           {"detto \u00c0NCO", "ra! poi", "ra! poi", "\u00e0nco", "detto \u00c0NCOra!", "poi"},
       }) {
    const auto [b, r] = M::mergeContinuingWord(c.bersaglio, c.finestra, c.grezzo, c.ultima);
    EXPECT_EQ(b, c.attesoB) << c.finestra;
    EXPECT_EQ(r, c.resto) << c.finestra;
  }
  // The rendered last word: the replacement of the raw text's last word, found
  // past quotes, punctuation and case of any script; else the window's last word.
  const auto sostituzione = [](std::string originale, std::optional<std::string> nuova, bool applica) {
    RescoringResult r;
    r.originalWord = std::move(originale);
    r.replacementWord = std::move(nuova);
    r.shouldReplace = applica;
    return r;
  };
  struct Ultima {
    std::string grezzo, finestra;
    std::vector<RescoringResult> sostituzioni;
    std::optional<std::string> attesa;
  };
  for (const auto& c : std::vector<Ultima>{
           {"ciao \u00abVELANTR\u00c0\u00bb", "ciao x", {sostituzione("velantr\u00e0\u2026", "Velanto", true)}, "Velanto"},
           {"ciao velantra", "ciao Velanto", {sostituzione("velantra", "Velanto", false)}, "Velanto"},
           {"ciao velantra", "ciao altro", {sostituzione("velantra", "", true)}, "altro"},
           {"", "ciao", {}, std::nullopt},
           {"ciao", "", {}, std::nullopt},
       })
    EXPECT_EQ(M::renderedLastWord(c.grezzo, c.finestra, c.sostituzioni), c.attesa) << c.grezzo;
  EXPECT_EQ(M::splitFirstWord("  ciao   a tutti"), (std::pair<std::string, std::string>{"ciao", "a tutti"}));
  EXPECT_EQ(M::joinNonEmpty("", "b"), "b");
  EXPECT_EQ(M::joinNonEmpty("a", ""), "a");
  EXPECT_EQ(M::joinNonEmpty("a", "b"), "a b");
}
