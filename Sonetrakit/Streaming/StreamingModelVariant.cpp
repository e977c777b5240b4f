/*
 * Two constant tables hold the facts about the streaming variants, and the lookups here read them
 * by index. A variant's enumerator value is the index of its row, which carries its names, family,
 * repository and the chunk setting of its engine. createManager reads those settings to decide
 * which recogniser to build. Identifiers turn into variants by a scan of the same table. The
 * tables are built on first use and not changed afterwards.
 */
#include "Sonetrakit/Streaming/StreamingModelVariant.hpp"

#include <array>
#include <cmath>

#include "Sonetrakit/Streaming/StreamingEouAsrManager.hpp"
#include "Sonetrakit/Streaming/StreamingNemotronAsrManager.hpp"
#include "Sonetrakit/Unified/StreamingUnifiedAsrManager.hpp"
#include "Sonetrakit/Unified/UnifiedAsrManager.hpp"

namespace sonetrakit {

namespace {

// At most one of eou, nemotron and unificato is set in a row, and createManager goes by which one
// it is; the offline row leaves them empty.
struct VarianteRiga {
  StreamingModelVariant caso;
  const char* raw;
  const char* nome;
  StreamingEngineFamily famiglia;
  Repo repo;
  std::optional<StreamingChunkSize> eou;
  std::optional<NemotronChunkSize> nemotron;
  // The sum of the pair times 80 gives the milliseconds in the variant's name: {7, 1} is 8 x 80 =
  // 640, {13, 13} is 26 x 80 = 2080.
  std::optional<std::pair<std::int64_t, std::int64_t>> unificato;
};

using SMV = StreamingModelVariant;
using SEF = StreamingEngineFamily;

// Rows stand in the order of the StreamingModelVariant enumerators, because varianteRiga indexes
// by value. A row moved or inserted without the same change to the enum would give a variant
// another one's name and repository.
const std::array<VarianteRiga, 11>& varianteTabella() {
  static const std::array<VarianteRiga, 11> t{{
      {SMV::parakeetEou160ms, "parakeet-eou-160ms", "Parakeet EOU 120M (160ms)", SEF::parakeetEou, Repo::parakeetEou160,
       StreamingChunkSize::ms160, std::nullopt, std::nullopt},
      {SMV::parakeetEou320ms, "parakeet-eou-320ms", "Parakeet EOU 120M (320ms)", SEF::parakeetEou, Repo::parakeetEou320,
       StreamingChunkSize::ms320, std::nullopt, std::nullopt},
      {SMV::parakeetEou1280ms, "parakeet-eou-1280ms", "Parakeet EOU 120M (1280ms)", SEF::parakeetEou,
       Repo::parakeetEou1280, StreamingChunkSize::ms1280, std::nullopt, std::nullopt},
      {SMV::nemotron2240ms, "nemotron-2240ms", "Nemotron 0.6B (2240ms)", SEF::nemotron, Repo::nemotronStreaming2240,
       std::nullopt, NemotronChunkSize::ms2240, std::nullopt},
      {SMV::nemotron1120ms, "nemotron-1120ms", "Nemotron 0.6B (1120ms)", SEF::nemotron, Repo::nemotronStreaming1120,
       std::nullopt, NemotronChunkSize::ms1120, std::nullopt},
      {SMV::nemotron560ms, "nemotron-560ms", "Nemotron 0.6B (560ms)", SEF::nemotron, Repo::nemotronStreaming560,
       std::nullopt, NemotronChunkSize::ms560, std::nullopt},
      {SMV::parakeetUnified2080ms, "parakeet-unified-2080ms", "Parakeet Unified 0.6B (2080ms)", SEF::parakeetUnified,
       Repo::parakeetUnified, std::nullopt, std::nullopt, std::pair<std::int64_t, std::int64_t>{13, 13}},
      {SMV::parakeetUnified1120ms, "parakeet-unified-1120ms", "Parakeet Unified 0.6B (1120ms)", SEF::parakeetUnified,
       Repo::parakeetUnified, std::nullopt, std::nullopt, std::pair<std::int64_t, std::int64_t>{7, 7}},
      {SMV::parakeetUnified320ms, "parakeet-unified-320ms", "Parakeet Unified 0.6B (320ms)", SEF::parakeetUnified,
       Repo::parakeetUnified, std::nullopt, std::nullopt, std::pair<std::int64_t, std::int64_t>{2, 2}},
      {SMV::parakeetUnified640ms, "parakeet-unified-640ms", "Parakeet Unified 0.6B (640ms)", SEF::parakeetUnified,
       Repo::parakeetUnified, std::nullopt, std::nullopt, std::pair<std::int64_t, std::int64_t>{7, 1}},
      {SMV::parakeetUnifiedOffline15s, "parakeet-unified-offline-15s", "Parakeet Unified 0.6B (offline 15s batch)",
       SEF::parakeetUnified, Repo::parakeetUnified, std::nullopt, std::nullopt, std::nullopt},
  }};
  return t;
}

// operator[] does no range check, so v must be a declared enumerator that has a row.
const VarianteRiga& varianteRiga(SMV v) { return varianteTabella()[static_cast<std::size_t>(v)]; }

// finestra and passo are in samples at 16 kHz, and ms is finestra as time. The size labelled 320ms
// has a window of 10080 / 16 = 630 ms and a shift of 5120 / 16 = 320 ms.
struct MisuraRiga {
  std::int64_t finestra, passo, ms, mel, encoder, preCache;
  const char* etichetta;
  Repo repo;
};

// Indexed by enumerator value as well, so the rows must keep the order ms160, ms320, ms1280.
const MisuraRiga& misuraRiga(StreamingChunkSize c) {
  static const std::array<MisuraRiga, 3> t{{{2560, 1280, 160, 17, 2, 16, "160ms", Repo::parakeetEou160},
                                            {10080, 5120, 630, 64, 4, 9, "320ms", Repo::parakeetEou320},
                                            {20480, 20480, 1280, 129, 16, 16, "1280ms", Repo::parakeetEou1280}}};
  return t[static_cast<std::size_t>(c)];
}

}  // namespace

const std::vector<StreamingChunkSize>& StreamingChunkSizes::allCases() {
  static const std::vector<StreamingChunkSize> t{StreamingChunkSize::ms160, StreamingChunkSize::ms320,
                                                 StreamingChunkSize::ms1280};
  return t;
}
std::int64_t StreamingChunkSizes::windowSamples(StreamingChunkSize c) { return misuraRiga(c).finestra; }
std::int64_t StreamingChunkSizes::shiftSamples(StreamingChunkSize c) { return misuraRiga(c).passo; }
std::int64_t StreamingChunkSizes::windowMs(StreamingChunkSize c) { return misuraRiga(c).ms; }
std::int64_t StreamingChunkSizes::melFrames(StreamingChunkSize c) { return misuraRiga(c).mel; }
std::int64_t StreamingChunkSizes::encoderFrames(StreamingChunkSize c) { return misuraRiga(c).encoder; }
std::int64_t StreamingChunkSizes::preCacheFrames(StreamingChunkSize c) { return misuraRiga(c).preCache; }
std::string StreamingChunkSizes::label(StreamingChunkSize c) { return misuraRiga(c).etichetta; }
// Spreads the shift over the encoder frames. For ms160 that is 1280 x 1000 / (2 x 16000) = 40, for
// ms320 5120 x 1000 / (4 x 16000) = 80. Dividing in double lets round settle a fraction instead of
// integer truncation.
std::int64_t StreamingChunkSizes::msPerEncoderFrame(StreamingChunkSize c) {
  return static_cast<std::int64_t>(std::round(static_cast<double>(shiftSamples(c)) * 1000.0 /
                                              static_cast<double>(encoderFrames(c) * 16000)));
}
Repo StreamingChunkSizes::repo(StreamingChunkSize c) { return misuraRiga(c).repo; }

const std::vector<StreamingModelVariant>& StreamingModelVariants::allCases() {
  // Derived from the table once, so a new row appears here without a second list to maintain.
  static const std::vector<StreamingModelVariant> t = [] {
    std::vector<StreamingModelVariant> r;
    for (const auto& riga : varianteTabella()) r.push_back(riga.caso);
    return r;
  }();
  return t;
}

std::string StreamingModelVariants::rawValue(StreamingModelVariant v) { return varianteRiga(v).raw; }

// The comparison is exact and case-sensitive: "nemotron-560ms" is found, "Nemotron-560ms" is not.
std::optional<StreamingModelVariant> StreamingModelVariants::fromRawValue(const std::string& raw) {
  for (const auto& riga : varianteTabella())
    if (raw == riga.raw) return riga.caso;
  return std::nullopt;
}

std::string StreamingModelVariants::displayName(StreamingModelVariant v) { return varianteRiga(v).nome; }
StreamingEngineFamily StreamingModelVariants::engineFamily(StreamingModelVariant v) { return varianteRiga(v).famiglia; }

std::string StreamingModelVariants::familyRawValue(StreamingEngineFamily f) {
  switch (f) {
    case SEF::parakeetEou: return "parakeet-eou";
    case SEF::nemotron: return "nemotron";
    case SEF::parakeetUnified: return "parakeet-unified";
  }
  // Reached only by a value outside the three enumerators.
  return "";
}

// Compares against familyRawValue, so the strings are written in one place. A family added to the
// enum has to join this list too.
std::optional<StreamingEngineFamily> StreamingModelVariants::familyFromRawValue(const std::string& raw) {
  for (auto f : {SEF::parakeetEou, SEF::nemotron, SEF::parakeetUnified})
    if (familyRawValue(f) == raw) return f;
  return std::nullopt;
}

// The five unified variants share one repository, so a repository alone does not identify a
// variant.
Repo StreamingModelVariants::repo(StreamingModelVariant v) { return varianteRiga(v).repo; }
std::optional<StreamingChunkSize> StreamingModelVariants::eouChunkSize(StreamingModelVariant v) {
  return varianteRiga(v).eou;
}
std::optional<NemotronChunkSize> StreamingModelVariants::nemotronChunkSize(StreamingModelVariant v) {
  return varianteRiga(v).nemotron;
}
std::optional<std::pair<std::int64_t, std::int64_t>> StreamingModelVariants::unifiedChunkFrames(
    StreamingModelVariant v) {
  return varianteRiga(v).unificato;
}

std::unique_ptr<StreamingAsrManager> StreamingModelVariants::createManager(
    StreamingModelVariant v, std::optional<piattaforma::mlcore::ModelConfiguration> configuration) {
  // Nemotron and EOU managers receive a set value, so Nemotron's own fallback for a missing
  // configuration does not apply here. The unified ones below get the caller's optional as it
  // came.
  const auto c = configuration.value_or(piattaforma::mlcore::ModelConfiguration{});
  if (auto n = nemotronChunkSize(v)) return std::make_unique<StreamingNemotronAsrManager>(c, *n);
  if (auto e = eouChunkSize(v)) return std::make_unique<StreamingEouAsrManager>(c, *e, 1280, false);
  if (auto u = unifiedChunkFrames(v))
    return std::make_unique<StreamingUnifiedAsrManager>(configuration, UnifiedConfig::parakeetEnglish(u->first, u->second),
                                                        UnifiedEncoderPrecision::int8);
  // Reached by the offline variant, the one row with no chunk setting; a new row without one would
  // end up here too.
  return std::make_unique<UnifiedAsrManager>(configuration, UnifiedConfig::parakeetEnglish(13, 13),
                                             UnifiedEncoderPrecision::int8);
}

}  // namespace sonetrakit
