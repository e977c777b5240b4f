#pragma once
// Process-level start-up: the Qt application and its main executor, the
// composition root and the app state, the shell, and a clean quit on SIGINT and
// SIGTERM that shuts the core down in order first.
#include <memory>
#include <optional>
#include <string>

namespace velanto {

class Applicazione {
 public:
  // The usage text of --help.
  static const char* uso();
  static const char* versione();
  // Why the application cannot start on this display, or nothing when it can.
  static const char* problemaDisplay();
  // The environment Qt is started in (platform, GL, main loop), before the
  // QApplication is made; views under test start Qt the same way.
  static void preparaQt();
  // Once the Qt application exists: the interface's language (English when the
  // user's first language is English, else Italian) as the default locale, and
  // Qt's own texts (file dialogs, standard buttons) in it, read from `cartellaQt`,
  // Qt's translations folder when empty. False when no catalogue of Qt's serves
  // the language there: Qt's texts stay English and nothing else changes.
  static bool preparaLingua(const std::string& cartellaQt = {});

  Applicazione(int& argc, char** argv);
  ~Applicazione();
  int esegui();
  // Any thread: an address of the application's own scheme to act on, or
  // nothing for "reopen" (another launch of the program).
  void apriIndirizzo(std::optional<std::string> indirizzo);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velanto
