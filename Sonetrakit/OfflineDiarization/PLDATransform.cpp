#include "Sonetrakit/OfflineDiarization/PLDATransform.hpp"

#include <cmath>

#include "Sonetrakit/CoreMLSupport/ZeroCopyFeatureProvider.hpp"
#include "Sonetrakit/OfflineDiarization/OfflineDiarizerTypes.hpp"

namespace sonetrakit {

using piattaforma::mlcore::FeatureValue;

std::vector<std::vector<double>> PLDATransform::transform(const std::vector<std::vector<float>>& embeddings,
                                                          const CancellationFlag* cancellation) const {
  using K = OfflineDiarizationError::Kind;
  if (embeddings.empty()) return {};
  for (const auto& e : embeddings)
    if (static_cast<std::int64_t>(e.size()) != embeddingDimension)
      throw OfflineDiarizationError(K::invalidConfiguration, "Expected " + std::to_string(embeddingDimension) +
                                                                 "-dim embeddings, got " + std::to_string(e.size()));
  try {
    auto riscaldo = memoryOptimizer_->getPooledBuffer(
        "offline_plda_warmup_embedding_" + std::to_string(embeddingDimension), {1, embeddingDimension},
        DataType::Float32);
    fill(*riscaldo, 0.0);
    pldaRhoModel_->predict(ZeroCopyDiarizerFeatureProvider({{"embeddings", FeatureValue::make(riscaldo)}}));
  } catch (const std::exception& e) {
    logger_.debug(std::string("PLDA warmup skipped due to error: ") + e.what());
  }
  std::vector<std::vector<double>> righe;
  righe.reserve(embeddings.size());
  for (std::size_t inizio = 0; inizio < embeddings.size(); inizio += maxBatchSize) {
    if (cancellation) cancellation->check();
    const auto b = static_cast<std::int64_t>(std::min<std::size_t>(inizio + maxBatchSize, embeddings.size()) - inizio);
    if (b > maxBatchSize)
      throw OfflineDiarizationError(K::invalidBatchSize, "PldaRho batch size must be <= " +
                                                             std::to_string(maxBatchSize) + ", got " + std::to_string(b));
    auto ingresso = ANEMemoryOptimizer::createAlignedArray({b, embeddingDimension}, DataType::Float32);
    auto* base = static_cast<float*>(ingresso->data());
    for (std::int64_t r = 0; r < b; ++r) {
      const auto& e = embeddings[inizio + static_cast<std::size_t>(r)];
      std::copy(e.begin(), e.end(), base + ingresso->offsetOf({r, 0}));
    }
    auto uscita = pldaRhoModel_->predict(ZeroCopyDiarizerFeatureProvider({{"embeddings", FeatureValue::make(ingresso)}}));
    auto v = uscita->featureValue("rho");
    if (!v || !v->multiArray()) throw OfflineDiarizationError(K::processingFailed, "PldaRho model did not produce rho output");
    const auto& rho = *v->multiArray();
    // Read through the layer's logical order, whatever the element type; too
    // few values is a model that disagrees with its description.
    if (rho.count() < b * rhoDimension)
      throw OfflineDiarizationError(K::processingFailed, "PldaRho output holds " + std::to_string(rho.count()) +
                                                             " values for " + std::to_string(b) + " rows");
    for (std::int64_t r = 0; r < b; ++r) {
      std::vector<double> riga(rhoDimension);
      for (std::int64_t d = 0; d < rhoDimension; ++d) riga[static_cast<std::size_t>(d)] = rho[r * rhoDimension + d];
      righe.push_back(std::move(riga));
    }
  }
  return righe;
}

std::vector<double> PLDATransform::transform(const std::vector<float>& embedding) const {
  if (static_cast<std::int64_t>(embedding.size()) != embeddingDimension)
    throw OfflineDiarizationError(OfflineDiarizationError::Kind::invalidConfiguration,
                                  "Expected " + std::to_string(embeddingDimension) + "-dim embedding, got " +
                                      std::to_string(embedding.size()));
  auto r = transform(std::vector<std::vector<float>>{embedding});
  return r.empty() ? std::vector<double>{} : r.front();
}

double PLDATransform::similarity(const std::vector<double>& a, const std::vector<double>& b) const {
  if (static_cast<std::int64_t>(a.size()) != rhoDimension || a.size() != b.size()) return 0;
  double p = 0, na = 0, nb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    p += a[i] * b[i];
    na += a[i] * a[i];
    nb += b[i] * b[i];
  }
  const double n = std::sqrt(na) * std::sqrt(nb);
  return n > 0 ? p / n : 0;
}

}  // namespace sonetrakit
