/*
 * Runs a recording as a small state machine held by id_, orologio_ and pausaDa_: avvia takes it
 * from idle to running, pausa and riprendi switch it off and on, and ferma brings it back to idle
 * through azzera. The operations hop onto coda_ first, so these fields need no lock, but another
 * operation may get its turn while one of them awaits. Samples bypass that queue: the reader task,
 * the system audio's callback and the guard hold their own shared pointers to the writers and the
 * clock. Positions are counts of 16 kHz samples on the meeting clock, and the seconds given out
 * are those counts divided by 16000.
 */
#include "Nucleo/Registrazione/RegistratoreRiunione.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Asincrono/Flusso.hpp"
#include "Fondamenta/Asincrono/Seriale.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Audio/MicrofonoAUHAL.hpp"
#include "Nucleo/Registrazione/CatturaSistema.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/Riunioni/OrologioRiunione.hpp"
#include "Nucleo/Riunioni/ScrittorePCM.hpp"

namespace nucleo {

using cervello::Canale;
using fondamenta::Compito;

namespace {

const fondamenta::Registro registroRegistratoreRiunione("riunioni");

std::string unisci(const std::vector<std::string>& v, std::string_view sep) {
  std::string s;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) s += sep;
    s += v[i];
  }
  return s;
}

// The microphone's chunks into the io file: the first one of a run is placed on
// the clock as ending now, the rest follow the microphone's own count.
Compito<void> leggiMicrofono(fondamenta::Flusso<std::vector<float>> flusso, std::shared_ptr<ScrittorePCM> scrittore,
                             std::shared_ptr<OrologioRiunione> orologio, LivelliOnda* livelli) {
  // With the clock at 48000 and a first chunk of 1600 samples, the chunk is written at 46400.
  // Later chunks pass no position, so a late delivery does not shift them.
  bool primo = true;
  while (auto pezzo = co_await flusso.prossimo()) {
    // An empty chunk does not use up `primo`; the placing waits for the first real samples.
    if (!pezzo->empty()) {
      if (primo) {
        scrittore->scrivi(*pezzo, orologio->campioniOra() - static_cast<std::int64_t>(pezzo->size()));
        primo = false;
      } else {
        scrittore->scrivi(*pezzo);
      }
    }
    livelli->aggiungi(*pezzo, 16000);
  }
}

// Every 0.25 s, while the clock runs: every channel padded up to half a second
// behind the clock.
Compito<void> guarda(std::vector<std::shared_ptr<ScrittorePCM>> scrittori, std::shared_ptr<OrologioRiunione> orologio) {
  while (!fondamenta::annullato()) {
    auto sonno = fondamenta::dormi(std::chrono::milliseconds(250));
    co_await std::move(sonno);
    // The cancel may arrive during the sleep; this second check keeps a cancelled guard from
    // padding once more.
    if (fondamenta::annullato()) break;
    // Paused time has no place in the files, so nothing is padded until the clock runs again.
    if (orologio->inPausa()) continue;
    // 8000 samples are half a second. The margin leaves room for chunks still on their way, which
    // padding up to the clock itself would overtake. With the clock at 80000, a channel silent
    // since 60000 is filled to 72000.
    const std::int64_t obiettivo = orologio->campioniOra() - 8000;
    for (auto& s : scrittori) s->riempiFino(obiettivo);
  }
}

}  // namespace

RegistratoreRiunione::Errore RegistratoreRiunione::Errore::nessunAudio(const std::string& note) {
  return Errore(Caso::nessunAudio, fondamenta::tr("La registrazione non parte: ") + note);
}

RegistratoreRiunione::Errore RegistratoreRiunione::Errore::giaInCorso() {
  return Errore(Caso::giaInCorso, fondamenta::tr("Sta già registrando una riunione."));
}

// The microphone factory is called at every start of the sources, so a resume builds a new
// microphone from the options given to avvia.
RegistratoreRiunione::Fonti RegistratoreRiunione::fontiPredefinite(std::shared_ptr<piattaforma::SistemaAudio> sistema) {
  return Fonti{
      [sistema](const OpzioniRegistrazione& o) {
        return std::make_unique<MicrofonoAUHAL>(sistema, o.uidMicrofono, o.preferisciIntegratoSeBluetooth, false);
      },
      [] { return CatturaSistema::crea(); },
  };
}

