#include "Piattaforma/Processi/Comando.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "Piattaforma/Processi/ProcessoFiglio.hpp"

namespace piattaforma {

namespace {

void comandoLeggiTutto(int fd, std::string& dove) {
  char buf[65536];
  for (;;) {
    const auto n = read(fd, buf, sizeof buf);
    if (n > 0) {
      dove.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  close(fd);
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
  close(tubo[1]);
  if (tuboErrori[1] >= 0) close(tuboErrori[1]);
  r.avviato = true;
  auto id = fondamenta::servizioTempo().programma(fondamenta::orologio().adesso() + limite,
                                                  [figlio] { figlio->segnalaGruppo(SIGTERM); });
  // Both pipes drain at once, so a child that writes much on either cannot stall.
  std::thread lettoreErrori;
  if (tuboErrori[0] >= 0) lettoreErrori = std::thread([&] { comandoLeggiTutto(tuboErrori[0], r.errori); });
  comandoLeggiTutto(tubo[0], r.uscita);
  if (lettoreErrori.joinable()) lettoreErrori.join();
  figlio->finito.acquire();
  fondamenta::servizioTempo().annulla(id);
  if (figlio->uscitoNormalmente()) r.stato = *figlio->uscita();
  return r;
}

}  // namespace piattaforma
