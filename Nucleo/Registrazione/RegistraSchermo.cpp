/*
 * Records the screen as a series of single grabs, each stamped with the meeting's clock and passed
 * to a video writer. avvia opens the writer and takes the first frame, then battito grabs and
 * programmaProssimo sets the timer for the next beat. sospendi stops the grabs but leaves the file
 * open, so a later avvia goes on in the same movie; ferma and fermaDaSe close it. Grabs, writes
 * and closing run on the serial queue, while two mutexes guard the stop flag and the failure
 * callback, which other threads may reach.
 */
#include "Nucleo/Registrazione/RegistraSchermo.hpp"

#include <sys/statvfs.h>

#include <algorithm>
#include <cmath>

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Asincrono/Seriale.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Riunioni/OrologioRiunione.hpp"
#include "Piattaforma/Registrazione/LeggiVideo.hpp"
#include "Piattaforma/Registrazione/ScrittoreVideo.hpp"

namespace nucleo {

namespace fs = std::filesystem;
using piattaforma::FiltroSchermo;
using piattaforma::ImmagineSchermo;

namespace {

const fondamenta::Registro registroSchermo("schermo");

// In nanoseconds, the unit adesso is compared with.
constexpr std::int64_t kIntervallo = 1'000'000'000 / RegistraSchermo::fotogrammiAlSecondo;
// Grabs in a row that find nothing (one second) before the recording counts as
// stopped by the system: the window closed, the display went away.
constexpr int kMancatiMassimi = RegistraSchermo::fotogrammiAlSecondo;

std::int64_t adesso() { return fondamenta::orologio().adesso().t.count(); }

}  // namespace

RegistraSchermo::Errore RegistraSchermo::Errore::scrittura(const std::string& dettaglio) {
  return Errore(Caso::scrittura, fondamenta::tr("Il video dello schermo non si scrive: ") + dettaglio);
}

RegistraSchermo::Errore RegistraSchermo::Errore::disco() {
  return Errore(Caso::disco, fondamenta::tr("Il disco è quasi pieno: la registrazione dello schermo si è fermata."));
}

RegistraSchermo::Dimensione RegistraSchermo::dimensioneCattura(double w, double h, double s) {
  // At least 2 pixels a side, so an empty content can't cause a division by zero below.
  const double pw = std::max(w * s, 2.0), ph = std::max(h * s, 2.0);
  // The smallest of three factors: no enlargement, the longest side within its limit, the area
  // within its limit.
  const double f = std::min({1.0, latoMassimo / std::max(pw, ph), std::sqrt(pixelMassimi / (pw * ph))});
  // Both sides come out even and at least 2: 1001 at factor 1 gives 1002.
  auto lato = [f](double x) { return std::max(2, 2 * static_cast<int>(std::round(f * x / 2))); };
  return {lato(pw), lato(ph)};
}

int RegistraSchermo::bitRate(double w, double h) {
  // One bit per second for each pixel, within limits: 1920×1080 gives 2073600, 640×480 is raised
  // to 1500000 and 3840×2160 is cut to 8000000.
  return static_cast<int>(std::clamp(w * h, 1'500'000.0, 8'000'000.0));
}

RegistraSchermo::Strumenti RegistraSchermo::strumentiPredefiniti() {
  return Strumenti{
      [] { return piattaforma::creaCatturaSchermoX11(); },
      [](const fs::path& p, int w, int h, int br) { return piattaforma::apriScrittoreVideo(p, w, h, br); },
      [](const fs::path& cartella) -> std::optional<std::uint64_t> {
        struct statvfs v {};
        if (statvfs(cartella.c_str(), &v) != 0) return std::nullopt;
        // Counts the blocks open to ordinary users, without those reserved for root.
        return static_cast<std::uint64_t>(v.f_bavail) * v.f_frsize;
      },
      [](const fs::path& film) -> std::optional<Dimensione> {
        auto d = piattaforma::ffmpeg::descriviVideo(film);
        if (!d) return std::nullopt;
        return Dimensione{d->larghezza, d->altezza};
      },
  };
}

RegistraSchermo::RegistraSchermo(fs::path file, std::shared_ptr<OrologioRiunione> orologio, Strumenti strumenti,
                                 std::optional<fs::path> precedente)
    : file_(std::move(file)),
      precedente_(std::move(precedente)),
      orologio_(std::move(orologio)),
      strumenti_(std::move(strumenti)),
      coda_(std::make_unique<fondamenta::Seriale>("com.morvalesolutions.velanto.schermo")) {}

std::shared_ptr<RegistraSchermo> RegistraSchermo::crea(fs::path file, std::shared_ptr<OrologioRiunione> orologio,
                                                       Strumenti strumenti, std::optional<fs::path> precedente) {
  // The object must be owned by a shared_ptr, because the timer and queue jobs get their weak
  // pointers from weak_from_this.
  return std::shared_ptr<RegistraSchermo>(
      new RegistraSchermo(std::move(file), std::move(orologio), std::move(strumenti), std::move(precedente)));
}

RegistraSchermo::~RegistraSchermo() = default;

void RegistraSchermo::impostaAlGuasto(std::function<void(std::exception_ptr)> f) {
  std::lock_guard l(mGuasto_);
  alGuasto_ = std::move(f);
}

double RegistraSchermo::secondiOra() const { return static_cast<double>(orologio_->campioniOra()) / 16000.0; }

void RegistraSchermo::preparaScrittore() {
  std::error_code e;
  // Anything already at this path is deleted; the earlier movie is a separate file, used only for
  // its size.
  fs::remove(file_, e);
  try {
    scrittore_ = strumenti_.video(file_, dimensione_.larghezza, dimensione_.altezza,
                                  bitRate(dimensione_.larghezza, dimensione_.altezza));
  } catch (const piattaforma::ErroreVideo& x) {
    fs::remove(file_, e);
    throw Errore::scrittura(x.descrizione());
  }
  fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, e);
}

