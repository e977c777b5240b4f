#pragma once
// The clipboard's items read as they are, to be put back later: the snapshot the
// paste takes of the user's clipboard, in the program or in a keeper of its own.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Piattaforma/Appunti/Lavagna.hpp"

namespace piattaforma {

struct Fotografia {
  // One list per item that kept a type, in the clipboard's order; types that only
  // repeat a kept one under another name carry its name in `di`.
  std::vector<std::vector<TipoDati>> elementi;
  std::int64_t byte = 0;
  // No type was left out for being promised, beyond the limit or unanswered.
  bool completa = true;
  // A type was left out for the limit.
  bool troppoGrande = false;
  // A type was left out for its owner not giving it (silent, or gone mid-transfer).
  bool nonDati = false;
};

// A type whose data only stands for a promise (a file not yet made): never asked for.
bool tipoPromesso(std::string_view tipo);

// Every item and type in order: promised types are skipped, a type that repeats
// another under a new name is read once, and the data kept stay within `limite`
// bytes in all (a total exactly at the limit passes; a type beyond it is skipped,
// the later ones are still tried). `entro` bounds the reading as a whole.
Fotografia fotografa(Lavagna& lavagna, std::size_t limite, fondamenta::Istante entro);

}  // namespace piattaforma
