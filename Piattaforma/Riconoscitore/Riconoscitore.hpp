#pragma once
// The on-device speech recogniser: which languages have a model, the audio format
// an analysis wants, and analyses that turn a finished clip into results. The
// engines above see only this interface; PocketSphinx stands behind it on Linux.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Fondamenta/Errore.hpp"

namespace piattaforma {

// "it_IT" → "it-IT": the hyphenated form locales are compared and reported in.
std::string identificativoBCP47(std::string_view locale);

struct FormatoAudio {
  enum class Campione { float32, int16 };
  double frequenza = 16000;
  unsigned canali = 1;
  Campione campione = Campione::float32;
  bool interlacciato = false;
  bool operator==(const FormatoAudio&) const = default;
};

// A block of audio; the samples live in the vector of the format's sample kind.
struct BufferAudio {
  FormatoAudio formato;
  std::vector<float> float32;
  std::vector<std::int16_t> int16;
  std::size_t fotogrammi() const;
};

// One pass of conversion to `destinazione` (sample kind and rate; mono only).
// Empty when no converter exists for the pair or the conversion fails.
std::optional<BufferAudio> convertiBuffer(const BufferAudio& sorgente, const FormatoAudio& destinazione);

// The recogniser module of one analysis.
struct ModuloRiconoscimento {
  enum class Tipo { trascrittore, dettatura };
  Tipo tipo = Tipo::trascrittore;
  std::string lingua;  // BCP-47, "en-US"
  bool punteggiatura = false;
};

struct RisultatoRiconoscimento {
  bool definitivo = false;
  std::string testo;
};

class ErroreRiconoscitore : public fondamenta::Errore {
 public:
  enum class Caso {
    linguaNonInstallata,   // no model folder for the language
    modelloIncompleto,     // a file of the model is missing
    modelloDanneggiato,    // a file differs from the one its package installed
    modelloNonCaricabile,  // the recogniser refused the model (or the grammar)
    formato,               // audio not in the format the analysis asked for
    analisi,               // the recogniser failed while decoding
  };
  ErroreRiconoscitore(Caso caso, std::string descrizione) : Errore(std::move(descrizione)), caso_(caso) {}
  Caso caso() const { return caso_; }

 private:
  Caso caso_;
};

// One analysis run. Not thread-safe: one owner drives it from one serial executor.
class Analizzatore {
 public:
  virtual ~Analizzatore() = default;
  // Phrases to bias the recognition towards; a recogniser may ignore them.
  virtual void impostaContesto(std::vector<std::string> stringheContestuali) = 0;
  // Decodes the whole finished input (none: an empty one) block by block, checking
  // the current task's cancellation between blocks (fondamenta::Annullato), and
  // gives the module's results in order. Blocking: run it off the main thread.
  virtual std::vector<RisultatoRiconoscimento> analizza(std::optional<BufferAudio> ingresso) = 0;
};

class Riconoscitore {
 public:
  virtual ~Riconoscitore() = default;
  // BCP-47 identifiers of the languages with a model for the module kind, in the
  // system's order.
  virtual std::vector<std::string> lingueInstallate(ModuloRiconoscimento::Tipo tipo) const = 0;
  // The format the module wants its audio in; none when it has no usable one.
  virtual std::optional<FormatoAudio> formatoMigliore(const ModuloRiconoscimento& modulo) const = 0;
  // Loads (or reuses: models stay loaded for the life of the recogniser) the
  // module's model. ErroreRiconoscitore when it has none or cannot use it.
  virtual std::unique_ptr<Analizzatore> creaAnalizzatore(const ModuloRiconoscimento& modulo) = 0;
};

// The system's recogniser (PocketSphinx with Debian's models), one per process.
std::shared_ptr<Riconoscitore> riconoscitoreDiSistema();

}  // namespace piattaforma
