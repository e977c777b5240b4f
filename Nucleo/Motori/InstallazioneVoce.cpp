/*
 * Runs the install script as a child process and turns what it prints into progress values.
 * installa opens two pipes, launches the script and hands the read ends to a separate thread,
 * where leggiTubi splits standard output into lines for a stream and keeps the tail of standard
 * error in a shared CodaErrori. The task reads that stream, passes each line with the last
 * progress value to leggiRiga and reports the result to the caller. When the stream ends it waits
 * for the script's exit and judges the outcome.
 */
#include "Nucleo/Motori/InstallazioneVoce.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Asincrono/FiloAttesa.hpp"
#include "Fondamenta/Asincrono/Flusso.hpp"
#include "Fondamenta/Asincrono/Protetto.hpp"
#include "Fondamenta/Testo/Numeri.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Fondamenta/Testo/Utf8.hpp"
#include "Nucleo/Motori/ErroreHelper.hpp"

extern char** environ;

namespace nucleo::InstallazioneVoce {

namespace {

constexpr std::size_t righeErrore = 8;

// "PASSO 2/5 Scarico il modello" gives "PASSO", "2/5" and "Scarico il modello"; a blank line gives
// no parts. The parts are views into `riga`, which must outlive them.
std::vector<std::string_view> parti(std::string_view riga) {
  // First word, second word, and the rest after the space that follows the second.
  std::vector<std::string_view> p;
  std::size_t i = 0;
  while (p.size() < 2) {
    while (i < riga.size() && riga[i] == ' ') ++i;
    if (i >= riga.size()) return p;
    auto fine = riga.find(' ', i);
    if (fine == std::string_view::npos) fine = riga.size();
    p.push_back(riga.substr(i, fine - i));
    i = fine;
  }
  // Here `i` stands on the space after the second word. Just that one space is skipped, so further
  // spaces stay in the description.
  if (i < riga.size()) p.push_back(riga.substr(i + 1));
  return p;
}

// The application's environment with the working folder added or replaced.
std::map<std::string, std::string> ambiente(const std::filesystem::path& cartella) {
  std::map<std::string, std::string> a;
  for (char** e = environ; e && *e; ++e) {
    std::string_view voce(*e);
    auto uguale = voce.find('=');
    if (uguale == std::string_view::npos || uguale == 0) continue;
    // emplace keeps the first of two entries with the same name; the assignment after the loop
    // replaces an inherited value instead.
    a.emplace(std::string(voce.substr(0, uguale)), std::string(voce.substr(uguale + 1)));
  }
  a["VELANTO_VOCE"] = cartella.string();
  return a;
}

// The last lines of the script's standard error. Each read is split on its own.
class CodaErrori {
 public:
  // Runs on the reading thread while testo runs on the installing task, hence the Protetto around
  // the lines. Empty lines are not stored, so they don't use up the places of the tail.
  void aggiungi(std::string_view pezzo) {
    std::string pulito(pezzo);
    if (!fondamenta::testo::eUtf8Valido(pezzo)) {
      // Bytes that do not decode are dropped.
      auto riparato = fondamenta::testo::riparaUtf8(pezzo);
      pulito.clear();
      for (std::size_t i = 0; i < riparato.size();) {
        // The repaired text marks bad bytes with U+FFFD, three bytes in UTF-8; skipping all three
        // removes the mark whole.
        if (riparato.compare(i, 3, "\xEF\xBF\xBD") == 0) {
          i += 3;
        } else {
          pulito += riparato[i++];
        }
      }
    }
    righe_.con([&](std::deque<std::string>& r) {
      std::size_t inizio = 0;
      while (inizio < pulito.size()) {
        auto fine = pulito.find('\n', inizio);
        if (fine == std::string::npos) fine = pulito.size();
        if (fine > inizio) r.emplace_back(pulito.substr(inizio, fine - inizio));
        inizio = fine + 1;
      }
      while (r.size() > righeErrore) r.pop_front();
    });
  }
  std::string testo() const {
    return righe_.con([](const std::deque<std::string>& r) {
      std::string t;
      for (const auto& x : r) t += (t.empty() ? "" : "\n") + x;
      return t;
    });
  }

