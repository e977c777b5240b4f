#pragma once
// The system clipboard as the paste and the selection reading need it: its items
// and their types, reads bounded in size and in time, a count that changes with
// every new owner, and writes of data given at once or served on request. On X11
// there is one item (the CLIPBOARD selection) whose types are its TARGETS.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono/Tempo.hpp"

namespace fondamenta {
class Esecutore;
}

namespace piattaforma {

// Who asked for the data: the requestor's window and the X client that made it
// (windows of one application share it), so a clipboard manager's reads can be
// told apart from the target application's.
struct Richiedente {
  std::uint32_t finestra = 0;
  std::uint32_t cliente = 0;
  // One of the program's own fields, which says afterwards whether it took
  // what it read (Lavagna::esitoLettura): a field full to its bound refuses it.
  bool diraSePreso = false;
  bool operator==(const Richiedente&) const = default;
};

// Serves the data of promised types when somebody asks. Called on the clipboard's
// own thread.
class FornitoreAppunti {
 public:
  virtual ~FornitoreAppunti() = default;
  // One read by a requestor: its data for `tipo`.
  virtual std::string fornisci(const std::string& tipo, const Richiedente& chi) = 0;
  // The same data without counting a read (the program looking at its own item).
  virtual std::string valore(const std::string& tipo) const = 0;
  // Whether the program's own field that read it (Richiedente::diraSePreso) took it.
  virtual void esito(const Richiedente& chi, bool preso) {
    (void)chi;
    (void)preso;
  }
  // The X client `cliente` read it from a keeper that serves it in the
  // program's stead (a paste's target reading after the user's copy went back):
  // a read as one served here would be.
  virtual void lettoAltrove(std::uint32_t cliente) { (void)cliente; }
};

struct TipoDati {
  std::string tipo;
  std::string dati;  // raw bytes
  // Set: the type offers the data of that type of the same item under its own
  // name (see Lavagna::tipoRipetuto), `dati` stays empty.
  std::string di;
  bool operator==(const TipoDati&) const = default;
};

struct LetturaAppunti {
  enum class Esito {
    letto,       // `dati` holds the data
    assente,     // the owner has no data of that type (or refused it)
    oltreTetto,  // more than the allowed bytes: left unread
    nonRisponde  // the owner did not answer in time, or went away mid-transfer
  };
  Esito esito = Esito::assente;
  std::string dati;
  // The program's own paste answered a read of one of its fields
  // (Richiedente::diraSePreso): its receipt waits for that field's word.
  bool delProgramma = false;
};

// The types of each item, in the owner's order; no items when nobody owns it.
// `completo` is false when the owner did not say what it holds.
struct ElencoTipi {
  std::vector<std::vector<std::string>> elementi;
  bool completo = true;
  // The moment the list was asked as of (0: none): the reads of one photograph
  // ask as of it, so that none of them is answered by a later owner.
  std::uint32_t dalle = 0;
};

// The user's clipboard as a keeper of the platform's photographed it and holds it,
// away from the program's memory (see Lavagna::custodisci).
struct Custodia {
  // 0: nothing is held (the clipboard was empty, or nothing could be read); no
  // two photographs of one program have the same, whichever clipboard.
  std::uint64_t id = 0;
  std::int64_t byte = 0;
  bool completa = true;         // no type was left out
  bool troppoGrande = false;    // types were left out for being beyond kCustodiaMassima
  bool nonDati = false;         // types were left out for their owner not giving them (silent, gone)
  // The owner is slow: the keeper reads on, past the program's bound, up to its
  // own, and says what it holds in the end (Lavagna::quandoCustodiaFinita).
  bool inCorso = false;
  bool operator==(const Custodia&) const = default;
};

// What a keeper holds of the user's clipboard at most: far above any real
// clipboard (a full-screen screenshot is tens of megabytes).
inline constexpr std::size_t kCustodiaMassima = std::size_t{256} << 20;
// The text the program reads off the clipboard for itself, at most.
inline constexpr std::size_t kTestoMassimo = std::size_t{10} << 20;

class Lavagna {
 public:
  virtual ~Lavagna() = default;

  // The thread the clipboard's calls run on: called from there they wait for no
  // other thread; called from anywhere else they wait for it.
  virtual fondamenta::Esecutore& esecutore() = 0;

