/*
 * Turns each key report into at most one event, with a modifier word worked out afresh from the
 * set of held keys. The set holds the physical codes, and the current choice is applied whenever
 * they are read, so a change of choice also reinterprets keys already down. traduci updates the
 * set before it reads the word; risincronizza replaces the set whole.
 */
#include "Nucleo/Tasto/TraduttoreTasti.hpp"

namespace nucleo {

namespace {
// Positions of the modifier keys.
constexpr std::uint16_t kSuperDestro = 54, kSuper = 55, kMaiuscole = 56, kBlocMaiusc = 57, kAlt = 58, kControllo = 59,
                        kMaiuscoleDestro = 60, kAltGr = 61, kControlloDestro = 62;
}  // namespace

std::optional<TraduttoreTasti::Modificatore> TraduttoreTasti::modificatore(std::uint16_t c) const {
  switch (c) {
    case kMaiuscole:
    case kMaiuscoleDestro: return Modificatore{c, flag::maiuscole};
    case kControllo: return Modificatore{c, flag::controllo};
    case kControlloDestro:
      if (scelta_ == SceltaTasto::fn) return Modificatore{codice::fn, flag::fn};
      return Modificatore{c, flag::controllo};
    case kAlt: return Modificatore{c, flag::opzione};
    case kAltGr:
      if (scelta_ == SceltaTasto::comandoDestro)
        return Modificatore{codice::comandoDestro, flag::comando | flag::comandoDestro};
      return Modificatore{c, flag::opzione};
    case kSuper: return Modificatore{c, flag::comando | flag::comandoSinistro};
    case kSuperDestro:
      // Under Alt Gr the right Super is just another Command key.
      if (scelta_ == SceltaTasto::comandoDestro) return Modificatore{kSuper, flag::comando | flag::comandoSinistro};
      return Modificatore{c, flag::comando | flag::comandoDestro};
    // Caps Lock is reported as a modifier but adds no bit to the word.
    case kBlocMaiusc: return Modificatore{c, 0};
    default: return std::nullopt;
  }
}

// With both Shift keys down, releasing one leaves the Shift bit set, since the other still
// supplies it.
FlagTasti TraduttoreTasti::flagsDi(const std::set<std::uint16_t>& premuti) const {
  FlagTasti f = 0;
  for (auto c : premuti)
    if (auto m = modificatore(c)) f |= m->bit;
  return f;
}

std::optional<TraduttoreTasti::Tradotto> TraduttoreTasti::traduci(const TastoFisico& t) {
  if (t.tipo == TastoFisico::Tipo::clic) return Tradotto{EventoTap::clic(), flags(), false};
  const bool giu = t.tipo == TastoFisico::Tipo::giu;
  const bool giaGiu = premuti_.count(t.codice) > 0;
  if (auto m = modificatore(t.codice)) {
    // A repeated press would change neither the set nor the word.
    if (giu && giaGiu) return std::nullopt;
    if (giu) premuti_.insert(t.codice);
    else premuti_.erase(t.codice);
    return Tradotto{EventoTap::modificatori(m->codice), flags(), false};
  }
  if (giu) {
    premuti_.insert(t.codice);
    // A press of a key already held counts as a repeat even when the report does not say so.
    return Tradotto{EventoTap::giu(t.codice), flags(), t.ripetuto || giaGiu};
  }
  premuti_.erase(t.codice);
  return Tradotto{EventoTap::su(t.codice), flags(), false};
}

FlagTasti TraduttoreTasti::risincronizza(const std::set<std::uint16_t>& premutiOra) {
  premuti_ = premutiOra;
  return flags();
}

}  // namespace nucleo
