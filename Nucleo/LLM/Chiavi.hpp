#pragma once
// The providers' API keys in the keychain: one generic password per provider,
// service "velanto-<provider>", account "velanto", the key trimmed of white space.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "Fondamenta/Errore.hpp"

namespace nucleo {

// A failed keychain write: "Portachiavi: <message> (<code>)".
class ErrorePortachiavi : public fondamenta::Errore {
 public:
  ErrorePortachiavi(int codice, std::string messaggioSistema);
  int codice() const { return codice_; }

 private:
  int codice_;
};

namespace Chiavi {

enum class Servizio { gemini, groq, anthropic, openai };
inline constexpr std::array<Servizio, 4> tutti = {Servizio::gemini, Servizio::groq, Servizio::anthropic,
                                                  Servizio::openai};
// "velanto-gemini", "velanto-groq", "velanto-anthropic", "velanto-openai".
std::string_view nome(Servizio s);
// Exactly those four texts.
std::optional<Servizio> da(std::string_view testo);

inline constexpr std::string_view account = "velanto";

enum class Stato { leggibile, serveIlPermesso, manca };

// Stores the trimmed key (an empty one too). Throws ErrorePortachiavi.
void salva(std::string_view chiave, Servizio s);
// Removing a key that is not there succeeds. Throws ErrorePortachiavi.
void cancella(Servizio s);
// The trimmed key, or none: every problem (no item, locked, unreachable store,
// not UTF-8, blank) reads as no key. `interattivo` lets the keychain ask the user.
// `nonRisponde`, when given, is set when the desktop's keyring did not answer.
std::optional<std::string> leggi(Servizio s, bool interattivo, bool* nonRisponde = nullptr);
Stato stato(Servizio s);

// White space and line breaks removed from both ends.
std::string pulisci(std::string_view chiave);

}  // namespace Chiavi
}  // namespace nucleo
