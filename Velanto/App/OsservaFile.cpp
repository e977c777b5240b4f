#include "Velanto/App/OsservaFile.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Fondamenta/Registro.hpp"

namespace velanto {
namespace {
const fondamenta::Registro registroOsservaFile("osserva-file");
}

OsservaFile::OsservaFile(std::filesystem::path file, std::function<void()> alCambio)
    : file_(std::move(file)), alCambio_(std::move(alCambio)), esecutore_(fondamenta::principale()) {
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  inotify_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  constexpr std::uint32_t eventi = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_CREATE;
  if (inotify_ < 0 || ::inotify_add_watch(inotify_, file_.parent_path().c_str(), eventi) < 0) {
    registroOsservaFile.errore("{} non osservato: {}", file_.filename().string(), std::strerror(errno));
    return;
  }
  attivo_ = filo_.avvia([this] { filo_.osserva(inotify_, [this] { leggi(); }); }, std::chrono::seconds(5));
  if (!attivo_) registroOsservaFile.errore("{} non osservato: il filo non è partito", file_.filename().string());
}

OsservaFile::~OsservaFile() {
  // The loop ends before the descriptor it watches is closed.
  filo_.ferma();
  filo_.attendi();
  if (inotify_ >= 0) ::close(inotify_);
}

// On the watch's thread: the folder's events drained, the owner told once.
void OsservaFile::leggi() {
  const auto nome = file_.filename().string();
  alignas(inotify_event) std::array<char, 4096> buffer{};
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

}  // namespace velanto
