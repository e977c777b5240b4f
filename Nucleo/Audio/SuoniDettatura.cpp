/*
 * Loads the two dictation sounds once, at construction, and plays them on request through a shared
 * player. Loading also fixes each length, so suona can answer from memory while the playing itself
 * is handed to a serial queue. The sounds and lengths do not change after construction.
 */
#include "Nucleo/Audio/SuoniDettatura.hpp"

#include "Fondamenta/Asincrono/Seriale.hpp"
#include "Piattaforma/Audio/Suoni.hpp"

namespace nucleo {

namespace {

// The file, else the theme's sound of that name; none when neither loads.
std::shared_ptr<const piattaforma::Suono> carica(const std::filesystem::path& file, std::string_view nome,
                                                 const SuoniDiSistema::CercaNelTema& tema, float volume) {
  // The volume is applied at load time, so a different volume needs a new object.
  if (auto s = piattaforma::caricaSuono(file, volume)) return std::make_shared<piattaforma::Suono>(std::move(*s));
  if (auto p = tema(nome))
    if (auto s = piattaforma::caricaSuono(*p, volume)) return std::make_shared<piattaforma::Suono>(std::move(*s));
  return nullptr;
}

}  // namespace

std::filesystem::path SuoniDiSistema::cartellaSuoni() { return "/usr/share/sounds/freedesktop/stereo"; }

SuoniDiSistema::SuoniDiSistema(float volume, std::shared_ptr<piattaforma::Riproduttore> riproduttore,
                               std::filesystem::path cartella, CercaNelTema tema)
    : riproduttore_(std::move(riproduttore)), coda_(std::make_unique<fondamenta::Seriale>("velanto.suoni")) {
  // Filled in before the first carica: calling an empty std::function throws, and the lookup runs
  // whenever a file does not load.
  if (!tema) tema = [](std::string_view n) { return piattaforma::suonoDelTema(n); };
  inizio_ = carica(cartella / "device-added.oga", "bell", tema, volume);
  fine_ = carica(cartella / "device-removed.oga", "message", tema, volume);
  durataInizio_ = inizio_ ? inizio_->durata() : 0;
  durataFine_ = fine_ ? fine_->durata() : 0;
}

SuoniDiSistema::~SuoniDiSistema() = default;

double SuoniDiSistema::suona(SuonoDettatura s) {
  const bool inizio = s == SuonoDettatura::inizio;
  const double durata = inizio ? durataInizio_ : durataFine_;
  // A sound that did not load has length 0, so a null one never reaches the queue.
  if (!(durata > 0)) return 0;
  // The stream is set up on the queue: the caller never waits for the server.
  coda_->accoda([r = riproduttore_, suono = inizio ? inizio_ : fine_, inizio] {
    r->suona(inizio ? "inizio" : "fine", suono);
  });
  return durata;
}

}  // namespace nucleo
