#pragma once
// Cuts the 16 kHz audio of one meeting channel into speech segments: windows
// louder than a threshold drawn from the recent noise floor are voice; a segment
// opens at the first voiced window (with a margin before it) and closes in the
// middle of a long enough pause, or at the quietest moment of its last three
// seconds when it grows too long. A plain value; the caller feeds it samples.
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cervello {

class TagliaTratti {
 public:
  struct Parametri {
    int campioniFinestra = 1600;
    double pausa = 0.6;
    double minimo = 4.0;
    double pausaLunga = 2.0;
    double massimo = 25.0;
    double margine = 0.3;
    double voceMinima = 0.3;
    float sogliaMinima = 0.005f;
    float sogliaMassima = 0.02f;
    float fattoreRumore = 2.5f;
    int finestreRumore = 300;
    double percentileRumore = 0.2;
    bool livelloConCiclo = false;

    static Parametri standard();
    static Parametri dalVivo();
    static Parametri ridotti();
    static Parametri definitivi();
    // `massimo` clamped to 8...25 s (not a number: 8), `minimo` at most a quarter of it.
    Parametri conMassimo(double secondi) const;
    bool operator==(const Parametri&) const = default;
  };

  struct Tratto {
    std::int64_t inizio = 0;  // first sample
    std::int64_t fine = 0;    // end sample, exclusive
    bool conVoce = false;
    double voce = 0;  // seconds of voiced windows
    bool operator==(const Tratto&) const = default;
  };

  // The savable form: levels as 32-bit float bit patterns.
  struct Stato {
    std::int64_t inizio = 0;
    std::vector<std::uint32_t> livelli;
    std::vector<bool> voce;
    std::optional<std::int64_t> primaVoce;
    std::optional<std::int64_t> silenzioDa;
    std::vector<std::uint32_t> recenti;

    std::string json() const;
    // Throws StatoNonValido for anything but the saved shape.
    static Stato daJSON(std::string_view testo);
    bool operator==(const Stato&) const = default;
  };

  class StatoNonValido : public std::runtime_error {
   public:
    StatoNonValido() : std::runtime_error("stato del tagliatore non valido") {}
  };

  explicit TagliaTratti(Parametri parametri, std::int64_t inizioCampioni = 0);
  // Throws StatoNonValido.
  TagliaTratti(const Stato& stato, Parametri parametri);

  // The segments closed by these samples, in order.
  std::vector<Tratto> aggiungi(std::span<const float> campioni);
  // End of input: the open segment, the partial window included; back to idle.
  std::optional<Tratto> chiudi();
  bool voceSufficiente() const;
  std::int64_t inizioCampioni() const { return inizio_ * parametri_.campioniFinestra; }
  Stato stato() const;
  const Parametri& parametri() const { return parametri_; }

  // Windows of a duration: the nearest integer, halves away from zero, at least 1.
  static std::int64_t finestre(double secondi, int campioniFinestra);
  // The threshold for the current noise history.
  float soglia() const;

  bool operator==(const TagliaTratti&) const = default;

 private:
  std::int64_t W(double secondi) const { return finestre(secondi, parametri_.campioniFinestra); }
  bool abbastanzaVoce(std::size_t n) const;
  double secondiDiVoce(std::size_t n) const;
  void registraLivello(float livello, bool nuovo);
  std::int64_t taglioAlMassimo() const;
  void chiudiA(std::int64_t c);
  float livello(const float* finestra) const;

  Parametri parametri_;
  std::int64_t inizio_ = 0;
  std::vector<float> livelli_;
  std::vector<bool> voce_;
  std::optional<std::int64_t> primaVoce_;
  std::optional<std::int64_t> silenzioDa_;
  std::vector<float> recenti_;
  std::vector<float> resto_;
  std::vector<Tratto> chiusi_;
};

}  // namespace cervello
