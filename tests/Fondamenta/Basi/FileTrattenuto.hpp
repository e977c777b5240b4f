#pragma once
// A file held as a disk that does not answer holds it: a read lease on it, so
// that an open of it for writing (SQLite's) waits in the kernel until `lascia`
// (or the system's lease-break time, 45 s by default, passes). `attesoDa(pid)`
// says whether that process waits on it right now, from /proc/locks. The lease
// holder is told of a waiting open by SIGIO, ignored while one is held. Taking a
// lease needs to own the file or the right to (the tests run as root); without
// it `preso()` is false and `perche()` says why.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace prova_basi {

class FileTrattenuto {
 public:
  explicit FileTrattenuto(const std::filesystem::path& file) {
    prima_ = ::signal(SIGIO, SIG_IGN);
    fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
      perche_ = "open " + file.string() + ": " + std::strerror(errno);
      return;
    }
    inode_ = st.st_ino;
    preso_ = ::fcntl(fd_, F_SETLEASE, F_RDLCK) == 0;
    if (!preso_) perche_ = std::string("F_SETLEASE: ") + std::strerror(errno);
  }
  ~FileTrattenuto() {
    lascia();
    if (fd_ >= 0) ::close(fd_);
    ::signal(SIGIO, prima_);
  }
  FileTrattenuto(const FileTrattenuto&) = delete;
  FileTrattenuto& operator=(const FileTrattenuto&) = delete;

  bool preso() const { return preso_; }
  const std::string& perche() const { return perche_; }

  // An open by `pid` waits on the lease now.
  bool attesoDa(pid_t pid) const {
    if (!preso_) return false;
    std::ifstream f("/proc/locks");
    const std::string inode = ":" + std::to_string(inode_) + " ";
    bool nostro = false;
    for (std::string riga; std::getline(f, riga);) {
      // "1: LEASE  BREAKING  UNLCK <holder> <dev>:<inode> 0 EOF", then
      // "1: -> LEASE  BREAKER  WRITE <pid> <none>:0 0 EOF" for each waiting open.
      if (riga.find("->") == std::string::npos) {
        nostro = riga.find(" LEASE ") != std::string::npos && riga.find("BREAKING") != std::string::npos &&
                 riga.find(inode) != std::string::npos;
        continue;
      }
      std::istringstream campi(riga.substr(riga.find("->") + 2));
      std::string tipo, ruolo, modo;
      pid_t chi = 0;
      if (nostro && (campi >> tipo >> ruolo >> modo >> chi) && ruolo == "BREAKER" && chi == pid) return true;
    }
    return false;
  }
  // Waits up to `limite` for an open by `pid` to wait on the lease.
  bool attendiAttesaDa(pid_t pid, std::chrono::milliseconds limite) const {
    const auto fine = std::chrono::steady_clock::now() + limite;
    while (!attesoDa(pid)) {
      if (std::chrono::steady_clock::now() > fine) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  // The waiting opens go on.
  void lascia() {
    if (preso_) ::fcntl(fd_, F_SETLEASE, F_UNLCK);
    preso_ = false;
  }

 private:
  int fd_ = -1;
  ino_t inode_ = 0;
  bool preso_ = false;
  std::string perche_;
  sighandler_t prima_ = SIG_DFL;
};

}  // namespace prova_basi
