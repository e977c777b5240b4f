// The application's start-up in the interface's language: Qt's own texts (the
// file dialogs, the standard buttons) come out Italian in the Italian interface,
// stay English in the English one, and a missing catalogue changes nothing else.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "FineDelProgramma.hpp"
#include "Velanto/Applicazione.hpp"

namespace {

// A text of Qt's own, as its dialogs show it.
std::string testoQt(const char* contesto, const char* testo) {
  return QCoreApplication::translate(contesto, testo).toStdString();
}

// An environment variable set for one case, then as it was.
struct Variabile {
  std::string nome;
  std::optional<std::string> prima;
  Variabile(std::string n, const char* valore) : nome(std::move(n)) {
    if (const char* v = std::getenv(nome.c_str())) prima = v;
    if (valore)
      setenv(nome.c_str(), valore, 1);
    else
      unsetenv(nome.c_str());
  }
  ~Variabile() {
    if (prima)
      setenv(nome.c_str(), prima->c_str(), 1);
    else
      unsetenv(nome.c_str());
  }
};

TEST(LinguaApp, QtsOwnTextsFollowTheInterfaceFromTheApplicationsStartUp) {
  // No display is needed for texts; the rest of the start-up is the program's own.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char nome[] = "velanto-prova";
  static char* argv[] = {nome, nullptr};
  std::optional<Variabile> lingua;
  lingua.emplace("LANGUAGE", "it_IT");
  auto app = std::make_unique<velanto::Applicazione>(argc, argv);
  lingua.reset();
  // The file dialog's buttons and labels, and the standard buttons.
  EXPECT_EQ(testoQt("QPlatformTheme", "Cancel"), "Annulla");
  EXPECT_EQ(testoQt("QPlatformTheme", "Open"), "Apri");
  EXPECT_EQ(testoQt("QFileDialog", "Look in:"), "Cerca in:");
  EXPECT_EQ(QLocale().language(), QLocale::Italian);

  struct Caso {
    const char* lingua;
    const char* cartella;  // nullptr: Qt's own
    bool caricata;
    QLocale::Language locale;
    const char* annulla;
  };
  const Caso casi[] = {
      {"en_GB", nullptr, true, QLocale::English, "Cancel"},
      {"it", nullptr, true, QLocale::Italian, "Annulla"},
      // C and POSIX speak the default interface, Italian.
      {"C", nullptr, true, QLocale::Italian, "Annulla"},
      // Qt's translations not installed: its texts stay English, the rest holds.
      {"it", "/nonexistent/qt6/translations", false, QLocale::Italian, "Cancel"},
      {"it", nullptr, true, QLocale::Italian, "Annulla"},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(std::string(c.lingua) + " " + (c.cartella ? c.cartella : "(Qt)"));
    Variabile v("LANGUAGE", c.lingua);
    EXPECT_EQ(velanto::Applicazione::preparaLingua(c.cartella ? c.cartella : ""), c.caricata);
    EXPECT_EQ(QLocale().language(), c.locale);
    EXPECT_EQ(testoQt("QPlatformTheme", "Cancel"), c.annulla);
  }
  app.reset();
}

}  // namespace
