/*
 * Maps each provider to a named keychain entry and puts one policy over the platform store: writes
 * and removals report failures as ErrorePortachiavi, while reads turn them into an absent key.
 * Keys are trimmed both on saving and on reading, so an entry stored with stray white space still
 * works.
 */
#include "Nucleo/LLM/Chiavi.hpp"

#include <fmt/format.h>

#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Fondamenta/Testo/Utf8.hpp"
#include "Piattaforma/Portachiavi/Portachiavi.hpp"

namespace nucleo {

ErrorePortachiavi::ErrorePortachiavi(int codice, std::string messaggioSistema)
    : fondamenta::Errore(fmt::format("{}{} ({})", fondamenta::tr("Archivio dei segreti del desktop: "),
                                     messaggioSistema.empty() ? fondamenta::tr("errore sconosciuto") : messaggioSistema,
                                     codice)),
      codice_(codice) {}

namespace Chiavi {

std::string_view nome(Servizio s) {
  switch (s) {
    case Servizio::gemini: return "velanto-gemini";
    case Servizio::groq: return "velanto-groq";
    case Servizio::anthropic: return "velanto-anthropic";
    case Servizio::openai: return "velanto-openai";
  }
  return "";
}

// Inverts nome by trying the entries of `tutti`, so a new provider must be added to both. The
// match is exact: "velanto-groq" gives groq, "groq" gives none.
std::optional<Servizio> da(std::string_view testo) {
  for (auto s : tutti)
    if (nome(s) == testo) return s;
  return std::nullopt;
}

std::string pulisci(std::string_view chiave) {
  return std::string(fondamenta::testo::rifila(chiave, fondamenta::testo::Insieme::spaziEACapo));
}

void salva(std::string_view chiave, Servizio s) {
  try {
    piattaforma::portachiavi().salva(std::string(nome(s)), std::string(account), pulisci(chiave));
  } catch (const piattaforma::ErroreSegreto& e) {
    throw ErrorePortachiavi(e.codice(), e.messaggio());
  }
}

void cancella(Servizio s) {
  try {
    piattaforma::portachiavi().cancella(std::string(nome(s)), std::string(account));
  } catch (const piattaforma::ErroreSegreto& e) {
    // A missing entry is already the wanted result, so just the other codes are passed on.
    if (e.codice() != piattaforma::ErroreSegreto::kNonTrovato) throw ErrorePortachiavi(e.codice(), e.messaggio());
  }
}

std::optional<std::string> leggi(Servizio s, bool interattivo, bool* nonRisponde) {
  std::optional<std::string> dati;
  try {
    dati = piattaforma::portachiavi().leggi(std::string(nome(s)), std::string(account), interattivo);
  } catch (const piattaforma::ErroreSegreto& e) {
    // The flag is raised here but never lowered, so the caller must set it to false beforehand.
    if (nonRisponde && e.codice() == piattaforma::ErroreSegreto::kNonRisponde) *nonRisponde = true;
    return std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
  if (!dati || !fondamenta::testo::eUtf8Valido(*dati)) return std::nullopt;
  auto chiave = pulisci(*dati);
  if (chiave.empty()) return std::nullopt;
  return chiave;
}

Stato stato(Servizio s) {
  try {
    if (!piattaforma::portachiavi().esiste(std::string(nome(s)), std::string(account))) return Stato::manca;
  } catch (...) {
    return Stato::manca;
  }
  // The read is not interactive, so asking for the state does not prompt the user. An entry that
  // exists but yields no key this way counts as serveIlPermesso.
  return leggi(s, false) ? Stato::leggibile : Stato::serveIlPermesso;
}

}  // namespace Chiavi
}  // namespace nucleo
