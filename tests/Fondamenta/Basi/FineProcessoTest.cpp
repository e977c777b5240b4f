// The program's own end: its code, what was still buffered, and, in the sanitized
// build, the leak check that would otherwise have run at exit.
#include "Fondamenta/FineProcesso.hpp"

#include "Fondamenta/Compilatore.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

TEST(FineProcesso, EndsWithItsCodeAfterWritingWhatWasBuffered) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // A stream of its own on the error output: fully buffered, so the text
        // reaches the output only if the end flushes it.
        FILE* f = ::fdopen(::dup(2), "w");
        std::setvbuf(f, nullptr, _IOFBF, 4096);
        std::fputs("ultima riga rimasta nel buffer", f);
        fondamenta::fineProcesso(7);
      },
      ::testing::ExitedWithCode(7), "ultima riga rimasta nel buffer");
}

#if defined(FONDAMENTA_CON_ASAN)
[[gnu::noinline]] void perdiMemoria() {
  [[maybe_unused]] void* volatile p = std::malloc(77);
  p = nullptr;
}

TEST(FineProcesso, ALeakIsStillReportedAndFailsTheProgram) {
  const char* opzioni = std::getenv("ASAN_OPTIONS");
  if (opzioni && std::string(opzioni).find("detect_leaks=0") != std::string::npos)
    GTEST_SKIP() << "leak detection is off in this run";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        perdiMemoria();
        fondamenta::fineProcesso(0);
      },
      [](int stato) { return WIFEXITED(stato) && WEXITSTATUS(stato) != 0; }, "detected memory leaks");
}
#endif

}  // namespace
