/*
 * Sorts the receiving application into a kind of prompt destination through fixed sets of
 * identifiers. perApp turns the application key into a lookup key, then tries the sets in turn,
 * terminals first, and the first match decides. The window title is consulted just for browsers,
 * where the application alone doesn't tell which assistant is open. appDiCodice reuses that result
 * and adds a few editors. Whatever matches nothing, an absent key included, stays universale.
 */
#include "Cervello/Contesto/TestoRicco.hpp"
#include "Nucleo/Prompt/DestinazionePrompt.hpp"

#include <algorithm>
#include <cctype>

namespace nucleo {

namespace {

using Insieme = std::unordered_set<std::string>;

std::string minuscolo(std::string s) {
  // The cast to unsigned char matters: std::tolower is undefined for the negative values that
  // bytes of non-ASCII text can take in a plain char.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Executable names are compared in lower case without ".exe"; bundle identifiers as they are.
std::string chiave(const std::string& app) {
  auto basso = minuscolo(app);
  // "Code.exe" becomes "code", while "com.microsoft.VSCode" comes back untouched, capitals
  // included. "Cursor" without the suffix also keeps its capital and so misses "cursor". The size
  // test keeps the subtraction from wrapping on short names; ".exe" alone gives an empty key,
  // which perApp rejects.
  if (basso.size() >= 4 && basso.compare(basso.size() - 4, 4, ".exe") == 0) return basso.substr(0, basso.size() - 4);
  return app;
}

const Insieme& claude() {
  static const Insieme s{"com.anthropic.claudefordesktop", "claude"};
  return s;
}
const Insieme& chatgpt() {
  static const Insieme s{"com.openai.chat", "chatgpt"};
  return s;
}
// Bundle identifiers and executable names share one set. A new executable entry must be lower case
// and without ".exe", or no key from chiave will match it.
const Insieme& agenti() {
  static const Insieme s{"com.microsoft.VSCode",
                         "com.microsoft.VSCodeInsiders",
                         "com.vscodium",
                         "com.todesktop.230313mzl4w4u92",
                         "com.exafunction.windsurf",
                         "dev.zed.Zed",
                         "com.apple.dt.Xcode",
                         "com.jetbrains.intellij",
                         "com.google.android.studio",
                         "com.openai.codex",
                         "code",
                         "code - insiders",
                         "vscodium",
                         "cursor",
                         "windsurf",
                         "zed",
                         "codex",
                         "idea64",
                         "pycharm64",
                         "webstorm64",
                         "goland64",
                         "rider64",
                         "clion64",
                         "phpstorm64",
                         "rubymine64",
                         "datagrip64",
                         "rustrover64",
                         "studio64"};
  return s;
}
// These count as code applications in appDiCodice, yet perApp doesn't consult them, so a prompt
// sent there is still universale.
const Insieme& editoriExtra() {
  static const Insieme s{"com.sublimetext.4", "com.sublimetext.3", "sublime_text"};
  return s;
}

}  // namespace

const Insieme& DestinazionePrompt::browser() {
  // The browsers of the rich-text rules: one list.
  static const Insieme s = [] {
    Insieme i;
    for (auto app : cervello::TestoRicco::browser()) i.emplace(app);
    return i;
  }();
  return s;
}

const Insieme& DestinazionePrompt::terminali() {
  static const Insieme s{"com.apple.Terminal",
                         "com.googlecode.iterm2",
                         "com.mitchellh.ghostty",
                         "dev.warp.Warp-Stable",
                         "net.kovidgoyal.kitty",
                         "org.alacritty",
                         "co.zeit.hyper",
                         "com.github.wez.wezterm",
                         "windowsterminal",
                         "cmd",
                         "powershell",
                         "pwsh",
                         "conhost",
                         "openconsole",
                         "wezterm-gui",
                         "alacritty",
                         "mintty",
                         "putty",
                         "warp",
                         "hyper"};
  return s;
}

DestinazionePrompt DestinazionePrompt::perApp(const std::optional<std::string>& app,
                                              const std::optional<std::string>& titolo) {
  using T = Tipo;
  if (!app) return {};
  auto k = chiave(*app);
  if (k.empty()) return {};
  if (terminali().count(k)) return {T::agente, true};
  if (claude().count(k)) return {T::claude, false};
  if (chatgpt().count(k)) return {T::chatgpt, false};
  // rfind with position 0 is a prefix test: "com.jetbrains.pycharm" is accepted without being
  // listed.
  if (agenti().count(k) || k.rfind("com.jetbrains.", 0) == 0) return {T::agente, false};
  if (browser().count(k)) {
    // The order of the tests settles titles that name several assistants: "ChatGPT and Claude
    // compared" gives claude. A missing title becomes an empty string, matches nothing and ends as
    // universale.
    auto t = minuscolo(titolo.value_or(""));
    if (t.find("claude") != std::string::npos) return {T::claude, false};
    if (t.find("chatgpt") != std::string::npos) return {T::chatgpt, false};
    if (t.find("gemini") != std::string::npos || t.find("ai studio") != std::string::npos) return {T::gemini, false};
  }
  return {};
}

bool DestinazionePrompt::appDiCodice(const std::optional<std::string>& app) {
  if (!app || app->empty()) return false;
  // Passing no title loses nothing here: the browser branch, the one place that reads it, doesn't
  // yield agente.
  if (perApp(app, std::nullopt).tipo == Tipo::agente) return true;
  return editoriExtra().count(chiave(*app)) > 0;
}

std::string_view nome(DestinazionePrompt::Tipo t) {
  switch (t) {
    case DestinazionePrompt::Tipo::agente: return "agente";
    case DestinazionePrompt::Tipo::claude: return "claude";
    case DestinazionePrompt::Tipo::chatgpt: return "chatgpt";
    case DestinazionePrompt::Tipo::gemini: return "gemini";
    case DestinazionePrompt::Tipo::universale: return "universale";
  }
  // Reached just for a value outside the enumeration.
  return "universale";
}

}  // namespace nucleo
