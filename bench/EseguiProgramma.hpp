#pragma once
// Runs a program with its argument vector and waits for it; a failure to start
// or a non-zero exit throws, naming the script (the second argument).
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

inline void eseguiProgramma(std::vector<std::string> argomenti) {
  std::vector<char*> argv;
  for (auto& a : argomenti) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t p = ::fork();
  if (p == 0) {
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int stato = 0;
  if (p < 0 || ::waitpid(p, &stato, 0) != p || !WIFEXITED(stato) || WEXITSTATUS(stato) != 0)
    throw std::runtime_error("preparazione del materiale non riuscita: " + argomenti[1]);
}
