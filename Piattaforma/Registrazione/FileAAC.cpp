/*
 * Encodes mono float samples to AAC in an MP4 file through FFmpeg, and reads the audio length of a
 * file back. Samples gather in a buffer until one encoder frame is full; the frame then gets its
 * time from a running sample count and goes on to the encoder and the file. The file is finished
 * only by chiudi, which sends the short rest, drains the encoder and writes the trailer; the
 * destructor just releases. Each failed step is thrown with its name and FFmpeg's code.
 */
#include "Piattaforma/Registrazione/FileAAC.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <fmt/format.h>

#include "Piattaforma/Registrazione/UscitaFFmpeg.hpp"

#include <algorithm>
#include <vector>

namespace piattaforma {

namespace {

constexpr int kFrequenza = 16000;

class ScrittoreAACFFmpeg : public ScrittoreAAC {
 public:
  // When a constructor throws, its class's destructor does not run, so what apri had already built
  // is released here before the error goes on.
  ScrittoreAACFFmpeg(const std::filesystem::path& file, int bitRate) {
    try {
      apri(file, bitRate);
    } catch (...) {
      libera();
      throw;
    }
  }
  ~ScrittoreAACFFmpeg() override { libera(); }

  // Cuts blocks of any length into encoder frames. With lato_ 1024 and 1000 samples waiting, a
  // block of 2000 gives 24 to fill the first frame, 1024 for a second, and leaves 952 waiting. On
  // return fewer than lato_ samples wait.
  void scrivi(const float* campioni, std::size_t n) override {
    while (n > 0) {
      std::size_t k = std::min(n, static_cast<std::size_t>(lato_ - attesa_.size()));
      attesa_.insert(attesa_.end(), campioni, campioni + k);
      campioni += k;
      n -= k;
      if (attesa_.size() == static_cast<std::size_t>(lato_)) codificaAttesa();
    }
  }

  void chiudi() override {
    if (chiuso_) return;
    if (!attesa_.empty()) codificaAttesa();  // the encoder takes a short last frame
    // A null frame tells the encoder that the input has ended, so it gives out the packets it
    // still holds; they must be in the file before the trailer.
    invia(nullptr);
    int r = av_write_trailer(u_.fc);
    // Set before the result is checked, so that a second call after a failure here does not write
    // the trailer twice.
    chiuso_ = true;
    if (r < 0) throw ErroreFileAAC("chiusura del file", r);
    r = avio_closep(&u_.fc->pb);
    if (r < 0) throw ErroreFileAAC("chiusura del file", r);
  }

 private:
  void apri(const std::filesystem::path& file, int bitRate) {
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (!codec) throw ErroreFileAAC("codificatore AAC", AVERROR_ENCODER_NOT_FOUND);
    int r = avformat_alloc_output_context2(&u_.fc, nullptr, "mp4", file.c_str());
    if (r < 0 || !u_.fc) throw ErroreFileAAC("file MPEG-4", r < 0 ? r : AVERROR(ENOMEM));
    u_.cc = avcodec_alloc_context3(codec);
    if (!u_.cc) throw ErroreFileAAC("codificatore AAC", AVERROR(ENOMEM));
    u_.cc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    u_.cc->sample_rate = kFrequenza;
    u_.cc->bit_rate = bitRate;
    av_channel_layout_default(&u_.cc->ch_layout, 1);
    u_.cc->time_base = AVRational{1, kFrequenza};
    // Such a container keeps the codec's setup data in its own header. The encoder must know this
    // before avcodec_open2.
    if (u_.fc->oformat->flags & AVFMT_GLOBALHEADER) u_.cc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((r = avcodec_open2(u_.cc, codec, nullptr)) < 0) throw ErroreFileAAC("codificatore AAC", r);
    // The frame size is known only once the encoder is open; 0 means it accepts any size, and 1024
    // is then used.
    lato_ = u_.cc->frame_size > 0 ? u_.cc->frame_size : 1024;
    u_.st = avformat_new_stream(u_.fc, nullptr);
    if (!u_.st) throw ErroreFileAAC("traccia audio", AVERROR(ENOMEM));
    u_.st->time_base = u_.cc->time_base;
    if ((r = avcodec_parameters_from_context(u_.st->codecpar, u_.cc)) < 0) throw ErroreFileAAC("traccia audio", r);
    if ((r = avio_open(&u_.fc->pb, file.c_str(), AVIO_FLAG_WRITE)) < 0) throw ErroreFileAAC("apertura del file", r);
    if ((r = avformat_write_header(u_.fc, nullptr)) < 0) throw ErroreFileAAC("intestazione del file", r);
    u_.fotogramma = av_frame_alloc();
    u_.pacchetto = av_packet_alloc();
    if (!u_.fotogramma || !u_.pacchetto) throw ErroreFileAAC("memoria", AVERROR(ENOMEM));
    attesa_.reserve(static_cast<std::size_t>(lato_));
  }

