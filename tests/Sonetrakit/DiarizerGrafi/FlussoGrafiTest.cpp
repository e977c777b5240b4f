// The streaming diarizers on generated ONNX graphs through the real load path and
// runtime, on the two-voice espeak-ng recording with its planted turns.
//
// The Sortformer graph scores every row it is given (speaker cache, FIFO, chunk)
// as the low voice, the high one or silence, and numbers the voices in the order
// they first appear along those rows: the slots come from what the cache and the
// FIFO hold. The offline graph reads the voices the same way and plants, window
// by window, a permutation of its columns chosen by which voice speaks first in
// the window. Both Nemotron 3 exports read them as the Sortformer graph does,
// the split one from rows embedded through its generated projection file. One
// LS-EEND graph counts chunks in its encoder scale cache, another reads the
// voices; both delay their output through the cnn_window cache by conv_delay
// frames.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "Fondamenta/Registro.hpp"
#include "Sonetrakit/Diarizer/LSEENDDiarizer.hpp"
#include "Sonetrakit/Diarizer/Nemotron3Diarizer.hpp"
#include "Sonetrakit/Diarizer/OfflineSortformerDiarizer.hpp"
#include "Sonetrakit/Diarizer/SortformerDiarizer.hpp"
#include "tests/Sonetrakit/Diarizer/Tratti.hpp"
#include "tests/Sonetrakit/DiarizerGrafi/Materiale.hpp"

using namespace sonetrakit;
namespace ml = piattaforma::mlcore;
using namespace tratti;

namespace {

// The package's error measure of the finalized segments against the planted
// turns (by default the recording's); `voceDi` gets the planted speaker of each slot.
DERResult derTurni(DiarizerTimeline& t, std::map<std::int64_t, std::string>* voceDi = nullptr,
                   const std::vector<DERSpeakerSegment>& turni = materiale_diarizer::turni()) {
  std::vector<DERSpeakerSegment> hyp;
  for (auto& [slot, sp] : t.speakers())
    for (const auto& s : sp->finalizedSegments()) hyp.push_back({std::to_string(slot), s.startTime(), s.endTime()});
  auto r = DiarizationDER::compute(turni, hyp, 0.01, 0.25);
  if (voceDi)
    for (const auto& [h, rif] : r.mapping) (*voceDi)[std::stoll(h)] = rif;
  return r;
}

std::vector<float> tratto(const std::vector<float>& audio, const DERSpeakerSegment& t) {
  return {audio.begin() + static_cast<long>(t.start * 16000), audio.begin() + static_cast<long>(t.end * 16000)};
}

// The audio in pieces of 1 to `massimo` samples drawn from `seme`, each handed
// to `f` with the generator (for further random choices).
template <class F>
void aPezzi(std::span<const float> audio, unsigned seme, std::size_t massimo, F&& f) {
  std::mt19937 caso(seme);
  for (std::size_t i = 0; i < audio.size();) {
    const auto n = std::min(audio.size() - i, std::uniform_int_distribution<std::size_t>(1, massimo)(caso));
    f(audio.subspan(i, n), caso);
    i += n;
  }
}

class FlussoGrafi : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { materiale_diarizer::usaRuntime(); }
  void SetUp() override {
    registro = std::make_shared<fondamenta::MemoriaRegistro>();
    vecchio = fondamenta::installaDestinazioneRegistro(registro);
  }
  void TearDown() override { fondamenta::installaDestinazioneRegistro(vecchio); }
  static std::unique_ptr<SortformerDiarizer> sortformer(const std::string& bundle = "sortformer.mlmodelc") {
    auto d = std::make_unique<SortformerDiarizer>(SortformerConfig::fastV2_1());
    d->initialize(materiale_diarizer::cartella() / bundle, ml::ComputeUnits::cpuOnly);
    return d;
  }
  std::shared_ptr<fondamenta::MemoriaRegistro> registro;
  std::shared_ptr<fondamenta::DestinazioneRegistro> vecchio;
};

}  // namespace

