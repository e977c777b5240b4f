#pragma once
// Muting while dictating: while the user dictates, the sound of this computer is
// silenced (the default output muted, else turned to zero, else, when the user
// allows it, only the playing applications), players that play on another
// device are paused, a start and an end sound frame the recording, and
// everything is put back at the end, at quit, and after a crash through the
// record on disk. Nothing is touched while another process is in a call, and
// the program's own sound is never silenced.
//
// Threads: inizia, finisci and the options return at once (the work runs on the
// object's serial queue, where the outputs and players may block); ripristinaSubito
// waits for the queue and must not be called from it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono/Seriale.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Nucleo/Audio/RecordRipristino.hpp"
#include "Piattaforma/Audio/UsciteAudio.hpp"
#include "Piattaforma/Lettori/ComandiMusica.hpp"

namespace nucleo {

class MusicaMuta : public std::enable_shared_from_this<MusicaMuta> {
 public:
  struct Regolazioni {
    // From the start of a recording to the first look at what plays: a shorter
    // recording changes nothing.
    fondamenta::Durata ritardo = std::chrono::milliseconds(200);
    // Longest wait after the start sound before the output is silenced.
    fondamenta::Durata attesaSuono = std::chrono::milliseconds(250);
  };
  // Why a player that plays on another device was not paused.
  enum class MusicaAltrove { opzioneSpenta, permessoDaChiedere, permessoNegato };
  enum class Suono { inizio, fine };
  // Plays a dictation sound without waiting and returns its whole length in
  // seconds (0: nothing played). Called on the queue.
  using Suona = std::function<double(Suono)>;
  // Told, on the queue, that the output offers no way to be silenced (its name).
  using QuandoSenzaMuto = std::function<void(const std::string&)>;
  // Told, on the queue, that a player plays elsewhere and was not paused.
  using QuandoMusicaAltrove = std::function<void(const piattaforma::AppMusicale&, MusicaAltrove)>;

  // Puts back what a previous run left in `file` and follows the outputs coming
  // and going. `comandi` none: players are left alone; `suonatore` none: silence.
  static std::shared_ptr<MusicaMuta> crea(std::shared_ptr<piattaforma::UsciteAudio> uscite,
                                          std::shared_ptr<piattaforma::ComandiMusica> comandi, Suona suonatore,
                                          std::filesystem::path file, Regolazioni regolazioni, std::int32_t pid,
                                          bool silenzia, bool suoni);
  ~MusicaMuta();
  MusicaMuta(const MusicaMuta&) = delete;
  MusicaMuta& operator=(const MusicaMuta&) = delete;

  // A recording starts / ended (stopped or cancelled).
  void inizia();
  void finisci();
  // Undoes everything now and returns once it is done (quit). No sound.
  void ripristinaSubito();

  // Options. Switching `silenzia` off puts back at once what this dictation changed.
  void impostaSilenzia(bool v);
  void impostaSuoni(bool v);
  void impostaApp(bool v);
  void impostaPausaAltrove(bool v);
  void impostaQuandoSenzaMuto(QuandoSenzaMuto f);
  void impostaQuandoMusicaAltrove(QuandoMusicaAltrove f);
  bool silenzia() const;
  bool suoni() const;
  bool app() const;
  bool pausaAltrove() const;

 private:
  struct Opzioni {
    bool silenzia = true;
    bool suoni = true;
    bool app = false;
    QuandoSenzaMuto quandoSenzaMuto;
    bool pausaAltrove = false;
    QuandoMusicaAltrove quandoMusicaAltrove;
  };

  MusicaMuta(std::shared_ptr<piattaforma::UsciteAudio> uscite, std::shared_ptr<piattaforma::ComandiMusica> comandi,
             Suona suonatore, std::filesystem::path file, Regolazioni regolazioni, std::int32_t pid, bool silenzia,
             bool suoni);
  Opzioni opzioni() const;
  // Posts `f` to the queue after `d`, for as long as the object lives.
  void programma(fondamenta::Durata d, std::function<void(MusicaMuta&)> f);
  void posta(std::function<void(MusicaMuta&)> f);

  // On the queue.
  void iniziaQui();
  void finisciQui();
  void avvioRitardato(std::uint64_t g);
  std::vector<std::int32_t> daSilenziare(const std::optional<std::vector<piattaforma::ProcessoCheSuona>>& suonano);
  void cercaAltrove(const std::optional<std::vector<piattaforma::ProcessoCheSuona>>& suonano, const Opzioni& o);
  void applicaSilenzio(const std::vector<std::int32_t>& pid);
  void rimettiTutto();
  void alCambioDispositivi();

  std::shared_ptr<piattaforma::UsciteAudio> uscite_;
  std::shared_ptr<piattaforma::ComandiMusica> comandi_;
  Suona suonatore_;
  Regolazioni regolazioni_;
  std::int32_t pid_;
  mutable std::mutex m_;
  Opzioni opzioni_;  // under m_
  std::uint64_t osservazione_ = 0;

  // Only on the queue.
  std::uint64_t generazione_ = 0;
  bool inCorso_ = false;
  bool suonatoInizio_ = false;
  RecordRipristino record_;
  std::unique_ptr<piattaforma::AppSilenziate> appSilenziate_;
  std::vector<piattaforma::AppMusicale> inPausa_;

  fondamenta::Seriale coda_{"velanto.musica"};  // last: destroyed first, so no job outlives the fields
};

}  // namespace nucleo
