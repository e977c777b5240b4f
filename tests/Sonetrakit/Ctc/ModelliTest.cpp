// The CTC model folders on generated graphs with the real contract: tone-coded
// audio whose planted tokens come back at their frames through both
// precisions and both output layouts, the spotter across the overlap of a
// recording longer than one pass, the folder's vocabulary and tokenizer,
// downloads through the fake hub, and the direct load's errors.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "Sonetrakit/Ctc/CtcDecoding.hpp"
#include "Sonetrakit/Ctc/CtcKeywordSpotter.hpp"
#include "Sonetrakit/Ctc/CtcTokenizer.hpp"
#include "Sonetrakit/Download/HubModelCacheAccess.hpp"
#include "Sonetrakit/Download/ProvaHub.hpp"
#include "Sonetrakit/Foundation/ASRTypes.hpp"
#include "Sonetrakit/Foundation/BoundedRead.hpp"
#include "Sonetrakit/Tdt/ParakeetLanguageModels.hpp"
#include "Toni.hpp"

namespace sonetrakit {
namespace {

namespace fs = std::filesystem;
namespace mlc = piattaforma::mlcore;
using namespace prova_ctc_toni;

// Token ids come from the tokenizer passed in, so the terms carry the same numbering as the tones
// the tests plant: "Velanto" gets {3, 1, 4} and "Sonetra" {5, 0, 2}.
CustomVocabularyContext vocabolario(const CtcTokenizer& tok) {
  CustomVocabularyContext v;
  for (const char* testo : {"Velanto", "Sonetra"}) {
    auto termine = CustomVocabularyTerm::make(testo);
    termine.ctcTokenIds = tok.encode(testo);
    v.terms.push_back(termine);
  }
  return v;
}

class ModelliCtc : public prova_download::ConHub {
 protected:
  // gtest calls only the most derived SetUp, so the base one has to be called here by hand, and it
  // goes first.
  void SetUp() override {
    ConHub::SetUp();
    usaRuntime();
  }
};

}  // namespace

TEST_F(ModelliCtc, PlantedTermsAtTheirFramesInBothPrecisionsAndLayouts) {
  const auto tok = CtcTokenizer::load(materiale("f32"));
  // The audio below is planted with these ids as literals. A tokenizer giving others would make
  // each later check look for the wrong tokens, hence ASSERT and not EXPECT.
  ASSERT_EQ(tok->encode("Velanto"), (std::vector<int>{3, 1, 4}));
  ASSERT_EQ(tok->encode("Sonetra"), (std::vector<int>{5, 0, 2}));
  const auto vocab = vocabolario(*tok);
  // 100000 samples are 6.25 s at 16 kHz, well inside one pass of 240000, so no joining of chunks
  // comes into this test.
  const auto audio = audioCodificato(100000, parola({3, 1, 4}, 40));

  for (const char* insieme : {"f32", "f16"}) {
    SCOPED_TRACE(insieme);
    const bool f16 = std::string(insieme) == "f16";
    const auto modelli = CtcModels::loadDirectly(materiale(insieme), CtcModelVariant::ctc110m);
    ASSERT_EQ(modelli.vocabulary.size(), 6u);
    // The second argument is the blank's index. With token ids 0 to 5 it is 6, one past the last
    // token, and so depends on the size of the folder's vocabulary.
    CtcKeywordSpotter spotter(modelli, static_cast<int>(modelli.vocabulary.size()));
    const auto lp = spotter.computeLogProbs(audio);
    // 188 frames for a full pass; 100000 samples keep ceil(100000 / (240000 / 188)) = 79.
    EXPECT_EQ(lp.totalFrames, 79);
    EXPECT_EQ(lp.audioSamplesUsed, 100000);
    // The duration is the real audio spread over the frames kept: 6.25 s / 79 is about 0.0791 s.
    // That is slightly less than the 0.0798 s of a full pass (15 s / 188), because 79 was rounded
    // up.
    EXPECT_DOUBLE_EQ(lp.frameDuration, 100000.0 / 79 / 16000);
    // Decoding yields the lower-case pieces of the vocabulary file, whereas a detection further
    // down keeps the term's own spelling, "Velanto".
    EXPECT_EQ(ctcGreedyDecode(lp.logProbs, modelli.vocabulary, kBlank), "velanto");
    // The raw head is sure; the post-softmax one only ranks (its rows are probabilities).
    const auto esito = spotter.spotKeywords(audio, vocab, f16 ? std::optional<float>(-1.5f) : std::nullopt);
    // "Sonetra" is in the vocabulary but not in the audio, so a count of one also shows that
    // nothing absent is reported. ASSERT, because element 0 is read next.
    ASSERT_EQ(esito.detections.size(), 1u);
    const auto& d = esito.detections[0];
    EXPECT_EQ(d.term.text, "Velanto");
    EXPECT_EQ(d.startFrame, 40);
    // Three tokens planted from frame 40 finish at 43: the end frame is the one after the last
    // token, not the last token's own.
    EXPECT_EQ(d.endFrame, 43);
    EXPECT_EQ(d.totalFrames, 79);
    EXPECT_DOUBLE_EQ(d.startTime, 40 * lp.frameDuration);
    // Probabilities sent through a plain log-softmax over six tokens and the blank reach at best
    // ln(e / (e + 6)), about -1.17. A post-softmax head therefore cannot come near -0.01, but a
    // certain frame still clears -1.5.
    EXPECT_GT(d.score, f16 ? -1.5f : -0.01f);
    // Exact equality of the rows: spotting has to hand back the same log-probabilities that
    // computeLogProbs gives for the same audio.
    EXPECT_EQ(esito.logProbs, lp.logProbs);
  }
}

TEST_F(ModelliCtc, ALongRecordingIsJoinedAcrossItsOverlap) {
  const auto modelli = CtcModels::loadDirectly(materiale("f32"), CtcModelVariant::ctc110m);
  const auto tok = CtcTokenizer::load(materiale("f32"));
  CtcKeywordSpotter spotter(modelli, kBlank);
  // 25 s: chunks [0, 240000) and [208000, 400000). "Velanto" inside the 2 s
  // overlap (frames 166-171 of the first chunk), "Sonetra" at 20 s.
  auto toni = parola({3, 1, 4}, 166, 2);
  // Frame 250 at 0.08 s is 20 s, or sample 320000. That is past the end of the first chunk, so
  // this word can come from the second chunk alone.
  for (const auto& t : parola({5, 0, 2}, 250, 2)) toni.push_back(t);
  const auto audio = audioCodificato(400000, toni);
  const auto lp = spotter.computeLogProbsChunked(audio);
  // The second chunk holds 192000 samples, so it keeps ceil(192000 / (240000 / 188)) = ceil(150.4)
  // = 151 frames. The 2 s overlap is 25 frames, counted once: 188 - 25 + 151 = 314.
  EXPECT_EQ(lp.totalFrames, 188 - 25 + 151);
  EXPECT_EQ(lp.audioSamplesUsed, 400000);
  // A joined recording keeps the frame duration of a full pass. Dividing the 25 s by the 314
  // joined frames would give a slightly smaller value and shift the later times.
  EXPECT_DOUBLE_EQ(lp.frameDuration, 240000.0 / 188 / 16000);
  const auto esito = spotter.spotKeywords(audio, vocabolario(*tok));
  EXPECT_EQ(esito.totalFrames, lp.totalFrames);
  // Both chunks hear "Velanto" in the overlap. Exactly two detections means that the joined rows
  // report it once.
  ASSERT_EQ(esito.detections.size(), 2u);
  // These times use the 0.08 s grid of the tones, while detections are timed with frames of about
  // 0.0798 s. At frame 256 the two have drifted some 0.054 s apart, which the tolerance of two
  // frames (about 0.16 s) absorbs.
  const struct {
    const char* testo;
    double inizio, fine;  // seconds of the planted tones
  } attesi[] = {{"Velanto", 166 * 0.08, 172 * 0.08}, {"Sonetra", 250 * 0.08, 256 * 0.08}};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(attesi[i].testo);
    const auto& d = esito.detections[i];
    EXPECT_EQ(d.term.text, attesi[i].testo);
    // The best path takes the last frame of the first token; a frame of slack
    // for the half-frame shift of the second chunk's grid.
    EXPECT_NEAR(d.startTime, attesi[i].inizio + 0.08, 2 * lp.frameDuration);
    EXPECT_NEAR(d.endTime, attesi[i].fine, 2 * lp.frameDuration);
  }
  // Each token was planted over two frames, so the text also shows that repeats collapse and that
  // the seam neither doubles nor drops a piece.
  EXPECT_EQ(ctcGreedyDecode(lp.logProbs, modelli.vocabulary, kBlank), "velanto sonetra");
}

