// The coding assistant's field and the selection point.
#include "Banco.hpp"

namespace nucleo::prova {
namespace {

// Runs the two probes on the bench's loop. The tests first shape what the probes meet: the
// application in front, the chain of parents above the focused element, or the cost of a call.
struct Sonde : BancoContesto {
  ClaudeCode::Campo leggiCampo() {
    return esegui<ClaudeCode::Campo>([this] { return contesto->leggiCampo(); });
  }
  PuntoSelezione punto() {
    return esegui<PuntoSelezione>([this] { return contesto->puntoSelezione(); });
  }
  // A chat input inside two nested web areas of a code editor's window.
  std::shared_ptr<NodoProva> chatNellEditor() {
    auto c = campo("spiega questo", 13, 0);
    davanti->bundleID = "com.microsoft.VSCode";
    // Copied after the change, so that the application found by pid and the one in front carry the
    // same bundleID.
    processi[100] = *davanti;
    c->descrizione = "Chat input";
    c->titolo = "Messaggio";
    auto interna = nodo();
    interna->ruolo = "AXWebArea";
    interna->indirizzo = "vscode-webview://chat/index.html";
    auto gruppo = nodo();
    gruppo->ruolo = "AXGroup";
    auto esterna = nodo();
    esterna->ruolo = "AXWebArea";
    esterna->indirizzo = "vscode-file://workbench.html";
    // Kept to close the chain: input, group, inner area, outer area, window. The climb passes the
    // group, which has no address, and meets the inner area first.
    auto finestra = c->finestra;
    c->genitore = gruppo;
    gruppo->genitore = interna;
    interna->genitore = esterna;
    esterna->genitore = finestra;
    // A web area above the window; its address must not turn up, which shows that the climb ends
    // at the window.
    auto sopra = nodo();
    sopra->ruolo = "AXWebArea";
    sopra->indirizzo = "oltre la finestra";
    finestra->genitore = sopra;
    return c;
  }
};

TEST_F(Sonde, WithoutPermissionOnlyTheApplication) {
  chatNellEditor();
  ax->fidata_ = false;
  ClaudeCode::Campo atteso;
  atteso.bundleID = "com.microsoft.VSCode";
  EXPECT_EQ(leggiCampo(), atteso);
  EXPECT_EQ(punto(), (PuntoSelezione{"com.microsoft.VSCode", 100, std::nullopt}));
}

TEST_F(Sonde, AChatInputInACodeEditorGivesItsAddressesNearestFirst) {
  chatNellEditor();
  auto c = leggiCampo();
  EXPECT_EQ(c.bundleID, "com.microsoft.VSCode");
  EXPECT_EQ(c.titoloFinestra, "Lettera a Marta — Note");
  EXPECT_EQ(c.ruolo, "AXTextArea");
  EXPECT_EQ(c.descrizione, "Chat input");
  EXPECT_EQ(c.titolo, "Messaggio");
  EXPECT_EQ(c.caratteri, 13);
  EXPECT_EQ(c.indirizzi,
            (std::vector<std::string>{"vscode-webview://chat/index.html", "vscode-file://workbench.html"}));
}

TEST_F(Sonde, ATerminalOrAnOrdinaryApplicationGivesOnlyApplicationWindowAndRole) {
  for (const char* id : {"com.apple.Terminal", "org.prova.Note"}) {
    // The field keeps its description and its web areas, so only the bundleID can account for
    // their absence below.
    chatNellEditor();
    davanti->bundleID = id;
    processi[100] = *davanti;
    auto c = leggiCampo();
    EXPECT_EQ(c.ruolo, "AXTextArea") << id;
    EXPECT_TRUE(c.titoloFinestra.has_value()) << id;
    EXPECT_EQ(c.descrizione, std::nullopt) << id;
    EXPECT_TRUE(c.indirizzi.empty()) << id;
  }
}

TEST_F(Sonde, TheWalkUpStopsAfterSixtyElements) {
  auto c = chatNellEditor();
  auto cur = c;
  for (int i = 0; i < 100; ++i) {
    auto g = nodo();
    g->ruolo = "AXWebArea";
    g->indirizzo = "livello " + std::to_string(i + 1);
    // The first turn replaces the input's own parent, so the climb meets neither the editor's
    // areas nor its window: just the limit can end it, with 41 of the 100 levels left unread.
    cur->genitore = g;
    cur = g;
  }
  auto campo = leggiCampo();
  ASSERT_EQ(campo.indirizzi.size(), 59u);  // the focused element is the first of the sixty
  EXPECT_EQ(campo.indirizzi.back(), "livello 59");
}

TEST_F(Sonde, TheBudgetCutsTheFieldProbeShort) {
  chatNellEditor();
  // The 500 ms spent on the description leave no budget for the title and the climb, which come
  // after it.
  ax->costo["descrizione"] = 500ms;
  auto c = leggiCampo();
  EXPECT_EQ(c.descrizione, "Chat input");  // the call in progress completes
  EXPECT_EQ(c.titolo, std::nullopt);
  EXPECT_TRUE(c.indirizzi.empty());
}

TEST_F(Sonde, TheSelectionPointNamesTheOwnerAndTheLength) {
  auto c = campo("abc", 1, 0);
  // A bare cursor gives length 0; an absent length is what the test without permission expects.
  EXPECT_EQ(punto(), (PuntoSelezione{"org.prova.Note", 100, 0}));
  // Of a window in front that names no process, the focused element's owner.
  davanti->pid = 0;
  c->pid = 300;
  c->selezione = piattaforma::IntervalloTesto{0, 2};
  processi[300] = AppAttiva{.bundleID = "org.prova.Pannello", .nome = "P", .pid = 300, .percorso = std::nullopt};
  EXPECT_EQ(punto(), (PuntoSelezione{"org.prova.Pannello", 300, 2}));
  // The field probe picks the owner by the same rule as the selection point.
  auto cc = leggiCampo();
  EXPECT_EQ(cc.bundleID, "org.prova.Pannello");
}

}  // namespace
}  // namespace nucleo::prova