  virtual ElencoTipi tipi() = 0;
  // The data of one type of one item, at most `massimo` bytes. `entro` bounds the
  // whole read (an owner that sends its data slowly), later by what the data read
  // so far would take at an ordinary clipboard's pace.
  // `dalle`: the moment of the photograph the read belongs to (ElencoTipi::dalle).
  virtual LetturaAppunti leggi(std::size_t elemento, const std::string& tipo, std::size_t massimo,
                               std::optional<fondamenta::Istante> entro = std::nullopt, std::uint32_t dalle = 0) = 0;
  // Every type of `tipi` of one item, as `leggi` each, with `massimo` bytes in
  // all: where the system can, asked at once, so a slow type costs only itself.
  virtual std::vector<LetturaAppunti> leggiTutti(std::size_t elemento, const std::vector<std::string>& tipi,
                                                 std::size_t massimo, std::optional<fondamenta::Istante> entro,
                                                 std::uint32_t dalle) {
    std::vector<LetturaAppunti> r;
    std::size_t letti = 0;
    for (const auto& t : tipi) {
      r.push_back(leggi(elemento, t, massimo - letti, entro, dalle));
      if (r.back().esito == LetturaAppunti::Esito::letto) letti += r.back().dati.size();
    }
    return r;
  }
  // The type of an item offering `tipi` whose data `tipo` only repeats under
  // another name, so that it is read once and offered again under every name it
  // had: on X11 one text goes under several (UTF8_STRING, STRING, TEXT,
  // text/plain…). Nothing for a type of its own.
  virtual std::optional<std::string> tipoRipetuto(const std::string& tipo, const std::vector<std::string>& tipi) const {
    (void)tipo;
    (void)tipi;
    return std::nullopt;
  }
  // Changes whenever somebody else takes the clipboard or the program writes it.
  virtual std::int64_t conteggio() = 0;
  // Whether the count changes at every new copy, one made again by the program
  // that owns the clipboard included (on X11 only XFixes tells those apart).
  virtual bool conteggioFedele() { return true; }
  // Empties the clipboard and puts these items on it, data given; returns the new
  // count. `dellUtente`: a copy the user asked for, theirs from now on; false for
  // the program's own paste left there, which is never taken for the user's copy.
  virtual std::int64_t scrivi(const std::vector<std::vector<TipoDati>>& elementi, bool dellUtente = true) = 0;
  // Like `scrivi`, for the user's own items put back after the program used the
  // clipboard: they must outlive the program however it ends (a crash included),
  // so where the program would be their only owner somebody else keeps them. That
  // one's taking changes the count once more, before any later call returns.
  virtual std::int64_t restituisci(const std::vector<std::vector<TipoDati>>& elementi) { return scrivi(elementi); }
  // Where the program would be the only holder of the user's items while it writes
  // over them, a keeper of the platform's photographs the clipboard itself and
  // holds every type (kCustodiaMassima in all), none of it in the program: it puts
  // them back at restituisciCustodia, or takes the clipboard back with them should
  // the program end first, however it ends. It stays until then, until another
  // photograph is asked for or until somebody else copies; asked again while the
  // clipboard is unchanged, the same one answers. It answers within the
  // program's bound: an owner slower than that it reads on by itself (inCorso).
  // Nothing where there is no such keeper (none could be started, or copies
  // cannot be told apart): the program then photographs the clipboard itself.
  virtual std::optional<Custodia> custodisci() { return std::nullopt; }
  // The keeper `id` takes the clipboard back with the user's items, as of the
  // program's last taking (whoever copied since keeps theirs). Like restituisci,
  // its taking changes the count once more before any later call returns; a
  // keeper still reading a slow owner takes it once it holds every byte.
  virtual void restituisciCustodia(std::uint64_t id) { (void)id; }
  // Called on the clipboard's thread when a keeper that was still reading
  // (Custodia::inCorso) has ended: the id custodisci gave it, and what it holds
  // in the end (an id of 0 there when nothing).
  virtual void quandoCustodiaFinita(std::function<void(std::uint64_t id, const Custodia&)> f) { (void)f; }
  // Called just before the user's items are put back over the program's paste
  // (restituisci, restituisciCustodia) while its target may not have read it
  // yet (a busy page reads seconds after the shortcut): until `fino` the
  // requests of the target's X client `cliente` get the paste's item instead,
  // `promessi` served by `fornitore` and `fissi` as given, while everybody else
  // gets the user's. It ends sooner once the user sends a paste shortcut of
  // their own (that paste is theirs; one since incollaInviato keeps none), the
  // program writes the clipboard again or somebody else copies.
  virtual void serbaPerBersaglio(std::uint32_t cliente, const std::vector<std::string>& promessi,
                                 std::shared_ptr<FornitoreAppunti> fornitore, const std::vector<TipoDati>& fissi,
                                 fondamenta::Istante fino) {
    (void)cliente;
    (void)promessi;
    (void)fornitore;
    (void)fissi;
    (void)fino;
  }
  // Called once the program's own paste shortcut, sent at `dal` to the X client
  // `cliente` (when known), has reached the display. Until `fino` each paste
  // key of the user's waits until the target has read the paste, and reaches
  // it once the clipboard is the user's again: `ripristina`, on the clipboard's
  // thread, puts the user's copy back (the paste's own restore, which it runs
  // sooner then). Where keys cannot be held, a paste of the user's ends the
  // target's window (serbaPerBersaglio) whenever it comes.
  virtual void incollaInviato(fondamenta::Istante dal, fondamenta::Istante fino, std::optional<std::uint32_t> cliente,
                              fondamenta::Durata quiete, std::function<void()> ripristina) {
    (void)dal;
    (void)fino;
    (void)cliente;
    (void)quiete;
    (void)ripristina;
  }
  // A paste shortcut as key events (pressed or not, key code), in order.
  using SequenzaTasti = std::vector<std::pair<bool, std::uint8_t>>;
  struct TastiInviati {
    // `occupati`: another program holds every road's keys, nothing was sent;
    // `nonPossibile`: this clipboard cannot send keys, the caller does.
    enum class Esito { inviati, occupati, nonPossibile } esito = Esito::nonPossibile;
    std::size_t strada = 0;  // which road went
  };
  // Sends the program's own paste shortcut, the first of `strade` whose keys
  // no other program holds (a hotkey tool's grab would take it from the
  // target), and takes the user's paste keys in the same moment for the
  // display, so that none pressed right after it reaches the target before it
  // has read: they are held until incollaInviato gives the window its target
  // (`fino` at most).
  virtual TastiInviati premiETrattieni(const std::vector<SequenzaTasti>& strade, fondamenta::Istante fino) {
    (void)strade;
    (void)fino;
    return {};
  }
  // Any thread: no paste key of the user's is held from now on (a paste through
  // another clipboard is about to send its own shortcut, or the program's own
  // could not be sent).
  virtual void lasciaITasti() {}
  // Any thread, waiting for nothing: the X client `cliente` read the program's
  // paste from another clipboard it is offered on too; the paste's window
  // (incollaInviato) counts it as a read of its own.
  virtual void lettoAltrove(std::uint32_t cliente) { (void)cliente; }
  // On the clipboard's thread: the X server time its takings are dated at now
  // (a paste key of the user's held for them: its press, which the key's
  // replay names), and the same set on another clipboard, whose takings that
  // key may read too. Nothing: dated as they are made.
  virtual std::optional<std::uint32_t> datataAl() const { return std::nullopt; }
  virtual void datata(std::optional<std::uint32_t> tempo) { (void)tempo; }
  // On the clipboard's thread: a key of the user's waits for the target's read,
  // and the paste's restore with it (the key's release does it).
  virtual bool incolloTrattenuto() { return false; }
  // On the clipboard's thread: the paste's restore is done; a key of the user's
  // held goes, and none is held any more but for the target's late reads.
  virtual void incolloConcluso() {}
  // One item: `promessi` served by `fornitore` on each request, `fissi` as given.
  virtual std::int64_t scriviPromessa(const std::vector<std::string>& promessi,
                                      std::shared_ptr<FornitoreAppunti> fornitore,
                                      const std::vector<TipoDati>& fissi) = 0;
  // The plain text on the clipboard, when there is one, of `massimo` bytes at
  // most. `perFinestra`: the program's own window that pastes it; its read of
  // the program's own item then counts as that window's, as another program's
  // read would.
  virtual std::optional<std::string> testo(std::uint32_t perFinestra = 0, std::size_t massimo = kTestoMassimo) = 0;
  // The same read, saying why there is no text (none, beyond `massimo`, no answer).
  // With `perFinestra`, the program's own paste read there waits for the word of
  // that window (esitoLettura) before it counts as read.
  virtual LetturaAppunti leggiTesto(std::uint32_t perFinestra, std::size_t massimo) {
    auto t = testo(perFinestra, massimo);
    if (!t) return {};
    return {LetturaAppunti::Esito::letto, std::move(*t)};
  }
  // The program's own window `perFinestra` took, or refused, what its last
  // leggiTesto gave it; told to the program's own paste when that served it.
  virtual void esitoLettura(std::uint32_t perFinestra, bool preso) {
    (void)perFinestra;
    (void)preso;
  }
  // The plain text of the selection a middle click pastes (X11's primary
  // selection), when there is one; bounded as `testo`.
  virtual std::optional<std::string> testoSelezione() { return std::nullopt; }
  // Whether the clipboard may be read without asking the user.
  virtual bool leggibile() { return true; }

