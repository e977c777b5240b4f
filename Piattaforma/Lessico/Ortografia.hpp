#pragma once
// The system spell checker: Hunspell with the Italian and the English
// dictionaries. A word is known when either language knows it, Italian asked
// first. The dictionaries are opened on the first question; a missing one is
// logged once and that language knows no word.
// Not safe for concurrent calls (Hunspell keeps state per call): the caller
// serialises them.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace piattaforma {

class Ortografia {
 public:
  enum class Lingua { it, en };

  // `cartella` holds "it_IT.aff/.dic" and "en_US.aff/.dic".
  explicit Ortografia(std::filesystem::path cartella = cartellaDiSistema());
  ~Ortografia();
  Ortografia(const Ortografia&) = delete;
  Ortografia& operator=(const Ortografia&) = delete;

  static std::filesystem::path cartellaDiSistema();

  // The first language that knows the word, Italian before English.
  std::optional<Lingua> lingua(const std::string& parola);
  bool controlla(const std::string& parola) { return lingua(parola).has_value(); }

 private:
  struct Dizionari;
  void apri();

  std::filesystem::path cartella_;
  std::once_flag aperti_;
  std::unique_ptr<Dizionari> dizionari_;
};

}  // namespace piattaforma
