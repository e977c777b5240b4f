// The Canary recogniser: its prompts and raw values; windows, seams, segment
// groups and text on scripted models that record what they are given; the whole
// road on generated graphs whose decoder counts the filled mask positions and
// answers the next planted id (40 s of tone-coded audio: every id once); the
// model folder through the fake hub, and a Core ML-only repository refused.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Famiglie.hpp"
#include "Piattaforma/MLCore/DomainError.hpp"
#include "Sonetrakit/Canary/CanaryManager.hpp"
#include "Sonetrakit/Catalogue/ModelNames.hpp"
#include "Sonetrakit/Catalogue/Repo.hpp"
#include "Sonetrakit/Foundation/ASRTypes.hpp"

namespace sonetrakit {
namespace {

using namespace famiglie;

std::string testoDi(const std::function<void()>& f) {
  try {
    f();
  } catch (const ASRError& e) {
    return e.descrizione();
  }
  return "(nessun errore)";
}

TEST(CanaryConfigurazione, PromptLingueEPrecisioni) {
  using L = CanaryLanguage;
  const std::vector<std::int32_t> predefinito(CanaryConfig::defaultPrompt.begin(), CanaryConfig::defaultPrompt.end());
  EXPECT_EQ(CanaryConfig::promptTokens(L::english, L::english, true), predefinito);
  const struct {
    L da, a;
    bool punteggiatura;
    std::vector<std::int32_t> atteso;
  } casi[] = {
      {L::english, L::english, false, {16053, 7, 4, 16, 64, 64, 6, 9, 11, 13}},
      {L::german, L::english, true, {16053, 7, 4, 16, 78, 64, 5, 9, 11, 13}},
      {L::english, L::german, true, {16053, 7, 4, 16, 64, 78, 5, 9, 11, 13}},
      {L::german, L::german, true, {16053, 7, 4, 16, 78, 78, 5, 9, 11, 13}},
      {L::ukrainian, L::english, false, {16053, 7, 4, 16, 192, 64, 6, 9, 11, 13}},
  };
  for (const auto& c : casi) EXPECT_EQ(CanaryConfig::promptTokens(c.da, c.a, c.punteggiatura), c.atteso);
  EXPECT_EQ(testoDi([] { CanaryConfig::promptTokens(L::german, L::french, true); }),
            "ASR processing failed: canary-1b-v2 only supports translation to or from English; de\u2192fr is not a "
            "trained task");
  EXPECT_EQ(testoDi([] { CanaryManager(CanaryModels{}, L::italian, L::spanish, true); }),
            "ASR processing failed: canary-1b-v2 only supports translation to or from English; it\u2192es is not a "
            "trained task");

  ASSERT_EQ(CanaryLanguages::allCases().size(), 25u);
  EXPECT_EQ(CanaryLanguages::allCases().front(), L::bulgarian);
  EXPECT_EQ(CanaryLanguages::allCases()[12], L::italian);
  EXPECT_EQ(CanaryLanguages::allCases().back(), L::ukrainian);
  for (auto l : CanaryLanguages::allCases()) EXPECT_EQ(CanaryLanguages::fromRawValue(CanaryLanguages::rawValue(l)), l);
  EXPECT_EQ(CanaryLanguages::tokenId(L::maltese), 127);
  EXPECT_EQ(CanaryLanguages::tokenId(L::latvian), 117);
  for (const char* no : {"EN", "En", "", "eng", "zh"}) EXPECT_FALSE(CanaryLanguages::fromRawValue(no)) << no;

  EXPECT_EQ(CanaryPrecisions::allCases(),
            (std::vector<CanaryPrecision>{CanaryPrecision::int4, CanaryPrecision::fp16, CanaryPrecision::int8}));
  for (auto p : CanaryPrecisions::allCases())
    EXPECT_EQ(CanaryPrecisions::fromRawValue(CanaryPrecisions::rawValue(p)), p);
  for (const char* no : {"INT4", "Fp16", "int16", ""}) EXPECT_FALSE(CanaryPrecisions::fromRawValue(no)) << no;
  // The catalogue answers the int4 set for no variant or an unknown one.
  const auto int4 = ModelNames::requiredModelNames(Repo::canary1bV2, "int4");
  EXPECT_EQ(int4, (NameSet{"Preprocessor.mlmodelc", "Projection.mlmodelc", "EncoderInt4.mlmodelc",
                           "DecoderInt4.mlmodelc", "vocab.json"}));
  for (auto v : {std::optional<std::string>{}, std::optional<std::string>{"INT8"}})
    EXPECT_EQ(ModelNames::requiredModelNames(Repo::canary1bV2, v), int4);
}

TEST(CanaryTesto, TestoCuciture_Gruppi_Massimo) {
  CanaryModels m;
  m.tokenizer = std::make_shared<const Tokenizer>(std::map<std::string, std::string>{
      {"1", "\u2581ciao"}, {"2", "\u2581mondo"}, {"3", "<|en|>"}, {"4", "<|"}, {"5", "it|>"}, {"6", " \t"},
      {"7", "\u2581<|x|"}, {"8", "\n"}});
  CanaryManager c(m, {});
  const struct {
    std::vector<int> ids;
    const char* atteso;
  } testi[] = {
      {{1, 2}, "ciao mondo"},
      {{1, 99, 2}, "ciao mondo"},         // an id without an entry adds nothing
      {{3, 1, 2}, "ciao mondo"},          // a tag token disappears
      {{1, 4, 5, 2}, "ciao mondo"},       // so does a tag that only two tokens form together
      {{6, 1, 6}, "ciao"},                // horizontal space trimmed
      {{7, 1}, "<|x| ciao"},              // an unclosed tag stays
      {{8, 1, 8}, "\n ciao\n"},           // line breaks are not trimmed here
      {{}, ""},
  };
  for (const auto& t : testi) EXPECT_EQ(c.decodeText(t.ids), t.atteso);

  std::vector<int> a(40), b;
  for (int i = 0; i < 40; ++i) a[static_cast<std::size_t>(i)] = 1000 + i;
  const struct {
    std::vector<int> unite, nuove, attese;
  } cuciture[] = {
      {{}, {1, 2}, {1, 2}},
      {{1, 2}, {}, {1, 2}},
      // A common run of 3: everything appended.
      {{9, 1, 2, 3}, {1, 2, 3, 8}, {9, 1, 2, 3, 1, 2, 3, 8}},
      // Of 4: the new ids up to the run's end dropped; what follows it in A stays.
      {{9, 1, 2, 3, 4, 7}, {5, 1, 2, 3, 4, 8}, {9, 1, 2, 3, 4, 7, 8}},
      // Two runs of 4: the first found (A outer, B inner) holds.
      {{1, 2, 3, 4, 0, 5, 6, 7, 8}, {5, 6, 7, 8, 0, 1, 2, 3, 4, 9}, {1, 2, 3, 4, 0, 5, 6, 7, 8, 9}},
  };
  for (const auto& k : cuciture) EXPECT_EQ(CanaryManager::mergeWindowTokens(k.unite, k.nuove), k.attese);
  // Only the last 32 merged ids are compared: a run before them is not seen.
  std::vector<int> nuove(a.begin(), a.begin() + 5);
  nuove.push_back(7);
  auto attese = a;
  attese.insert(attese.end(), nuove.begin(), nuove.end());
  EXPECT_EQ(CanaryManager::mergeWindowTokens(a, nuove), attese);

  using R = CanaryManager::Range;
  const struct {
    std::vector<R> intervalli, gruppi;
  } gruppi[] = {
      {{{0, 80000}, {96000, 224000}, {232000, 320000}}, {{0, 224000}, {232000, 320000}}},
      {{{5, 5}, {0, 320000}}, {{0, 320000}}},
      {{{0, 100}, {100, 240000}}, {{0, 240000}}},
      {{{0, 100}, {100, 240001}}, {{0, 100}, {100, 240001}}},
      {{}, {}},
  };
  for (const auto& g : gruppi) EXPECT_EQ(CanaryManager::groupSegments(g.intervalli), g.gruppi);

  const float nan = std::numeric_limits<float>::quiet_NaN(), minimo = -std::numeric_limits<float>::max();
  const struct {
    ml::DataType tipo;
    std::vector<float> valori;
    std::int64_t indice;
  } massimi[] = {
      {ml::DataType::Float32, {1, 5, 2, 5}, 1},
      {ml::DataType::Float16, {0.5f, -1, 2, 2}, 2},
      {ml::DataType::Float32, {nan, nan}, 0},
      {ml::DataType::Float32, {nan, 3, nan, 4}, 3},
      {ml::DataType::Float32, {minimo, minimo}, 0},
      {ml::DataType::Int32, {-4, 9, 9}, 1},
      {ml::DataType::Float32, {}, 0},
  };
  for (const auto& k : massimi) {
    auto x = ml::MultiArray::make({1, static_cast<std::int64_t>(k.valori.size())}, k.tipo);
    for (std::size_t i = 0; i < k.valori.size(); ++i) x->setLinear(static_cast<std::int64_t>(i), k.valori[i]);
    EXPECT_EQ(CanaryManager::argmax(*x).first, k.indice);
  }
}

// Scripted models: every preprocessor call records its "audio_length"; the
// encoder's frames hold (channel, frame) as channel × 1000 + frame; the decoder
// records the filled mask positions and the valid encoder frames and answers,
// at the last filled position only, one-hot for `prossimo(window, step)`.
struct CanaryScriptato : ::testing::Test {
  fs::path cartella = fs::temp_directory_path() / ("velanto-canary-" + std::to_string(::getpid()));
  Scriptati s{cartella};
  std::vector<std::int64_t> lunghezze;
  std::vector<float> maschereEncoder;
  int passiDecoder = 0;
  std::vector<std::int64_t> formaIds{1, 128};
  std::optional<std::int64_t> lunghezzaEncoder = 188;
  std::set<std::string> senza;  // outputs left out
  std::function<int(std::size_t, int)> prossimo = [](std::size_t finestra, int passo) {
    return passo < 3 ? 100 + 10 * static_cast<int>(finestra) + passo : 3;
  };
  std::shared_ptr<fondamenta::MemoriaRegistro> registro = std::make_shared<fondamenta::MemoriaRegistro>();
  std::shared_ptr<fondamenta::DestinazioneRegistro> vecchio;

