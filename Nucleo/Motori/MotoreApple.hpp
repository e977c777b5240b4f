#pragma once
// The engine over the system's on-device recogniser, for one language and one kind
// of recogniser module. It has no streaming of its own: a dictation's session is
// the default whole-buffer one, which hands it the whole clip at the end. It never
// installs models; it checks that its language has one and says so when not.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Fondamenta/Errore.hpp"
#include "Nucleo/Motori/MotoreTrascrizione.hpp"
#include "Piattaforma/Riconoscitore/Riconoscitore.hpp"

namespace fondamenta {
class Seriale;
}

namespace nucleo {

class ErroreApple : public fondamenta::Errore {
 public:
  enum class Caso { assetMancante, formatoAudio };
  // `lingua` and `installate` are BCP-47 identifiers.
  static ErroreApple assetMancante(std::string lingua, std::vector<std::string> installate);
  static ErroreApple formatoAudio();

  Caso caso() const { return caso_; }
  const std::string& lingua() const { return lingua_; }
  const std::vector<std::string>& installate() const { return installate_; }

 private:
  ErroreApple(Caso caso, std::string descrizione) : Errore(std::move(descrizione)), caso_(caso) {}
  Caso caso_;
  std::string lingua_;
  std::vector<std::string> installate_;
};

// An actor: its work runs on a serial queue of its own, off the main thread, since
// decoding is long and blocking. Build it with std::make_shared.
class MotoreApple : public MotoreTrascrizione {
 public:
  enum class Variante { transcriber, dictation };
  // "transcriber", "dictation".
  static std::string_view nomeVariante(Variante v);
  // Exactly the two raw values above.
  static std::optional<Variante> varianteDa(std::string_view nome);

  // Most contextual strings handed to the recogniser in one transcription.
  static constexpr std::size_t tettoContestuali = 100;

  // `locale` as "it_IT"; without a name, "apple-" + the variant's raw value.
  MotoreApple(Variante variante, std::string locale, std::optional<std::string> nome = std::nullopt,
              std::shared_ptr<piattaforma::Riconoscitore> riconoscitore = piattaforma::riconoscitoreDiSistema());
  ~MotoreApple() override;

  Variante variante() const { return variante_; }
  const std::string& locale() const { return locale_; }

  std::string nome() const override { return nome_; }
  // Checks that the language has a model, then a one-second warm-up run that loads
  // it for the rest of the process.
  fondamenta::Compito<void> prepara() override;
  fondamenta::Compito<Trascrizione> trascrivi(std::vector<float> campioni,
                                              std::vector<cervello::VoceGlossario> glossario) override;

  // The glossary's terms for the dictation module: those in prompts first, each
  // term once whatever its case (as first written), at most `tettoContestuali`.
  static std::vector<std::string> stringheContestuali(const std::vector<cervello::VoceGlossario>& glossario);
  // The clip in the recogniser's format; none for an empty clip. ErroreApple
  // formatoAudio when it cannot be converted.
  static std::optional<piattaforma::BufferAudio> bufferPCM(const std::vector<float>& campioni,
                                                           const piattaforma::FormatoAudio& formato);

 private:
  // One analysis run on the queue; the trimmed final texts joined by one space.
  std::string analizza(const std::vector<float>& campioni, const piattaforma::ModuloRiconoscimento& modulo,
                       std::optional<std::vector<std::string>> contesto);
  piattaforma::ModuloRiconoscimento modulo() const;

  Variante variante_;
  std::string locale_;
  std::string nome_;
  std::shared_ptr<piattaforma::Riconoscitore> riconoscitore_;
  std::unique_ptr<fondamenta::Seriale> coda_;
};

}  // namespace nucleo
