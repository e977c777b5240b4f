// On a real X server without a tray area (the desktop harness's Xvfb): Velanto
// opens its own window, the X server shows it by its title, and the window, the
// tray menu and the status icons are kept as PNGs for a look by eye.
#include <spawn.h>
#include <sys/wait.h>

#include <QDir>
#include <QSystemTrayIcon>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Harness.hpp"
#include "Velanto/ComandoProva.hpp"
#include "Velanto/App/Guscio.hpp"
#include "Velanto/App/IconaVassoio.hpp"
#include "Velanto/Guscio/BancoGuscio.hpp"
#include "FinestraAssestata.hpp"

using namespace banco_guscio;

extern char** environ;

namespace {

// The output of xdotool, or none when it failed.
std::optional<std::string> xdotool(std::vector<std::string> argomenti) {
  argomenti.insert(argomenti.begin(), "xdotool");
  return prova_comando::esegui(std::move(argomenti));
}

std::filesystem::path cartellaArtefatti() {
  if (const char* a = std::getenv("VELANTO_ARTEFATTI")) return std::filesystem::path(a) / "guscio";
  return std::filesystem::canonical("/proc/self/exe").parent_path() / "artefatti" / "guscio";
}

void salva(const QImage& img, const std::filesystem::path& file) {
  ASSERT_FALSE(img.isNull()) << file;
  ASSERT_TRUE(img.save(QString::fromStdString(file.string()))) << file;
  EXPECT_GT(std::filesystem::file_size(file), 0u);
}

struct GuscioDesktop : ::testing::Test {
  void SetUp() override {
    VELANTO_SOLO_NEL_HARNESS();
    applicazione("xcb");
    cartella = cartellaArtefatti();
    std::filesystem::create_directories(cartella);
  }
  std::filesystem::path cartella;
  Registro registro;
};

velanto::ModelloMenu modelloRicco() {
  auto m = modelloPronto();
  m.rigaVoce = "Voce di Velanto: pronta";
  m.formattatori = {"Groq", "Anthropic"};
  m.ultime = {"Ci vediamo domani alle dieci in sala riunioni, porto io il proiettore.", "Grazie mille!"};
  m.problemi = {"Snippet illeggibili"};
  return m;
}

TEST_F(GuscioDesktop, WithoutATrayAreaTheWindowOpens) {
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "Xvfb has no tray host: the window is what is tested here";
  velanto::Guscio guscio(registro.azioni());
  guscio.aggiorna(modelloRicco());
  EXPECT_FALSE(guscio.vassoioDisponibile());
  auto* w = guscio.finestra();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(prova_qt::esposta(w));
  // The X server has it, mapped, under its title.
  std::optional<std::string> trovata;
  ASSERT_TRUE(attendi([&] {
    return (trovata = xdotool({"search", "--onlyvisible", "--name", "^Velanto$"})).has_value();
  })) << "no visible X window titled Velanto";
  EXPECT_FALSE(trovata->empty());
  EXPECT_EQ(w->title(), "Velanto");
  QCoreApplication::processEvents();
  salva(w->grabWindow(), cartella / "finestra.png");

  // Closing it leaves the process running; it comes back on request.
  w->close();
  ASSERT_TRUE(attendi([&] { return !xdotool({"search", "--onlyvisible", "--name", "^Velanto$"}).has_value(); }));
  EXPECT_TRUE(registro.chiamate.empty());
  guscio.mostraFinestra();
  ASSERT_TRUE(attendi([&] { return xdotool({"search", "--onlyvisible", "--name", "^Velanto$"}).has_value(); }));
}

TEST_F(GuscioDesktop, TheTrayMenuAndIconsAsTheyAreDrawn) {
  velanto::IconaVassoio icona(registro.azioni());
  icona.aggiorna(modelloRicco());
  icona.menu().popup(QPoint(200, 200));
  ASSERT_TRUE(prova_qt::esposta(icona.menu().windowHandle()));
  QCoreApplication::processEvents();
  salva(icona.menu().grab().toImage(), cartella / "menu.png");
  icona.menu().hide();

  for (const char* s :
       {"waveform", "waveform.circle.fill", "exclamationmark.triangle", "ellipsis.circle", "pause.circle"})
    salva(velanto::iconaSimbolo(s, Qt::black).pixmap(64, 64).toImage(),
          cartella / ("icona-" + std::string(s) + ".png"));
}

}  // namespace
