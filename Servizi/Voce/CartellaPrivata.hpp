#pragma once
// HOME, the temp folder and the XDG folders of this run: <cartella>/privata/<pid>,
// set in the environment (proxies taken out), so whatever a loaded runtime writes
// for itself stays there; removed when the run ends. Folders left by runs that
// were killed are removed at the next start.
#include <filesystem>

namespace servizi::voce {

class CartellaPrivata {
 public:
  // Throws std::runtime_error when the folder cannot be made.
  explicit CartellaPrivata(const std::filesystem::path& cartella);
  ~CartellaPrivata();
  CartellaPrivata(const CartellaPrivata&) = delete;
  CartellaPrivata& operator=(const CartellaPrivata&) = delete;
  const std::filesystem::path& qui() const { return qui_; }

 private:
  std::filesystem::path radice_, qui_;
};

}  // namespace servizi::voce
