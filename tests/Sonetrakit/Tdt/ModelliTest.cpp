/*
 * Checks how one audio window travels from samples to the decoder, with fake in-process models
 * that record what they were given. The fixture builds the model set and modelWindowInference ties
 * it to an AsrManager; transcribeWindow then runs preprocessor, encoder and decode callback, and
 * the tests compare the recorded lengths, mel shapes and decode arguments with worked numbers.
 * Other tests cover copying, initializing and cleaning up a manager, dropped language hints, and
 * the mel helpers on their own. The fixture has to outlive the models, because their callbacks
 * write into its vectors.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "Fondamenta/Registro.hpp"
#include "Piattaforma/MLCore/InProcess.hpp"
#include "Sonetrakit/CoreMLSupport/MLArrayCache.hpp"
#include "Sonetrakit/Tdt/AsrModels.hpp"
#include "Sonetrakit/Tdt/WindowInference.hpp"

using sonetrakit::AsrManager;
using sonetrakit::AsrModelVersion;
using sonetrakit::TdtDecodeArguments;
using sonetrakit::TdtDecoderState;
using sonetrakit::TdtHypothesis;
namespace mlc = piattaforma::mlcore;
namespace fs = std::filesystem;

namespace {

std::shared_ptr<mlc::MultiArray> arrayDi(const mlc::FeatureProvider& p, const std::string& n) {
  return p.featureValue(n)->multiArray();
}
std::shared_ptr<mlc::MultiArray> scalare(double v) {
  auto a = mlc::MultiArray::make({1}, mlc::DataType::Int32);
  a->setAtOffset(0, v);
  return a;
}
// For up to 1000 elements the value equals the flat offset, so a test can tell from a value which
// source position it was copied from.
std::shared_ptr<mlc::MultiArray> melDi(std::int64_t t, mlc::DataType tipo = mlc::DataType::Float32,
                                       std::int64_t lotto = 1) {
  auto a = mlc::MultiArray::make({lotto, 4, t}, tipo);
  for (std::int64_t i = 0; i < a->count(); ++i) a->setAtOffset(i, static_cast<double>(i % 1000));
  return a;
}

// Preprocessor: 100 mel frames, valid length audio_length / 1600. Encoders: the
// encoder length tells which one ran and what it was told.
struct ModelliFinti : ::testing::Test {
  // The process id keeps test processes that run at the same time out of each other's folder,
  // which TearDown removes whole.
  fs::path cartella = fs::temp_directory_path() / ("tdt-modelli-" + std::to_string(::getpid()));
  std::vector<mlc::InProcessRegistry::Registration> registrazioni;
  std::vector<double> lunghezzeAudio;
  std::vector<std::vector<std::int64_t>> formeMel;
  std::vector<TdtDecodeArguments> decodifiche;
  std::shared_ptr<fondamenta::MemoriaRegistro> registro = std::make_shared<fondamenta::MemoriaRegistro>();
  std::shared_ptr<fondamenta::DestinazioneRegistro> precedente;

  // Ties a fake model to a bundle on disk: the callback is registered under a prefixed key, the
  // bundle is written with that same key, and loading the path yields the model. The bundle stays
  // in the folder until TearDown, so a test can load it a second time by its key.
  std::shared_ptr<const mlc::Model> modello(const std::string& chiave, mlc::InProcessModel m) {
    registrazioni.push_back(mlc::InProcessRegistry::shared().add("tdt-" + chiave, std::move(m)));
    mlc::writeBundle(cartella / (chiave + ".mlmodelc"), "tdt-" + chiave);
    return mlc::Model::load(cartella / (chiave + ".mlmodelc"));
  }
  // The encoder length it returns is segno plus the mel length it was told, so one number shows
  // both facts: 2031 is the rung (2000) told 31 frames, 1150 the main encoder (1000) told 150.
  std::shared_ptr<const mlc::Model> encoder(const std::string& chiave, double segno) {
    mlc::InProcessModel m;
    m.description.inputs = {{"mel"}, {"mel_length"}};
    m.description.inputs[1].dataType = mlc::DataType::Int32;
    m.predict = [this, segno](const mlc::FeatureProvider& in, mlc::State*, auto& out) {
      formeMel.push_back(arrayDi(in, "mel")->shape());
      out.emplace("encoder", mlc::FeatureValue::make(mlc::MultiArray::make({1, 2, 2}, mlc::DataType::Float32)));
      out.emplace("encoder_length",
                  mlc::FeatureValue::make(scalare(segno + arrayDi(in, "mel_length")->atOffset(0))));
    };
    return modello(chiave, std::move(m));
  }

  // Builds the whole set with one ladder rung of 3.0 seconds and 40 mel frames. Decoder and joint
  // do nothing, since the tests pass their own decode callback. The version is left at its
  // default; tests that need another one set it on a copy.
  sonetrakit::TdtModelSet insieme() {
    sonetrakit::TdtModelSet s;
    mlc::InProcessModel pre;
    pre.description.inputs = {{"audio_signal"}, {"audio_length"}};
    pre.description.inputs[1].dataType = mlc::DataType::Int32;
    pre.predict = [this](const mlc::FeatureProvider& in, mlc::State*, auto& out) {
      const double l = arrayDi(in, "audio_length")->atOffset(0);
      lunghezzeAudio.push_back(l);
      out.emplace("mel", mlc::FeatureValue::make(melDi(100)));
      // The cast drops the fraction: 50,000 samples give 31.25 and so 31 frames. The mel itself
      // stays 100 frames long whatever the length says, which is why a rung of 40 has something to
      // cut.
      out.emplace("mel_length", mlc::FeatureValue::make(scalare(static_cast<int>(l / 1600))));
    };
    s.preprocessorModel = modello("pre", std::move(pre));
    s.encoderModel = encoder("enc", 1000);
    s.encoderLadder = {{3.0, 40, encoder("gradino", 2000)}};
    mlc::InProcessModel vuoto;
    vuoto.predict = [](const mlc::FeatureProvider&, mlc::State*, auto&) {};
    s.decoderModel = modello("dec", vuoto);
    s.jointModel = modello("joint", vuoto);
    return s;
  }
  // Captures log lines in memory; the earlier destination is kept so that TearDown can put it back
  // for the tests that follow.
  void SetUp() override { precedente = fondamenta::installaDestinazioneRegistro(registro); }
  void TearDown() override {
    fondamenta::installaDestinazioneRegistro(precedente);
    fs::remove_all(cartella);
  }
};

}  // namespace

TEST_F(ModelliFinti, TheWindowRunsThroughThePreprocessorTheRightEncoderAndTheDecoder) {
  AsrManager m;
  // Set before the stage is made, because the decoder gets the vocabulary the stage was made with;
  // the loop below compares the two.
  m.vocabulary = {{1, "\u2581a"}};
  auto modelli = insieme();
  m.windowInference = sonetrakit::modelWindowInference(modelli, [&](const TdtDecodeArguments& a, TdtDecoderState&) {
    decodifiche.push_back(a);
    return TdtHypothesis();
  }, m);
  // One window: the real sample count and length policy go in; the audio length told to the
  // preprocessor, the mel frames handed to the encoder, the encoder's coded length and the
  // decoder's frame limit come out.
  struct Caso {
    int reale, politica;
    double audio;
    std::int64_t tempoMel;
    int lunghezzaEncoder, frames;
  };
  // The decoder's frame limit is the sample count over 1280, rounded up: 50,000 gives 39.06 and so
  // 40, also in the third case, where the models are told 240,000. Trimming does lower it: 96,000
  // gives exactly 75, where the untrimmed 100,000 would give 79.
  const std::vector<Caso> casi{
      {50000, 0, 50000, 40, 2031, 40},      // the rung covers 31 mel frames: mel cut to 40
      {50000, 1, 50000, 40, 2040, 40},      // told the rung's full length
      {50000, 2, 240000, 100, 1150, 40},    // 150 frames: the main encoder, uncut
      {100000, 4, 96000, 100, 1060, 75},    // trimmed: 96,000 samples, 60 mel frames
  };
  for (const auto& c : casi) {
    AsrManager::WindowRequest r;
    // The buffer is a full window of 240,000 samples in each case; only actualLength says how much
    // of it is real audio.
    r.samples.assign(240000, 0.1f);
    r.actualLength = c.reale;
    r.language = sonetrakit::Language::italian;
    TdtDecoderState s;
    const auto [h, lunghezza] = m.transcribeWindow(r, {c.politica}, s);
    EXPECT_EQ(lunghezzeAudio.back(), c.audio) << c.politica;
    EXPECT_EQ(formeMel.back(), (std::vector<std::int64_t>{1, 4, c.tempoMel}));
    EXPECT_EQ(lunghezza, c.lunghezzaEncoder);
    EXPECT_EQ(decodifiche.back().actualFrames, c.frames);
    EXPECT_EQ(decodifiche.back().config.tdtConfig.blankId, 8192);
    EXPECT_EQ(decodifiche.back().language, sonetrakit::Language::italian);
    ASSERT_NE(decodifiche.back().vocabulary, nullptr);
    EXPECT_EQ(*decodifiche.back().vocabulary, m.vocabulary);
  }
  // Despite the Italian hint nothing is logged, as the set's default version passes the hint on to
  // the decoder.
  EXPECT_TRUE(registro->righe().empty());
  // The audio array went back to the shared cache, also after a failing window.
  const auto inCache = [] {
    return sonetrakit::MLArrayCache::shared().cachedCount({1, 240000}, mlc::DataType::Float32).value_or(0);
  };
  // A lower bound, not an exact count, since the cache is shared and may already hold arrays of
  // this shape.
  EXPECT_GE(inCache(), 1u);
  // The preprocessor's mel has 100 frames, so cutting it to 200 throws after the audio array was
  // taken. The stage is made again below so that it works with the changed rung.
  modelli.encoderLadder[0].melFrames = 200;  // a mel shorter than the rung cannot be cut
  m.windowInference = sonetrakit::modelWindowInference(modelli, [&](const TdtDecodeArguments& a, TdtDecoderState&) {
    decodifiche.push_back(a);
    return TdtHypothesis();
  }, m);
  const auto prima = inCache();
  AsrManager::WindowRequest r;
  r.samples.assign(240000, 0.1f);
  TdtDecoderState s;
  EXPECT_THROW(m.transcribeWindow(r, {}, s), sonetrakit::ASRError);
  // An equal count shows that the array went back on the error path too; a leaked one would leave
  // the cache one short.
  EXPECT_EQ(inCache(), prima);
}

// A copied manager (a worker of the long-audio runner) decodes with what its
// window stage was made with, also once the manager it was copied from is gone.
TEST_F(ModelliFinti, ACopyOutlivesTheManagerItWasCopiedFrom) {
  auto originale = std::make_unique<AsrManager>();
  originale->vocabulary = {{1, "\u2581a"}, {2, "."}};
  originale->punctuationTokenIds = {2};
  originale->config.tdtConfig.maxSymbolsPerStep = 3;
  originale->windowInference =
      sonetrakit::modelWindowInference(insieme(), [&](const TdtDecodeArguments& a, TdtDecoderState&) {
        decodifiche.push_back(a);
        return TdtHypothesis();
      }, *originale);
  const AsrManager copia = *originale;
  // Destroying the source before the copy is used makes any pointer or reference back into it
  // dangle, so the checks below hold only if the stage owns its vocabulary, punctuation ids and
  // config.
  originale.reset();
  AsrManager::WindowRequest r;
  r.samples.assign(240000, 0.1f);
  r.language = sonetrakit::Language::italian;
  TdtDecoderState s;
  copia.transcribeWindow(r, {}, s);
  ASSERT_EQ(decodifiche.size(), 1u);
  ASSERT_NE(decodifiche[0].vocabulary, nullptr);
  EXPECT_EQ(*decodifiche[0].vocabulary, (std::map<int, std::string>{{1, "\u2581a"}, {2, "."}}));
  EXPECT_EQ(decodifiche[0].punctuationTokenIds, std::set<int>{2});
  EXPECT_EQ(decodifiche[0].config.tdtConfig.maxSymbolsPerStep, 3);
}

// A set taken in is available when it holds every network its version needs
// (the fused front end of tdtCtc110m has no encoder); released, it is gone.
TEST_F(ModelliFinti, ATakenInSetIsAvailableWithTheNetworksItsVersionNeeds) {
  // Called for its side effect too: it writes the bundles that caricato loads again by key.
  const auto base = insieme();
  auto caricato = [&](const char* chiave) {
    return mlc::Model::load(cartella / (std::string(chiave) + ".mlmodelc"));
  };
  sonetrakit::AsrModels set;
  set.preprocessor = caricato("pre");
  set.decoder = caricato("dec");
  set.joint = caricato("joint");
  set.encoderLadder = base.encoderLadder;
  // Tokens 4 and 5 are expected as punctuation and 3 is not, so the leading word mark of token 5
  // doesn't hide the "!" behind it.
  set.vocabulary = {{3, "\u2581ciao"}, {4, "?"}, {5, "\u2581!"}};
  // The encoder is still unset here, which is the only reason v3 comes out as not available.
  for (const auto& [versione, disponibile] :
       {std::pair{AsrModelVersion::tdtCtc110m, true}, std::pair{AsrModelVersion::v3, false}}) {
    set.version = versione;
    AsrManager m(sonetrakit::ASRConfig{}, set);
    EXPECT_EQ(m.isAvailable(), disponibile) << sonetrakit::caseName(versione);
    EXPECT_EQ(m.decoderLayerCount(), versione == AsrModelVersion::tdtCtc110m ? 1 : 2);
    EXPECT_EQ(m.punctuationTokenIds, (std::set<int>{4, 5}));
    EXPECT_EQ(m.encoderLadderSeconds, std::vector<double>{3.0});
  }
  // The version is still v3 from the last pass of the loop, so adding the encoder completes the
  // set.
  set.encoder = caricato("enc");
  AsrManager m;
  m.initialize(set);
  EXPECT_TRUE(m.isAvailable());
  m.cleanup();
  EXPECT_FALSE(m.isAvailable() || m.asrModels || m.version);
  EXPECT_TRUE(m.encoderLadderSeconds.empty());
  // The vocabulary survives cleanup, unlike the models, the version and the ladder.
  EXPECT_EQ(m.vocabulary, set.vocabulary);
}

TEST_F(ModelliFinti, LanguageHintsDroppedOutsideTheV3Family) {
  AsrManager m;
  // Columns are version, expected blank id, expected encoder hidden size and a part of the
  // expected message.
  const std::vector<std::tuple<AsrModelVersion, int, int, std::string>> casi{
      {AsrModelVersion::v2, 1024, 1024,
       "Ignoring `language` hint: script filtering requires the v3 joint decoder; loaded model is v2."},
      {AsrModelVersion::tdtCtc110m, 1024, 512,
       "Ignoring `language` hint: script filtering requires the v3 joint decoder; loaded model is tdtCtc110m."},
      {AsrModelVersion::tdtJa, 3072, 1024, "Ignoring `language` hint for tdtJa: TokenLanguageFilter"}};
  auto base = insieme();
  for (const auto& [versione, blank, nascosto, messaggio] : casi) {
    // Copies the set and changes only the version, so the models are registered and written once
    // for the three passes.
    auto modelli = base;
    modelli.version = versione;
    m.windowInference = sonetrakit::modelWindowInference(modelli, [&](const TdtDecodeArguments& a, TdtDecoderState&) {
      decodifiche.push_back(a);
      return TdtHypothesis();
    }, m);
    AsrManager::WindowRequest r;
    r.samples.assign(240000, 0.1f);
    TdtDecoderState s;
    // Drops the message of the previous pass, which would otherwise break the check for an empty
    // log.
    registro->svuota();
    m.transcribeWindow(r, {}, s);
    EXPECT_TRUE(registro->righe().empty());  // no hint, no message
    r.language = sonetrakit::Language::english;
    m.transcribeWindow(r, {}, s);
    EXPECT_TRUE(registro->contiene(messaggio));
    // Without a usable hint the decoder gets no vocabulary either, so it can't filter by script.
    EXPECT_FALSE(decodifiche.back().language || decodifiche.back().vocabulary);
    EXPECT_EQ(decodifiche.back().config.tdtConfig.blankId, blank);
    EXPECT_EQ(decodifiche.back().config.encoderHiddenSize, nascosto);
  }
}

TEST(TdtEncoderInput, MelSlicingAndFullLength) {
  // The extra feature has nothing to do with slicing; it shows that features other than the mel
  // are carried over.
  auto fornitore = [](std::shared_ptr<mlc::MultiArray> mel) {
    return std::make_shared<mlc::DictionaryFeatureProvider>(std::map<std::string, mlc::FeatureValue>{
        {"mel", mlc::FeatureValue::make(mel)}, {"mel_length", mlc::FeatureValue::make(scalare(7))},
        {"altro", mlc::FeatureValue::make(std::int64_t{3})}});
  };
  const auto p = fornitore(melDi(10));
  const auto tagliato = sonetrakit::sliceMel(p, 6);
  const auto mel = arrayDi(*tagliato, "mel");
  EXPECT_EQ(mel->shape(), (std::vector<std::int64_t>{1, 4, 6}));
  // In the cut array this element sits at offset 2 * 6 + 5 = 17, so copying just the first 24
  // values would give 17 here instead of 25.
  EXPECT_EQ(mel->get({0, 2, 5}), 25.0);  // row 2 of the source starts at 20
  // Slicing leaves the valid length alone, even at 7 for 6 frames; useFullMelLength below is what
  // sets it to the mel's own 6.
  EXPECT_EQ(arrayDi(*tagliato, "mel_length")->atOffset(0), 7.0);
  EXPECT_TRUE(tagliato->featureValue("altro"));
  // Compares pointers: with nothing to cut, the same provider comes back and no copy is made.
  EXPECT_EQ(sonetrakit::sliceMel(p, 10), p);  // already that long
  const auto pieno = sonetrakit::useFullMelLength(tagliato);
  EXPECT_EQ(arrayDi(*pieno, "mel_length")->atOffset(0), 6.0);
  // Three reasons to refuse: an element type other than Float32, a batch of two, and a mel of 4
  // frames where 6 are asked for. The message carries shape and type, so the cases can be told
  // apart.
  for (const auto& [mel, testo] :
       {std::pair{melDi(10, mlc::DataType::Float16), "Cannot slice mel [1, 4, 10] of type 65552 to 6 frames"},
        std::pair{melDi(10, mlc::DataType::Float32, 2), "Cannot slice mel [2, 4, 10] of type 65568 to 6 frames"},
        std::pair{melDi(4), "Cannot slice mel [1, 4, 4] of type 65568 to 6 frames"}}) {
    try {
      sonetrakit::sliceMel(fornitore(mel), 6);
      ADD_FAILURE() << testo;
    } catch (const sonetrakit::ASRError& e) {
      EXPECT_EQ(e.descrizione(), std::string("ASR processing failed: ") + testo);
    }
  }
}