TEST_F(ModelliCtc, DownloadLoadAndAForcedDownloadThatKeepsTheNeighbours) {
  serviCartella(hub, std::string(fullRemotePath(Repo::parakeetCtc110m)), materiale("f32"));
  const fs::path radice = cartella / "Models";
  const fs::path versione = radice / "parakeet-ctc-110m-coreml";
  auto modelli = completa(CtcModels::downloadAndLoad(versione, CtcModelVariant::ctc110m));
  EXPECT_TRUE(CtcModels::modelsExist(versione));
  // Id 3 is the first piece of "Velanto", with the word-start mark kept in the vocabulary as it
  // stands in the file.
  EXPECT_EQ(modelli.vocabulary.at(3), "\u2581ve");
  // No configuration was passed, so the models must carry the default one.
  EXPECT_EQ(modelli.configuration.computeUnits, mlc::ComputeUnits::cpuAndNeuralEngine);
  EXPECT_TRUE(registro->contiene("Successfully loaded CTC models (Parakeet CTC 110M (hybrid)) and vocabulary"));

  // Present: no request at all.
  hub.svuotaRegistro();
  EXPECT_EQ(completa(CtcModels::download(versione, CtcModelVariant::ctc110m, false)), versione);
  // The hub's log was emptied just before the call, so an empty list speaks for this download
  // alone and not for the first one.
  EXPECT_TRUE(hub.richieste().empty());
  EXPECT_TRUE(registro->contiene("CTC models already present at: " + versione.string()));

  // A forced download named after a shared folder removes the variant's folder
  // only: the shared folder's own files and a neighbouring model survive.
  prova_download::scrivi(radice / "condivisa" / "appunti.txt", "miei");
  prova_download::scrivi(radice / "altro-modello" / "pesi.bin", "altri");
  // A stale file that the hub does not serve. Downloading over the folder would leave it in place,
  // so its absence later proves that the folder was removed first.
  prova_download::scrivi(versione / "vecchio.bin", "da togliere");
  hub.svuotaRegistro();
  // The call returns the path it was given, yet the files land in the variant's own folder beside
  // it, under the same parent. Here that is the folder held in versione, which is checked below.
  EXPECT_EQ(completa(CtcModels::download(radice / "condivisa", CtcModelVariant::ctc110m, true)), radice / "condivisa");
  EXPECT_EQ(prova_download::leggi(radice / "condivisa" / "appunti.txt"), "miei");
  EXPECT_EQ(prova_download::leggi(radice / "altro-modello" / "pesi.bin"), "altri");
  EXPECT_FALSE(fs::exists(versione / "vecchio.bin"));
  EXPECT_TRUE(CtcModels::modelsExist(versione));
  EXPECT_FALSE(hub.richieste().empty());
}