TEST_F(FlussoGrafi, SortformerFindsThePlantedTurnsAndStreamingInRandomPiecesEqualsTheWholeBuffer) {
  const auto audio = materiale_diarizer::registrazione();
  auto d = sortformer();
  ASSERT_TRUE(d->isAvailable());
  EXPECT_FALSE(registro->contiene("Sortformer config mismatch"));

  aPezzi(audio, 51, 7000, [&](std::span<const float> pezzo, std::mt19937& caso) {
    d->addAudio(pezzo);
    if (caso() % 3 == 0) d->process();
  });
  d->process();
  ASSERT_TRUE(d->finalizeSession());
  const auto flusso = segmenti(d->timeline());
  const auto frames = d->numFramesProcessed();
  // 24 s is 300 frames: the FIFO overflowed into the cache and the cache was
  // compressed, and the low voice kept the slot it took first.
  EXPECT_GT(frames, 188 + 40);
  const auto st = d->state();
  EXPECT_LE(st.spkcacheLength, 188);
  ASSERT_TRUE(st.spkcachePreds);
  // The compressed cache still holds both voices, as the graph scored them.
  int righe[2] = {0, 0};
  for (int r = 0; r < st.spkcacheLength; ++r)
    for (int k = 0; k < 2; ++k) righe[k] += (*st.spkcachePreds)[static_cast<std::size_t>(r * 4 + k)] > 0.5f;
  EXPECT_GT(righe[0], 20);
  EXPECT_GT(righe[1], 20);
  std::map<std::int64_t, std::string> voceDi;
  auto der = derTurni(d->timeline(), &voceDi);
  EXPECT_LT(der.der, 0.1) << "miss " << der.miss << " fa " << der.falseAlarm << " conf " << der.confusion;
  EXPECT_EQ(voceDi[0], "A");
  EXPECT_EQ(voceDi[1], "B");
  EXPECT_EQ(d->timeline().speakers().size(), 2u);

  auto& intero = d->processComplete(audio, std::nullopt, false);
  EXPECT_EQ(segmenti(intero), flusso);
  EXPECT_EQ(d->numFramesProcessed(), frames);
}

TEST_F(FlussoGrafi, SortformerEnrolmentNamesThePlantedVoicesSlot) {
  const auto audio = materiale_diarizer::registrazione();
  const auto t = materiale_diarizer::turni();
  auto d = sortformer();
  // The high voice, enrolled first, is the first voice the cache holds: slot 0.
  ASSERT_EQ(t[1].speaker, "B");
  auto sp = d->enrollSpeaker(tratto(audio, t[1]), std::nullopt, "Bruna");
  ASSERT_NE(sp, nullptr);
  EXPECT_EQ(sp->index, 0);
  EXPECT_GT(d->state().spkcacheLength + d->state().fifoLength, 0);
  EXPECT_EQ(d->numFramesProcessed(), 0);

  auto& r = d->processComplete(audio);
  std::map<std::int64_t, std::string> voceDi;
  auto der = derTurni(r, &voceDi);
  EXPECT_LT(der.der, 0.1) << "miss " << der.miss << " fa " << der.falseAlarm << " conf " << der.confusion;
  EXPECT_EQ(voceDi[0], "B");
  EXPECT_EQ(voceDi[1], "A");
  EXPECT_EQ(r.speakers().at(0)->name, "Bruna");
  // The same voice again without overwriting is refused with the holder's name.
  EXPECT_EQ(d->enrollSpeaker(tratto(audio, t[3]), std::nullopt, "Carla", false), nullptr);
  EXPECT_TRUE(
      registro->contiene("Failed to enroll speaker named 'Carla': diarizer matched existing speaker 'Bruna' "
                         "at index 0 and overwritingAssignedSpeakerName=false"));
}