RegistratoreRiunione::RegistratoreRiunione(std::shared_ptr<ArchivioRiunioni> archivio, Fonti fonti)
    : archivio_(std::move(archivio)),
      fonti_(std::move(fonti)),
      coda_(std::make_unique<fondamenta::Seriale>("velanto.registratore.riunione")) {
  opzioni_.preferisciIntegratoSeBluetooth = true;
}

std::shared_ptr<RegistratoreRiunione> RegistratoreRiunione::crea(std::shared_ptr<ArchivioRiunioni> archivio,
                                                                 Fonti fonti) {
  // The constructor is private, which rules out make_shared; shared ownership is required because
  // the operations call shared_from_this.
  return std::shared_ptr<RegistratoreRiunione>(new RegistratoreRiunione(std::move(archivio), std::move(fonti)));
}

// The guard's task holds the writers and the clock but not the recorder, and its loop ends only
// when it is cancelled.
RegistratoreRiunione::~RegistratoreRiunione() {
  if (guardiano_) guardiano_->annulla();
}

// The furthest sample reached by a channel, 0 when there are no writers.
std::int64_t RegistratoreRiunione::piuLungo() const {
  std::int64_t n = 0;
  for (auto& [c, s] : scrittori_) n = std::max(n, s->scrittiFinora());
  return n;
}

Compito<std::optional<fondamenta::Uuid>> RegistratoreRiunione::riunioneInCorso() {
  // Keeps the recorder alive while the coroutine is suspended, since the caller may drop its last
  // reference meanwhile. The other operations open in the same way.
  auto io = shared_from_this();
  auto passa = fondamenta::passaA(*coda_);
  co_await passa;
  co_return io->id_;
}

Compito<bool> RegistratoreRiunione::inPausa() {
  auto io = shared_from_this();
  auto passa = fondamenta::passaA(*coda_);
  co_await passa;
  co_return io->orologio_ && io->orologio_->inPausa();
}

Compito<std::shared_ptr<OrologioRiunione>> RegistratoreRiunione::orologioInCorso() {
  auto io = shared_from_this();
  auto passa = fondamenta::passaA(*coda_);
  co_await passa;
  co_return io->orologio_;
}

Compito<double> RegistratoreRiunione::secondi() {
  auto io = shared_from_this();
  auto passa = fondamenta::passaA(*coda_);
  co_await passa;
  // 48000 samples on the clock read as 3.0 s. azzera drops the clock and the writers together, so
  // outside a meeting the result is 0.
  if (io->orologio_) co_return static_cast<double>(io->orologio_->campioniOra()) / 16000.0;
  co_return static_cast<double>(io->piuLungo()) / 16000.0;
}

// The archive record comes first and the sources after it; id_ is claimed only once the archive
// has answered, hence the second check. When no source starts, the reasons collected for each one
// are thrown as a single message.
Compito<void> RegistratoreRiunione::avvia(cervello::Riunione riunione, OpzioniRegistrazione opzioni) {
  auto io = shared_from_this();
  auto passa = fondamenta::passaA(*coda_);
  co_await passa;
  if (io->id_) throw Errore::giaInCorso();
  // Taken out before `riunione` is moved into the archive's call.
  const auto id = riunione.id;
  auto crea = io->archivio_->crea(std::move(riunione));
  co_await std::move(crea);
  if (io->id_) throw Errore::giaInCorso();  // another start went first while the archive worked
  // No await from here to the guard's start, so no other operation sees a half-set meeting. The
  // clock is made now, which keeps the archive's work out of the meeting's time.
  io->id_ = id;
  io->opzioni_ = opzioni;
  io->orologio_ = std::make_shared<OrologioRiunione>(OrologioRiunione::tempoOspite());
  io->note_.clear();
  io->sonoriPrima_ = 0;
  io->pausaDa_.reset();
  std::vector<std::string> note;
  for (Canale c : cervello::tuttiCanali) {
    try {
      // The right side of the assignment is evaluated first, so a constructor that throws leaves
      // no null entry for the loops over scrittori_ to dereference.
      io->scrittori_[c] = std::make_shared<ScrittorePCM>(io->archivio_->filePCM(id, c));
    } catch (const std::exception&) {
      // that channel is simply not recorded
    }
  }
  const int partite = io->accendiFonti(note);
  if (partite > 0) {
    io->note_ = std::move(note);
    io->avviaGuardiano();
    registroRegistratoreRiunione.info("riunione in registrazione: {} canali", partite);
    co_return;
  }
  // The state is cleared before the deletion is awaited, so the recorder is already idle if
  // another operation gets the queue meanwhile.
  io->azzera();
  // An error of the deletion is dropped so that the caller learns why the recording did not start.
  try {
    auto elimina = io->archivio_->elimina(id);
    co_await std::move(elimina);
  } catch (const std::exception&) {
  }
  throw Errore::nessunAudio(unisci(note, "; "));
}

