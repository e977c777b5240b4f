// The updates' switch and line of the General tab, on a real X server, for each
// kind of copy the tray's menu tells apart: only a copy installed for the user
// can turn the switch; elsewhere it shows off, and the line says what this copy
// does instead. Pictures under artefatti/impostazioni.
#include <filesystem>
#include <ostream>
#include <string>

#include "Harness.hpp"
#include "Nucleo/Aggiornamenti/Aggiornamenti.hpp"
#include "tests/Velanto/ImpostazioniDesktop/FinestraProva.hpp"

namespace {

namespace fs = std::filesystem;

struct Caso {
  const char* nome;
  const char* eseguibile;  // under the test's home when relative
  bool installabile;       // the menu offers the install for the user
  bool possibile;          // the switch can be turned
  const char* testo;
};

void PrintTo(const Caso& c, std::ostream* o) { *o << c.nome; }

struct AggiornamentiGenerale : prova_impostazioni::FinestraProva, ::testing::WithParamInterface<Caso> {
  fs::path casa = fs::path(::testing::TempDir()) / "casa";
  void SetUp() override {
    VELANTO_SOLO_NEL_HARNESS();
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // Where the copy lies, read as the updates read it: what the tray's menu then says.
    const auto posto = nucleo::PostoInstallazione::riconosci(fs::path(GetParam().eseguibile).is_absolute()
                                                                 ? fs::path(GetParam().eseguibile)
                                                                 : casa / GetParam().eseguibile,
                                                             casa);
    completa = [posto, installabile = GetParam().installabile](velanto::FinestraImpostazioni::Dipendenze& d) {
      d.postoInstallazione = posto.tipo;
      d.installabileInCasa = installabile;
    };
    FinestraProva::SetUp();
  }
};

TEST_P(AggiornamentiGenerale, TheSwitchAndItsLineSayWhatThisCopyDoes) {
  const auto& c = GetParam();
  impostazioni->assegna("aggiornaDaSola", true);
  apriScheda("generale");
  auto* levetta = trova("generale.aggiornaDaSola");
  auto* riga = trova("generale.aiutoAggiornamenti");
  ASSERT_TRUE(levetta && riga);
  scorriFino(riga);
  ASSERT_TRUE(prova_qt::assesta(w));
  EXPECT_TRUE(levetta->isVisible() && riga->isVisible());
  EXPECT_EQ(levetta->isEnabled(), c.possibile);
  EXPECT_EQ(levetta->property("checked").toBool(), c.possibile) << "drawn on only where it acts";
  EXPECT_EQ(riga->property("text").toString().toStdString(), c.testo);
  // The line sits just under its switch.
  const double sotto = riga->mapToScene(QPointF(0, 0)).y() - levetta->mapToScene(QPointF(0, levetta->height())).y();
  EXPECT_GE(sotto, -0.5);
  EXPECT_LT(sotto, 60);
  const auto cartella = fs::path(VELANTO_ARTEFATTI);
  fs::create_directories(cartella);
  EXPECT_TRUE(w->grabWindow().save(
      QString::fromStdString((cartella / (std::string("generale-aggiornamenti-") + c.nome + ".png")).string())));
}

INSTANTIATE_TEST_SUITE_P(
    Copie, AggiornamentiGenerale,
    ::testing::Values(
        Caso{"perUtente", ".local/lib/velanto/1.0.0/bin/velanto", false, true,
             "Velanto controlla le versioni nuove su GitHub (con gh) e si aggiorna quando non detti da qualche minuto. "
             "Spento, dal menu: «Aggiorna adesso»."},
        Caso{"pacchetto", "/usr/bin/velanto", false, false,
             "Questa copia l'ha installata il gestore dei pacchetti, ed è lui ad aggiornarla: Velanto ti avvisa "
             "soltanto quando c'è una versione nuova."},
        Caso{"scaricata", "Scaricati/velanto/bin/velanto", true, false,
             "Gli aggiornamenti sono spenti in questa copia, che non è installata. Per averli, dal menu: «Installa "
             "Velanto nella tua cartella (~/.local)»."},
        Caso{"prova", "velanto/build/debug/Velanto/velanto", false, false,
             "Gli aggiornamenti sono spenti in questa copia di prova, che non è installata: non si aggiorna."}),
    [](const ::testing::TestParamInfo<Caso>& i) { return std::string(i.param.nome); });

}  // namespace
