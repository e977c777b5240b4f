#pragma once
// One program run as a child process with exactly the arguments, environment and
// standard streams it is given, watched until it ends by a thread of its own.
// Users read `uscita` and signal the child through `segnala`; nobody else waits
// on it.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>
#include <vector>

#include "Fondamenta/Errore.hpp"

namespace piattaforma {

class ErroreProcesso : public fondamenta::Errore {
 public:
  enum class Caso { lancio };
  // The spawn was refused with this error number.
  static ErroreProcesso lancio(int numeroErrore);
  Caso caso() const { return caso_; }
  int codice() const { return codice_; }
  bool operator==(const ErroreProcesso& o) const { return caso_ == o.caso_ && codice_ == o.codice_; }

 private:
  ErroreProcesso(Caso caso, int codice, std::string testo);
  Caso caso_;
  int codice_;
};

// A process as its owner sees it; tests of the owners script their own.
class Processo {
 public:
  virtual ~Processo() = default;
  virtual int pid() const = 0;
  // Absent while it runs; then its exit status, or the number of the signal that
  // ended it.
  virtual std::optional<int> uscita() const = 0;
  // Sends `segnale` while the process has not been reaped (after that its pid may
  // name another process); false when it had already ended.
  virtual bool segnala(int segnale) = 0;
};

struct LancioProcesso {
  // Run as given (no search along PATH); also the child's first argument.
  std::filesystem::path eseguibile;
  std::vector<std::string> argomenti;
  // The child's whole environment: nothing of ours is passed unless put here.
  std::map<std::string, std::string> ambiente;
  // Descriptors for the child's standard output and error; -1: the null device.
  // Standard input is always the null device.
  int flussoUscita = -1;
  int flussoErrori = -1;
  // Descriptors the child inherits, as 3, 4, … in this order (close-on-exec or
  // not in the parent); nothing else of ours reaches it.
  std::vector<int> ereditati;
  // The child leads a process group of its own, so that `segnalaGruppo` also
  // reaches whatever it started (which could otherwise keep its streams open).
  bool gruppoProprio = false;
  // The child leads a session (and group) of its own, away from our terminal
  // (a program that may outlive us: the browser opener).
  bool staccato = false;
  // Called once, on the watching thread, with the pid and the exit code.
  std::function<void(int pid, int codice)> alTermine;
};

class ProcessoFiglio final : public Processo, public std::enable_shared_from_this<ProcessoFiglio> {
 public:
  // Spawns at once; throws ErroreProcesso. The child starts with no signal blocked
  // and every signal at its default action (the application blocks some for its
  // own signal descriptor), and with no descriptor of ours but the three standard
  // ones.
  static std::shared_ptr<ProcessoFiglio> lancia(LancioProcesso lancio);

  int pid() const override { return pid_; }
  std::optional<int> uscita() const override;
  bool segnala(int segnale) override;
  // Like `segnala`, to the child's whole group (launched with `gruppoProprio`).
  bool segnalaGruppo(int segnale);
  // Once ended: true when it exited by itself, false when a signal ended it.
  bool uscitoNormalmente() const;

  // Released once, right after `uscita` was set.
  std::counting_semaphore<> finito{0};

  // The watching thread's system name for a pid (Linux keeps 15 characters).
  static std::string nomeFilo(int pid);

  // The environment this process was given, for a child that should see it all.
  static std::map<std::string, std::string> ambienteAttuale();

  explicit ProcessoFiglio(int pid) : pid_(pid) {}

 private:
  void sorveglia(std::function<void(int, int)> alTermine);

  const int pid_;
  mutable std::mutex m_;
  std::optional<int> uscita_;
  bool normale_ = false;
};

}  // namespace piattaforma