fondamenta::Compito<void> RegistraSchermo::avvia(FiltroSchermo filtro) {
  auto passa = fondamenta::passaA(*coda_);
  co_await passa;
  // After a pause the writer is still open, so size and file stay as they were and the new frames
  // follow the old ones.
  if (!scrittore_) {
    if (!cattura_) cattura_ = strumenti_.cattura();
    auto c = cattura_->contenuto(filtro);
    dimensione_ = dimensioneCattura(c.larghezza, c.altezza, c.scala);
    // The same size, and so the same encoder settings, as the meeting's earlier
    // movie: the two are one track when played or saved.
    if (precedente_ && strumenti_.dimensioneFilm)
      if (auto d = strumenti_.dimensioneFilm(*precedente_); d && d->larghezza >= 2 && d->altezza >= 2) dimensione_ = *d;
    preparaScrittore();
  }
  std::optional<ImmagineSchermo> primo;
  try {
    if (!cattura_) cattura_ = strumenti_.cattura();
    // Grabbed before any running state changes, so a content that can't be recorded never starts
    // the beats.
    primo = cattura_->cattura(filtro);
    if (!primo) throw piattaforma::ErroreSchermo(fondamenta::tr("Il contenuto scelto non si può registrare."));
  } catch (...) {
    // With no frame written the file is worthless and goes, and the next avvia makes a new one.
    // With frames in it, the movie is kept.
    if (scritti_ == 0 && scrittore_) {
      scrittore_->annulla();
      scrittore_.reset();
      std::error_code e;
      fs::remove(file_, e);
    }
    throw;
  }
  flusso_ = filtro;
  flusso_->lasciate.clear();  // they count for the grab that begins a content only
  mancati_ = 0;
  attivo_ = true;
  prossimo_ = adesso();
  // The new generation makes beats still pending from an earlier start do nothing.
  programmaProssimo(++generazione_);
  registroSchermo.notice("schermo: parte, {}×{}", dimensione_.larghezza, dimensione_.altezza);
  riceviFotogramma(*primo);  // the grab that proved the content is the first frame
}

fondamenta::Compito<void> RegistraSchermo::cambiaFiltro(FiltroSchermo filtro) {
  auto passa = fondamenta::passaA(*coda_);
  co_await passa;
  // Takes effect at the next grab. When stopped it does nothing, so changing the filter can't
  // restart the recording.
  if (flusso_) flusso_ = filtro;
}

void RegistraSchermo::fermaFlusso() {
  flusso_.reset();
  // A timer already set can't be taken back here; its beat sees the old number and returns.
  ++generazione_;
  attivo_ = false;
}

fondamenta::Compito<void> RegistraSchermo::sospendi() {
  auto passa = fondamenta::passaA(*coda_);
  co_await passa;
  fermaFlusso();
  const double t = secondiOra();
  // Repeats the last image at the current time so that a still picture lasts until the pause: last
  // frame at 12.0 s, pause at 12.5 s, one more frame at 12.5 s.
  if (ultimo_ && t > ultimo_->secondi + 0.1) scrivi(ultimo_->immagine, t);
}

fondamenta::Compito<void> RegistraSchermo::ferma() {
  {
    std::lock_guard l(mFermato_);
    // The first to set the flag, here or in fermaDaSe, does the closing. A second call returns at
    // once, without waiting for the file to be closed.
    if (fermato_) co_return;
    fermato_ = true;
  }
  auto passa = fondamenta::passaA(*coda_);
  co_await passa;
  fermaFlusso();
  chiudiFile();
}

void RegistraSchermo::chiudiFile() {
  const double t = secondiOra();
  // Must come before the writer closes, as it may still add the final frame.
  if (ultimo_ && t > ultimo_->secondi + 0.1) scrivi(ultimo_->immagine, t);
  if (!scrittore_ || !scrittore_->scrivendo()) return;
  try {
    scrittore_->chiudi();
  } catch (const std::exception&) {
    registroSchermo.errore("schermo: {}", fondamenta::descrizioneDi(std::current_exception()));
    return;
  }
  registroSchermo.notice("schermo: file chiuso, {} fotogrammi", scritti_.load());
}

