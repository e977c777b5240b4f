/*
 * Sorts a target application into one of six categories. An exact match of its identifier against
 * fixed sets decides first; for a browser the window title is searched instead, and whatever
 * remains is `altro`. The sets are built on first use and never change afterwards. Both the order
 * of the sets and the order of the title rows settle overlaps, so moving one can change results.
 */
#include "Cervello/Contesto/AdattaAlContesto.hpp"
#include "Nucleo/Storico/CategoriaApp.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <unordered_set>
#include <vector>

#include "Cervello/Contesto/TestoRicco.hpp"
#include "Nucleo/Prompt/DestinazionePrompt.hpp"

namespace nucleo {

namespace {

using Insieme = std::unordered_set<std::string>;

// Holds reverse-domain identifiers next to short lower-case names. The lookup is exact and
// case-sensitive, so "Code" would not match "code".
const Insieme& appPrompt() {
  static const Insieme s{"com.microsoft.VSCode",
                         "com.todesktop.230313mzl4w4u92",
                         "com.exafunction.windsurf",
                         "dev.zed.Zed",
                         "com.apple.dt.Xcode",
                         "com.jetbrains.intellij",
                         "com.anthropic.claudefordesktop",
                         "com.openai.chat",
                         "com.apple.Terminal",
                         "com.googlecode.iterm2",
                         "com.mitchellh.ghostty",
                         "dev.warp.Warp-Stable",
                         "code",
                         "cursor",
                         "windsurf",
                         "claude",
                         "chatgpt",
                         "windowsterminal"};
  return s;
}
const Insieme& appLavoro() {
  static const Insieme s{
      "com.tinyspeck.slackmacgap", "com.microsoft.teams2", "com.hnc.Discord", "slack", "ms-teams", "discord"};
  return s;
}
const Insieme& appMessaggi() {
  // The chat applications of the cursor adaptation: one list.
  static const Insieme s = [] {
    Insieme i;
    // The entries are copied into strings here, so that this set can be searched with the same key
    // type as the others.
    for (auto app : cervello::AdattaAlContesto::appMessaggi()) i.emplace(app);
    return i;
  }();
  return s;
}
const Insieme& appEmail() {
  static const Insieme s{"com.apple.mail",
                         "com.microsoft.Outlook",
                         "com.readdle.smartemail-Mac",
                         "com.superhuman.electron",
                         "outlook",
                         "olk"};
  return s;
}
const Insieme& appDocumenti() {
  static const Insieme s{"com.microsoft.Word",
                         "com.apple.iWork.Pages",
                         "com.apple.Notes",
                         "notion.id",
                         "md.obsidian",
                         "com.apple.TextEdit",
                         "com.microsoft.Excel",
                         "com.apple.iWork.Numbers",
                         "com.apple.iWork.Keynote",
                         "com.microsoft.Powerpoint",
                         "net.shinyfrog.bear",
                         "winword",
                         "excel",
                         "powerpnt",
                         "notepad"};
  return s;
}

// A title containing any one of `parole` gets `categoria`.
struct Riga {
  std::vector<const char*> parole;
  CategoriaApp categoria;
};

}  // namespace

// `categoriaDa` compares raw values with these strings, so changing one makes it reject the old
// spelling.
std::string_view nome(CategoriaApp c) {
  switch (c) {
    case CategoriaApp::prompt: return "prompt";
    case CategoriaApp::messaggi: return "messaggi";
    case CategoriaApp::lavoro: return "lavoro";
    case CategoriaApp::email: return "email";
    case CategoriaApp::documenti: return "documenti";
    case CategoriaApp::altro: return "altro";
  }
  // Reached only by a value outside the enumerators. The switch has no default, which lets
  // compilers warn about a category left out.
  return "altro";
}

CategoriaApp classifica(const std::optional<std::string>& bundleID, const std::optional<std::string>& titolo) {
  if (!bundleID || bundleID->empty()) return CategoriaApp::altro;
  const auto& b = *bundleID;
  // The first set that holds the identifier wins. The chat list comes from elsewhere, so an
  // application in both it and the work list counts as `lavoro`.
  if (appPrompt().count(b)) return CategoriaApp::prompt;
  if (appLavoro().count(b)) return CategoriaApp::lavoro;
  if (appMessaggi().count(b)) return CategoriaApp::messaggi;
  if (appEmail().count(b)) return CategoriaApp::email;
  if (appDocumenti().count(b)) return CategoriaApp::documenti;
  // For an application that is not a browser the title is never looked at.
  if (!DestinazionePrompt::browser().count(b)) return CategoriaApp::altro;
  // A browser: its window title tells the page, a mail window first.
  if (cervello::TestoRicco::finestraPosta(titolo)) return CategoriaApp::email;
  // A missing title becomes an empty string, which contains none of the words and ends as `altro`.
  std::string basso = titolo.value_or("");
  // Works byte by byte; the unsigned char matters because `tolower` is undefined for negative
  // values other than EOF.
  std::transform(basso.begin(), basso.end(), basso.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The words must be lower case, as the title has been lowered. They match anywhere in it and the
  // first row wins: "ChatGPT tips - Slack" is `prompt`, not `lavoro`.
  static const std::array<Riga, 5> righe{{
      {{"gmail", "outlook"}, CategoriaApp::email},
      {{"claude", "chatgpt", "gemini", "perplexity", "lovable", "v0"}, CategoriaApp::prompt},
      {{"whatsapp", "telegram", "messenger"}, CategoriaApp::messaggi},
      {{"slack", "teams", "discord"}, CategoriaApp::lavoro},
      {{"google docs", "documenti google", "notion", "docs.google"}, CategoriaApp::documenti},
  }};
  for (const auto& r : righe)
    for (const char* p : r.parole)
      if (basso.find(p) != std::string::npos) return r.categoria;
  return CategoriaApp::altro;
}

}  // namespace nucleo
