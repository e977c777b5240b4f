#pragma once
// A running application as the context capture sees it, and where that knowledge
// comes from (the frontmost window and the window-class table, given from outside).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <memory>
#include <string>

namespace piattaforma {
class Finestre;
}

namespace nucleo {

struct AppAttiva {
  std::optional<std::string> bundleID;            // the identity the tables key on
  std::optional<std::string> programma;           // the program itself (Applicazioni::programma)
  std::optional<std::string> nome;                // the name shown to the user
  std::int32_t pid = 0;                           // 0: not known
  std::optional<std::filesystem::path> percorso;  // the folder the application runs from
  std::uint32_t finestra = 0;                     // the window in front as named (FinestraAttiva::nominata); 0: none
  bool operator==(const AppAttiva&) const = default;
};

struct FonteApp {
  // The application of the frontmost window, when there is one.
  std::function<std::optional<AppAttiva>()> primoPiano;
  // The running application with that process identifier, when there is one.
  std::function<std::optional<AppAttiva>(std::int32_t)> perPid;
  // Whether the application of that process runs Qt WebEngine.
  std::function<bool(std::int32_t)> conQtWebEngine;
  // The window in front as named, with less to ask than `primoPiano`; nothing
  // when none is known.
  std::function<std::optional<std::uint32_t>()> finestraDavanti;
};

// From the frontmost X11 window: its process, and its window class read through
// the identity table; a process by pid is named after its executable; Qt WebEngine
// seen among the libraries a process has mapped, once per process.
FonteApp fonteAppX11(std::shared_ptr<piattaforma::Finestre> finestre);

}  // namespace nucleo
