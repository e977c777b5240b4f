#pragma once
// The program's dealings with the clipboard below the paste: the snapshot of what
// the user has and its restore, the program's own writes (given at once or
// promised), and the marker types every such write carries.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Cervello/Contesto/TestoRicco.hpp"
#include "Nucleo/Incolla/IstantaneaAppunti.hpp"
#include "Nucleo/Incolla/Promessa.hpp"
#include "Piattaforma/Appunti/Lavagna.hpp"

namespace nucleo::Appunti {

// The byte limit of a snapshot: 10 MiB.
inline constexpr std::size_t tetto = 0xa00000;

// Written with empty data on every item the program writes (never on a restored one),
// so clipboard managers that honour them keep it out of their history.
const std::vector<std::string>& tipiMarcatori();

IstantaneaAppunti istantanea(piattaforma::Lavagna& lavagna, std::size_t limite);
// A fully provided item; returns the clipboard's new count.
std::int64_t scrivi(const std::string& testo, const std::optional<std::string>& html, piattaforma::Lavagna& lavagna);
std::int64_t scrivi(const cervello::DaIncollare& contenuto, piattaforma::Lavagna& lavagna);
// An item whose text (and HTML, when the content has it) the promise serves on request.
std::int64_t scriviPromessa(const std::shared_ptr<Promessa>& promessa, piattaforma::Lavagna& lavagna);
// Puts a snapshot back; an empty one leaves the clipboard empty.
void ripristina(const IstantaneaAppunti& istantanea, piattaforma::Lavagna& lavagna);
// A snapshot to be written over, kept safe until `ripristina` puts it back; the
// call does not wait for that (the next write does, when it must).
void preserva(const IstantaneaAppunti& istantanea, piattaforma::Lavagna& lavagna);
bool leggibile(piattaforma::Lavagna& lavagna);

}  // namespace nucleo::Appunti
