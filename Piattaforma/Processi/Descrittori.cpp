/*
 * Lists the process's descriptors from /proc/self/fd and, by comparing the listings before and
 * after a callback, marks the new ones close-on-exec.
 */
#include "Piattaforma/Processi/Descrittori.hpp"

#include <fcntl.h>

#include <charconv>
#include <filesystem>
#include <string>
#include <system_error>

namespace piattaforma {

std::set<int> descrittoriAperti() {
  std::set<int> r;
  std::error_code ec;
  // An error ends the loop without throwing; the names read until then are kept.
  for (std::filesystem::directory_iterator i("/proc/self/fd", ec), fine; !ec && i != fine; i.increment(ec)) {
    const auto nome = i->path().filename().string();
    int fd = -1;
    if (std::from_chars(nome.data(), nome.data() + nome.size(), fd).ec == std::errc{}) r.insert(fd);
  }
  // The listing's own descriptor is among them, and closed by now.
  std::erase_if(r, [](int fd) { return ::fcntl(fd, F_GETFD) < 0; });
  return r;
}

bool chiusoAllEsecuzione(int fd) {
  const int bandiere = ::fcntl(fd, F_GETFD);
  if (bandiere < 0) return false;
  // The other flags are kept, and nothing is written when the bit is already set.
  return (bandiere & FD_CLOEXEC) || ::fcntl(fd, F_SETFD, bandiere | FD_CLOEXEC) == 0;
}

void conChiusuraAllEsecuzione(const std::function<void()>& apri) {
  // With 0, 1, 2 open before and 0 to 4 after, only 3 and 4 are marked.
  const auto prima = descrittoriAperti();
  apri();
  for (int fd : descrittoriAperti())
    if (!prima.count(fd)) chiusoAllEsecuzione(fd);
}

}  // namespace piattaforma
