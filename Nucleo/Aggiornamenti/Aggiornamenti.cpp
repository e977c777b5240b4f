/*
 * Runs the update as a state machine kept in stato: a check asks gh for the release, a newer one
 * is downloaded, verified and unpacked into a folder held by pronta_, and the install swaps it in,
 * starts a helper that reopens the app and closes this process. The loop in giro and the menu
 * action share controlla and installaPronta. Child processes are awaited, so other work can run
 * meanwhile; the state set before each wait keeps the two callers from overlapping. nuova_ points
 * inside the folder that pronta_ owns, so the two are set and reset together.
 */
#include "Nucleo/Aggiornamenti/Aggiornamenti.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <iterator>
#include <sstream>

#include <fmt/format.h>

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Fondamenta/Errore.hpp"
#include "Fondamenta/FileFlussi.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Aggiornamenti/Aggiornamento.hpp"
#include "Piattaforma/Processi/ProcessoFiglio.hpp"

namespace nucleo {

namespace fs = std::filesystem;
using fondamenta::Compito;
using fondamenta::tr;
using Caso = Aggiornamenti::Stato::Caso;

namespace {

const fondamenta::Registro& registroAggiornamenti() {
  static const fondamenta::Registro r("aggiornamenti");
  return r;
}

constexpr auto aggiornamentiTettoBreve = std::chrono::seconds(60);
constexpr auto aggiornamentiTettoScarico = std::chrono::seconds(600);
// The first check waits a minute after the loop starts; later ones fall due an hour after the
// previous check ended. The loop wakes every 30 seconds, so a due check or a chance to install can
// be noticed up to that much late.
constexpr auto aggiornamentiPrimaAttesa = std::chrono::seconds(60);
constexpr auto aggiornamentiOgniControllo = std::chrono::seconds(3600);
constexpr auto aggiornamentiPasso = std::chrono::seconds(30);
const char* const aggiornamentiTar = "/usr/bin/tar";

// Shared by the code that creates the folders and the code that clears old ones: change it and
// folders left under the old prefix are no longer recognised.
const std::string_view aggiornamentiPrefissoScarico = ".scarico-";

// Reads raw characters, so spaces and line ends reach the checksum and signature parsers
// unchanged.
std::string aggiornamentiLeggiTesto(const fs::path& p) {
  fondamenta::FileInLettura in(p);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The download folders a run that ended mid-way (or with an update ready) left.
void aggiornamentiTogliScarichiRimasti(const fs::path& radice) {
  std::error_code e;
  // Paths are collected first and removed afterwards, because deleting entries while the directory
  // is being walked leaves it unspecified what the iterator still sees. A root that does not exist
  // sets the error and gives an empty list.
  std::vector<fs::path> rimasti;
  for (fs::directory_iterator it(radice, e), fine; !e && it != fine; it.increment(e))
    if (it->path().filename().string().starts_with(aggiornamentiPrefissoScarico)) rimasti.push_back(it->path());
  for (const auto& p : rimasti) {
    // Each removal has its own error code, so one folder that cannot be deleted is logged and the
    // rest are still tried.
    std::error_code x;
    fs::remove_all(p, x);
    if (x) registroAggiornamenti().errore("scaricamento rimasto non tolto: {}: {}", p.string(), x.message());
    else registroAggiornamenti().info("scaricamento rimasto tolto: {}", p.filename().string());
  }
}

}  // namespace

// A download folder in the install root (so that the verified tree moves into
// place with a rename), removed with all it holds when the guard goes.
class Aggiornamenti::Scarico {
 public:
  explicit Scarico(const fs::path& radice) {
    std::error_code e;
    // A failure here is not checked on its own: mkdtemp then fails for want of the parent folder
    // and reports it.
    fs::create_directories(radice, e);
    std::string modello = (radice / (std::string(aggiornamentiPrefissoScarico) + "XXXXXX")).string();
    // mkdtemp rewrites the six X's in place, so modello holds the real name afterwards, for
    // example ".scarico-a1B2c3" under the root. On failure the constructor throws, the destructor
    // does not run, and there is no folder to remove.
    if (!::mkdtemp(modello.data())) throw fondamenta::Errore(tr("non riesco a creare la cartella dello scaricamento"));
    cartella_ = modello;
  }
  ~Scarico() {
    std::error_code e;
    fs::remove_all(cartella_, e);
    if (e) registroAggiornamenti().errore("scaricamento non tolto: {}: {}", cartella_.string(), e.message());
  }
  // One owner per folder: a copy's destructor would delete the tree while the other still pointed
  // to it.
  Scarico(const Scarico&) = delete;
  Scarico& operator=(const Scarico&) = delete;

