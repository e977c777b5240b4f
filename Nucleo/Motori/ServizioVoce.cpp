/*
 * Runs the local speech service as a child process and hands out connections to it. A start opens
 * a private Unix socket, makes a random token, launches the child with both, then polls its health
 * request until it answers, exits or runs out of time. State, connection and restart history
 * belong to the queue `coda_`, which the coroutines enter with `passaA`; the current child, the
 * running engine and the chosen model sit behind locks for other threads. A child's end comes back
 * to that queue, where its socket is removed and, after an unexpected stop, a limited number of
 * restarts is scheduled.
 */
#include "Nucleo/Motori/ServizioVoce.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Fondamenta/Asincrono/PerProprietario.hpp"
#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Asincrono/FiloAttesa.hpp"
#include "Fondamenta/Errore.hpp"
#include "Fondamenta/Json.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Percorsi.hpp"
#include "Fondamenta/Registro.hpp"
#include "Fondamenta/Testo/Utf8.hpp"
#include "Nucleo/Motori/ErroreHelper.hpp"

namespace nucleo {

using fondamenta::Compito;

namespace {

const fondamenta::Registro& registroServizioVoce() {
  static const fondamenta::Registro r("helper");
  return r;
}

// Exit codes agreed with the child: `aspettaPronto` turns 98 into `portaOccupata`, which earns a
// new launch, and 97 into `daReinstallare`, which does not.
constexpr int kCodicePortaOccupata = 98;
constexpr int kCodiceModelloRovinato = 97;
constexpr int kLanciMassimi = 3;
constexpr std::size_t kRiavviiMassimi = 3;
constexpr auto kFinestraRiavvii = std::chrono::seconds(600);
constexpr auto kAttesaRiavvio = std::chrono::seconds(1);
constexpr auto kPausaSalute = std::chrono::milliseconds(200);
constexpr auto kLimiteSalute = std::chrono::seconds(2);
constexpr auto kIntervalloSfondo = std::chrono::seconds(30);
constexpr auto kPausaSpegnimento = std::chrono::milliseconds(50);

using fondamenta::descrizioneDi;

// Both strings come by value because they are lowered in place. The unsigned cast matters:
// `tolower` on a negative `char` is undefined.
bool contieneSenzaMaiuscole(std::string testo, std::string cercato) {
  for (auto* s : {&testo, &cercato})
    for (auto& c : *s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return testo.find(cercato) != std::string::npos;
}

// Logs the service's standard error, one part per line; the pipe ends when the
// child (its only writer) ends. The service never writes what it transcribed
// there, only its own states and errors, so the lines are logged in the clear.
// A line may come in many writes (and a read may end inside a character): the
// bytes wait until their line is whole, or too long to keep waiting, or the
// pipe ends. Lines that are not UTF-8 are dropped.
void leggiDiagnostica(int fd) {
  constexpr std::size_t kRigaMassima = 16384;
  auto scrivi = [](std::string_view riga) {
    if (!riga.empty() && fondamenta::testo::eUtf8Valido(riga)) registroServizioVoce().notice("helper: {}", riga);
  };
  std::string resto;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    resto.append(buf, static_cast<size_t>(n));
    size_t inizio = 0;
    for (size_t fine; (fine = resto.find('\n', inizio)) != std::string::npos; inizio = fine + 1)
      scrivi(std::string_view(resto).substr(inizio, fine - inizio));
    // Only the unfinished last line stays, to be joined by the next read.
    resto.erase(0, inizio);
    if (resto.size() >= kRigaMassima) {
      // Cut before a character's continuation bytes, so both parts stay UTF-8.
      size_t taglio = resto.size();
      while (taglio > resto.size() - 4 && (static_cast<unsigned char>(resto[taglio - 1]) & 0xC0) == 0x80) --taglio;
      // The loop above stopped just after a lead byte, which must go with its continuation bytes.
      // With 16384 bytes ending in C3 A8, the cut moves to 16383, then here to 16382, and both
      // bytes wait for the next part.
      if (taglio > 0 && static_cast<unsigned char>(resto[taglio - 1]) >= 0xC0) --taglio;
      scrivi(std::string_view(resto).substr(0, taglio));
      resto.erase(0, taglio);
    }
  }
  // The pipe may end without a newline: what is left is still a line.
  scrivi(resto);
  ::close(fd);
}

// The folder of this run's sockets, "voce-<pid>" in the application's runtime
// folder: ours and closed to everyone else, which is checked rather than assumed
// (a folder of that name may be left from an earlier process). When it is made,
// those of runs that are gone are removed.
// The folder of this process's sockets below `base`, closed to others; those of
// processes that are gone are removed when it is made.
std::string cartellaPreseIn(const std::filesystem::path& base) {
  namespace fs = std::filesystem;
  const fs::path cartella = base / ("voce-" + std::to_string(::getpid()));
  if (::mkdir(cartella.c_str(), 0700) == 0) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(base, ec)) {
      const auto nome = e.path().filename().string();
      if (nome.rfind("voce-", 0) != 0) continue;
      char* fine = nullptr;
      const long pid = std::strtol(nome.c_str() + 5, &fine, 10);
      // The name must be digits to its end, so "voce-12x" is left alone. Signal 0 only asks
      // whether the process exists; a process of another user fails with EPERM, not ESRCH, and its
      // folder stays.
      if (pid > 0 && *fine == 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        fs::remove_all(e.path(), ec);
    }
  } else if (errno != EEXIST) {
    throw ErroreHelper::porta(errno);
  }
  struct stat st;
  // `lstat` does not follow a symbolic link, so a link to a directory is refused as well. Any
  // group or other permission is too much: 0700 passes, 0750 leaves 050 and fails.
  if (::lstat(cartella.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 077) != 0)
    throw ErroreHelper::porta(EACCES);
  return cartella.string();
}

// The path of socket `nome`. A socket's address holds a path of at most 107
// bytes: below a long runtime or temporary folder there is no room for it, and
// the private folder in /tmp stands in.
std::string percorsoPresa(const std::string& nome) {
  constexpr std::size_t massimo = sizeof(sockaddr_un::sun_path) - 1;
  const auto entra = [&](const std::filesystem::path& base) {
    // The whole path counts, not just the base: with pid 4321 and socket "1" the part added is 12
    // bytes, so a base of up to 95 bytes fits.
    return (base / ("voce-" + std::to_string(::getpid())) / nome).string().size() <= massimo;
  };
  const auto usuale = fondamenta::Percorsi::esecuzione();
  if (entra(usuale)) return cartellaPreseIn(usuale) + "/" + nome;
  const auto corta = fondamenta::Percorsi::esecuzioneInTmp();
  if (entra(corta)) return cartellaPreseIn(corta) + "/" + nome;
  auto testo = fondamenta::tr(
      "La trascrizione su questo computer non si accende: il percorso della cartella «%@» è troppo lungo per la "
      "sua presa.");
  if (const auto p = testo.find("%@"); p != std::string::npos) testo.replace(p, 2, usuale.string());
  throw fondamenta::Errore(testo);
}

}  // namespace