TEST_F(FlussoGrafi, TheSortformerGraphNumbersTheVoicesFromTheCacheAndFifoItIsGiven) {
  const auto c = SortformerConfig::fastV2_1();
  auto m = SortformerModels::load(c, materiale_diarizer::cartella() / "sortformer.mlmodelc", ml::ComputeUnits::cpuOnly);
  EXPECT_EQ(m.embeddedConfig(), (SortformerModels::EmbeddedConfig{6, 1, 7, 40, 188}));
  const auto audio = materiale_diarizer::registrazione();
  const auto t = materiale_diarizer::turni();
  // The first chunk of a turn of each voice: 104 mel frames, 13 embeddings.
  auto primo = [&](const DERSpeakerSegment& turno) {
    auto x = tratto(audio, turno);
    return *SortformerFeatureLoader(c, x).nextChunk();
  };
  const auto a = primo(t[0]), b = primo(t[1]);
  ASSERT_EQ(a.length, 104);
  // The column most of the speech rows in [da, a) are in, -1 if none speaks.
  auto colonna = [](const std::vector<float>& p, int da, int fino) {
    std::map<int, int> conti;
    for (int r = da; r < fino; ++r) {
      const auto* riga = p.data() + static_cast<std::ptrdiff_t>(r) * 4;
      const auto k = static_cast<int>(std::max_element(riga, riga + 4) - riga);
      if (riga[k] > 0.5f) ++conti[k];
    }
    int migliore = -1;
    for (auto [k, n] : conti)
      if (migliore < 0 || n > conti[migliore]) migliore = k;
    return migliore;
  };
  const std::vector<float> vuoto(static_cast<std::size_t>(188) * 512, 0.0f);
  auto soloA = m.runMainModel(a.features, a.length, vuoto, 0, vuoto, 0);
  EXPECT_EQ(soloA.chunkLength, 13);
  ASSERT_EQ(soloA.predictions.size(), 13u * 4);
  EXPECT_EQ(colonna(soloA.predictions, 0, 13), 0);
  const auto embB = m.runMainModel(b.features, b.length, vuoto, 0, vuoto, 0).chunkEmbeddings;
  ASSERT_EQ(embB.size(), 13u * 512);

  // The high voice's embeddings in the cache, or in the FIFO, come first: the
  // low voice of the chunk moves to column 1; beyond the given length they are not read.
  struct Caso {
    const char* nome;
    int cache, fifo, colonnaA;
  };
  for (const auto& k :
       std::vector<Caso>{{"nella cache", 13, 0, 1}, {"nella FIFO", 0, 13, 1}, {"oltre le lunghezze", 0, 0, 0}}) {
    SCOPED_TRACE(k.nome);
    auto cache = vuoto, fifo = vuoto;
    std::copy(embB.begin(), embB.end(), cache.begin());
    std::copy(embB.begin(), embB.end(), fifo.begin());
    auto r = m.runMainModel(a.features, a.length, cache, k.cache, fifo, k.fifo);
    const int prima = k.cache + k.fifo;
    ASSERT_EQ(r.predictions.size(), static_cast<std::size_t>(prima + 13) * 4);
    EXPECT_EQ(colonna(r.predictions, prima, prima + 13), k.colonnaA);
    if (prima > 0) EXPECT_EQ(colonna(r.predictions, 0, prima), 0);
    EXPECT_EQ(r.chunkEmbeddings, soloA.chunkEmbeddings);
  }
}

TEST_F(FlussoGrafi, SortformerGeometryMismatchIsLoggedFromTheGraphsMetadata) {
  auto d = sortformer("sortformer_fifo188.mlmodelc");
  EXPECT_TRUE(d->isAvailable());
  EXPECT_TRUE(registro->contiene(
      "Sortformer config mismatch — diarizer config does not match the loaded model. This produces incorrect and "
      "much slower diarization (issue #726). diarizer(chunkLen=6, leftCtx=1, rightCtx=7, fifoLen=40, "
      "spkcacheLen=188) vs model(chunkLen=6, leftCtx=1, rightCtx=7, fifoLen=188, spkcacheLen=188). Construct "
      "SortformerDiarizer with the SortformerConfig matching the model variant."));
}

