/*
 * Converts a channel to its raw name and back; an unknown name gives nullopt, not a default
 * channel.
 */
#include "Cervello/Riunioni/Canale.hpp"

namespace cervello {

std::string_view nome(Canale c) { return c == Canale::io ? "io" : "altri"; }

template <>
std::optional<Canale> da<Canale>(std::string_view nome) {
  if (nome == "io") return Canale::io;
  if (nome == "altri") return Canale::altri;
  return std::nullopt;
}

}  // namespace cervello