std::filesystem::path ServizioVoce::Percorsi::cartellaPredefinita() {
  return fondamenta::Percorsi::datiApplicazione() / "voce";
}

std::optional<ServizioVoce::Percorsi> ServizioVoce::Percorsi::crea(const std::filesystem::path& risorse,
                                                                   const std::filesystem::path& cartella) {
  std::error_code ec;
  auto script = risorse / "velanto-voce";
  // Only a missing script gives nothing; `cartella` is not looked at here and need not exist yet.
  if (!std::filesystem::is_regular_file(script, ec)) return std::nullopt;
  return Percorsi{cartella, script};
}

std::shared_ptr<ServizioVoce> ServizioVoce::crea(Percorsi percorsi) { return crea(std::move(percorsi), Dipendenze{}); }

std::shared_ptr<ServizioVoce> ServizioVoce::crea(Percorsi percorsi, Dipendenze dipendenze) {
  // Whatever the caller leaves unset gets its real counterpart: an actual child process, and this
  // process's pid as the parent told to the child.
  if (!dipendenze.lanciatore)
    dipendenze.lanciatore = [](piattaforma::LancioProcesso l) -> std::shared_ptr<piattaforma::Processo> {
      return piattaforma::ProcessoFiglio::lancia(std::move(l));
    };
  if (dipendenze.pidGenitore == 0) dipendenze.pidGenitore = static_cast<int>(::getpid());
  return std::shared_ptr<ServizioVoce>(new ServizioVoce(std::move(percorsi), std::move(dipendenze)));
}

