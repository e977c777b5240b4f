// A transducer model set in the Linux form, written at test time with the
// networks' feature names and shapes, comes from the fake hub through the real
// download, cache and load: the encoder's fixed-length functions become the
// ladder, the vocabulary is fetched on its own, a second load asks the hub
// nothing, and a network whose description disagrees with its graph fails
// after one fresh download of that network alone.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <mutex>
#include <set>

#include "Fondamenta/FileAtomico.hpp"
#include "Sonetrakit/Download/HubModelCacheAccess.hpp"
#include "Sonetrakit/Download/ProvaHub.hpp"
#include "Sonetrakit/Tdt/AsrModels.hpp"
#include "Sonetrakit/Tdt/ChunkProcessor.hpp"
#include "Sonetrakit/Tdt/Pianta.hpp"

namespace sonetrakit {
namespace {

namespace fs = std::filesystem;
namespace mlc = piattaforma::mlcore;
using finto_hub::FintoHub;

class InsiemeDalHub : public prova_download::ConHub {
 protected:
  void SetUp() override {
    ConHub::SetUp();
    modelli = cartella / "Models";
    mlc::Model::setRuntimeLibraryPath(fs::path(VELANTO_MLCORE_PROVA) / "libonnxruntime.so.1");
    pubblica("parakeet-tdt-0.6b-v3", repo);
  }
  void pubblica(const std::string& cartellaFixture, const std::string& suRepo) {
    const fs::path sorgente = fs::path(VELANTO_TDT_PROVA) / cartellaFixture;
    for (const auto& e : fs::recursive_directory_iterator(sorgente)) {
      if (!e.is_regular_file()) continue;
      const auto percorso = fs::relative(e.path(), sorgente).string();
      file[percorso] = fondamenta::FileAtomico::leggi(e.path());
      hub.aggiungi(suRepo, percorso, file[percorso], percorso.ends_with(".onnx"));
    }
  }
  AsrModels carica() {
    HubModelCacheAccess accesso;
    return completa(AsrModels::downloadAndLoad(accesso, modelli / "parakeet-tdt-0.6b-v3", std::nullopt,
                                               AsrModelVersion::v3, ParakeetEncoderPrecision::int8, std::nullopt));
  }
  // A generated set published as the ultra repository, and loaded from there.
  AsrModels caricaUltra(const std::string& cartellaFixture) {
    pubblica(cartellaFixture, remotePath(Repo::parakeetUltra));
    HubModelCacheAccess accesso;
    return completa(AsrModels::downloadAndLoad(accesso, cartella / "Models" / "parakeet-ultra", std::nullopt,
                                               AsrModelVersion::ultra, ParakeetEncoderPrecision::int8, std::nullopt));
  }
  std::size_t richiesteDi(const std::string& percorso) {
    return hub.richieste(FintoHub::percorsoFile(repo, "main", percorso)).size();
  }
  const std::string repo = remotePath(Repo::parakeetV3);
  std::map<std::string, std::string> file;
  fs::path modelli;
};

TEST_F(InsiemeDalHub, DalHubAllaScalaDelEncoder) {
  const auto m = carica();
  ASSERT_TRUE(m.preprocessor && m.encoder && m.decoder && m.joint);
  EXPECT_EQ(m.vocabulary.size(), 8192u);
  EXPECT_EQ(m.vocabulary.at(17), "\u2581w17");
  ASSERT_EQ(m.encoderLadder.size(), 2u);
  EXPECT_EQ(m.encoderLadder[0].seconds, 10.0);
  EXPECT_EQ(m.encoderLadder[0].melFrames, 1001);
  EXPECT_EQ(m.encoderLadder[0].model->configuration().functionName, "enc_10000ms");
  EXPECT_EQ(m.encoderLadder[1].seconds, 15.0);
  EXPECT_EQ(m.encoderLadder[1].model, m.encoder);
  EXPECT_TRUE(registro->contiene("Encoder ladder: 10.0 s, 15.0 s"));
  // The networks run: the preprocessor gives its 1501 mel frames, the 10 s rung its 126 encoder frames.
  auto audio = mlc::MultiArray::make({1, 240000}, mlc::DataType::Float32);
  auto lunghezza = mlc::MultiArray::make({1}, mlc::DataType::Int32);
  lunghezza->setAtOffset(0, 240000);
  const auto mel = m.preprocessor->predict(mlc::DictionaryFeatureProvider(
      {{"audio_signal", mlc::FeatureValue::make(audio)}, {"audio_length", mlc::FeatureValue::make(lunghezza)}}));
  EXPECT_EQ(mel->featureValue("mel")->multiArray()->shape(), (std::vector<std::int64_t>{1, 128, 1501}));
  auto corto = mlc::MultiArray::make({1, 128, 1001}, mlc::DataType::Float32);
  const auto enc = m.encoderLadder[0].model->predict(mlc::DictionaryFeatureProvider(
      {{"mel", mlc::FeatureValue::make(corto)}, {"mel_length", mlc::FeatureValue::make(lunghezza)}}));
  EXPECT_EQ(enc->featureValue("encoder")->multiArray()->shape(), (std::vector<std::int64_t>{1, 1024, 126}));
  // The vocabulary is not among the repository's required files: fetched once on its own.
  EXPECT_EQ(richiesteDi("parakeet_vocab.json"), 1u);
  EXPECT_EQ(richiesteDi("Encoder.mlmodelc/functions/enc_10000ms/model.onnx"), 1u);

  // A second load reads the revision marker and the cache: not one request.
  hub.svuotaRegistro();
  EXPECT_EQ(carica().encoderLadder.size(), 2u);
  EXPECT_TRUE(hub.richieste().empty());
}

TEST_F(InsiemeDalHub, DescrizioneInDisaccordoColGrafo) {
  // The published decoder describes an input its graph does not have.
  auto d = file.at("Decoder.mlmodelc/descrizione.json");
  d.replace(d.find("\"h_in\""), 6, "\"h_xx\"");
  hub.aggiungi(repo, "Decoder.mlmodelc/descrizione.json", d);
  try {
    carica();
    ADD_FAILURE() << "loaded";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("h_"), std::string::npos) << e.what();
  }
  // Only the decoder was deleted and fetched again; the other networks stay.
  EXPECT_EQ(richiesteDi("Decoder.mlmodelc/model.onnx"), 2u);
  EXPECT_EQ(richiesteDi("Encoder.mlmodelc/model.onnx"), 1u);
  EXPECT_TRUE(registro->contiene("First load failed: "));
  EXPECT_TRUE(fs::exists(modelli / "parakeet-tdt-0.6b-v3" / "Encoder.mlmodelc" / "model.onnx"));
}

// Minutes of planted audio through the whole road: the set from the hub, the
// manager's window stage over its networks and the package's own decoding
// loop, the long-audio runner on one worker and on four.
TEST_F(InsiemeDalHub, MinutiDiAudioDalHubAlTesto) {
  const auto modelli = caricaUltra("parakeet-ultra");
  const auto p = pianta(150 * 1000 / 80, 7, [](int f) { return f % 500 > 460; });
  std::vector<std::vector<std::pair<int, int>>> esiti;
  for (int lavoratori : {1, 4}) {
    SCOPED_TRACE(lavoratori);
    ASRConfig config;
    config.parallelChunkConcurrency = lavoratori;
    AsrManager m(config, modelli);
    auto stato = m.freshDecoderState();
    const auto r = m.transcribeWithState(p.audio, stato, std::nullopt);
    ASSERT_TRUE(r.tokenTimings);
    EXPECT_EQ(letti(r), p.attesi);
    esiti.push_back(letti(r));
  }
  EXPECT_EQ(esiti[0], esiti[1]);
}

// A set with a ladder of encoder functions and a vocabulary of its own, taken
// in by the manager as it comes from the hub: the long-audio runner plans with
// the ladder (windows cut at pauses end there, decoded by the shorter rung) and
// the sentence ends are the vocabulary's, not v3's.
TEST_F(InsiemeDalHub, LaScalaEIlVocabolarioDelInsiemeArrivanoAlGestore) {
  const auto modelli = caricaUltra("parakeet-scala");
  ASSERT_EQ(modelli.encoderLadder.size(), 2u);
  ASRConfig config;
  config.parallelChunkConcurrency = 2;
  AsrManager m(config, modelli);
  EXPECT_TRUE(m.isAvailable());
  EXPECT_EQ(m.encoderLadderSeconds, (std::vector<double>{10.0, 15.0}));
  EXPECT_EQ(m.punctuationTokenIds, (std::set<int>{91}));
  EXPECT_FALSE(registro->contiene("Loading AsrManager with provided models"));

  // Two minutes with a pause of about 3 s every 40 s: windows end at the pause cuts.
  const auto p = pianta(120 * 1000 / 80, 7, [](int f) { return f % 500 > 460; });
  ChunkProcessor c;
  c.sampleSource = std::make_shared<ArrayAudioSampleSource>(p.audio);
  c.totalSamples = static_cast<ChunkProcessor::Samples>(p.audio.size());
  const auto conScala = c.planWindows(false, AsrModelVersion::ultra, 2);
  ASSERT_NE(conScala.frames, c.planWindows(false, AsrModelVersion::ultra, 0).frames);
  std::map<int, std::pair<double, double>> riportate;
  std::mutex mr;
  m.windowHandler = [&](const AsrManager::WindowProgress& w) {
    std::lock_guard g(mr);
    riportate[w.index] = {w.startSeconds, w.endSeconds};
  };
  auto stato = m.freshDecoderState();
  const auto r = m.transcribeSamples(p.audio, stato, std::nullopt);
  ASSERT_TRUE(r.tokenTimings);
  EXPECT_EQ(letti(r), p.attesi);
  ASSERT_EQ(riportate.size(), conScala.frames.size());
  for (std::size_t i = 0; i < conScala.frames.size(); ++i) {
    EXPECT_DOUBLE_EQ(riportate[static_cast<int>(i)].first, conScala.frames[i].decodeStart * 0.08) << i;
    EXPECT_DOUBLE_EQ(riportate[static_cast<int>(i)].second, conScala.frames[i].end * 0.08) << i;
  }

  // A chunk that goes on keeps its prediction after a word v3 calls a sentence
  // end, and drops it after the set's own full stop.
  AsrManager preso;
  preso.initialize(modelli);
  EXPECT_TRUE(registro->contiene("Loading AsrManager with provided models"));
  EXPECT_TRUE(registro->contiene("AsrManager loaded successfully with provided models"));
  for (const auto& [ultimo, senzaPredizione] : {std::pair{7883, false}, std::pair{91, true}}) {
    SCOPED_TRACE(ultimo);
    std::vector<float> audio(48000, 0.0f);
    std::fill_n(audio.begin() + 5 * kPiantaFrame, kPiantaFrame, 0.02f);
    std::fill_n(audio.begin() + 9 * kPiantaFrame, kPiantaFrame, static_cast<float>(ultimo) / 1000.0f);
    auto s = preso.freshDecoderState();
    const auto pezzo = preso.transcribeStreamingChunk(audio, s, {}, std::nullopt, 0, 0, false, std::nullopt);
    EXPECT_EQ(pezzo.tokens, (std::vector<int>{20, ultimo}));
    EXPECT_EQ(s.lastToken, ultimo);
    EXPECT_EQ(s.predictorOutput == nullptr, senzaPredizione);
  }
}

}  // namespace
}  // namespace sonetrakit
