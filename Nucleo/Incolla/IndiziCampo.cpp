#include "Nucleo/Incolla/IndiziCampo.hpp"

#include <fmt/format.h>

namespace nucleo {

namespace {
const char* nomeFamiglia(FamigliaApp f) {
  switch (f) {
    case FamigliaApp::electron: return "electron";
    case FamigliaApp::chromium: return "chromium";
    case FamigliaApp::altra: return "altra";
  }
  return "altra";
}
const char* si(bool b) { return b ? "sì" : "no"; }
}  // namespace

std::string IndiziCampo::descrizione() const {
  return fmt::format("ax {}, completa {}, app {}, famiglia {}, web {}, fuoco {}, ruolo {}, sottoruolo {}, "
                     "scrivibile {}, cursore {}, antenato {}, {:.1f} ms",
                     si(accessibilita), si(completa), bundleID.value_or("-"), nomeFamiglia(famiglia), si(campiWeb),
                     si(fuoco), ruolo.value_or("-"), sottoruolo.value_or("-"), si(valoreScrivibile), si(cursore),
                     si(antenatoModificabile), millisecondi);
}

}  // namespace nucleo
