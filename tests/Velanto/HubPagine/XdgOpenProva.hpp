#pragma once
// xdg-open as a test sets it up in PATH, for the pages whose folder nothing opens.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Fondamenta/FileAtomico.hpp"

namespace prova_xdg {

// xdg-open first in PATH, ending at once with `codice`; with none, the folder put
// first holds no xdg-open at all and PATH has nothing else.
struct XdgOpenCheEsce {
  std::filesystem::path cartella =
      std::filesystem::path(::testing::TempDir()) / ("xdg-open-esce-" + std::to_string(::getpid()));
  std::string percorso = std::getenv("PATH") ? std::getenv("PATH") : "";
  explicit XdgOpenCheEsce(std::optional<int> codice) {
    namespace fs = std::filesystem;
    fs::remove_all(cartella);
    fs::create_directories(cartella);
    if (codice) {
      fondamenta::FileAtomico::scrivi(cartella / "xdg-open", "#!/bin/sh\nexit " + std::to_string(*codice) + "\n");
      fs::permissions(cartella / "xdg-open", fs::perms::owner_all);
      ::setenv("PATH", (cartella.string() + ":" + percorso).c_str(), 1);
    } else {
      ::setenv("PATH", cartella.c_str(), 1);
    }
  }
  ~XdgOpenCheEsce() {
    ::setenv("PATH", percorso.c_str(), 1);
    std::filesystem::remove_all(cartella);
  }
};

}  // namespace prova_xdg
