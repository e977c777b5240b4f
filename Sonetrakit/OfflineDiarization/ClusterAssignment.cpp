/*
 * Turns clustering output into centroids, and centroids into a cluster number for each embedding
 * and each local speaker. computeCentroids picks the best available source and falls back on
 * hardLabelCentroids; nearestCentroidAssignments then ranks the rows of cosineSimilarityMatrix,
 * and buildChunkAssignments spreads the result over a window-by-speaker table. A cluster number
 * means a row of the centroid matrix, and the maps returned beside the centroids lead from
 * original labels to those rows. The functions keep no state between calls.
 */
#include "Sonetrakit/OfflineDiarization/ClusterAssignment.hpp"

#include <cmath>

namespace sonetrakit {

namespace {

std::vector<double> normalizzato(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x * x;
  // A zero vector has no direction and is returned unchanged, which avoids dividing by zero.
  // Written as a negation, the test also sends a NaN sum this way.
  if (!(s > 0)) return v;
  const double norma = std::sqrt(s);
  std::vector<double> r(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) r[i] = v[i] / norma;
  return r;
}

}  // namespace

std::vector<std::int64_t> validEmbeddingIndices(const std::vector<TimedEmbedding>& embeddings) {
  std::vector<std::int64_t> valide;
  for (std::size_t i = 0; i < embeddings.size(); ++i) {
    bool finito = true;
    for (float v : embeddings[i].embedding256) finito = finito && std::isfinite(v);
    if (finito) valide.push_back(static_cast<std::int64_t>(i));
  }
  // If no embedding is fully finite, all positions are returned, so the result is empty only for
  // empty input.
  if (valide.empty())
    for (std::size_t i = 0; i < embeddings.size(); ++i) valide.push_back(static_cast<std::int64_t>(i));
  return valide;
}

// Averages the vectors that share a label. The ordered map fixes the row order by label value:
// labels {5, 2, 5} give row 0 for label 2 and row 1 for label 5. Mismatched counts give an empty
// result, because labels could not be paired with vectors.
std::pair<Matrix, std::map<std::int64_t, std::int64_t>> hardLabelCentroids(const Matrix& vectors,
                                                                           const std::vector<std::int64_t>& labels) {
  if (vectors.empty() || labels.size() != vectors.size()) return {};
  std::map<std::int64_t, std::pair<std::vector<double>, double>> somme;
  for (std::size_t i = 0; i < vectors.size(); ++i) {
    auto& [somma, conto] = somme[labels[i]];
    // A new map entry starts with an empty sum and a count of zero, so the first vector of a label
    // sets the length.
    if (somma.empty()) somma.assign(vectors[i].size(), 0.0);
    for (std::size_t d = 0; d < somma.size(); ++d) somma[d] += vectors[i][d];
    conto += 1;
  }
  Matrix centroidi;
  std::map<std::int64_t, std::int64_t> mappa;
  for (auto& [etichetta, sc] : somme) {
    mappa[etichetta] = static_cast<std::int64_t>(centroidi.size());
    for (double& v : sc.first) v /= sc.second;
    centroidi.push_back(std::move(sc.first));
  }
  return {std::move(centroidi), std::move(mappa)};
}

std::pair<Matrix, std::map<std::int64_t, std::int64_t>> computeCentroids(const Matrix& x, const VBxOutput& vbx,
                                                                         const std::vector<std::int64_t>& labels) {
  if (x.empty()) return {};
  // Adjusted output brings its own centroids, and these win over gamma and pi; label and row
  // number are then the same.
  if (vbx.wasAdjusted && !vbx.centroids.empty()) {
    std::map<std::int64_t, std::int64_t> identita;
    for (std::size_t i = 0; i < vbx.centroids.size(); ++i)
      identita[static_cast<std::int64_t>(i)] = static_cast<std::int64_t>(i);
    return {vbx.centroids, std::move(identita)};
  }
  Matrix centroidi;
  std::map<std::int64_t, std::int64_t> mappa;
  if (!vbx.gamma.empty() && !vbx.pi.empty()) {
    const std::size_t righe = std::min(x.size(), vbx.gamma.size());
    for (std::size_t k = 0; k < vbx.pi.size(); ++k) {
      // Clusters with negligible weight are dropped and the remaining ones numbered without gaps.
      // For pi = {0.6, 0, 0.4}, mappa sends 0 to row 0 and 2 to row 1.
      if (!(vbx.pi[k] > 1e-7)) continue;
      std::vector<double> c(x.front().size(), 0.0);
      double peso = 0;
      for (std::size_t j = 0; j < righe; ++j) {
        // Row j of gamma belongs to row j of x. A gamma row too short to have column k counts as
        // weight 0.
        const double w = k < vbx.gamma[j].size() ? vbx.gamma[j][k] : 0;
        if (!(w > 0)) continue;
        for (std::size_t d = 0; d < c.size(); ++d) c[d] += w * x[j][d];
        peso += w;
      }
      if (peso > 0) {
        for (double& v : c) v /= peso;
      } else {
        // No embedding supports this cluster, yet it keeps a row of zeros, whose cosine similarity
        // with finite vectors is 0.
        std::fill(c.begin(), c.end(), 0.0);
      }
      mappa[static_cast<std::int64_t>(k)] = static_cast<std::int64_t>(centroidi.size());
      centroidi.push_back(std::move(c));
    }
  }
  if (centroidi.empty()) return hardLabelCentroids(x, labels);
  return {std::move(centroidi), std::move(mappa)};
}

// Gives a single row, the plain mean, so that a caller left without centroids can still put
// everything in one cluster.
Matrix globalMeanCentroid(const Matrix& vectors) {
  if (vectors.empty()) return {};
  std::vector<double> media(vectors.front().size(), 0.0);
  for (const auto& v : vectors)
    for (std::size_t d = 0; d < media.size() && d < v.size(); ++d) media[d] += v[d];
  for (double& m : media) m /= static_cast<double>(vectors.size());
  return {media};
}

Matrix cosineSimilarityMatrix(const Matrix& vectors, const Matrix& centroids) {
  Matrix centri;
  // Centroids are normalised once, outside the loop over vectors; after that a plain dot product
  // is the cosine.
  for (const auto& c : centroids) centri.push_back(normalizzato(c));
  Matrix righe;
  for (const auto& v : vectors) {
    const auto e = normalizzato(v);
    std::vector<double> riga;
    for (const auto& c : centri) {
      double s = 0;
      // Vectors of different lengths score 0 instead of being compared in part.
      if (!e.empty() && e.size() == c.size())
        for (std::size_t d = 0; d < e.size(); ++d) s += e[d] * c[d];
      riga.push_back(s);
    }
    righe.push_back(std::move(riga));
  }
  return righe;
}

std::vector<std::int64_t> nearestCentroidAssignments(const Matrix& vectors, const Matrix& centroids) {
  if (vectors.empty()) return {};
  // Without centroids every vector goes to cluster 0.
  if (centroids.empty()) return std::vector<std::int64_t>(vectors.size(), 0);
  std::vector<std::int64_t> r;
  for (const auto& riga : cosineSimilarityMatrix(vectors, centroids)) {
    // The strict comparison keeps the lowest index on a tie: {0.3, 0.8, 0.8} gives 1. A row made
    // up of NaN also stays at 0, since no comparison with NaN succeeds.
    std::size_t migliore = 0;
    for (std::size_t k = 1; k < riga.size(); ++k)
      if (riga[k] > riga[migliore]) migliore = k;
    r.push_back(static_cast<std::int64_t>(migliore));
  }
  return r;
}

std::vector<std::vector<std::int64_t>> buildChunkAssignments(const SegmentationOutput& seg,
                                                             const std::vector<TimedEmbedding>& embeddings,
                                                             const std::vector<std::int64_t>& assignments,
                                                             std::int64_t centroidCount) {
  // Starts with -2 in every cell, so a local speaker without a usable embedding stays marked as
  // unassigned. Negative dimensions are treated as zero.
  std::vector<std::vector<std::int64_t>> tabella(
      static_cast<std::size_t>(std::max<std::int64_t>(seg.numChunks, 0)),
      std::vector<std::int64_t>(static_cast<std::size_t>(std::max<std::int64_t>(seg.numSpeakers, 0)), -2));
  for (std::size_t i = 0; i < embeddings.size() && i < assignments.size(); ++i) {
    const auto& e = embeddings[i];
    const auto a = assignments[i];
    if (e.chunkIndex < 0 || e.chunkIndex >= seg.numChunks) continue;
    if (e.speakerIndex < 0 || e.speakerIndex >= seg.numSpeakers) continue;
    // Negative assignments, such as the -2 from the per-window matching, are skipped here and
    // leave the cell as it is. If two embeddings name the same window and speaker, the later one
    // wins.
    if (a < 0 || a >= centroidCount) continue;
    tabella[static_cast<std::size_t>(e.chunkIndex)][static_cast<std::size_t>(e.speakerIndex)] = a;
  }
  return tabella;
}

std::vector<ChunkEmbedding> buildPublicChunkEmbeddings(const std::vector<TimedEmbedding>& embeddings,
                                                       const std::vector<std::int64_t>& assignments,
                                                       const AppLogger& logger) {
  if (embeddings.size() != assignments.size()) {
    logger.warning("buildPublicChunkEmbeddings: timedEmbeddings.count (" + std::to_string(embeddings.size()) + ") " +
                   "!= assignments.count (" + std::to_string(assignments.size()) + "); chunkEmbeddings will be empty");
    return {};
  }
  std::vector<ChunkEmbedding> r;
  r.reserve(embeddings.size());
  for (std::size_t i = 0; i < embeddings.size(); ++i) {
    const auto& e = embeddings[i];
    // Appended rather than "S" + text: GCC 12 misreads that form's bounds in release builds.
    std::string nome = "S";
    // Public names count from one: cluster 0 becomes "S1".
    nome += std::to_string(assignments[i] + 1);
    r.push_back(ChunkEmbedding{std::move(nome), e.chunkIndex, e.speakerIndex, e.startTime, e.endTime, e.embedding256,
                               e.rho128});
  }
  return r;
}

}  // namespace sonetrakit
