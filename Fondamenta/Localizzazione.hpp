#pragma once
// Localised texts of the core: the Italian text is both the key and what is shown
// when no translation is loaded.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace fondamenta {

class Localizzazione {
 public:
  // The process-wide catalogue tr() reads.
  static Localizzazione& condivisa();

  // Loads the translations for `lingua` from a JSON file shaped
  // {"en": {"Testo italiano": "Italian text", …}, …}. A missing file or language
  // leaves the identity; a malformed file throws fondamenta::Errore and keeps the
  // previous catalogue.
  void carica(const std::filesystem::path& file, std::string_view lingua);
  void imposta(std::map<std::string, std::string, std::less<>> traduzioni);
  void azzera();

  std::string traduci(std::string_view italiano) const;

  // "en" from LANGUAGE / LC_ALL / LC_MESSAGES / LANG ("en_US.UTF-8"); "it" when unset or "C".
  static std::string linguaDiSistema();

 private:
  using Catalogo = std::map<std::string, std::string, std::less<>>;
  mutable std::mutex m_;
  std::shared_ptr<const Catalogo> catalogo_;
};

inline std::string tr(std::string_view italiano) { return Localizzazione::condivisa().traduci(italiano); }

}  // namespace fondamenta
