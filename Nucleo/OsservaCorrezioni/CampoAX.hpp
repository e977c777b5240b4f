#pragma once
// The watched field read through the accessibility layer. Opening takes the
// element with the keyboard focus, unless it belongs to an excluded application,
// to this program, or is a password field; every call for one field then runs on
// that field's own serial queue, so its readings never overlap. Long fields are
// read as a window around the selection.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Nucleo/OsservaCorrezioni/CampoOsservato.hpp"
#include "Piattaforma/Accessibilita/Accessibilita.hpp"

namespace fondamenta {
class Seriale;
}

namespace nucleo {

class CampoAX : public CampoOsservato, public std::enable_shared_from_this<CampoAX> {
 public:
  // Fields longer than this (UTF-16 units) are read as a window …
  static constexpr std::int64_t limiteLungo = 8000;
  // … of this many units on each side of the selection.
  static constexpr std::int64_t margine = 2000;
  static constexpr fondamenta::Durata attesaMessaggi = std::chrono::milliseconds(200);
  static constexpr const char* etichettaCoda = "com.morvalesolutions.velanto.osserva-correzioni";

  // What opening a field needs of the system.
  struct Sistema {
    std::shared_ptr<piattaforma::Accessibilita> ax;
    std::int32_t pidProprio = 0;  // this program: never opened
    // The identifier of the running application with that process, when known.
    std::function<std::optional<std::string>(std::int32_t)> bundlePerPid;
    // The process of the frontmost application, when known: where the focused
    // element is looked for when no focus event has named it.
    std::function<std::optional<std::int32_t>()> pidDavanti;
  };

  // The focused field, or none. Runs on a new queue of its own; the caller waits.
  static fondamenta::Compito<std::shared_ptr<CampoAX>> apri(Sistema sistema, std::optional<std::string> bundleID,
                                                            std::unordered_set<std::string> escluse);

  fondamenta::Compito<LetturaCampo> leggi() override;

  // The secure-field test of the context capture.
  static bool protetto(piattaforma::Accessibilita& ax, const piattaforma::ElementoAX& e);

  // The roles accepted as a re-created text field without asking whether the value is settable.
  static const std::unordered_set<std::string>& ruoliTesto();

  // Public for the queue's jobs only.
  CampoAX(piattaforma::ElementoAX elemento, Sistema sistema, std::shared_ptr<fondamenta::Seriale> coda);
  ~CampoAX() override;

 private:
  static std::shared_ptr<CampoAX> apriOra(const Sistema& s, const std::optional<std::string>& bundleID,
                                          const std::unordered_set<std::string>& escluse,
                                          std::shared_ptr<fondamenta::Seriale> coda);
  LetturaCampo leggiOra();
  static piattaforma::ElementoAX fuoco(const Sistema& s);
  std::optional<std::string> riaggancia(const piattaforma::ElementoAX& candidato);

  piattaforma::ElementoAX elemento_;  // touched on `coda_` only
  Sistema sistema_;
  std::shared_ptr<fondamenta::Seriale> coda_;
};

}  // namespace nucleo
