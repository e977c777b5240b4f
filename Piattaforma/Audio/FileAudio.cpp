#include "Piattaforma/Audio/FileAudio.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <string_view>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/encryption_info.h>
#include <libavutil/error.h>
#include <libavutil/parseutils.h>
#include <libswresample/swresample.h>
}

namespace piattaforma {

namespace {

// Packets read while probing for encryption, before the first audio one: a few
// video or data packets usually come first, never many.
constexpr int kPacchettiSondati = 64;

std::string testoAv(int codice) {
  char b[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(codice, b, sizeof b);
  return b;
}

// FFmpeg's own messages about damaged input would reach the user's terminal: the
// reader reports what matters through its codes.
void silenziaFFmpeg() {
  static std::once_flag una;
  std::call_once(una, [] { av_log_set_level(AV_LOG_FATAL); });
}

struct LiberaFormato {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct LiberaIO {
  void operator()(AVIOContext* p) const { avio_closep(&p); }
};

// The file offered is the only one read: a playlist or a list of files (HLS,
// concat and their kind) cannot make the demuxer open other files or addresses.
int rifiutaApertura(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

// Demuxers whose files are lists of other files or addresses: refused before they open any.
bool apreAltriFile(const AVInputFormat* tipo) {
  if (!tipo || (tipo->flags & AVFMT_NOFILE)) return true;
  const std::string_view nome = tipo->name;
  for (std::string_view n : {"concat", "hls", "dash", "imf", "image2", "image2pipe"})
    if (nome == n) return true;
  return false;
}
struct LiberaCodec {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct LiberaSwr {
  void operator()(SwrContext* s) const { swr_free(&s); }
};
struct LiberaPacchetto {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct LiberaFrame {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using Pacchetto = std::unique_ptr<AVPacket, LiberaPacchetto>;

bool cifrato(const AVPacket* p) { return av_packet_get_side_data(p, AV_PKT_DATA_ENCRYPTION_INFO, nullptr) != nullptr; }

std::optional<std::chrono::system_clock::time_point> dataDiMetadati(AVDictionary* d) {
  const AVDictionaryEntry* e = av_dict_get(d, "creation_time", nullptr, 0);
  std::int64_t us = 0;
  if (!e || av_parse_time(&us, e->value, 0) < 0) return std::nullopt;
  return std::chrono::system_clock::time_point(std::chrono::microseconds(us));
}

class FileAudioFFmpeg final : public FileAudio {
 public:
  explicit FileAudioFFmpeg(const std::filesystem::path& percorso) {
    silenziaFFmpeg();
    // "file:" before the path: a name such as "concat:a|b" is a file name, never a protocol.
    const std::string url = "file:" + percorso.string();
    AVDictionary* opzioni = nullptr;
    av_dict_set(&opzioni, "protocol_whitelist", "file", 0);
    AVIOContext* pb = nullptr;
    int aperto = avio_open2(&pb, url.c_str(), AVIO_FLAG_READ, nullptr, &opzioni);
    av_dict_free(&opzioni);
    if (aperto < 0) throw ErroreFileAudio("avio_open2", aperto);
    io_.reset(pb);
    AVFormatContext* f = avformat_alloc_context();
    if (!f) throw ErroreFileAudio("avformat_alloc_context", AVERROR(ENOMEM));
    f->pb = pb;
    f->flags |= AVFMT_FLAG_CUSTOM_IO;
    f->io_open = &rifiutaApertura;
    const AVInputFormat* tipo = nullptr;
    if (int r = av_probe_input_buffer2(pb, &tipo, url.c_str(), nullptr, 0, 0); r < 0) {
      avformat_free_context(f);
      throw ErroreFileAudio("av_probe_input_buffer2", r);
    }
    if (apreAltriFile(tipo)) {
      avformat_free_context(f);
      throw ErroreFileAudio("av_probe_input_buffer2", AVERROR_INVALIDDATA);
    }
    if (int r = avformat_open_input(&f, url.c_str(), tipo, nullptr); r < 0)  // frees f
      throw ErroreFileAudio("avformat_open_input", r);
    formato_.reset(f);
    if (int r = avformat_find_stream_info(f, nullptr); r < 0) throw ErroreFileAudio("avformat_find_stream_info", r);
    info_.tracce = static_cast<int>(f->nb_streams);
    for (unsigned i = 0; i < f->nb_streams; ++i)
      if (f->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
        ++info_.tracceAudio;
        audio_.push_back(static_cast<int>(i));
        if (info_.frequenza <= 0) info_.frequenza = f->streams[i]->codecpar->sample_rate;
      }
    if (f->duration != AV_NOPTS_VALUE) info_.durata = static_cast<double>(f->duration) / AV_TIME_BASE;
    info_.registratoIl = dataDiMetadati(f->metadata);
    for (int i : audio_)
      if (!info_.registratoIl) info_.registratoIl = dataDiMetadati(f->streams[i]->metadata);
    if (!audio_.empty()) sondaCifratura();
  }

  const InfoFileAudio& info() const override { return info_; }

  void avviaLettura(int frequenza) override {
    frequenza_ = frequenza;
    for (int indice : audio_) {
      auto* par = formato_->streams[indice]->codecpar;
      const AVCodec* codec = avcodec_find_decoder(par->codec_id);
      if (!codec) throw ErroreFileAudio("avcodec_find_decoder", AVERROR_DECODER_NOT_FOUND);
      Traccia t;
      t.indice = indice;
      t.dec.reset(avcodec_alloc_context3(codec));
      if (!t.dec) throw ErroreFileAudio("avcodec_alloc_context3", AVERROR(ENOMEM));
      if (int r = avcodec_parameters_to_context(t.dec.get(), par); r < 0)
        throw ErroreFileAudio("avcodec_parameters_to_context", r);
      t.dec->pkt_timebase = formato_->streams[indice]->time_base;
      t.dec->thread_count = 1;  // one core per import
      if (int r = avcodec_open2(t.dec.get(), codec, nullptr); r < 0) throw ErroreFileAudio("avcodec_open2", r);
      tracce_.push_back(std::move(t));
    }
    frame_.reset(av_frame_alloc());
    if (!frame_) throw ErroreFileAudio("av_frame_alloc", AVERROR(ENOMEM));
  }

  std::optional<BloccoFileAudio> prossimo() override {
    uscita_.clear();
    while (true) {
      if (tracce_.size() == 1 && !uscita_.empty())
        return BloccoFileAudio{uscita_.data(), uscita_.size() / static_cast<std::size_t>(canali_), canali_};
      if (tracce_.size() > 1 && mescola()) return BloccoFileAudio{uscita_.data(), uscita_.size(), 1};
      if (finito_ || tracce_.empty()) return std::nullopt;
      Pacchetto p = prossimoPacchetto();
      if (!p) {
        for (auto& t : tracce_) {
          avcodec_send_packet(t.dec.get(), nullptr);
          ricevi(t);
          svuotaSwr(t);
          t.finita = true;
        }
        finito_ = true;
        continue;
      }
      auto t =
          std::find_if(tracce_.begin(), tracce_.end(), [&](const Traccia& x) { return x.indice == p->stream_index; });
      if (t == tracce_.end()) continue;
      if (cifrato(p.get())) throw ErroreFileAudio("av_read_frame", kErroreProtetto);
      int r = avcodec_send_packet(t->dec.get(), p.get());
      if (r < 0 && r != AVERROR_INVALIDDATA) throw ErroreFileAudio("avcodec_send_packet", r);
      ricevi(*t);
    }
  }

 private:
  struct Traccia {
    int indice = 0;
    std::unique_ptr<AVCodecContext, LiberaCodec> dec;
    std::unique_ptr<SwrContext, LiberaSwr> swr;
    // What the converter was set up for.
    int hz = 0;
    int formato = -1;
    AVChannelLayout layout{};
    // Several tracks: this track's mono samples not yet mixed, from `inizio`.
    std::vector<float> mono;
    std::size_t inizio = 0;
    bool finita = false;
    std::size_t disponibili() const { return mono.size() - inizio; }
  };

  void sondaCifratura() {
    for (int n = 0; n < kPacchettiSondati; ++n) {
      Pacchetto p(av_packet_alloc());
      if (!p) return;
      int r = av_read_frame(formato_.get(), p.get());
      if (r < 0) {
        erroreSonda_ = r;
        return;
      }
      const int indice = p->stream_index;
      const bool audio = std::find(audio_.begin(), audio_.end(), indice) != audio_.end();
      if (audio && cifrato(p.get())) info_.protetto = true;
      sondati_.push_back(std::move(p));
      if (audio) return;
    }
  }

  // The packets read while probing come first; none at the end of the file.
  Pacchetto prossimoPacchetto() {
    if (!sondati_.empty()) {
      Pacchetto p = std::move(sondati_.front());
      sondati_.pop_front();
      return p;
    }
    if (erroreSonda_) {
      int r = *erroreSonda_;
      erroreSonda_.reset();
      if (r == AVERROR_EOF) return nullptr;
      throw ErroreFileAudio("av_read_frame", r);
    }
    Pacchetto p(av_packet_alloc());
    if (!p) throw ErroreFileAudio("av_packet_alloc", AVERROR(ENOMEM));
    int r = av_read_frame(formato_.get(), p.get());
    if (r == AVERROR_EOF) return nullptr;
    if (r < 0) throw ErroreFileAudio("av_read_frame", r);
    return p;
  }

  void ricevi(Traccia& t) {
    while (true) {
      int r = avcodec_receive_frame(t.dec.get(), frame_.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
      if (r == AVERROR_INVALIDDATA) continue;
      if (r < 0) throw ErroreFileAudio("avcodec_receive_frame", r);
      converti(t, frame_.get());
      av_frame_unref(frame_.get());
    }
  }

  // (Re)builds the track's converter when the decoder's format changes mid-file.
  void configura(Traccia& t, const AVFrame* fr) {
    if (t.swr && t.hz == fr->sample_rate && t.formato == fr->format &&
        av_channel_layout_compare(&t.layout, &fr->ch_layout) == 0)
      return;
    if (t.swr) svuotaSwr(t);
    av_channel_layout_uninit(&t.layout);
    if (fr->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || fr->ch_layout.nb_channels <= 0)
      av_channel_layout_default(&t.layout, std::max(1, fr->ch_layout.nb_channels));
    else av_channel_layout_copy(&t.layout, &fr->ch_layout);
    SwrContext* s = nullptr;
    // Same channels out as in: only the rate and the sample format change.
    int r = swr_alloc_set_opts2(&s, &t.layout, AV_SAMPLE_FMT_FLT, frequenza_, &t.layout,
                                static_cast<AVSampleFormat>(fr->format), fr->sample_rate, 0, nullptr);
    if (r < 0 || !s) throw ErroreFileAudio("swr_alloc_set_opts2", r < 0 ? r : AVERROR(ENOMEM));
    t.swr.reset(s);
    if ((r = swr_init(s)) < 0) throw ErroreFileAudio("swr_init", r);
    t.hz = fr->sample_rate;
    t.formato = fr->format;
    if (tracce_.size() == 1) canali_ = t.layout.nb_channels;
  }

  void converti(Traccia& t, const AVFrame* fr) {
    if (fr->nb_samples <= 0) return;
    configura(t, fr);
    scrivi(t, const_cast<const std::uint8_t**>(fr->extended_data), fr->nb_samples);
  }

  void svuotaSwr(Traccia& t) {
    if (t.swr) scrivi(t, nullptr, 0);
  }

  // Runs the track's converter and appends what it gives: interleaved to the
  // output with one track, averaged to one channel otherwise.
  void scrivi(Traccia& t, const std::uint8_t** dati, int n) {
    const int c = t.layout.nb_channels;
    int massimo = swr_get_out_samples(t.swr.get(), n);
    if (massimo <= 0) return;
    auto& dest = tracce_.size() == 1 ? uscita_ : lavoro_;
    const std::size_t prima = tracce_.size() == 1 ? dest.size() : 0;
    dest.resize(prima + static_cast<std::size_t>(massimo) * static_cast<std::size_t>(c));
    auto* out = reinterpret_cast<std::uint8_t*>(dest.data() + prima);
    int k = swr_convert(t.swr.get(), &out, massimo, dati, n);
    if (k < 0) throw ErroreFileAudio("swr_convert", k);
    dest.resize(prima + static_cast<std::size_t>(k) * static_cast<std::size_t>(c));
    if (tracce_.size() == 1) return;
    for (int i = 0; i < k; ++i) {
      float s = 0;
      for (int j = 0; j < c; ++j) s += lavoro_[static_cast<std::size_t>(i * c + j)];
      t.mono.push_back(s / static_cast<float>(c));
    }
  }

  // Several tracks: sums what every track still running has ready; a track that
  // ended adds silence. True when something was mixed.
  bool mescola() {
    std::size_t n = SIZE_MAX, piu = 0;
    bool tutteFinite = true;
    for (auto& t : tracce_) {
      piu = std::max(piu, t.disponibili());
      if (!t.finita) {
        n = std::min(n, t.disponibili());
        tutteFinite = false;
      }
    }
    if (tutteFinite) n = piu;
    if (n == 0 || n == SIZE_MAX) return false;
    uscita_.assign(n, 0.0f);
    for (auto& t : tracce_) {
      std::size_t m = std::min(n, t.disponibili());
      for (std::size_t i = 0; i < m; ++i) uscita_[i] += t.mono[t.inizio + i];
      t.inizio += m;
      if (t.inizio > 65536 && t.inizio * 2 > t.mono.size()) {
        t.mono.erase(t.mono.begin(), t.mono.begin() + static_cast<long>(t.inizio));
        t.inizio = 0;
      }
    }
    return true;
  }

  std::unique_ptr<AVIOContext, LiberaIO> io_;  // closed after the demuxer that reads it
  std::unique_ptr<AVFormatContext, LiberaFormato> formato_;
  InfoFileAudio info_;
  std::vector<int> audio_;
  std::deque<Pacchetto> sondati_;
  std::optional<int> erroreSonda_;
  std::vector<Traccia> tracce_;
  std::unique_ptr<AVFrame, LiberaFrame> frame_;
  std::vector<float> uscita_, lavoro_;
  int frequenza_ = 16000;
  int canali_ = 1;
  bool finito_ = false;

 public:
  ~FileAudioFFmpeg() override {
    for (auto& t : tracce_) av_channel_layout_uninit(&t.layout);
  }
};

}  // namespace

ErroreFileAudio::ErroreFileAudio(std::string operazione, int codice)
    : fondamenta::Errore("FFmpeg: " + operazione + " non riuscito (" + std::to_string(codice) + ": " +
                         (codice == kErroreProtetto ? std::string("contenuto protetto") : testoAv(codice)) + ")."),
      operazione_(std::move(operazione)),
      codice_(codice) {}

std::unique_ptr<FileAudio> FileAudio::apri(const std::filesystem::path& percorso) {
  return std::make_unique<FileAudioFFmpeg>(percorso);
}

std::optional<std::chrono::system_clock::time_point> dataCreazioneFile(const std::filesystem::path& percorso) {
  struct statx s {};
  if (statx(AT_FDCWD, percorso.c_str(), 0, STATX_BTIME, &s) != 0 || !(s.stx_mask & STATX_BTIME)) return std::nullopt;
  return std::chrono::system_clock::time_point(std::chrono::seconds(s.stx_btime.tv_sec) +
                                               std::chrono::nanoseconds(s.stx_btime.tv_nsec));
}

const std::vector<FormatoLeggibile>& formatiLeggibili() {
  static const std::vector<FormatoLeggibile> formati = [] {
    const struct {
      const char* estensione;
      const char* demuxer;
      AVCodecID codec;
      bool video, sinonimo;
    } candidati[] = {
        {"m4a", "mov", AV_CODEC_ID_AAC, false, false},         {"mp3", "mp3", AV_CODEC_ID_MP3, false, false},
        {"wav", "wav", AV_CODEC_ID_PCM_S16LE, false, false},   {"aiff", "aiff", AV_CODEC_ID_PCM_S16BE, false, false},
        {"aif", "aiff", AV_CODEC_ID_PCM_S16BE, false, true},   {"flac", "flac", AV_CODEC_ID_FLAC, false, false},
        {"ogg", "ogg", AV_CODEC_ID_VORBIS, false, false},      {"opus", "ogg", AV_CODEC_ID_OPUS, false, false},
        {"aac", "aac", AV_CODEC_ID_AAC, false, false},         {"caf", "caf", AV_CODEC_ID_ALAC, false, false},
        {"mp4", "mov", AV_CODEC_ID_AAC, true, false},          {"mov", "mov", AV_CODEC_ID_AAC, true, false},
        {"mkv", "matroska", AV_CODEC_ID_AAC, true, false},     {"webm", "matroska", AV_CODEC_ID_OPUS, true, false},
    };
    std::vector<FormatoLeggibile> r;
    for (const auto& c : candidati)
      if (av_find_input_format(c.demuxer) && avcodec_find_decoder(c.codec))
        r.push_back({c.estensione, c.video, c.sinonimo});
    return r;
  }();
  return formati;
}

}  // namespace piattaforma
