#include "Fondamenta/FineProcesso.hpp"

#include <unistd.h>

#include <cstdio>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace fondamenta {

void fineProcesso(int codice) {
  std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
  // Exits with the sanitizer's own code when it finds a leak.
  __lsan_do_leak_check();
#endif
  ::_exit(codice);
}

}  // namespace fondamenta
