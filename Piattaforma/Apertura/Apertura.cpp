#include "Piattaforma/Apertura/Apertura.hpp"

#include <fcntl.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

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

// Double fork: the grandchild runs xdg-open and is adopted by init, so a
// browser that xdg-open waits for blocks nobody. The middle process waits a
// bounded time for xdg-open and exits with its status (0 when it is still
// running); a thread of ours reaps it and reports a failure.
bool avviaStaccato(const std::string& programma, const std::string& indirizzo, std::function<void(int)> nonAperto) {
  const char* argv[] = {programma.c_str(), indirizzo.c_str(), nullptr};
  pid_t figlio = ::fork();
  if (figlio < 0) return false;
  if (figlio == 0) {
    // Only async-signal-safe calls from here on: the parent has threads.
    ::setsid();
    const pid_t nipote = ::fork();
    if (nipote < 0) ::_exit(126);
    if (nipote == 0) {
      int nulla = ::open("/dev/null", O_RDWR | O_CLOEXEC);
      if (nulla >= 0) {
        ::dup2(nulla, 0);
        ::dup2(nulla, 1);
      }
      ::execv(argv[0], const_cast<char* const*>(argv));
      ::_exit(127);
    }
    timespec inizio{}, ora{};
    ::clock_gettime(CLOCK_MONOTONIC, &inizio);
    const timespec passo{0, 50'000'000};
    for (;;) {
      int stato = 0;
      const pid_t r = ::waitpid(nipote, &stato, WNOHANG);
      if (r == nipote) ::_exit(WIFEXITED(stato) ? WEXITSTATUS(stato) : 128 + WTERMSIG(stato));
      if (r < 0 && errno != EINTR) ::_exit(0);
      ::clock_gettime(CLOCK_MONOTONIC, &ora);
      if (ora.tv_sec - inizio.tv_sec >= attesaEsito.count()) ::_exit(0);
      ::nanosleep(&passo, nullptr);
    }
  }
  std::thread([figlio, nonAperto = std::move(nonAperto)] {
    int stato = 0;
    while (::waitpid(figlio, &stato, 0) < 0 && errno == EINTR) {
    }
    const int codice = WIFEXITED(stato) ? WEXITSTATUS(stato) : 128 + WTERMSIG(stato);
    if (codice != 0 && nonAperto) nonAperto(codice);
  }).detach();
  return true;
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

bool apri(const std::string& indirizzo, std::function<void(int)> nonAperto) {
  if (!indirizzoAccettabile(indirizzo)) return false;
  std::function<bool(const std::string&)> sostituto;
  {
    std::lock_guard l(m);
    sostituto = apritore();
  }
  if (sostituto) return sostituto(indirizzo);
  auto programma = cercaNelPercorso("xdg-open");
  if (programma.empty()) return false;
  return avviaStaccato(programma, indirizzo, std::move(nonAperto));
}

void installaApritore(std::function<bool(const std::string&)> a) {
  std::lock_guard l(m);
  apritore() = std::move(a);
}

}  // namespace piattaforma::Apertura
