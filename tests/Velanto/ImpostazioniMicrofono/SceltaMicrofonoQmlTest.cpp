// The microphone picker in the settings window, offscreen: its entries over a
// scripted sound system, the separator that cannot be chosen, and a choice stored.
#include <cstdlib>

#include "Nucleo/Audio/SistemaAudioProva.hpp"
#include "Velanto/EsecutoreQt.hpp"
#include "tests/Velanto/ImpostazioniDesktop/FinestraProva.hpp"

VELANTO_SOPPRESSIONI_FONTCONFIG

namespace {

struct PickerMicrofono : prova_impostazioni::FinestraProva {
  std::shared_ptr<prova_audio::SistemaAudioProva> sistema = std::make_shared<prova_audio::SistemaAudioProva>();
  std::unique_ptr<velanto::EsecutoreQt> principale;
  void TearDown() override {
    FinestraProva::TearDown();
    fondamenta::installaPrincipale(nullptr);
    if (principale) principale->chiudi();
  }
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_QUICK_BACKEND", "software", 0);
    sistema->elenco = {prova_audio::sorgente(1, "interno", piattaforma::trasporto::integrato, 48000),
                       prova_audio::sorgente(2, "usb", piattaforma::trasporto::usb, 44100)};
    sistema->predefinito = 2;
    FinestraProva::SetUp();
    if (HasFatalFailure()) return;
    // The device notices go to the main executor, as in the application.
    principale = std::make_unique<velanto::EsecutoreQt>();
    fondamenta::installaPrincipale(principale.get());
    // The same window, with devices.
    finestra = std::make_unique<velanto::FinestraImpostazioni>(velanto::FinestraImpostazioni::Dipendenze{
        *impostazioni, *avvio, {}, [this] { return storico.get(); }, [] { return false; }, {}, {}, {}, sistema});
    w = finestra->mostra();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(prova_qt::esposta(w));
  }
};

TEST_F(PickerMicrofono, ListsTheDevicesAndStoresTheOneChosen) {
  apriScheda("generale");
  auto* casella = trova("generale.microfono.casella");
  ASSERT_NE(casella, nullptr);
  EXPECT_EQ(casella->property("currentText").toString(), "Automatico (Microfono usb)");
  auto spiegazione = [&] { return trova("generale.microfono.spiegazione")->property("text").toString().toStdString(); };
  ASSERT_NE(trova("generale.microfono.spiegazione"), nullptr);
  EXPECT_EQ(spiegazione().rfind("In automatico Velanto usa il microfono predefinito del sistema", 0), 0u);
  EXPECT_EQ(casella->property("count").toInt(), 4);
  clic(casella);
  auto* separatore = trova("generale.microfono.voce.1");
  ASSERT_NE(separatore, nullptr);
  EXPECT_FALSE(separatore->isEnabled());
  clic(trova("generale.microfono.voce.2"));
  EXPECT_EQ(salvato()["uidMicrofono"], "interno");
  EXPECT_EQ(salvato()["nomeMicrofono"], "Microfono interno");
  EXPECT_EQ(casella->property("currentText").toString(), "Microfono interno");
  EXPECT_EQ(spiegazione(),
            "Velanto usa sempre questo, anche per le riunioni. Se lo stacchi fa come in automatico finché non torna.");
  EXPECT_FALSE(trova("generale.preferisciIntegrato") && trova("generale.preferisciIntegrato")->isVisible());
  EXPECT_TRUE(avvisiQt().isEmpty()) << qPrintable(avvisiQt().join("\n"));
}

// A device with a long name: the picker narrows, its title stays whole.
TEST_F(PickerMicrofono, ALongDeviceNameLeavesTheTitleWhole) {
  auto lungo = prova_audio::sorgente(3, "lungo", piattaforma::trasporto::usb, 48000);
  lungo.nome = "Scheda audio esterna con un nome lunghissimo dato dal costruttore, modello 2026 rev. B";
  sistema->elenco.push_back(lungo);
  sistema->cambia();
  apriScheda("generale");
  auto* titolo = trova("generale.microfono.titolo");
  auto* casella = trova("generale.microfono.casella");
  ASSERT_NE(titolo, nullptr);
  ASSERT_NE(casella, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return casella->property("count").toInt() == 5; }, 5000));
  QCoreApplication::processEvents();
  EXPECT_GE(titolo->width(), titolo->implicitWidth()) << "«Microfono da usare» is cut";
  const auto destra = casella->mapToScene(QPointF(casella->width(), 0)).x();
  EXPECT_LE(destra, w->width()) << "the picker runs past the window";
}

}  // namespace
