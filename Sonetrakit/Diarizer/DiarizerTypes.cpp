/*
 * Builds the timing record from six stage durations, works out each stage's share and the slowest
 * stage, and converts timings and chunk embeddings to and from JSON. Both derived figures walk one
 * table of stages, so a stage added there reaches them together, while the constructor's sums and
 * the JSON functions name the fields by hand and need the same change. Totals are set at
 * construction or decoding and not recomputed when a stage changes later.
 */
#include "Sonetrakit/Diarizer/DiarizerTypes.hpp"

#include <nlohmann/json.hpp>

namespace sonetrakit {

TimedSpeakerSegment::TimedSpeakerSegment(std::string speakerId_, std::vector<float> embedding_, float start, float end,
                                         float quality)
    : id(fondamenta::Uuid::casuale()),
      speakerId(std::move(speakerId_)),
      embedding(std::move(embedding_)),
      startTimeSeconds(start),
      endTimeSeconds(end),
      qualityScore(quality) {}

const DiarizerConfig& DiarizerConfig::defaultValue() {
  // Built once, on the first call, even with several threads calling; the reference stays valid
  // afterwards, so callers copy the value to change a setting.
  static const DiarizerConfig predefinita{};
  return predefinita;
}

// Stages of 1, 2, 3, 4, 5 and 6 seconds give 3 + 4 + 5 = 12 for inference and 21 for processing:
// compilation, loading and post-processing count only in the second.
PipelineTimings::PipelineTimings(double compilazione, double caricamento, double segmentazione, double estrazione,
                                 double raggruppamento, double rifinitura)
    : modelCompilationSeconds(compilazione),
      audioLoadingSeconds(caricamento),
      segmentationSeconds(segmentazione),
      embeddingExtractionSeconds(estrazione),
      speakerClusteringSeconds(raggruppamento),
      postProcessingSeconds(rifinitura),
      totalInferenceSeconds(segmentazione + estrazione + raggruppamento),
      totalProcessingSeconds(compilazione + caricamento + segmentazione + estrazione + raggruppamento + rifinitura) {}

namespace {

struct FaseTempi {
  const char* nome;
  double PipelineTimings::*campo;
};
// The order decides ties in bottleneckStage, and the names become the keys of stagePercentages.
// The two totals stay out, since a total would outweigh its own stages.
constexpr FaseTempi kFasiTempi[] = {
    {"Model Compilation", &PipelineTimings::modelCompilationSeconds},
    {"Audio Loading", &PipelineTimings::audioLoadingSeconds},
    {"Segmentation", &PipelineTimings::segmentationSeconds},
    {"Embedding Extraction", &PipelineTimings::embeddingExtractionSeconds},
    {"Speaker Clustering", &PipelineTimings::speakerClusteringSeconds},
    {"Post Processing", &PipelineTimings::postProcessingSeconds},
};

}  // namespace

std::map<std::string, double> PipelineTimings::stagePercentages() const {
  std::map<std::string, double> r;
  // Written as a negation so that a NaN total is caught along with zero and negative ones; the
  // result is then an empty map instead of a division.
  if (!(totalProcessingSeconds > 0)) return r;
  // Divides by the stored total, so the shares add up to 100 only while it matches the stages: 3
  // of 21 seconds gives about 14.3.
  for (const auto& f : kFasiTempi) r[f.nome] = this->*f.campo / totalProcessingSeconds * 100;
  return r;
}

std::string PipelineTimings::bottleneckStage() const {
  const FaseTempi* scelta = &kFasiTempi[0];
  // Only a strictly longer stage replaces the choice, so the earliest of equal ones wins and
  // all-zero timings name Model Compilation.
  for (const auto& f : kFasiTempi)
    if (this->*f.campo > this->*scelta->campo) scelta = &f;
  return scelta->nome;
}

void to_json(nlohmann::json& j, const PipelineTimings& t) {
  j = nlohmann::json{
      {"modelCompilationSeconds", t.modelCompilationSeconds},
      {"audioLoadingSeconds", t.audioLoadingSeconds},
      {"segmentationSeconds", t.segmentationSeconds},
      {"embeddingExtractionSeconds", t.embeddingExtractionSeconds},
      {"speakerClusteringSeconds", t.speakerClusteringSeconds},
      {"postProcessingSeconds", t.postProcessingSeconds},
      {"totalInferenceSeconds", t.totalInferenceSeconds},
      {"totalProcessingSeconds", t.totalProcessingSeconds},
  };
}

// Fields are written one by one, so when a missing key or a wrong type throws, t may be left with
// a mix of new and old values.
void from_json(const nlohmann::json& j, PipelineTimings& t) {
  j.at("modelCompilationSeconds").get_to(t.modelCompilationSeconds);
  j.at("audioLoadingSeconds").get_to(t.audioLoadingSeconds);
  j.at("segmentationSeconds").get_to(t.segmentationSeconds);
  j.at("embeddingExtractionSeconds").get_to(t.embeddingExtractionSeconds);
  j.at("speakerClusteringSeconds").get_to(t.speakerClusteringSeconds);
  j.at("postProcessingSeconds").get_to(t.postProcessingSeconds);
  j.at("totalInferenceSeconds").get_to(t.totalInferenceSeconds);
  j.at("totalProcessingSeconds").get_to(t.totalProcessingSeconds);
}

void to_json(nlohmann::json& j, const ChunkEmbedding& e) {
  j = nlohmann::json{
      {"speakerId", e.speakerId},
      {"chunkIndex", e.chunkIndex},
      {"speakerIndex", e.speakerIndex},
      {"startTimeSeconds", e.startTimeSeconds},
      {"endTimeSeconds", e.endTimeSeconds},
      {"embedding256", e.embedding256},
      {"rho128", e.rho128},
  };
}

void from_json(const nlohmann::json& j, ChunkEmbedding& e) {
  j.at("speakerId").get_to(e.speakerId);
  j.at("chunkIndex").get_to(e.chunkIndex);
  j.at("speakerIndex").get_to(e.speakerIndex);
  j.at("startTimeSeconds").get_to(e.startTimeSeconds);
  j.at("endTimeSeconds").get_to(e.endTimeSeconds);
  j.at("embedding256").get_to(e.embedding256);
  j.at("rho128").get_to(e.rho128);
}

}  // namespace sonetrakit