// The real hub holds Core ML bundles only: one listing, no file fetched, the
// platform's refusal, and nothing in the cache lost.
TEST_F(ModelliCtc, ACoreMlOnlyRepositoryIsRefusedWithoutFetchingAFile) {
  const std::string repo(fullRemotePath(Repo::parakeetCtc06b));
  for (const char* b : {"MelSpectrogram", "AudioEncoder"}) {
    hub.aggiungi(repo, std::string(b) + ".mlmodelc/coremldata.bin", prova_download::byteDi(64));
    hub.aggiungi(repo, std::string(b) + ".mlmodelc/model.mil", prova_download::byteDi(4096), true);
  }
  hub.aggiungi(repo, "vocab.json", "{}");
  const fs::path versione = cartella / "Models" / "parakeet-ctc-0.6b-coreml";
  // Something already in the cache folder. It must outlive the refusal, because a cleanup after a
  // failed download could take it away too.
  prova_download::scrivi(versione / "tokenizer.json", "{}");
  const auto e = errore(CtcModels::downloadAndLoad(versione, CtcModelVariant::ctc06b));
  try {
    // The error arrives as an exception_ptr, and rethrowing it is the way to reach its type and
    // code. The catch-all turns any other type into a failure that shows its description.
    std::rethrow_exception(e);
  } catch (const mlc::DomainError& d) {
    EXPECT_EQ(d.code(), mlc::unsupportedPlatform);
  } catch (...) {
    ADD_FAILURE() << fondamenta::descrizioneDi(e);
  }
  // File contents are requested under paths with "/resolve/", so listing requests may appear here
  // but no download may.
  for (const auto& r : hub.richieste()) EXPECT_EQ(r.percorso.find("/resolve/"), std::string::npos) << r.percorso;
  EXPECT_EQ(prova_download::leggi(versione / "tokenizer.json"), "{}");
}