 private:
  fondamenta::Protetto<std::deque<std::string>> righe_;
};

// Reads both pipes until the standard output ends and the standard error has
// nothing more (its end, or the script gone with nothing left to read). Lines of
// the standard output go to `righe`; the error bytes to `errori`.
void leggiTubi(int uscitaFd, int erroriFd, std::shared_ptr<piattaforma::Processo> figlio,
               fondamenta::Uscita<std::string> righe, std::shared_ptr<CodaErrori> errori) {
  // Holds the start of a line whose newline has not been read yet, across reads.
  std::string parziale;
  bool uscitaAperta = true, erroriAperti = true;
  std::exception_ptr guasto;
  char buf[4096];
  while (uscitaAperta || erroriAperti) {
    pollfd fds[2];
    nfds_t n = 0;
    if (uscitaAperta) fds[n++] = {uscitaFd, POLLIN, 0};
    if (erroriAperti) fds[n++] = {erroriFd, POLLIN, 0};
    // With the standard output open, poll waits without limit. Afterwards it wakes every 50 ms, so
    // that the script's exit is noticed even if the error pipe never closes.
    const int attesa = uscitaAperta ? -1 : 50;
    const int pronti = ::poll(fds, n, attesa);
    if (pronti < 0) {
      if (errno == EINTR) continue;
      guasto = std::make_exception_ptr(
          fondamenta::Errore("Lettura dell'installazione non riuscita: " + std::string(std::strerror(errno))));
      break;
    }
    if (pronti == 0) {
      // Only the standard error is left: once the script is gone, an idle pipe is done
      // (a helper it left running may hold it open).
      if (figlio->uscita()) erroriAperti = false;
      continue;
    }
    for (nfds_t i = 0; i < n; ++i) {
      // A hang-up is read as well: the remaining bytes come out first, and then a read of 0 marks
      // the end.
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t letti = ::read(fds[i].fd, buf, sizeof buf);
      if (letti < 0 && errno == EINTR) continue;
      if (fds[i].fd == erroriFd) {
        // A failed read here only ends the error tail; on the standard output it fails the whole
        // stream, because progress lines would be lost.
        if (letti <= 0) {
          erroriAperti = false;
        } else {
          errori->aggiungi(std::string_view(buf, static_cast<std::size_t>(letti)));
        }
        continue;
      }
      if (letti < 0) {
        guasto = std::make_exception_ptr(
            fondamenta::Errore("Lettura dell'installazione non riuscita: " + std::string(std::strerror(errno))));
        uscitaAperta = erroriAperti = false;
        break;
      }
      if (letti == 0) {
        // A last line without a newline still counts, so a final "PRONTO" is not missed.
        if (!parziale.empty()) righe.invia(std::exchange(parziale, {}));
        uscitaAperta = false;
        continue;
      }
      parziale.append(buf, static_cast<std::size_t>(letti));
      std::size_t inizio = 0;
      for (auto a = parziale.find('\n'); a != std::string::npos; a = parziale.find('\n', inizio)) {
        righe.invia(parziale.substr(inizio, a - inizio));
        inizio = a + 1;
      }
      parziale.erase(0, inizio);
    }
  }
  ::close(uscitaFd);
  ::close(erroriFd);
  // Sent after both pipes are done, so in an ordinary end the error tail is complete before the
  // receiver sees the stream finish. An empty `guasto` means no read failed.
  righe.fine(guasto);
}

}  // namespace

// Step 3 of 5 with frazionePasso 0.5 gives (3 - 1 + 0.5) / 5 = 0.5. Counting `passi` below 2 as 1
// also avoids a division by zero.
double Avanzamento::frazione() const {
  if (finito) return 1;
  const double totale = passi < 2 ? 1.0 : double(passi);
  return std::min(1.0, (double(passo) - 1 + frazionePasso.value_or(0)) / totale);
}

// A PASSO line starts a fresh value, clearing the step's fraction and `finito`; AVANZAMENTO and
// PRONTO build on `precedente`. The caller must therefore pass back the last value returned.
std::optional<Avanzamento> leggiRiga(std::string_view riga, const std::optional<Avanzamento>& precedente) {
  auto p = parti(fondamenta::testo::rifila(riga, fondamenta::testo::Insieme::spazi));
  if (p.empty()) return std::nullopt;
  if (p[0] == "PASSO") {
    if (p.size() < 2) return std::nullopt;
    std::vector<long long> numeri;
    std::size_t i = 0;
    // "2/5" gives 2 and 5. Empty or unreadable pieces are skipped, and anything but exactly two
    // numbers is rejected, so "2" alone reports nothing.
    while (i <= p[1].size()) {
      auto fine = p[1].find('/', i);
      if (fine == std::string_view::npos) fine = p[1].size();
      if (fine > i) {
        auto pezzo = p[1].substr(i, fine - i);
        if (auto n = fondamenta::testo::leggiIntero<long long>(pezzo)) numeri.push_back(*n);
      }
      i = fine + 1;
    }
    if (numeri.size() != 2) return std::nullopt;
    return Avanzamento{numeri[0], numeri[1], p.size() > 2 ? std::string(p[2]) : std::string(), std::nullopt, false};
  }
  if (p[0] == "AVANZAMENTO") {
    if (!precedente || p.size() < 2) return std::nullopt;
    auto x = fondamenta::testo::leggiDecimale(p[1], true);
    if (!x) return std::nullopt;
    auto v = *precedente;
    // NaN is handled first because clamp would return it unchanged. A value of 1.7 becomes 1.
    v.frazionePasso = std::isnan(*x) ? 0.0 : std::clamp(*x, 0.0, 1.0);
    return v;
  }
  if (p[0] == "PRONTO") {
    if (precedente) return Avanzamento{precedente->passo, precedente->passi, precedente->descrizione, 1.0, true};
    return Avanzamento{1, 1, "", 1.0, true};
  }
  return std::nullopt;
}

fondamenta::Compito<void> installa(ServizioVoce::Percorsi percorsi, std::function<void(const Avanzamento&)> alPasso) {
  int uscita[2], errori[2];
  // O_CLOEXEC keeps these descriptors out of other programs started meanwhile; an inherited write
  // end would hold the pipe open after the script ends.
  if (::pipe2(uscita, O_CLOEXEC) != 0) throw piattaforma::ErroreProcesso::lancio(errno);
  if (::pipe2(errori, O_CLOEXEC) != 0) {
    // Saved before the closes, which may overwrite errno.
    const int e = errno;
    ::close(uscita[0]);
    ::close(uscita[1]);
    throw piattaforma::ErroreProcesso::lancio(e);
  }
  piattaforma::LancioProcesso lancio;
  // The shipped script is a bash script (pipefail, BASH_SOURCE).
  lancio.eseguibile = "/bin/bash";
  lancio.argomenti = {percorsi.installatore().string()};
  lancio.ambiente = ambiente(percorsi.cartella);
  // The script writes to these ends. This process closes its own copies after the launch,
  // otherwise the reader would never see the end of either pipe.
  lancio.flussoUscita = uscita[1];
  lancio.flussoErrori = errori[1];
  std::shared_ptr<piattaforma::Processo> figlio;
  try {
    figlio = piattaforma::ProcessoFiglio::lancia(std::move(lancio));
  } catch (...) {
    for (int fd : {uscita[0], uscita[1], errori[0], errori[1]}) ::close(fd);
    throw;
  }
  ::close(uscita[1]);
  ::close(errori[1]);

  auto coda = std::make_shared<CodaErrori>();
  auto flusso = fondamenta::creaFlusso<std::string>();
  auto righe = std::move(flusso.first);
  auto invio = flusso.second;
  try {
    // From here the thread owns both read ends and closes them. It shares `figlio` and `coda`,
    // which stay alive even if this task is gone.
    fondamenta::avviaFiloAttesa(
        "installa." + std::to_string(figlio->pid()),
        [u = uscita[0], e = errori[0], figlio, invio, coda] { leggiTubi(u, e, figlio, invio, coda); });
  } catch (...) {
    ::close(uscita[0]);
    ::close(errori[0]);
    throw;
  }

  std::optional<Avanzamento> ultimo;
  for (;;) {
    auto prossima = righe.prossimo();
    std::optional<std::string> riga = co_await prossima;
    if (!riga) break;
    if (auto v = leggiRiga(*riga, ultimo)) {
      ultimo = v;
      alPasso(*v);
    }
  }
  // The output can end before the script does, so its exit is awaited separately. A false result
  // from the pause means the task was cancelled.
  while (!figlio->uscita()) {
    auto pausa = fondamenta::dormi(std::chrono::milliseconds(50));
    if (!co_await pausa) throw fondamenta::Annullato{};
  }
  const int codice = *figlio->uscita();
  // Exit code 0 alone is not enough: a script that stops early without PRONTO fails too, with code
  // 0 in the error.
  if (codice == 0 && ultimo && ultimo->finito) co_return;
  throw ErroreHelper::installazione(codice, coda->testo());
}

}  // namespace nucleo::InstallazioneVoce
