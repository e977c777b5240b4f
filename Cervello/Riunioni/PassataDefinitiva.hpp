#pragma once
// What the final transcription pass decided for one span: the live segments
// replaced by the final ones, or kept, and why.
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace cervello::PassataDefinitiva {

enum class MotivoTenuto { saltato, senzaVoce, corretto, scarso, gonfio, oltreIlVivo };

std::string_view nome(MotivoTenuto m);
std::optional<MotivoTenuto> motivoDa(std::string_view nome);

struct Sostituito {
  std::vector<int> tolti;  // live segments now hidden, ascending
  int da = 0;              // the final segments appended: [da, a)
  int a = 0;
  bool operator==(const Sostituito&) const = default;
};

struct Tenuto {
  MotivoTenuto motivo = MotivoTenuto::saltato;
  bool operator==(const Tenuto&) const = default;
};

struct Esito {
  std::variant<Sostituito, Tenuto> valore;
  bool operator==(const Esito&) const = default;
};

inline constexpr int paroleScarse = 8;
inline constexpr int fattoreScarso = 2;
inline constexpr int fattoreGonfio = 3;
inline constexpr int aggiuntaGonfio = 20;
inline constexpr double margineContesto = 0.5;
inline constexpr std::size_t paroleContesto = 40;

}  // namespace cervello::PassataDefinitiva
