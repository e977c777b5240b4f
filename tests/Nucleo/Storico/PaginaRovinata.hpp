#pragma once
// Damage past a history's first page: its second page (the root of the entries'
// table) overwritten with random bytes, the header and the schema left sound, as
// a bad sector or a stray write leaves it. The database must be closed.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "Fondamenta/FileAtomico.hpp"

namespace prova_storico {

inline void rovinaLaSecondaPagina(const std::filesystem::path& database, unsigned seme) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
  auto intero = [&](const char* q) {
    sqlite3_stmt* s = nullptr;
    long long v = -1;
    if (sqlite3_prepare_v2(db, q, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
      v = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return v;
  };
  const auto radice = intero("SELECT rootpage FROM sqlite_master WHERE name = 'dettature'");
  const auto pagina = static_cast<std::size_t>(intero("PRAGMA page_size"));
  // Every page in the file itself, none left in the journal.
  EXPECT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  ASSERT_EQ(radice, 2);
  std::string byte = fondamenta::FileAtomico::leggi(database);
  ASSERT_GE(byte.size(), 2 * pagina);
  std::mt19937 caso(seme);
  for (std::size_t i = pagina; i < 2 * pagina; ++i) byte[i] = static_cast<char>(caso());
  std::fstream f(database, std::ios::binary | std::ios::in | std::ios::out);
  f.write(byte.data(), static_cast<std::streamsize>(byte.size()));
}

}  // namespace prova_storico
