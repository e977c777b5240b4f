#include "Servizi/Voce/Priorita.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

namespace servizi::voce {
namespace {
constexpr int abbassamentoVoluto = 5;
}

int abbassamentoConcesso(int niceAttuale, long limiteNice) {
  const long minimo = 20 - std::clamp(limiteNice, 0L, 40L);
  return static_cast<int>(std::clamp(niceAttuale - minimo, 0L, static_cast<long>(abbassamentoVoluto)));
}

std::string alzaPriorita() {
  std::string fatto;
  // A session leader cannot start another session: then the group stays as it is.
  if (setsid() >= 0) {
    std::ifstream f("/proc/sys/kernel/sched_autogroup_enabled");
    int acceso = 0;
    fatto = (f >> acceso) && acceso ? "gruppo di pianificazione proprio" : "sessione propria (autogroup spento)";
  } else {
    fatto = "gruppo di pianificazione del genitore";
  }
  rlimit r{};
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, 0);
  const long limite = getrlimit(RLIMIT_NICE, &r) != 0 ? 0L
                            : r.rlim_cur == RLIM_INFINITY ? 40L
                                                          : static_cast<long>(std::min<rlim_t>(r.rlim_cur, 40));
  // Checked against the limit, not tried: a privileged user gets what any user would.
  if (int giu = errno == 0 ? abbassamentoConcesso(nice, limite) : 0; giu > 0 &&
                                                                     setpriority(PRIO_PROCESS, 0, nice - giu) == 0)
    fatto += ", nice " + std::to_string(nice - giu);
  else
    fatto += ", nice " + std::to_string(nice);
  return fatto;
}

}  // namespace servizi::voce
