/*
 * Makes a uniquely named directory under the system's temporary path, hands out paths inside it,
 * and deletes the whole tree when the object goes.
 */
#pragma once
// A fresh folder per test, removed afterwards.
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace prova_basi {

class CartellaProvvisoria {
 public:
  CartellaProvvisoria() {
    // mkdtemp writes the chosen letters over the six X's in place, so it needs a modifiable
    // string.
    std::string modello = (std::filesystem::temp_directory_path() / "velanto-basi-XXXXXX").string();
    percorso_ = ::mkdtemp(modello.data());
  }
  ~CartellaProvvisoria() {
    std::error_code e;
    // A test may have taken rights off the folder, which would stop its removal.
    std::filesystem::permissions(percorso_, std::filesystem::perms::owner_all, e);
    std::filesystem::remove_all(percorso_, e);
  }
  const std::filesystem::path& operator*() const { return percorso_; }
  std::filesystem::path operator/(const std::string& nome) const { return percorso_ / nome; }

  // Names of the entries directly inside.
  std::set<std::string> voci() const {
    std::set<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator(percorso_)) v.insert(e.path().filename().string());
    return v;
  }

 private:
  std::filesystem::path percorso_;
};

}  // namespace prova_basi