TEST_F(ModelliCtc, VocabularyFilesAndDirectLoadErrors) {
  // Keys are read as whole integers: a sign and leading zeros are accepted ("+1" gives 1, "007"
  // gives 7), while "x" and "1.5" are skipped one by one. A root that is not an object, or one
  // value that is not a string, empties the whole result.
  const struct {
    const char* json;
    std::map<int, std::string> atteso;
  } casi[] = {
      {R"({"0": "a", "+1": "b", "-2": "c", "x": "d", "1.5": "e", "007": "f"})",
       {{0, "a"}, {1, "b"}, {-2, "c"}, {7, "f"}}},
      {R"(["a", "b"])", {}},
      {R"({"0": "a", "1": 2})", {}},
  };
  for (const auto& c : casi) {
    prova_download::scrivi(cartella / "v" / "vocab.json", c.json);
    EXPECT_EQ(CtcModels::loadVocabulary(cartella / "v"), c.atteso) << c.json;
  }
  // A vocabulary past the side-file bound is refused before it is read (the
  // file is sparse: it takes no room on disk).
  fs::resize_file(cartella / "v" / "vocab.json", kMaxSideFileBytes + 1);
  // One byte over the limit must throw. ADD_FAILURE is reached only when nothing was thrown, and
  // the catch form, unlike EXPECT_THROW, lets the message be compared as well.
  try {
    CtcModels::loadVocabulary(cartella / "v");
    ADD_FAILURE();
  } catch (const OversizedFileError& e) {
    EXPECT_EQ(e.descrizione(), "The file " + (cartella / "v" / "vocab.json").string() + " is larger than " +
                                   std::to_string(kMaxSideFileBytes) + " bytes; refusing to read it.");
  }
  // For a missing file the error names the file and gives its full path, although the caller
  // passed just the folder.
  try {
    CtcModels::loadVocabulary(cartella / "manca");
    ADD_FAILURE();
  } catch (const AsrModelsError& e) {
    EXPECT_EQ(e.kind(), AsrModelsError::Kind::modelNotFound);
    EXPECT_EQ(e.name(), "vocab.json");
    EXPECT_EQ(e.descrizione(), "ASR model 'vocab.json' not found at: " + (cartella / "manca" / "vocab.json").string());
  }
  EXPECT_EQ(AsrModelsError::loadingFailed("x").descrizione(), "Failed to load ASR models: x");
  EXPECT_EQ(AsrModelsError::downloadFailed("x").descrizione(), "Failed to download ASR models: x");
  EXPECT_EQ(AsrModelsError::modelCompilationFailed("x").descrizione(),
            "Failed to compile ASR models: x. Try deleting the models and re-downloading.");

  // No mel model: modelNotFound naming it. A Core ML bundle: one compile
  // attempt, its refusal, the folder as it was, the encoder never looked at.
  fs::create_directories(cartella / "vuota");
  try {
    CtcModels::loadDirectly(cartella / "vuota", CtcModelVariant::ctc06b);
    ADD_FAILURE();
  } catch (const AsrModelsError& e) {
    // The name is the bare model name, while the url carries the full path with the .mlmodelc
    // extension.
    EXPECT_EQ(e.name(), "MelSpectrogram");
    EXPECT_EQ(e.url(), cartella / "vuota" / "MelSpectrogram.mlmodelc");
  }
  const fs::path coreml = cartella / "coreml";
  prova_download::scrivi(coreml / "MelSpectrogram.mlmodelc" / "coremldata.bin", "core ml");
  prova_download::scrivi(coreml / "MelSpectrogram.mlmodelc" / "model.mil", "program");
  // Lists the paths under the test's folder, not their contents. A set makes two listings
  // comparable, since directory iteration has no fixed order.
  const auto elenco = [&] {
    std::set<std::string> s;
    for (const auto& v : fs::recursive_directory_iterator(cartella)) s.insert(v.path().string());
    return s;
  };
  const auto prima = elenco();
  EXPECT_THROW(CtcModels::loadDirectly(coreml, CtcModelVariant::ctc110m), mlc::DomainError);
  // Equal listings before and after mean that the failed attempt left no output behind and deleted
  // nothing, anywhere under the test's folder.
  EXPECT_EQ(elenco(), prima);
  const auto righe = registro->righe();
  // The log is not cleared within this test, so the count covers the earlier loads as well: the
  // empty folder must not have led to a compile attempt either.
  EXPECT_EQ(std::count_if(righe.begin(), righe.end(),
                          [](const auto& r) { return r.messaggio == "Direct load failed, attempting compilation..."; }),
            1);
  EXPECT_FALSE(registro->contiene("AudioEncoder"));

  // A folder with both models and no vocabulary.
  for (const char* m : {"MelSpectrogram.mlmodelc", "AudioEncoder.mlmodelc"}) {
    // fs::copy creates the target directory but not its missing parent, so the path is made
    // beforehand.
    fs::create_directories(cartella / "senzavocab" / m);
    fs::copy(materiale("f32") / m, cartella / "senzavocab" / m, fs::copy_options::recursive);
  }
  // Two complete models are not enough: without vocab.json the folder counts as absent, and
  // loading it directly throws.
  EXPECT_FALSE(CtcModels::modelsExist(cartella / "senzavocab"));
  EXPECT_THROW(CtcModels::loadDirectly(cartella / "senzavocab", CtcModelVariant::ctc110m), AsrModelsError);
}