  void SetUp() override { vecchio = fondamenta::installaDestinazioneRegistro(registro); }
  void TearDown() override {
    fondamenta::installaDestinazioneRegistro(vecchio);
    fs::remove_all(cartella);
  }

  void metti(std::map<std::string, ml::FeatureValue>& out, const std::string& nome, std::shared_ptr<ml::MultiArray> a) {
    if (!senza.count(nome)) out.emplace(nome, ml::FeatureValue::make(std::move(a)));
  }

  CanaryModels modelli() {
    ml::InProcessModel pre, enc, dec, proj;
    pre.predict = [this](const ml::FeatureProvider& in, ml::State*, auto& out) {
      const auto n = static_cast<std::int64_t>((*in.featureValue("audio_length")->multiArray())[0]);
      lunghezze.push_back(n);
      metti(out, "processed", array({1, 4, 10}));
      metti(out, "processed_length", array({1}, static_cast<float>(n / 160 + 1), ml::DataType::Int32));
    };
    enc.predict = [this](const ml::FeatureProvider&, ml::State*, auto& out) {
      auto e = ml::MultiArray::make({1, 1024, 190}, ml::DataType::Float32);
      for (std::int64_t c = 0; c < 1024; ++c)
        for (std::int64_t t = 0; t < 190; ++t) e->set({0, c, t}, static_cast<double>(c * 1000 + t));
      metti(out, "encoder", e);
      if (lunghezzaEncoder)
        metti(out, "encoder_length", array({1}, static_cast<float>(*lunghezzaEncoder), ml::DataType::Int32));
    };
    if (!formaIds.empty()) dec.description.inputs = {{"input_ids", ml::FeatureType::multiArray, false, formaIds}};
    dec.predict = [this](const ml::FeatureProvider& in, ml::State*, auto& out) {
      const auto& m = *in.featureValue("decoder_mask")->multiArray();
      const auto& em = *in.featureValue("encoder_mask")->multiArray();
      std::int64_t p = 0;
      for (std::int64_t i = 0; i < m.count(); ++i) p += m[i] > 0.5;
      float validi = 0;
      for (std::int64_t i = 0; i < em.count(); ++i) validi += static_cast<float>(em[i]);
      maschereEncoder.push_back(validi);
      ++passiDecoder;
      auto d = ml::MultiArray::make({1, m.count(), 1024}, ml::DataType::Float32);
      for (std::int64_t q = 0; q < m.count(); ++q)
        d->set({0, q, q == p - 1 ? prossimo(lunghezze.size() - 1, static_cast<int>(p - 10)) : 7}, 1);
      metti(out, "decoder", d);
    };
    proj.predict = [this](const ml::FeatureProvider& in, ml::State*, auto& out) {
      const auto& h = *in.featureValue("hidden")->multiArray();
      auto l = ml::MultiArray::make({1, 1024}, ml::DataType::Float16);
      for (std::int64_t i = 0; i < 1024; ++i) l->setLinear(i, h[i]);
      metti(out, "logits", l);
    };
    std::map<std::string, std::string> vocabolario;
    for (int i = 100; i < 200; ++i) vocabolario[std::to_string(i)] = "\u2581t" + std::to_string(i);
    return {s.carica(std::move(pre)), s.carica(std::move(enc)), s.carica(std::move(dec)), s.carica(std::move(proj)),
            std::make_shared<const Tokenizer>(vocabolario)};
  }
  CanaryManager manager(std::vector<std::int32_t> prompt = {16053, 7, 4, 16, 64, 64, 5, 9, 11, 13}) {
    return CanaryManager(modelli(), std::move(prompt));
  }
};

TEST_F(CanaryScriptato, FinestreECuciture) {
  const struct {
    std::size_t n;
    std::vector<std::int64_t> finestre;
  } casi[] = {
      {0, {0}},
      {240000, {240000}},
      {240001, {240000, 48001}},
      {432000, {240000, 240000}},
      {432001, {240000, 240000, 48001}},
  };
  // Each window answers its own three ids: no common run, all kept in order.
  for (const auto& k : casi) {
    lunghezze.clear();
    auto c = manager();
    const auto ids = c.transcribeChunked(std::vector<float>(k.n, 0.1f));
    EXPECT_EQ(lunghezze, k.finestre) << k.n;
    std::vector<int> attesi;
    for (std::size_t f = 0; f < k.finestre.size(); ++f)
      for (int p = 0; p < 3; ++p) attesi.push_back(100 + 10 * static_cast<int>(f) + p);
    EXPECT_EQ(ids, attesi) << k.n;
  }
  EXPECT_FALSE(registro->contiene("Translating"));
  EXPECT_FALSE(registro->contiene("truncating"));

  // The second window starts at sample 192000: what it sees is the audio from there.
  std::vector<float> x(240001);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(i % 7);
  auto c = manager();
  lunghezze.clear();
  EXPECT_EQ(c.transcribe(x), "t100 t101 t102 t110 t111 t112");

  // A translating prompt warns once; the window step alone truncates with a warning.
  auto t = manager({16053, 7, 4, 16, 78, 64, 5, 9, 11, 13});
  t.transcribe(std::vector<float>(240001, 0.0f));
  auto righe = registro->righe();
  EXPECT_EQ(std::count_if(righe.begin(), righe.end(),
                          [](const auto& r) {
                            return r.messaggio ==
                                   "Translating 240001 samples (> 15 s) via overlap chunking; seam merges are unreliable "
                                   "for translation output. Use transcribe(audio:vad:) to split at pauses.";
                          }),
            1);
  lunghezze.clear();
  t.runPreprocessor(std::vector<float>(240001, 0.0f));
  EXPECT_EQ(lunghezze, std::vector<std::int64_t>{240000});
  EXPECT_TRUE(registro->contiene("Audio 240001 samples > 15 s window; truncating to 240000"));
}

TEST_F(CanaryScriptato, DecodificaMaschereEUsciteMancanti) {
  // The decoder's declared length bounds the ids; a prompt as long as it runs nothing.
  const struct {
    std::vector<std::int64_t> forma;
    std::size_t ids;
    int passi;
  } lunghezzeDecoder[] = {{{1, 10}, 0, 0}, {{}, 118, 118}, {{1, 20}, 10, 10}};
  prossimo = [](std::size_t, int passo) { return 100 + passo % 50; };
  for (const auto& k : lunghezzeDecoder) {
    formaIds = k.forma;
    passiDecoder = 0;
    auto c = manager();
    EXPECT_EQ(c.transcribeWindow({0.1f}).size(), k.ids);
    EXPECT_EQ(passiDecoder, k.passi);
  }
  formaIds = {1, 128};
  prossimo = [](std::size_t, int) { return 3; };
  EXPECT_TRUE(manager().transcribeWindow({}).empty());

  // The encoder mask: the reported length, at least one frame, at most 188.
  for (auto [l, attesa] : std::vector<std::pair<std::optional<std::int64_t>, float>>{
           {std::nullopt, 188}, {50, 50}, {0, 1}, {-5, 1}, {400, 188}}) {
    lunghezzaEncoder = l;
    maschereEncoder.clear();
    manager().transcribeWindow({0.1f});
    EXPECT_EQ(maschereEncoder, std::vector<float>{attesa});
  }
  lunghezzaEncoder = 188;

  const struct {
    const char* uscita;
    const char* testo;
  } mancanti[] = {
      {"processed", "ASR processing failed: Canary preprocessor produced no `processed`"},
      {"processed_length", "ASR processing failed: Canary preprocessor produced no `processed`"},
      {"encoder", "ASR processing failed: Canary encoder produced no `encoder`"},
      {"decoder", "ASR processing failed: Canary decoder produced no `decoder`"},
      {"logits", "ASR processing failed: Canary projection produced no `logits`"},
  };
  for (const auto& k : mancanti) {
    senza = {k.uscita};
    EXPECT_EQ(testoDi([&] { manager().transcribe(std::vector<float>(16000, 0.1f)); }), k.testo);
  }
}

TEST(CanaryEncoder, FotogrammiInOrdineDiTempoEMaschera) {
  // Channels on axis 1, time on axis 2, with padded strides; only 188 frames read.
  std::vector<float> memoria(1024 * 200 + 10, 0.0f);
  auto e = ml::MultiArray::wrap(memoria.data(), {1, 1024, 190}, ml::DataType::Float32, {0, 200, 1});
  for (std::int64_t c = 0; c < 1024; ++c)
    for (std::int64_t t = 0; t < 190; ++t) e->set({0, c, t}, static_cast<double>(c + 0.001 * t));
  const auto r = CanaryManager::prepareEncoderOutput(*e, 50);
  EXPECT_EQ(r.embeddings->shape(), (std::vector<std::int64_t>{1, 188, 1024}));
  for (auto [t, c] : std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 0}, {3, 7}, {187, 1023}, {100, 512}})
    EXPECT_FLOAT_EQ(static_cast<float>(r.embeddings->get({0, t, c})), static_cast<float>(c + 0.001 * t));
  for (std::int64_t t = 0; t < 188; ++t) EXPECT_EQ(r.mask->get({0, t}), t < 50 ? 1.0 : 0.0) << t;
  // Too short in time: refused rather than read past its end.
  auto corto = ml::MultiArray::make({1, 1024, 100}, ml::DataType::Float32);
  EXPECT_EQ(testoDi([&] { CanaryManager::prepareEncoderOutput(*corto, 100); }),
            "ASR processing failed: Canary encoder `encoder`: expected [1, 1024, T] with T at least 188, got [1, 1024, "
            "100]");
}