ServizioVoce::ServizioVoce(Percorsi percorsi, Dipendenze dipendenze)
    : percorsi_(std::move(percorsi)), dipendenze_(std::move(dipendenze)), coda_("velanto.voce") {}

ServizioVoce::~ServizioVoce() {
  for (auto& [id, u] : osservatori_) u.fine();
  // A child still running is on its way out (terminaSubito): nobody connects any more.
  for (const auto& [pid, presa] : prese_) ::unlink(presa.c_str());
}

// ---- checks from any thread

std::optional<SegnoVoce> ServizioVoce::segnoLetto() const { return SegnoVoce::leggi(percorsi_.segno()); }

// Needs an interpreter that can be executed, the marker and the script. A marker that exists but
// cannot be decoded still counts as installed, since `installatoAltrove` is false without a
// readable one.
bool ServizioVoce::installato() const {
  std::error_code ec;
  if (::access(percorsi_.interprete().c_str(), X_OK) != 0) return false;
  if (!std::filesystem::exists(percorsi_.segno(), ec)) return false;
  if (!std::filesystem::exists(percorsi_.script, ec)) return false;
  return !installatoAltrove();
}

bool ServizioVoce::installatoAltrove() const {
  auto s = segnoLetto();
  // A marker that names no machine counts as arm64, hence as another machine's on x86_64.
  return s && s->macchinaEffettiva() != architetturaCorrente;
}

bool ServizioVoce::versioneVecchia() const {
  if (!installato()) return false;
  auto s = segnoLetto();
  // A readable marker with no version, or one of zero or below, is old; an unreadable one is not.
  return s && (!s->versione || *s->versione <= 0);
}

MotoreVoce ServizioVoce::motoreInstallato() const {
  // What the service itself reported wins over the marker. The value outlives the child and is
  // cleared only when the model turns out to be spoiled.
  if (auto m = motoreAcceso_.con([](auto& v) { return v; })) return *m;
  return motoreVoceDaSegno(percorsi_.segno(), architetturaCorrente);
}

std::optional<int> ServizioVoce::pidCorrente() const {
  return corrente_.con([](const auto& p) -> std::optional<int> {
    if (!p) return std::nullopt;
    return p->pid();
  });
}

std::optional<std::filesystem::path> ServizioVoce::modelloScelto() const {
  return modello_.con([](const auto& m) { return m; });
}

std::filesystem::path ServizioVoce::tabellaToken() const {
  // A chosen model brings its own table; otherwise the one in the installation folder is used.
  if (auto m = modelloScelto()) return TabellaToken::di(*m);
  return percorsi_.cartella / "vocabolario.txt";
}

std::optional<TabellaToken> ServizioVoce::modello() const {
  if (!modelloScelto() && !installato()) return std::nullopt;
  return TabellaToken::leggi(tabellaToken());
}

void ServizioVoce::terminaSubito() {
  // The pointer is copied out under the lock and the signal sent after it, so this can be called
  // from outside the queue. It does not wait for the child to end.
  if (auto p = corrente_.con([](auto& v) { return v; })) p->segnala(SIGTERM);
}

// ---- socket and token

