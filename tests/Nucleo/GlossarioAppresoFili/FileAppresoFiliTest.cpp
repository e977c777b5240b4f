/*
 * Runs two recording threads and one removing thread against the same glossary file, then counts
 * the entries to show that no change overwrote another.
 */
#include <gtest/gtest.h>

#include "tests/Fondamenta/Basi/CartellaProvvisoria.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "Nucleo/Glossario/GlossarioAppreso.hpp"

namespace fs = std::filesystem;
namespace GA = nucleo::GlossarioAppreso;
using cervello::Apprendimento::Confronto;

// The watcher records while a page removes: overlapping read-modify-writes
// would lose entries.
TEST(FileAppresoFili, ConcurrentChangesAreNotLost) {
  prova_basi::CartellaProvvisoria provvisoria;
  const fs::path cartella = *provvisoria;
  const auto file = GA::file(cartella);
  const auto quando = std::chrono::sys_days{std::chrono::year{2026} / 1 / 15};
  constexpr int kPerFilo = 25;

  auto registra = [&](const std::string& prefisso) {
    for (int k = 0; k < kPerFilo; ++k) {
      const auto da = prefisso + std::to_string(k);
      GA::registraNelFile(Confronto{{{da, "Nome" + da, std::nullopt, true, false}}, {}, {}, 1.0}, file, quando);
    }
  };
  auto togli = [&] {
    for (int k = 0; k < kPerFilo; ++k)
      GA::togliDalFile("x" + std::to_string(k) + " \u2192 Nomex" + std::to_string(k), file);
  };
  // Seeds the 25 "x" entries before any thread starts, so each removal has a pair to find.
  registra("x");
  {
    std::thread a(registra, "a"), b(registra, "b"), c(togli);
    a.join();
    b.join();
    c.join();
  }
  const auto g = GA::carica(file);
  // The 25 "x" entries are gone, leaving 25 from "a" and 25 from "b", 50 in all. A lost write
  // would change this count or that of the removals.
  EXPECT_EQ(g.voci.size(), 2u * kPerFilo);
  EXPECT_EQ(g.tolte.size(), static_cast<std::size_t>(kPerFilo));
  fs::remove_all(cartella);
}
