#pragma once
// Tells speakers apart on the microphone while a meeting records: each segment's
// embedding goes to the user (through the voice print), to a known voice, or,
// once confirmed, to a new one. A plain value; the same decision regroups a
// finished channel offline.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Cervello/Riunioni/ImprontaVoce.hpp"
#include "Cervello/Riunioni/VociRiunione.hpp"

namespace cervello {

class VociDalVivo {
 public:
  struct Regole {
    double durataMinima = 1.0;
    double durataVoceNuova = 2.0;
    double sogliaStessa = 0.3;
    double sogliaAltro = 0.3;
    double sogliaAltroCorto = 0.2;
    double sogliaMia = 0.5;
    std::optional<double> sogliaAltroTorna;
    static Regole perModello(std::string_view modello);
    bool operator==(const Regole&) const = default;
  };

  struct TrattoCorto {
    long long id = 0;
    std::vector<float> vettore;
    bool operator==(const TrattoCorto&) const = default;
  };

  struct TrattoScritto {
    double da = 0;
    double a = 0;
    std::optional<std::vector<float>> vettore;
    bool operator==(const TrattoScritto&) const = default;
  };

  // The savable form: every float as its 32-bit bit pattern.
  struct Stato {
    struct Corto {
      long long id = 0;
      std::vector<std::uint32_t> vettore;
      bool operator==(const Corto&) const = default;
    };
    std::vector<std::vector<std::uint32_t>> somme;
    long long ultima = 0;
    std::optional<std::vector<std::uint32_t>> candidato;
    std::vector<Corto> corti;
    std::string json() const;
    // Throws StatoNonValido for anything but the saved shape.
    static Stato daJSON(std::string_view testo);
    bool operator==(const Stato&) const = default;
  };

  class StatoNonValido : public std::runtime_error {
   public:
    StatoNonValido() : std::runtime_error("stato delle voci dal vivo non valido") {}
  };

  VociDalVivo();
  explicit VociDalVivo(Regole regole);
  // Throws StatoNonValido.
  VociDalVivo(const Stato& stato, Regole regole);

  // The voice of a segment; `rivisti()` then lists the ids to relabel with it.
  long long assegna(const std::optional<std::vector<float>>& embedding, const std::optional<ImprontaVoce>& impronta,
                    long long id, double durata);
  static std::optional<VociCanale> raggruppa(const std::vector<TrattoScritto>& tratti,
                                             const std::optional<ImprontaVoce>& impronta, const Regole& regole);

  Stato stato() const;
  const std::vector<long long>& rivisti() const { return rivisti_; }
  const std::vector<std::vector<float>>& somme() const { return somme_; }
  long long ultima() const { return ultima_; }
  const std::optional<std::vector<float>>& candidato() const { return candidato_; }
  const std::vector<TrattoCorto>& corti() const { return corti_; }

  // Single-precision sum of squares; unchanged when not positive.
  static std::vector<float> normalizzato(const std::vector<float>& v);
  bool operator==(const VociDalVivo&) const = default;

 private:
  std::optional<long long> decidi(const std::vector<float>& v, const std::optional<ImprontaVoce>& impronta,
                                  long long id, double durata);
  std::optional<long long> regolaCandidato(const std::vector<float>& v);
  std::optional<long long> regolaCorti(const std::vector<float>& v, long long id, bool lungo, bool fondaSubito);
  long long fonda();
  void applicaDecisione(long long k, const std::vector<float>& v);

  std::vector<std::vector<float>> somme_{{}};
  long long ultima_ = 0;
  std::optional<std::vector<float>> candidato_;
  std::vector<TrattoCorto> corti_;
  std::vector<long long> rivisti_;
  Regole regole_;
};

}  // namespace cervello
