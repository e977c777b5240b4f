/*
 * Opens a file with close-on-exec set from the start, retrying after signals, and hands the
 * descriptor to a stream buffer.
 */
#include "Fondamenta/FileFlussi.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace fondamenta {

std::unique_ptr<BufferFile> bufferChiusoAllEsecuzione(const std::filesystem::path& percorso, bool scrittura) {
  const int bandiere = scrittura ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY;
  const auto modo = scrittura ? std::ios::out | std::ios::trunc | std::ios::binary : std::ios::in | std::ios::binary;
  int fd;
  do fd = ::open(percorso.c_str(), bandiere | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  // This buffer is not open, which the stream built on it turns into its fail state.
  if (fd < 0) return std::make_unique<BufferFile>();
  // The buffer owns the descriptor from here on, and closes it.
  auto buf = std::make_unique<BufferFile>(fd, modo);
  if (!buf->is_open()) ::close(fd);
  return buf;
}

}  // namespace fondamenta
