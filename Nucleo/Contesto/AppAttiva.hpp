#pragma once
// A running application as the context capture sees it, and where that knowledge
// comes from (the frontmost window and the window-class table, given from outside).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace nucleo {

struct AppAttiva {
  std::optional<std::string> bundleID;  // the identity the tables key on
  std::optional<std::string> nome;      // the name shown to the user
  std::int32_t pid = 0;
  std::optional<std::filesystem::path> percorso;  // the folder the application runs from
  bool operator==(const AppAttiva&) const = default;
};

struct FonteApp {
  // The application of the frontmost window, when there is one.
  std::function<std::optional<AppAttiva>()> primoPiano;
  // The running application with that process identifier, when there is one.
  std::function<std::optional<AppAttiva>(std::int32_t)> perPid;
};

}  // namespace nucleo
