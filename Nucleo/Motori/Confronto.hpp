#pragma once
// How far a recognised text is from a reference: both are normalised the way
// Italian dictation is written and spoken (case, apostrophes, dashes, accents,
// euro and percent signs, thousands separators, numbers in words), split into
// words, and the edit operations between them counted (word or character error
// rate). Pure functions, safe from any thread.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nucleo {

class Confronto {
 public:
  Confronto() = delete;

  struct Errori {
    std::int64_t modifiche = 0;
    std::int64_t riferimento = 0;
    double tasso() const;
    Errori operator+(const Errori& o) const { return {modifiche + o.modifiche, riferimento + o.riferimento}; }
    bool operator==(const Errori&) const = default;
  };

  static std::vector<std::string> parole(std::string_view testo);
  static std::string normalizza(std::string_view testo);
  static Errori erroriParole(std::string_view riferimento, std::string_view ipotesi);
  static Errori erroriCaratteri(std::string_view riferimento, std::string_view ipotesi);

  template <typename T>
  static std::int64_t distanza(const std::vector<T>& a, const std::vector<T>& b);

  static std::int64_t occorrenze(std::string_view frase, const std::vector<std::string>& lista);
  static std::int64_t occorrenze(const std::vector<std::string>& frase, const std::vector<std::string>& lista);

  static std::optional<std::int64_t> numero(std::string_view parola);
  static std::optional<std::int64_t> numeroInLettere(std::string_view parola);
  static std::vector<std::string> numeriInCifre(const std::vector<std::string>& parole);
};

template <typename T>
std::int64_t Confronto::distanza(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.empty()) return static_cast<std::int64_t>(b.size());
  if (b.empty()) return static_cast<std::int64_t>(a.size());
  const std::size_t m = b.size();
  std::vector<std::int64_t> prima(m + 1), riga(m + 1);
  for (std::size_t k = 0; k <= m; ++k) prima[k] = static_cast<std::int64_t>(k);
  std::int64_t j = 0;
  for (const auto& x : a) {
    riga[0] = ++j;
    for (std::size_t k = 0; k < m; ++k)
      riga[k + 1] = x == b[k] ? prima[k] : 1 + std::min({prima[k], prima[k + 1], riga[k]});
    std::swap(prima, riga);
  }
  return prima[m];
}

}  // namespace nucleo