ServizioVoce::Ascolto ServizioVoce::apriAscolto() {
  // Shared by all instances in the process, so two launches never get the same socket name.
  static std::atomic<unsigned> lanci{0};
  Ascolto a;
  a.presa = percorsoPresa(std::to_string(++lanci));
  sockaddr_un indirizzo{};
  indirizzo.sun_family = AF_UNIX;
  if (a.presa.size() >= sizeof indirizzo.sun_path) throw ErroreHelper::porta(ENAMETOOLONG);
  std::memcpy(indirizzo.sun_path, a.presa.c_str(), a.presa.size() + 1);
  ::unlink(a.presa.c_str());  // left by an earlier process of the same pid
  a.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (a.fd < 0) throw ErroreHelper::porta(errno);
  // Listening only once the socket is ours alone.
  if (::bind(a.fd, reinterpret_cast<sockaddr*>(&indirizzo), sizeof indirizzo) != 0 ||
      ::chmod(a.presa.c_str(), 0600) != 0 || ::listen(a.fd, 128) != 0) {
    // Saved first, because `close` and `unlink` may overwrite `errno`.
    const int errore = errno;
    ::close(a.fd);
    ::unlink(a.presa.c_str());
    throw ErroreHelper::porta(errore);
  }
  return a;
}

std::string ServizioVoce::nuovoToken() {
  unsigned char byte[32];
  size_t fatti = 0;
  // `getrandom` may be interrupted or return fewer bytes than asked, so the loop goes on until all
  // 32 are there.
  while (fatti < sizeof byte) {
    ssize_t r = ::getrandom(byte + fatti, sizeof byte - fatti, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      throw fondamenta::Errore(fondamenta::tr("Il sistema non dà numeri casuali."));
    }
    fatti += static_cast<size_t>(r);
  }
  static constexpr char kAlfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string t;
  t.reserve(43);
  // URL-safe base64 without padding: each 3 bytes give 4 characters. 32 bytes are ten full groups
  // and a rest of 2, so 10 × 4 + 3 = 43 characters. A rest of FF FF gives the indices 63, 63, 60,
  // that is "__8".
  for (size_t i = 0; i < sizeof byte; i += 3) {
    std::uint32_t v = static_cast<std::uint32_t>(byte[i]) << 16;
    size_t quanti = std::min<size_t>(3, sizeof byte - i);
    if (quanti > 1) v |= static_cast<std::uint32_t>(byte[i + 1]) << 8;
    if (quanti > 2) v |= byte[i + 2];
    t += kAlfabeto[(v >> 18) & 63];
    t += kAlfabeto[(v >> 12) & 63];
    if (quanti > 1) t += kAlfabeto[(v >> 6) & 63];
    if (quanti > 2) t += kAlfabeto[v & 63];
  }
  return t;
}

// ---- actor operations

Compito<ServizioVoce::Stato> ServizioVoce::stato() {
  // Keeps the service alive while the coroutine is suspended; the same line opens the other
  // operations of the queue.
  auto io = shared_from_this();
  co_await fondamenta::passaA(coda_);
  co_return stato_;
}

Compito<fondamenta::Durata> ServizioVoce::scadenzaAvvio() {
  auto io = shared_from_this();
  co_await fondamenta::passaA(coda_);
  co_return scadenzaAvvio_;
}

Compito<void> ServizioVoce::impostaScadenzaAvvio(fondamenta::Durata d) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(coda_);
  scadenzaAvvio_ = d;
}

Compito<fondamenta::Flusso<ServizioVoce::Stato>> ServizioVoce::osservaStato() {
  auto io = shared_from_this();
  co_await fondamenta::passaA(coda_);
  auto [flusso, uscita] = fondamenta::creaFlusso<Stato>(fondamenta::Politica::piuNuovi(8));
  auto id = prossimoOsservatore_++;
  uscita.allaTerminazione([debole = weak_from_this(), id](fondamenta::Terminazione) {
    auto forte = debole.lock();
    if (!forte) return;
    // Never from inside the stream's lock: a task on the actor removes it.
    fondamenta::avviaPer(
        forte->coda_, debole, [id](ServizioVoce& s) { s.osservatori_.erase(id); }, "voce.osservatore");
  });
  // The new observer first gets the present state. Sending and registering happen on the queue
  // without a suspension between them, so no change can slip in and be missed.
  uscita.invia(stato_);
  osservatori_.emplace(id, std::move(uscita));
  co_return std::move(flusso);
}