void RegistraSchermo::programmaProssimo(std::uint64_t generazione) {
  // One interval after the last grab; after a slow frame the next grab comes at once.
  prossimo_ = std::max(prossimo_ + kIntervallo, adesso());
  std::weak_ptr<RegistraSchermo> debole = weak_from_this();
  // The timer only puts a job on the queue, where the grab then runs. Both steps hold weak
  // pointers, so a pending beat doesn't keep the recorder alive.
  fondamenta::servizioTempo().programma(fondamenta::Istante{fondamenta::Durata(prossimo_)}, [debole, generazione] {
    auto s = debole.lock();
    if (!s) return;
    s->coda_->accoda([debole, generazione] {
      if (auto s = debole.lock()) s->battito(generazione);
    });
  });
}

void RegistraSchermo::battito(std::uint64_t generazione) {
  // Drops beats left over from before a stop or a new start.
  if (generazione != generazione_ || !flusso_ || !cattura_) return;
  prossimo_ = adesso();  // at least one interval between two grabs, however late this one is
  auto im = cattura_->cattura(*flusso_);
  // Cleared after the first grab with a filter, including one set by cambiaFiltro.
  flusso_->lasciate.clear();
  if (im) {
    // Only misses in a row count; one good grab starts the count again.
    mancati_ = 0;
    riceviFotogramma(*im);
  } else if (++mancati_ >= kMancatiMassimi) {
    auto errore = piattaforma::ErroreSchermo(fondamenta::tr("Il contenuto registrato non è più disponibile."));
    registroSchermo.errore("schermo fermato dal sistema: {}", errore.descrizione());
    fermaDaSe(std::make_exception_ptr(errore));
    return;
  }
  // Checked again because handling the frame may have stopped the recording, through a write error
  // or a full disk.
  if (generazione == generazione_ && flusso_) programmaProssimo(generazione);
}

void RegistraSchermo::riceviFotogramma(const ImmagineSchermo& immagine) {
  // Frames that arrive in a pause are dropped and don't replace the last image.
  if (orologio_->inPausa()) return;
  // Uses the moment the image was taken, not the moment it is handled, so delays on the queue
  // don't shift the picture against the sound.
  const double t = static_cast<double>(orologio_->campioni(immagine.ospite)) / 16000.0;
  scrivi(immagine, t);
  ultimo_ = Ultimo{immagine, t};
  // Disk space is checked by the meeting's time, at most once in 30 s, and not at each frame.
  if (t - controlloDisco_ > 30) {
    controlloDisco_ = t;
    controllaDisco();
  }
}

void RegistraSchermo::scrivi(const ImmagineSchermo& immagine, double t) {
  // Times must rise by more than 20 ms: after a frame at 5.00 s, one at 5.01 s is skipped. This
  // also holds for the repeated last image.
  if (!scrittore_ || !scrittore_->scrivendo() || !(t > ultimoScritto_ + 0.02)) return;
  try {
    scrittore_->scrivi(immagine, t);
  } catch (const std::exception&) {
    auto testo = fondamenta::descrizioneDi(std::current_exception());
    registroSchermo.errore("schermo: {}", testo);
    // Stops the recording instead of throwing, since a beat has no caller to catch the error.
    fermaDaSe(std::make_exception_ptr(Errore::scrittura(testo)));
    return;
  }
  ultimoScritto_ = t;
  ++scritti_;
}

void RegistraSchermo::controllaDisco() {
  auto libero = strumenti_.spazioLibero ? strumenti_.spazioLibero(file_.parent_path()) : std::nullopt;
  // When the free space can't be read, the recording goes on.
  if (libero && *libero < spazioMinimo) fermaDaSe(std::make_exception_ptr(Errore::disco()));
}

void RegistraSchermo::fermaDaSe(std::exception_ptr errore) {
  {
    std::lock_guard l(mFermato_);
    // A stop is already under way, so a failure during the final write neither closes the file
    // twice nor reports an error.
    if (fermato_) return;
    fermato_ = true;
  }
  fermaFlusso();
  // Closing runs as a job of its own, after the frame that caused it.
  std::weak_ptr<RegistraSchermo> debole = weak_from_this();
  coda_->accoda([debole, errore] {
    auto s = debole.lock();
    if (!s) return;
    s->chiudiFile();
    std::function<void(std::exception_ptr)> f;
    {
      std::lock_guard l(s->mGuasto_);
      // Copied under the lock and called outside it, so the callback may itself call
      // impostaAlGuasto without a deadlock.
      f = s->alGuasto_;
    }
    // Runs on the queue, after the file has been closed.
    if (f) f(errore);
  });
}

}  // namespace nucleo
