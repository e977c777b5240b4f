// The settings window on a real X server: each tab is drawn and kept as a
// picture, and a switch clicked in the window reaches the stored user defaults.
#include <cstdlib>

#include "Harness.hpp"
#include "tests/Velanto/ImpostazioniDesktop/FinestraProva.hpp"

VELANTO_SOPPRESSIONI_FONTCONFIG

namespace {

std::filesystem::path artefatti() {
  auto d = std::filesystem::canonical("/proc/self/exe").parent_path() / "artefatti" / "impostazioni";
  std::filesystem::create_directories(d);
  return d;
}

struct FinestraDesktop : prova_impostazioni::FinestraProva {
  void SetUp() override {
    VELANTO_SOLO_NEL_HARNESS();
    setenv("QT_QPA_PLATFORM", "xcb", 1);  // the harness's X server, whatever the caller had
    FinestraProva::SetUp();
  }
};

TEST_F(FinestraDesktop, EachTabIsDrawnAndAClickedSwitchIsStored) {
  EXPECT_EQ(w->width(), 720);
  for (const char* scheda : {"generale", "formattazione", "storico"}) {
    apriScheda(scheda);
    const auto foto = w->grabWindow();
    ASSERT_FALSE(foto.isNull()) << scheda;
    const auto file = artefatti() / (std::string("impostazioni-") + scheda + ".png");
    ASSERT_TRUE(foto.save(QString::fromStdString(file.string()))) << file;
  }
  apriScheda("generale");
  scorriFino(trova("generale.avvioAllAccesso"));
  ASSERT_TRUE(w->grabWindow().save(QString::fromStdString((artefatti() / "impostazioni-generale-fondo.png").string())));
  ASSERT_EQ(impostazioni->valore("suoniDettatura"), true);
  clic(trova("generale.suoniDettatura"));
  EXPECT_EQ(impostazioni->valore("suoniDettatura"), false);
  EXPECT_EQ(salvato()["suoniDettatura"], false);
  EXPECT_TRUE(avvisiQt().isEmpty()) << avvisiQt().join("\n").toStdString();
}

}  // namespace