TEST(SpotterPuro, RowConversionOverlapAverageAndThresholds) {
  // Index 2 is the blank, 1 the temperature and 2 the blank's bias. The logits {1, 2, 3} become
  // about {-2.41, -1.41, -0.41}, and the bias then lowers the blank to -2.41. The row is not
  // normalised again, so the other entries keep their exact values. An empty row stays empty.
  const auto righe = CtcKeywordSpotter::logProbsFromLogits({{1, 2, 3}, {}}, 2, 1.0f, 2.0f);
  const auto senza = CtcKeywordSpotter::logProbsFromLogits({{1, 2, 3}}, 2, 1.0f, 0.0f);
  EXPECT_TRUE(righe[1].empty());
  EXPECT_FLOAT_EQ(righe[0][2], senza[0][2] - 2.0f);
  EXPECT_EQ(righe[0][0], senza[0][0]);
  EXPECT_NEAR(std::exp(senza[0][0]) + std::exp(senza[0][1]) + std::exp(senza[0][2]), 1.0, 1e-6);
  // The temperature divides the logits before the softmax: (4 - 2) / 2 leaves a difference of 1.
  const auto caldo = CtcKeywordSpotter::logSoftmax({2, 4}, 2.0f);
  EXPECT_NEAR(caldo[1] - caldo[0], 1.0f, 1e-6);

  const float meno = -std::numeric_limits<float>::infinity();
  const float mezzo = std::log(0.5f);
  // The average is taken over probabilities, not logarithms: 1 and 0 give 0.5, so the third entry
  // is ln 0.5 and not minus infinity. Two impossible entries stay at minus infinity instead of
  // becoming NaN. The longer row loses its surplus value, and an empty partner returns the first
  // row unchanged.
  const auto media = CtcKeywordSpotter::averageRows({meno, mezzo, 0.0f, 7.0f}, {meno, mezzo, meno});
  ASSERT_EQ(media.size(), 3u);
  EXPECT_EQ(media[0], meno);
  EXPECT_NEAR(media[1], mezzo, 1e-6);
  EXPECT_NEAR(media[2], mezzo, 1e-6);
  EXPECT_EQ(CtcKeywordSpotter::averageRows({1, 2}, {}), (std::vector<float>{1, 2}));
}

}  // namespace sonetrakit