TEST_F(CanaryScriptato, SegmentiDelParlato) {
  prossimo = [](std::size_t finestra, int passo) { return passo == 0 ? 100 + static_cast<int>(finestra) : 3; };
  auto c = manager();
  const std::vector<float> x(25 * 16000, 0.1f);
  const struct {
    std::vector<VadSegment> segmenti;
    std::vector<std::int64_t> finestre;
    const char* testo;
  } casi[] = {
      {{{0, 5}, {6, 14}, {14.5, 20}}, {224000, 88000}, "t100 t101"},
      // Beyond the end dropped; a negative start begins at 0; a time that is no number is dropped.
      {{{-1, 2}, {30, 40}, {std::nan(""), 3}}, {32000}, "t100"},
      // One segment of 20 s: overlapping windows, each its own id.
      {{{2, 22}}, {240000, 128000}, "t100 t101"},
      {{}, {}, ""},
  };
  for (const auto& k : casi) {
    lunghezze.clear();
    EXPECT_EQ(c.transcribe(x, k.segmenti), k.testo);
    EXPECT_EQ(lunghezze, k.finestre);
  }
  // Groups whose text is empty leave nothing, not even a space.
  prossimo = [](std::size_t, int) { return 3; };
  EXPECT_EQ(manager().transcribe(x, {{0, 1}, {20, 21}}), "");
}

