#include "Piattaforma/Processi/ProcessoFiglio.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "Fondamenta/Asincrono/FiloAttesa.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Registro.hpp"

extern char** environ;

namespace piattaforma {

namespace {

const fondamenta::Registro& registroProcessoFiglio() {
  static const fondamenta::Registro r("processi");
  return r;
}

std::string messaggioDiSistema(int numero) {
  char buf[256];
  return strerror_r(numero, buf, sizeof buf);  // GNU form: returns the text
}

std::string sostituisci(std::string chiave, std::string_view segnaposto, const std::string& valore) {
  auto p = chiave.find(segnaposto);
  if (p != std::string::npos) chiave.replace(p, segnaposto.size(), valore);
  return chiave;
}

// Spawn attributes and file actions, destroyed on every path.
struct Preparativi {
  posix_spawnattr_t attributi;
  posix_spawn_file_actions_t azioni;
  Preparativi() {
    posix_spawnattr_init(&attributi);
    posix_spawn_file_actions_init(&azioni);
  }
  ~Preparativi() {
    posix_spawn_file_actions_destroy(&azioni);
    posix_spawnattr_destroy(&attributi);
  }
};

int codiceDaStato(int stato) {
  // Ended by a signal: its number; otherwise the exit status.
  if ((stato & 0x7f) != 0) return stato & 0x7f;
  return (stato >> 8) & 0xff;
}

}  // namespace

ErroreProcesso::ErroreProcesso(Caso caso, int codice, std::string testo)
    : fondamenta::Errore(std::move(testo)), caso_(caso), codice_(codice) {}

ErroreProcesso ErroreProcesso::lancio(int numeroErrore) {
  return {Caso::lancio, numeroErrore,
          sostituisci(fondamenta::tr("Il processo non parte: %@."), "%@", messaggioDiSistema(numeroErrore))};
}

std::string ProcessoFiglio::nomeFilo(int pid) {
  // "velanto.figlio." + pid would not fit: the prefix is cut to "figlio." (a pid
  // has at most 7 digits, so at most 14 characters).
  return "figlio." + std::to_string(pid);
}

std::map<std::string, std::string> ProcessoFiglio::ambienteAttuale() {
  std::map<std::string, std::string> r;
  for (char** v = environ; v && *v; ++v) {
    std::string voce(*v);
    auto uguale = voce.find('=');
    if (uguale != std::string::npos) r.emplace(voce.substr(0, uguale), voce.substr(uguale + 1));
  }
  return r;
}

std::optional<int> ProcessoFiglio::uscita() const {
  std::lock_guard l(m_);
  return uscita_;
}

bool ProcessoFiglio::segnala(int segnale) {
  // The watcher reaps under this lock, so the pid is still ours while we hold it.
  std::lock_guard l(m_);
  if (uscita_) return false;
  return ::kill(pid_, segnale) == 0;
}

bool ProcessoFiglio::segnalaGruppo(int segnale) {
  // While the leader is not reaped its pid, which is the group's id, stays ours.
  std::lock_guard l(m_);
  if (uscita_) return false;
  return ::kill(-pid_, segnale) == 0;
}

bool ProcessoFiglio::uscitoNormalmente() const {
  std::lock_guard l(m_);
  return normale_;
}

std::shared_ptr<ProcessoFiglio> ProcessoFiglio::lancia(LancioProcesso lancio) {
  Preparativi p;
  sigset_t vuoto, pieno;
  sigemptyset(&vuoto);
  sigfillset(&pieno);
  posix_spawnattr_setsigmask(&p.attributi, &vuoto);
  posix_spawnattr_setsigdefault(&p.attributi, &pieno);
  short bandiere = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (lancio.staccato) {
    bandiere |= POSIX_SPAWN_SETSID;
  } else if (lancio.gruppoProprio) {
    bandiere |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&p.attributi, 0);
  }
  posix_spawnattr_setflags(&p.attributi, bandiere);

  posix_spawn_file_actions_addopen(&p.azioni, 0, "/dev/null", O_RDONLY, 0);
  if (lancio.flussoUscita >= 0) posix_spawn_file_actions_adddup2(&p.azioni, lancio.flussoUscita, 1);
  else posix_spawn_file_actions_addopen(&p.azioni, 1, "/dev/null", O_WRONLY, 0);
  if (lancio.flussoErrori >= 0) posix_spawn_file_actions_adddup2(&p.azioni, lancio.flussoErrori, 2);
  else posix_spawn_file_actions_addopen(&p.azioni, 2, "/dev/null", O_WRONLY, 0);
  // The inherited ones go to 3, 4, …: first each to a number above every source,
  // so no move overwrites a source still to be moved, then down to its place.
  const int n = static_cast<int>(lancio.ereditati.size());
  int sopra = 3 + n;
  for (int fd : lancio.ereditati) sopra = std::max(sopra, fd + 1);
  for (int i = 0; i < n; ++i) posix_spawn_file_actions_adddup2(&p.azioni, lancio.ereditati[static_cast<std::size_t>(i)], sopra + i);
  for (int i = 0; i < n; ++i) posix_spawn_file_actions_adddup2(&p.azioni, sopra + i, 3 + i);
  // No other descriptor of the application reaches the child.
  posix_spawn_file_actions_addclosefrom_np(&p.azioni, 3 + n);

  const std::string percorso = lancio.eseguibile.string();
  std::vector<std::string> argomenti;
  argomenti.reserve(lancio.argomenti.size() + 1);
  argomenti.push_back(percorso);
  for (auto& a : lancio.argomenti) argomenti.push_back(std::move(a));
  std::vector<char*> argv;
  for (auto& a : argomenti) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> voci;
  for (const auto& [k, v] : lancio.ambiente) voci.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& v : voci) envp.push_back(v.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  int esito = ::posix_spawn(&pid, percorso.c_str(), &p.azioni, &p.attributi, argv.data(), envp.data());
  if (esito != 0) throw ErroreProcesso::lancio(esito);

  auto figlio = std::make_shared<ProcessoFiglio>(pid);
  try {
    fondamenta::avviaFiloAttesa(nomeFilo(pid), [figlio, alTermine = std::move(lancio.alTermine)]() mutable {
      figlio->sorveglia(std::move(alTermine));
    });
  } catch (const std::system_error& e) {
    // Without a watcher nobody would reap it: end it now and report the spawn as failed.
    ::kill(pid, SIGKILL);
    int stato = 0;
    while (::waitpid(pid, &stato, 0) < 0 && errno == EINTR) {}
    throw ErroreProcesso::lancio(e.code().value() ? e.code().value() : EAGAIN);
  }
  return figlio;
}

void ProcessoFiglio::sorveglia(std::function<void(int, int)> alTermine) {
  // Wait for the end without reaping, so `segnala` never hits a reused pid.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {}
  int codice = -1;
  {
    std::lock_guard l(m_);
    int stato = 0;
    pid_t fatto;
    while ((fatto = ::waitpid(pid_, &stato, 0)) < 0 && errno == EINTR) {}
    if (fatto == pid_) {
      codice = codiceDaStato(stato);
      normale_ = WIFEXITED(stato);
    } else {
      registroProcessoFiglio().errore("figlio {}: esito non leggibile (errno {})", pid_, errno);
    }
    uscita_ = codice;
  }
  finito.release();
  if (alTermine) alTermine(pid_, codice);
}

}  // namespace piattaforma