TEST_F(FlussoGrafi, LSEENDWarmUpAndConvolutionDelayShowInTheFramesItKeeps) {
  auto modello =
      std::make_shared<LSEENDModel>(materiale_diarizer::cartella() / "lseend.mlmodelc", ml::ComputeUnits::cpuOnly);
  EXPECT_EQ(modello->metadata().convDelay, 3);
  EXPECT_EQ(modello->metadata().inputMelFrames(), 59);
  LSEENDDiarizer d(modello);
  ASSERT_TRUE(d.isAvailable());
  const auto audio = materiale_diarizer::registrazione();
  // One chunk needs 8000 samples plus the analysis's reach of 96.
  EXPECT_FALSE(d.processSamples(std::span(audio).first(8095)));
  ASSERT_TRUE(d.processSamples(std::span(audio).subspan(8095, 3 * 8000 + 1)));
  // Four chunks of five frames came out of the model; the first three were the
  // delay's warm-up, so what is kept starts at the model's first frame.
  EXPECT_EQ(d.framesFedToModel(), 20);
  EXPECT_EQ(fotogrammi(d.timeline()), da(0, 17));

  // After a reset the caches start again from zero, and so does the count.
  d.reset();
  d.processSamples(std::span(audio).first(2 * 8000 + 96));
  EXPECT_EQ(fotogrammi(d.timeline()), da(0, 7));

  // The recording in random pieces gives the frames the whole buffer gives.
  d.reset();
  aPezzi(audio, 7, 9000, [&](std::span<const float> pezzo, std::mt19937&) { d.processSamples(pezzo); });
  ASSERT_TRUE(d.finalizeSession());
  const auto flusso = fotogrammi(d.timeline());
  ASSERT_GT(flusso.size(), 200u);
  EXPECT_EQ(flusso, da(0, static_cast<int>(flusso.size())));
  EXPECT_EQ(fotogrammi(d.processComplete(audio)), flusso);
}

TEST_F(FlussoGrafi, LSEENDKeepsTheDelayedVoicesWhereThePlantedTurnsAre) {
  // A graph that reads the voices and hands them out nine frames (0.9 s) late
  // through its window cache: dropped warm-up and kept frames put them back in place.
  auto modello =
      std::make_shared<LSEENDModel>(materiale_diarizer::cartella() / "lseend_voci.mlmodelc", ml::ComputeUnits::cpuOnly);
  EXPECT_EQ(modello->metadata().convDelay, 9);
  EXPECT_EQ(modello->metadata().nMels, 128);
  LSEENDDiarizer d(modello);
  const auto audio = materiale_diarizer::registrazione();
  aPezzi(audio, 5, 9000, [&](std::span<const float> pezzo, std::mt19937&) { d.processSamples(pezzo); });
  ASSERT_TRUE(d.finalizeSession());
  const auto flusso = segmenti(d.timeline());
  std::map<std::int64_t, std::string> voceDi;
  auto der = derTurni(d.timeline(), &voceDi);
  // The features are less their running mean: the opening silence, before any
  // speech, reads as speech, and a little more of each voice is missed.
  EXPECT_LT(der.der, 0.12) << "miss " << der.miss << " fa " << der.falseAlarm << " conf " << der.confusion;
  EXPECT_EQ(voceDi[0], "A");
  EXPECT_EQ(voceDi[1], "B");
  // Left where the model put them, the same segments would miss the turns.
  std::vector<DERSpeakerSegment> tardi;
  for (auto& [slot, sp] : d.timeline().speakers())
    for (const auto& s : sp->finalizedSegments())
      tardi.push_back({std::to_string(slot), s.startTime() + 0.9, s.endTime() + 0.9});
  EXPECT_GT(DiarizationDER::compute(materiale_diarizer::turni(), tardi, 0.01, 0.25).der, 0.25);
  EXPECT_EQ(segmenti(d.processComplete(audio)), flusso);
}