  // The names of the plain-text and HTML types on this system.
  virtual std::string tipoTesto() const = 0;
  virtual std::string tipoHTML() const = 0;
  // Types this system's clipboard managers read as "do not keep" hints, written
  // beside the program's own markers.
  virtual std::vector<TipoDati> marcatoriSistema() const { return {}; }

  // The program is ending: what it owns on the clipboard is handed to whoever
  // keeps it after us, so the user's clipboard outlives the program.
  virtual void lasciaAllUscita() {}
};

// The clipboard of the X display in $DISPLAY, owned and served from a thread of
// its own. Throws fondamenta::Errore with a clear text when there is no X display.
// What the program still owns when the clipboard object goes is handed to the
// desktop's clipboard manager; without one, or when it declines, to a keeper:
// `custode` is the program and its arguments, started on its own (it outlives
// us) with the data on descriptor 3 (see custodisciAppuntiX11). Empty: no
// keeper, the data go. Whether or not a manager runs (one keeps nothing at a
// crash), the user's items go to a keeper before the program writes over them
// (`custodisci`: the keeper reads them from their owner itself): it waits aside,
// and takes the clipboard with them once the program gives them back
// (`restituisciCustodia`) or ends, so they survive even a program that is killed
// at any moment. One keeper is started ahead and waits for its work, so none of
// this waits for a process to start; it ends with the program.
std::unique_ptr<Lavagna> creaLavagnaX11(std::vector<std::string> custode = {});

// The primary selection of the X display (a middle click's, and Shift+Insert's
// in xterm's kind of terminal) as the paste uses it where a terminal pastes it,
// kept as the clipboard is: the user's selection photographed by a keeper
// (`custode`, told which selection it keeps) before the paste writes over it,
// held by it after the restore and at the program's end, however it ends. No
// clipboard manager saves this selection: what the program owns at an orderly
// end stays with a keeper until somebody selects anew. Throws as creaLavagnaX11.
std::unique_ptr<Lavagna> creaPrimariaX11(std::vector<std::string> custode = {});

// The keeper's side: reads the items a program owned from `descrittore`, or
// photographs the clipboard itself when the program asks it to, and owns the
// clipboard with them until somebody else takes it or the display goes; when
// somebody took it from that program meanwhile, it leaves it to them and ends.
// A keeper that waits aside takes it only once that program lets go of it or
// ends, and ends without it when somebody else took the clipboard first or the
// program never took it. Returns the process's exit code (0 once the clipboard
// was taken over or left to another).
// `primaria`: the keeper of the primary selection.
int custodisciAppuntiX11(int descrittore, bool primaria = false);
// The option by which the application's own program runs as that keeper, and
// the argument after it for a keeper of the primary selection.
inline constexpr const char* kOpzioneCustodeAppunti = "--custode-appunti";
inline constexpr const char* kCustodePrimaria = "PRIMARY";
// A keeper's process name once it holds items (one started ahead has the program's).
inline constexpr const char* kNomeCustode = "custode appunti";

}  // namespace piattaforma
