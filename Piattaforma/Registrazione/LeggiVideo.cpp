/*
 * Opens a movie with FFmpeg, finds its first video track and reads packets until one of that track
 * turns up, whose time becomes the start. Whatever fails on the way gives an empty result, not an
 * exception.
 */
#include "Piattaforma/Registrazione/LeggiVideo.hpp"

extern "C" {
#include <libavformat/avformat.h>
}

namespace piattaforma::ffmpeg {

std::optional<DescrizioneVideo> descriviVideo(const std::filesystem::path& file) {
  AVFormatContext* fc = nullptr;
  if (avformat_open_input(&fc, file.c_str(), nullptr, nullptr) < 0) return std::nullopt;
  struct Chiudi {
    AVFormatContext*& fc;
    ~Chiudi() { avformat_close_input(&fc); }
  } chiudi{fc};
  AVPacket* p = av_packet_alloc();
  if (!p) return std::nullopt;
  struct Libera {
    AVPacket*& p;
    ~Libera() { av_packet_free(&p); }
  } libera{p};
  int flusso = -1;
  for (unsigned i = 0; i < fc->nb_streams; ++i)
    if (fc->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      flusso = static_cast<int>(i);
      break;
    }
  if (flusso < 0) return std::nullopt;
  const AVStream* st = fc->streams[flusso];
  // The earliest presentation time among the first packets (they come in
  // decoding order); the first one of the stream is enough without B-frames.
  for (;;) {
    const int r = av_read_frame(fc, p);
    if (r < 0) return std::nullopt;
    if (p->stream_index == flusso) break;
    av_packet_unref(p);
  }
  // The decoding time stands in when the packet carries no presentation time; with neither, there
  // is no result.
  const auto pts = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
  if (pts == AV_NOPTS_VALUE || st->codecpar->width <= 0 || st->codecpar->height <= 0) return std::nullopt;
  // Ticks to seconds: 45000 with a time base of 1/90000 gives 0.5.
  return DescrizioneVideo{st->codecpar->width, st->codecpar->height, static_cast<double>(pts) * av_q2d(st->time_base)};
}

}  // namespace piattaforma::ffmpeg
