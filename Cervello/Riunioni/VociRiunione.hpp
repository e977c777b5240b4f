#pragma once
// The voices of a meeting: speaker turns and prints from speaker recognition,
// vector similarity, the split of a segment at speaker turns, and the
// assignment of recognised voices to a meeting's transcript. Pure functions.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Cervello/Riunioni/ImprontaVoce.hpp"
#include "Cervello/Riunioni/Riunione.hpp"

namespace cervello {

// One turn of one speaker; `voce` is the recogniser's speaker number within the channel.
struct TurnoVoce {
  double da = 0;
  double a = 0;
  long long voce = 0;
  bool operator==(const TurnoVoce&) const = default;
};

struct VociCanale {
  std::vector<TurnoVoce> turni;
  std::map<long long, std::vector<float>> impronte;       // by speaker number
  std::map<long long, std::vector<float>> impronteTurni;  // by position in `turni`
  bool operator==(const VociCanale&) const = default;
};

// (a × w + b) / (w + 1) element by element over the shorter length, in single precision.
std::vector<float> mediaPesata(const std::vector<float>& a, const std::vector<float>& b, float w);

namespace VociRiunione {

inline constexpr double durataMinima = 3.0;
inline constexpr double quotaPrevalente = 0.95;
inline constexpr double distanzaTurni = 30.0;
inline constexpr double durataParolaMinima = 0.01;
inline constexpr double trattoCorto = 0.6;

// Accumulated in double; 0 for empty, mismatched or zero vectors.
double coseno(const std::vector<float>& a, const std::vector<float>& b);
// Unit length, or empty when the vector has no direction.
std::vector<float> normalizza(const std::vector<float>& v);

long long voceDi(const std::vector<TurnoVoce>& turni, double da, double a);
std::vector<std::string> paroleDelTesto(std::string_view testo);
// The segment cut where the speaker changes (by its word times), each part with its voice number.
std::vector<std::pair<SegmentoRiunione, long long>> dividi(const SegmentoRiunione& s, const std::vector<TurnoVoce>& turni);

struct Mia {
  std::vector<TurnoVoce> turni;
  std::optional<long long> voce;
};
Mia trovaMia(std::vector<TurnoVoce> turni, const std::map<long long, std::vector<float>>& impronte,
             const std::map<long long, std::vector<float>>& impronteTurni, const std::optional<ImprontaVoce>& impronta,
             const ImprontaVoce::Soglie& soglie);

struct NomeEreditato {
  std::string nome;
  int voce = 0;
  double secondi = 0;
  bool operator==(const NomeEreditato&) const = default;
};
std::optional<NomeEreditato> nomeEreditato(const std::vector<int>& indici, const std::vector<SegmentoRiunione>& segmenti,
                                           const std::vector<std::optional<int>>& vecchie,
                                           const std::vector<VoceRiunione>& vecchieVoci);

Riunione attribuisci(Riunione riunione, const std::map<Canale, VociCanale>& voci,
                     const std::optional<ImprontaVoce>& impronta, const ImprontaVoce::Soglie& soglie);
bool dalVivoMigliori(const Riunione& vecchia, const Riunione& nuova);
bool microfonoSospetto(const Riunione& vecchia, const Riunione& nuova);
Riunione applica(const Riunione& riunione, const std::map<Canale, VociCanale>& voci,
                 const std::optional<ImprontaVoce>& impronta, const std::optional<ImprontaVoce::Soglie>& soglie,
                 bool prudente = false);

}  // namespace VociRiunione
}  // namespace cervello
