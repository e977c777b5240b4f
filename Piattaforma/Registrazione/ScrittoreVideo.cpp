/*
 * Encodes screen images with libx265 and muxes them as they come. Construction opens the encoder,
 * the stream, the file and the header, in that order; scrivi then fits each image into a single
 * reused YUV frame and passes it to the Uscita, which drains the encoder into the muxer. stato_
 * governs the movie's life: it starts at scrive, and once it has left that state scrivi throws and
 * chiudi does nothing.
 */
#include "Piattaforma/Registrazione/ScrittoreVideo.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "Piattaforma/Registrazione/UscitaFFmpeg.hpp"

#include <cmath>

namespace piattaforma {

namespace {

ErroreVideo errore(const char* passo, int codice) {
  return ErroreVideo(fmt::format("{} ({})", passo, ffmpeg::testo(codice)));
}

class ScrittoreVideoFFmpeg : public ScrittoreVideo {
 public:
  ScrittoreVideoFFmpeg(const std::filesystem::path& file, int w, int h, int bitRate) : w_(w), h_(h) {
    try {
      apri(file, bitRate);
    } catch (...) {
      // The destructor does not run for an object whose constructor threw. The later cleanup by
      // u_'s own destructor finds null pointers.
      libera();
      throw;
    }
  }
  ~ScrittoreVideoFFmpeg() override { libera(); }

  bool scrivendo() const override { return stato_ == Stato::scrive; }

  // Where a w × h frame goes in the movie: as large as fits with its proportions,
  // centred, on even pixels (the colour planes are halved); a shape within two
  // pixels of the movie's fills it.
  struct Riquadro {
    int x, y, larghezza, altezza;
  };
  // An 800 × 600 image in a 1280 × 720 movie has s = min(1.6, 1.2) = 1.2, so it becomes 960 × 720
  // at x = 160, y = 0. The max with 1 avoids dividing by zero.
  Riquadro riquadro(int w, int h) const {
    const double s = std::min(double(w_) / std::max(w, 1), double(h_) / std::max(h, 1));
    // Rounds to the nearest even number, 333.3 to 334, and keeps at least 2 pixels so that a very
    // thin image still has a size the scaler accepts.
    auto pari = [](double v, int massimo) { return std::clamp(2 * int(std::lround(v / 2)), 2, massimo); };
    int dw = pari(w * s, w_), dh = pari(h * s, h_);
    // A 1000 × 563 image in a 1280 × 720 movie comes out 1278 wide and is stretched to 1280, which
    // avoids a hairline border.
    if (w_ - dw <= 2) dw = w_;
    if (h_ - dh <= 2) dh = h_;
    // Clearing the low bit keeps the offset even: a width of 958 in 1280 leaves 161, which becomes
    // 160.
    return {((w_ - dw) / 2) & ~1, ((h_ - dh) / 2) & ~1, dw, dh};
  }

  void scrivi(const ImmagineSchermo& im, double secondi) override {
    if (stato_ != Stato::scrive) throw ErroreVideo("il film non è aperto");
    try {
      const auto [x, y, dw, dh] = riquadro(im.larghezza, im.altezza);
      // The context is reused while the sizes stay the same and rebuilt when they change. The old
      // pointer may be freed by the call, so the result must replace it.
      sws_ = sws_getCachedContext(sws_, im.larghezza, im.altezza, AV_PIX_FMT_BGR0, dw, dh, AV_PIX_FMT_YUV420P,
                                  SWS_BILINEAR, nullptr, nullptr, nullptr);
      if (!sws_) throw ErroreVideo("conversione dei colori");
      // The encoder may still hold a reference to the previous picture's buffers; this gives the
      // frame its own before it is overwritten. The data pointers can change, so they are read
      // only afterwards.
      int r = av_frame_make_writable(u_.fotogramma);
      if (r < 0) throw errore("memoria", r);
      auto* f = u_.fotogramma;
      // The frame still holds the previous picture, which would show around a smaller one. An
      // image that fills the movie overwrites every pixel and needs no clearing.
      if (dw != w_ || dh != h_) {
        // Black in limited-range YUV around the fitted image.
        for (int riga = 0; riga < h_; ++riga) std::memset(f->data[0] + riga * f->linesize[0], 16, std::size_t(w_));
        for (int piano = 1; piano <= 2; ++piano)
          for (int riga = 0; riga < h_ / 2; ++riga)
            std::memset(f->data[piano] + riga * f->linesize[piano], 128, std::size_t(w_ / 2));
      }
      // The chroma planes are halved both ways, so x = 160 in the luma plane is byte 80 in the
      // other two.
      std::uint8_t* destinazione[3] = {f->data[0] + y * f->linesize[0] + x,
                                       f->data[1] + (y / 2) * f->linesize[1] + x / 2,
                                       f->data[2] + (y / 2) * f->linesize[2] + x / 2};
      const std::uint8_t* sorgente[1] = {im.bgra->data()};
      // Source rows are read as packed, four bytes a pixel with no padding between them.
      const int passo[1] = {im.larghezza * 4};
      sws_scale(sws_, sorgente, passo, 0, im.altezza, destinazione, f->linesize);
      // 1.25 s becomes 750 ticks. Times must rise from frame to frame, because the muxer refuses
      // timestamps that do not.
      u_.fotogramma->pts = std::llround(secondi * kScalaTempo);
      invia(u_.fotogramma);
    } catch (...) {
      stato_ = Stato::fallito;
      throw;
    }
  }

