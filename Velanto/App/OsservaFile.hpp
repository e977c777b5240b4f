#pragma once
// Tells, on the executor it was made on, that one file changed: written, replaced
// (an editor's save by rename) or removed. Its folder is watched, so a file that
// does not exist yet is seen when it appears. A watch that cannot start is logged
// and stays silent.
#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

namespace fondamenta {
class Esecutore;
}

namespace velanto {

class OsservaFile {
 public:
  OsservaFile(std::filesystem::path file, std::function<void()> alCambio);
  ~OsservaFile();
  OsservaFile(const OsservaFile&) = delete;
  OsservaFile& operator=(const OsservaFile&) = delete;
  bool attivo() const { return filo_.joinable(); }

 private:
  void ascolta();

  std::filesystem::path file_;
  std::function<void()> alCambio_;
  fondamenta::Esecutore& esecutore_;
  int inotify_ = -1;
  int fermo_ = -1;
  std::thread filo_;
};

}  // namespace velanto
