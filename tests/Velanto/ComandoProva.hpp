#pragma once
// A short command of the desktop tests (xdotool and the like), run from an
// argument vector with PATH searched: its standard output, or none when it could
// not start or did not exit with 0. Mapped windows by exact title through it.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace prova_comando {

inline std::optional<std::string> esegui(std::vector<std::string> argomenti) {
  std::vector<char*> argv;
  for (auto& a : argomenti) argv.push_back(a.data());
  argv.push_back(nullptr);
  int tubo[2];
  if (pipe(tubo) != 0) return std::nullopt;
  posix_spawn_file_actions_t az;
  posix_spawn_file_actions_init(&az);
  posix_spawn_file_actions_adddup2(&az, tubo[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&az, tubo[0]);
  pid_t pid = -1;
  const int esito = posix_spawnp(&pid, argv[0], &az, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&az);
  close(tubo[1]);
  if (esito != 0) {
    close(tubo[0]);
    return std::nullopt;
  }
  std::string uscita;
  char buf[256];
  for (ssize_t n; (n = read(tubo[0], buf, sizeof buf)) > 0;) uscita.append(buf, static_cast<std::size_t>(n));
  close(tubo[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) return std::nullopt;
  return uscita;
}

// Mapped windows titled exactly `titolo`, by X id.
inline std::vector<std::string> finestre(const std::string& titolo) {
  auto u = esegui({"xdotool", "search", "--onlyvisible", "--name", "^" + titolo + "$"});
  std::vector<std::string> r;
  if (!u) return r;
  std::istringstream in(*u);
  for (std::string id; in >> id;) r.push_back(id);
  return r;
}

// The kind of window `id` says it is to a window manager, the first of its
// _NET_WM_WINDOW_TYPE without the prefix (the one a manager goes by): "NORMAL"
// for an ordinary window, "UTILITY" for a tool window; empty when it says none.
inline std::string tipo(const std::string& id) {
  const auto u = esegui({"xprop", "-id", id, "_NET_WM_WINDOW_TYPE"}).value_or("");
  const std::string prefisso = "= _NET_WM_WINDOW_TYPE_";
  const auto p = u.find(prefisso);
  if (p == std::string::npos) return {};
  const auto inizio = p + prefisso.size();
  return u.substr(inizio, u.find_first_of(",\n", inizio) - inizio);
}

}  // namespace prova_comando
