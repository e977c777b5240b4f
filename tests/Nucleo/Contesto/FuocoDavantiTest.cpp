// The window in front is the target: an element of another program that the
// accessibility layer still follows as the focus (its program took no focus
// event when the user turned to a window that is not on the bus) is not read by
// the snapshot, the paste target's probe, the assistant's field or the selection
// point; the application in front's own focus is looked for instead.
#include <unistd.h>

#include "Banco.hpp"

namespace nucleo::prova {
namespace {

struct Davanti : BancoContesto {
  // A button of another program (pid 200), still named as the focus.
  std::shared_ptr<NodoProva> pulsanteAltrui(std::int32_t pid = 200) {
    auto finestra = nodo();
    finestra->ruolo = "AXWindow";
    finestra->titolo = "Impostazioni di Altro";
    auto b = nodo();
    b->pid = pid;
    b->ruolo = "AXButton";
    b->finestra = finestra;
    processi[pid] = AppAttiva{.bundleID = "org.prova.Altro", .nome = "Altro", .pid = pid, .percorso = std::nullopt};
    return b;
  }
  std::pair<DoveIncollare, IndiziCampo> destinazione() {
    return esegui<std::pair<DoveIncollare, IndiziCampo>>([this] { return contesto->leggiDestinazione(); });
  }
  ClaudeCode::Campo assistente() {
    return esegui<ClaudeCode::Campo>([this] { return contesto->leggiCampo(); });
  }
  PuntoSelezione punto() {
    return esegui<PuntoSelezione>([this] { return contesto->puntoSelezione(); });
  }
};

TEST_F(Davanti, AnotherProgramsElementFollowedAsTheFocusIsNotTheTarget) {
  struct Caso {
    const char* nome;
    std::function<void(Davanti&)> prepara;
    bool campoDavanti;  // the field of "Note" is found and read
    std::optional<std::string> app;
  };
  const std::vector<Caso> casi = {
      {"davanti una finestra fuori dal bus",
       [](Davanti& t) {
         t.campo("Cara Marta,", 11, 0);
         t.ax->fuoco = t.pulsanteAltrui();
       },
       false, "org.prova.Note"},
      {"davanti un'applicazione sul bus, il fuoco cercato nella sua finestra",
       [](Davanti& t) {
         t.ax->fuocoDi[100] = t.campo("Cara Marta,", 11, 0);
         t.ax->fuoco = t.pulsanteAltrui();
       },
       true, "org.prova.Note"},
      {"davanti una finestra che non dice il suo processo, il fuoco in una nostra",
       [](Davanti& t) {
         t.campo("Cara Marta,", 11, 0);
         t.davanti->pid = 0;
         t.ax->fuoco = t.pulsanteAltrui(::getpid());
       },
       false, "org.prova.Note"},
  };
  for (const auto& c : casi) {
    ax->fuoco = nullptr;
    ax->fuocoDi.clear();
    processi.clear();
    c.prepara(*this);

    const auto f = foto();
    EXPECT_TRUE(f.completa) << c.nome;
    EXPECT_EQ(f.dettatura.bundleID, c.app) << c.nome;
    EXPECT_EQ(f.nomeApp, "Note") << c.nome;
    EXPECT_EQ(f.ruolo, c.campoDavanti ? std::optional<std::string>("AXTextArea") : std::nullopt) << c.nome;
    EXPECT_EQ(f.dettatura.testoPrima, c.campoDavanti ? std::optional<std::string>("Cara Marta,") : std::nullopt)
        << c.nome;
    EXPECT_NE(f.dettatura.titoloFinestra, "Impostazioni di Altro") << c.nome;

    const auto [dove, indizi] = destinazione();
    EXPECT_EQ(dove, c.campoDavanti ? DoveIncollare::campo : DoveIncollare::nonSo) << c.nome;
    EXPECT_EQ(indizi.bundleID, c.app) << c.nome;
    EXPECT_EQ(indizi.fuoco, c.campoDavanti) << c.nome;
    EXPECT_NE(indizi.ruolo, "AXButton") << c.nome;

    const auto a = assistente();
    EXPECT_EQ(a.bundleID, c.app) << c.nome;
    EXPECT_NE(a.ruolo, "AXButton") << c.nome;

    const auto p = punto();
    EXPECT_EQ(p.bundleID, c.app) << c.nome;
    EXPECT_EQ(p.lunghezza, c.campoDavanti ? std::optional<int>(0) : std::nullopt) << c.nome;
  }
}

}  // namespace
}  // namespace nucleo::prova