  void codificaAttesa() {
    av_frame_unref(u_.fotogramma);
    u_.fotogramma->format = AV_SAMPLE_FMT_FLTP;
    u_.fotogramma->sample_rate = kFrequenza;
    u_.fotogramma->nb_samples = static_cast<int>(attesa_.size());
    av_channel_layout_default(&u_.fotogramma->ch_layout, 1);
    int r = av_frame_get_buffer(u_.fotogramma, 0);
    if (r < 0) throw ErroreFileAAC("memoria", r);
    // Planar format with one channel: plane 0 holds all the samples.
    std::copy(attesa_.begin(), attesa_.end(), reinterpret_cast<float*>(u_.fotogramma->data[0]));
    u_.fotogramma->pts = pts_;
    // Times count samples in units of 1/16000 s: full frames of 1024 start at 0, 1024, 2048, so 64
    // ms apart.
    pts_ += static_cast<std::int64_t>(attesa_.size());
    attesa_.clear();
    invia(u_.fotogramma);
  }

  void invia(AVFrame* f) {
    const char* passo = nullptr;
    if (int r = u_.invia(f, passo)) throw ErroreFileAAC(std::string(passo) == "codifica" ? "codifica AAC" : "scrittura del file", r);
  }

  void libera() { u_.libera(); }

  ffmpeg::Uscita u_;
  std::vector<float> attesa_;
  int lato_ = 1024;
  std::int64_t pts_ = 0;
  bool chiuso_ = false;
};

}  // namespace

ErroreFileAAC::ErroreFileAAC(const std::string& passo, int codice)
    : fondamenta::Errore(fmt::format("Audio compresso: {} non riuscito ({}).", passo, ffmpeg::testo(codice))),
      codice_(codice) {}

std::unique_ptr<ScrittoreAAC> apriScrittoreAAC(const std::filesystem::path& file, int bitRate) {
  return std::make_unique<ScrittoreAACFFmpeg>(file, bitRate);
}

LunghezzaAudio lunghezzaAudio(const std::filesystem::path& file) {
  AVFormatContext* fc = nullptr;
  int r = avformat_open_input(&fc, file.c_str(), nullptr, nullptr);
  if (r < 0) throw ErroreFileAAC("lettura del file", r);
  struct Chiudi {
    // Points to the caller's pointer, so the input is closed on every return and throw below.
    AVFormatContext** fc;
    ~Chiudi() { avformat_close_input(fc); }
  } chiudi{&fc};
  if ((r = avformat_find_stream_info(fc, nullptr)) < 0) throw ErroreFileAAC("lettura del file", r);
  int i = av_find_best_stream(fc, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (i < 0) throw ErroreFileAAC("traccia audio", i);
  AVStream* st = fc->streams[i];
  LunghezzaAudio l;
  l.frequenza = st->codecpar->sample_rate;
  if (l.frequenza <= 0) throw ErroreFileAAC("traccia audio", AVERROR_INVALIDDATA);
  if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
    // From the track's time base to samples: a duration of 2500 in units of 1/1000 s at 16000 Hz
    // gives 40000.
    l.fotogrammi = av_rescale_q(st->duration, st->time_base, AVRational{1, static_cast<int>(l.frequenza)});
    return l;
  }
  // No duration in the header: the packets' durations add up to it.
  AVPacket* p = av_packet_alloc();
  std::int64_t somma = 0;
  while (av_read_frame(fc, p) >= 0) {
    if (p->stream_index == i) somma += p->duration;
    av_packet_unref(p);
  }
  av_packet_free(&p);
  l.fotogrammi = av_rescale_q(somma, st->time_base, AVRational{1, static_cast<int>(l.frequenza)});
  return l;
}

}  // namespace piattaforma
