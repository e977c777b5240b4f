#pragma once
// A desktop test program ends as the application does: once every result is
// written, the leak check runs and the process ends without the libraries' exit
// handlers. Those handlers race their own threads (Qt Multimedia's sound-server
// engine) or unload the GL driver first, whose allocations would then look lost.
#include <gtest/gtest.h>

#include "Fondamenta/FineProcesso.hpp"

namespace prova_fine {

struct FineDelProgramma : ::testing::EmptyTestEventListener {
  void OnTestProgramEnd(const ::testing::UnitTest& u) override { fondamenta::fineProcesso(u.Passed() ? 0 : 1); }
};
inline const bool fineRegistrata = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new FineDelProgramma);
  return true;
}();

}  // namespace prova_fine
