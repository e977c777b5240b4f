#include <cstdio>
#include <cstring>

#include "Velanto/Applicazione.hpp"

int main(int argc, char** argv) {
  // Options are read before Qt so that --help never needs a display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(velanto::Applicazione::uso(), stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("velanto %s\n", velanto::Applicazione::versione());
      return 0;
    }
    std::fprintf(stderr, "velanto: opzione sconosciuta «%s»\n\n%s", argv[i], velanto::Applicazione::uso());
    return 2;
  }
  if (auto problema = velanto::Applicazione::problemaDisplay()) {
    std::fprintf(stderr, "velanto: %s\n", problema);
    return 1;
  }
  velanto::Applicazione app(argc, argv);
  return app.esegui();
}
