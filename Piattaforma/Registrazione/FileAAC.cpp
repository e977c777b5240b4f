#include "Piattaforma/Registrazione/FileAAC.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <fmt/format.h>

#include <algorithm>
#include <vector>

namespace piattaforma {

namespace {

std::string testoAv(int codice) {
  char b[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(codice, b, sizeof b);
  return b;
}

constexpr int kFrequenza = 16000;

class ScrittoreAACFFmpeg : public ScrittoreAAC {
 public:
  ScrittoreAACFFmpeg(const std::filesystem::path& file, int bitRate) {
    try {
      apri(file, bitRate);
    } catch (...) {
      libera();
      throw;
    }
  }
  ~ScrittoreAACFFmpeg() override { libera(); }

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
    invia(nullptr);
    int r = av_write_trailer(fc_);
    chiuso_ = true;
    if (r < 0) throw ErroreFileAAC("chiusura del file", r);
    r = avio_closep(&fc_->pb);
    if (r < 0) throw ErroreFileAAC("chiusura del file", r);
  }

 private:
  void apri(const std::filesystem::path& file, int bitRate) {
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (!codec) throw ErroreFileAAC("codificatore AAC", AVERROR_ENCODER_NOT_FOUND);
    int r = avformat_alloc_output_context2(&fc_, nullptr, "mp4", file.c_str());
    if (r < 0 || !fc_) throw ErroreFileAAC("file MPEG-4", r < 0 ? r : AVERROR(ENOMEM));
    cc_ = avcodec_alloc_context3(codec);
    if (!cc_) throw ErroreFileAAC("codificatore AAC", AVERROR(ENOMEM));
    cc_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    cc_->sample_rate = kFrequenza;
    cc_->bit_rate = bitRate;
    av_channel_layout_default(&cc_->ch_layout, 1);
    cc_->time_base = AVRational{1, kFrequenza};
    if (fc_->oformat->flags & AVFMT_GLOBALHEADER) cc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((r = avcodec_open2(cc_, codec, nullptr)) < 0) throw ErroreFileAAC("codificatore AAC", r);
    lato_ = cc_->frame_size > 0 ? cc_->frame_size : 1024;
    st_ = avformat_new_stream(fc_, nullptr);
    if (!st_) throw ErroreFileAAC("traccia audio", AVERROR(ENOMEM));
    st_->time_base = cc_->time_base;
    if ((r = avcodec_parameters_from_context(st_->codecpar, cc_)) < 0) throw ErroreFileAAC("traccia audio", r);
    if ((r = avio_open(&fc_->pb, file.c_str(), AVIO_FLAG_WRITE)) < 0) throw ErroreFileAAC("apertura del file", r);
    if ((r = avformat_write_header(fc_, nullptr)) < 0) throw ErroreFileAAC("intestazione del file", r);
    fotogramma_ = av_frame_alloc();
    pacchetto_ = av_packet_alloc();
    if (!fotogramma_ || !pacchetto_) throw ErroreFileAAC("memoria", AVERROR(ENOMEM));
    attesa_.reserve(static_cast<std::size_t>(lato_));
  }

  void codificaAttesa() {
    av_frame_unref(fotogramma_);
    fotogramma_->format = AV_SAMPLE_FMT_FLTP;
    fotogramma_->sample_rate = kFrequenza;
    fotogramma_->nb_samples = static_cast<int>(attesa_.size());
    av_channel_layout_default(&fotogramma_->ch_layout, 1);
    int r = av_frame_get_buffer(fotogramma_, 0);
    if (r < 0) throw ErroreFileAAC("memoria", r);
    std::copy(attesa_.begin(), attesa_.end(), reinterpret_cast<float*>(fotogramma_->data[0]));
    fotogramma_->pts = pts_;
    pts_ += static_cast<std::int64_t>(attesa_.size());
    attesa_.clear();
    invia(fotogramma_);
  }

  void invia(AVFrame* f) {
    int r = avcodec_send_frame(cc_, f);
    if (r < 0) throw ErroreFileAAC("codifica AAC", r);
    for (;;) {
      r = avcodec_receive_packet(cc_, pacchetto_);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
      if (r < 0) throw ErroreFileAAC("codifica AAC", r);
      av_packet_rescale_ts(pacchetto_, cc_->time_base, st_->time_base);
      pacchetto_->stream_index = st_->index;
      r = av_interleaved_write_frame(fc_, pacchetto_);
      if (r < 0) throw ErroreFileAAC("scrittura del file", r);
    }
  }

  void libera() {
    if (fc_ && fc_->pb) avio_closep(&fc_->pb);
    if (fc_) avformat_free_context(fc_);
    fc_ = nullptr;
    avcodec_free_context(&cc_);
    av_frame_free(&fotogramma_);
    av_packet_free(&pacchetto_);
  }

  AVFormatContext* fc_ = nullptr;
  AVCodecContext* cc_ = nullptr;
  AVStream* st_ = nullptr;
  AVFrame* fotogramma_ = nullptr;
  AVPacket* pacchetto_ = nullptr;
  std::vector<float> attesa_;
  int lato_ = 1024;
  std::int64_t pts_ = 0;
  bool chiuso_ = false;
};

}  // namespace

ErroreFileAAC::ErroreFileAAC(const std::string& passo, int codice)
    : fondamenta::Errore(fmt::format("Audio compresso: {} non riuscito ({}).", passo, testoAv(codice))),
      codice_(codice) {}

std::unique_ptr<ScrittoreAAC> apriScrittoreAAC(const std::filesystem::path& file, int bitRate) {
  return std::make_unique<ScrittoreAACFFmpeg>(file, bitRate);
}

LunghezzaAudio lunghezzaAudio(const std::filesystem::path& file) {
  AVFormatContext* fc = nullptr;
  int r = avformat_open_input(&fc, file.c_str(), nullptr, nullptr);
  if (r < 0) throw ErroreFileAAC("lettura del file", r);
  struct Chiudi {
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
