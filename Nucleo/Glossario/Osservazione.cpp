#include "Nucleo/Glossario/Osservazione.hpp"

#include <algorithm>

#include "Cervello/Glossario/Apprendimento.hpp"
#include "Cervello/Glossario/Testo.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Nucleo/Prompt/DestinazionePrompt.hpp"

namespace nucleo::Osservazione {

namespace {

// The share of the pasted words that must be found to locate it.
constexpr double kSogliaTrova = 0.8;

std::string unisci(const std::vector<std::string_view>& c, std::size_t da, std::size_t a) {
  std::string s;
  for (auto i = da; i < a; ++i) s += c[i];
  return s;
}

}  // namespace

const std::unordered_set<std::string>& escluse() {
  static const std::unordered_set<std::string> s = [] {
    auto insieme = DestinazionePrompt::terminali();
    for (const char* app : {"com.1password.1password", "com.agilebits.onepassword7", "com.bitwarden.desktop",
                            "com.apple.keychainaccess", "com.apple.Passwords", "com.morvalesolutions.velanto",
                            "1password", "bitwarden", "keepass", "keepassxc", "velanto"})
      insieme.insert(app);
    return insieme;
  }();
  return s;
}

bool daOsservare(std::string_view testo, const std::optional<std::string>& bundleID,
                 const std::unordered_set<std::string>& escluse, const Regolazioni& r) {
  if (bundleID && escluse.count(*bundleID)) return false;
  if (fondamenta::testo::contaCaratteri(testo) > static_cast<std::size_t>(std::max(r.caratteriMassimi, 0)))
    return false;
  return static_cast<long>(cervello::Testo::tokens(testo).size()) >= r.paroleMinime;
}

std::optional<Regione> regione(std::string_view incollato, std::string_view campo, int contesto) {
  const auto dove = cervello::Apprendimento::trova(incollato, campo, kSogliaTrova);
  if (!dove) return std::nullopt;
  const auto c = cervello::Testo::caratteri(campo);
  const auto n = c.size();
  const auto k = static_cast<std::size_t>(std::max(contesto, 0));
  const auto inizio = std::min(dove->first, n), fine = std::min(std::max(dove->second, inizio), n);
  return Regione{unisci(c, inizio > k ? inizio - k : 0, inizio), unisci(c, inizio, fine),
                 unisci(c, fine, std::min(fine + k, n))};
}

double Regione::copertura(std::string_view campo) const {
  return cervello::Apprendimento::copertura(incollato, campo, prima, dopo);
}

}  // namespace nucleo::Osservazione