namespace sonetrakit {

TEST(VariantiCtc, NamesRepositoriesAndFolders) {
  const struct {
    CtcModelVariant variante;
    const char* grezzo;
    const char* nome;
    Repo repo;
    const char* cartella;
  } casi[] = {
      {CtcModelVariant::ctc110m, "ctc110m", "Parakeet CTC 110M (hybrid)", Repo::parakeetCtc110m, "parakeet-ctc-110m-coreml"},
      {CtcModelVariant::ctc06b, "ctc06b", "Parakeet CTC 0.6B (pure)", Repo::parakeetCtc06b, "parakeet-ctc-0.6b-coreml"},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(CtcModelVariants::rawValue(c.variante), c.grezzo);
    EXPECT_EQ(CtcModelVariants::fromRawValue(c.grezzo), c.variante);
    EXPECT_EQ(CtcModelVariants::displayName(c.variante), c.nome);
    EXPECT_EQ(CtcModelVariants::repo(c.variante), c.repo);
    // Only the last three path components are checked, since what lies above them depends on the
    // machine. A changed folder name would send the lookup away from models already downloaded.
    const auto d = CtcModels::defaultCacheDirectory(c.variante);
    EXPECT_EQ(d.filename(), c.cartella);
    EXPECT_EQ(d.parent_path().filename(), "Models");
    EXPECT_EQ(d.parent_path().parent_path().filename(), "Sonetrakit");
  }
  // Raw names are matched with their case, and an unknown one gives no variant.
  EXPECT_FALSE(CtcModelVariants::fromRawValue("CTC110M"));
  EXPECT_EQ(CtcModels::defaultConfiguration().computeUnits, piattaforma::mlcore::ComputeUnits::cpuAndNeuralEngine);
  EXPECT_TRUE(CtcModels::defaultConfiguration().allowLowPrecisionAccumulationOnGPU);
  // The mel model is kept on the CPU, unlike the default configuration, which also admits the
  // neural engine.
  EXPECT_EQ(CtcModels::melSpectrogramConfiguration().computeUnits, piattaforma::mlcore::ComputeUnits::cpuOnly);
}

}  // namespace sonetrakit
