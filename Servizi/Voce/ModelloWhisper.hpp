#pragma once
// The Whisper graph (audio in, token ids out) on ONNX Runtime, with its token
// table. Loaded once per start of the service; transcriptions may run at once
// from several threads.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Fondamenta/Processori.hpp"
#include "Piattaforma/Onnx/RuntimeOnnx.hpp"
#include "Servizi/Voce/TestoModello.hpp"

namespace servizi::voce {

using piattaforma::onnx::ErroreInutilizzabile;
using piattaforma::onnx::Ingresso;
using piattaforma::onnx::RuntimeOnnx;
using piattaforma::onnx::TipoElemento;
using piattaforma::onnx::UscitaInt32;

// How the graph is run: the user is waiting at the keyboard for each call.
struct ImpostazioniModello {
  int fili = 4;                // intra-op threads of one call, at most
  bool filiDalCarico = false;  // fewer when the machine has fewer free cores
  int fasci = 1;               // beam width of the decoder
  bool attesaAttiva = false;   // idle threads spin instead of sleeping
};

// One line for the log.
std::string descrizione(const ImpostazioniModello& i);

// Threads for one call: the free cores (processors less the one-minute load),
// rounded down to a power of two so that few sessions are ever opened, at least
// one and at most `massimo`.
int filiPerCarico(int massimo, int processori, double carico);
// The processors this thread may run on (fewer than the machine's under taskset
// or a cpuset); at least one. The app counts its spans in flight the same way.
using fondamenta::processoriConcessi;
// The same from /proc/loadavg and processoriConcessi().
int filiPerCaricoAttuale(int massimo);

// The decoder's longest output, in tokens (its own start tokens included).
inline constexpr std::int32_t lunghezzaMassimaTesto = 448;
// The most tokens speech of that many samples (16 kHz) is decoded to at first: the
// decoder's start tokens, then far more than the fastest speech gives a second
// (about 5 tokens), and a margin for the shortest clips.
inline constexpr std::int32_t tokenIniziali = 4;
inline constexpr double tokenAlSecondo = 12;
inline constexpr std::int32_t tokenDiMargine = 32;
std::int32_t tokenPerCampioni(std::size_t campioni);
// A text's last word ending in one unit written again and again, by the rule the
// app's hallucination filter collapses it with ("1.0.0.0.…"); `sola` when nothing
// comes before it but less than one unit ("1" there): the text is the runaway alone.
struct RipetizioneInCorso {
  std::string unita;
  std::size_t ripetizioni = 0;
  bool sola = false;
};
std::optional<RipetizioneInCorso> ripetizioneInCorso(std::string_view testo);

class ModelloWhisper {
 public:
  // Throws ErroreInutilizzabile when the model or the token table cannot serve.
  ModelloWhisper(const RuntimeOnnx& runtime, const std::string& modello, const std::string& vocabolario,
                 ImpostazioniModello impostazioni);

  // Text of at most 30 s of audio (no cutting here; see Tagli), with the search's
  // score when the graph gives it (a model cut before it did not). A decode that
  // turns into one unit repeated stops early (see tokenPerCampioni); one that was
  // nothing but that run gives no text, and a note.
  TestoModello trascriviPezzo(std::span<const float> campioni) const;
  // Text of audio of any length: cut into pieces under 30 s, silent pieces skipped.
  TestoModello trascrivi(std::span<const float> campioni) const;

  // Token ids → text; ids from the first special one on are dropped.
  std::string decodifica(std::span<const std::int32_t> id) const;

  const std::vector<std::string>& lingue() const { return lingue_; }
  const std::string& nome() const { return nome_; }
  const ImpostazioniModello& impostazioni() const { return impostazioni_; }

 private:
  struct Decodifica {
    TestoModello testo;
    bool finoAlLimite = false;  // the chosen text fills all `lunghezzaMassima` places
  };
  Decodifica decodificaFino(std::span<const float> campioni, std::int32_t lunghezzaMassima) const;
  // The session with `fili` threads, opened on first use (the model is loaded again).
  const RuntimeOnnx::Sessione& sessione(int fili) const;

  const RuntimeOnnx& runtime_;
  std::string modello_;
  ImpostazioniModello impostazioni_;
  mutable std::mutex mutex_;
  mutable std::map<int, std::unique_ptr<RuntimeOnnx::Sessione>> sessioni_;
  std::vector<std::string> token_;
  std::vector<std::string> lingue_;
  std::string nome_;
  bool conPunteggio_ = false;  // the graph has the search's score as an output
};

}  // namespace servizi::voce
