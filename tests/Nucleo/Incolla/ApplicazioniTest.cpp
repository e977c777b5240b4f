// The window-class table: Linux applications reach the identities the program's
// rules key on, and the rules see them as what they are.
#include <gtest/gtest.h>

#include <set>

#include "Cervello/Contesto/TestoRicco.hpp"
#include "Nucleo/Prompt/DestinazionePrompt.hpp"
#include "Nucleo/Storico/CategoriaApp.hpp"
#include "Piattaforma/Applicazioni/Applicazioni.hpp"

namespace nucleo::prova {
namespace {

using piattaforma::IdentitaApp;
namespace A = piattaforma::Applicazioni;

// The set spans the whole table, so a key repeated inside one row or shared by two rows fails its
// insert. A new row therefore needs keys that no other row has.
TEST(TabellaApplicazioni, KeysAreLowerCaseAndEachNamesOneApplication) {
  std::set<std::string_view> viste;
  for (const auto& r : A::tabella())
    for (auto k : r.chiavi) {
      EXPECT_TRUE(viste.insert(k).second) << k;
      // Only the ASCII capitals are refused; digits, hyphens, dots and underscores pass.
      for (char c : k) EXPECT_FALSE(c >= 'A' && c <= 'Z') << k;
      EXPECT_EQ(A::identita(k).bundleID, r.bundleID) << k;
    }
}

TEST(TabellaApplicazioni, WindowClassesAndDesktopIdsFindTheirIdentity) {
  // `attesa` pairs the identity with its terminal flag, and both must match. Several classes may
  // share one identity: Gnome-terminal and XTerm both become com.apple.Terminal.
  struct Caso {
    const char* classe;
    const char* istanza;
    IdentitaApp attesa;
  };
  // The rows cover a class written in mixed case, a desktop id with its .desktop suffix, and an
  // empty class, where the instance decides: "" with "Gedit" gives com.apple.TextEdit.
  for (const auto& c : {
           Caso{"Gnome-terminal", "gnome-terminal-server", {"com.apple.Terminal", true}},
           Caso{"kitty", "kitty", {"net.kovidgoyal.kitty", true}},
           Caso{"XTerm", "xterm", {"com.apple.Terminal", true}},
           Caso{"Code", "code", {"com.microsoft.VSCode", false}},
           Caso{"jetbrains-pycharm-ce", "jetbrains-pycharm-ce", {"com.jetbrains.pycharm", false}},
           Caso{"firefox-esr", "Navigator", {"org.mozilla.firefox", false}},
           Caso{"Google-chrome", "google-chrome", {"com.google.Chrome", false}},
           Caso{"Slack", "slack", {"com.tinyspeck.slackmacgap", false}},
           Caso{"TelegramDesktop", "telegram-desktop", {"org.telegram.desktop", false}},
           Caso{"thunderbird", "Mail", {"com.apple.mail", false}},
           Caso{"libreoffice-writer", "libreoffice", {"com.microsoft.Word", false}},
           Caso{"org.gnome.TextEditor.desktop", "", {"com.apple.TextEdit", false}},
           Caso{"", "Gedit", {"com.apple.TextEdit", false}},
           // Unknown applications keep their own key, in lower case.
           Caso{"KeePassXC", "keepassxc", {"keepassxc", false}},
           Caso{"", "MyTool", {"mytool", false}},
       }) {
    EXPECT_EQ(A::identita(c.classe, c.istanza), c.attesa) << c.classe << " / " << c.istanza;
  }
}

TEST(TabellaApplicazioni, TheProgramsRulesSeeEachKindAsWhatItIs) {
  for (const auto& r : A::tabella()) {
    std::optional<std::string> id{std::string(r.bundleID)};
    // The destination is worked out from the identity alone, so its terminal flag must agree with
    // the table's in both directions.
    auto d = DestinazionePrompt::perApp(id, std::nullopt);
    // Terminals paste with Control+Shift+V and are terminals to every rule.
    EXPECT_EQ(r.terminale, d.terminale) << r.bundleID;
    // This second check matters because `terminali()` is a separate set: a terminal added to the
    // table must be listed there too.
    if (r.terminale) {
      EXPECT_TRUE(DestinazionePrompt::terminali().count(*id)) << r.bundleID;
    }
  }
  // The class passes through the table first, so a rule below fails if either the table's identity
  // or the rule's own list changes.
  auto id = [](const char* classe) { return std::optional<std::string>(A::identita(classe).bundleID); };
  for (auto editor : {"code", "cursor", "zed", "jetbrains-idea", "sublime_text"})
    EXPECT_TRUE(DestinazionePrompt::appDiCodice(id(editor))) << editor;
  // The optional built by `id` holds a value for each class, so it can be dereferenced here
  // directly.
  for (auto browser : {"chromium", "firefox", "brave-browser", "microsoft-edge", "epiphany"})
    EXPECT_TRUE(DestinazionePrompt::browser().count(*id(browser))) << browser;
  // Chat programs are split: Slack and Discord count as work, Telegram and WhatsApp as messages.
  EXPECT_EQ(classifica(id("slack"), std::nullopt), CategoriaApp::lavoro);
  EXPECT_EQ(classifica(id("discord"), std::nullopt), CategoriaApp::lavoro);
  EXPECT_EQ(classifica(id("telegramdesktop"), std::nullopt), CategoriaApp::messaggi);
  EXPECT_EQ(classifica(id("whatsapp-for-linux"), std::nullopt), CategoriaApp::messaggi);
  EXPECT_EQ(classifica(id("thunderbird"), std::nullopt), CategoriaApp::email);
  EXPECT_EQ(classifica(id("libreoffice-writer"), std::nullopt), CategoriaApp::documenti);
  EXPECT_EQ(classifica(id("gnome-terminal-server"), std::nullopt), CategoriaApp::prompt);
  // The writer and the mail program take HTML, while the plain editor must be refused it.
  EXPECT_TRUE(cervello::TestoRicco::accettaHTML(id("libreoffice-writer"), std::nullopt));
  EXPECT_TRUE(cervello::TestoRicco::accettaHTML(id("thunderbird"), std::nullopt));
  EXPECT_FALSE(cervello::TestoRicco::accettaHTML(id("gedit"), std::nullopt));
}

}  // namespace
}  // namespace nucleo::prova