void ServizioVoce::cambiaStato(Stato nuovo) {
  // Observers hear only of changes: setting the same state again sends nothing.
  if (nuovo == stato_) return;
  stato_ = nuovo;
  for (auto& [id, u] : osservatori_) u.invia(stato_);
}

Compito<void> ServizioVoce::avvia() {
  auto io = shared_from_this();
  co_await fondamenta::passaA(coda_);
  if (stato_.caso == Stato::Caso::pronto && collegamento_) co_return;
  // Callers that arrive during a start join it instead of launching a second child.
  if (!avvioInCorso_) {
    avvioInCorso_ = fondamenta::avvia(
        coda_,
        [debole = weak_from_this()]() -> Compito<> {
          auto s = debole.lock();
          if (!s) co_return;
          std::exception_ptr errore;
          try {
            auto avvio = s->eseguiAvvio();
            co_await std::move(avvio);
          } catch (...) {
            errore = std::current_exception();
          }
          // Cleared before the error goes on, so a later `avvia` makes a new attempt rather than
          // awaiting the failed one.
          s->avvioInCorso_.reset();
          if (errore) std::rethrow_exception(errore);
        },
        "voce.avvio");
  }
  // A copy, because the task resets the member while its callers are still waiting.
  auto avvio = *avvioInCorso_;
  co_await avvio.valore();
}

Compito<void> ServizioVoce::eseguiAvvio() {
  // Stamped before any check, so failed attempts also count for the interval in
  // `collegamentoPronto`.
  ultimoTentativo_ = fondamenta::orologio().adesso();
  if (!installato()) {
    cambiaStato(Stato::nonInstallato());
    if (daReinstallare_) throw ErroreHelper::daReinstallare();
    throw ErroreHelper::nonInstallato();
  }
  cambiaStato(Stato::avvio());
  // From here on a true value means that `spegni` stepped in during this start.
  fermatoApposta_ = false;
  std::exception_ptr errore;
  try {
    // A taken socket is the one failure that is retried: after the first and second launch the
    // loop goes round, after the third the error goes out.
    for (int lanci = 1;; ++lanci) {
      Ascolto ascolto;
      try {
        ascolto = apriAscolto();
        erroreAscolto_ = nullptr;
      } catch (...) {
        // Kept for `collegamentoPronto`, which can then give the real reason instead of "not
        // ready"; the next socket that opens clears it.
        erroreAscolto_ = std::current_exception();
        throw;
      }
      std::shared_ptr<piattaforma::Processo> figlio;
      std::string token;
      try {
        token = nuovoToken();
        figlio = lancia(ascolto.fd, token);
      } catch (...) {
        ::close(ascolto.fd);
        ::unlink(ascolto.presa.c_str());
        throw;
      }
      // Only the child holds the socket now; its path goes when the child ends.
      ::close(ascolto.fd);
      // Filed under the pid, since the path must outlast a forgotten process: `sorvegliaUscita`
      // removes it when that very child ends.
      prese_[figlio->pid()] = ascolto.presa;
      Collegamento c{ascolto.presa, token, dipendenze_.sessione};
      std::optional<Collegamento::Salute> salute;
      try {
        auto attesa = aspettaPronto(c, figlio);
        salute = co_await std::move(attesa);
      } catch (const ErroreHelper& e) {
        if (e.caso() != ErroreHelper::Caso::portaOccupata || lanci >= kLanciMassimi) throw;
      }
      if (!salute) continue;  // its socket was taken: a new socket, a new token, a new child
      collegamento_ = c;
      daReinstallare_ = false;
      std::optional<MotoreVoce> acceso;
      if (salute->motore) acceso = motoreVoceDa(*salute->motore);
      // Reached when the health answer names no engine or an unknown one. The model's name then
      // decides: one containing "Parakeet", in any case, gives `parakeet`, all others `mlx`.
      if (!acceso)
        acceso = contieneSenzaMaiuscole(salute->modello, "parakeet") ? MotoreVoce::parakeet : MotoreVoce::mlx;
      motoreAcceso_.con([&](auto& v) { v = acceso; });
      cambiaStato(Stato::pronto());
      registroServizioVoce().info("helper pronto su {}", c.presa);
      co_return;
    }
  } catch (...) {
    errore = std::current_exception();
  }
  bool rovinato = false;
  try {
    std::rethrow_exception(errore);
  } catch (const ErroreHelper& e) {
    rovinato = e.caso() == ErroreHelper::Caso::daReinstallare;
  } catch (...) {}
  // Whatever failed, a child still running is told to end and is forgotten before the new state is
  // published.
  ferma();
  if (rovinato) {
    controllaModello();
    throw ErroreHelper::daReinstallare();
  }
  // A start cut short by `spegni` leaves the service off, not in error; those awaiting it get the
  // exception in both cases.
  cambiaStato(fermatoApposta_ ? Stato::spento() : Stato::errore(descrizioneDi(errore)));
  std::rethrow_exception(errore);
}

