/*
 * Moves frames through the encoder into the muxer and frees both. invia drains every packet that
 * is ready, and libera leaves null pointers behind, so it can run again.
 */
#include "Piattaforma/Registrazione/UscitaFFmpeg.hpp"

namespace piattaforma::ffmpeg {

std::string testo(int codice) {
  char b[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(codice, b, sizeof b);
  return b;
}

int Uscita::invia(AVFrame* f, const char*& passo) {
  passo = "codifica";
  int r = avcodec_send_frame(cc, f);
  if (r < 0) return r;
  for (;;) {
    r = avcodec_receive_packet(cc, pacchetto);
    // EAGAIN means that the encoder wants another frame, EOF that the flush is complete.
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 0;
    if (r < 0) return r;
    av_packet_rescale_ts(pacchetto, cc->time_base, st->time_base);
    pacchetto->stream_index = st->index;
    r = av_interleaved_write_frame(fc, pacchetto);
    if (r < 0) {
      passo = "scrittura";
      return r;
    }
  }
}

void Uscita::libera() {
  // Freeing the format context does not close its file, so pb goes first.
  if (fc && fc->pb) avio_closep(&fc->pb);
  if (fc) avformat_free_context(fc);
  fc = nullptr;
  st = nullptr;
  avcodec_free_context(&cc);
  av_frame_free(&fotogramma);
  av_packet_free(&pacchetto);
}

}  // namespace piattaforma::ffmpeg
