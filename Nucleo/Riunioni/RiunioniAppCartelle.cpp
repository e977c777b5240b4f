// The user's meeting folders: create, rename and move to the trash. The names'
// rules are the archive's; the controller shows their refusals in `errore`.
#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"

namespace nucleo {

using fondamenta::Compito;
using fondamenta::Uuid;

namespace {
// Runs one folder change of the archive: the failure's text, none on success.
template <class F>
Compito<std::optional<std::string>> cartelleEsito(F lavoro) {
  try {
    co_await lavoro();
  } catch (const fondamenta::Annullato&) {
    // Cancellation is rethrown, so callers stop too instead of showing it to the user as a failed
    // change.
    throw;
  } catch (const std::exception& e) {
    co_return RiunioniApp::testoErroreCartella(e);
  }
  co_return std::nullopt;
}
}  // namespace

std::string RiunioniApp::testoErroreCartella(const std::exception& e) {
  // Order matters: an ErroreCartella gives its own text unprefixed, while anything else gets the
  // "Cartella non salvata: " prefix, followed by descrizione() for an Errore or what() otherwise.
  if (const auto* c = dynamic_cast<const ArchivioRiunioni::ErroreCartella*>(&e)) return c->descrizione();
  const auto* f = dynamic_cast<const fondamenta::Errore*>(&e);
  return fondamenta::tr("Cartella non salvata: ") + (f ? f->descrizione() : std::string(e.what()));
}

Compito<void> RiunioniApp::caricaCartelle() {
  // Holds a shared reference in the coroutine frame, so the object outlives the suspension below.
  auto io = shared_from_this();
  auto c = co_await s_.archivio->cartelle();
  cambia(cartelle_, std::move(c), "cartelle");
}

Compito<std::optional<cervello::CartellaRiunioni>> RiunioniApp::nuovaCartella(std::string nome) {
  auto io = shared_from_this();
  cambia(errore_, std::optional<std::string>{}, "errore");
  std::optional<cervello::CartellaRiunioni> nuova;
  // Capturing by reference works because this coroutine stays suspended, with `nome` and `nuova`
  // in its frame, until the awaited change ends.
  auto fallito = co_await cartelleEsito([&]() -> Compito<void> {
    nuova = co_await s_.archivio->creaCartella(std::move(nome), fondamenta::orologioParete().adesso());
  });
  if (fallito) {
    cambia(errore_, fallito, "errore");
    co_return std::nullopt;
  }
  // Reached only after a successful change; an exception from this reload goes to the caller, not
  // into `errore_`.
  co_await caricaElenco();
  co_return nuova;
}

Compito<void> RiunioniApp::rinominaCartella(Uuid id, std::string nome) {
  auto io = shared_from_this();
  cambia(errore_, std::optional<std::string>{}, "errore");
  auto fallito =
      co_await cartelleEsito([&]() -> Compito<void> { co_await s_.archivio->rinominaCartella(id, std::move(nome)); });
  if (fallito) {
    cambia(errore_, fallito, "errore");
    co_return;
  }
  co_await caricaElenco();
}

Compito<void> RiunioniApp::togliCartella(Uuid id) {
  auto io = shared_from_this();
  auto tolta = co_await s_.archivio->cartellaTolta(id);
  if (!tolta) co_return;
  // The trash entry is made before the archive deletes anything. An unset `mettiCartella` counts
  // as a failure, so without a trash the folder stays.
  auto elemento = cestino_.mettiCartella ? cestino_.mettiCartella(*tolta) : std::nullopt;
  if (!elemento) {
    cambia(errore_, std::optional<std::string>(fondamenta::tr("Cartella non tolta: non riesco a metterla nel cestino.")),
           "errore");
    co_return;
  }
  auto fallito = co_await cartelleEsito([&]() -> Compito<void> { co_await s_.archivio->eliminaCartella(id); });
  if (fallito) {
    // The folder was not deleted, so its trash entry is withdrawn; otherwise it would be in both
    // places.
    if (cestino_.ritira) cestino_.ritira(*elemento);
    cambia(errore_, fallito, "errore");
  }
  // Runs after a failed deletion as well, unlike in create and rename.
  co_await caricaElenco();
}

}  // namespace nucleo
