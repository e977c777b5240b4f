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

// A snapshot the program keeps in its memory, read within about a second
// whatever the owner (one that sends its data slowly included).
IstantaneaAppunti istantanea(piattaforma::Lavagna& lavagna, std::size_t limite);
// The user's clipboard before the program writes over it: where the platform has
// a keeper of its own, that keeper photographs it and holds it (the program none
// of it, up to piattaforma::kCustodiaMassima); otherwise `istantanea` with `limite`.
IstantaneaAppunti istantaneaCustodita(piattaforma::Lavagna& lavagna, std::size_t limite);
// A fully provided item; returns the clipboard's new count. `dellUtente`: a copy
// the user asked for; false for the program's own paste left on the clipboard.
std::int64_t scrivi(const std::string& testo, const std::optional<std::string>& html, piattaforma::Lavagna& lavagna,
                    bool dellUtente = true);
std::int64_t scrivi(const cervello::DaIncollare& contenuto, piattaforma::Lavagna& lavagna, bool dellUtente = true);
// An item whose text (and HTML, when the content has it) the promise serves on
// request, through `fornitore` when given (one that hands each read on to it).
std::int64_t scriviPromessa(const std::shared_ptr<Promessa>& promessa, piattaforma::Lavagna& lavagna,
                            std::shared_ptr<piattaforma::FornitoreAppunti> fornitore = nullptr);
// The promise's item for the reads of the paste's target (X client `cliente`)
// until `fino`, once the snapshot is put back (Lavagna::serbaPerBersaglio).
void serbaPerBersaglio(const std::shared_ptr<Promessa>& promessa, std::uint32_t cliente, fondamenta::Istante fino,
                       piattaforma::Lavagna& lavagna);
// Puts a snapshot back; an empty one leaves the clipboard empty.
void ripristina(const IstantaneaAppunti& istantanea, piattaforma::Lavagna& lavagna);
bool leggibile(piattaforma::Lavagna& lavagna);

}  // namespace nucleo::Appunti
