// The autostart entry: its content, the quoting of the program path, its
// removal, and the state read back, in a temporary XDG config folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Fondamenta/Errore.hpp"
#include "Fondamenta/FileAtomico.hpp"
#include "Piattaforma/Avvio/Avvio.hpp"

namespace {

namespace A = piattaforma::Avvio;
namespace fs = std::filesystem;

struct Cartella : ::testing::Test {
  void SetUp() override {
    base = fs::path(::testing::TempDir()) / ("avvio-" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base / "bin");
    programma = base / "bin" / "velanto";
    std::ofstream(programma) << "#!/bin/sh\n";
    voce = base / "config" / "autostart" / "velanto.desktop";
  }
  void TearDown() override { fs::remove_all(base); }
  fs::path base, programma, voce;
};

TEST(VoceAvvio, TheEntryLivesInTheXdgConfigFolder) {
  const char* prima = std::getenv("XDG_CONFIG_HOME");
  std::string salvato = prima ? prima : "";
  setenv("XDG_CONFIG_HOME", "/tmp/cfg-prova", 1);
  EXPECT_EQ(A::voce(), fs::path("/tmp/cfg-prova/autostart/velanto.desktop"));
  setenv("XDG_CONFIG_HOME", "relativa", 1);  // ignored: only absolute paths count for XDG folders
  EXPECT_EQ(A::voce(), fs::path(std::getenv("HOME")) / ".config/autostart/velanto.desktop");
  if (prima) setenv("XDG_CONFIG_HOME", salvato.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

TEST(VoceAvvio, ExecArgumentsAreQuotedForTheDesktopEntryFormat) {
  struct Caso {
    const char* dentro;
    const char* fuori;
  };
  for (const auto& c : std::initializer_list<Caso>{{"/usr/bin/velanto", "/usr/bin/velanto"},
                                                   {"/home/a b/velanto", "\"/home/a b/velanto\""},
                                                   {"/opt/v$x/velanto", "\"/opt/v\\\\$x/velanto\""},
                                                   {"/opt/a\"b", "\"/opt/a\\\\\"b\""},
                                                   {"/opt/a`b", "\"/opt/a\\\\`b\""},
                                                   {"/opt/a\\b", "\"/opt/a\\\\\\\\b\""},
                                                   {"/opt/100%/v", "/opt/100%%/v"},
                                                   {"/opt/it's", "\"/opt/it's\""},
                                                   {"", "\"\""}}) {
    EXPECT_EQ(A::argomentoExec(c.dentro), c.fuori) << c.dentro;
  }
  EXPECT_THROW(A::argomentoExec("/opt/a\nExec=rm"), fondamenta::Errore);
  EXPECT_THROW(A::argomentoExec("/opt/a\tb"), fondamenta::Errore);
}

TEST_F(Cartella, SwitchingOnWritesTheWholeEntryAndOffRemovesIt) {
  EXPECT_EQ(A::stato(voce, programma), A::Stato::nonRegistrato);
  A::registra(voce, programma);
  EXPECT_EQ(fondamenta::FileAtomico::leggi(voce),
            "[Desktop Entry]\nType=Application\nName=Velanto\nExec=" + programma.string() +
                " --autostart\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
  struct stat st {};
  ASSERT_EQ(::stat(voce.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(A::stato(voce, programma), A::Stato::attivo);
  // Written again over an old entry: replaced whole, no temporary left behind.
  A::registra(voce, programma);
  EXPECT_EQ(std::distance(fs::directory_iterator(voce.parent_path()), fs::directory_iterator()), 1);
  A::rimuovi(voce);
  EXPECT_FALSE(fs::exists(voce));
  EXPECT_EQ(A::stato(voce, programma), A::Stato::nonRegistrato);
  EXPECT_NO_THROW(A::rimuovi(voce));  // nothing to remove is fine
}

TEST_F(Cartella, StateReadsDisabledEntriesAndAMissingProgram) {
  fs::create_directories(voce.parent_path());
  std::ofstream(voce) << "[Desktop Entry]\nExec=x\nHidden=true\n";
  EXPECT_EQ(A::stato(voce, programma), A::Stato::nonRegistrato);
  std::ofstream(voce) << "[Desktop Entry]\nExec=x\nX-GNOME-Autostart-enabled=false\n";
  EXPECT_EQ(A::stato(voce, programma), A::Stato::nonRegistrato);
  std::ofstream(voce) << "[Desktop Entry]\nExec=x\n[Desktop Action a]\nHidden=true\n";
  EXPECT_EQ(A::stato(voce, programma), A::Stato::attivo);
  EXPECT_EQ(A::stato(voce, base / "manca"), A::Stato::nonTrovato);
}

TEST_F(Cartella, AnEntryThatCannotBeWrittenFailsWithAnError) {
  // A file where the autostart folder should be: even root cannot write there.
  fs::create_directories(voce.parent_path().parent_path());
  std::ofstream(voce.parent_path()) << "non una cartella";
  EXPECT_THROW(A::registra(voce, programma), fondamenta::Errore);
  EXPECT_THROW(A::registra(voce, fs::path()), fondamenta::Errore);
  EXPECT_EQ(fondamenta::FileAtomico::leggi(voce.parent_path()), "non una cartella");
}

TEST(VoceAvvio, TheProgramIsTheRunningExecutable) { EXPECT_EQ(A::programma(), fs::canonical("/proc/self/exe")); }

}  // namespace