std::shared_ptr<piattaforma::Processo> ServizioVoce::lancia(int ascolto, const std::string& token) {
  int tubo[2];
  // Close-on-exec keeps the pipe's ends from leaking into other children, where an open write end
  // would hold the reader back from the end.
  if (::pipe2(tubo, O_CLOEXEC) != 0) throw piattaforma::ErroreProcesso::lancio(errno);
  piattaforma::LancioProcesso l;
  l.eseguibile = percorsi_.interprete();
  // The socket arrives as descriptor 3: the child needs no address of it.
  l.argomenti = {"--ascolto", "3", "--genitore", std::to_string(dipendenze_.pidGenitore)};
  l.ereditati = {ascolto};
  if (auto m = modelloScelto()) {
    l.argomenti.insert(l.argomenti.end(), {"--modello", m->string(), "--vocabolario", tabellaToken().string()});
    registroServizioVoce().notice("helper: con il modello scelto {}", fondamenta::privato(m->string()));
  }
  // Nothing of the user's environment: no home, cache or temp folder of theirs.
  l.ambiente = {
      {"VELANTO_VOCE_TOKEN", token},
      {"PATH", "/usr/bin:/bin"},
      {"HOME", percorsi_.privata().string()},
      {"TMPDIR", percorsi_.privata().string()},
  };
  l.flussoErrori = tubo[1];
  // The weak pointer keeps the callback from prolonging the service's life. The work itself moves
  // to the queue, where the state may be touched.
  l.alTermine = [debole = weak_from_this()](int pid, int codice) {
    auto s = debole.lock();
    if (!s) return;
    fondamenta::avviaPer(
        s->coda_, debole, [pid, codice](ServizioVoce& s) { s.sorvegliaUscita(pid, codice); }, "voce.uscita");
  };
  std::shared_ptr<piattaforma::Processo> figlio;
  try {
    figlio = dipendenze_.lanciatore(std::move(l));
  } catch (...) {
    ::close(tubo[0]);
    ::close(tubo[1]);
    throw;
  }
  ::close(tubo[1]);
  // The parent's write end is already closed: left open, it would keep the reader from ever seeing
  // the end of the pipe.
  try {
    fondamenta::avviaFiloAttesa("diagn." + std::to_string(figlio->pid()), [fd = tubo[0]] { leggiDiagnostica(fd); });
  } catch (...) {
    ::close(tubo[0]);  // the child then writes into a closed pipe: its diagnostics are lost, nothing else
  }
  // Two handles to the same child: `processo_` for the queue, `corrente_` for other threads. They
  // are set together here and cleared together in `dimenticaProcesso`.
  processo_ = figlio;
  corrente_.con([&](auto& v) { v = figlio; });
  return figlio;
}

