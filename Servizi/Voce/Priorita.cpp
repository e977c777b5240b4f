/*
 * Raises the process's claim on the CPU within what RLIMIT_NICE grants: it tries to start a
 * session, then lowers the nice value of its scheduling group and last its own. Both reductions
 * use the same calculation, and a step that is refused leaves its value as it was, so the returned
 * line reports what resulted.
 */
#include "Servizi/Voce/Priorita.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>

namespace servizi::voce {
namespace {
constexpr int abbassamentoVoluto = 5;
constexpr const char* fileGruppo = "/proc/self/autogroup";

// The group's nice value lowered as far as `limite` allows; what it is afterwards.
std::optional<int> abbassaGruppo(long limite) {
  std::ifstream f(fileGruppo);
  auto nice = niceDelGruppo(std::string(std::istreambuf_iterator<char>(f), {}));
  if (!nice) return std::nullopt;
  if (int giu = abbassamentoConcesso(*nice, limite); giu > 0) {
    std::ofstream s(fileGruppo);
    // The kernel can refuse the write, which shows only once the stream is flushed; the old value
    // is then the answer.
    if (s << (*nice - giu) << std::flush) return *nice - giu;
  }
  return nice;
}

}  // namespace

int abbassamentoConcesso(int niceAttuale, long limiteNice) {
  // With a limit of 22 the floor is 20 - 22 = -2, so from nice 0 only 2 steps are granted; with 0
  // the floor is 20 and the result is clamped to 0.
  const long minimo = 20 - std::clamp(limiteNice, 0L, 40L);
  return static_cast<int>(std::clamp(niceAttuale - minimo, 0L, static_cast<long>(abbassamentoVoluto)));
}

std::optional<int> niceDelGruppo(const std::string& testo) {
  std::istringstream s(testo);
  std::string gruppo, parola;
  int nice = 0;
  if (!(s >> gruppo >> parola >> nice) || gruppo.rfind("/autogroup-", 0) != 0 || parola != "nice" || nice < -20 ||
      nice > 19)
    return std::nullopt;
  return nice;
}

std::string alzaPriorita() {
  rlimit r{};
  const long limite = getrlimit(RLIMIT_NICE, &r) != 0 ? 0L
                      : r.rlim_cur == RLIM_INFINITY   ? 40L
                                                      : static_cast<long>(std::min<rlim_t>(r.rlim_cur, 40));
  std::string fatto;
  // A session leader cannot start another session: then the group stays as it is.
  if (setsid() >= 0) {
    std::ifstream f("/proc/sys/kernel/sched_autogroup_enabled");
    int acceso = 0;
    if ((f >> acceso) && acceso) {
      fatto = "gruppo di pianificazione proprio";
      if (auto n = abbassaGruppo(limite)) fatto += " (nice " + std::to_string(*n) + ")";
    } else {
      fatto = "sessione propria (autogroup spento)";
    }
  } else {
    fatto = "gruppo di pianificazione del genitore";
  }
  // getpriority can rightly return -1, so only errno, cleared first, tells a failure from that
  // nice value.
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, 0);
  // Checked against the limit, not tried: a privileged user gets what any user would.
  if (int giu = errno == 0 ? abbassamentoConcesso(nice, limite) : 0;
      giu > 0 && setpriority(PRIO_PROCESS, 0, nice - giu) == 0)
    fatto += ", nice " + std::to_string(nice - giu);
  else fatto += ", nice " + std::to_string(nice);
  return fatto;
}

}  // namespace servizi::voce
