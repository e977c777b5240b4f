#pragma once
// What the meeting's AAC and HEVC writers share: an encoder feeding a muxer,
// freed in one place, and FFmpeg's error texts.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <string>

namespace piattaforma::ffmpeg {

std::string testo(int codice);

struct Uscita {
  AVFormatContext* fc = nullptr;
  AVCodecContext* cc = nullptr;
  AVStream* st = nullptr;
  AVFrame* fotogramma = nullptr;
  AVPacket* pacchetto = nullptr;

  Uscita() = default;
  Uscita(const Uscita&) = delete;
  Uscita& operator=(const Uscita&) = delete;
  ~Uscita() { libera(); }

  // Sends a frame (null: the end) and writes every packet that comes out. 0, or
  // FFmpeg's code with `passo` naming the step: "codifica" or "scrittura".
  int invia(AVFrame* f, const char*& passo);
  void libera();
};

}  // namespace piattaforma::ffmpeg
