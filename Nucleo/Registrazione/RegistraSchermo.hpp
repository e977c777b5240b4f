#pragma once
// Records what the user chose to show during a meeting into the meeting's
// movie, timed by the meeting clock: a frame grabbed at meeting second t is
// stored at t, paused time is left out, and a recording switched on late starts
// late in the movie. Ten frames a second at most, HEVC, a key frame at least
// every 4 s, the bit rate the frame's pixels (1.5 to 8 Mbit/s). It stops by
// itself when the disk is almost full, when a frame cannot be written or when
// the content cannot be grabbed any more, and then tells `alGuasto` once.
//
// The owner calls avvia, cambiaFiltro, sospendi and ferma one at a time and
// awaits each; their work and every frame run on the recording's serial queue.
// A recorder made for a meeting that already has a movie writes a movie of its
// own beside it, at the earlier movie's size, so the two join into one picture.
#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Errore.hpp"
#include "Piattaforma/Registrazione/CatturaSchermo.hpp"

namespace fondamenta {
class Seriale;
}
namespace piattaforma {
class ScrittoreVideo;
}

namespace nucleo {

class OrologioRiunione;

class RegistraSchermo : public std::enable_shared_from_this<RegistraSchermo> {
 public:
  class Errore : public fondamenta::Errore {
   public:
    enum class Caso { scrittura, disco };
    static Errore scrittura(const std::string& dettaglio);
    static Errore disco();
    Caso caso() const { return caso_; }

   private:
    Errore(Caso c, std::string t) : fondamenta::Errore(std::move(t)), caso_(c) {}
    Caso caso_;
  };

  static constexpr int fotogrammiAlSecondo = 10;
  static constexpr double latoMassimo = 6016;
  static constexpr double pixelMassimi = 8294400;
  static constexpr std::uint64_t spazioMinimo = 5'000'000'000;

  struct Dimensione {
    int larghezza = 0, altezza = 0;
    bool operator==(const Dimensione&) const = default;
  };
  // The capture size of content of w × h points at scale s: never enlarged, the
  // long side at most latoMassimo, the area at most pixelMassimi, both sides even.
  static Dimensione dimensioneCattura(double w, double h, double s);
  // w × h bits per second, held within 1 500 000 and 8 000 000.
  static int bitRate(double w, double h);

  // The platform pieces: the X11 grabber, the HEVC movie, the free space of a
  // folder and the picture size of a movie already written; substitutes in tests.
  struct Strumenti {
    std::function<std::unique_ptr<piattaforma::CatturaSchermo>()> cattura;
    std::function<std::unique_ptr<piattaforma::ScrittoreVideo>(const std::filesystem::path&, int, int, int)> video;
    std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> spazioLibero;
    std::function<std::optional<Dimensione>(const std::filesystem::path&)> dimensioneFilm;
  };
  static Strumenti strumentiPredefiniti();

  // `precedente`: the meeting's earlier movie, whose size this one takes when it
  // can be read.
  static std::shared_ptr<RegistraSchermo> crea(std::filesystem::path file, std::shared_ptr<OrologioRiunione> orologio,
                                               Strumenti strumenti = strumentiPredefiniti(),
                                               std::optional<std::filesystem::path> precedente = std::nullopt);
  ~RegistraSchermo();

  // Called once, from the recording's queue, when it stops by itself.
  void impostaAlGuasto(std::function<void(std::exception_ptr)> f);

  fondamenta::Compito<void> avvia(piattaforma::FiltroSchermo filtro);
  fondamenta::Compito<void> cambiaFiltro(piattaforma::FiltroSchermo filtro);
  bool attivo() const { return attivo_.load(); }
  fondamenta::Compito<void> sospendi();
  fondamenta::Compito<void> ferma();

  const std::filesystem::path& file() const { return file_; }
  // Frames appended to the movie (read after the queue has settled).
  int scritti() const { return scritti_.load(); }
  fondamenta::Seriale& coda() { return *coda_; }
  // On the queue: one grabbed frame (the capture's delivery).
  void riceviFotogramma(const piattaforma::ImmagineSchermo& immagine);

 private:
  RegistraSchermo(std::filesystem::path file, std::shared_ptr<OrologioRiunione> orologio, Strumenti strumenti,
                  std::optional<std::filesystem::path> precedente);
  void preparaScrittore();
  void scrivi(const piattaforma::ImmagineSchermo& immagine, double t);
  void controllaDisco();
  void fermaDaSe(std::exception_ptr errore);
  void fermaFlusso();
  void chiudiFile();
  void programmaProssimo(std::uint64_t generazione);
  void battito(std::uint64_t generazione);
  double secondiOra() const;

  const std::filesystem::path file_;
  const std::optional<std::filesystem::path> precedente_;
  const std::shared_ptr<OrologioRiunione> orologio_;
  Strumenti strumenti_;
  std::unique_ptr<fondamenta::Seriale> coda_;

  std::mutex mGuasto_;
  std::function<void(std::exception_ptr)> alGuasto_;
  std::mutex mFermato_;
  bool fermato_ = false;

  // On the queue.
  std::unique_ptr<piattaforma::CatturaSchermo> cattura_;
  std::unique_ptr<piattaforma::ScrittoreVideo> scrittore_;
  std::optional<piattaforma::FiltroSchermo> flusso_;
  std::uint64_t generazione_ = 0;
  std::int64_t prossimo_ = 0;  // the next grab, continuous-clock nanoseconds
  int mancati_ = 0;            // grabs in a row that found nothing
  Dimensione dimensione_;
  struct Ultimo {
    piattaforma::ImmagineSchermo immagine;
    double secondi;
  };
  std::optional<Ultimo> ultimo_;
  double ultimoScritto_ = -1.0;
  double controlloDisco_ = 0;
  std::atomic<int> scritti_{0};
  std::atomic<bool> attivo_{false};
};

}  // namespace nucleo
