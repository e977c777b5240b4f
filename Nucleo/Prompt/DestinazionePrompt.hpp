#pragma once
// Where a written prompt goes, judged from the receiving application.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace nucleo {

struct DestinazionePrompt {
  enum class Tipo { agente, claude, chatgpt, gemini, universale };
  Tipo tipo = Tipo::universale;
  bool terminale = false;  // only with agente
  bool operator==(const DestinazionePrompt&) const = default;

  // From the app key (bundle identifier, or executable name ending in ".exe") and the window title.
  static DestinazionePrompt perApp(const std::optional<std::string>& app, const std::optional<std::string>& titolo);
  // Any agente destination, terminals included, or one of the extra code editors.
  static bool appDiCodice(const std::optional<std::string>& app);
  static const std::unordered_set<std::string>& terminali();
  // Web browsers, whose window title tells the page.
  static const std::unordered_set<std::string>& browser();
};

std::string_view nome(DestinazionePrompt::Tipo);

}  // namespace nucleo
