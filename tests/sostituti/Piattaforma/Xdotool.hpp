#pragma once
// xdotool run with an argument vector to its end, for the desktop tests that
// type as the user would. Header-only.
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace prova {

inline bool xdotool(std::vector<std::string> argomenti) {
  argomenti.insert(argomenti.begin(), "xdotool");
  std::vector<char*> argv;
  for (auto& a : argomenti) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int stato = 0;
  if (waitpid(pid, &stato, 0) != pid) return false;
  return WIFEXITED(stato) && WEXITSTATUS(stato) == 0;
}

}  // namespace prova
