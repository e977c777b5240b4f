#include "Piattaforma/Registrazione/UnisciVideo.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <system_error>

#include "Fondamenta/Errore.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Piattaforma/Registrazione/UscitaFFmpeg.hpp"

namespace piattaforma::ffmpeg {

namespace {

struct UnisciIngresso {
  AVFormatContext* fc = nullptr;
  int flusso = -1;             // the stream taken from this file
  int uscita = -1;             // its index in the output
  std::int64_t spostamento = 0;  // added to its times (its time base): where its time zero goes
  bool primo = true;           // no packet of it written yet
  AVPacket* pronto = nullptr;  // the next packet to write, or null at the end
  ~UnisciIngresso() {
    av_packet_free(&pronto);
    if (fc) avformat_close_input(&fc);
  }
  AVStream* st() const { return fc->streams[flusso]; }
  std::int64_t dts() const { return (pronto->dts != AV_NOPTS_VALUE ? pronto->dts : pronto->pts) + spostamento; }
};

void unisciControlla(int r, const char* passo) {
  if (r < 0) throw fondamenta::Errore(std::string(passo) + ": " + testo(r));
}

// The next packet of the stream taken, or none at the end of the file.
void unisciAvanza(UnisciIngresso& in) {
  for (;;) {
    const int r = av_read_frame(in.fc, in.pronto);
    if (r == AVERROR_EOF) {
      av_packet_free(&in.pronto);
      return;
    }
    unisciControlla(r, "lettura");
    if (in.pronto->stream_index == in.flusso) return;
    av_packet_unref(in.pronto);
  }
}

// The file's best stream of that kind; none when it has none.
std::unique_ptr<UnisciIngresso> unisciApri(const std::filesystem::path& file, AVMediaType tipo) {
  auto in = std::make_unique<UnisciIngresso>();
  unisciControlla(avformat_open_input(&in->fc, file.c_str(), nullptr, nullptr), "apertura");
  unisciControlla(avformat_find_stream_info(in->fc, nullptr), "apertura");
  in->flusso = av_find_best_stream(in->fc, tipo, -1, -1, nullptr, 0);
  if (in->flusso < 0) return nullptr;
  const auto inizio = in->st()->start_time;
  if (inizio != AV_NOPTS_VALUE) in->spostamento = -inizio;
  in->pronto = av_packet_alloc();
  if (!in->pronto) throw fondamenta::Errore("memoria esaurita");
  return in;
}

// Pictures one decoder reads as one stream: same codec, size and parameter sets.
bool unisciCompatibili(const AVCodecParameters& a, const AVCodecParameters& b) {
  return a.codec_id == b.codec_id && a.width == b.width && a.height == b.height && a.format == b.format &&
         a.extradata_size == b.extradata_size &&
         (a.extradata_size == 0 || std::memcmp(a.extradata, b.extradata, std::size_t(a.extradata_size)) == 0);
}

}  // namespace

void unisciVideo(const std::vector<PezzoVideo>& video, const std::optional<std::filesystem::path>& audio,
                 const std::filesystem::path& destinazione) {
  std::error_code ignora;
  std::filesystem::remove(destinazione, ignora);
  std::vector<std::unique_ptr<UnisciIngresso>> pezzi;  // the movies, one after the other on one track
  std::unique_ptr<UnisciIngresso> suono;
  Uscita out;
  try {
    unisciControlla(avformat_alloc_output_context2(&out.fc, nullptr, "mp4", destinazione.c_str()), "uscita");
    for (const auto& v : video) {
      auto in = unisciApri(v.file, AVMEDIA_TYPE_VIDEO);
      if (!in) continue;  // a file without a picture adds nothing
      if (!pezzi.empty() && !unisciCompatibili(*pezzi.front()->st()->codecpar, *in->st()->codecpar))
        throw fondamenta::Errore(fondamenta::tr("i video dello schermo della riunione non hanno lo stesso formato"));
      in->spostamento += std::llround(v.da / av_q2d(in->st()->time_base));
      pezzi.push_back(std::move(in));
    }
    if (pezzi.empty()) throw fondamenta::Errore("nessuna traccia video");
    if (audio) suono = unisciApri(*audio, AVMEDIA_TYPE_AUDIO);
    std::vector<UnisciIngresso*> flussi{pezzi.front().get()};
    if (suono) flussi.push_back(suono.get());
    for (auto* in : flussi) {
      AVStream* st = avformat_new_stream(out.fc, nullptr);
      if (!st) throw fondamenta::Errore("memoria esaurita");
      unisciControlla(avcodec_parameters_copy(st->codecpar, in->st()->codecpar), "flusso");
      st->codecpar->codec_tag = 0;
      st->time_base = in->st()->time_base;
      in->uscita = st->index;
    }
    for (auto& p : pezzi) p->uscita = pezzi.front()->uscita;
    unisciControlla(avio_open(&out.fc->pb, destinazione.c_str(), AVIO_FLAG_WRITE), "scrittura");
    unisciControlla(avformat_write_header(out.fc, nullptr), "scrittura");
    std::size_t corrente = 0;
    unisciAvanza(*pezzi.front());
    if (suono) unisciAvanza(*suono);
    std::int64_t ultimoVideo = AV_NOPTS_VALUE;  // the last video time written, in the output's time base
    for (;;) {
      // At the end of a movie the next one goes on.
      while (!pezzi[corrente]->pronto && corrente + 1 < pezzi.size()) unisciAvanza(*pezzi[++corrente]);
      UnisciIngresso* prossimo = nullptr;
      for (auto* in : {pezzi[corrente].get(), suono.get()}) {
        if (!in || !in->pronto) continue;
        if (!prossimo || av_compare_ts(in->dts(), in->st()->time_base, prossimo->dts(), prossimo->st()->time_base) < 0)
          prossimo = in;
      }
      if (!prossimo) break;
      const auto tbUscita = out.fc->streams[prossimo->uscita]->time_base;
      const bool video = prossimo != suono.get();
      if (video && prossimo->primo && ultimoVideo != AV_NOPTS_VALUE) {
        // A movie that would begin before the previous one ended starts right after it.
        const auto minimo = av_rescale_q_rnd(ultimoVideo + 1, tbUscita, prossimo->st()->time_base, AV_ROUND_UP);
        if (prossimo->dts() < minimo) prossimo->spostamento += minimo - prossimo->dts();
      }
      prossimo->primo = false;
      AVPacket* p = prossimo->pronto;
      if (p->pts != AV_NOPTS_VALUE) p->pts += prossimo->spostamento;
      if (p->dts != AV_NOPTS_VALUE) p->dts += prossimo->spostamento;
      av_packet_rescale_ts(p, prossimo->st()->time_base, tbUscita);
      if (video && p->dts != AV_NOPTS_VALUE) {
        if (ultimoVideo != AV_NOPTS_VALUE && p->dts <= ultimoVideo) p->dts = ultimoVideo + 1;
        if (p->pts != AV_NOPTS_VALUE && p->pts < p->dts) p->pts = p->dts;
        ultimoVideo = p->dts;
      }
      p->stream_index = prossimo->uscita;
      p->pos = -1;
      unisciControlla(av_interleaved_write_frame(out.fc, p), "scrittura");
      unisciAvanza(*prossimo);
    }
    unisciControlla(av_write_trailer(out.fc), "scrittura");
    out.libera();
  } catch (...) {
    out.libera();
    std::filesystem::remove(destinazione, ignora);
    throw;
  }
}

}  // namespace piattaforma::ffmpeg
