#pragma once
// A small disk of its own: a tmpfs of a few hundred kilobytes mounted on a fresh
// folder, which `riempi` fills so that every later write fails with ENOSPC, as on
// a full disk, `occupa` fills in part, and `libera` empties again. The folder
// names the test process, so the disks of one that crashed are unmounted when
// the next one is made. Mounting needs the right to (the tests
// run as root); without it `montato()` is false and `perche()` says why.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace prova_basi {

class DiscoPiccolo {
 public:
  explicit DiscoPiccolo(std::size_t byte = 256 * 1024) {
    sgomberaOrfani();
    std::string modello =
        (std::filesystem::temp_directory_path() / (prefisso() + std::to_string(::getpid()) + "-XXXXXX")).string();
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
  // Takes `byte` bytes with that file (written, so a tmpfs counts them), leaving
  // the rest free.
  void occupa(std::size_t byte) {
    const int fd = ::open(riempitivo().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string blocco(1 << 20, 'x');
    for (std::size_t scritti = 0; scritti < byte;) {
      const auto k = ::write(fd, blocco.data(), std::min(blocco.size(), byte - scritti));
      if (k <= 0) break;
      scritti += static_cast<std::size_t>(k);
    }
    ::close(fd);
  }
  void libera() {
    std::error_code e;
    std::filesystem::remove(riempitivo(), e);
  }

 private:
  std::filesystem::path riempitivo() const { return percorso_ / "riempitivo"; }

  static std::string prefisso() { return "velanto-disco-"; }

  // The disks of test processes that died before unmounting theirs (a crash
  // skips the destructor): gone before another is made, so none outlives a run.
  static void sgomberaOrfani() {
    const auto radice = (std::filesystem::temp_directory_path() / prefisso()).string();
    std::ifstream montaggi("/proc/self/mountinfo");
    std::vector<std::string> orfani;
    for (std::string riga; std::getline(montaggi, riga);) {
      std::istringstream campi(riga);
      std::string id, genitore, dispositivo, radiceMontaggio, punto;
      if (!(campi >> id >> genitore >> dispositivo >> radiceMontaggio >> punto) || punto.rfind(radice, 0) != 0) continue;
      // "<pid>-XXXXXX": another name (mkdtemp's letters only) is not one of these.
      const auto resto = punto.substr(radice.size());
      const auto trattino = resto.find('-');
      if (trattino == 0 || trattino == std::string::npos ||
          resto.find_first_not_of("0123456789") != trattino)
        continue;
      const auto pid = std::atoi(resto.c_str());
      if (pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH) orfani.push_back(punto);
    }
    for (const auto& punto : orfani) {
      ::umount2(punto.c_str(), MNT_DETACH);
      std::error_code e;
      std::filesystem::remove_all(punto, e);
    }
  }

  std::filesystem::path percorso_;
  bool montato_ = false;
  std::string perche_;
};

}  // namespace prova_basi
