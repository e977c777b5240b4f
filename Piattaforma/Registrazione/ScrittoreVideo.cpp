#include "Piattaforma/Registrazione/ScrittoreVideo.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <fmt/format.h>

#include <cmath>

namespace piattaforma {

namespace {

std::string testoAv(int codice) {
  char b[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(codice, b, sizeof b);
  return b;
}

ErroreVideo errore(const char* passo, int codice) {
  return ErroreVideo(fmt::format("{} ({})", passo, testoAv(codice)));
}

class ScrittoreVideoFFmpeg : public ScrittoreVideo {
 public:
  ScrittoreVideoFFmpeg(const std::filesystem::path& file, int w, int h, int bitRate) : w_(w), h_(h) {
    try {
      apri(file, bitRate);
    } catch (...) {
      libera();
      throw;
    }
  }
  ~ScrittoreVideoFFmpeg() override { libera(); }

  bool scrivendo() const override { return stato_ == Stato::scrive; }

  void scrivi(const ImmagineSchermo& im, double secondi) override {
    if (stato_ != Stato::scrive) throw ErroreVideo("il film non è aperto");
    try {
      sws_ = sws_getCachedContext(sws_, im.larghezza, im.altezza, AV_PIX_FMT_BGR0, w_, h_, AV_PIX_FMT_YUV420P,
                                  SWS_BILINEAR, nullptr, nullptr, nullptr);
      if (!sws_) throw ErroreVideo("conversione dei colori");
      int r = av_frame_make_writable(fotogramma_);
      if (r < 0) throw errore("memoria", r);
      const std::uint8_t* sorgente[1] = {im.bgra->data()};
      const int passo[1] = {im.larghezza * 4};
      sws_scale(sws_, sorgente, passo, 0, im.altezza, fotogramma_->data, fotogramma_->linesize);
      fotogramma_->pts = std::llround(secondi * kScalaTempo);
      invia(fotogramma_);
    } catch (...) {
      stato_ = Stato::fallito;
      throw;
    }
  }

  void chiudi() override {
    if (stato_ != Stato::scrive) return;
    try {
      invia(nullptr);
      int r = av_write_trailer(fc_);
      if (r < 0) throw errore("chiusura del film", r);
      r = avio_closep(&fc_->pb);
      if (r < 0) throw errore("chiusura del film", r);
      stato_ = Stato::chiuso;
    } catch (...) {
      stato_ = Stato::fallito;
      throw;
    }
  }

  void annulla() override {
    stato_ = Stato::fallito;
    libera();
  }

 private:
  enum class Stato { scrive, chiuso, fallito };

  void apri(const std::filesystem::path& file, int bitRate) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx265");
    if (!codec) throw ErroreVideo("codificatore HEVC non disponibile");
    int r = avformat_alloc_output_context2(&fc_, nullptr, "mov", file.c_str());
    if (r < 0 || !fc_) throw errore("film QuickTime", r < 0 ? r : AVERROR(ENOMEM));
    cc_ = avcodec_alloc_context3(codec);
    if (!cc_) throw errore("codificatore HEVC", AVERROR(ENOMEM));
    cc_->width = w_;
    cc_->height = h_;
    cc_->pix_fmt = AV_PIX_FMT_YUV420P;
    cc_->time_base = AVRational{1, kScalaTempo};
    cc_->framerate = AVRational{kFotogrammiAlSecondo, 1};
    cc_->bit_rate = bitRate;
    cc_->gop_size = 4 * kFotogrammiAlSecondo;  // a key frame at least every 4 s
    cc_->max_b_frames = 0;
    if (fc_->oformat->flags & AVFMT_GLOBALHEADER) cc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* opzioni = nullptr;
    // Real time on one core's budget: the fastest preset, no look-ahead delay.
    av_dict_set(&opzioni, "preset", "ultrafast", 0);
    av_dict_set(&opzioni, "tune", "zerolatency", 0);
    av_dict_set(&opzioni, "x265-params", "log-level=error:keyint=40:min-keyint=1:scenecut=0", 0);
    r = avcodec_open2(cc_, codec, &opzioni);
    av_dict_free(&opzioni);
    if (r < 0) throw errore("codificatore HEVC", r);
    st_ = avformat_new_stream(fc_, nullptr);
    if (!st_) throw errore("traccia video", AVERROR(ENOMEM));
    st_->time_base = cc_->time_base;
    st_->avg_frame_rate = cc_->framerate;
    if ((r = avcodec_parameters_from_context(st_->codecpar, cc_)) < 0) throw errore("traccia video", r);
    st_->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    if ((r = avio_open(&fc_->pb, file.c_str(), AVIO_FLAG_WRITE)) < 0) throw errore("apertura del film", r);
    AVDictionary* mov = nullptr;
    // Fragments of 10 s: a movie cut short by a crash is readable up to the last one.
    av_dict_set(&mov, "movflags", "+empty_moov+default_base_moof", 0);
    av_dict_set(&mov, "frag_duration", "10000000", 0);
    r = avformat_write_header(fc_, &mov);
    av_dict_free(&mov);
    if (r < 0) throw errore("intestazione del film", r);
    fotogramma_ = av_frame_alloc();
    pacchetto_ = av_packet_alloc();
    if (!fotogramma_ || !pacchetto_) throw errore("memoria", AVERROR(ENOMEM));
    fotogramma_->format = AV_PIX_FMT_YUV420P;
    fotogramma_->width = w_;
    fotogramma_->height = h_;
    if ((r = av_frame_get_buffer(fotogramma_, 0)) < 0) throw errore("memoria", r);
  }

  void invia(AVFrame* f) {
    int r = avcodec_send_frame(cc_, f);
    if (r < 0) throw errore("codifica HEVC", r);
    for (;;) {
      r = avcodec_receive_packet(cc_, pacchetto_);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
      if (r < 0) throw errore("codifica HEVC", r);
      av_packet_rescale_ts(pacchetto_, cc_->time_base, st_->time_base);
      pacchetto_->stream_index = st_->index;
      r = av_interleaved_write_frame(fc_, pacchetto_);
      if (r < 0) throw errore("scrittura del film", r);
    }
  }

  void libera() {
    if (fc_ && fc_->pb) avio_closep(&fc_->pb);
    if (fc_) avformat_free_context(fc_);
    fc_ = nullptr;
    avcodec_free_context(&cc_);
    av_frame_free(&fotogramma_);
    av_packet_free(&pacchetto_);
    sws_freeContext(sws_);
    sws_ = nullptr;
  }

  int w_, h_;
  Stato stato_ = Stato::scrive;
  AVFormatContext* fc_ = nullptr;
  AVCodecContext* cc_ = nullptr;
  AVStream* st_ = nullptr;
  AVFrame* fotogramma_ = nullptr;
  AVPacket* pacchetto_ = nullptr;
  SwsContext* sws_ = nullptr;
};

}  // namespace

std::unique_ptr<ScrittoreVideo> apriScrittoreVideo(const std::filesystem::path& file, int larghezza, int altezza,
                                                   int bitRate) {
  return std::make_unique<ScrittoreVideoFFmpeg>(file, larghezza, altezza, bitRate);
}

}  // namespace piattaforma
