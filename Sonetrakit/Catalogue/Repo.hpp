#pragma once
// The closed catalogue of model repositories the package can fetch from the hub.
// Raw values, folder names and revisions are the keys of the on-disk cache: they
// must never change.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonetrakit {

enum class Repo {
  qorS1Forms,
  vad,
  localVqe,
  parakeetV3,
  parakeetNerix,
  parakeetUltra,
  tarsil2,
  tarsil25,
  vask3,
  vask3Clean,
  parakeetV2,
  parakeetCtc110m,
  parakeetCtc06b,
  senseVoiceSmall,
  nemotron35TranscribeLite,
  lfm3Audio,
  lfm3AudioCoreAI,
  campPlus,
  fsmnVad,
  paraformerLargeZh,
  parakeetJa,
  parakeetEou160,
  parakeetEou320,
  parakeetEou1280,
  nemotronStreaming2240,
  nemotronStreaming1120,
  nemotronStreaming560,
  parakeetUnified,
  nemotronUnified,
  nemotronMultilingual,
  diarizer,
  kokoro,
  kokoroAne,
  kokoroAneZh,
  kokoroAneJa,
  sortformer,
  nemotron3Diarization,
  lseendAmi,
  lseendCallHome,
  lseendDihard2,
  lseendDihard3,
  pocketTts,
  multilingualG2p,
  parakeetTdtCtc110m,
  cohereTranscribeCoreml,
  canary1bV2,
  styletts2,
  supertonic3,
  neuTts,
  orvatts,
  ombrelMicro,
  ombrelNano,
  quillonInt8,
  quillonFp32,
  quillonV12Int8,
  quillonV12Fp32,
  chatterbox,
  chatterboxNano
};

// The hub organisation publishing tarsil-2.5 (not the package maker's).
inline constexpr std::string_view kTarsil25Organisation = "ArgentaVoice";

// Every entry, in declaration order (58).
const std::vector<Repo>& allRepos();
// The entry whose full hub path is exactly `raw` (case-sensitive), or none.
std::optional<Repo> repoFromRawValue(std::string_view raw);

// Full hub path: owner / repository [/ folder inside the repository].
std::string_view fullRemotePath(Repo);
// The hub path below the owner (for vask-3.0 the repository alone).
std::string name(Repo);
// The hub repository id: owner / repository.
std::string remotePath(Repo);
// The folder inside the hub repository holding the model files, if any.
std::optional<std::string> subPath(Repo);
// The local folder under the models directory (may contain "/").
std::string folderName(Repo);
// The pinned hub revision ("main" = the default branch, never pinned).
std::string_view revision(Repo);
// The entry's own name (as in code), for log lines and tests.
std::string_view caseName(Repo);

}  // namespace sonetrakit
