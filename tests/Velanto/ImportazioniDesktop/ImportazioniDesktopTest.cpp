// Audio imported twice in one run of the real application on the harness's
// desktop: the meetings section's button opens its file dialog, the file is
// chosen by keyboard as a user would, the meeting is read and transcribed by
// the app's own speech service (installed from the cache the "voce" fixture
// fills); then, with the imported meeting's page open, the same button opens
// the dialog again and a second meeting comes in.
#include <gtest/gtest.h>

#include "Harness.hpp"
#include "Velanto/Dettatura/AppVera.hpp"

namespace {

using namespace prova_app;

const std::vector<std::string> kDialogo = {"xdotool", "search", "--onlyvisible", "--name", "^Importa un audio$"};

bool dialogoAperto() { return prova_desktop::esegui(kDialogo) == 0; }

// The dialog holds the keyboard, as it does for a user who clicks the button.
bool dialogoHaLaTastiera() {
  return prova_desktop::uscitaDi({"xdotool", "getwindowfocus", "getwindowname"}).value_or("") == "Importa un audio";
}

// The path typed into the dialog's name field, then Enter. `xdotool type` sends
// a newline as the Linefeed key, which no dialog takes for Enter: Return goes
// on its own, as from a keyboard.
bool scegli(const std::string& file) {
  return prova_desktop::esegui({"xdotool", "type", "--delay", "5", file}) == 0 &&
         prova_desktop::esegui({"xdotool", "key", "Return"}) == 0;
}

}  // namespace

TEST(ImportazioniApp, ASecondImportInTheSameRunOpensItsDialogAndBringsInASecondMeeting) {
  VELANTO_SOLO_NEL_HARNESS();
  AppVera app(VELANTO_PROGRAMMA, VELANTO_CACHE);
  ASSERT_FALSE(app.radice().empty());
  const auto coda = [&] { return app.coda() + app.controlli(); };
  ASSERT_TRUE(app.avvia("app: pronta (motore", 60s)) << "l'app non è pronta entro 60 s" << coda();
  ASSERT_TRUE(app.attendiNelRegistro("app: trascrizione pronta", 0, 120s))
      << "il servizio della voce non è pronto entro 120 s" << coda();
  const std::vector<std::string> file = {
      (prova_desktop::parlato("importa-primo", "Please send the quarterly report to the team before Friday."),
       prova_desktop::radice() + "/importa-primo.wav"),
      (prova_desktop::parlato("importa-secondo", "The budget moves to the next quarter."),
       prova_desktop::radice() + "/importa-secondo.wav")};
  ASSERT_TRUE(app.tocca("Rorurorad")) << coda();

  for (std::size_t i = 0; i < file.size(); ++i) {
    SCOPED_TRACE("importazione " + std::to_string(i + 1));
    const auto importati = app.quante("audio importato"), trascritte = app.quante("riunione trascritta");
    ASSERT_TRUE(app.tocca("Importa un audio…")) << coda();
    ASSERT_TRUE(finoA(dialogoAperto, 10s)) << "il dialogo dei file non si apre" << coda();
    ASSERT_TRUE(finoA(dialogoHaLaTastiera, 10s)) << "il dialogo non ha la tastiera" << coda();
    ASSERT_TRUE(scegli(file[i]));
    ASSERT_TRUE(finoA([] { return !dialogoAperto(); }, 10s)) << "il dialogo non prende il file" << coda();
    ASSERT_TRUE(app.attendiNelRegistro("audio importato", importati, 60s)) << coda();
    // The import ends with the meeting transcribed; its page is open meanwhile.
    ASSERT_TRUE(app.attendiNelRegistro("riunione trascritta", trascritte, 300s)) << coda();
    EXPECT_EQ(cartelleRiunioni(app.riunioni()).size(), i + 1);
  }
}
