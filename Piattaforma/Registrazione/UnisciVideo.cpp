#include "Piattaforma/Registrazione/UnisciVideo.hpp"

#include <memory>
#include <system_error>
#include <vector>

#include "Fondamenta/Errore.hpp"
#include "Piattaforma/Registrazione/UscitaFFmpeg.hpp"

namespace piattaforma::ffmpeg {

namespace {

struct UnisciIngresso {
  AVFormatContext* fc = nullptr;
  int flusso = -1;        // the stream taken from this file
  int uscita = -1;        // its index in the output
  AVPacket* pronto = nullptr;  // the next packet to write, or null at the end
  ~UnisciIngresso() {
    av_packet_free(&pronto);
    if (fc) avformat_close_input(&fc);
  }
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

}  // namespace

void unisciVideo(const std::filesystem::path& video, const std::optional<std::filesystem::path>& audio,
                 const std::filesystem::path& destinazione) {
  std::error_code ignora;
  std::filesystem::remove(destinazione, ignora);
  std::vector<std::unique_ptr<UnisciIngresso>> ingressi;
  Uscita out;
  try {
    unisciControlla(avformat_alloc_output_context2(&out.fc, nullptr, "mp4", destinazione.c_str()), "uscita");
    const std::pair<const std::filesystem::path*, AVMediaType> sorgenti[] = {{&video, AVMEDIA_TYPE_VIDEO},
                                                                           {audio ? &*audio : nullptr, AVMEDIA_TYPE_AUDIO}};
    for (const auto& [file, tipo] : sorgenti) {
      if (!file) continue;
      auto in = std::make_unique<UnisciIngresso>();
      unisciControlla(avformat_open_input(&in->fc, file->c_str(), nullptr, nullptr), "apertura");
      unisciControlla(avformat_find_stream_info(in->fc, nullptr), "apertura");
      in->flusso = av_find_best_stream(in->fc, tipo, -1, -1, nullptr, 0);
      if (in->flusso < 0) continue;  // a file without that kind of track adds nothing
      AVStream* st = avformat_new_stream(out.fc, nullptr);
      if (!st) throw fondamenta::Errore("memoria esaurita");
      unisciControlla(avcodec_parameters_copy(st->codecpar, in->fc->streams[in->flusso]->codecpar), "flusso");
      st->codecpar->codec_tag = 0;
      st->time_base = in->fc->streams[in->flusso]->time_base;
      in->uscita = st->index;
      in->pronto = av_packet_alloc();
      ingressi.push_back(std::move(in));
    }
    if (ingressi.empty() || ingressi.front()->fc->streams[ingressi.front()->flusso]->codecpar->codec_type !=
                                AVMEDIA_TYPE_VIDEO)
      throw fondamenta::Errore("nessuna traccia video");
    unisciControlla(avio_open(&out.fc->pb, destinazione.c_str(), AVIO_FLAG_WRITE), "scrittura");
    unisciControlla(avformat_write_header(out.fc, nullptr), "scrittura");
    for (auto& in : ingressi) unisciAvanza(*in);
    // The two files' packets in time order, each from its own time zero.
    for (;;) {
      UnisciIngresso* prossimo = nullptr;
      for (auto& in : ingressi) {
        if (!in->pronto) continue;
        const auto tb = in->fc->streams[in->flusso]->time_base;
        if (!prossimo || av_compare_ts(in->pronto->dts, tb, prossimo->pronto->dts,
                                       prossimo->fc->streams[prossimo->flusso]->time_base) < 0)
          prossimo = in.get();
      }
      if (!prossimo) break;
      AVPacket* p = prossimo->pronto;
      const auto inizio = prossimo->fc->streams[prossimo->flusso]->start_time;
      if (inizio != AV_NOPTS_VALUE) {
        if (p->pts != AV_NOPTS_VALUE) p->pts -= inizio;
        if (p->dts != AV_NOPTS_VALUE) p->dts -= inizio;
      }
      av_packet_rescale_ts(p, prossimo->fc->streams[prossimo->flusso]->time_base,
                           out.fc->streams[prossimo->uscita]->time_base);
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