Compito<Collegamento::Salute> ServizioVoce::aspettaPronto(Collegamento collegamento,
                                                          std::shared_ptr<piattaforma::Processo> figlio) {
  auto scadenza = fondamenta::orologio().adesso() + scadenzaAvvio_;
  for (;;) {
    // Tested only between attempts: one begun just before the deadline may add up to 2 s of
    // request and 0.2 s of pause.
    if (fondamenta::orologio().adesso() >= scadenza) throw ErroreHelper::tempoScaduto();
    // Looked at before asking, so a dead child is reported at once with its code instead of using
    // up the whole wait.
    if (auto u = figlio->uscita()) {
      if (*u == kCodicePortaOccupata) throw ErroreHelper::portaOccupata();
      if (*u == kCodiceModelloRovinato) throw ErroreHelper::daReinstallare();
      throw ErroreHelper::uscito(*u);
    }
    try {
      auto richiesta = collegamento.richiesta("GET", "/salute", std::nullopt, {}, kLimiteSalute);
      auto corpo = co_await std::move(richiesta);
      // Decoded inside the `try`, so a malformed answer is treated like no answer and asked for
      // again.
      co_return fondamenta::Json::decodifica<Collegamento::Salute>(fondamenta::Json::analizza(corpo));
    } catch (const fondamenta::Annullato&) {
      // Must come before the catch-all, which would swallow the cancellation and keep polling.
      throw;
    } catch (...) {
      // Not up yet, or not answering as it should: ask again shortly.
    }
    auto pausa = fondamenta::dormi(kPausaSalute);
    // A false result means the sleep was cancelled, which ends the wait as a cancellation too.
    if (!co_await std::move(pausa)) throw fondamenta::Annullato();
  }
}

void ServizioVoce::controllaModello() {
  // Stays set until a start succeeds, so later failures ask for a reinstallation rather than a
  // first installation.
  daReinstallare_ = true;
  motoreAcceso_.con([](auto& v) { v.reset(); });
  registroServizioVoce().errore("helper: modello non valido, l'installazione della voce va rifatta");
  cambiaStato(Stato::nonInstallato());
}

void ServizioVoce::dimenticaProcesso() {
  processo_.reset();
  collegamento_.reset();
  corrente_.con([](auto& v) { v.reset(); });
}

// Runs on the queue for the end of each child. The leftovers on disk are removed first, for
// earlier children too; only the end of the current one goes on to change the state.
void ServizioVoce::sorvegliaUscita(int pid, int codice) {
  // The service removes its run's folder itself; one killed before it could is removed here.
  std::error_code ec;
  std::filesystem::remove_all(percorsi_.privata() / std::to_string(pid), ec);
  if (auto p = prese_.find(pid); p != prese_.end()) {
    ::unlink(p->second.c_str());
    prese_.erase(p);
  }
  if (!processo_ || processo_->pid() != pid) return;  // an earlier child
  dimenticaProcesso();
  // The stop was asked for: no error and no restart.
  if (fermatoApposta_) {
    cambiaStato(Stato::spento());
    return;
  }
  if (codice == kCodiceModelloRovinato) {
    controllaModello();
    return;
  }
  registroServizioVoce().errore("helper uscito con codice {}", codice);
  auto testo = fondamenta::tr("il servizio si è fermato (codice %lld)");
  if (auto p = testo.find("%lld"); p != std::string::npos) testo.replace(p, 4, std::to_string(codice));
  cambiaStato(Stato::errore(testo));
  auto adesso = fondamenta::orologio().adesso();
  // A sliding window. With restarts at 0, 60 and 120 s, a stop at 180 s finds three and gets none;
  // at 700 s the first two have expired, one remains and a restart is allowed.
  std::erase_if(riavvii_, [&](fondamenta::Istante t) { return adesso - t >= kFinestraRiavvii; });
  // While a start is under way, `eseguiAvvio` sees the exit itself and decides, so a restart from
  // here would compete with it.
  if (avvioInCorso_ || riavvii_.size() >= kRiavviiMassimi) return;
  riavvii_.push_back(adesso);
  avviaInSottofondo(kAttesaRiavvio);
}

