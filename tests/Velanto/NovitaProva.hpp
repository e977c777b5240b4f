#pragma once
// The what's-new window's desktop tests: its items by name and its photographs,
// saved under the test program's artefacts folder.
#include <gtest/gtest.h>

#include <QQuickWindow>

#include <filesystem>
#include <string>

#include "tests/Velanto/ModelliRapporto/ElementoVista.hpp"

namespace prova_novita {

using prova_modelli::elemento;

inline void foto(QQuickWindow* w, const std::string& nome) {
  const std::filesystem::path d = VELANTO_ARTEFATTI;
  std::filesystem::create_directories(d);
  ASSERT_TRUE(w->grabWindow().save(QString::fromStdString((d / (nome + ".png")).string())));
}

}  // namespace prova_novita
