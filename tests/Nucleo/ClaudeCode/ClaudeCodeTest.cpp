// The coding assistant's integration: when the skill command may be pasted, the
// commands, the plugin link and the skill file.
#include <gtest/gtest.h>

#include "Fondamenta/FileAtomico.hpp"
#include "Nucleo/Prompt/ClaudeCodeComando.hpp"

namespace nucleo {
namespace {

using cervello::LunghezzaPrompt;

// Each case starts from this field, which accettaComando accepts, and changes a property or two,
// so a refusal can be traced to that change. It is returned by value, so an edit in one case does
// not reach the next.
ClaudeCode::Campo chatVuota() {
  ClaudeCode::Campo c;
  c.bundleID = "com.microsoft.VSCode";
  c.titoloFinestra = "progetto";
  c.ruolo = "AXTextArea";
  // The trailing space is part of the test: the label must still match once the blanks around it
  // are ignored.
  c.descrizione = "Message input ";
  c.indirizzi = {"vscode-webview://x/index.html?id=1&extensionId=Anthropic.Claude-Code&purpose=webviewView",
                 "vscode-file://vscode-app/workbench.html"};
  c.testoPrima = "";
  c.testoDopo = "";
  c.caratteri = 0;
  return c;
}

TEST(ClaudeCode, CampoDellaChat) {
  EXPECT_TRUE(ClaudeCode::accettaComando(chatVuota()));
  auto c = chatVuota();
  c.testoPrima = "a";
  EXPECT_FALSE(ClaudeCode::accettaComando(c));
  c = chatVuota();
  c.caratteri = 5;  // holds text that was not read
  EXPECT_FALSE(ClaudeCode::accettaComando(c));
  c = chatVuota();
  // The text before the caret could not be read, so the character count has to settle it: 0 is
  // accepted, and the 1 set below is refused.
  c.testoPrima.reset();
  EXPECT_TRUE(ClaudeCode::accettaComando(c));
  c.caratteri = 1;
  EXPECT_FALSE(ClaudeCode::accettaComando(c));
  c = chatVuota();
  // Letter case matters in the label, so the lower-case form is refused. The title is then set to
  // the right label behind a tab, and that is enough although the description still does not
  // match.
  c.descrizione = "message input";
  EXPECT_FALSE(ClaudeCode::accettaComando(c));
  c.titolo = "\tMessage input";
  EXPECT_TRUE(ClaudeCode::accettaComando(c));
  c = chatVuota();
  c.ruolo = "AXButton";
  EXPECT_FALSE(ClaudeCode::accettaComando(c));
  c = chatVuota();
  c.bundleID = "com.google.Chrome";  // not an agent: the field is not looked at
  EXPECT_FALSE(ClaudeCode::accettaComando(c));
  c = chatVuota();
  // Blank text counts as an empty field. The count agrees with what was read: two characters
  // before the caret and one after make 3, unlike the 5 above, which had no text to account for
  // it.
  c.testoPrima = " \n";
  c.testoDopo = "\t";
  c.caratteri = 3;
  EXPECT_TRUE(ClaudeCode::accettaComando(c));
}

TEST(ClaudeCode, IdentificativoDellEstensione) {
  // The first address carries an empty parameter before the filled one, so an empty value must not
  // end the search. The names differ in case between the addresses, and the identifier comes back
  // in lower case.
  EXPECT_EQ(ClaudeCode::estensione({"a://x?extensionid=&extensionId=anthropic.claude-code",
                                    "b://y?EXTENSIONID=Anthropic.Claude-Code"}),
            "anthropic.claude-code");
  // An empty value and an address without a query both count as no identifier, not as an empty
  // string.
  EXPECT_EQ(ClaudeCode::estensione({"a://x?extensionid=", "senza query"}), std::nullopt);
  EXPECT_EQ(ClaudeCode::estensione({}), std::nullopt);
}

TEST(ClaudeCode, FinestreDelTerminale) {
  // For a terminal the fields of the chat box stay unset: the identity and the window title are
  // enough to decide.
  ClaudeCode::Campo t;
  t.bundleID = "com.apple.Terminal";
  for (auto [titolo, atteso] : std::initializer_list<std::pair<const char*, bool>>{
           {"\u2733 Sistema il bug \u2014 progetto", true},
           {"progetto \u2014 Claude Code \u2014 -zsh", false},
           {"Claude Code", true},
           {"progetto \u2014 vim", false},
           {"", false}}) {
    t.titoloFinestra = titolo;
    EXPECT_EQ(ClaudeCode::accettaComando(t), atteso) << titolo;
  }
}

TEST(ClaudeCode, Comandi) {
  // Blank text still gives a usable command: the trailing space after the length leaves the caret
  // where the request is to be typed.
  EXPECT_EQ(ClaudeCode::comando(" \n ", LunghezzaPrompt::adatta), "/velanto-prompt adatta ");
  // This form must stay on one line: "\r\n" with the two spaces after it becomes one space, the
  // tab becomes another, and the blank at the end goes.
  EXPECT_EQ(ClaudeCode::comando("prima riga\r\n  seconda\triga ", LunghezzaPrompt::esteso),
            "/velanto-prompt esteso prima riga seconda riga");
  // The skill's own form keeps the line structure instead: the ends are trimmed and "\r\n" becomes
  // "\n".
  EXPECT_EQ(SkillClaudeCode::comando(" prima riga\r\nseconda riga\n", LunghezzaPrompt::compatto),
            "/velanto-prompt compatto prima riga\nseconda riga");
  EXPECT_EQ(ClaudeCode::indirizzoPlugin(),
            "vscode://anthropic.claude-code/install-plugin?plugin=velanto&marketplace=morvalesolutionssrl/velanto-skill");
  EXPECT_TRUE(ClaudeCode::appAgente("com.apple.Terminal", std::nullopt));
  EXPECT_FALSE(ClaudeCode::appAgente("com.openai.chat", std::nullopt));
}

TEST(SkillClaudeCode, TestoEFile) {
  const auto t = SkillClaudeCode::testo();
  EXPECT_TRUE(t.starts_with("---\nname: velanto-prompt\ndescription: Turns a request dictated with Velanto"));
  EXPECT_NE(t.find("\nargument-hint: \"[adatta|compatto|esteso] <testo dettato>\"\n"), std::string::npos);
  EXPECT_NE(t.find("\n- If the first word is `adatta`, `compatto` or `esteso`, it is the length"), std::string::npos);
  EXPECT_NE(t.find("\n- The request was dictated: drop hesitations, repetitions and fillers, and of a "
                   "self-correction (\"anzi\", \"no, volevo dire\", \"actually\") keep only the corrected version.\n"),
            std::string::npos);
  // The rules for a coding agent alone, without the output line.
  EXPECT_NE(t.find("<rules>\nPut in the prompt only what helps"), std::string::npos);
  EXPECT_NE(t.find("\nDestination (the form of the sections, when the length has them):\n- agente: a coding agent"),
            std::string::npos);
  // These two are checks of absence: the line for another destination and the output-only
  // instruction must stay out of the skill text.
  EXPECT_EQ(t.find("- claude: Claude."), std::string::npos);
  EXPECT_EQ(t.find("Output only the prompt"), std::string::npos);
  EXPECT_NE(t.find("Before acting.\n</rules>\n"), std::string::npos);
  EXPECT_TRUE(t.ends_with("- No: stop, and do nothing else.\n"));

  // The process identifier in the name keeps test processes running at the same time out of each
  // other's folder.
  const auto radice = std::filesystem::temp_directory_path() / ("velanto-skill-" + std::to_string(::getpid()));
  // The root does not exist yet, so scrivi has to create the whole chain of folders before the
  // file, and it returns the full path.
  const auto file = SkillClaudeCode::scrivi(radice);
  EXPECT_EQ(file, radice / "integrazioni/claude-code/plugins/velanto/skills/velanto-prompt/SKILL.md");
  EXPECT_EQ(fondamenta::FileAtomico::leggi(file), t);
  // The checks above are EXPECT, which do not end the test, so the folder is removed even when one
  // of them fails.
  std::filesystem::remove_all(radice);
}

}  // namespace
}  // namespace nucleo
