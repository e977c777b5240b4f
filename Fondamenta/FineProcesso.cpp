#include "Fondamenta/FineProcesso.hpp"

#include <unistd.h>

#include <cstdio>

#include "Fondamenta/Compilatore.hpp"
#include "Fondamenta/Percorsi.hpp"

#if defined(FONDAMENTA_CON_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

namespace fondamenta {

void fineProcesso(int codice) {
  std::fflush(nullptr);
  // What the exit handlers would have removed.
  Percorsi::togliSostitute();
#if defined(FONDAMENTA_CON_ASAN)
  // Exits with the sanitizer's own code when it finds a leak.
  __lsan_do_leak_check();
#endif
  ::_exit(codice);
}

}  // namespace fondamenta
