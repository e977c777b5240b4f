#pragma once
// Tells, on the executor it was made on, that one file changed: written, replaced
// (an editor's save by rename) or removed. Its folder is watched, so a file that
// does not exist yet is seen when it appears. A watch that cannot start is logged
// and stays silent.
#include <filesystem>
#include <functional>

#include "Fondamenta/Asincrono/FiloConCiclo.hpp"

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
  bool attivo() const { return attivo_; }

 private:
  void leggi();

  std::filesystem::path file_;
  std::function<void()> alCambio_;
  fondamenta::Esecutore& esecutore_;
  int inotify_ = -1;
  bool attivo_ = false;
  fondamenta::FiloConCiclo filo_{"velanto.osserva-file"};
};

}  // namespace velanto