void ServizioVoce::avviaInSottofondo(fondamenta::Durata attesa) {
  // Cut short or not, the start goes ahead.
  fondamenta::dopoPer(
      coda_, attesa, weak_from_this(),
      [](ServizioVoce& s) -> Compito<> {
        try {
          auto avvio = s.avvia();
          co_await std::move(avvio);
        } catch (...) {
          // Its failure shows in the state.
        }
      },
      "voce.sottofondo");
}

// Does not wait for a start: it returns the connection when there is one, otherwise it throws at
// once, having perhaps set off a start in the background for the next request.
Compito<Collegamento> ServizioVoce::collegamentoPronto() {
  auto io = shared_from_this();
  co_await fondamenta::passaA(coda_);
  if (stato_.caso == Stato::Caso::pronto && collegamento_) co_return *collegamento_;
  bool installatoOra = installato();
  auto adesso = fondamenta::orologio().adesso();
  // With the last attempt at 100 s, a request at 120 s only fails, while one at 131 s also starts
  // the service. Without this interval, frequent requests would relaunch a failing child over and
  // over.
  if (!avvioInCorso_ && installatoOra && stato_.caso != Stato::Caso::avvio &&
      (!ultimoTentativo_ || adesso - *ultimoTentativo_ > kIntervalloSfondo))
    avviaInSottofondo(fondamenta::Durata{0});
  // From the most precise reason to the most general: the socket's own error, then not ready, then
  // the two cases without a usable installation.
  if (installatoOra && erroreAscolto_) std::rethrow_exception(erroreAscolto_);
  if (installatoOra) throw ErroreHelper::nonPronto();
  if (daReinstallare_) throw ErroreHelper::daReinstallare();
  throw ErroreHelper::nonInstallato();
}

void ServizioVoce::impostaModello(std::optional<std::filesystem::path> modello) {
  // Only stores the choice; a child already running keeps the model it was launched with.
  modello_.con([&](auto& v) { v = std::move(modello); });
}

Compito<void> ServizioVoce::cambiaModello(std::optional<std::filesystem::path> modello) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(coda_);
  impostaModello(std::move(modello));
  // With nothing running or starting, the next launch will pick the model up by itself.
  if (!processo_ && !avvioInCorso_) co_return;
  co_await spegni();
  co_await avvia();
}

Compito<void> ServizioVoce::spegni() {
  auto io = shared_from_this();
  co_await fondamenta::passaA(coda_);
  // Set before the signal and the cancellation, so that both the child's exit and the interrupted
  // start find it and report a wanted stop.
  fermatoApposta_ = true;
  if (avvioInCorso_) avvioInCorso_->annulla();
  if (!processo_) {
    cambiaStato(Stato::spento());
    co_return;
  }
  // A copy of its own: `sorvegliaUscita` may clear `processo_` during the pauses below.
  auto figlio = processo_;
  figlio->segnala(SIGTERM);
  // The child has this long to end by itself after SIGTERM; it is looked at every 50 ms.
  auto limite = fondamenta::orologio().adesso() + dipendenze_.graziaSpegnimento;
  while (!figlio->uscita() && fondamenta::orologio().adesso() < limite) {
    auto pausa = fondamenta::dormi(kPausaSpegnimento);
    // A cancelled caller stops waiting: the child is killed below.
    if (!co_await std::move(pausa)) break;
  }
  // Past the grace time, or with the caller cancelled, the child is not waited for any longer.
  if (!figlio->uscita()) figlio->segnala(SIGKILL);
  ferma();
  cambiaStato(Stato::spento());
}

void ServizioVoce::ferma() {
  if (processo_ && !processo_->uscita()) processo_->segnala(SIGTERM);
  // Forgotten without waiting for its end: when that comes, the pid no longer matches and
  // `sorvegliaUscita` only cleans up the folder and the socket.
  dimenticaProcesso();
}

}  // namespace nucleo