// Tries the two sources independently and returns how many began, 0 to 2, adding to `note` the
// reason of each one that threw. A channel without a writer is skipped with no note. Both avvia
// and riprendi use it, so it leaves the writers and the clock as they are.
int RegistratoreRiunione::accendiFonti(std::vector<std::string>& note) {
  if (!orologio_) return 0;
  int partite = 0;
  if (auto it = scrittori_.find(Canale::io); it != scrittori_.end()) {
    try {
      auto microfono = fonti_.microfono(opzioni_);
      microfono->prepara();
      auto flusso = microfono->avvia();
      lettore_ = fondamenta::avvia(
          fondamenta::sfondo(),
          [flusso = std::move(flusso), s = it->second, o = orologio_, l = &livelliIo_]() mutable {
            return leggiMicrofono(std::move(flusso), s, o, l);
          },
          "lettore del microfono");
      // Stored only when the reader has started: a throw before this point leaves microfono_ empty
      // and destroys the local microphone.
      microfono_ = std::move(microfono);
      ++partite;
    } catch (const std::exception&) {
      note.push_back(fondamenta::tr("microfono: ") + fondamenta::descrizioneDi(std::current_exception()));
    }
  }
  if (auto it = scrittori_.find(Canale::altri); it != scrittori_.end()) {
    try {
      auto sistema = fonti_.sistema();
      sistema->avvia([s = it->second, o = orologio_, l = &livelliAltri_](std::vector<float> pezzo,
                                                                        std::optional<std::uint64_t> ospite) {
        // A chunk with a host time goes where the clock puts that instant, so silence between two
        // sounds keeps its length; one without a time follows the last write.
        if (ospite) {
          s->scrivi(pezzo, o->campioni(*ospite));
        } else {
          s->scrivi(pezzo);
        }
        l->aggiungi(pezzo, 16000);
      });
      sistema_ = std::move(sistema);
      ++partite;
    } catch (const std::exception&) {
      note.push_back(fondamenta::tr("audio del computer: ") + fondamenta::descrizioneDi(std::current_exception()));
    }
  }
  return partite;
}

// The reader's loop ends only when its stream does, so the microphone is stopped before the reader
// is awaited. When this returns the reader has written its last chunk, and the callers can measure
// and pad the channels.
Compito<void> RegistratoreRiunione::spegniFonti() {
  auto io = shared_from_this();
  if (io->microfono_) io->microfono_->ferma();
  if (io->lettore_) {
    auto fine = io->lettore_->fine();
    co_await std::move(fine);
  }
  if (io->sistema_) {
    io->sistema_->ferma();
    // The count belongs to one capture and a resume makes a new one, so the counts are summed here
    // for the check in ferma.
    io->sonoriPrima_ += io->sistema_->sonori();
  }
  io->microfono_.reset();
  io->sistema_.reset();
  io->lettore_.reset();
}

// The guard gets its own list of writers and so never touches scrittori_, which belongs to the
// queue. It lives on through pauses, skipping its turns, which is why riprendi starts no second
// one.
void RegistratoreRiunione::avviaGuardiano() {
  if (!orologio_) return;
  std::vector<std::shared_ptr<ScrittorePCM>> scrittori;
  for (auto& [c, s] : scrittori_) scrittori.push_back(s);
  guardiano_ = fondamenta::avvia(
      fondamenta::sfondo(), [scrittori, o = orologio_] { return guarda(scrittori, o); }, "guardiano della riunione");
}

// An empty id_ is what lets the next avvia in. note_ and sonoriPrima_ keep their values until that
// avvia resets them.
void RegistratoreRiunione::azzera() {
  if (guardiano_) guardiano_->annulla();
  guardiano_.reset();
  id_.reset();
  orologio_.reset();
  microfono_.reset();
  sistema_.reset();
  lettore_.reset();
  scrittori_.clear();
  pausaDa_.reset();
}

