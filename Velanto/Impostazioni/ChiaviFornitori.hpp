#pragma once
// The providers' API keys as the settings use them: whether the keychain holds
// one, reading it, where keys are made, and a live test of a key that sends one
// short formatting request and measures the provider's answer.
#include <optional>
#include <string>

#include <memory>

#include "Cervello/Formattazione/Formattatore.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Nucleo/LLM/Chiavi.hpp"

namespace velanto {

class Impostazioni;

namespace ChiaviFornitori {

using Servizio = nucleo::Chiavi::Servizio;

// "Gemini", "Groq", "Claude (Anthropic)", "ChatGPT (OpenAI)".
std::string nomeFornitore(Servizio s);
// What the presence query found: the item, none (every other keychain error
// reads so too), or a desktop keyring that does not answer.
enum class Presenza { presente, manca, nonRisponde };
Presenza presenza(Servizio s);
// True when the keychain holds the item; every keychain error reads as false.
bool chiavePresente(Servizio s);
// The trimmed key, or none when there is no usable one; `nonRisponde`, when
// given, is set when the desktop's keyring did not answer.
std::optional<std::string> leggiChiave(Servizio s, bool* nonRisponde = nullptr);
// The provider's page where keys are made.
std::string paginaChiavi(Servizio s);

inline constexpr std::string_view kFraseProva = "questa è una prova di velanto";
inline constexpr fondamenta::Durata kTettoProva = std::chrono::seconds(10);

// The time the provider took, or the description of the error that ended the test.
struct EsitoProva {
  std::optional<fondamenta::Durata> durata;
  std::string errore;
};

// Tests `chiave` (unchanged) with the test model of the provider; the settings
// give the Anthropic and OpenAI model names and the server address. Never throws.
fondamenta::Compito<EsitoProva> provaChiave(Servizio s, std::string chiave, const Impostazioni* impostazioni);
// The measured part: one request with the test sentence through `f`, under the cap.
fondamenta::Compito<EsitoProva> misura(std::shared_ptr<cervello::Formattatore> f);

}  // namespace ChiaviFornitori
}  // namespace velanto
