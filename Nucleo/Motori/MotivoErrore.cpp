/*
 * Finds an error's kind by rethrowing it and matching the type, and gives its description only for
 * the listed kinds.
 */
#include "Nucleo/Motori/MotivoErrore.hpp"

#include <fmt/format.h>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Audio/MicrofonoAUHAL.hpp"
#include "Nucleo/Motori/ErroreHelper.hpp"
#include "Nucleo/Motori/MotoreApple.hpp"
#include "Piattaforma/Audio/SistemaAudio.hpp"
#include "Piattaforma/Processi/ProcessoFiglio.hpp"
#include "Piattaforma/Rete/ErroreRete.hpp"
#include "Piattaforma/Riconoscitore/Riconoscitore.hpp"

namespace nucleo {

// A new error type stays private until it gets its own catch here, so add one only if its
// description can never hold user text.
std::optional<std::string> motivoPubblico(std::exception_ptr errore) {
  // Rethrowing a null pointer is undefined, so it is answered first.
  if (!errore) return std::nullopt;
  try {
    std::rethrow_exception(errore);
  } catch (const ErroreHelper& e) {
    return e.descrizione();
  } catch (const ErroreApple& e) {
    return e.descrizione();
  } catch (const piattaforma::ErroreRiconoscitore& e) {
    return e.descrizione();
  } catch (const piattaforma::ErroreRete& e) {
    return e.descrizione();
  } catch (const piattaforma::ErroreProcesso& e) {
    return e.descrizione();
  } catch (const piattaforma::ErroreAudio& e) {
    return e.descrizione();
  } catch (const MicrofonoAUHAL::Errore& e) {
    return e.descrizione();
  } catch (const fondamenta::Annullato&) {
    return std::string("annullato");
  } catch (...) {
  }
  return std::nullopt;
}

std::string motivoPerRegistro(std::exception_ptr errore) {
  if (auto m = motivoPubblico(errore)) return *m;
  // Nothing of the error itself reaches the formatter, so its text cannot slip into the log.
  return fmt::format("{}", fondamenta::privato(""));
}

}  // namespace nucleo
