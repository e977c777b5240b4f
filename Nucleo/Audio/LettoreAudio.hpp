#pragma once
// Audio files offered for import as meetings: what a file is (length, a plausible
// date, name), whether it can be imported, and its conversion, every audio track
// mixed, into raw 16 kHz mono 16-bit little-endian PCM with progress, cancellation
// and a cap on the length. Every failure the user may see is one of six sentences
// naming the file.
//
// Conversions run one at a time on the reader's own serial queue; opening a file
// runs on the background pool, so the caller's executor never waits on the disk.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Errore.hpp"

namespace fondamenta {
class Seriale;
}

namespace nucleo::LettoreAudio {

using Istante = std::chrono::system_clock::time_point;

// The import cap, 4 hours.
inline constexpr double durataMassimaImport = 14400;
// The earliest creation date taken as plausible: 2000-01-01 00:00:00 UTC.
inline constexpr Istante dataMinima{std::chrono::seconds(946684800)};
inline constexpr int kFrequenza = 16000;

class Errore : public fondamenta::Errore {
 public:
  enum class Caso { illeggibile, senzaAudio, protetto, troppoLungo, vuoto, scrittura };

  static Errore illeggibile(std::string file) { return Errore(Caso::illeggibile, std::move(file)); }
  static Errore senzaAudio(std::string file) { return Errore(Caso::senzaAudio, std::move(file)); }
  static Errore protetto(std::string file) { return Errore(Caso::protetto, std::move(file)); }
  static Errore troppoLungo(std::string file, double secondi, double massimo) {
    Errore e(Caso::troppoLungo, std::move(file));
    e.secondi_ = secondi;
    e.massimo_ = massimo;
    e.descrizione_ = e.descrizione();
    return e;
  }
  static Errore vuoto(std::string file) { return Errore(Caso::vuoto, std::move(file)); }
  static Errore scrittura(std::string file) { return Errore(Caso::scrittura, std::move(file)); }

  // Any failure met reading or writing a file, as one of the six cases: disk full
  // is `scrittura`, encrypted audio `protetto`, anything else `scrittura` while
  // writing and `illeggibile` while reading. An Errore passes unchanged.
  static Errore daErrore(std::exception_ptr errore, const std::string& file, bool scrivendo);

  Caso caso() const { return caso_; }
  const std::string& file() const { return file_; }
  double secondi() const { return secondi_; }
  double massimo() const { return massimo_; }
  // The sentence in the current language.
  std::string descrizione() const override;
  bool operator==(const Errore& o) const {
    return caso_ == o.caso_ && file_ == o.file_ && secondi_ == o.secondi_ && massimo_ == o.massimo_;
  }

 private:
  Errore(Caso c, std::string file);
  Caso caso_;
  std::string file_;
  double secondi_ = 0;
  double massimo_ = 0;
};

// "42 s", "59 min", "4 h 0 min": the length in the too-long sentence.
std::string testoDurata(double secondi);

struct Informazioni {
  double durata = 0;  // declared length, seconds
  Istante creatoIl;
  std::string nome;  // last component of the path
  bool operator==(const Informazioni&) const = default;
};

struct Risultato {
  std::int64_t campioni = 0;
  float picco = 0;  // 0…1
  bool operator==(const Risultato&) const = default;
};

// A fraction 0…1, called on the reader's queue; must not block.
using Avanzamento = std::function<void(double)>;

// The file's facts, once it passed every opening check (the cap included).
// Throws Errore or fondamenta::Annullato.
fondamenta::Compito<Informazioni> informazioni(std::filesystem::path file, Istante adesso, double durataMassima);

// Opens the file and converts it into `destinazione` (replaced; mode 0600): raw
// PCM16, 16 kHz, mono. `controllaDichiarata` false skips the cap on the declared
// length (the cap on the samples read always holds). Cancelling the calling task
// stops it at the next buffer. On any failure the destination is gone.
// Throws Errore or fondamenta::Annullato.
fondamenta::Compito<Risultato> converti(std::filesystem::path file, std::filesystem::path destinazione,
                                        double durataMassima, Avanzamento avanzamento,
                                        bool controllaDichiarata = true);

// The creation date: the recorded one, else the file's, the first not before
// dataMinima and not after `adesso`; else `adesso`.
Istante dataPlausibile(std::optional<Istante> registrato, std::optional<Istante> delFile, Istante adesso);

// The queue every conversion runs on, made on first use.
fondamenta::Seriale& codaLettura();

}  // namespace nucleo::LettoreAudio
