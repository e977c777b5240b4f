#pragma once
// A screen recording and the meeting's audio put together in one MPEG-4 file,
// both from time zero, the samples copied without re-encoding. Blocking: call
// it off the main thread.
#include <filesystem>
#include <optional>

namespace piattaforma::ffmpeg {

// The first video stream of `video` and the first audio stream of `audio` (when
// there is one). Whatever was at `destinazione` is replaced; a failure leaves
// no partial file. Throws fondamenta::Errore with FFmpeg's words.
void unisciVideo(const std::filesystem::path& video, const std::optional<std::filesystem::path>& audio,
                 const std::filesystem::path& destinazione);

}  // namespace piattaforma::ffmpeg