Compito<bool> RegistratoreRiunione::pausa() {
  auto io = shared_from_this();
  auto passa = fondamenta::passaA(*coda_);
  co_await passa;
  if (!io->id_ || !io->orologio_ || io->orologio_->inPausa()) co_return false;
  auto spegni = io->spegniFonti();
  co_await std::move(spegni);
  // A channel can be slightly ahead of the clock, so the larger value wins: with the clock at
  // 160000 and a channel at 160320, both channels are padded to 160320 and the pause begins at
  // 10.02 s.
  const std::int64_t posizione = std::max(io->orologio_->campioniOra(), io->piuLungo());
  for (auto& [c, s] : io->scrittori_) s->riempiFino(posizione);
  io->orologio_->pausa(OrologioRiunione::tempoOspite());
  io->pausaDa_ = static_cast<double>(posizione) / 16000.0;
  registroRegistratoreRiunione.info("riunione in pausa a {} s", posizione / 16000);
  co_return true;
}

Compito<std::optional<cervello::Pausa>> RegistratoreRiunione::riprendi() {
  auto io = shared_from_this();
  auto passa = fondamenta::passaA(*coda_);
  co_await passa;
  if (!io->id_ || !io->orologio_ || !io->orologio_->inPausa() || !io->pausaDa_) co_return std::nullopt;
  // The clock must run again before the sources start, because their first chunks are placed by
  // it.
  const double durata = io->orologio_->riprendi(OrologioRiunione::tempoOspite());
  const double da = *io->pausaDa_;
  io->pausaDa_.reset();
  std::vector<std::string> note;
  // With no source back the meeting still goes on, its channels filled by the guard, and the
  // reasons wait in note_ for ferma.
  if (io->accendiFonti(note) == 0) {
    io->note_.insert(io->note_.end(), note.begin(), note.end());
    registroRegistratoreRiunione.errore("dopo la pausa nessuna fonte riparte: {}", unisci(note, "; "));
  }
  const cervello::Pausa p{da, durata};
  // A failed save does not undo the resume: the sources are already on and the pause is still
  // returned.
  try {
    auto aggiorna = io->archivio_->aggiorna(*io->id_, [p](cervello::Riunione& r) {
      if (!r.pause) r.pause.emplace();
      r.pause->push_back(p);
    });
    co_await std::move(aggiorna);
  } catch (const std::exception&) {
  }
  co_return p;
}

// id_ stays set until azzera at the end, so an avvia that arrives during the awaits is refused.
// The id is returned even when the archive could not save the result.
Compito<std::optional<fondamenta::Uuid>> RegistratoreRiunione::ferma() {
  auto io = shared_from_this();
  auto passa = fondamenta::passaA(*coda_);
  co_await passa;
  if (!io->id_) co_return std::nullopt;
  const auto id = *io->id_;
  if (io->guardiano_) io->guardiano_->annulla();
  auto spegni = io->spegniFonti();
  co_await std::move(spegni);
  // A paused meeting was already padded to its end by pausa.
  if (io->orologio_ && !io->orologio_->inPausa())
    for (auto& [c, s] : io->scrittori_) s->riempiFino(io->orologio_->campioniOra());
  // Levels the channels: with io at 480000 and altri at 478000, both files end at 480000 samples,
  // 30 s.
  const std::int64_t lunghezza = io->piuLungo();
  for (auto& [c, s] : io->scrittori_) {
    s->riempiFino(lunghezza);
    s->chiudi();
  }
  auto note = io->note_;
  // spegniFonti has added the last capture's count by now, so 0 means no sound in the whole
  // meeting. Exactly 30 s gives no warning, one sample more does.
  if (io->scrittori_.count(Canale::altri) && io->sonoriPrima_ == 0 && static_cast<double>(lunghezza) / 16000.0 > 30)
    note.push_back(fondamenta::tr(
        "Dall'audio del computer non è arrivato niente: se la chiamata aveva l'audio, controlla nelle impostazioni "
        "del suono che l'uscita della chiamata sia quella in uso."));
  try {
    auto aggiorna = io->archivio_->aggiorna(id, [lunghezza, note](cervello::Riunione& r) {
      r.durata = static_cast<double>(lunghezza) / 16000.0;
      r.stato = cervello::Riunione::Stato::trascrizione;
      if (!note.empty()) r.nota = unisci(note, " ");
    });
    co_await std::move(aggiorna);
  } catch (const std::exception&) {
    registroRegistratoreRiunione.errore("riunione non salvata: {}", fondamenta::descrizioneDi(std::current_exception()));
  }
  io->azzera();
  registroRegistratoreRiunione.info("riunione registrata: {} s", lunghezza / 16000);
  co_return id;
}

}  // namespace nucleo
