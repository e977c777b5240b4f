// The settings window offscreen: the tabs build without QML errors, rows show
// and hide with the models, and controls write the settings.
#include <cstdlib>

#include "tests/Velanto/ImpostazioniDesktop/FinestraProva.hpp"

// Drives the settings window without a display, one tab after another, clicking controls and
// comparing the saved settings with what the window shows. The fixture picks the Qt backends and
// leaves the rest to its base class.
VELANTO_SOPPRESSIONI_FONTCONFIG

namespace {

struct Finestra : prova_impostazioni::FinestraProva {
  void SetUp() override {
    // The final 0 keeps a value already present in the environment, so a caller can choose another
    // platform. Both variables are set before the base SetUp, so that whatever it starts finds
    // them.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_QUICK_BACKEND", "software", 0);
    FinestraProva::SetUp();
  }
};

TEST_F(Finestra, TabsBuildAndControlsWriteTheSettings) {
  apriScheda("generale");
  ASSERT_NE(trova("generale.silenziaMusica"), nullptr);
  EXPECT_EQ(trova("generale.notaComando")->isVisible(), false);
  EXPECT_TRUE(trova("generale.silenziaApp")->isEnabled());
  clic(trova("generale.silenziaMusica"));
  EXPECT_EQ(salvato()["silenziaMusica"], false);
  // The per-app control depends on the music switch: enabled above while that was on, disabled
  // once it is saved as false.
  EXPECT_FALSE(trova("generale.silenziaApp")->isEnabled());
  clic(trova("generale.avvioAllAccesso"));
  EXPECT_TRUE(std::filesystem::exists(dir / "autostart" / "velanto.desktop"));

  apriScheda("formattazione");
  EXPECT_TRUE(trova("formattazione.chiFormatta")->isVisible());
  EXPECT_TRUE(trova("formattazione.riserva")->isVisible());
  EXPECT_EQ(trova("chiave.velanto-groq.presenza")->property("text").toString(), "Nel Portachiavi");
  EXPECT_EQ(trova("chiave.velanto-openai.presenza")->property("text").toString(), "Manca");
  // With no key stored there is nothing to remove or try, so one button is hidden and the other
  // disabled.
  EXPECT_FALSE(trova("chiave.velanto-openai.togli")->isVisible());
  EXPECT_FALSE(trova("chiave.velanto-openai.prova")->isEnabled());

  apriScheda("storico");
  EXPECT_EQ(trova("storico.quante")->property("text").toString(), "0");
  EXPECT_FALSE(trova("storico.giorniAudio")->isEnabled());
  EXPECT_EQ(trova("storico.giorniTesto")->property("text").toString(), "Per 14 giorni");
  clic(trova("storico.teniAudio"));
  EXPECT_EQ(salvato()["teniAudio"], true);
  EXPECT_TRUE(trova("storico.giorniAudio")->isEnabled());
  // Checked last, so that warnings from all three tabs and their clicks count.
  EXPECT_TRUE(avvisiQt().isEmpty()) << avvisiQt().join("\n").toStdString();
}

}  // namespace
