#include "Nucleo/Glossario/Osservazione.hpp"

#include "Nucleo/Prompt/DestinazionePrompt.hpp"

namespace nucleo::Osservazione {

const std::unordered_set<std::string>& appEscluse() {
  static const std::unordered_set<std::string> s = [] {
    auto insieme = DestinazionePrompt::terminali();
    for (const char* app : {"com.1password.1password", "com.agilebits.onepassword7", "com.bitwarden.desktop",
                            "com.apple.keychainaccess", "com.apple.Passwords", "1password", "bitwarden", "keepass",
                            "keepassxc", "com.morvalesolutions.velanto", "velanto"})
      insieme.insert(app);
    return insieme;
  }();
  return s;
}

}  // namespace nucleo::Osservazione