TEST_F(FlussoGrafi, OfflineWindowsWithPlantedColumnPermutationsAreAligned) {
  // The recording three times over: 74 s, four windows of 384 frames 284 apart.
  // The second window starts inside a turn of the high voice, so its columns are
  // the planted ones (2, 3); the others start inside the low voice's turns.
  const auto uno = materiale_diarizer::registrazione();
  const auto turniUno = materiale_diarizer::turni();
  std::vector<float> audio;
  std::vector<DERSpeakerSegment> turni;
  for (int k = 0; k < 3; ++k) {
    const double inizio = static_cast<double>(audio.size()) / 16000;
    audio.insert(audio.end(), uno.begin(), uno.end());
    for (auto t : turniUno) turni.push_back({t.speaker, t.start + inizio, t.end + inizio});
  }
  auto modello = [](int overlap) {
    auto d = std::make_unique<OfflineSortformerDiarizer>(
        OfflineSortformerConfig::make(ModelNames::Sortformer::ModelPrecision::fp16, overlap));
    d->initialize(materiale_diarizer::cartella() / "SortformerOffline_v2.1.mlmodelc", ml::ComputeUnits::cpuOnly);
    return d;
  };
  auto d = modello(100);
  ASSERT_TRUE(d->isAvailable());
  auto t = d->processComplete(audio);
  // Centred mel frames, (n + 512 - 400) / 160 + 1, eight to an output frame.
  const auto mel = (static_cast<std::int64_t>(audio.size()) + 112) / 160 + 1;
  EXPECT_EQ(t->numFinalizedFrames(), (mel + 7) / 8);
  std::map<std::int64_t, std::string> voceDi;
  auto der = derTurni(*t, &voceDi, turni);
  EXPECT_LT(der.der, 0.1) << "miss " << der.miss << " fa " << der.falseAlarm << " conf " << der.confusion;
  EXPECT_EQ(t->speakers().size(), 2u);
  EXPECT_EQ(voceDi[0], "A");
  EXPECT_EQ(voceDi[1], "B");

  // Back to back there is no overlap to align on: the planted columns stay apart.
  auto senza = modello(0)->processComplete(audio);
  EXPECT_GT(derTurni(*senza, nullptr, turni).der, 0.2);
  ASSERT_EQ(senza->speakers().size(), 4u);
  for (std::int64_t k = 0; k < 4; ++k) EXPECT_FALSE(senza->speakers().at(k)->finalizedSegments().empty()) << k;
}

TEST_F(FlussoGrafi, Nemotron3BothExportsWithTheirSideFilesFindThePlantedTurns) {
  const auto audio = materiale_diarizer::registrazione();
  const auto cartella = materiale_diarizer::cartella() / "nemotron3";
  for (const char* nome : {"fast", "fast32-split"}) {
    SCOPED_TRACE(nome);
    const auto c = *Nemotron3Config::preset(nome);
    Nemotron3Diarizer d(c, Nemotron3Models::load(c, cartella, ml::ComputeUnits::cpuOnly));
    EXPECT_EQ(d.config().splitGraph, std::string(nome) == "fast32-split");
    std::vector<float> flusso;
    aPezzi(audio, 3, 7000, [&](std::span<const float> pezzo, std::mt19937&) {
      d.appendAudio(pezzo);
      for (auto& r : d.process()) flusso.insert(flusso.end(), r.probabilities.begin(), r.probabilities.end());
    });
    for (auto& r : d.finish()) flusso.insert(flusso.end(), r.probabilities.begin(), r.probabilities.end());
    const auto frames = static_cast<int>(d.streamedFrameCount());
    ASSERT_EQ(flusso.size(), static_cast<std::size_t>(frames) * 8);
    // Long enough for the FIFO to overflow into the cache.
    EXPECT_GT(d.state().spkcacheLength, 0);

    std::vector<DERSpeakerSegment> hyp;
    for (const auto& s : Nemotron3Diarizer::extractSegments(flusso, frames, 8, 0.5f, 0.01f, 0.0f))
      hyp.push_back({std::to_string(s.speakerIndex), s.startSeconds, s.endSeconds});
    auto der = DiarizationDER::compute(materiale_diarizer::turni(), hyp, 0.01, 0.25);
    EXPECT_LT(der.der, 0.1) << "miss " << der.miss << " fa " << der.falseAlarm << " conf " << der.confusion;
    EXPECT_EQ(der.mapping["0"], "A");
    EXPECT_EQ(der.mapping["1"], "B");

    auto [intero, quanti] = d.diarizeOffline(audio);
    EXPECT_EQ(quanti, frames);
    EXPECT_EQ(intero, flusso);
  }
}
