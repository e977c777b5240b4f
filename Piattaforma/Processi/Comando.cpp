#include "Piattaforma/Processi/Comando.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "Piattaforma/Processi/ProcessoFiglio.hpp"

namespace piattaforma {

EsitoComando eseguiComando(const std::string& eseguibile, const std::vector<std::string>& argomenti,
                           fondamenta::Durata limite) {
  EsitoComando r;
  int tubo[2];
  if (pipe2(tubo, O_CLOEXEC) != 0) return r;
  LancioProcesso lancio;
  lancio.eseguibile = eseguibile;
  lancio.argomenti = argomenti;
  // A short command sees the environment the application was given.
  lancio.ambiente = ProcessoFiglio::ambienteAttuale();
  lancio.flussoUscita = tubo[1];
  // The time limit ends whatever the command started too, which would otherwise
  // keep the pipe open.
  lancio.gruppoProprio = true;
  std::shared_ptr<ProcessoFiglio> figlio;
  try {
    figlio = ProcessoFiglio::lancia(std::move(lancio));
  } catch (const ErroreProcesso&) {
    close(tubo[0]);
    close(tubo[1]);
    return r;
  }
  close(tubo[1]);
  r.avviato = true;
  auto id = fondamenta::servizioTempo().programma(fondamenta::orologio().adesso() + limite,
                                                  [figlio] { figlio->segnalaGruppo(SIGTERM); });
  char buf[65536];
  for (;;) {
    const auto n = read(tubo[0], buf, sizeof buf);
    if (n > 0) {
      r.uscita.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  close(tubo[0]);
  figlio->finito.acquire();
  fondamenta::servizioTempo().annulla(id);
  if (figlio->uscitoNormalmente()) r.stato = *figlio->uscita();
  return r;
}

}  // namespace piattaforma
