// The catalogue's entries are cache keys: each one checked against the published table.
#include <gtest/gtest.h>

#include "Sonetrakit/Catalogue/Repo.hpp"

namespace sonetrakit {
namespace {

// Joined at run time from the organisation constant, so the tarsil25 row follows that constant
// instead of spelling the organisation out as the other rows do. The explicit std::string makes
// the + an ordinary string concatenation.
const std::string kTarsil25 = std::string(kTarsil25Organisation) + "/tarsil-2.5-coreml";

// One expected row. The rows fill these fields by position, and raw and cartella both accept a
// string literal, so swapping the two still compiles and only shows up as failing checks.
struct RigaCatalogo {
  Repo repo;
  const char* caso;
  // Full hub path: organisation, repository and, for some entries, a variant suffix. It is an
  // owning string because one row uses kTarsil25, and because the first test searches and slices
  // it.
  std::string raw;
  // Written out for each row because no single rule derives it from raw: most entries drop
  // "-coreml", the parakeetCtc110m one keeps it, and styletts2 leaves out its subfolder entirely.
  const char* cartella;
  // nullopt means the entry has no subfolder. The value need not be the tail of raw:
  // nemotronStreaming560 ends in "560ms" there but has "nemotron_coreml_560ms" here.
  std::optional<std::string> sottoCartella;
};

// Rows stand in the same order as allRepos(), since the first test pairs the two by index. A new
// catalogue entry needs its row at the matching position and both counts of 58 raised.
const std::vector<RigaCatalogo>& tabella() {
  // Built once, on the first call from a running test, when the namespace-scope kTarsil25 has
  // already been initialised. The returned reference stays valid for later calls.
  static const std::vector<RigaCatalogo> t = {
    {Repo::qorS1Forms, "qorS1Forms", "SonetraLabs/qor-s1-forms-coreml", "qor-s1-forms", std::nullopt},
    {Repo::vad, "vad", "SonetraLabs/silero-vad-coreml", "silero-vad", std::nullopt},
    {Repo::localVqe, "localVqe", "SonetraLabs/localvqe-coreml", "localvqe", std::nullopt},
    {Repo::parakeetV3, "parakeetV3", "SonetraLabs/parakeet-tdt-0.6b-v3-coreml", "parakeet-tdt-0.6b-v3", std::nullopt},
    {Repo::parakeetNerix, "parakeetNerix", "SonetraLabs/parakeet-nerix-coreml", "parakeet-nerix", std::nullopt},
    {Repo::parakeetUltra, "parakeetUltra", "SonetraLabs/parakeet-ultra-coreml", "parakeet-ultra", std::nullopt},
    {Repo::tarsil2, "tarsil2", "SonetraLabs/tarsil-2-coreml", "tarsil-2", std::nullopt},
    {Repo::tarsil25, "tarsil25", kTarsil25, "tarsil-2.5", std::nullopt},
    {Repo::vask3, "vask3", "SonetraLabs/vask-3.0-coreml/vask-3.0", "vask-3.0", "vask-3.0"},
    {Repo::vask3Clean, "vask3Clean", "SonetraLabs/vask-3.0-coreml/vask-3.0-clean", "vask-3.0-clean", "vask-3.0-clean"},
    {Repo::parakeetV2, "parakeetV2", "SonetraLabs/parakeet-tdt-0.6b-v2-coreml", "parakeet-tdt-0.6b-v2", std::nullopt},
    {Repo::parakeetCtc110m, "parakeetCtc110m", "SonetraLabs/parakeet-ctc-110m-coreml", "parakeet-ctc-110m-coreml", std::nullopt},
    {Repo::parakeetCtc06b, "parakeetCtc06b", "SonetraLabs/parakeet-ctc-0.6b-coreml", "parakeet-ctc-0.6b-coreml", std::nullopt},
    {Repo::senseVoiceSmall, "senseVoiceSmall", "SonetraLabs/sensevoice-small-coreml", "sensevoice-small", std::nullopt},
    {Repo::nemotron35TranscribeLite, "nemotron35TranscribeLite", "SonetraLabs/nemotron-3.5-transcribe-lite-coreml", "nemotron-3.5-transcribe-lite", std::nullopt},
    {Repo::lfm3Audio, "lfm3Audio", "SonetraLabs/lfm3-audio-2b-coreml", "lfm3-audio-2b", std::nullopt},
    {Repo::lfm3AudioCoreAI, "lfm3AudioCoreAI", "SonetraLabs/lfm3-audio-2b-coreai", "lfm3-audio-2b-coreai", std::nullopt},
    {Repo::campPlus, "campPlus", "SonetraLabs/campplus-coreml", "campplus", std::nullopt},
    {Repo::fsmnVad, "fsmnVad", "SonetraLabs/fsmn-vad-coreml", "fsmn-vad", std::nullopt},
    {Repo::paraformerLargeZh, "paraformerLargeZh", "SonetraLabs/paraformer-large-zh-coreml", "paraformer-large-zh", std::nullopt},
    {Repo::parakeetJa, "parakeetJa", "SonetraLabs/parakeet-0.6b-ja-coreml", "parakeet-ja", std::nullopt},
    {Repo::parakeetEou160, "parakeetEou160", "SonetraLabs/parakeet-realtime-eou-120m-coreml/160ms", "parakeet-eou-streaming/160ms", "160ms"},
    {Repo::parakeetEou320, "parakeetEou320", "SonetraLabs/parakeet-realtime-eou-120m-coreml/320ms", "parakeet-eou-streaming/320ms", "320ms"},
    {Repo::parakeetEou1280, "parakeetEou1280", "SonetraLabs/parakeet-realtime-eou-120m-coreml/1280ms", "parakeet-eou-streaming/1280ms", "1280ms"},
    {Repo::nemotronStreaming2240, "nemotronStreaming2240", "SonetraLabs/nemotron-speech-streaming-en-0.6b-coreml/2240ms", "nemotron-streaming/2240ms", "nemotron_coreml_2240ms"},
    {Repo::nemotronStreaming1120, "nemotronStreaming1120", "SonetraLabs/nemotron-speech-streaming-en-0.6b-coreml/1120ms", "nemotron-streaming/1120ms", "nemotron_coreml_1120ms"},
    {Repo::nemotronStreaming560, "nemotronStreaming560", "SonetraLabs/nemotron-speech-streaming-en-0.6b-coreml/560ms", "nemotron-streaming/560ms", "nemotron_coreml_560ms"},
    {Repo::parakeetUnified, "parakeetUnified", "SonetraLabs/parakeet-unified-en-0.6b-coreml", "parakeet-unified-en-0.6b", std::nullopt},
    {Repo::nemotronUnified, "nemotronUnified", "SonetraLabs/nemotron-labs-unified-asr-0.6b-coreml/coreml", "nemotron-labs-unified-asr/coreml", "coreml"},
    {Repo::nemotronMultilingual, "nemotronMultilingual", "SonetraLabs/Nemotron-3.5-ASR-Streaming-Multilingual-0.6b-CoreML", "nemotron-multilingual", std::nullopt},
    {Repo::diarizer, "diarizer", "SonetraLabs/speaker-diarization-coreml", "speaker-diarization", std::nullopt},
    {Repo::kokoro, "kokoro", "SonetraLabs/kokoro-82m-coreml", "kokoro", std::nullopt},
    {Repo::kokoroAne, "kokoroAne", "SonetraLabs/kokoro-82m-coreml/ANE", "kokoro-82m-coreml/ANE", "ANE"},
    {Repo::kokoroAneZh, "kokoroAneZh", "SonetraLabs/kokoro-82m-coreml/ANE-zh", "kokoro-82m-coreml/ANE-zh", "ANE-zh"},
    {Repo::kokoroAneJa, "kokoroAneJa", "SonetraLabs/kokoro-82m-coreml/ANE-ja", "kokoro-82m-coreml/ANE-ja", "ANE-ja"},
    {Repo::sortformer, "sortformer", "SonetraLabs/diar-streaming-sortformer-coreml", "sortformer", std::nullopt},
    {Repo::nemotron3Diarization, "nemotron3Diarization", "SonetraLabs/nemotron-3-diarization-coreml", "nemotron-3-diarization", std::nullopt},
    {Repo::lseendAmi, "lseendAmi", "SonetraLabs/ls-eend-coreml/optimized/ami", "ls-eend/ami", "optimized/ami"},
    {Repo::lseendCallHome, "lseendCallHome", "SonetraLabs/ls-eend-coreml/optimized/ch", "ls-eend/ch", "optimized/ch"},
    {Repo::lseendDihard2, "lseendDihard2", "SonetraLabs/ls-eend-coreml/optimized/dih2", "ls-eend/dih2", "optimized/dih2"},
    {Repo::lseendDihard3, "lseendDihard3", "SonetraLabs/ls-eend-coreml/optimized/dih3", "ls-eend/dih3", "optimized/dih3"},
    {Repo::pocketTts, "pocketTts", "SonetraLabs/pocket-tts-coreml", "pocket-tts", std::nullopt},
    {Repo::multilingualG2p, "multilingualG2p", "SonetraLabs/charsiu-g2p-byt5-coreml", "charsiu-g2p-byt5", std::nullopt},
    {Repo::parakeetTdtCtc110m, "parakeetTdtCtc110m", "SonetraLabs/parakeet-tdt-ctc-110m-coreml", "parakeet-tdt-ctc-110m", std::nullopt},
    {Repo::cohereTranscribeCoreml, "cohereTranscribeCoreml", "SonetraLabs/cohere-transcribe-03-2026-coreml/q8", "cohere-transcribe/q8", "q8"},
    {Repo::canary1bV2, "canary1bV2", "SonetraLabs/canary-1b-v2-coreml", "canary-1b-v2", std::nullopt},
    {Repo::styletts2, "styletts2", "SonetraLabs/StyleTTS-2-coreml/iteration_3/compiled", "styletts2", "iteration_3/compiled"},
    {Repo::supertonic3, "supertonic3", "SonetraLabs/supertonic-3-coreml", "supertonic-3", std::nullopt},
    {Repo::neuTts, "neuTts", "SonetraLabs/neutts-2e-coreml", "neutts-2e", std::nullopt},
    {Repo::orvatts, "orvatts", "SonetraLabs/orvatts-coreml", "orvatts", std::nullopt},
    {Repo::ombrelMicro, "ombrelMicro", "SonetraLabs/ombrel-v2-coreml/micro", "ombrel-v2-coreml/micro", "micro"},
    {Repo::ombrelNano, "ombrelNano", "SonetraLabs/ombrel-v2-coreml/nano", "ombrel-v2-coreml/nano", "nano"},
    {Repo::quillonInt8, "quillonInt8", "SonetraLabs/quillon-8m-coreml/int8", "quillon-8m-coreml/int8", "int8"},
    {Repo::quillonFp32, "quillonFp32", "SonetraLabs/quillon-8m-coreml/fp32", "quillon-8m-coreml/fp32", "fp32"},
    {Repo::quillonV12Int8, "quillonV12Int8", "SonetraLabs/quillon-8m-coreml/v1.2/int8", "quillon-8m-coreml/v1.2/int8", "v1.2/int8"},
    {Repo::quillonV12Fp32, "quillonV12Fp32", "SonetraLabs/quillon-8m-coreml/v1.2/fp32", "quillon-8m-coreml/v1.2/fp32", "v1.2/fp32"},
    {Repo::chatterbox, "chatterbox", "SonetraLabs/chatterbox-multilingual-coreml", "chatterbox-multilingual", std::nullopt},
    {Repo::chatterboxNano, "chatterboxNano", "SonetraLabs/chatterbox-nano-coreml", "chatterbox-nano", std::nullopt},
  };
  return t;
}

TEST(Catalogo, OgniVoceInOrdineConPercorsoCartellaESottocartella) {
  // Both sizes are asserted, not merely expected: a mismatch ends the test here, before the loop
  // can index allRepos() past its end.
  ASSERT_EQ(allRepos().size(), 58u);
  ASSERT_EQ(tabella().size(), 58u);
  for (std::size_t i = 0; i < tabella().size(); ++i) {
    const auto& r = tabella()[i];
    // Adds the case name to any failure below. The checks in the loop are EXPECTs, so one wrong
    // field hides neither the row's other fields nor the rows after it.
    SCOPED_TRACE(r.caso);
    EXPECT_EQ(allRepos()[i], r.repo);
    // EXPECT_EQ compares text here as long as one side is a string type; two plain const char*
    // values would be compared by address. The same holds for folderName below.
    EXPECT_EQ(caseName(r.repo), r.caso);
    EXPECT_EQ(fullRemotePath(r.repo), r.raw);
    EXPECT_EQ(folderName(r.repo), r.cartella);
    // An absent subfolder and an empty one are different results: a nullopt row is matched only by
    // nullopt.
    EXPECT_EQ(subPath(r.repo), r.sottoCartella);
    // The way back from path to entry. It also forces the paths to be unique, because one string
    // can give back only one entry: kokoro, kokoroAne and kokoroAneZh share a repository and
    // differ only by suffix.
    EXPECT_EQ(repoFromRawValue(r.raw), r.repo);
    // The repository id is the first two components of the hub path.
    auto prima = r.raw.find('/');
    // The search starts after the first slash, or it would find that one again. For
    // "SonetraLabs/vask-3.0-coreml/vask-3.0" the slashes are at 11 and 27, so the first 27
    // characters remain. With no second slash the result is npos, and substr keeps the whole path.
    auto seconda = r.raw.find('/', prima + 1);
    EXPECT_EQ(remotePath(r.repo), r.raw.substr(0, seconda));
    // Elsewhere name() is everything after the organisation, suffix included, as in
    // "kokoro-82m-coreml/ANE". These two stop at the repository instead; the next test spells out
    // the value for vask3Clean.
    if (r.repo != Repo::vask3 && r.repo != Repo::vask3Clean) {
      EXPECT_EQ(name(r.repo), r.raw.substr(prima + 1));
    }
    // Two entries are pinned to a fixed revision and the rest follow "main". Changing a pin in the
    // catalogue means changing it here as well.
    std::string_view attesa = r.repo == Repo::tarsil25   ? "a042ef89966d289df295709b58ffdabb50bd2510"
                              : r.repo == Repo::diarizer ? "df2625ac79a7ac6b65ad868fee6d80f320da4232"
                                                         : "main";
    EXPECT_EQ(revision(r.repo), attesa);
  }
}

// Expected values are mostly literals here, so these cases do not lean on the slash splitting done
// in the loop above.
TEST(Catalogo, VociParticolari) {
  EXPECT_EQ(remotePath(Repo::diarizer), "SonetraLabs/speaker-diarization-coreml");
  // With no subfolder, the repository id and the full path coincide, mixed case included.
  EXPECT_EQ(remotePath(Repo::nemotronMultilingual), fullRemotePath(Repo::nemotronMultilingual));
  // Compares the last six characters, the length of "/560ms". The full path ends in this short
  // suffix and not in the entry's subfolder name, so it cannot be rebuilt by joining remotePath
  // and subPath.
  EXPECT_EQ(fullRemotePath(Repo::nemotronStreaming560).substr(fullRemotePath(Repo::nemotronStreaming560).size() - 6),
            "/560ms");
  EXPECT_EQ(remotePath(Repo::nemotronStreaming560), "SonetraLabs/nemotron-speech-streaming-en-0.6b-coreml");
  EXPECT_EQ(name(Repo::vask3Clean), "vask-3.0-coreml");
  EXPECT_EQ(remotePath(Repo::vask3Clean), "SonetraLabs/vask-3.0-coreml");
  // The "-coreai" ending survives in both the name and the folder, which keeps this entry's folder
  // apart from the "lfm3-audio-2b" of lfm3Audio.
  EXPECT_EQ(name(Repo::lfm3AudioCoreAI), "lfm3-audio-2b-coreai");
  EXPECT_EQ(folderName(Repo::lfm3AudioCoreAI), "lfm3-audio-2b-coreai");
  EXPECT_EQ(remotePath(Repo::tarsil25), kTarsil25);
}

TEST(Catalogo, DaValoreGrezzoSoloEsatto) {
  // A match that must succeed, so that the rejections below cannot pass merely because the lookup
  // finds nothing at all.
  EXPECT_EQ(repoFromRawValue("SonetraLabs/speaker-diarization-coreml"), Repo::diarizer);
  // Near misses of that same path: changed case, a trailing slash, a missing organisation, a
  // leading space. The lookup must neither fold case nor trim, and reports failure as nullopt.
  for (const char* no : {"sonetralabs/speaker-diarization-coreml", "SonetraLabs/Speaker-Diarization-Coreml",
                         "SonetraLabs/speaker-diarization-coreml/", "speaker-diarization-coreml", "",
                         " SonetraLabs/speaker-diarization-coreml"}) {
    SCOPED_TRACE(no);
    EXPECT_EQ(repoFromRawValue(no), std::nullopt);
  }
}

}  // namespace
}  // namespace sonetrakit