  void chiudi() override {
    if (stato_ != Stato::scrive) return;
    try {
      // The null frame drains the encoder; its last packets must be in the file before the trailer
      // is written.
      invia(nullptr);
      int r = av_write_trailer(u_.fc);
      if (r < 0) throw errore("chiusura del film", r);
      // Closing here, rather than in libera, lets an error in the last write reach the caller. It
      // also nulls pb, so libera does not close it again.
      r = avio_closep(&u_.fc->pb);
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
    int r = avformat_alloc_output_context2(&u_.fc, nullptr, "mov", file.c_str());
    if (r < 0 || !u_.fc) throw errore("film QuickTime", r < 0 ? r : AVERROR(ENOMEM));
    u_.cc = avcodec_alloc_context3(codec);
    if (!u_.cc) throw errore("codificatore HEVC", AVERROR(ENOMEM));
    u_.cc->width = w_;
    u_.cc->height = h_;
    u_.cc->pix_fmt = AV_PIX_FMT_YUV420P;
    u_.cc->time_base = AVRational{1, kScalaTempo};
    u_.cc->framerate = AVRational{kFotogrammiAlSecondo, 1};
    u_.cc->bit_rate = bitRate;
    u_.cc->gop_size = 4 * kFotogrammiAlSecondo;  // a key frame at least every 4 s
    u_.cc->max_b_frames = 0;
    // The muxer wants the parameter sets in its header, not in the stream, and the encoder must
    // know this before it is opened.
    if (u_.fc->oformat->flags & AVFMT_GLOBALHEADER) u_.cc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* opzioni = nullptr;
    // Real time on one core's budget: the fastest preset, no look-ahead delay.
    av_dict_set(&opzioni, "preset", "ultrafast", 0);
    av_dict_set(&opzioni, "tune", "zerolatency", 0);
    // keyint repeats gop_size, 4 × 10 = 40 frames, as text: a change to kFotogrammiAlSecondo must
    // be made here too.
    av_dict_set(&opzioni, "x265-params", "log-level=error:keyint=40:min-keyint=1:scenecut=0", 0);
    r = avcodec_open2(u_.cc, codec, &opzioni);
    // Freed before the result is checked, so a failed open does not leak the options left in it.
    av_dict_free(&opzioni);
    if (r < 0) throw errore("codificatore HEVC", r);
    u_.st = avformat_new_stream(u_.fc, nullptr);
    if (!u_.st) throw errore("traccia video", AVERROR(ENOMEM));
    u_.st->time_base = u_.cc->time_base;
    u_.st->avg_frame_rate = u_.cc->framerate;
    if ((r = avcodec_parameters_from_context(u_.st->codecpar, u_.cc)) < 0) throw errore("traccia video", r);
    // Set after the parameters are copied, which would overwrite it. QuickTime players expect this
    // tag for HEVC whose parameter sets are in the header.
    u_.st->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    if ((r = avio_open(&u_.fc->pb, file.c_str(), AVIO_FLAG_WRITE)) < 0) throw errore("apertura del film", r);
    AVDictionary* mov = nullptr;
    // Fragments of 10 s: a movie cut short by a crash is readable up to the last one.
    av_dict_set(&mov, "movflags", "+empty_moov+default_base_moof", 0);
    // In microseconds.
    av_dict_set(&mov, "frag_duration", "10000000", 0);
    r = avformat_write_header(u_.fc, &mov);
    av_dict_free(&mov);
    if (r < 0) throw errore("intestazione del film", r);
    u_.fotogramma = av_frame_alloc();
    u_.pacchetto = av_packet_alloc();
    if (!u_.fotogramma || !u_.pacchetto) throw errore("memoria", AVERROR(ENOMEM));
    u_.fotogramma->format = AV_PIX_FMT_YUV420P;
    u_.fotogramma->width = w_;
    u_.fotogramma->height = h_;
    if ((r = av_frame_get_buffer(u_.fotogramma, 0)) < 0) throw errore("memoria", r);
  }

  void invia(AVFrame* f) {
    const char* passo = nullptr;
    if (int r = u_.invia(f, passo)) throw errore(std::string(passo) == "codifica" ? "codifica HEVC" : "scrittura del film", r);
  }

  void libera() {
    u_.libera();
    sws_freeContext(sws_);
    sws_ = nullptr;
  }

  int w_, h_;
  Stato stato_ = Stato::scrive;
  ffmpeg::Uscita u_;
  SwsContext* sws_ = nullptr;
};

}  // namespace

std::unique_ptr<ScrittoreVideo> apriScrittoreVideo(const std::filesystem::path& file, int larghezza, int altezza,
                                                   int bitRate) {
  return std::make_unique<ScrittoreVideoFFmpeg>(file, larghezza, altezza, bitRate);
}

}  // namespace piattaforma