TEST(CanaryGrafi, QuarantaSecondiOgniIdUnaVolta) {
  usaRuntimeDiProva();
  CanaryManager c(CanaryModels::load(grafi() / "canary"), CanaryConfig::promptTokens(CanaryLanguage::english,
                                                                                     CanaryLanguage::english, true));
  // 40 s, 500 frames: four windows from frames 0, 150, 300 and 450; the decoder
  // reads every other frame, so the ids are those of frames 0, 2, ..., 498, once.
  const auto ids = c.transcribeChunked(toniCanary(500, 500));
  std::vector<int> attesi;
  std::string testo;
  for (std::size_t j = 0; j < 500; j += 2) {
    attesi.push_back(100 + 5 * simboloCanary(j));
    testo += (testo.empty() ? "w" : " w") + std::to_string(simboloCanary(j));
  }
  EXPECT_EQ(ids, attesi);
  EXPECT_EQ(c.decodeText(ids), testo);

  // 5 s with sound in the first 61 frames: ids of frames 0 … 60, then silence ends the text.
  std::vector<int> corti(attesi.begin(), attesi.begin() + 31);
  EXPECT_EQ(c.transcribeWindow(toniCanary(63, 61)), corti);
  EXPECT_TRUE(c.transcribeWindow({}).empty());

  // From a file at another rate: 2 s of symbol 3 (bin 20, 250 Hz), converted on reading; 25 frames, 13 ids.
  const fs::path file = fs::temp_directory_path() / ("velanto-canary-" + std::to_string(::getpid()) + ".wav");
  const std::string comando = "sox -q -D -n -r 48000 -c 1 -b 16 " + file.string() + " synth 2 sine 250 vol 0.5";
  ASSERT_EQ(std::system(comando.c_str()), 0);
  std::string tredici = "w3";
  for (int i = 1; i < 13; ++i) tredici += " w3";
  EXPECT_EQ(c.transcribeFile(file), tredici);
  fs::remove(file);
}

