#pragma once
// A GTK3 window with one text field (tests/sostituti/Piattaforma/campo.py), run
// as a child for the desktop tests of the accessibility layer; killed by pid when
// the object goes. Header-only: the platform's and the core's tests both use it.
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Harness.hpp"
#include "Piattaforma/Accessibilita/Accessibilita.hpp"

namespace prova {

class AppCampo {
 public:
  // tipo: "testo", "password" or "area"; inizio/fine: the selection in characters;
  // elementi: labels made and dropped one after another before the field takes the
  // focus, each announced on the bus.
  AppCampo(const std::string& titolo, const std::string& tipo, const std::string& testo, int inizio, int fine,
           int elementi = 0) {
    int tubo[2];
    if (pipe(tubo) != 0) return;
    const std::string script = std::string(VELANTO_SORGENTI) + "/tests/sostituti/Piattaforma/campo.py";
    const std::string a = std::to_string(inizio), b = std::to_string(fine), n = std::to_string(elementi);
    const pid_t genitore = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      // Gone with the test: a test that crashes must not leave the window holding
      // the test runner's output open.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != genitore) _exit(127);
      dup2(tubo[1], 1);
      close(tubo[0]);
      close(tubo[1]);
      execl("/usr/bin/python3", "python3", script.c_str(), titolo.c_str(), tipo.c_str(), testo.c_str(), a.c_str(),
            b.c_str(), n.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(tubo[1]);
    // "pronto" once the field has the focus, within the harness's safety net, or
    // the fixture counts as failed.
    std::string letto;
    pollfd p{tubo[0], POLLIN, 0};
    const auto limite = std::chrono::steady_clock::now() + prova_harness::kRete;
    while (letto.find("pronto") == std::string::npos && std::chrono::steady_clock::now() < limite) {
      if (poll(&p, 1, 100) > 0) {
        char buf[64];
        const auto n = read(tubo[0], buf, sizeof buf);
        if (n <= 0) break;
        letto.append(buf, static_cast<std::size_t>(n));
      }
    }
    close(tubo[0]);
    pronto_ = letto.find("pronto") != std::string::npos;
  }
  ~AppCampo() { termina(); }
  AppCampo(const AppCampo&) = delete;
  AppCampo& operator=(const AppCampo&) = delete;

  bool pronto() const { return pronto_; }
  pid_t pid() const { return pid_; }
  void sospendi() const {
    if (pid_ > 0) kill(pid_, SIGSTOP);
  }
  void termina() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool pronto_ = false;
};

// The focused element once the focus events name an element of `pid` (within
// the harness's safety net).
inline piattaforma::ElementoAX fuocoDi(piattaforma::Accessibilita& ax, pid_t pid) {
  piattaforma::ElementoAX e;
  prova_harness::finoA([&] {
    e = ax.elementoAFuoco();
    return e && ax.pid(e) == pid;
  });
  return e && ax.pid(e) == pid ? e : nullptr;
}

// A layer started after the field took the focus, which heard no focus event: the
// case of an application started while the user was already in a field. GTK may
// announce the same focus again a moment after the first (the window's activation
// can reach it twice), so a layer that heard one is started afresh, within the
// harness's safety net, until one has heard none. The caller lets its previous
// layer go first: the accessibility library is one per process. Gives the last
// layer started.
inline std::shared_ptr<piattaforma::Accessibilita> stratoSenzaFuoco() {
  const auto limite = std::chrono::steady_clock::now() + prova_harness::kRete;
  auto ax = piattaforma::creaAccessibilitaAtspi();
  while (ax->fidata() && ax->elementoAFuoco() && std::chrono::steady_clock::now() < limite) {
    ax.reset();
    ax = piattaforma::creaAccessibilitaAtspi();
  }
  return ax;
}

}  // namespace prova
