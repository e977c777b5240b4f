// Where a paste would land: the clues, their log line and the decision.
#include "Banco.hpp"

#include "Nucleo/Incolla/DoveIncollare.hpp"

namespace nucleo::prova {
namespace {

// Clues with permission, a finished probe and a focused element, but no role. None of the early
// reasons for "unknown" applies, so a test sees the effect of the clue it adds.
IndiziCampo sicuri() {
  IndiziCampo i;
  i.accessibilita = true;
  i.completa = true;
  i.fuoco = true;
  return i;
}

TEST(DoveIncollare, RawValuesGoBothWays) {
  for (auto d : {DoveIncollare::campo, DoveIncollare::nessunCampo, DoveIncollare::nonSo})
    EXPECT_EQ(doveIncollareDa(nome(d)), d);
  EXPECT_EQ(nome(DoveIncollare::nessunCampo), "nessunCampo");
  // The raw values are case-sensitive, and an unknown one gives no value instead of a default.
  EXPECT_EQ(doveIncollareDa("Campo"), std::nullopt);
}

TEST(DoveIncollare, DecidesFromTheCluesRuleByRule) {
  // One row of the table: come edits a fresh set of clues, and nome identifies the row when it
  // fails.
  struct Caso {
    const char* nome;
    std::function<void(IndiziCampo&)> come;
    DoveIncollare atteso;
  };
  using D = DoveIncollare;
  auto chromium = [](IndiziCampo& i) {
    i.famiglia = FamigliaApp::chromium;
    i.campiWeb = true;
  };
  const std::vector<Caso> casi = {
      {"senza Accessibilità",
       [](IndiziCampo& i) {
         // The text field role would be enough for a field, but without the permission the clues
         // are not relied on. The next row does the same with an unfinished probe.
         i.accessibilita = false;
         i.ruolo = "AXTextField";
       },
       D::nonSo},
      {"tetto scaduto",
       [](IndiziCampo& i) {
         i.completa = false;
         i.ruolo = "AXTextField";
       },
       D::nonSo},
      {"terminale",
       [](IndiziCampo& i) {
         // The identity of a terminal outweighs its text area role, so the answer stays unknown.
         i.bundleID = "com.apple.Terminal";
         i.ruolo = "AXTextArea";
       },
       D::nonSo},
      {"campo segreto", [](IndiziCampo& i) { i.ruolo = "AXSecureTextField"; }, D::campo},
      {"ricerca",
       [](IndiziCampo& i) {
         // A generic group says nothing, so the subrole decides; in the next row an editable
         // ancestor does.
         i.ruolo = "AXGroup";
         i.sottoruolo = "AXSearchField";
       },
       D::campo},
      {"antenato",
       [](IndiziCampo& i) {
         i.ruolo = "AXGroup";
         i.antenatoModificabile = true;
       },
       D::campo},
      {"senza ruolo con cursore", [](IndiziCampo& i) { i.cursore = true; }, D::campo},
      {"senza ruolo scrivibile", [](IndiziCampo& i) { i.valoreScrivibile = true; }, D::campo},
      {"pagina web chromium",
       [&](IndiziCampo& i) {
         // On the body of a page neither the caret nor a writable value makes a field. The next
         // row has the same role with web fields off, and the answer falls back from "no field" to
         // "unknown".
         chromium(i);
         i.ruolo = "AXWebArea";
         i.cursore = true;
         i.valoreScrivibile = true;
       },
       D::nessunCampo},
      {"pagina web, campi web spenti",
       [](IndiziCampo& i) {
         i.famiglia = FamigliaApp::chromium;
         i.ruolo = "AXWebArea";
       },
       D::nonSo},
      {"pulsante di un'app nativa", [](IndiziCampo& i) { i.ruolo = "AXButton"; }, D::nonSo},
      {"casella electron scrivibile",
       [](IndiziCampo& i) {
         // A check box has a writable value too, so that clue must not turn it into a text field.
         // In the group below, the same clue does mean a field.
         i.famiglia = FamigliaApp::electron;
         i.campiWeb = true;
         i.ruolo = "AXCheckBox";
         i.valoreScrivibile = true;
       },
       D::nessunCampo},
      {"gruppo scrivibile",
       [&](IndiziCampo& i) {
         chromium(i);
         i.ruolo = "AXGroup";
         i.valoreScrivibile = true;
       },
       D::campo},
      {"finestra electron",
       [](IndiziCampo& i) {
         // The web families do not turn each role without a field into "no field": a window stays
         // unknown, and so do a missing role and a missing focus in the rows below.
         i.famiglia = FamigliaApp::electron;
         i.campiWeb = true;
         i.ruolo = "AXWindow";
       },
       D::nonSo},
      {"electron senza ruolo",
       [](IndiziCampo& i) {
         i.famiglia = FamigliaApp::electron;
         i.campiWeb = true;
       },
       D::nonSo},
      {"electron senza fuoco",
       [](IndiziCampo& i) {
         i.famiglia = FamigliaApp::electron;
         i.campiWeb = true;
         i.fuoco = false;
         i.ruolo = "AXButton";
       },
       D::nonSo},
  };
  for (const auto& c : casi) {
    auto i = sicuri();
    c.come(i);
    EXPECT_EQ(decidi(i), c.atteso) << c.nome;
  }
}

TEST(IndiziCampo, OneLogLineInTheFixedOrder) {
  // The line goes from role and subrole to family, then the positive clues joined by "+", then the
  // state of web fields, the expired budget and the time. The milliseconds are rounded: 12.5 gives
  // 13, and 0.4 below gives 0.
  auto i = sicuri();
  i.ruolo = "AXWebArea";
  i.sottoruolo = "AXSearchField";
  i.famiglia = FamigliaApp::chromium;
  i.cursore = true;
  i.antenatoModificabile = true;
  i.completa = false;
  i.millisecondi = 12.5;
  EXPECT_EQ(i.descrizione(),
            "AXWebArea, AXSearchField, chromium, cursore+antenato modificabile, campi web spenti, "
            "tetto scaduto, 13 ms");
  IndiziCampo vuoti;
  vuoti.millisecondi = 0.4;
  EXPECT_EQ(vuoti.descrizione(), "niente a fuoco, altra, senza Accessibilità, 0 ms");
  // There is a focused element without a role here, so the line says "senza ruolo"; the clues
  // without focus above gave "niente a fuoco".
  auto s = sicuri();
  s.valoreScrivibile = true;
  EXPECT_EQ(s.descrizione(), "senza ruolo, altra, scrivibile, 0 ms");
}

using Destinazione = BancoContesto;

// Runs the probe to its end on the virtual loop and returns the decision with the clues behind it.
std::pair<DoveIncollare, IndiziCampo> leggi(BancoContesto& b) {
  return b.esegui<std::pair<DoveIncollare, IndiziCampo>>([&b] { return b.contesto->leggiDestinazione(); });
}

TEST_F(Destinazione, ATextFieldIsAFieldWithEveryClue) {
  campo("ciao", 4, 0);
  auto [dove, i] = leggi(*this);
  EXPECT_EQ(dove, DoveIncollare::campo);
  EXPECT_TRUE(i.completa);
  EXPECT_TRUE(i.fuoco);
  EXPECT_TRUE(i.cursore);
  EXPECT_TRUE(i.valoreScrivibile);
  EXPECT_EQ(i.bundleID, "org.prova.Note");
  EXPECT_EQ(ax->conta("valore"), 0);  // no text is read
}

TEST_F(Destinazione, WithoutPermissionNothingIsAsked) {
  campo("ciao", 4, 0);
  // The identity comes from the application source and not from the accessibility tree, so it is
  // still filled in while the list of accessibility calls stays empty.
  ax->fidata_ = false;
  auto [dove, i] = leggi(*this);
  EXPECT_EQ(dove, DoveIncollare::nonSo);
  EXPECT_EQ(i.bundleID, "org.prova.Note");
  EXPECT_TRUE(i.descrizione().ends_with("senza Accessibilità, 0 ms"));
  EXPECT_TRUE(ax->chiamate.empty());
}

TEST_F(Destinazione, ABrowserPageBodyWithTheSwitchOnIsNoField) {
  auto c = campo("", 0, 0);
  c->ruolo = "AXWebArea";
  // Changing the identity is enough to make this Chromium. The field keeps the caret and the
  // writable value set by campo, and the page role must still prevail over them.
  davanti->bundleID = "com.google.Chrome.canary";
  albero->impostaAttivo(true);
  auto [dove, i] = leggi(*this);
  EXPECT_EQ(i.famiglia, FamigliaApp::chromium);
  EXPECT_EQ(dove, DoveIncollare::nessunCampo);
}

TEST_F(Destinazione, TheBudgetRunsOutAtAnyStepAndTheAnswerIsUnknown) {
  for (const char* passo : {"elementoAFuoco", "ruolo", "sottoruolo", "valoreScrivibile", "cursore"}) {
    ax->costo.clear();
    // The cost equals the budget: reaching 150 ms already counts as expired, whichever of these
    // steps spends it.
    ax->costo[passo] = 150ms;
    campo("ciao", 4, 0);
    auto [dove, i] = leggi(*this);
    EXPECT_EQ(dove, DoveIncollare::nonSo) << passo;
    EXPECT_FALSE(i.completa) << passo;
    EXPECT_NE(i.descrizione().find("tetto scaduto, 150 ms"), std::string::npos) << i.descrizione();
  }
  // Just within the budget the probe completes.
  ax->costo.clear();
  // One millisecond less, on the ancestor step, leaves the probe complete and the answer a field.
  ax->costo["antenatoModificabile"] = 149ms;
  auto [dove, i] = leggi(*this);
  EXPECT_EQ(dove, DoveIncollare::campo);
  EXPECT_TRUE(i.completa);
}

// One call waiting out the messaging time-out no longer holds the paste: the
// answer is handed back at the budget with what was read before the slow call,
// and nothing the slow call answers later, nor anything after it, is taken.
TEST_F(Destinazione, ACallAnsweringLateIsAbandonedAtTheBudget) {
  struct Caso {
    const char* passo;
    std::vector<const char*> letti;  // clues read before the slow call
  };
  // Each list holds the clues that come before the slow step in the order of the probe: role,
  // subrole, writable value, caret, ancestor. The first three rows are empty because no clue has
  // been read by then.
  const std::vector<Caso> casi = {
      {"elementoAFuoco", {}},
      {"pid", {}},
      {"ruolo", {}},
      {"sottoruolo", {"ruolo"}},
      {"valoreScrivibile", {"ruolo", "sottoruolo"}},
      {"cursore", {"ruolo", "sottoruolo", "valoreScrivibile"}},
      {"antenatoModificabile", {"ruolo", "sottoruolo", "valoreScrivibile", "cursore"}},
  };
  for (const auto& c : casi) {
    // Two delays for each step: the full messaging time-out, and one just 1 ms past the budget,
    // where a late answer would be easiest to accept by mistake.
    for (Durata lento : {Contesto::attesaAX, Contesto::budgetDestinazione + 1ms}) {
      ax->chiamate.clear();
      ax->costo.clear();
      ax->costo[c.passo] = lento;
      // The subrole gets a value so that having read it can be told from having skipped it.
      campo("ciao", 4, 0)->sottoruolo = "AXStandard";
      auto [dove, i] = leggi(*this);
      const std::string quale = std::string(c.passo) + " " + std::to_string(lento.count());
      EXPECT_EQ(dove, DoveIncollare::nonSo) << quale;
      EXPECT_FALSE(i.completa) << quale;
      // The time reported is that of the budget, not that of the slow call, which would be 151 ms
      // with the shorter delay.
      EXPECT_EQ(i.millisecondi, 150) << quale;
      EXPECT_NE(i.descrizione().find("tetto scaduto, 150 ms"), std::string::npos) << i.descrizione();
      EXPECT_EQ(i.bundleID, "org.prova.Note") << quale;
      auto letto = [&](const char* cosa) {
        return std::find(c.letti.begin(), c.letti.end(), std::string_view(cosa)) != c.letti.end();
      };
      EXPECT_EQ(i.ruolo.has_value(), letto("ruolo")) << quale;
      EXPECT_EQ(i.sottoruolo.has_value(), letto("sottoruolo")) << quale;
      // campo makes the value writable and sets a selection, so these two clues are true exactly
      // when they were read in time; otherwise they keep their false default.
      EXPECT_EQ(i.valoreScrivibile, letto("valoreScrivibile")) << quale;
      EXPECT_EQ(i.cursore, letto("cursore")) << quale;
      EXPECT_FALSE(i.antenatoModificabile) << quale;
      // The probe stops at the slow call: nothing is asked after it.
      EXPECT_EQ(ax->chiamate.back(), c.passo) << quale;
    }
  }
}

TEST_F(Destinazione, TheOwnerOfTheFocusedElementNamesTheApplicationWhenTheWindowInFrontNamesNoProcess) {
  auto c = campo("", 0, 0);
  // Zero stands for a window that names no process. The owner of the focused element, 300, is then
  // looked up in processi, and its terminal identity turns a text area into "unknown".
  davanti->pid = 0;
  c->pid = 300;
  processi[300] =
      AppAttiva{.bundleID = "com.apple.Terminal", .nome = "Terminale", .pid = 300, .percorso = std::nullopt};
  auto [dove, i] = leggi(*this);
  EXPECT_EQ(i.bundleID, "com.apple.Terminal");
  EXPECT_EQ(dove, DoveIncollare::nonSo);
}

}  // namespace
}  // namespace nucleo::prova