// The voice-activity entry: a scripted detector that hears any chunk with sound;
// two tone islands 14 s apart form two groups, read by the generated graphs.
TEST(CanaryGrafi, PauseDalRilevatoreDiVoce) {
  usaRuntimeDiProva();
  const fs::path cartella = fs::temp_directory_path() / ("velanto-canary-vad-" + std::to_string(::getpid()));
  Scriptati s{cartella};
  ml::InProcessModel rilevatore;
  rilevatore.predict = [](const ml::FeatureProvider& in, ml::State*, auto& out) {
    const auto& a = *in.featureValue("audio_input")->multiArray();
    double energia = 0;
    for (std::int64_t i = 0; i < a.count(); ++i) energia += a[i] * a[i];
    out.emplace("vad_output", ml::FeatureValue::make(array({1, 1}, energia > 1.0 ? 0.95f : 0.02f)));
    out.emplace("new_hidden_state", ml::FeatureValue::make(array({1, 128})));
    out.emplace("new_cell_state", ml::FeatureValue::make(array({1, 128})));
  };
  VadManager vad(VadConfig::defaults(), s.carica(std::move(rilevatore)));
  CanaryManager c(CanaryModels::load(grafi() / "canary"),
                  CanaryConfig::promptTokens(CanaryLanguage::english, CanaryLanguage::english, true));
  // Frames 0-49 and 224-273 sound (4 s each), one symbol per island; 30 s in all.
  // Without padding the second island's segment starts on its first frame (frame
  // 224 is chunk 70's start), where the graphs' frames line up.
  auto x = toniCanary(375, 0);
  auto suona = [&x](std::size_t da, std::size_t a, int simbolo) {
    for (std::size_t j = da * 1280; j < a * 1280; ++j)
      x[j] = 0.5f * static_cast<float>(std::cos(2 * M_PI * (8 + 4 * simbolo) * (j % 1280) / 1280.0));
  };
  suona(0, 50, 3);
  suona(224, 274, 9);
  VadSegmentationConfig config;
  config.speechPadding = 0;
  const auto segmenti = vad.segmentSpeech(vad.processSamples(x), static_cast<std::int64_t>(x.size()), config);
  ASSERT_EQ(segmenti.size(), 2u);
  EXPECT_DOUBLE_EQ(segmenti[1].startTime, 224 * 0.08);
  const auto testo = c.transcribe(x, vad, config);
  EXPECT_EQ(testo, c.transcribe(x, segmenti));
  // Each island read alone: its own symbol only, the first before the second.
  const auto tra = testo.find("w9");
  ASSERT_NE(tra, std::string::npos);
  EXPECT_EQ(testo.find("w9"), testo.find(" w9") + 1);
  for (std::size_t i = 0; i < tra; i += 3) EXPECT_EQ(testo.substr(i, 3), "w3 ") << testo;
  for (std::size_t i = tra; i < testo.size(); i += 3) EXPECT_EQ(testo.substr(i, 2), "w9") << testo;
  EXPECT_GE(tra / 3, 20u);
  fs::remove_all(cartella);
}

