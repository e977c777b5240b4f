#pragma once
// Process-level start-up: the Qt application, its main executor, and a clean quit
// on SIGINT/SIGTERM.
#include <memory>

namespace velanto {

class Applicazione {
 public:
  Applicazione(int& argc, char** argv);
  ~Applicazione();
  int esegui();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velanto