  const fs::path& cartella() const { return cartella_; }
  fs::path estratto() const { return cartella_ / "estratto"; }

 private:
  fs::path cartella_;
};

// Fills the gaps in the context with the real runner, relaunch, process id and key, then works out
// what kind of installation this is. Leftovers are cleared just for a per-user copy, the one kind
// for which controlla goes on to download, and before this object has a download of its own that
// the prefix would match.
Aggiornamenti::Aggiornamenti(Contesto c) : c_(std::move(c)) {
  if (!c_.esegui) c_.esegui = &Aggiornamenti::eseguiReale;
  if (!c_.rilancia) c_.rilancia = &Aggiornamenti::rilanciaReale;
  if (!c_.pid) c_.pid = static_cast<int>(::getpid());
  if (c_.chiave.empty()) c_.chiave = std::string(Aggiornamento::chiavePubblica);
  posto_ = PostoInstallazione::riconosci(c_.eseguibile, c_.home);
  if (posto_.tipo == PostoInstallazione::Tipo::perUtente) aggiornamentiTogliScarichiRimasti(posto_.radice);
}

Aggiornamenti::~Aggiornamenti() {
  *vivo_ = false;
  giro_.annulla();
}

// A ready update does not count as busy, so the hourly check goes on and can replace it with a
// newer release.
bool Aggiornamenti::occupato() const {
  const auto k = stato.valore().caso;
  return k == Caso::scarica || k == Caso::installa || k == Caso::controllo;
}

// Moves the state from spento to aggiornata before any check has run; a trial copy keeps spento,
// and giro ends at once.
bool Aggiornamenti::puoAggiornare() {
  if (posto_.tipo == PostoInstallazione::Tipo::prova) {
    registroAggiornamenti().info("aggiornamenti spenti: questa copia non è installata (copia di prova)");
    return false;
  }
  stato.imposta({Caso::aggiornata, {}});
  return true;
}

void Aggiornamenti::avvia(std::function<bool()> inQuiete, std::function<Compito<void>()> chiudi) {
  inQuiete_ = std::move(inQuiete);
  chiudi_ = std::move(chiudi);
  // The old loop is cancelled before the new one starts, so a second call does not leave two loops
  // checking and installing.
  giro_.annulla();
  giro_ = fondamenta::avvia(fondamenta::principale(), [this] { return giro(); }, "aggiornamenti");
}

Compito<void> Aggiornamenti::giro() {
  // The loop can wake after this object is gone. A weak pointer in the coroutine's own frame lets
  // it find out without touching a member, which is why the test opens each round, right after the
  // sleep.
  const std::weak_ptr<bool> vivo = vivo_;
  if (!puoAggiornare()) co_return;
  co_await fondamenta::dormi(aggiornamentiPrimaAttesa);
  auto prossimo = fondamenta::orologio().adesso();
  for (;;) {
    if (fondamenta::annullato() || vivo.expired()) co_return;
    if (fondamenta::orologio().adesso() >= prossimo && !occupato()) {
      co_await controlla();
      // Counted from the end of the check, so a long download does not eat into the hour before
      // the next one.
      prossimo = fondamenta::orologio().adesso() + aggiornamentiOgniControllo;
    }
    // The idle closure is asked last, and just when an update is ready and automatic installs are
    // on. If the user is busy, the question comes up again at the next round.
    if (stato.valore().caso == Caso::pronta && automatico && inQuiete_ && inQuiete_()) co_await installaPronta();
    co_await fondamenta::dormi(aggiornamentiPasso);
  }
}

// An explicit request installs without asking inQuiete_ or automatico. With an update already
// ready it skips the check; otherwise a check that ends in pronta is followed by the install in
// the same call.
Compito<void> Aggiornamenti::controllaAdesso() {
  if (stato.valore().caso == Caso::pronta) {
    co_await installaPronta();
    co_return;
  }
  if (occupato()) co_return;
  co_await controlla();
  if (stato.valore().caso == Caso::pronta) co_await installaPronta();
}

// testo carries the version in every case here except errore, where it is the message itself. Off,
// checking and up to date give no line.
std::optional<std::string> Aggiornamenti::rigaMenu() const {
  const auto& s = stato.valore();
  switch (s.caso) {
    case Caso::scarica:
      return tr("Aggiornamento: scarico Velanto ") + s.testo;
    case Caso::pronta:
      return automatico ? tr("Aggiornamento ") + s.testo + tr(" pronto: si installa quando non detti")
                        : tr("Aggiornamento ") + s.testo + tr(" pronto");
    case Caso::installa:
      return tr("Aggiornamento: installo Velanto ") + s.testo;
    case Caso::errore:
      return tr("Aggiornamenti: ") + s.testo;
    case Caso::disponibile:
      return tr("Velanto ") + s.testo + tr(" è disponibile: aggiornala con il gestore dei pacchetti");
    default:
      return std::nullopt;
  }
}

std::string Aggiornamenti::titoloControlla() const {
  switch (stato.valore().caso) {
    case Caso::scarica:
      return tr("Controlla gli aggiornamenti (sto scaricando)");
    case Caso::pronta:
      return tr("Controlla gli aggiornamenti (ce n'è già uno pronto)");
    case Caso::installa:
      return tr("Controlla gli aggiornamenti (sto installando)");
    case Caso::spento:
      return tr("Controlla gli aggiornamenti (spento in questa copia di prova)");
    case Caso::controllo:
      return tr("Controllo gli aggiornamenti…");
    default:
      return tr("Controlla gli aggiornamenti…");
  }
}

std::optional<std::string> Aggiornamenti::prontaDaInstallare() const {
  if (stato.valore().caso == Caso::pronta) return stato.valore().testo;
  return std::nullopt;
}

// Arguments are taken by value so that they live in the coroutine frame across the change of
// executor. The second hop brings the caller back to the main executor, where stato and the other
// members are used.
Compito<piattaforma::EsitoComando> Aggiornamenti::esegui(std::string eseguibile, std::vector<std::string> argomenti,
                                                         fondamenta::Durata tetto) {
  // The child runs to its end off the main executor.
  co_await fondamenta::passaA(fondamenta::sfondo());
  auto r = c_.esegui(eseguibile, argomenti, tetto);
  co_await fondamenta::passaA(fondamenta::principale());
  co_return r;
}

piattaforma::EsitoComando Aggiornamenti::eseguiReale(const std::string& eseguibile,
                                                     const std::vector<std::string>& argomenti,
                                                     fondamenta::Durata tetto) {
  piattaforma::OpzioniComando o;
  // controlla looks into the error text to tell a missing gh login from other failures.
  o.conErrori = true;
  // With prompts disabled gh fails instead of waiting for an answer nobody can type, and without
  // colour its output carries no escape codes.
  o.ambiente = {{"GH_PROMPT_DISABLED", "1"}, {"GH_NO_UPDATE_NOTIFIER", "1"}, {"NO_COLOR", "1"}};
  return piattaforma::eseguiComando(eseguibile, argomenti, tetto, o);
}

// True means that the waiting shell was started, not that the new copy is already running.
bool Aggiornamenti::rilanciaReale(const fs::path& eseguibile, int pid, const std::vector<std::string>& argomenti) {
  std::error_code e;
  if (!fs::is_regular_file(eseguibile, e) || ::access(eseguibile.c_str(), X_OK) != 0) {
    registroAggiornamenti().errore("riapertura non programmata: {} non è un programma da avviare", eseguibile.string());
    return false;
  }
  piattaforma::LancioProcesso l;
  l.eseguibile = "/bin/sh";
  // After -c and the script, "riapri" becomes $0 and the pid $1. With pid 4321, p is 4321, shift
  // drops it, and "$@" is the executable followed by its arguments. kill -0 sends no signal and
  // just tests that the process exists, five times a second at most; exec then turns the shell
  // into the new copy. The path travels as an argument rather than inside the script, so spaces in
  // it need no escaping.
  l.argomenti = {"-c", "p=$1; shift; while kill -0 \"$p\" 2>/dev/null; do sleep 0.2; done; exec \"$@\"", "riapri",
                 std::to_string(pid), eseguibile.string()};
  l.argomenti.insert(l.argomenti.end(), argomenti.begin(), argomenti.end());
  l.ambiente = piattaforma::ProcessoFiglio::ambienteAttuale();
  l.ambiente[kSegnoRiapertura] = "1";
  // The helper has to outlive this process, since its work begins when this one ends.
  l.staccato = true;
  try {
    piattaforma::ProcessoFiglio::lancia(std::move(l));
    return true;
  } catch (const std::exception& e) {
    registroAggiornamenti().errore("riapertura non programmata: {}", e.what());
    return false;
  }
}

Compito<void> Aggiornamenti::controlla() {
  const auto gh = Aggiornamento::primoEseguibile(
      c_.percorsiGh ? *c_.percorsiGh : Aggiornamento::percorsiGh(c_.home, c_.path), [](const fs::path& p) {
    std::error_code e;
    return fs::is_regular_file(p, e) && ::access(p.c_str(), X_OK) == 0;
  });
  if (!gh) {
    // A package manager's copy is updated by it: without gh there is simply no notice.
    if (posto_.tipo == PostoInstallazione::Tipo::pacchetto) {
      stato.imposta({Caso::aggiornata, {}});
      co_return;
    }
    stato.imposta({Caso::errore, tr("manca gh (sudo apt install gh, poi gh auth login)")});
    co_return;
  }
  // Copied before the state becomes controllo: further down it tells whether this same version was
  // already waiting.
  const auto prima = stato.valore();
  // Makes occupato true for the length of the wait on gh, so the loop and the menu action do not
  // start a second check.
  stato.imposta({Caso::controllo, {}});
  // Argument lists are named before the awaits (GCC cannot keep a braced list in a coroutine frame).
  std::vector<std::string> argomenti{"release", "view", "--repo", std::string(Aggiornamento::repo), "--json",
                                     "tagName,assets"};
  const auto r = co_await esegui(gh->string(), std::move(argomenti), aggiornamentiTettoBreve);
  // A failed command and an answer that cannot be read both end up as no release and share the
  // error below.
  const auto release = r.stato == 0 ? Aggiornamento::leggiRelease(r.uscita) : std::nullopt;
  if (!release) {
    registroAggiornamenti().errore("gh release view: {} {}", r.stato, r.errori);
    stato.imposta({Caso::errore, r.errori.find("auth") != std::string::npos ? tr("gh non è collegato (gh auth login)")
                                                                            : tr("GitHub non risponde")});
    co_return;
  }
  const auto v = Aggiornamento::Versione::leggi(release->tagName);
  const auto archivio = Aggiornamento::nomeArchivio(*release);
  // Besides not being newer, a tag that does not parse or a release without a suitable archive
  // counts as nothing to do, not as an error. Past this point v and archivio can be dereferenced.
  if (!Aggiornamento::piuNuova(c_.attuale, *release) || !v || !archivio) {
    stato.imposta({Caso::aggiornata, {}});
    co_return;
  }
  const auto testo = v->testo();
  if (posto_.tipo != PostoInstallazione::Tipo::perUtente) {
    // Never over a package manager's files: the newer version is only announced.
    stato.imposta({Caso::disponibile, testo});
    co_return;
  }
  // The version already downloaded goes back to ready without a second download. If 1.4 was
  // waiting and the release is now 1.5, the states differ and the download goes ahead.
  if (prima == Stato{Caso::pronta, testo} && nuova_) {
    stato.imposta(prima);
    co_return;
  }
  stato.imposta({Caso::scarica, testo});
  try {
    auto scarico = co_await scaricaEVerifica(gh->string(), release->tagName, *archivio, testo);
    // The path is taken while scarico still owns the folder. Moving it into pronta_ then destroys
    // the previous download, if there was one, and its folder with it.
    nuova_ = scarico->estratto();
    pronta_ = std::move(scarico);
    stato.imposta({Caso::pronta, testo});
    registroAggiornamenti().notice("aggiornamento {} pronto", testo);
  } catch (const std::exception&) {
    const auto descrizione = fondamenta::descrizioneDi(std::current_exception());
    registroAggiornamenti().errore("aggiornamento non scaricato: {}", descrizione);
    stato.imposta({Caso::errore, descrizione});
  }
}

// Checks run from the outside in: checksum, signature, member names, unpacked size, and after
// unpacking the tree itself. tar does not open the archive until the first two have passed. Every
// throw destroys scarico, which removes the folder with whatever had been downloaded or unpacked.
Compito<std::unique_ptr<Aggiornamenti::Scarico>> Aggiornamenti::scaricaEVerifica(std::string gh, std::string tag,
                                                                                 std::string archivio,
                                                                                 std::string versione) {
  using fondamenta::Errore;
  auto scarico = std::make_unique<Scarico>(posto_.radice);
  const auto cartella = scarico->cartella();
  // The archive, its checksum and its signature are requested by three patterns in one command, so
  // they come from the same tag.
  std::vector<std::string> argomenti{"release",   "download",           tag,
                                     "--repo",    std::string(Aggiornamento::repo), "--dir",
                                     cartella.string(), "--pattern",    archivio,
                                     "--pattern", archivio + ".sha256", "--pattern",
                                     archivio + ".sig"};
  auto r = co_await esegui(gh, std::move(argomenti), aggiornamentiTettoScarico);
  if (r.stato != 0) throw Errore(tr("download non riuscito"));
  const auto file = cartella / archivio;
  const auto atteso = Aggiornamento::hashAtteso(aggiornamentiLeggiTesto(cartella / (archivio + ".sha256")));
  if (!atteso) throw Errore(tr("il checksum non torna"));
  std::string digest;
  try {
    digest = Aggiornamento::sha256(file);
  } catch (const std::exception&) {
    throw Errore(tr("il checksum non torna"));
  }
  if (digest != *atteso) throw Errore(tr("il checksum non torna"));
  // The signature is checked against the digest computed from the downloaded file, which ties the
  // key to the bytes that tar is about to read.
  if (!Aggiornamento::firmaValida(digest, aggiornamentiLeggiTesto(cartella / (archivio + ".sig")), c_.chiave))
    throw Errore(tr("la firma non torna"));
  // Every member must stay inside the folder it is unpacked into.
  argomenti = {"-tzf", file.string()};
  r = co_await esegui(aggiornamentiTar, std::move(argomenti), aggiornamentiTettoBreve);
  if (r.stato != 0) throw Errore(tr("l'archivio non si apre"));
  std::istringstream elenco(r.uscita);
  for (std::string riga; std::getline(elenco, riga);)
    if (!Aggiornamento::voceSicura(riga)) throw Errore(tr("l'archivio esce dalla cartella di installazione"));
  // What the members would take, summed from the listing before anything is unpacked.
  argomenti = {"-tvzf", file.string(), "--numeric-owner"};
  r = co_await esegui(aggiornamentiTar, std::move(argomenti), aggiornamentiTettoBreve);
  const auto byte = r.stato == 0 ? Aggiornamento::byteEstratti(r.uscita) : std::nullopt;
  if (!byte) throw Errore(tr("l'archivio non si apre"));
  std::error_code e;
  // The limit depends on the size of the compressed file, so what is refused is an archive that
  // grows out of proportion.
  if (*byte > Aggiornamento::estrattoMassimo(fs::file_size(file, e))) {
    registroAggiornamenti().errore("archivio rifiutato: {} byte una volta aperto", *byte);
    // Megabytes are rounded up: 1,500,000 bytes plus 999,999 is 2,499,999, which divides to 2.
    throw Errore(fmt::format(fmt::runtime(tr("l'archivio aperto occuperebbe {} MB, troppi per un aggiornamento")),
                             (*byte + 999'999) / 1'000'000));
  }
  const auto estratto = scarico->estratto();
  // An error here is not looked at: without the folder, tar's -C fails and its exit status stops
  // the update.
  fs::create_directory(estratto, e);
  argomenti = {"-xzf", file.string(), "-C", estratto.string(), "--no-same-owner"};
  r = co_await esegui(aggiornamentiTar, std::move(argomenti), aggiornamentiTettoBreve);
  if (r.stato != 0) throw Errore(tr("l'archivio non si apre"));
  const auto v = Aggiornamento::Versione::leggi(versione);
  if (auto difetto = Aggiornamento::difettoAlbero(estratto, *v)) {
    // The beginning of difettoAlbero's text picks the message: a defect about a link is reported
    // like a member that leaves the folder, the others as a missing app. Rewording that text there
    // changes what the user reads here.
    if (difetto->starts_with("un collegamento")) throw Errore(tr("l'archivio esce dalla cartella di installazione"));
    throw Errore(tr("nell'archivio non c'è Velanto ") + versione);
  }
  // Only the tree waits to be installed.
  fs::remove(file, e);
  // Failures are ignored, as the destructor of scarico removes the whole folder later anyway.
  fs::remove(cartella / (archivio + ".sha256"), e);
  fs::remove(cartella / (archivio + ".sig"), e);
  co_return scarico;
}

Compito<void> Aggiornamenti::installaPronta() {
  // A copy, because the state is overwritten two lines down while the version text is still needed
  // for the swap and the log.
  const auto s = stato.valore();
  if (s.caso != Caso::pronta || !nuova_) co_return;
  // Set before the swap and left in place on success, so while the app is closing occupato stays
  // true and no new check or install begins.
  stato.imposta({Caso::installa, s.testo});
  registroAggiornamenti().notice("installo Velanto {} al posto di {}", s.testo, c_.attuale);
  const auto errore = PostoInstallazione::sostituisci(c_.home, *nuova_, s.testo);
  // Moved into place or not, the download has done its part.
  nuova_.reset();
  // Destroys the guard, which deletes the download folder and anything the swap left in it. A
  // failed install therefore needs a new download.
  pronta_.reset();
  if (errore) {
    registroAggiornamenti().errore("scambio non riuscito: {}", *errore);
    stato.imposta({Caso::errore, tr("non riesco a sostituire l'app")});
    co_return;
  }
  // The helper is started while this process is still alive, since nothing could start it later;
  // it waits for c_.pid to end. Only then is the closing closure awaited, and the request to quit
  // comes last, after that work is done.
  c_.rilancia(PostoInstallazione::eseguibileCorrente(c_.home), c_.pid, {});
  if (chiudi_) co_await chiudi_();
  if (c_.termina) c_.termina();
}

}  // namespace nucleo
