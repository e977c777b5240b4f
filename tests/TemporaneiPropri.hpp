#pragma once
// A temporary folder of this test program's own (TMPDIR), made before main and
// removed when the tests end. A test that counts what the code leaves in the
// temporary folder then sees only this program's files, not those of the test
// programs running beside it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace prova {

class TemporaneiPropri : public ::testing::Environment {
 public:
  TemporaneiPropri() {
    std::string modello = (std::filesystem::temp_directory_path() / "velanto-propri-XXXXXX").string();
    if (::mkdtemp(modello.data()) == nullptr) {
      std::perror("cartella temporanea propria");
      std::abort();
    }
    cartella_ = modello;
    // Before main, while the program has no other thread to read the environment.
    ::setenv("TMPDIR", modello.c_str(), 1);
  }
  void TearDown() override {
    std::error_code e;
    std::filesystem::remove_all(cartella_, e);
  }

 private:
  std::filesystem::path cartella_;
};

inline ::testing::Environment* const temporaneiPropri = ::testing::AddGlobalTestEnvironment(new TemporaneiPropri);

}  // namespace prova
