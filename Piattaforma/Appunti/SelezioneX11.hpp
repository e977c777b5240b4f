#pragma once
// The CLIPBOARD selection of an X display, owned and read by the program on a
// thread of its own: every SelectionRequest for a promised type is one read,
// handed to the provider with its requestor; large data goes out and comes in by
// INCR; reads of another owner are bounded in size, in silence and as a whole.
// Every member but the constructor, the destructor and `filo` runs on that thread.
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono/FiloConCiclo.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Piattaforma/Appunti/Lavagna.hpp"
#include "Piattaforma/X11/Xcb.hpp"

namespace piattaforma::appunti_x11 {

using namespace std::chrono_literals;

class Mappe;
// Mappe is known only where it is used (SelezioneX11Incollo.cpp).
struct CancellaMappe {
  void operator()(Mappe* m) const;
};

// A photograph of the user's clipboard ends after this, later by the time its
// data would take at an ordinary clipboard's pace (kBytePerSecondo): an owner
// that sends a byte at a time does not hold it for ever, a large screenshot is
// still read whole.
inline constexpr fondamenta::Durata kFoto = 1s;
inline constexpr std::uint64_t kBytePerSecondo = std::uint64_t{32} << 20;
// A keeper, a process of its own, reads a slower owner on past that bound (the
// program goes on meanwhile), up to this.
inline constexpr fondamenta::Durata kLetturaCustode = 60s;
// An owner that says nothing for this long is given up for the current read, and
// later reads of the same owner fail at once.
inline constexpr fondamenta::Durata kSilenzio = 500ms;
// Once a paste's target has read it, the clipboard changes owner no sooner
// than this unless a key of the user's waits for it: a browser that has read
// still checks, before it pastes, that the clipboard kept its owner, and drops
// the paste if not; on a loaded machine that check comes well after the read.
inline constexpr fondamenta::Durata kAssestamento = 1s;
// X server times wrap around: `a` is not before `b` within half the range.
inline bool nonPrima(xcb_timestamp_t a, xcb_timestamp_t b) { return static_cast<std::int32_t>(a - b) >= 0; }
inline fondamenta::Durata oltreIlPasso(std::size_t letti) {
  return std::chrono::nanoseconds(static_cast<std::int64_t>(letti * 1'000'000'000ull / kBytePerSecondo));
}

// One type the program owns, its data shared by every transfer of it (a keeper
// serves one copy however many ask).
struct DatoPosseduto {
  std::string tipo;
  std::shared_ptr<const std::string> dati;
  // Set: the type offers the data of that type under its own name (Lavagna::tipoRipetuto).
  std::string di;
};
using DatiCondivisi = std::shared_ptr<const std::string>;

// What the program owns: one item, some types given, some served on request.
struct Posseduto {
  // The taking, one time for everyone: the one the server has (SetSelectionOwner's,
  // the XFixes notice's), the TIMESTAMP answer, and the time from which requests
  // are served (ICCCM: one dated before it was made of an earlier owner).
  xcb_timestamp_t tempo = 0;
  // The program's own paste, never a copy of the user's: a photograph that finds
  // it keeps nothing of it.
  bool nostro = false;
  // The user's copy is given back (a keeper takes the clipboard with it): the
  // paste is served to its target only (SelezioneX11::bersaglio), everybody
  // else is refused until then, as the clipboard is the user's again.
  bool rimesso = false;
  std::vector<DatoPosseduto> fissi;
  std::vector<std::string> promessi;
  std::shared_ptr<FornitoreAppunti> fornitore;

  bool ha(const std::string& t) const;
  std::vector<std::string> tipi() const;
  // The type actually held for a requested one: the one it repeats, or the
  // other name of UTF-8 text.
  std::optional<std::string> risolvi(const std::string& t) const;
  bool promesso(const std::string& t) const;
  const DatoPosseduto* fisso(const std::string& t) const;
  // The data served for `richiesto`, held as `reale`: a name of Latin-1 text
  // for UTF-8 text gets it in Latin-1 (made once, shared by the next requests).
  DatiCondivisi dati(const std::string& richiesto, const std::string& reale, const Richiedente* chi) const;
  // Every type with its data, promised ones as the provider has them now.
  std::vector<TipoDati> tuttiIDati() const;

  // One X selection holds one item: the first data of each type wins.
  static Posseduto daElementi(const std::vector<std::vector<TipoDati>>& elementi);
  static Posseduto daTipi(std::vector<TipoDati> tipi);

 private:
  mutable std::map<std::string, DatiCondivisi> convertiti_;
};

class SelezioneX11 {
 public:
  // Takes the connection; throws fondamenta::Errore when its thread does not start.
  // `nome`: the selection, CLIPBOARD unless told (PRIMARY, a middle click's).
  SelezioneX11(xcb_connection_t* c, xcb_screen_t* schermo, const char* nome = "CLIPBOARD");
  // Stops the thread, then disconnects.
  ~SelezioneX11();
  SelezioneX11(const SelezioneX11&) = delete;
  SelezioneX11& operator=(const SelezioneX11&) = delete;

  fondamenta::FiloConCiclo& filo() { return *filo_; }

  xcb_connection_t* connessione() const { return c_; }
  xcb_window_t finestra() const { return finestra_; }
  xcb_atom_t appunti() const { return clipboard_; }
  // The first event code of XFixes' selection notices; 0 without XFixes.
  std::uint8_t eventoXfixes() const { return eventoXfixes_; }
  bool rotta() const { return rotta_; }
  std::int64_t conteggio() const { return conteggio_; }
  const std::optional<Posseduto>& posseduto() const { return posseduto_; }

  // A keeper's reads of a slow owner: past the program's bound (`programma`,
  // later by the pace of what came) they go on, with no bound on each piece, up
  // to `fino`; `inRitardo` is told once, as the program's bound passes. A read
  // whose owner's window goes is given up at once, and so is one whose copy is
  // no longer the user's last: somebody other than the program (`finestra`)
  // took the clipboard (`superata`).
  struct Proroga {
    fondamenta::Istante programma;
    fondamenta::Istante fino;
    std::function<void()> inRitardo;
    xcb_window_t finestra = XCB_NONE;
    bool detto = false;
    bool superata = false;
  };
  std::optional<Proroga> proroga;

  // The program's paste, put away for the user's copy while its target may not
  // have read it yet: a busy page asks seconds after the shortcut. Until `fino`
  // the requests of that target's X client get it, whatever their date (they
  // are the paste's), while every other requestor gets what we own.
  struct Bersaglio {
    std::uint32_t cliente = 0;
    Posseduto dati;
    fondamenta::Istante fino;
  };
  std::optional<Bersaglio> bersaglio;
  // What we own was given back (Posseduto::rimesso).
  void rimesso() {
    if (posseduto_) posseduto_->rimesso = true;
  }
  // Told, while somebody listens, when the user sends a paste shortcut of their
  // own (Control+V, Shift+Insert) that no window of the paste holds: the
  // target's reads after it are that paste's. The keys are heard on this
  // connection, in the server's order with the requests; a modifier already
  // down when listening starts counts as held.
  std::function<void()> quandoIncollaUtente;
  void ascoltaIncollaUtente(bool si);

  // The window of a paste: from the program's own shortcut until the target has
  // read the dictated text, each paste key of the user's (Control+V,
  // Control+Shift+V, Shift+Insert, whenever its modifier went down) is held,
  // the keyboard frozen behind it, until the clipboard is the user's again,
  // then replayed by the server to the window it was pressed in, the keys
  // after it in their order. So every read the target makes
  // before the user's key reaches it is the dictation's, and every one after,
  // the user's copy: a busy target reads the dictation and then the user's
  // copy, a browser that keeps what it read until the clipboard changes owner
  // sees it change before the user's key.
  struct FinestraIncolla {
    std::uint32_t cliente = 0;  // the target's X client
    fondamenta::Istante fino;   // the key is held no later
    // Data reads of the target since the shortcut, and whether it reads once at
    // each key ahead of its paste (Chromium's own process; its page reads
    // again once it pastes).
    std::uint32_t letture = 0;
    bool anticipa = false;
    // Makes the clipboard the user's: once it returns, the clipboard has a new
    // owner (or the same one taking it anew) with the user's copy.
    std::function<void()> concludi;
    // At the window's end, concluded all the same when the target read the
    // dictation from us in it: whoever holds the user's copy then takes it
    // anew (once the target's paste has settled, kAssestamento), so that a
    // browser that keeps what it read until the clipboard changes owner does
    // not paste the dictation again at the user's next key.
    bool riprendiAllaFine = false;
    // How long the target is quiet after a read before it counts as read.
    fondamenta::Durata quiete = std::chrono::milliseconds(150);
    // The reads of what we own made since then count too (the target may
    // read before the window is open).
    std::optional<fondamenta::Istante> dal;
  };
  // Sends the program's own shortcut by XTest (the first of `strade` whose
  // keys no other client grabs on the root window) and opens a window for it,
  // its target not yet known, in one moment for the server (under a server
  // grab): no other client's key comes between the shortcut and our grabs.
  // The keys held meanwhile wait for apriFinestra, which gives the window its
  // target.
  Lavagna::TastiInviati premiEPrendi(const std::vector<Lavagna::SequenzaTasti>& strade, fondamenta::Istante fino);
  bool anticipata() const { return finestraIncolla_ && anticipata_; }
  // Replaces any window open (its held key goes first), or gives the window
  // opened ahead its target (a key of the user's held meanwhile stays held).
  void apriFinestra(FinestraIncolla f);
  // Ends the window: a held key goes to the focused window.
  void chiudiFinestra();
  const std::optional<FinestraIncolla>& finestraIncolla() const { return finestraIncolla_; }
  std::optional<FinestraIncolla>& finestraIncolla() { return finestraIncolla_; }
  // A keeper's word to the program's window `a` that its paste keys are no
  // longer held: after its ungrabs, in the server's order; and the program's
  // wait for it (at most `entro`), so that its own next shortcut reaches the
  // target, not a keeper's grab.
  void lasciatiATe(xcb_window_t a);
  bool attendiLasciati(fondamenta::Istante entro);
  // A keeper that serves the paste's target (Bersaglio) in the program's stead
  // tells the program's window `a` of each read the target made of the paste
  // (`quandoLettoBersaglio` hears them in the keeper, `quandoLettoAltrove` in
  // the program), so that the paste's receipt counts it as its own.
  void lettoPerTe(xcb_window_t a, std::uint32_t cliente);
  std::function<void(std::uint32_t cliente)> quandoLettoBersaglio;
  std::function<void(std::uint32_t cliente)> quandoLettoAltrove;
  // The window goes on for the target's late reads, the user's copy back:
  // `concludi` takes it anew (FinestraIncolla::riprendiAllaFine).
  void finestraAlBersaglio(std::function<void()> concludi);
  // A key of the user's is held, waiting for the target's read; it goes to
  // another program than the target.
  bool tastoTrattenuto() const { return finestraIncolla_ && tenuto_.has_value(); }
  bool tastoAltrove() const { return tastoTrattenuto() && tenuto_->altrove; }
  // The target has read the dictation (all of it: no read for a moment since).
  bool bersaglioHaLetto() const;
  // A read of the paste by the X client `cliente` from another selection it is
  // offered on: counted as one of ours (Lavagna::lettoAltrove).
  void lettoAltrove(std::uint32_t cliente) { lettoDalBersaglio(cliente, XCB_NONE); }
  // When the window has something to do next, and doing it: called by whoever
  // runs this thread's loop (a keeper's own loop included).
  std::optional<fondamenta::Istante> scadenzaFinestra() const;
  void controllaFinestra();

  // Told at each read of the paste's target within the paste's window
  // (whether it was Chromium's own read ahead).
  std::function<void(bool anticipa)> quandoLettoDalBersaglio;
  // Told just before the server sees one of our takings, with its time.
  std::function<void(xcb_timestamp_t)> primaDiPrendere;
  // Somebody else took the clipboard from us.
  std::function<void()> quandoPerso;
  // Every XFixes notice about the clipboard, and every end of a window we
  // watch, whoever handles the event: in the server's order.
  std::function<void(const xcb_xfixes_selection_notify_event_t&)> quandoCambia;
  std::function<void(xcb_window_t)> quandoDistrutta;

  xcb_atom_t atomo(const std::string& nome);
  std::string nomeAtomo(xcb_atom_t a);

  // A round trip: events sent before it (owner changes among them) are handled first.
  xcb_window_t proprietarioAttuale();
  // Who owns the clipboard now, asked of the server alone: no event is handled meanwhile.
  xcb_window_t chiPossiede();
  // A server time for our own requests, from a property change on our window.
  xcb_timestamp_t ottieniTempo();
  // A server time later than every one it gave before we asked (a request of
  // somebody else's stamped in the same millisecond is before it).
  xcb_timestamp_t tempoNuovo();

  // The types, asked as of now: the list says the time, and the reads of the
  // same photograph ask as of it (`dalle`), so a read that reaches a later owner
  // (the program's own taking among them) is refused rather than taken for the
  // same copy.
  ElencoTipi tipi();
  // `per`: the program's own window that pastes it, whose read of our own item
  // counts as that window's, as another program's would.
  LetturaAppunti leggi(const std::string& tipo, std::size_t massimo, std::optional<fondamenta::Istante> entro,
                       xcb_timestamp_t dalle = XCB_CURRENT_TIME, xcb_window_t per = XCB_NONE);
  // Whether the program's own window `per` took what its last read of our own
  // paste gave it (Lavagna::esitoLettura).
  void esitoLettura(xcb_window_t per, bool preso);
  // Every type of `tipi` at once, as `leggi` each: what came stays within
  // `massimo` in all (past it the last of those still coming, in their order,
  // is too large), and a slow one costs only itself.
  std::vector<LetturaAppunti> leggiTutti(const std::vector<std::string>& tipi, std::size_t massimo,
                                         std::optional<fondamenta::Istante> entro, xcb_timestamp_t dalle);
  // What another owner of the clipboard holds, beside `nostro`: nothing but
  // part of it (each type it lists empty, refused or the same data as ours
  // under that name, some name of ours missing: a clipboard manager that
  // restores an empty entry of its own, or one that kept a type or two of the
  // copy it read), all of it whole, anything else, or unknown (it did not
  // answer in time, or went meanwhile).
  enum class Confronto { parte, tutto, altro, ignoto };
  Confronto confronta(const Posseduto& nostro);
  // The clipboard manager's window (the owner of CLIPBOARD_MANAGER); none when none runs.
  xcb_window_t gestore();
  // One type of the primary selection (a middle click's paste), never ours.
  LetturaAppunti leggiPrimaria(const std::string& tipo, std::size_t massimo, fondamenta::Istante entro);

  // Empties the clipboard and owns these items (none: nobody owns it); the count.
  // `nostro`: the program's own paste (Posseduto::nostro).
  std::int64_t scrivi(const std::vector<std::vector<TipoDati>>& elementi, bool nostro = false);
  // Owns `p` from a time of ours, the one it says and serves from; the count.
  std::int64_t prendi(Posseduto p);
  // While set, a taking (prendi, possiedi) is dated at this time instead of
  // now, when no change of the clipboard came after it: the press of the
  // user's paste key held for it, whose replay names that time, so that the
  // requests answering it are served by what is taken for it.
  void datata(std::optional<xcb_timestamp_t> t) { datataAl_ = t; }
  std::optional<xcb_timestamp_t> datataAl() const { return datataAl_; }
  // Owns `p` as `prendi` does, only when nobody took the clipboard after `dopo`
  // (as the server would have it for a taking as of `dopo`; where no notice has
  // told us the last change yet, when `atteso` owns it, else by the server's own
  // rule): checked and taken under a server grab, so that the time it serves
  // from is the one it says, later than any request made of whoever owned it
  // before, while whoever copied since keeps theirs. Whether it owns it.
  bool possiedi(Posseduto p, xcb_timestamp_t dopo, xcb_window_t atteso = XCB_NONE);

  // What became of the hand-over of what we own to a clipboard manager.
  struct Consegnato {
    // The manager said it took it (its SAVE_TARGETS answer), got every type it
    // asked for whole and owns the clipboard itself.
    bool preso = false;
    // The manager's X client (0: none runs): a save it did not finish may have
    // taken the clipboard meanwhile; we then own it again, unless somebody else
    // copied since.
    std::uint32_t cliente = 0;
  };
  // Hands what we own to the clipboard manager, served meanwhile however long
  // it takes while it makes progress.
  Consegnato consegnaAlGestore();
  // The X client of a window (windows of one program share it).
  std::uint32_t cliente(xcb_window_t w) const { return w & ~maschera_; }

  // Watches a window of another client for its end (DestroyNotify, told by
  // quandoDistrutta), beside the transfers to it; once per call, until as many
  // calls of nonOsservare. The request: `controllata`, its error (to be checked)
  // says the window is gone.
  xcb_void_cookie_t osserva(xcb_window_t w, bool controllata = false);
  void nonOsservare(xcb_window_t w);

  // Events: waits for one the caller wants, handling every other meanwhile.
  // `basta`: no longer waited for once it holds, as what the events told changed it.
  x11::Risposta<xcb_generic_event_t> attendiEvento(const std::function<bool(xcb_generic_event_t*)>& vuole,
                                                   fondamenta::Istante scadenza,
                                                   const std::function<bool()>& basta = {});
  void trattaPendenti();
  void tratta(xcb_generic_event_t* e);
  // Who owned the clipboard at the last look.
  xcb_window_t ultimoVisto() const { return ultimoVisto_; }
  // Requestors that stopped taking pieces go.
  void spazza();
  // On the owner's thread, before its end: every transfer under way carried to
  // its end, each given up as spazza does once its requestor stops taking pieces.
  void finisciInvii();

 private:
  // An INCR transfer to a requestor, one piece per deletion of its property.
  struct Invio {
    xcb_window_t richiedente;
    xcb_atom_t proprieta;
    xcb_atom_t tipo;
    DatiCondivisi dati;
    std::size_t inviati = 0;
    fondamenta::Istante ultimo;
    // Part of a clipboard manager's save: outside the bounds on requestors.
    bool gestore = false;
  };
  // A hand-over to a clipboard manager under way.
  struct Consegna {
    std::uint32_t cliente;
    // Its window, watched: the manager's end is the hand-over's.
    xcb_window_t finestra;
    // Its last request served, piece taken or taking of the clipboard.
    fondamenta::Istante progresso;
    // A type it asked for was not given whole, or the manager ended.
    bool tagliata = false;
    // It owns the clipboard now (its taking for that save).
    bool tiene = false;
    // Somebody else took the clipboard meanwhile: theirs, whatever the manager does.
    bool altri = false;
  };
  // An XFixes notice about the clipboard during a hand-over.
  void notiziaConsegna(const xcb_xfixes_selection_notify_event_t& n);

  static bool meta(const std::string& n);
  void perso();
  LetturaAppunti letturaPropria(const std::string& tipo, std::size_t massimo, xcb_window_t per);
  void servi(xcb_selection_request_event_t* ev);
  // One target into `prop` of `richiedente`: whether it was served.
  // `posseduto`: what is served (what we own, or what one requestor is to get instead).
  bool serviUno(const Posseduto& posseduto, xcb_window_t richiedente, xcb_atom_t target, xcb_atom_t prop);
  bool serviMolti(const Posseduto& posseduto, xcb_window_t richiedente, xcb_atom_t prop);
  void prossimoPezzo(xcb_window_t w, xcb_atom_t prop);
  // A raw key event of XInput 2, while the user's paste shortcut is listened for.
  void tasto(const xcb_ge_generic_event_t& e);
  // The window of the paste: a read of the target (`proprieta`: the property
  // it is answered in), a paste key held by the grabs (its press and its
  // release), the grabs themselves.
  void lettoDalBersaglio(std::uint32_t cliente, xcb_atom_t proprieta);
  void tastoTenuto(const xcb_key_press_event_t& e);
  void prendiTastiIncolla(bool si);
  // The keyboard's maps, asked once until the server says they changed.
  const Mappe& mappe();
  void mappeCambiate();
  static std::pair<xcb_keycode_t, std::uint16_t> accordoDi(const Lavagna::SequenzaTasti& tasti,
                                                           const std::vector<xcb_keycode_t>& ctrl,
                                                           const std::vector<xcb_keycode_t>& maiusc);
  // The held key goes now, to the window it was pressed in.
  void lasciaTasto();
  void rilasciaTasto();
  void armaFinestra();
  void armaGuardia(fondamenta::Istante fino);
  // A key held past the window's end goes (the thread kept busy by a long wait).
  void vegliaTasto();
  void contaLettureDal(fondamenta::Istante dal);
  // The reads a keeper told our window of (lettoPerTe).
  void lettiAltrove();
  // Whether our grabs hold the key with these modifiers (lock keys aside).
  bool presoDaNoi(xcb_keycode_t tasto, std::uint16_t modificatori) const;
  // Our event mask on a window of another client: what its transfers and its
  // watchers need, whichever of them ends first.
  void aggiornaMaschera(xcb_window_t w, bool controllata = false);
  xcb_void_cookie_t maschera(xcb_window_t w, std::uint32_t eventi, bool controllata);
  // A window gone: its transfers (one of a manager's save cuts it) and masks.
  void finestraFinita(xcb_window_t w);
  std::size_t inviiDelGestore() const;
  // A window of ours for one read of another owner's data, unmapped.
  xcb_window_t finestraDiLettura();
  // `selezione`: another selection than the clipboard.
  LetturaAppunti leggiDaAltri(xcb_atom_t target, std::size_t massimo,
                              std::optional<fondamenta::Istante> entro = std::nullopt,
                              xcb_atom_t selezione = XCB_NONE, xcb_timestamp_t dalle = XCB_CURRENT_TIME);
  std::vector<LetturaAppunti> leggiDaAltri(const std::vector<xcb_atom_t>& targets, std::size_t massimo,
                                           std::optional<fondamenta::Istante> entro, xcb_atom_t selezione,
                                           xcb_timestamp_t dalle);

  xcb_connection_t* c_;
  xcb_window_t radice_;
  xcb_visualid_t visuale_;
  xcb_window_t finestra_ = XCB_NONE;
  std::uint32_t maschera_ = 0;
  std::size_t sogliaIncr_ = 0;
  // A clipboard manager saving what we own gets each type in one piece up to
  // what one request of the server takes: Xfce's takes the clipboard once its
  // read is answered, and serves nothing of a type whose pieces are still coming.
  std::size_t sogliaGestore_ = 0;
  std::uint8_t eventoXfixes_ = 0;
  xcb_atom_t clipboard_ = XCB_NONE, targets_ = XCB_NONE, timestamp_ = XCB_NONE, multiple_ = XCB_NONE, incr_ = XCB_NONE, proprieta_ = XCB_NONE,
             tempo_ = XCB_NONE;
  std::map<std::string, xcb_atom_t> atomi_;
  std::map<xcb_atom_t, std::string> nomi_;
  std::int64_t conteggio_ = 0;
  xcb_window_t ultimoVisto_ = XCB_NONE;
  std::optional<std::pair<xcb_window_t, std::int64_t>> muto_;
  // The last photograph: its moment and the count it saw. A read of it after
  // the count moved would reach another owner's copy (the program's own
  // taking among them): not given.
  std::optional<std::pair<xcb_timestamp_t, std::int64_t>> foto_;
  std::optional<Posseduto> posseduto_;
  // Our paste as last read by each of the program's own windows, until its word.
  std::map<xcb_window_t, std::weak_ptr<FornitoreAppunti>> attesi_;
  std::vector<Invio> invii_;
  std::optional<Consegna> consegna_;
  std::map<xcb_window_t, std::uint32_t> maschere_;
  std::map<xcb_window_t, int> osservate_;
  // The clipboard's last change as the server has it (every XFixes notice tells
  // it), once a notice has come.
  std::optional<xcb_timestamp_t> ultimoCambio_;
  std::optional<xcb_timestamp_t> datataAl_;
  std::optional<xcb_timestamp_t> dataValida() const;
  bool rotta_ = false;
  // XInput 2 on this connection (its major opcode, 0 until asked, -1 without),
  // the keys that paste with a modifier, the modifiers' keys and those held.
  int xinput_ = 0;
  bool ascolto_ = false;
  std::vector<xcb_keycode_t> tastiV_, tastiIns_, tastiCtrl_, tastiMaiusc_;
  std::vector<xcb_keycode_t> tenuti_;
  std::optional<FinestraIncolla> finestraIncolla_;
  // The target's last read, the user's key held (its time), and the paste
  // keys held by our grabs (key and modifiers, each with the lock masks).
  std::optional<fondamenta::Istante> ultimaLettura_;
  // Reads of the target served by this window itself (not those it was told of).
  std::uint32_t lettureQui_ = 0;
  // The window was opened with our own shortcut, its target not yet told.
  bool anticipata_ = false;
  // A press our grabs hold: the keyboard is frozen behind it until it goes.
  struct Tenuto {
    xcb_keycode_t tasto = 0;
    xcb_timestamp_t tempo = 0;           // the press's own, which its replay names
    fondamenta::Istante quando;
    xcb_window_t fuoco = XCB_NONE;       // the window it was pressed in
    bool altrove = false;                // the focus is another program's than the target's
  };
  std::optional<Tenuto> tenuto_;
  struct Presa {
    xcb_keycode_t tasto;
    std::uint16_t base, modificatori;
  };
  std::vector<Presa> prese_;
  // The watch that lets the keyboard go at the window's end (armaGuardia): its
  // thread, its timer, and the turn of the grabs it is to let go of (a new
  // turn at each taking or letting go of ours, under its lock).
  struct Guardia {
    fondamenta::FiloConCiclo filo{"velanto.tasti"};
    std::optional<fondamenta::FiloConCiclo::Id> timer;
    std::mutex m;
    std::uint64_t turno = 0;
  };
  std::unique_ptr<Guardia> guardia_ = std::make_unique<Guardia>();
  std::unique_ptr<Mappe, CancellaMappe> mappe_;
  bool concludendo_ = false;
  std::optional<fondamenta::FiloConCiclo::Id> timerFinestra_;
  // The data reads of what we own now, by X client (a window opened later counts them).
  struct LetturaPosseduto {
    std::uint32_t cliente;
    fondamenta::Istante quando;
    bool anticipa;
  };
  std::vector<LetturaPosseduto> letturePosseduto_;
  std::unique_ptr<fondamenta::FiloConCiclo> filo_;
};

}  // namespace piattaforma::appunti_x11
