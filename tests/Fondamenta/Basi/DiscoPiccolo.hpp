#pragma once
// A small disk of its own: a tmpfs of a few hundred kilobytes mounted on a fresh
// folder, which `riempi` fills so that every later write fails with ENOSPC, as on
// a full disk, and `libera` empties again. Mounting needs the right to (the tests
// run as root); without it `montato()` is false and `perche()` says why.
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace prova_basi {

class DiscoPiccolo {
 public:
  explicit DiscoPiccolo(std::size_t byte = 256 * 1024) {
    std::string modello = (std::filesystem::temp_directory_path() / "velanto-disco-XXXXXX").string();
    if (!::mkdtemp(modello.data())) {
      perche_ = std::strerror(errno);
      return;
    }
    percorso_ = modello;
    const auto opzioni = "size=" + std::to_string(byte) + ",mode=0700";
    montato_ = ::mount("tmpfs", percorso_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, opzioni.c_str()) == 0;
    if (!montato_) perche_ = std::string("mount tmpfs: ") + std::strerror(errno);
  }
  ~DiscoPiccolo() {
    // Detached: a file a test still holds open does not keep the folder mounted.
    if (montato_) ::umount2(percorso_.c_str(), MNT_DETACH);
    std::error_code e;
    if (!percorso_.empty()) std::filesystem::remove_all(percorso_, e);
  }
  DiscoPiccolo(const DiscoPiccolo&) = delete;
  DiscoPiccolo& operator=(const DiscoPiccolo&) = delete;

  bool montato() const { return montato_; }
  const std::string& perche() const { return perche_; }
  const std::filesystem::path& operator*() const { return percorso_; }
  std::filesystem::path operator/(const std::string& nome) const { return percorso_ / nome; }

  // Takes every free byte with a file of its own.
  void riempi() {
    const int fd = ::open(riempitivo().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string blocco(4096, 'x');
    while (::write(fd, blocco.data(), blocco.size()) > 0) {
    }
    while (::write(fd, "x", 1) > 0) {
    }
    ::close(fd);
  }
  void libera() {
    std::error_code e;
    std::filesystem::remove(riempitivo(), e);
  }

 private:
  std::filesystem::path riempitivo() const { return percorso_ / "riempitivo"; }

  std::filesystem::path percorso_;
  bool montato_ = false;
  std::string perche_;
};

}  // namespace prova_basi
