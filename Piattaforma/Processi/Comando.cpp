/*
 * Runs a child with its output sent into pipes, drains them on the calling thread, then waits for
 * the child's watcher to release `finito` before taking the exit status. A timer sends SIGTERM to
 * the child's group at the limit, while the caller is still reading or waiting. If a pipe or the
 * spawn fails, the result keeps its defaults, with `avviato` false.
 */
#include "Piattaforma/Processi/Comando.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "Piattaforma/Processi/ProcessoFiglio.hpp"

namespace piattaforma {

namespace {

// Reads both pipes to their end at once (poll), so a child that writes much on
// either cannot stall; a pipe of -1 is skipped. Closes what it reads.
void comandoLeggiTutto(int fdUscita, std::string& uscita, int fdErrori, std::string& errori) {
  struct Tubo {
    int fd;
    std::string* dove;
  } tubi[2] = {{fdUscita, &uscita}, {fdErrori, &errori}};
  char buf[65536];
  for (;;) {
    pollfd attesa[2];
    nfds_t n = 0;
    Tubo* quale[2];
    for (auto& t : tubi)
      if (t.fd >= 0) {
        attesa[n] = {t.fd, POLLIN, 0};
        quale[n++] = &t;
      }
    if (n == 0) return;
    // A signal only repeats the wait; another failure closes the remaining pipes and keeps the
    // text gathered so far.
    if (poll(attesa, n, -1) < 0) {
      if (errno == EINTR) continue;
      for (nfds_t i = 0; i < n; ++i) {
        close(quale[i]->fd);
        quale[i]->fd = -1;
      }
      return;
    }
    for (nfds_t i = 0; i < n; ++i) {
      // Any event leads to a read, not just POLLIN: a closed write end may report POLLHUP alone,
      // and the read then returns 0.
      if (attesa[i].revents == 0) continue;
      const auto letti = read(quale[i]->fd, buf, sizeof buf);
      if (letti > 0) {
        quale[i]->dove->append(buf, static_cast<std::size_t>(letti));
      } else if (!(letti < 0 && (errno == EINTR || errno == EAGAIN))) {
        // End of file or a real error: -1 drops this pipe from the next round.
        close(quale[i]->fd);
        quale[i]->fd = -1;
      }
    }
  }
}

}  // namespace

EsitoComando eseguiComando(const std::string& eseguibile, const std::vector<std::string>& argomenti,
                           fondamenta::Durata limite) {
  return eseguiComando(eseguibile, argomenti, limite, {});
}

EsitoComando eseguiComando(const std::string& eseguibile, const std::vector<std::string>& argomenti,
                           fondamenta::Durata limite, const OpzioniComando& opzioni) {
  EsitoComando r;
  int tubo[2];
  if (pipe2(tubo, O_CLOEXEC) != 0) return r;
  int tuboErrori[2] = {-1, -1};
  if (opzioni.conErrori && pipe2(tuboErrori, O_CLOEXEC) != 0) {
    close(tubo[0]);
    close(tubo[1]);
    return r;
  }
  LancioProcesso lancio;
  lancio.eseguibile = eseguibile;
  lancio.argomenti = argomenti;
  // A short command sees the environment the application was given.
  lancio.ambiente = ProcessoFiglio::ambienteAttuale();
  for (const auto& [k, v] : opzioni.ambiente) lancio.ambiente[k] = v;
  lancio.flussoUscita = tubo[1];
  lancio.flussoErrori = tuboErrori[1];
  // The time limit ends whatever the command started too, which would otherwise
  // keep the pipe open.
  lancio.gruppoProprio = true;
  std::shared_ptr<ProcessoFiglio> figlio;
  try {
    figlio = ProcessoFiglio::lancia(std::move(lancio));
  } catch (const ErroreProcesso&) {
    for (int fd : {tubo[0], tubo[1], tuboErrori[0], tuboErrori[1]})
      if (fd >= 0) close(fd);
    return r;
  }
  // While the parent holds a write end, the read below would never see end of file.
  close(tubo[1]);
  if (tuboErrori[1] >= 0) close(tuboErrori[1]);
  r.avviato = true;
  // The callback shares ownership of the child; if it fires after the reaping, `segnalaGruppo`
  // sends nothing.
  auto id = fondamenta::servizioTempo().programma(fondamenta::orologio().adesso() + limite,
                                                  [figlio] { figlio->segnalaGruppo(SIGTERM); });
  comandoLeggiTutto(tubo[0], r.uscita, tuboErrori[0], r.errori);
  // A child may close its output and run on, so the timer is cancelled only after this wait.
  figlio->finito.acquire();
  fondamenta::servizioTempo().annulla(id);
  // After SIGTERM `uscita` holds 15, just like an exit with status 15; `uscitoNormalmente` tells
  // them apart, and `stato` stays -1.
  if (figlio->uscitoNormalmente()) r.stato = *figlio->uscita();
  return r;
}

}  // namespace piattaforma
