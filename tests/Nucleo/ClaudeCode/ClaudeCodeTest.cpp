// The coding assistant's empty message input, and the skill command pasted there.
#include <gtest/gtest.h>

#include "Nucleo/Prompt/ClaudeCodeComando.hpp"

namespace nucleo {
namespace {

using cervello::LunghezzaPrompt;

// The assistant's input in the code editor, empty: the case every row changes.
ClaudeCode::Campo chatVuota() {
  ClaudeCode::Campo c;
  c.bundleID = "code";
  c.titoloFinestra = "main.cpp — velanto — Visual Studio Code";
  c.ruolo = "AXTextArea";
  c.descrizione = "Message input ";
  c.indirizzi = {"vscode-webview://1abc/index.html?id=42&extensionId=Anthropic.Claude-Code&platform=electron"};
  c.testoPrima = "";
  c.testoDopo = "";
  c.caratteri = 0;
  return c;
}

struct CasoCampo {
  const char* nome;
  void (*cambia)(ClaudeCode::Campo&);
  bool atteso;
};

class Campi : public ::testing::TestWithParam<CasoCampo> {};

TEST_P(Campi, OnlyTheAssistantsEmptyInputOrATerminalRunningItTakesTheCommand) {
  auto c = chatVuota();
  GetParam().cambia(c);
  EXPECT_EQ(ClaudeCode::accettaComando(c), GetParam().atteso) << GetParam().nome;
}

INSTANTIATE_TEST_SUITE_P(
    Casi, Campi,
    ::testing::Values(CasoCampo{"vuota", [](ClaudeCode::Campo&) {}, true},
                      CasoCampo{"unaLettera", [](ClaudeCode::Campo& c) { c.testoPrima = "a"; }, false},
                      CasoCampo{"soloBianchiEACapo",
                                [](ClaudeCode::Campo& c) {
                                  c.testoPrima = " \n";
                                  c.testoDopo = "\t";
                                  c.caratteri = 3;
                                },
                                true},
                      CasoCampo{"testoNonLetto", [](ClaudeCode::Campo& c) { c.caratteri = 5; }, false},
                      CasoCampo{"senzaConteggio", [](ClaudeCode::Campo& c) { c.caratteri.reset(); }, true},
                      CasoCampo{"senzaTestoPrimaZero", [](ClaudeCode::Campo& c) { c.testoPrima.reset(); }, true},
                      CasoCampo{"senzaTestoPrimaUno",
                                [](ClaudeCode::Campo& c) {
                                  c.testoPrima.reset();
                                  c.caratteri = 1;
                                },
                                false},
                      CasoCampo{"senzaTestoNeConteggio",
                                [](ClaudeCode::Campo& c) {
                                  c.testoDopo.reset();
                                  c.caratteri.reset();
                                },
                                false},
                      CasoCampo{"etichettaMinuscola", [](ClaudeCode::Campo& c) { c.descrizione = "message input"; },
                                false},
                      CasoCampo{"etichettaNelTitolo",
                                [](ClaudeCode::Campo& c) {
                                  c.descrizione = "Editor";
                                  c.titolo = "\tMessage input";
                                },
                                true},
                      CasoCampo{"altroRuolo", [](ClaudeCode::Campo& c) { c.ruolo = "AXGroup"; }, false},
                      CasoCampo{"altraEstensione",
                                [](ClaudeCode::Campo& c) {
                                  c.indirizzi = {"vscode-webview://x/index.html?extensionId=github.copilot"};
                                },
                                false},
                      CasoCampo{"primaVoceVuotaPoiIndirizzoEsterno",
                                [](ClaudeCode::Campo& c) {
                                  c.indirizzi = {"vscode-webview://x/a?extensionid=&extensionId=anthropic.claude-code",
                                                 "vscode-webview://y/b?EXTENSIONID=anthropic.claude-code"};
                                },
                                true},
                      CasoCampo{"soloVoceVuota",
                                [](ClaudeCode::Campo& c) {
                                  c.indirizzi = {"vscode-webview://x/a?extensionid=&extensionId=anthropic.claude-code"};
                                },
                                false},
                      CasoCampo{"codificataPercento",
                                [](ClaudeCode::Campo& c) {
                                  c.indirizzi = {"vscode-webview://x/a?extension%49d=anthropic.claude%2Dcode"};
                                },
                                true},
                      CasoCampo{"unBrowser",
                                [](ClaudeCode::Campo& c) {
                                  c.bundleID = "firefox";
                                  c.titoloFinestra = "Claude Code — Mozilla Firefox";
                                },
                                false},
                      CasoCampo{"terminaleConSegno",
                                [](ClaudeCode::Campo& c) {
                                  c.bundleID = "alacritty";
                                  c.titoloFinestra = "✳ Refactor parser — velanto";
                                  c.ruolo.reset();
                                },
                                true},
                      CasoCampo{"terminaleConNome",
                                [](ClaudeCode::Campo& c) {
                                  c.bundleID = "alacritty";
                                  c.titoloFinestra = "Claude Code";
                                },
                                true},
                      CasoCampo{"terminaleConShell",
                                [](ClaudeCode::Campo& c) {
                                  c.bundleID = "alacritty";
                                  c.titoloFinestra = "Claude Code — -zsh";
                                },
                                false},
                      CasoCampo{"terminaleQualsiasi",
                                [](ClaudeCode::Campo& c) {
                                  c.bundleID = "alacritty";
                                  c.titoloFinestra = "make test — velanto";
                                },
                                false}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(ComandoSkill, TheRequestsWordsAreJoinedOnOneLineAfterTheLengthWord) {
  EXPECT_EQ(ClaudeCode::comandoSkill, "/velanto-prompt");
  EXPECT_EQ(ClaudeCode::comando("aggiungi\n  l'esportazione\tin PDF \n", LunghezzaPrompt::adatta),
            "/velanto-prompt adatta aggiungi l'esportazione in PDF");
  EXPECT_EQ(ClaudeCode::comando("più test", LunghezzaPrompt::compatto), "/velanto-prompt compatto più test");
  EXPECT_EQ(ClaudeCode::comando(" \n ", LunghezzaPrompt::esteso), "/velanto-prompt esteso ");
  EXPECT_EQ(ClaudeCode::comando("", LunghezzaPrompt::adatta), "/velanto-prompt adatta ");
}

}  // namespace
}  // namespace nucleo
