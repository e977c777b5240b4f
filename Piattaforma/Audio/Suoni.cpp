/*
 * Decodes short sounds into memory, finds theme sounds in the data folders, and plays each sound
 * on a PulseAudio stream of its own. suona runs on the caller's thread under the connection's
 * lock: it stops the play under the same key, then avvia connects a new stream and enters it in
 * inCorso_. The loop's thread does the rest, with scrivi feeding samples on request and svuotato
 * removing the entry once the drain is answered. Both threads use inCorso_, so it is touched only
 * with the lock held or from the loop's callbacks.
 */
#include "Piattaforma/Audio/Suoni.hpp"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>

#include "Fondamenta/Registro.hpp"
#include "Piattaforma/Audio/ConnessionePulse.hpp"
#include "Piattaforma/Audio/FileAudio.hpp"

namespace piattaforma {

namespace {

const fondamenta::Registro registroSuoni("audio");
constexpr int kFrequenzaSuoni = 48000;

// Data folders in lookup order: the user's own first, then the system list. A variable that is set
// but empty counts as unset.
std::vector<std::filesystem::path> cartelleDati() {
  std::vector<std::filesystem::path> v;
  const char* casa = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (casa && *casa) v.emplace_back(casa);
  else if (home && *home) v.emplace_back(std::filesystem::path(home) / ".local/share");
  std::string dati = std::getenv("XDG_DATA_DIRS") && *std::getenv("XDG_DATA_DIRS") ? std::getenv("XDG_DATA_DIRS")
                                                                                   : "/usr/local/share:/usr/share";
  std::size_t i = 0;
  while (i <= dati.size()) {
    auto j = dati.find(':', i);
    if (j == std::string::npos) j = dati.size();
    // Empty pieces are skipped: "/a::/b" gives /a, then nothing for the empty piece at 3, then /b,
    // which ends at the text's size.
    if (j > i) v.emplace_back(dati.substr(i, j - i));
    i = j + 1;
  }
  return v;
}

class RiproduttorePulse final : public Riproduttore {
 public:
  explicit RiproduttorePulse(std::optional<std::string> server)
      : c_(std::move(server), "Velanto suoni", "",
           {{PA_PROP_APPLICATION_NAME, "Velanto"}, {PA_PROP_APPLICATION_ID, kIdSuoni}}) {}

  ~RiproduttorePulse() override {
    if (!c_.valida()) return;
    pulse::Connessione::Blocco b(c_);
    while (!inCorso_.empty()) ferma(inCorso_.begin()->first);
  }

  void suona(const std::string& chiave, std::shared_ptr<const Suono> suono) override {
    // Checked before ferma, so a null or empty sound leaves a play already running under that key
    // alone.
    if (!c_.valida() || !suono || suono->campioni.empty()) return;
    pulse::Connessione::Blocco b(c_);
    // The old play stops even when the server then proves unreachable and nothing new starts.
    ferma(chiave);
    if (int e = c_.pronto()) {
      registroSuoni.avviso("suono {} non riprodotto: {}", chiave, pa_strerror(e));
    } else {
      avvia(chiave, std::move(suono));
    }
  }

 private:
  // One play: the stream and how far its sound has been written.
  struct Riproduzione {
    RiproduttorePulse* io;
    std::string chiave;
    std::shared_ptr<const Suono> suono;
    pa_stream* flusso = nullptr;
    std::size_t scritti = 0;  // floats
    bool svuotando = false;
    // The drain in flight: its reply can arrive after the play was stopped (the
    // server answers it when the stream goes), so a stop cancels it first.
    pa_operation* svuotamento = nullptr;
  };

  void avvia(const std::string& chiave, std::shared_ptr<const Suono> suono) {
    pa_sample_spec formatoCampioni{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(suono->frequenza),
                        static_cast<std::uint8_t>(suono->canali)};
    pa_proplist* p = pa_proplist_new();
    pa_proplist_sets(p, PA_PROP_MEDIA_ROLE, "event");
    pa_proplist_sets(p, PA_PROP_MEDIA_NAME, ("Velanto: " + chiave).c_str());
    pa_proplist_sets(p, PA_PROP_APPLICATION_ID, kIdSuoni);
    pa_proplist_sets(p, PA_PROP_APPLICATION_NAME, "Velanto");
    pa_proplist_sets(p, kProprietaSuono, chiave.c_str());
    pa_stream* s = pa_stream_new_with_proplist(c_.contesto(), ("Velanto: " + chiave).c_str(), &formatoCampioni, nullptr, p);
    pa_proplist_free(p);
    if (!s) {
      registroSuoni.avviso("suono {} non riprodotto: {}", chiave, pa_strerror(pa_context_errno(c_.contesto())));
      return;
    }
    auto r = std::make_unique<Riproduzione>(Riproduzione{this, chiave, std::move(suono), s});
    // Set before connecting, because the server may ask for the first samples while the stream is
    // still being created.
    pa_stream_set_write_callback(s, &scrivi, r.get());
    if (pa_stream_connect_playback(s, nullptr, nullptr, PA_STREAM_NOFLAGS, nullptr, nullptr) < 0) {
      registroSuoni.avviso("suono {} non riprodotto: {}", chiave, pa_strerror(pa_context_errno(c_.contesto())));
      // r is freed on return and the write callback points at it, so the stream is closed first.
      pulse::chiudiFlusso(s);
      return;
    }
    // A stream still being created cannot be disconnected: wait until the server
    // has it (or refused it), so that a restart can always stop it.
    pa_stream_set_state_callback(s, &pulse::Connessione::segnalaFlusso, &c_);
    if (!c_.attendiFlusso(s)) {
      registroSuoni.avviso("suono {} non riprodotto: {}", chiave, pa_strerror(pa_context_errno(c_.contesto())));
      pulse::chiudiFlusso(s);
      return;
    }
    pa_stream_set_state_callback(s, nullptr, nullptr);
    inCorso_[chiave] = std::move(r);
  }

