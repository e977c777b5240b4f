#include "Velanto/App/OsservaFile.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Fondamenta/Registro.hpp"

namespace velanto {
namespace {
const fondamenta::Registro registro("osserva-file");
}

OsservaFile::OsservaFile(std::filesystem::path file, std::function<void()> alCambio)
    : file_(std::move(file)), alCambio_(std::move(alCambio)), esecutore_(fondamenta::principale()) {
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  inotify_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  fermo_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  constexpr std::uint32_t eventi = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_CREATE;
  if (inotify_ < 0 || fermo_ < 0 || ::inotify_add_watch(inotify_, file_.parent_path().c_str(), eventi) < 0) {
    registro.errore("{} non osservato: {}", file_.filename().string(), std::strerror(errno));
    return;
  }
  filo_ = std::thread([this] { ascolta(); });
}

OsservaFile::~OsservaFile() {
  if (filo_.joinable()) {
    std::uint64_t uno = 1;
    [[maybe_unused]] auto n = ::write(fermo_, &uno, sizeof uno);
    filo_.join();
  }
  if (inotify_ >= 0) ::close(inotify_);
  if (fermo_ >= 0) ::close(fermo_);
}

void OsservaFile::ascolta() {
  const auto nome = file_.filename().string();
  alignas(inotify_event) std::array<char, 4096> buffer{};
  for (;;) {
    std::array<pollfd, 2> fd{{{inotify_, POLLIN, 0}, {fermo_, POLLIN, 0}}};
    if (::poll(fd.data(), fd.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fd[1].revents) return;
    bool cambiato = false;
    ssize_t letti;
    while ((letti = ::read(inotify_, buffer.data(), buffer.size())) > 0) {
      for (ssize_t i = 0; i < letti;) {
        auto* e = reinterpret_cast<const inotify_event*>(buffer.data() + i);
        if (e->len > 0 && nome == e->name) cambiato = true;
        i += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    if (cambiato) esecutore_.accoda(alCambio_);
  }
}

}  // namespace velanto
