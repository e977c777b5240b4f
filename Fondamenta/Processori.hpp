#pragma once
// The processors this process may run on: all of the machine's unless it was
// started on fewer (taskset, a cpuset). Header only, so that the speech service,
// a program of its own, counts them the same way as the application.
#include <sched.h>

#include <algorithm>

namespace fondamenta {

inline int processoriConcessi() {
  cpu_set_t insieme;
  CPU_ZERO(&insieme);
  return sched_getaffinity(0, sizeof insieme, &insieme) == 0 ? std::max(1, CPU_COUNT(&insieme)) : 1;
}

}  // namespace fondamenta
