#pragma once
// A meeting's screen recording and its audio put together in one MPEG-4 file,
// the samples copied without re-encoding. The recording may be several movies
// (one per screen recorder of the meeting): they become one video track, each
// from the meeting time its first frame shows; the audio starts at time zero.
// Blocking: call it off the main thread.
#include <filesystem>
#include <optional>
#include <vector>

namespace piattaforma::ffmpeg {

// One movie of the recording and the meeting time, in seconds, of its first frame.
struct PezzoVideo {
  std::filesystem::path file;
  double da = 0;
};

// The first video stream of each movie, in their order, and the first audio
// stream of `audio` (when there is one). Movies whose pictures are not encoded
// alike (size, codec settings) cannot share a track and make it fail. Whatever
// was at `destinazione` is replaced; a failure leaves no partial file. Throws
// fondamenta::Errore with FFmpeg's words.
void unisciVideo(const std::vector<PezzoVideo>& video, const std::optional<std::filesystem::path>& audio,
                 const std::filesystem::path& destinazione);

}  // namespace piattaforma::ffmpeg