struct CanaryScaricamento : ConHubEDati {};

TEST_F(CanaryScaricamento, PrecisioniPresenzaPacchettiEMancanti) {
  const std::string repo(fullRemotePath(Repo::canary1bV2));
  servi(repo, "canary");
  const fs::path attesa = modelli() / "canary-1b-v2";
  EXPECT_EQ(completa(CanaryModels::download(CanaryPrecision::int8)), attesa);
  EXPECT_TRUE(registro->contiene("Downloading Canary models (int8) from HuggingFace..."));
  EXPECT_TRUE(registro->contiene("Successfully downloaded Canary models"));
  EXPECT_TRUE(CanaryModels::modelsExist(attesa, CanaryPrecision::int8));
  EXPECT_FALSE(CanaryModels::modelsExist(attesa, CanaryPrecision::int4));
  const auto m = CanaryModels::load(attesa, CanaryPrecision::int8);
  EXPECT_EQ(m.preprocessor->configuration().computeUnits, ml::ComputeUnits::cpuOnly);
  EXPECT_EQ(m.encoder->configuration().computeUnits, ml::ComputeUnits::cpuOnly);
  EXPECT_EQ(m.decoder->configuration().computeUnits, ml::ComputeUnits::cpuOnly);
  EXPECT_EQ(m.projection->configuration().computeUnits, ml::ComputeUnits::cpuAndNeuralEngine);
  EXPECT_TRUE(registro->contiene("Loaded Canary (encoder/decoder: int8)"));

  // Present: no request. Another precision's files missing: fetched.
  hub.svuotaRegistro();
  EXPECT_EQ(completa(CanaryModels::download(CanaryPrecision::int8)), attesa);
  EXPECT_TRUE(hub.richieste().empty());
  EXPECT_TRUE(registro->contiene("Canary models already present at: " + attesa.string()));
  auto gestore = completa(CanaryManager::load(CanaryPrecision::int4));
  EXPECT_FALSE(hub.richieste().empty());
  EXPECT_EQ(gestore->models().encoder->configuration().computeUnits, ml::ComputeUnits::cpuAndNeuralEngine);
  EXPECT_EQ(gestore->prompt(), CanaryConfig::promptTokens(CanaryLanguage::english, CanaryLanguage::english, true));
  std::string breve;
  for (std::size_t j = 0; j < 20; j += 2) breve += (breve.empty() ? "w" : " w") + std::to_string(simboloCanary(j));
  EXPECT_EQ(gestore->transcribe(toniCanary(20, 20)), breve);

  // An unsupported pair is refused after the models are there.
  EXPECT_EQ(testoDi([&] {
              completa(CanaryManager::load(CanaryPrecision::int4, CanaryLanguage::french, CanaryLanguage::german, true));
            }),
            "ASR processing failed: canary-1b-v2 only supports translation to or from English; fr\u2192de is not a "
            "trained task");

  // Forced on a folder that is gone: straight to the download.
  fs::remove_all(attesa);
  EXPECT_EQ(completa(CanaryModels::download(CanaryPrecision::fp16, true)), attesa);
  EXPECT_TRUE(CanaryModels::modelsExist(attesa, CanaryPrecision::fp16));

  // Only packages: compiled for the load, the folder left as it was; a missing one named.
  const fs::path pacchetti = cartella / "pacchetti";
  for (const char* b : {"Preprocessor", "Encoder", "Decoder", "Projection"}) {
    fs::create_directories(pacchetti / (std::string(b) + ".mlpackage"));
    for (const char* f : {"model.onnx", "descrizione.json"})
      fs::copy_file(grafi() / "canary" / (std::string(b) + ".mlmodelc") / f,
                    pacchetti / (std::string(b) + ".mlpackage") / f);
  }
  fs::copy_file(grafi() / "canary" / "vocab.json", pacchetti / "vocab.json");
  const auto prima = elenco(pacchetti);
  EXPECT_NO_THROW(CanaryModels::load(pacchetti, CanaryPrecision::fp16));
  EXPECT_EQ(elenco(pacchetti), prima);
  fs::remove_all(pacchetti / "Projection.mlpackage");
  EXPECT_EQ(testoDi([&] { CanaryModels::load(pacchetti, CanaryPrecision::fp16); }),
            "ASR processing failed: Canary model not found: Projection");
}

