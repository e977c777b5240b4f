// The app state's correction watcher: made at start-up on the data folder's
// appreso.json, switched by the learning setting, started after every paste,
// cancelled by a recording and at shutdown; learnt corrections announced in the
// pill and undone from it.
#include "BancoStato.hpp"
#include "Nucleo/Glossario/GlossarioAppreso.hpp"

namespace prova_stato {
namespace {

using Voce = cervello::GlossarioAppreso::Voce;
using SP = nucleo::StatoPillola;

Voce appresa(std::string da, std::string a, std::optional<std::string> termine = std::nullopt) {
  Voce v;
  v.da = std::move(da);
  v.a = std::move(a);
  v.termine = std::move(termine);
  v.prima = v.ultima = std::chrono::sys_days{std::chrono::year{2026} / 1 / 10};
  v.imparata = v.prima;
  return v;
}

struct Osservatore : BancoStato {
  // Another application's field holds the dictation: the watch follows it.
  void campoAFuoco() {
    ax->fuoco = nucleo::prova::nodo();
    ax->fuoco->pid = 4242;
    ax->fuoco->ruolo = "AXTextArea";
    ax->fuoco->testo = "Scrivo: ciao mondo";
  }
};

TEST_F(Osservatore, MadeAtStartUpOnTheLearntFileAndSwitchedByTheSetting) {
  auto& s = avvia();
  ASSERT_TRUE(s.osservatore());
  EXPECT_EQ(s.osservatore()->file(), dati / "glossario" / "appreso.json");
  EXPECT_TRUE(s.osservatore()->attiva);
  EXPECT_EQ(s.osservatore()->escluse, nucleo::Osservazione::escluse());
  s.impostazioni().assegna("imparaDalleCorrezioni", false);
  EXPECT_FALSE(s.osservatore()->attiva);
  s.impostazioni().assegna("imparaDalleCorrezioni", true);
  EXPECT_TRUE(s.osservatore()->attiva);
}

TEST_F(Osservatore, EveryPasteIsWatchedUnlessLearningIsOff) {
  auto& s = avvia();
  detta();
  // No field has the focus here: six attempts, then the skip.
  amb.avanza(1s);
  EXPECT_EQ(conta(
                [&] {
                  std::vector<std::string> r;
                  for (const auto& l : log->righe()) r.push_back(l.messaggio);
                  return r;
                }(),
                "osservazione saltata: nessun campo leggibile"),
            1);
  s.impostazioni().assegna("imparaDalleCorrezioni", false);
  log->svuota();
  detta();
  amb.avanza(1s);
  EXPECT_FALSE(log->contiene("osservazione"));
}

TEST_F(Osservatore, ARecordingAndTheSettingTurningOffCancelTheRunningWatch) {
  campoAFuoco();
  auto& s = avvia();
  detta();
  ASSERT_TRUE(s.osservatore()->corrente());
  auto prima = *s.osservatore()->corrente();
  EXPECT_FALSE(prima.finito());
  premi();
  EXPECT_TRUE(prima.annullato());
  rilascia();
  amb.avanza(10s);
  auto seconda = *s.osservatore()->corrente();
  ASSERT_FALSE(seconda == prima);
  s.impostazioni().assegna("imparaDalleCorrezioni", false);
  EXPECT_TRUE(seconda.annullato());
}

TEST_F(Osservatore, LearntCorrectionsAreAnnouncedWithTheFirstPairAndTheCountOfTheOthers) {
  auto& s = avvia();
  struct Caso {
    std::vector<Voce> nuove;
    std::string testo;
  };
  const std::vector<Caso> casi{
      {{appresa("Rossini", "Rossetti")}, "Corretto e imparato: Rossini → Rossetti"},
      {{appresa("aple", "apple", "Apple"), appresa("gitub", "GitHub"), appresa("vs code", "VS Code")},
       "Corretto e imparato: aple → Apple +2"},
  };
  for (const auto& k : casi) {
    s.alImparare(k.nuove);
    amb.eseguiFinoAQuiete();
    EXPECT_EQ(pillola->attuale(), SP(SP::Imparato{k.testo, 6s})) << k.testo;
    EXPECT_EQ(s.ultimeImparate(), k.nuove);
    amb.avanza(10s);
  }
  // Nothing learnt: nothing said, the last ones kept.
  const auto stati = pillola->stati.size();
  s.alImparare({});
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(pillola->stati.size(), stati);
  EXPECT_EQ(s.ultimeImparate().size(), 3u);
}

TEST_F(Osservatore, UndoRemovesTheLastLearntFromTheFileAndSaysSoOnlyWhileTheNoticeIsShown) {
  auto& s = avvia();
  const auto file = dati / "glossario" / "appreso.json";
  cervello::GlossarioAppreso g;
  g.voci = {appresa("Rossini", "Rossetti"), appresa("gitub", "GitHub"), appresa("Mario", "Marco")};
  nucleo::GlossarioAppreso::salva(g, file);
  s.alImparare({g.voci[0], g.voci[1]});
  amb.eseguiFinoAQuiete();
  s.annullaImparato();
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(pillola->attuale(), SP(SP::Avviso{"Tolta: Rossini → Rossetti"}));
  const auto rimaste = nucleo::GlossarioAppreso::carica(file);
  ASSERT_EQ(rimaste.voci.size(), 1u);
  EXPECT_EQ(rimaste.voci[0].da, "Mario");
  EXPECT_EQ(rimaste.tolte.size(), 2u);
  EXPECT_TRUE(s.ultimeImparate().empty());
  // Again: nothing left to undo.
  const auto stati = pillola->stati.size();
  s.annullaImparato();
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(pillola->stati.size(), stati);

  // The learnt notice already gone: the entry goes, nothing is shown.
  s.alImparare({g.voci[2]});
  amb.avanza(10s);
  ASSERT_EQ(pillola->attuale(), std::nullopt);
  s.annullaImparato();
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(pillola->attuale(), std::nullopt);
  EXPECT_TRUE(nucleo::GlossarioAppreso::carica(file).voci.empty());
}

TEST_F(Osservatore, ShutdownCancelsTheRunningWatch) {
  campoAFuoco();
  auto& s = avvia();
  detta();
  ASSERT_TRUE(s.osservatore()->corrente());
  auto m = *s.osservatore()->corrente();
  EXPECT_FALSE(m.annullato());
  completa(s.chiudi());
  EXPECT_TRUE(m.annullato());
}

}  // namespace
}  // namespace prova_stato
