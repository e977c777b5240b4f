/*
 * Turns errors into one line of Italian text. descrivi picks the wording by the dynamic type of
 * the exception, and the two codec errors go through percorso to say where in the JSON the trouble
 * lies.
 */
#include "Cervello/Formattazione/DescrizioneErrore.hpp"

namespace cervello::DescrizioneErrore {

std::string percorso(const PercorsoCodifica& p) {
  if (p.empty()) return "(radice)";
  std::string s;
  for (const auto& k : p) {
    if (!s.empty()) s += '.';
    // A step is either a key or an index: "voci", 2, "nome" gives "voci.2.nome".
    if (const auto* n = std::get_if<std::string>(&k)) s += *n;
    else s += std::to_string(std::get<std::int64_t>(k));
  }
  return s;
}

std::string decodifica(const ErroreDecodifica& e) {
  const auto p = percorso(e.percorso());
  switch (e.tipo()) {
    case ErroreDecodifica::Tipo::tipoSbagliato: return "tipo sbagliato per " + p + ": serve " + e.dettaglio();
    case ErroreDecodifica::Tipo::valoreNullo: return "valore nullo per " + p + ": serve " + e.dettaglio();
    case ErroreDecodifica::Tipo::campoMancante: {
      // The missing key is in the detail, not in the path, so it is appended to a copy: an empty
      // path with "modo" gives "modo", not "(radice)".
      auto completo = e.percorso();
      completo.emplace_back(e.dettaglio());
      return "campo mancante: " + percorso(completo);
    }
    case ErroreDecodifica::Tipo::datiCorrotti:
      // With no path there is no single value to blame, so the whole JSON is reported as
      // unreadable.
      if (e.percorso().empty()) return "JSON illeggibile: " + e.dettaglio();
      return "valore non valido per " + p + ": " + e.dettaglio();
  }
  return "JSON illeggibile";
}

std::string codifica(const ErroreCodifica& e) {
  return "valore non codificabile per " + percorso(e.percorso()) + ": " + e.dettaglio();
}

// The types with a wording of their own are tried first; what() is the last resort for all other
// exceptions.
std::string descrivi(const std::exception& e) {
  if (const auto* d = dynamic_cast<const ErroreDecodifica*>(&e)) return decodifica(*d);
  if (const auto* c = dynamic_cast<const ErroreCodifica*>(&e)) return codifica(*c);
  if (const auto* f = dynamic_cast<const fondamenta::Errore*>(&e)) return f->descrizione();
  if (dynamic_cast<const nlohmann::json::exception*>(&e)) return "JSON illeggibile";
  return e.what();
}

std::string descrivi(const std::exception_ptr& errore) {
  // rethrow_exception requires a non-null pointer, so this check must come first.
  if (!errore) return "errore sconosciuto";
  try {
    // Rethrowing is how the object behind the pointer is reached; both handlers catch it here, so
    // it does not leave the function.
    std::rethrow_exception(errore);
  } catch (const std::exception& e) {
    return descrivi(e);
  } catch (...) {
    return "errore sconosciuto";
  }
}

}  // namespace cervello::DescrizioneErrore