TEST_F(CanaryScaricamento, ARepositoryInCoreMlFormOnlyIsRefusedWithoutFetchingAFile) {
  const std::string repo(fullRemotePath(Repo::canary1bV2));
  for (const char* b : {"Preprocessor", "EncoderInt4", "DecoderInt4", "Projection"}) {
    hub.aggiungi(repo, std::string(b) + ".mlmodelc/coremldata.bin", prova_download::byteDi(64));
    hub.aggiungi(repo, std::string(b) + ".mlmodelc/model.mil", prova_download::byteDi(4096), true);
  }
  hub.aggiungi(repo, "vocab.json", "{}");
  const auto e = errore(CanaryModels::download(CanaryPrecision::int4));
  try {
    std::rethrow_exception(e);
  } catch (const ml::DomainError& d) {
    EXPECT_EQ(d.code(), ml::unsupportedPlatform);
  } catch (...) {
    ADD_FAILURE() << fondamenta::descrizioneDi(e);
  }
  EXPECT_FALSE(hub.richieste().empty());
  for (const auto& r : hub.richieste()) EXPECT_EQ(r.percorso.find("/resolve/"), std::string::npos) << r.percorso;
  EXPECT_FALSE(fs::exists(modelli() / "canary-1b-v2" / "vocab.json"));
}

}  // namespace
}  // namespace sonetrakit
