#pragma once
// The service answers a user waiting at the keyboard: on a busy machine its calls
// should win the cores. Without privileges a process may not lower its nice value,
// so it takes a scheduling group of its own (the kernel's autogroup shares the CPU
// between groups, not between the many threads of a build), and a lower nice value
// only where the user's RLIMIT_NICE allows it. In a group of its own the process's
// nice value weighs only against its own threads: the group's nice value is the
// one that weighs against the other groups, so that is lowered too.
#include <optional>
#include <string>

namespace servizi::voce {

// How much the nice value may be lowered: the limit's ceiling is 20 - rlim_cur.
int abbassamentoConcesso(int niceAttuale, long limiteNice);

// The group's nice value in the text of /proc/self/autogroup ("/autogroup-7 nice 0").
std::optional<int> niceDelGruppo(const std::string& testo);

// Applies what is allowed; a line for the log saying what was done.
std::string alzaPriorita();

}  // namespace servizi::voce
