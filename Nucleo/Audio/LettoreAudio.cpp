/*
 * Opens an audio file with the platform's decoder, checks it and writes it out as PCM16. Both
 * informazioni and converti start with apriOra on the background pool; converti then passes the
 * opened file to estraiOra on the serial queue, which decodes, mixes down and writes block by
 * block. Each job travels through su, which brings its value or error back to the waiting task,
 * and Errore::daErrore narrows whatever was thrown to a case the user can be told. Cancellation
 * reaches a running conversion through the shared Fermo flag, polled between blocks.
 */
#include "Nucleo/Audio/LettoreAudio.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <memory>
#include <system_error>
#include <vector>

#include "Fondamenta/Asincrono/Seriale.hpp"
#include "Fondamenta/Asincrono/Sospendi.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Nucleo/Motori/PCM16.hpp"
#include "Piattaforma/Audio/FileAudio.hpp"

namespace nucleo::LettoreAudio {

namespace fs = std::filesystem;

namespace {

// Disk full and quota exceeded, as errno and as FFmpeg's code for them.
bool discoPieno(int errno_) { return errno_ == ENOSPC || errno_ == EDQUOT; }

// A file that passed the opening checks.
struct Aperto {
  std::unique_ptr<piattaforma::FileAudio> file;
  double secondi = 0;
  std::string nome;
};

// Shared by the side that cancels and the conversion.
class Fermo {
 public:
  void annulla() { annullato_.store(true, std::memory_order_release); }
  bool annullato() const { return annullato_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> annullato_{false};
};

// What a job on another thread gave: a value, one of the reader's errors, or a
// cancellation. Errors cross threads as values and are thrown again by the
// waiting task, so no exception object is shared between two threads.
template <class T>
struct Esito {
  // The job in su sets just one of the three; the waiting side tests cancellation, then the error,
  // and only then reads the value.
  std::optional<T> valore;
  std::optional<Errore> errore;
  bool annullato = false;
};

// Runs `f` on `e`; any failure but a cancellation becomes one of the six cases
// for `file` (an unknown one while reading).
template <class T>
fondamenta::Compito<T> su(fondamenta::Esecutore& e, std::function<T()> f, std::string file, const char* nome) {
  auto attesa = fondamenta::sospendi<Esito<T>>(
      nome, [&e, f = std::move(f), file = std::move(file)](fondamenta::Continuazione<Esito<T>> c) {
        // The executor is captured by reference and must outlive the wait; the rest is copied into
        // the job.
        e.accoda([f, c, file] {
          Esito<T> esito;
          try {
            esito.valore.emplace(f());
          } catch (const fondamenta::Annullato&) {
            // Caught ahead of the catch-all, which would turn a cancellation into an unreadable
            // file.
            esito.annullato = true;
          } catch (...) {
            esito.errore.emplace(Errore::daErrore(std::current_exception(), file, false));
          }
          c.riprendi(std::move(esito));
        });
      });
  auto esito = co_await std::move(attesa);
  if (esito.annullato) throw fondamenta::Annullato();
  if (esito.errore) throw *esito.errore;
  co_return std::move(*esito.valore);
}

// The opening checks, in order; blocking (the background pool runs it).
Aperto apriOra(const fs::path& percorso, double durataMassima, bool controllaDichiarata) {
  Aperto a;
  a.nome = percorso.filename().string();
  std::error_code ec;
  const auto stato = fs::status(percorso, ec);
  // Links are followed, so a link to a regular file passes; a folder, a pipe or a missing path
  // does not.
  if (ec || !fs::is_regular_file(stato)) throw Errore::illeggibile(a.nome);
  const auto dimensione = fs::file_size(percorso, ec);
  if (ec) throw Errore::illeggibile(a.nome);
  // Tested before the decoder sees the file, so that zero bytes are reported as empty and not as
  // unreadable.
  if (dimensione == 0) throw Errore::vuoto(a.nome);
  try {
    a.file = piattaforma::FileAudio::apri(percorso);
    const auto& info = a.file->info();
    if (info.protetto) throw Errore::protetto(a.nome);
    if (info.tracceAudio == 0) {
      // Tracks but no audio, such as a silent video, is senzaAudio; no tracks at all means the
      // content was not understood.
      if (info.tracce > 0) throw Errore::senzaAudio(a.nome);
      throw Errore::illeggibile(a.nome);
    }
    const double secondi = info.durata.value_or(0);
    // A missing length counts as 0 and is refused here with NaN and infinity, so `secondi` is
    // finite and positive from here on.
    if (!std::isfinite(secondi) || !(secondi > 0)) throw Errore::vuoto(a.nome);
    if (controllaDichiarata && secondi > durataMassima) throw Errore::troppoLungo(a.nome, secondi, durataMassima);
    a.secondi = secondi;
  } catch (...) {
    // The cases thrown above pass through unchanged; only the decoder's own exceptions are
    // translated.
    throw Errore::daErrore(std::current_exception(), a.nome, false);
  }
  return a;
}

fondamenta::Compito<std::shared_ptr<Aperto>> apri(fs::path percorso, double durataMassima, bool controllaDichiarata) {
  std::function<std::shared_ptr<Aperto>()> f = [percorso, durataMassima, controllaDichiarata] {
    // Aperto owns its decoder and cannot be copied, while std::function needs a copyable job:
    // hence the shared pointer.
    return std::make_shared<Aperto>(apriOra(percorso, durataMassima, controllaDichiarata));
  };
  auto c = su<std::shared_ptr<Aperto>>(fondamenta::sfondo(), std::move(f), percorso.filename().string(),
                                       "LettoreAudio.apri");
  auto a = co_await std::move(c);
  // The blocking open does not look for cancellation, so one that arrived meanwhile takes effect
  // here.
  fondamenta::verificaAnnullamento();
  co_return a;
}

// write may take only part of the data: if 1000 of 3200 bytes go out, the next turn sends 2200
// from offset 1000. An interrupted call is repeated.
void scriviTutto(int fd, const std::string& byte) {
  std::size_t fatto = 0;
  while (fatto < byte.size()) {
    ssize_t k = ::write(fd, byte.data() + fatto, byte.size() - fatto);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) throw std::system_error(errno, std::generic_category(), "write");
    fatto += static_cast<std::size_t>(k);
  }
}

// The conversion itself, on the reader's queue.
Risultato estraiOra(Aperto& a, const fs::path& destinazione, double durataMassima, const Fermo& fermo,
                    const Avanzamento& avanzamento) {
  // The job may have waited behind another conversion and been cancelled in the meantime.
  if (fermo.annullato()) throw fondamenta::Annullato();
  try {
    a.file->avviaLettura(kFrequenza);
  } catch (...) {
    throw Errore::daErrore(std::current_exception(), a.nome, false);
  }
  std::error_code ec;
  // O_EXCL below needs the path free. The result is ignored because a file that could not be
  // removed makes the open fail.
  fs::remove(destinazione, ec);
  const int fd = ::open(destinazione.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw Errore::scrittura(a.nome);
  // Closes the descriptor on every way out, exceptions included, before estrai removes the file.
  struct Chiudi {
    int fd;
    ~Chiudi() { ::close(fd); }
  } chiudi{fd};

  // The cap in samples: 14400 s at 16000 Hz gives 230400000.
  const auto tetto = static_cast<std::int64_t>(durataMassima * kFrequenza);
  const double atteso = std::max(1.0, kFrequenza * a.secondi);
  int ultimo = -1;
  std::int64_t contati = 0;
  float picco = 0;
  std::vector<float> mono;
  while (true) {
    if (fermo.annullato()) throw fondamenta::Annullato();
    std::optional<piattaforma::BloccoFileAudio> b;
    try {
      b = a.file->prossimo();
    } catch (...) {
      throw Errore::daErrore(std::current_exception(), a.nome, false);
    }
    if (!b) break;
    const int c = std::max(1, b->canali);
    const std::size_t n = b->frame;
    // An empty block is not the end of the file; only a missing one is.
    if (n == 0) continue;
    // The whole vector is converted and written, so its size must match the block exactly.
    if (mono.size() != n) mono = std::vector<float>(n);
    for (std::size_t i = 0; i < n; ++i) {
      // Samples are interleaved, so frame i starts at i * c. The channels are averaged: 0.5 and
      // 0.1 give 0.3.
      const float* f = b->dati + i * static_cast<std::size_t>(c);
      float somma = 0;
      for (int j = 0; j < c; ++j) somma += f[j];
      float s = somma / static_cast<float>(c);
      // One NaN or infinite channel silences the whole frame, keeping such values out of the peak
      // and the PCM.
      if (!std::isfinite(s)) s = 0;
      picco = std::max(picco, std::fabs(s));
      mono[i] = s;
    }
    try {
      scriviTutto(fd, campioniInPCM16(mono));
    } catch (...) {
      throw Errore::daErrore(std::current_exception(), a.nome, true);
    }
    contati += static_cast<std::int64_t>(n);
    // Holds even when the declared length was wrong or its check skipped. The error carries the
    // length counted so far, not that of the whole file.
    if (contati > tetto) throw Errore::troppoLungo(a.nome, static_cast<double>(contati) / kFrequenza, durataMassima);
    // With 3 s declared, `atteso` is 48000, so 12000 samples report 0.25. The declared length may
    // fall short of the real one, hence the stop at 99; 1.0 is sent only after the fsync.
    const int p = std::min(99, static_cast<int>(static_cast<double>(contati) / atteso * 100));
    if (p > ultimo) {
      ultimo = p;
      if (avanzamento) avanzamento(p / 100.0);
    }
  }
  if (fermo.annullato()) throw fondamenta::Annullato();
  // A write can succeed and its data still fail to reach the disk; that failure shows here, before
  // success is reported.
  if (::fsync(fd) != 0)
    throw Errore::daErrore(std::make_exception_ptr(std::system_error(errno, std::generic_category(), "fsync")), a.nome,
                           true);
  // A positive declared length does not guarantee that the decoder yields samples.
  if (contati == 0) throw Errore::vuoto(a.nome);
  if (avanzamento) avanzamento(1.0);
  return {contati, std::min(picco, 1.0f)};
}

fondamenta::Compito<Risultato> estrai(std::shared_ptr<Aperto> a, fs::path destinazione, double durataMassima,
                                      std::shared_ptr<Fermo> fermo, Avanzamento avanzamento) {
  std::function<Risultato()> f = [a, destinazione, durataMassima, fermo, avanzamento] {
    try {
      return estraiOra(*a, destinazione, durataMassima, *fermo, avanzamento);
    } catch (...) {
      // Runs for cancellations too, so no partial recording is left behind; the exception then
      // goes on to su.
      std::error_code ec;
      fs::remove(destinazione, ec);
      throw;
    }
  };
  auto c = su<Risultato>(codaLettura(), std::move(f), a->nome, "LettoreAudio.estrai");
  co_return co_await std::move(c);
}


// " Prova con m4a, mp3, wav o flac.": the audio kinds this build reads.
std::string provaCon() {
  std::vector<std::string> nomi;
  for (const auto& f : piattaforma::formatiLeggibili())
    if (!f.video && !f.sinonimo) nomi.push_back(f.estensione);
  if (nomi.empty()) return {};
  std::string r = fondamenta::tr(" Prova con ") + nomi.front();
  // The last name is joined by the translated "o", the others by commas: two names give "m4a o
  // mp3", a single one has no separator.
  for (std::size_t i = 1; i < nomi.size(); ++i) r += (i + 1 == nomi.size() ? fondamenta::tr(" o ") : ", ") + nomi[i];
  return r + ".";
}

}  // namespace

Errore::Errore(Caso c, std::string file) : fondamenta::Errore(""), caso_(c), file_(std::move(file)) {
  // Set in the body because the sentence needs caso_ and file_, which are initialised after the
  // base. troppoLungo composes it again once the length is known.
  descrizione_ = descrizione();
}

std::string Errore::descrizione() const {
  using fondamenta::tr;
  switch (caso_) {
    case Caso::illeggibile:
      return tr("Non riesco a leggere «") + file_ + tr("»: non è un audio che il computer sa aprire.") +
             provaCon();
    case Caso::senzaAudio: return tr("«") + file_ + tr("» non ha una traccia audio.");
    case Caso::protetto: return tr("«") + file_ + tr("» è protetto (DRM) e non si può leggere.");
    case Caso::troppoLungo:
      return tr("«") + file_ + tr("» dura ") + testoDurata(secondi_) +
             tr(": si importano audio fino a 4 ore. Dividilo in due file.");
    case Caso::vuoto: return tr("«") + file_ + tr("» è vuoto.");
    case Caso::scrittura: return tr("Non c'è abbastanza spazio sul disco per leggere «") + file_ + tr("».");
  }
  return {};
}

// Rethrows to sort by type. A handler that recognises nothing falls through to the last return,
// where `scrivendo` decides.
Errore Errore::daErrore(std::exception_ptr errore, const std::string& file, bool scrivendo) {
  try {
    std::rethrow_exception(errore);
  } catch (const Errore& e) {
    return e;
  } catch (const piattaforma::ErroreFileAudio& e) {
    if (e.codice() == piattaforma::kErroreProtetto) return protetto(file);
    // FFmpeg's code for a system failure is −errno.
    if (discoPieno(-e.codice())) return scrittura(file);
  } catch (const std::system_error& e) {
    // The number is comparable with errno only in these two categories; elsewhere it may mean
    // something else.
    if ((e.code().category() == std::generic_category() || e.code().category() == std::system_category()) &&
        discoPieno(e.code().value()))
      return scrittura(file);
  } catch (...) {}
  return scrivendo ? scrittura(file) : illeggibile(file);
}

std::string testoDurata(double secondi) {
  // Rounded before the unit is chosen, so 59.6 becomes 60 and reads "1 min". Minutes are then cut,
  // not rounded: 15060 s gives "4 h 11 min".
  double s = std::isfinite(secondi) ? std::round(secondi) : 0;
  if (s < 0) s = 0;
  const auto n = static_cast<long long>(s);
  if (n <= 59) return std::to_string(n) + " s";
  if (n < 3600) return std::to_string(n / 60) + " min";
  return std::to_string(n / 3600) + " h " + std::to_string((n / 60) % 60) + " min";
}

Istante dataPlausibile(std::optional<Istante> registrato, std::optional<Istante> delFile, Istante adesso) {
  // The order gives the recorded date precedence; one outside the bounds, say 1970 from an unset
  // clock, yields to the file's.
  for (const auto& d : {registrato, delFile})
    if (d && *d >= dataMinima && *d <= adesso) return *d;
  return adesso;
}

fondamenta::Seriale& codaLettura() {
  // A function-local static: its creation is thread-safe, and all callers share the one queue that
  // keeps conversions from overlapping.
  static fondamenta::Seriale coda("com.morvalesolutions.velanto.lettore-audio");
  return coda;
}

fondamenta::Compito<Informazioni> informazioni(fs::path file, Istante adesso, double durataMassima) {
  auto c = apri(file, durataMassima, true);
  auto a = co_await std::move(c);
  co_return Informazioni{
      a->secondi, dataPlausibile(a->file->info().registratoIl, piattaforma::dataCreazioneFile(file), adesso), a->nome};
}

fondamenta::Compito<Risultato> converti(fs::path file, fs::path destinazione, double durataMassima,
                                        Avanzamento avanzamento, bool controllaDichiarata) {
  auto c = apri(file, durataMassima, controllaDichiarata);
  auto a = co_await std::move(c);
  auto fermo = std::make_shared<Fermo>();
  auto e = estrai(std::move(a), std::move(destinazione), durataMassima, fermo, std::move(avanzamento));
  // The handler only raises the flag. The conversion sees it at its next check, cleans up, and the
  // cancellation comes back through su.
  auto conGestore = fondamenta::conGestoreAnnullamento(std::move(e), [fermo] { fermo->annulla(); });
  co_return co_await std::move(conGestore);
}

}  // namespace nucleo::LettoreAudio
