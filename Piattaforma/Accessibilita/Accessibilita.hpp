#pragma once
// The accessibility trees of other applications, read the way the context capture
// needs them: the focused element, its window, role, text and selection. Every
// read answers at most within the messaging time-out and never throws: what cannot
// be read is absent. Ranges and lengths are UTF-16 units on this side of the
// layer, whatever the backend counts in. Roles and subroles carry the system's own
// names ("AXTextField", "AXSecureTextField", "AXWebArea", …).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Fondamenta/Asincrono/Tempo.hpp"

namespace piattaforma {

// An element of another application's tree; opaque outside the backend.
class NodoAccessibile {
 public:
  virtual ~NodoAccessibile() = default;
};
using ElementoAX = std::shared_ptr<NodoAccessibile>;

// A range of a field's value in UTF-16 units.
struct IntervalloTesto {
  std::int64_t posizione = 0;
  std::int64_t lunghezza = 0;
  bool operator==(const IntervalloTesto&) const = default;
};

// A watch of one element's selection; destroying it ends the watch.
class OsservazioneSelezione {
 public:
  virtual ~OsservazioneSelezione() = default;
};

// While it lives, this process listens to no event of the accessibility bus.
class AscoltoSospeso {
 public:
  virtual ~AscoltoSospeso() = default;
};

class Accessibilita {
 public:
  virtual ~Accessibilita() = default;

  // The program may read other applications (here: the accessibility bus answers).
  virtual bool fidata() = 0;
  // Time-out of each call to another application, for every later call.
  virtual void impostaAttesa(fondamenta::Durata attesa) = 0;

  // The element with the keyboard focus anywhere on the desktop; absent when unknown.
  virtual ElementoAX elementoAFuoco() = 0;
  // The focused element inside one application's active window.
  virtual ElementoAX elementoAFuocoDi(std::int32_t pid) = 0;
  virtual std::optional<std::int32_t> pid(const ElementoAX&) = 0;
  // Whether two handles name the same element of the same application.
  virtual bool stessoElemento(const ElementoAX&, const ElementoAX&) = 0;
  // The window that holds the element; the active window of an application.
  virtual ElementoAX finestra(const ElementoAX&) = 0;
  virtual ElementoAX finestraAttivaDi(std::int32_t pid) = 0;
  virtual ElementoAX genitore(const ElementoAX&) = 0;

  virtual std::optional<std::string> titolo(const ElementoAX&) = 0;
  virtual std::optional<std::string> descrizione(const ElementoAX&) = 0;
  virtual std::optional<std::string> ruolo(const ElementoAX&) = 0;
  virtual std::optional<std::string> sottoruolo(const ElementoAX&) = 0;
  // Whether the value can be changed; absent when the question fails.
  virtual std::optional<bool> valoreScrivibile(const ElementoAX&) = 0;
  // Some enclosing element is editable (a rich-text area around the focus).
  virtual bool antenatoModificabile(const ElementoAX&) = 0;
  // The address of a web document.
  virtual std::optional<std::string> indirizzo(const ElementoAX&) = 0;

  // Whether the element shows a caret or a selection; cheap, reads no text.
  virtual bool cursore(const ElementoAX&) = 0;
  // The selection, or the caret as an empty range.
  virtual std::optional<IntervalloTesto> intervalloSelezionato(const ElementoAX&) = 0;
  virtual std::optional<std::int64_t> numeroCaratteri(const ElementoAX&) = 0;
  // A range that starts or ends inside a character is widened to the whole character.
  virtual std::optional<std::string> testoPerIntervallo(const ElementoAX&, IntervalloTesto) = 0;
  virtual std::optional<std::string> valore(const ElementoAX&) = 0;
  virtual std::optional<std::string> testoSelezionato(const ElementoAX&) = 0;

  // The session-wide switch that asks toolkits (Chromium, Electron) to expose
  // their trees; absent when it cannot be read. Setting answers success.
  virtual std::optional<bool> alberiAccesi() = 0;
  virtual bool accendiAlberi(bool acceso) = 0;

  // Calls `avviso` after every selection change or caret move of the element, on
  // the backend's own thread (it must only post work); none when the element
  // cannot be observed.
  virtual std::unique_ptr<OsservazioneSelezione> osservaSelezione(const ElementoAX&, std::function<void()> avviso) {
    (void)avviso;
    return nullptr;
  }

  // Stops this process listening to the bus's events (the focus, the selection
  // watches) until the last hold given goes, and returns once application `pid`
  // has taken note. A Qt application holds back each key of its user, to show it
  // to the bus's registry first, for as long as any program listens there. When
  // listening starts again the focus followed so far is dropped: it may have
  // moved unheard. None when there is nothing to stop.
  virtual std::unique_ptr<AscoltoSospeso> sospendiAscolto(std::int32_t pid) {
    (void)pid;
    return nullptr;
  }
};

// The AT-SPI 2 backend: focus followed by events from creation on, calls made
// on a thread of its own. Always gives an object; without an accessibility bus
// it is not `fidata` and reads nothing. One per process at a time: libatspi's
// state is process-wide.
std::shared_ptr<Accessibilita> creaAccessibilitaAtspi();

}  // namespace piattaforma
