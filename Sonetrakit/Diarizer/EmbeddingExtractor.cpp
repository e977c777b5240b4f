/*
 * Turns one stretch of audio and several speaker masks into one 256-value embedding per mask, in
 * the order of the masks. The waveform buffer is filled once and shared by all model runs, while
 * the mask buffer is rewritten before each run. Only row 0 of the mask batch is filled and only
 * the first 256 output values are read. Masks with too little activity, and runs without an
 * embedding output, yield a zero vector so that positions still match.
 */
#include "Sonetrakit/Diarizer/EmbeddingExtractor.hpp"

#include <algorithm>
#include <cstring>

#include "Sonetrakit/CoreMLSupport/ZeroCopyFeatureProvider.hpp"
#include "Sonetrakit/Diarizer/DiarizerModels.hpp"

namespace sonetrakit {

namespace mlcore = piattaforma::mlcore;

EmbeddingExtractor::EmbeddingExtractor(std::shared_ptr<mlcore::Model> embeddingModel)
    : wespeakerModel_(std::move(embeddingModel)),
      logger_("EmbeddingExtractor"),
      memoryOptimizer_(std::make_shared<ANEMemoryOptimizer>()) {
  logger_.info("EmbeddingExtractor ready with ANE memory optimizer");
}

namespace {

// Repeats the first n values of `riga` end to end up to `lunghezza`, doubling each time.
void ripetiInizio(float* riga, std::int64_t n, std::int64_t lunghezza) {
  // With n = 3 and a length of 10 it copies 3 values, then the 4 still needed. A copy is never
  // longer than the part already filled, so memcpy's ranges do not overlap; n = 0 must not enter,
  // as it would never grow.
  while (n > 0 && n < lunghezza) {
    auto k = std::min(lunghezza - n, n);
    std::memcpy(riga + n, riga, static_cast<std::size_t>(k) * sizeof(float));
    n += k;
  }
}

}  // namespace

std::vector<std::vector<float>> EmbeddingExtractor::getEmbeddings(std::span<const float> audio,
                                                                  const std::vector<std::vector<float>>& masks,
                                                                  float minActivityThreshold) {
  std::vector<std::vector<float>> risultato;
  if (masks.empty()) return risultato;
  // The first mask sets the width for all: longer masks are cut to it, shorter ones leave zeros at
  // the end.
  auto frames = static_cast<std::int64_t>(masks[0].size());
  auto onda = ANEMemoryOptimizer::createAlignedArray({kBatchRows, kWindowSamples}, DataType::Float32);
  auto maschera = ANEMemoryOptimizer::createAlignedArray({kBatchRows, frames}, DataType::Float32);

  // Audio longer than one window runs on into rows 1 and 2 (their stride is the window).
  memoryOptimizer_->copyFloats(audio, *onda, 0, false);
  auto campioni = static_cast<std::int64_t>(audio.size());
  auto* riga0 = static_cast<float*>(onda->data());
  if (campioni > 0 && campioni < kWindowSamples) ripetiInizio(riga0, campioni, kWindowSamples);

  // Mask frames that cover real audio, to the nearest frame (halves up).
  std::int64_t validi = std::min(frames, (frames * campioni + kWindowSamples / 2) / kWindowSamples);
  auto* m = static_cast<float*>(maschera->data());
  for (const auto& mask : masks) {
    float attivita = 0;
    for (float v : mask) attivita += v;
    // The sum covers the whole mask, before any cut to the real audio; a sum equal to the
    // threshold still runs the model.
    if (attivita < minActivityThreshold) {
      risultato.emplace_back(kEmbeddingSize, 0.0f);
      continue;
    }
    // The buffer still holds the previous speaker's mask, which would show through behind a
    // shorter one; clearing all of it also keeps the other rows at zero.
    std::memset(m, 0, maschera->storageBytes());
    auto lunghezza = std::min<std::int64_t>(static_cast<std::int64_t>(mask.size()), frames);
    auto v = std::min(validi, lunghezza);
    if (v > 0) std::memcpy(m, mask.data(), static_cast<std::size_t>(v) * sizeof(float));
    // Short audio was repeated to fill its window, so the mask repeats in step. With 100 frames
    // and half a window of audio, 50 frames are valid and are copied once more to fill 100.
    if (v > 0 && v < lunghezza) ripetiInizio(m, v, lunghezza);

    auto uscita = wespeakerModel_->predict(ZeroCopyDiarizerFeatureProvider(
        {{"waveform", mlcore::FeatureValue::make(onda)}, {"mask", mlcore::FeatureValue::make(maschera)}}));
    auto valore = uscita->featureValue("embedding");
    if (!valore || !valore->multiArray()) {
      risultato.emplace_back(kEmbeddingSize, 0.0f);
      continue;
    }
    const auto& e = valore->multiArray();
    // Row 0's 256 values: a batch row must hold them all.
    auto perRiga = e->shape().size() >= 2 && e->shape()[0] > 0 ? e->count() / e->shape()[0] : e->count();
    // A 3 x 128 output has 384 values but only 128 per row, so it is refused: reading 256 would
    // run into row 1. A one-dimensional output counts as a single row. The exception also discards
    // the embeddings gathered so far.
    if (perRiga < static_cast<std::int64_t>(kEmbeddingSize))
      throw DiarizerError::processing("Embedding output " + mlcore::shapeText(e->shape()) +
                                      " holds fewer than 256 values per row");
    std::vector<float> emb(kEmbeddingSize);
    // The raw copy is right only for float values without gaps between them.
    if (e->dataType() == DataType::Float32 && e->isContiguous()) {
      auto vista = memoryOptimizer_->makeZeroCopyView(e, {1, static_cast<std::int64_t>(kEmbeddingSize)}, 0);
      std::memcpy(emb.data(), vista->data(), kEmbeddingSize * sizeof(float));
    } else {
      // Another element type or layout: element by element in logical order.
      for (std::size_t i = 0; i < kEmbeddingSize; ++i) emb[i] = static_cast<float>((*e)[static_cast<std::int64_t>(i)]);
    }
    risultato.push_back(std::move(emb));
  }
  return risultato;
}

}  // namespace sonetrakit
