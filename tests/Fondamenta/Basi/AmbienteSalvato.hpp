#pragma once
// Puts back, when it goes, the environment variables named when it was made: a
// test that points them elsewhere leaves the rest of its program as it found it.
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace prova_basi {

class AmbienteSalvato {
 public:
  explicit AmbienteSalvato(std::initializer_list<const char*> nomi) {
    for (const char* n : nomi) {
      const char* v = std::getenv(n);
      vecchi_.emplace_back(n, v ? std::optional<std::string>(v) : std::nullopt);
    }
  }
  ~AmbienteSalvato() {
    for (const auto& [n, v] : vecchi_) v ? ::setenv(n.c_str(), v->c_str(), 1) : ::unsetenv(n.c_str());
  }
  AmbienteSalvato(const AmbienteSalvato&) = delete;
  AmbienteSalvato& operator=(const AmbienteSalvato&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> vecchi_;
};

}  // namespace prova_basi
