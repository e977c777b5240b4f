#pragma once
// A thread of its own for one blocking wait (a child process's end): it runs `lavoro`
// once and ends. It is detached, so whatever `lavoro` needs it must hold itself.
// `nome` is the thread's system name: Linux keeps at most 15 characters, so callers
// pass a short form; a longer name keeps its tail.
#include <functional>
#include <string>

namespace fondamenta {

// Throws std::system_error when the system refuses a new thread.
void avviaFiloAttesa(std::string nome, std::function<void()> lavoro);

}  // namespace fondamenta
