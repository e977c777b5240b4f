/*
 * Maps the window class and instance of a Linux application onto the identifiers used by the rest
 * of the program, and answers a few questions about the application behind a window. The constant
 * arrays hold the known names, the table ties them to identifiers, and an index built from the
 * table on first use serves the lookups. A name missing from the index falls back to a key made
 * from the name itself. Finding the program goes through the desktop entries instead, and the Qt
 * WebEngine test reads /proc and remembers its answers under a mutex.
 */
#include "Piattaforma/Applicazioni/Applicazioni.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "Fondamenta/FileFlussi.hpp"
#include "Piattaforma/Applicazioni/VociDesktop.hpp"

namespace piattaforma::Applicazioni {
namespace {

using K = std::string_view;

// Terminals without an identity of their own count as the system's terminal.
constexpr std::array kTerminali{K{"gnome-terminal"},
                                K{"gnome-terminal-server"},
                                K{"org.gnome.terminal"},
                                K{"org.gnome.console"},
                                K{"kgx"},
                                K{"org.gnome.ptyxis"},
                                K{"ptyxis"},
                                K{"konsole"},
                                K{"org.kde.konsole"},
                                K{"xfce4-terminal"},
                                K{"mate-terminal"},
                                K{"lxterminal"},
                                K{"qterminal"},
                                K{"terminator"},
                                K{"tilix"},
                                K{"com.gexperts.tilix"},
                                K{"guake"},
                                K{"tilda"},
                                K{"sakura"},
                                K{"terminology"},
                                K{"xterm"},
                                K{"uxterm"},
                                K{"urxvt"},
                                K{"rxvt"},
                                K{"st"},
                                K{"st-256color"},
                                K{"foot"},
                                K{"blackbox"},
                                K{"com.raggesilver.blackbox"},
                                K{"cool-retro-term"},
                                K{"deepin-terminal"},
                                K{"io.elementary.terminal"},
                                K{"contour"},
                                K{"rio"},
                                K{"tabby"},
                                K{"com.system76.cosmicterm"}};
// The keys in these arrays must be in lower case, because lookups lower the window's name and then
// compare exactly: "Kitty" is found through "kitty", but a key written "Kitty" would never match.
constexpr std::array kKitty{K{"kitty"}};
constexpr std::array kAlacritty{K{"alacritty"}, K{"org.alacritty.alacritty"}};
constexpr std::array kWezterm{K{"org.wezfurlong.wezterm"}, K{"wezterm"}, K{"wezterm-gui"}};
constexpr std::array kGhostty{K{"com.mitchellh.ghostty"}, K{"ghostty"}};
constexpr std::array kWarp{K{"dev.warp.warp"}, K{"warp"}, K{"warp-terminal"}};
constexpr std::array kHyper{K{"hyper"}};

constexpr std::array kCode{K{"code"}, K{"code-oss"}, K{"code - oss"}, K{"com.visualstudio.code"},
                           K{"visual-studio-code"}};
constexpr std::array kCodeInsiders{K{"code - insiders"}, K{"code-insiders"}};
constexpr std::array kCodium{K{"vscodium"}, K{"codium"}, K{"com.vscodium.codium"}};
constexpr std::array kCursor{K{"cursor"}};
constexpr std::array kWindsurf{K{"windsurf"}};
constexpr std::array kZed{K{"zed"}, K{"dev.zed.zed"}};
constexpr std::array kIdea{K{"jetbrains-idea"}, K{"jetbrains-idea-ce"}};
constexpr std::array kPycharm{K{"jetbrains-pycharm"}, K{"jetbrains-pycharm-ce"}};
constexpr std::array kWebstorm{K{"jetbrains-webstorm"}};
constexpr std::array kGoland{K{"jetbrains-goland"}};
constexpr std::array kClion{K{"jetbrains-clion"}};
constexpr std::array kRider{K{"jetbrains-rider"}};
constexpr std::array kPhpstorm{K{"jetbrains-phpstorm"}};
constexpr std::array kRustrover{K{"jetbrains-rustrover"}};
constexpr std::array kStudio{K{"jetbrains-studio"}, K{"android-studio"}};
constexpr std::array kSublime{K{"sublime_text"}, K{"sublime-text"}, K{"com.sublimetext.four"}};

// Plain text editors count as the system's text editor.
constexpr std::array kTestoSemplice{K{"gedit"},
                                    K{"org.gnome.gedit"},
                                    K{"gnome-text-editor"},
                                    K{"org.gnome.texteditor"},
                                    K{"kate"},
                                    K{"org.kde.kate"},
                                    K{"kwrite"},
                                    K{"org.kde.kwrite"},
                                    K{"mousepad"},
                                    K{"org.xfce.mousepad"},
                                    K{"pluma"},
                                    K{"xed"},
                                    K{"featherpad"},
                                    K{"leafpad"}};
constexpr std::array kWriter{K{"libreoffice-writer"}, K{"abiword"}};
constexpr std::array kCalc{K{"libreoffice-calc"}};
constexpr std::array kImpress{K{"libreoffice-impress"}};
constexpr std::array kObsidian{K{"obsidian"}, K{"md.obsidian"}};
constexpr std::array kNotion{K{"notion"}, K{"notion-app"}, K{"notion-app-enhanced"}};

// Chromium-based browsers without an identity of their own count as Chrome.
constexpr std::array kChrome{K{"google-chrome"}, K{"google-chrome-beta"}, K{"google-chrome-unstable"},
                             K{"chromium"},      K{"chromium-browser"},   K{"org.chromium.chromium"},
                             K{"vivaldi"},       K{"vivaldi-stable"},     K{"opera"}};
constexpr std::array kFirefox{K{"firefox"},   K{"firefox-esr"}, K{"org.mozilla.firefox"},
                              K{"librewolf"}, K{"waterfox"},    K{"floorp"}};
constexpr std::array kBrave{K{"brave-browser"}, K{"com.brave.browser"}};
constexpr std::array kEdge{K{"microsoft-edge"}, K{"microsoft-edge-beta"}, K{"microsoft-edge-dev"},
                           K{"com.microsoft.edge"}};
constexpr std::array kWebKit{K{"epiphany"}, K{"org.gnome.epiphany"}};

constexpr std::array kSlack{K{"slack"}, K{"com.slack.slack"}};
constexpr std::array kDiscord{K{"discord"}, K{"com.discordapp.discord"}, K{"vesktop"}, K{"dev.vencord.vesktop"}};
constexpr std::array kTelegram{K{"telegramdesktop"}, K{"telegram-desktop"}, K{"org.telegram.desktop"}, K{"telegram"}};
constexpr std::array kTeams{K{"teams-for-linux"}, K{"microsoft teams - preview"}};
constexpr std::array kWhatsApp{K{"whatsapp-for-linux"},
                               K{"com.github.eneshecan.whatsappforlinux"},
                               K{"zapzap"},
                               K{"com.rtosta.zapzap"},
                               K{"whatsie"},
                               K{"whatsapp"}};
constexpr std::array kMessenger{K{"caprine"}};
constexpr std::array kClaude{K{"claude"}};

// Mail programs count as the system's mail program.
constexpr std::array kPosta{K{"thunderbird"},    K{"thunderbird-esr"}, K{"org.mozilla.thunderbird"},
                            K{"betterbird"},     K{"evolution"},       K{"org.gnome.evolution"},
                            K{"geary"},          K{"org.gnome.geary"}, K{"kmail"},
                            K{"org.kde.kmail2"}, K{"mailspring"}};
constexpr std::array kOutlook{K{"prospect-mail"}};

constexpr std::array k1Password{K{"1password"}};
constexpr std::array kBitwarden{K{"bitwarden"}, K{"com.bitwarden.desktop"}};
// Velanto's windows are looked up like any others: the short key leads to the full identifier. The
// full identifier is not a key, yet a window that carries it as its class still gets it back,
// through the fallback for unknown names, as it is already in lower case.
constexpr std::array kChiaviVelanto{K{"velanto"}};

// Each row's span points at one of the arrays above, which have static storage, so rows can be
// copied freely without their keys going stale. Give a key to one row only: when two share it, the
// index keeps the earlier row and the later one is not reached through that key.
constexpr std::array kTabella{
    Riga{"com.apple.Terminal", true, kTerminali},
    Riga{"net.kovidgoyal.kitty", true, kKitty},
    Riga{"org.alacritty", true, kAlacritty},
    Riga{"com.github.wez.wezterm", true, kWezterm},
    Riga{"com.mitchellh.ghostty", true, kGhostty},
    Riga{"dev.warp.Warp-Stable", true, kWarp},
    Riga{"co.zeit.hyper", true, kHyper},
    Riga{"com.microsoft.VSCode", false, kCode},
    Riga{"com.microsoft.VSCodeInsiders", false, kCodeInsiders},
    Riga{"com.vscodium", false, kCodium},
    Riga{"com.todesktop.230313mzl4w4u92", false, kCursor},
    Riga{"com.exafunction.windsurf", false, kWindsurf},
    Riga{"dev.zed.Zed", false, kZed},
    Riga{"com.jetbrains.intellij", false, kIdea},
    Riga{"com.jetbrains.pycharm", false, kPycharm},
    Riga{"com.jetbrains.WebStorm", false, kWebstorm},
    Riga{"com.jetbrains.goland", false, kGoland},
    Riga{"com.jetbrains.CLion", false, kClion},
    Riga{"com.jetbrains.rider", false, kRider},
    Riga{"com.jetbrains.PhpStorm", false, kPhpstorm},
    Riga{"com.jetbrains.rustrover", false, kRustrover},
    Riga{"com.google.android.studio", false, kStudio},
    Riga{"com.sublimetext.4", false, kSublime},
    Riga{"com.apple.TextEdit", false, kTestoSemplice},
    Riga{"com.microsoft.Word", false, kWriter},
    Riga{"com.microsoft.Excel", false, kCalc},
    Riga{"com.microsoft.Powerpoint", false, kImpress},
    Riga{"md.obsidian", false, kObsidian},
    Riga{"notion.id", false, kNotion},
    Riga{"com.google.Chrome", false, kChrome},
    Riga{"org.mozilla.firefox", false, kFirefox},
    Riga{"com.brave.Browser", false, kBrave},
    Riga{"com.microsoft.edgemac", false, kEdge},
    Riga{"com.apple.Safari", false, kWebKit},
    Riga{"com.tinyspeck.slackmacgap", false, kSlack},
    Riga{"com.hnc.Discord", false, kDiscord},
    Riga{"org.telegram.desktop", false, kTelegram},
    Riga{"com.microsoft.teams2", false, kTeams},
    Riga{"net.whatsapp.WhatsApp", false, kWhatsApp},
    Riga{"com.facebook.archon", false, kMessenger},
    Riga{"com.anthropic.claudefordesktop", false, kClaude},
    Riga{"com.apple.mail", false, kPosta},
    Riga{"com.microsoft.Outlook", false, kOutlook},
    Riga{"com.1password.1password", false, k1Password},
    Riga{"com.bitwarden.desktop", false, kBitwarden},
    Riga{Applicazioni::kVelanto, false, kChiaviVelanto},
};

std::string minuscolo(std::string_view s) {
  std::string r(s);
  // The lambda takes an unsigned char because tolower is undefined for negative values, which
  // bytes of UTF-8 text can be where `char` is signed.
  std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return r;
}

// Holds views of the key literals and pointers to rows of the table, all of static storage, so
// nothing in it can dangle. The language makes the first construction safe against concurrent
// callers, and since the map is const afterwards, lookups need no lock.
const std::unordered_map<std::string_view, const Riga*>& indice() {
  static const auto m = [] {
    std::unordered_map<std::string_view, const Riga*> m;
    for (const auto& r : kTabella)
      for (auto k : r.chiavi) m.emplace(k, &r);
    return m;
  }();
  return m;
}

// Some identities end in ".desktop" themselves: the name as given first, then as a
// desktop file name.
const Riga* cerca(std::string_view nome) {
  // "org.telegram.desktop" shows why the whole name goes first: it is a key as it stands, while
  // cutting it would leave "org.telegram", which is not. "Firefox.desktop" misses at first, loses
  // its last 8 characters and is found as "firefox".
  auto k = minuscolo(nome);
  if (auto i = indice().find(k); i != indice().end()) return i->second;
  if (k.size() > 8 && k.ends_with(".desktop")) {
    k.resize(k.size() - 8);
    if (auto i = indice().find(k); i != indice().end()) return i->second;
  }
  return nullptr;
}

// An application's own key: its class in lower case (its instance when it has no
// class), without ".desktop".
std::string chiavePropria(std::string_view classe, std::string_view istanza) {
  // The suffix goes only when something is left before it, so a class of just ".desktop" stays
  // whole. With both names empty the key is empty too.
  auto proprio = minuscolo(classe.empty() ? istanza : classe);
  if (proprio.size() > 8 && proprio.ends_with(".desktop")) proprio.resize(proprio.size() - 8);
  return proprio;
}

}  // namespace

// The view stays valid for the whole run, since the table is a constant of static storage.
std::span<const Riga> tabella() { return kTabella; }

// The first name that is known decides, so a known class wins over a known instance. Class
// "Vivaldi-stable" gives "com.google.Chrome"; class "Foo" with instance "xterm" gives
// "com.apple.Terminal" and the terminal flag through the instance. An application in neither place
// is taken not to be a terminal.
IdentitaApp identita(std::string_view classe, std::string_view istanza) {
  for (auto nome : {classe, istanza}) {
    if (nome.empty()) continue;
    if (const Riga* r = cerca(nome)) return {std::string(r->bundleID), r->terminale};
  }
  return {chiavePropria(classe, istanza), false};
}

bool incollaSoloPrimaria(std::string_view classe, std::string_view istanza) {
  // xterm's own names (its class, UXTerm's and lxterm's instance), rxvt's and
  // rxvt-unicode's (whose Control+Shift+V starts its own input of a code).
  static constexpr std::string_view kSoloPrimaria[] = {"xterm", "uxterm", "lxterm", "urxvt", "rxvt", "urxvt-tabbed"};
  // Either name is enough, and the match is on the whole name in lower case: "XTerm" matches,
  // "xterm.desktop" does not, since no suffix is removed here. An empty name equals none of the
  // list and needs no test of its own.
  for (const auto nome : {classe, istanza}) {
    const auto n = minuscolo(nome);
    for (const auto k : kSoloPrimaria)
      if (n == k) return true;
  }
  return false;
}

std::string programma(std::string_view classe, std::string_view istanza) {
  // The entry's id keeps the case of its file name, while the fallback key is in lower case, so a
  // caller comparing results should not expect one form.
  if (auto voce = VociDesktop::diSistema().perFinestra(classe, istanza)) return voce->id;
  return chiavePropria(classe, istanza);
}

namespace {

// The process's start time (field 22 of its stat line): with its id, it names one
// process for as long as the system runs.
std::optional<std::uint64_t> avvioDi(std::int32_t pid) {
  // Nothing is returned when the process is gone, its file cannot be read or the line does not
  // have the expected form; callers treat these cases alike.
  fondamenta::FileInLettura f("/proc/" + std::to_string(pid) + "/stat");
  std::string riga;
  if (!f || !std::getline(f, riga)) return std::nullopt;
  // The command, in parentheses, may hold spaces and parentheses itself.
  auto p = riga.rfind(')');
  // Searching from the last parenthesis keeps the field count right for a command such as "(a b)
  // c)", whose own spaces would otherwise be counted as separators.
  if (p == std::string::npos) return std::nullopt;
  // Field 3, the state, follows the command; the start time is 19 fields later.
  std::size_t campo = 2;
  // Each turn moves to the next space. The first, from the closing parenthesis, lands before field
  // 3; after 20 turns `campo` is 22 and `p` is at the space before the start time.
  for (; campo < 22 && p != std::string::npos; ++campo) p = riga.find(' ', p + 1);
  if (p == std::string::npos) return std::nullopt;
  try {
    // stoull stops at the space after the number, so the fields that follow do no harm. It throws
    // when there are no digits or the value does not fit.
    return std::stoull(riga.substr(p + 1));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Looks for the library's file name in the process's memory map. The leading slash ties the match
// to the start of a file name, and a version after ".so" still matches because the search is for a
// part of the line. A map that cannot be opened yields no lines, hence false.
bool mappaQtWebEngine(std::int32_t pid) {
  fondamenta::FileInLettura mappe("/proc/" + std::to_string(pid) + "/maps");
  for (std::string riga; std::getline(mappe, riga);)
    if (riga.find("/libQt6WebEngineCore.so") != std::string::npos ||
        riga.find("/libQt5WebEngineCore.so") != std::string::npos)
      return true;
  return false;
}

}  // namespace

bool conQtWebEngine(std::int32_t pid) {
  if (pid < 1) return false;
  // An answer holds for the process that had this start time, not for the id alone, which the
  // system hands out again.
  struct Risposta {
    std::uint64_t avvio;
    bool qt;
  };
  // One memory for all callers in the program; `m` covers each access to `note`.
  static std::mutex m;
  static std::unordered_map<std::int32_t, Risposta> note;
  const auto avvio = avvioDi(pid);
  if (!avvio) return false;
  {
    // The lock is released before the map is read, so a slow read does not hold up other threads.
    // Two threads may then examine the same process at once, which costs a second read and stores
    // the answer twice. If id 4000 was noted with start 100 and now shows 900, the entry is passed
    // over and read afresh.
    std::lock_guard l(m);
    if (auto i = note.find(pid); i != note.end() && i->second.avvio == *avvio) return i->second.qt;
  }
  const bool qt = mappaQtWebEngine(pid);
  // Still the same process: one that ended meanwhile gave no libraries.
  if (avvioDi(pid) != avvio) return false;
  std::lock_guard l(m);
  // Bounds the memory, as entries of ended processes are not removed one by one. Dropping them all
  // loses no facts: the next question about a process reads its map again.
  if (note.size() >= 1024) note.clear();
  // Assignment, not emplace: an entry left by an earlier process with the same id must be
  // replaced.
  note[pid] = Risposta{*avvio, qt};
  return qt;
}

}  // namespace piattaforma::Applicazioni