  // On the loop's thread: writes what the server asks for; once everything is
  // written, drains and lets the stream go.
  static void scrivi(pa_stream* s, std::size_t byte, void* u) {
    auto* r = static_cast<Riproduzione*>(u);
    const auto& v = r->suono->campioni;
    // The bytes asked for become whole floats, capped by what is left: 7680 bytes with 1000 floats
    // left gives min(1920, 1000) = 1000.
    std::size_t n = std::min(byte / sizeof(float), v.size() - r->scritti);
    if (n > 0) {
      // With no free callback the library copies the samples, so the vector is not lent out.
      pa_stream_write(s, v.data() + r->scritti, n * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
      r->scritti += n;
    }
    // The server can ask again after the last sample; svuotando keeps that from starting a second
    // drain.
    if (r->scritti == v.size() && !r->svuotando) {
      r->svuotando = true;
      r->svuotamento = pa_stream_drain(s, &svuotato, r);
    }
  }
  static void svuotato(pa_stream*, int, void* u) {
    auto* r = static_cast<Riproduzione*>(u);
    if (r->svuotamento) pa_operation_unref(std::exchange(r->svuotamento, nullptr));  // answered: nothing to cancel
    auto it = r->io->inCorso_.find(r->chiave);
    // Another play may hold the same key by now, so the entry is stopped only if it is this very
    // one.
    if (it != r->io->inCorso_.end() && it->second.get() == r) r->io->ferma(r->chiave);  // frees r
  }

  // Under the lock (or on the loop's thread).
  void ferma(const std::string& chiave) {
    auto it = inCorso_.find(chiave);
    if (it == inCorso_.end()) return;
    if (auto* op = std::exchange(it->second->svuotamento, nullptr)) {
      pa_operation_cancel(op);
      pa_operation_unref(op);
    }
    pulse::chiudiFlusso(it->second->flusso);
    // chiave may refer to text inside this entry (the destructor passes the map's key, svuotato
    // passes r->chiave), so it must not be read after the erase.
    inCorso_.erase(it);
  }

  pulse::Connessione c_;  // outlives the streams, which the destructor lets go first
  std::map<std::string, std::unique_ptr<Riproduzione>> inCorso_;
};

}  // namespace

std::optional<Suono> caricaSuono(const std::filesystem::path& file, float volume) {
  try {
    auto f = FileAudio::apri(file);
    if (f->info().tracceAudio == 0) return std::nullopt;
    // The rate asked of the reader is also the one stored in the Suono and later declared to the
    // server; if they differed, pitch and durata would be off.
    f->avviaLettura(kFrequenzaSuoni);
    Suono s;
    s.frequenza = kFrequenzaSuoni;
    while (auto b = f->prossimo()) {
      s.canali = b->canali;
      const std::size_t n = b->frame * static_cast<std::size_t>(b->canali);
      // The product is not clamped: a sample of 0.8 at volume 1.5 is stored as 1.2.
      for (std::size_t i = 0; i < n; ++i) s.campioni.push_back(b->dati[i] * volume);
    }
    if (s.campioni.empty()) return std::nullopt;
    return s;
  } catch (const ErroreFileAudio&) {
    return std::nullopt;
  }
}

std::optional<std::filesystem::path> suonoDelTema(std::string_view nome) {
  // Folders outrank formats: a .wav in the user's folder wins over an .oga in a system one.
  for (const auto& cartella : cartelleDati())
    for (const char* estensione : {".oga", ".ogg", ".wav"}) {
      auto p = cartella / "sounds" / "freedesktop" / "stereo" / (std::string(nome) + estensione);
      std::error_code ec;
      if (std::filesystem::is_regular_file(p, ec)) return p;
    }
  return std::nullopt;
}

std::unique_ptr<Riproduttore> creaRiproduttorePulse(std::optional<std::string> server) {
  return std::make_unique<RiproduttorePulse>(std::move(server));
}

}  // namespace piattaforma
