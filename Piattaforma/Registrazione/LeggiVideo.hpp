#pragma once
// What a movie file says of its first video track: the picture's size and the
// time of its first frame on the file's own timeline (a screen movie's timeline
// is the meeting's, so a recording switched on late starts late). Blocking but
// short: it reads the header and the first packet only.
#include <filesystem>
#include <optional>

namespace piattaforma::ffmpeg {

struct DescrizioneVideo {
  int larghezza = 0, altezza = 0;
  double inizio = 0;  // seconds
  bool operator==(const DescrizioneVideo&) const = default;
};

// None when the file cannot be opened, has no video track or no frame yet.
std::optional<DescrizioneVideo> descriviVideo(const std::filesystem::path& file);

}  // namespace piattaforma::ffmpeg
