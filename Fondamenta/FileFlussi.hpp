#pragma once
// File streams whose descriptor is closed on exec. std::ifstream and std::ofstream
// open theirs without it (libstdc++ goes through fopen with no "e"), so a program
// that any library starts meanwhile would keep the file open. Like theirs, a
// stream that could not open its file starts in the fail state.
#include <ext/stdio_filebuf.h>

#include <filesystem>
#include <istream>
#include <memory>
#include <ostream>

namespace fondamenta {

using BufferFile = __gnu_cxx::stdio_filebuf<char>;

// The buffer of `percorso` opened with close-on-exec, for reading from its start
// or, created or emptied (0666 less the umask, as std::ofstream makes it), for
// writing; a closed one when it cannot be opened.
std::unique_ptr<BufferFile> bufferChiusoAllEsecuzione(const std::filesystem::path& percorso, bool scrittura);

template <class Flusso, bool scrittura>
class FileChiusoAllEsecuzione : public Flusso {
 public:
  explicit FileChiusoAllEsecuzione(const std::filesystem::path& percorso)
      : Flusso(nullptr), buf_(bufferChiusoAllEsecuzione(percorso, scrittura)) {
    this->rdbuf(buf_.get());
    if (!buf_->is_open()) this->setstate(std::ios::failbit);
  }
  FileChiusoAllEsecuzione(FileChiusoAllEsecuzione&& altro) noexcept
      : Flusso(std::move(altro)), buf_(std::move(altro.buf_)) {
    this->set_rdbuf(buf_.get());
  }
  bool is_open() const { return buf_ && buf_->is_open(); }

 private:
  std::unique_ptr<BufferFile> buf_;
};

using FileInLettura = FileChiusoAllEsecuzione<std::istream, false>;
using FileInScrittura = FileChiusoAllEsecuzione<std::ostream, true>;

}  // namespace fondamenta
