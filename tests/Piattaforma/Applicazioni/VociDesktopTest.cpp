// The program behind a window among real desktop entries: each text editor and
// terminal by its own entry, though the tables count them as one kind; the
// folders' order, a removed entry, an entry installed while the program runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "Piattaforma/Applicazioni/Applicazioni.hpp"
#include "Piattaforma/Applicazioni/VociDesktop.hpp"
#include "VociDesktopVere.hpp"
#include "tests/Fondamenta/Basi/AmbienteSalvato.hpp"
#include "tests/Fondamenta/Basi/CartellaProvvisoria.hpp"

namespace {

namespace fs = std::filesystem;
using piattaforma::VoceDesktop;
using piattaforma::VociDesktop;
namespace A = piattaforma::Applicazioni;

TEST(VociDesktop, EachEditorAndTerminalIsFoundByItsOwnEntryThoughTheTablesCountThemAsOneKind) {
  prova_basi::CartellaProvvisoria c;
  prova_desktop_voci::scrivi(*c);
  VociDesktop voci({*c / "applications"});
  for (const auto& f : prova_desktop_voci::kFinestre) {
    SCOPED_TRACE(f.istanza);
    EXPECT_EQ(voci.perFinestra(f.classe, f.istanza), (VoceDesktop{f.id, f.nome}));
    // A process named after its executable only.
    EXPECT_EQ(voci.perFinestra(f.istanza), (VoceDesktop{f.id, f.nome}));
    EXPECT_EQ(voci.perId(f.id), (VoceDesktop{f.id, f.nome}));
    EXPECT_EQ(voci.perId(std::string(f.id) + ".desktop"), (VoceDesktop{f.id, f.nome}));
  }
  EXPECT_EQ(voci.perFinestra("KeePassXC", "keepassxc"), std::nullopt);
  EXPECT_EQ(voci.perFinestra("", ""), std::nullopt);
  EXPECT_EQ(voci.perId("org.gnome.Nonce"), std::nullopt);

  // The kinds the tables key on stay as they were.
  EXPECT_EQ(A::identita("Mousepad", "mousepad").bundleID, A::identita("Gedit", "gedit").bundleID);
  EXPECT_EQ(A::identita("Xfce4-terminal", "xfce4-terminal"), A::identita("XTerm", "xterm"));
}

TEST(VociDesktop, StartupWMClassComesFirstAndAnEntryInMenusBeforeAHiddenOne) {
  prova_basi::CartellaProvvisoria c;
  fs::create_directories(*c / "applications/kde4");
  auto voce = [&](const std::string& file, const std::string& corpo) {
    std::ofstream(*c / "applications" / file) << "[Desktop Entry]\nType=Application\n" << corpo;
  };
  // A browser whose window class is none of its id's parts.
  voce("chromium.desktop", "Name=Chromium Web Browser\nExec=/usr/bin/chromium %U\nStartupWMClass=chromium\n");
  voce("strumento.desktop", "Name=Strumento\nExec=chromium --app=x\n");
  // Two entries starting the same program: the one shown in menus.
  voce("a-nascosta.desktop", "Name=Nascosta\nExec=editore --preferences\nNoDisplay=true\n");
  voce("b-editore.desktop", "Name=Editore\nExec=\"/opt/Editore Uno/editore\" %F\n");
  // Past env and its variables; a name with escapes; a sub-folder's id.
  voce("kde4/okteta.desktop", "Name=Okteta\\sEditor\nExec=env QT_SCALE=2 okteta\n");
  // Not applications, or without a name.
  voce("collegamento.desktop", "Name=Sito\nType=Link\nURL=https://x\n");
  std::ofstream(*c / "applications/vuota.desktop") << "[Desktop Entry]\nType=Application\nExec=vuota\n";
  // An id that is none of the window's names, found by StartupWMClass alone,
  // before an entry whose program has the class's name; its localised names
  // (before and after its own) are not its name.
  voce("it.esempio.Lettore.desktop",
       "Name[it]=Lettore musicale\nName=Music Player\nName[de]=Musikspieler\nExec=lettore %U\n"
       "StartupWMClass=LettoreMusicale\n");
  voce("altro.desktop", "Name=Altro\nExec=lettoremusicale\n");
  VociDesktop voci({*c / "applications"});
  EXPECT_EQ(voci.perFinestra("Chromium", "chromium"), (VoceDesktop{"chromium", "Chromium Web Browser"}));
  EXPECT_EQ(voci.perFinestra("Editore", "editore"), (VoceDesktop{"b-editore", "Editore"}));
  EXPECT_EQ(voci.perFinestra("okteta"), (VoceDesktop{"kde4-okteta", "Okteta Editor"}));
  EXPECT_EQ(voci.perFinestra("LettoreMusicale", "lettore-musicale"), (VoceDesktop{"it.esempio.Lettore", "Music Player"}));
  EXPECT_EQ(voci.perId("collegamento"), std::nullopt);
  EXPECT_EQ(voci.perFinestra("vuota"), std::nullopt);
}

TEST(VociDesktop, TheFirstFolderOwnsAnIdAndAnEntryInstalledMeanwhileIsFound) {
  prova_basi::CartellaProvvisoria utente, sistema;
  fs::create_directories(*utente / "applications");
  prova_desktop_voci::scrivi(*sistema);
  // The user's own copy renames one program and removes another.
  std::ofstream(*utente / "applications/org.gnome.gedit.desktop")
      << "[Desktop Entry]\nType=Application\nName=Il mio gedit\nExec=gedit %U\n";
  std::ofstream(*utente / "applications/org.kde.kwrite.desktop") << "[Desktop Entry]\nType=Application\nHidden=true\n";
  {
    // As the application finds them: $XDG_DATA_HOME, then $XDG_DATA_DIRS in order.
    prova_basi::AmbienteSalvato salvato{"XDG_DATA_HOME", "XDG_DATA_DIRS"};
    ::setenv("XDG_DATA_HOME", (*utente).c_str(), 1);
    ::setenv("XDG_DATA_DIRS", ((*sistema).string() + ":/nessuna/cartella").c_str(), 1);
    auto& voci = VociDesktop::diSistema();
    EXPECT_EQ(voci.perFinestra("Gedit", "gedit"), (VoceDesktop{"org.gnome.gedit", "Il mio gedit"}));
    EXPECT_EQ(voci.perFinestra("kwrite", "kwrite"), std::nullopt);
    EXPECT_EQ(A::programma("Mousepad", "mousepad"), "org.xfce.mousepad");
    EXPECT_EQ(A::programma("KeePassXC", "keepassxc"), "keepassxc");
    EXPECT_EQ(A::programma("", "MyTool.desktop"), "mytool");

    EXPECT_EQ(A::programma("Nuovo", "nuovo"), "nuovo");
    // Installed while the application runs: its folder changes, and is read again.
    // The folder's time moves on at the file system's granularity.
    const auto prima = fs::last_write_time(*utente / "applications");
    std::ofstream(*utente / "applications/it.esempio.Nuovo.desktop")
        << "[Desktop Entry]\nType=Application\nName=Nuovo\nExec=nuovo\n";
    if (fs::last_write_time(*utente / "applications") == prima)
      fs::last_write_time(*utente / "applications", prima + std::chrono::seconds(1));
    EXPECT_EQ(A::programma("Nuovo", "nuovo"), "it.esempio.Nuovo");
  }
}

}  // namespace
