#pragma once
// What a benchmark that runs the application's composition in its own process
// needs around it, as the application has it: folders of the run's own under the
// harness's root (its XDG folders point there), and the application's Qt loop
// (locale, QML module, main executor) with the run's work on it.
#include <QApplication>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "Fondamenta/Asincrono.hpp"
#include "Velanto/Applicazione.hpp"
#include "Velanto/Dettatura/AppVera.hpp"
#include "Velanto/EsecutoreQt.hpp"
#include "Velanto/ModuloQml.hpp"

namespace banco_app {

// A new folder `nome`-XXXXXX with config/Velanto, data, cache and `altre`, the
// settings file holding `impostazioni`; nothing when it could not be made.
inline std::optional<std::filesystem::path> cartella(const std::string& nome, const std::string& impostazioni,
                                                     std::initializer_list<const char*> altre = {}) {
  std::string modello = prova_desktop::radice() + "/" + nome + "-XXXXXX";
  if (!mkdtemp(modello.data())) return std::nullopt;
  const std::filesystem::path radice = modello;
  for (auto d : {"config/Velanto", "data", "cache"}) std::filesystem::create_directories(radice / d);
  for (auto d : altre) std::filesystem::create_directories(radice / d);
  std::ofstream(radice / "config/Velanto/impostazioni.json") << impostazioni;
  setenv("XDG_CONFIG_HOME", (radice / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (radice / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (radice / "cache").c_str(), 1);
  return radice;
}

// Polls `fatto` on the main loop until it holds or `limite` passes.
inline fondamenta::Compito<bool> finoAlMain(std::function<bool()> fatto, fondamenta::Durata limite) {
  const auto fine = fondamenta::orologio().adesso() + limite;
  while (!fatto()) {
    if (fondamenta::orologio().adesso() > fine) co_return false;
    co_await fondamenta::dormi(std::chrono::milliseconds(20));
  }
  co_return true;
}

// Runs `corpo` on the application's Qt loop until it ends. What it makes of the
// application lives in its frame, gone before the loop. The Qt application is made
// once per process and never freed: a second one after the first
// ended left Qt's animation timer pointing at the first one's animations (a crash at
// a benchmark's second case).
inline void conQt(const char* nome, const std::function<fondamenta::Compito<>()>& corpo) {
  if (!QApplication::instance()) {
    velanto::Applicazione::preparaQt();
    static int argc = 1;
    static std::string programma = nome;
    static char* argv[] = {programma.data(), nullptr};
    new QApplication(argc, argv);
    unsetenv("QT_NO_GLIB");
    std::setlocale(LC_NUMERIC, "C");
    velanto::Applicazione::preparaLingua();
    QApplication::setQuitOnLastWindowClosed(false);
    velanto::registraModuloQml();
  }
  // Never freed, as the app's: threads finishing late may still resume onto it.
  auto& esecutore = *new velanto::EsecutoreQt();
  fondamenta::installaPrincipale(&esecutore);
  {
    auto compito = fondamenta::avvia(
        fondamenta::principale(),
        [&corpo]() -> fondamenta::Compito<> {
          co_await corpo();
          QApplication::quit();
        },
        nome);
    QApplication::exec();
  }
  esecutore.chiudi();
}

}  // namespace banco_app
