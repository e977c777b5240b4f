/*
 * Gives the coding errors their text and wraps the JSON parser and writer. Both error classes hand
 * an empty text to their base, then derive descrizione_ from their own fields once these are set.
 * Parser failures leave as ErroreDecodifica with an empty path.
 */
#include "Cervello/Formattazione/Codifica.hpp"

#include <cmath>

#include "Cervello/Formattazione/DescrizioneErrore.hpp"
#include "Fondamenta/Json.hpp"

namespace cervello {

ErroreDecodifica::ErroreDecodifica(Tipo tipo, PercorsoCodifica percorso, std::string dettaglio)
    : fondamenta::Errore(""), tipo_(tipo), percorso_(std::move(percorso)), dettaglio_(std::move(dettaglio)) {
  descrizione_ = DescrizioneErrore::decodifica(*this);
}

// Keys arrive from the inside out: a path {"b"} given "a" becomes {"a", "b"}. The text was made
// from the shorter path, so it is rebuilt.
void ErroreDecodifica::anteponi(ChiaveCodifica chiave) {
  percorso_.insert(percorso_.begin(), std::move(chiave));
  descrizione_ = DescrizioneErrore::decodifica(*this);
}

ErroreCodifica::ErroreCodifica(PercorsoCodifica percorso, std::string dettaglio)
    : fondamenta::Errore(""), percorso_(std::move(percorso)), dettaglio_(std::move(dettaglio)) {
  descrizione_ = DescrizioneErrore::codifica(*this);
}

namespace codifica {

Json analizza(std::string_view testo) {
  try {
    return fondamenta::Json::analizza(testo, fondamenta::LimitiJson::fileProprio());
  } catch (const fondamenta::ErroreJson& e) {
    throw ErroreDecodifica(ErroreDecodifica::Tipo::datiCorrotti, {},
                           "i dati non sono JSON valido (" + e.descrizione() + ")");
  }
}

std::string scrivi(const JsonOrdinato& valore) {
  return valore.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

double finito(double v, std::string_view chiave) {
  // JSON has no NaN or infinity; dump would write null instead.
  if (!std::isfinite(v)) throw ErroreCodifica({std::string(chiave)}, "un numero non finito non si scrive in JSON");
  return v;
}

}  // namespace codifica
}  // namespace cervello
