/*
 * Holds the repository catalogue as constant tables and derives hub paths, local folders and
 * revisions from them. The enum value of an entry is its index into the row and name tables, so
 * the order of the enum and of both tables must agree. From the raw path, remotePath takes the
 * owner and repository, while subPath and folderName consult their own exception tables before
 * deriving anything from it. The data is fixed at compile time, apart from the list that allRepos
 * builds once on first use.
 */
#include "Sonetrakit/Catalogue/Repo.hpp"

#include <array>
#include <utility>

namespace sonetrakit {

namespace {

constexpr std::string_view kTarsil25Path = "ArgentaVoice/tarsil-2.5-coreml";
// Ties the path to the owner constant published in the header, so changing one without the other
// stops the build.
static_assert(kTarsil25Path.substr(0, kTarsil25Organisation.size()) == kTarsil25Organisation);

// The raw text is a view of a string literal, so it lives as long as the program and
// fullRemotePath can return it without a copy.
struct RepoRiga {
  Repo repo;
  std::string_view raw;
};

// Declaration order: the index of each row is the entry's value.
constexpr RepoRiga kRepoRighe[] = {
    {Repo::qorS1Forms, "SonetraLabs/qor-s1-forms-coreml"},
    {Repo::vad, "SonetraLabs/silero-vad-coreml"},
    {Repo::localVqe, "SonetraLabs/localvqe-coreml"},
    {Repo::parakeetV3, "SonetraLabs/parakeet-tdt-0.6b-v3-coreml"},
    {Repo::parakeetNerix, "SonetraLabs/parakeet-nerix-coreml"},
    {Repo::parakeetUltra, "SonetraLabs/parakeet-ultra-coreml"},
    {Repo::tarsil2, "SonetraLabs/tarsil-2-coreml"},
    {Repo::tarsil25, kTarsil25Path},
    {Repo::vask3, "SonetraLabs/vask-3.0-coreml/vask-3.0"},
    {Repo::vask3Clean, "SonetraLabs/vask-3.0-coreml/vask-3.0-clean"},
    {Repo::parakeetV2, "SonetraLabs/parakeet-tdt-0.6b-v2-coreml"},
    {Repo::parakeetCtc110m, "SonetraLabs/parakeet-ctc-110m-coreml"},
    {Repo::parakeetCtc06b, "SonetraLabs/parakeet-ctc-0.6b-coreml"},
    {Repo::senseVoiceSmall, "SonetraLabs/sensevoice-small-coreml"},
    {Repo::nemotron35TranscribeLite, "SonetraLabs/nemotron-3.5-transcribe-lite-coreml"},
    {Repo::lfm3Audio, "SonetraLabs/lfm3-audio-2b-coreml"},
    {Repo::lfm3AudioCoreAI, "SonetraLabs/lfm3-audio-2b-coreai"},
    {Repo::campPlus, "SonetraLabs/campplus-coreml"},
    {Repo::fsmnVad, "SonetraLabs/fsmn-vad-coreml"},
    {Repo::paraformerLargeZh, "SonetraLabs/paraformer-large-zh-coreml"},
    {Repo::parakeetJa, "SonetraLabs/parakeet-0.6b-ja-coreml"},
    {Repo::parakeetEou160, "SonetraLabs/parakeet-realtime-eou-120m-coreml/160ms"},
    {Repo::parakeetEou320, "SonetraLabs/parakeet-realtime-eou-120m-coreml/320ms"},
    {Repo::parakeetEou1280, "SonetraLabs/parakeet-realtime-eou-120m-coreml/1280ms"},
    {Repo::nemotronStreaming2240, "SonetraLabs/nemotron-speech-streaming-en-0.6b-coreml/2240ms"},
    {Repo::nemotronStreaming1120, "SonetraLabs/nemotron-speech-streaming-en-0.6b-coreml/1120ms"},
    {Repo::nemotronStreaming560, "SonetraLabs/nemotron-speech-streaming-en-0.6b-coreml/560ms"},
    {Repo::parakeetUnified, "SonetraLabs/parakeet-unified-en-0.6b-coreml"},
    {Repo::nemotronUnified, "SonetraLabs/nemotron-labs-unified-asr-0.6b-coreml/coreml"},
    {Repo::nemotronMultilingual, "SonetraLabs/Nemotron-3.5-ASR-Streaming-Multilingual-0.6b-CoreML"},
    {Repo::diarizer, "SonetraLabs/speaker-diarization-coreml"},
    {Repo::kokoro, "SonetraLabs/kokoro-82m-coreml"},
    {Repo::kokoroAne, "SonetraLabs/kokoro-82m-coreml/ANE"},
    {Repo::kokoroAneZh, "SonetraLabs/kokoro-82m-coreml/ANE-zh"},
    {Repo::kokoroAneJa, "SonetraLabs/kokoro-82m-coreml/ANE-ja"},
    {Repo::sortformer, "SonetraLabs/diar-streaming-sortformer-coreml"},
    {Repo::nemotron3Diarization, "SonetraLabs/nemotron-3-diarization-coreml"},
    {Repo::lseendAmi, "SonetraLabs/ls-eend-coreml/optimized/ami"},
    {Repo::lseendCallHome, "SonetraLabs/ls-eend-coreml/optimized/ch"},
    {Repo::lseendDihard2, "SonetraLabs/ls-eend-coreml/optimized/dih2"},
    {Repo::lseendDihard3, "SonetraLabs/ls-eend-coreml/optimized/dih3"},
    {Repo::pocketTts, "SonetraLabs/pocket-tts-coreml"},
    {Repo::multilingualG2p, "SonetraLabs/charsiu-g2p-byt5-coreml"},
    {Repo::parakeetTdtCtc110m, "SonetraLabs/parakeet-tdt-ctc-110m-coreml"},
    {Repo::cohereTranscribeCoreml, "SonetraLabs/cohere-transcribe-03-2026-coreml/q8"},
    {Repo::canary1bV2, "SonetraLabs/canary-1b-v2-coreml"},
    {Repo::styletts2, "SonetraLabs/StyleTTS-2-coreml/iteration_3/compiled"},
    {Repo::supertonic3, "SonetraLabs/supertonic-3-coreml"},
    {Repo::neuTts, "SonetraLabs/neutts-2e-coreml"},
    {Repo::orvatts, "SonetraLabs/orvatts-coreml"},
    {Repo::ombrelMicro, "SonetraLabs/ombrel-v2-coreml/micro"},
    {Repo::ombrelNano, "SonetraLabs/ombrel-v2-coreml/nano"},
    {Repo::quillonInt8, "SonetraLabs/quillon-8m-coreml/int8"},
    {Repo::quillonFp32, "SonetraLabs/quillon-8m-coreml/fp32"},
    {Repo::quillonV12Int8, "SonetraLabs/quillon-8m-coreml/v1.2/int8"},
    {Repo::quillonV12Fp32, "SonetraLabs/quillon-8m-coreml/v1.2/fp32"},
    {Repo::chatterbox, "SonetraLabs/chatterbox-multilingual-coreml"},
    {Repo::chatterboxNano, "SonetraLabs/chatterbox-nano-coreml"},
};
constexpr std::size_t kRepoConteggio = std::size(kRepoRighe);
static_assert(kRepoConteggio == 58);
// Proves at compile time that row i holds the entry whose value is i. fullRemotePath indexes the
// table directly instead of searching, so two swapped rows would otherwise hand out each other's
// repository. A new entry therefore needs its row at the same position as in the enum.
constexpr bool repoRigheInOrdine() {
  for (std::size_t i = 0; i < kRepoConteggio; ++i)
    if (static_cast<std::size_t>(kRepoRighe[i].repo) != i) return false;
  return true;
}
static_assert(repoRigheInOrdine());

// Read by index like the rows above, but the assert after it compares only the lengths. The order
// has to be kept by hand: a name in the wrong place still compiles and makes caseName report
// another entry.
constexpr std::string_view kRepoNomiCaso[] = {
    "qorS1Forms",
    "vad",
    "localVqe",
    "parakeetV3",
    "parakeetNerix",
    "parakeetUltra",
    "tarsil2",
    "tarsil25",
    "vask3",
    "vask3Clean",
    "parakeetV2",
    "parakeetCtc110m",
    "parakeetCtc06b",
    "senseVoiceSmall",
    "nemotron35TranscribeLite",
    "lfm3Audio",
    "lfm3AudioCoreAI",
    "campPlus",
    "fsmnVad",
    "paraformerLargeZh",
    "parakeetJa",
    "parakeetEou160",
    "parakeetEou320",
    "parakeetEou1280",
    "nemotronStreaming2240",
    "nemotronStreaming1120",
    "nemotronStreaming560",
    "parakeetUnified",
    "nemotronUnified",
    "nemotronMultilingual",
    "diarizer",
    "kokoro",
    "kokoroAne",
    "kokoroAneZh",
    "kokoroAneJa",
    "sortformer",
    "nemotron3Diarization",
    "lseendAmi",
    "lseendCallHome",
    "lseendDihard2",
    "lseendDihard3",
    "pocketTts",
    "multilingualG2p",
    "parakeetTdtCtc110m",
    "cohereTranscribeCoreml",
    "canary1bV2",
    "styletts2",
    "supertonic3",
    "neuTts",
    "orvatts",
    "ombrelMicro",
    "ombrelNano",
    "quillonInt8",
    "quillonFp32",
    "quillonV12Int8",
    "quillonV12Fp32",
    "chatterbox",
    "chatterboxNano",
};
static_assert(std::size(kRepoNomiCaso) == kRepoConteggio);

// Folders fixed by name; every other entry derives its folder from its hub name.
constexpr std::pair<Repo, std::string_view> kRepoCartelleFisse[] = {
    {Repo::vask3, "vask-3.0"},
    {Repo::vask3Clean, "vask-3.0-clean"},
    {Repo::parakeetCtc110m, "parakeet-ctc-110m-coreml"},
    {Repo::parakeetCtc06b, "parakeet-ctc-0.6b-coreml"},
    {Repo::parakeetJa, "parakeet-ja"},
    {Repo::parakeetEou160, "parakeet-eou-streaming/160ms"},
    {Repo::parakeetEou320, "parakeet-eou-streaming/320ms"},
    {Repo::parakeetEou1280, "parakeet-eou-streaming/1280ms"},
    {Repo::nemotronStreaming2240, "nemotron-streaming/2240ms"},
    {Repo::nemotronStreaming1120, "nemotron-streaming/1120ms"},
    {Repo::nemotronStreaming560, "nemotron-streaming/560ms"},
    {Repo::nemotronUnified, "nemotron-labs-unified-asr/coreml"},
    {Repo::nemotronMultilingual, "nemotron-multilingual"},
    {Repo::kokoro, "kokoro"},
    {Repo::kokoroAne, "kokoro-82m-coreml/ANE"},
    {Repo::kokoroAneZh, "kokoro-82m-coreml/ANE-zh"},
    {Repo::kokoroAneJa, "kokoro-82m-coreml/ANE-ja"},
    {Repo::sortformer, "sortformer"},
    {Repo::lseendAmi, "ls-eend/ami"},
    {Repo::lseendCallHome, "ls-eend/ch"},
    {Repo::lseendDihard2, "ls-eend/dih2"},
    {Repo::lseendDihard3, "ls-eend/dih3"},
    {Repo::parakeetTdtCtc110m, "parakeet-tdt-ctc-110m"},
    {Repo::cohereTranscribeCoreml, "cohere-transcribe/q8"},
    {Repo::styletts2, "styletts2"},
    {Repo::supertonic3, "supertonic-3"},
    {Repo::ombrelMicro, "ombrel-v2-coreml/micro"},
    {Repo::ombrelNano, "ombrel-v2-coreml/nano"},
    {Repo::quillonInt8, "quillon-8m-coreml/int8"},
    {Repo::quillonFp32, "quillon-8m-coreml/fp32"},
    {Repo::quillonV12Int8, "quillon-8m-coreml/v1.2/int8"},
    {Repo::quillonV12Fp32, "quillon-8m-coreml/v1.2/fp32"},
};
static_assert(std::size(kRepoCartelleFisse) == 32);

// The English streaming entries name their hub folder after the chunk with a
// prefix; the others take everything after the repository component.
constexpr std::pair<Repo, std::string_view> kRepoSottoCartelleSpeciali[] = {
    {Repo::nemotronStreaming2240, "nemotron_coreml_2240ms"},
    {Repo::nemotronStreaming1120, "nemotron_coreml_1120ms"},
    {Repo::nemotronStreaming560, "nemotron_coreml_560ms"},
};

// Expects a declared enumerator; the callers use the result as a table index with no range check
// of their own.
std::size_t repoIndice(Repo r) { return static_cast<std::size_t>(r); }

// Position just after the n-th "/" of the path, or npos.
std::size_t repoDopoBarra(std::string_view p, int n) {
  // For "SonetraLabs/ls-eend-coreml/optimized/ami", n = 1 gives 12, the start of the repository
  // name, and n = 2 gives 27, the start of "optimized/ami". "SonetraLabs/silero-vad-coreml" has a
  // single "/", so n = 2 gives npos, which callers read as "no folder inside the repository".
  std::size_t pos = 0;
  for (int i = 0; i < n; ++i) {
    pos = p.find('/', pos);
    if (pos == std::string_view::npos) return pos;
    ++pos;
  }
  return pos;
}

}  // namespace

const std::vector<Repo>& allRepos() {
  // Filled once, on the first call, and kept until the program ends, so callers may hold on to the
  // reference.
  static const std::vector<Repo> tutti = [] {
    std::vector<Repo> v;
    for (const auto& r : kRepoRighe) v.push_back(r.repo);
    return v;
  }();
  return tutti;
}

// Compares the whole path, folder included. The result of remotePath is therefore not a valid key
// for an entry with a folder: "SonetraLabs/ls-eend-coreml" alone matches no row.
std::optional<Repo> repoFromRawValue(std::string_view raw) {
  for (const auto& r : kRepoRighe)
    if (r.raw == raw) return r.repo;
  return std::nullopt;
}

std::string_view fullRemotePath(Repo r) { return kRepoRighe[repoIndice(r)].raw; }

std::string_view caseName(Repo r) { return kRepoNomiCaso[repoIndice(r)]; }

std::string name(Repo r) {
  // Without this case the folder would stay in the name, as in "vask-3.0-coreml/vask-3.0". Other
  // entries do keep it: kokoroAne gives "kokoro-82m-coreml/ANE".
  if (r == Repo::vask3 || r == Repo::vask3Clean) return "vask-3.0-coreml";
  auto raw = fullRemotePath(r);
  return std::string(raw.substr(repoDopoBarra(raw, 1)));
}

std::string remotePath(Repo r) {
  auto raw = fullRemotePath(r);
  auto fine = repoDopoBarra(raw, 2);
  // The position lies just past the second "/", so one less leaves that slash out: 27 becomes a
  // length of 26, which is "SonetraLabs/ls-eend-coreml".
  return std::string(fine == std::string_view::npos ? raw : raw.substr(0, fine - 1));
}

std::optional<std::string> subPath(Repo r) {
  // Must come before the general rule, which would answer "2240ms" for nemotronStreaming2240,
  // whereas the hub folder is "nemotron_coreml_2240ms".
  for (const auto& [repo, sotto] : kRepoSottoCartelleSpeciali)
    if (repo == r) return std::string(sotto);
  auto raw = fullRemotePath(r);
  auto inizio = repoDopoBarra(raw, 2);
  if (inizio == std::string_view::npos) return std::nullopt;
  // Everything after the second "/" counts, further slashes included: quillonV12Int8 gives
  // "v1.2/int8".
  return std::string(raw.substr(inizio));
}

// Fixed folders win over derived ones, and some keep a "-coreml" that the derivation would strip:
// kokoroAne stays "kokoro-82m-coreml/ANE" instead of becoming "kokoro-82m/ANE". An entry without a
// fixed folder uses its name minus that suffix, so vad is stored in "silero-vad". Changing a name
// or the fixed table moves the folder and leaves earlier downloads behind.
std::string folderName(Repo r) {
  for (const auto& [repo, cartella] : kRepoCartelleFisse)
    if (repo == r) return std::string(cartella);
  std::string n = name(r);
  constexpr std::string_view coreml = "-coreml";
  // The search resumes at the same position because erasing shifts the rest of the text left. The
  // match is case-sensitive and spares "-coreai", which keeps lfm3AudioCoreAI
  // ("lfm3-audio-2b-coreai") apart from lfm3Audio ("lfm3-audio-2b").
  for (auto pos = n.find(coreml); pos != std::string::npos; pos = n.find(coreml, pos)) n.erase(pos, coreml.size());
  return n;
}

std::string_view revision(Repo r) {
  switch (r) {
    case Repo::tarsil25: return "a042ef89966d289df295709b58ffdabb50bd2510";
    case Repo::diarizer: return "df2625ac79a7ac6b65ad868fee6d80f320da4232";
    // An entry not listed above follows the moving branch, so its files can change on the hub; a
    // pinned one keeps resolving to the same commit.
    default: return "main";
  }
}

}  // namespace sonetrakit
