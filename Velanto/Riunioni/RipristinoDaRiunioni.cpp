/*
 * Puts trashed meetings, parts of a meeting and folders back through the meetings controller. Each
 * restore first asks controllore() for it and keeps the shared_ptr in the coroutine, so the
 * controller stays alive for the whole wait. A trash element is decoded before the controller is
 * asked to change anything, so one that can't be read fails with nothing touched.
 */
#include "Velanto/Riunioni/RipristinoDaRiunioni.hpp"

#include <algorithm>

#include "Fondamenta/Asincrono.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"

namespace velanto {

using fondamenta::Compito;

namespace {
// Restores before the meetings controller exists, or of an item that no longer decodes.
fondamenta::Errore nonDisponibile() { return fondamenta::Errore("Le riunioni non sono ancora pronte: riprova tra poco."); }
fondamenta::Errore illeggibile() { return fondamenta::Errore("L'elemento del cestino non si legge più."); }
}  // namespace

// Looked up again on each restore, not kept as a member; a missing provider function and a null
// controller end in the same error.
std::shared_ptr<nucleo::RiunioniApp> RipristinoDaRiunioni::controllore() const {
  auto r = riunioni_ ? riunioni_() : nullptr;
  if (!r) throw nonDisponibile();
  return r;
}

Compito<void> RipristinoDaRiunioni::ripristinaRiunione(fondamenta::Uuid riunione, std::filesystem::path cartella) {
  auto r = controllore();
  co_await r->ripristinaRiunione(riunione, cartella);
}

Compito<void> RipristinoDaRiunioni::ripristinaInRiunione(cervello::ElementoCestino elemento) {
  auto r = controllore();
  using Tipo = cervello::ElementoCestino::Tipo;
  // Stays empty for a kind other than the three below and for a value that doesn't decode, so one
  // check afterwards covers both. Each lambda holds its own copy of the value, because `x` ends
  // with its `if`.
  std::function<void(cervello::Riunione&)> rimetti;
  if (elemento.tipo == Tipo::riassunto) {
    if (auto x = elemento.valore<cervello::Rapporto>())
      rimetti = [x = *x](cervello::Riunione& m) { m.ripristinaRapporto(x); };
  } else if (elemento.tipo == Tipo::domanda) {
    if (auto x = elemento.valore<cervello::DomandaRiunione>())
      rimetti = [x = *x](cervello::Riunione& m) { m.ripristinaDomanda(x); };
  } else if (elemento.tipo == Tipo::appunto) {
    // A note already back (restored twice) is not doubled.
    if (auto x = elemento.valore<cervello::Appunto>())
      rimetti = [x = *x](cervello::Riunione& m) {
        if (!m.appunti || std::none_of(m.appunti->begin(), m.appunti->end(),
                                       [&](const cervello::Appunto& a) { return a.id == x.id; }))
          m.aggiungiAppunto(x);
      };
  }
  if (!rimetti || !elemento.riunione) throw illeggibile();
  co_await r->ripristinaInRiunione(*elemento.riunione, rimetti);
}

Compito<void> RipristinoDaRiunioni::ripristinaCartella(cervello::ElementoCestino elemento) {
  auto r = controllore();
  auto tolta = elemento.valore<cervello::CartellaTolta>();
  if (!tolta) throw illeggibile();
  co_await r->ripristinaCartella(*tolta);
}

}  // namespace velanto
