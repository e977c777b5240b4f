#include "Piattaforma/Apertura/Apertura.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace piattaforma::Apertura {

namespace {

std::mutex m;
std::function<bool(const std::string&)>& apritore() {
  static std::function<bool(const std::string&)> a;
  return a;
}

std::string cercaNelPercorso(const char* nome) {
  const char* p = std::getenv("PATH");
  std::string_view percorso = p && *p ? p : "/usr/local/bin:/usr/bin:/bin";
  while (!percorso.empty()) {
    auto fine = percorso.find(':');
    auto cartella = percorso.substr(0, fine);
    if (!cartella.empty()) {
      auto f = std::filesystem::path(cartella) / nome;
      if (::access(f.c_str(), X_OK) == 0) return f.string();
    }
    if (fine == std::string_view::npos) break;
    percorso.remove_prefix(fine + 1);
  }
  return {};
}

// Double fork: the grandchild runs xdg-open and is adopted by init, so nothing
// is left to reap here and a browser that xdg-open waits for blocks nobody.
bool avviaStaccato(const std::string& programma, const std::string& indirizzo) {
  pid_t figlio = ::fork();
  if (figlio < 0) return false;
  if (figlio == 0) {
    ::setsid();
    if (::fork() == 0) {
      int nulla = ::open("/dev/null", O_RDWR | O_CLOEXEC);
      if (nulla >= 0) {
        ::dup2(nulla, 0);
        ::dup2(nulla, 1);
      }
      const char* argv[] = {programma.c_str(), indirizzo.c_str(), nullptr};
      ::execv(programma.c_str(), const_cast<char* const*>(argv));
      ::_exit(127);
    }
    ::_exit(0);
  }
  int stato = 0;
  while (::waitpid(figlio, &stato, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(stato) && WEXITSTATUS(stato) == 0;
}

}  // namespace

bool indirizzoAccettabile(std::string_view s) {
  if (s.empty() || s.size() > 8192 || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  auto due = s.find(':');
  if (due == std::string_view::npos || due + 1 >= s.size()) return false;
  for (std::size_t i = 0; i < due; ++i) {
    unsigned char c = s[i];
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

bool apri(const std::string& indirizzo) {
  if (!indirizzoAccettabile(indirizzo)) return false;
  std::function<bool(const std::string&)> sostituto;
  {
    std::lock_guard l(m);
    sostituto = apritore();
  }
  if (sostituto) return sostituto(indirizzo);
  auto programma = cercaNelPercorso("xdg-open");
  if (programma.empty()) return false;
  return avviaStaccato(programma, indirizzo);
}

void installaApritore(std::function<bool(const std::string&)> a) {
  std::lock_guard l(m);
  apritore() = std::move(a);
}

}  // namespace piattaforma::Apertura
