/*
 * Answers the settings' questions about each provider's key and tries a key with a real request.
 * Presence and reading go to the keychain, and keychain errors become plain results. provaChiave
 * builds a formatter from the key and the chosen models, then leaves the request and its timing to
 * misura.
 */
#include "Velanto/Impostazioni/ChiaviFornitori.hpp"

#include "Cervello/Formattazione/DescrizioneErrore.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Nucleo/LLM/EntroIlTetto.hpp"
#include "Nucleo/LLM/FormattatoreAnthropic.hpp"
#include "Nucleo/LLM/Formattatori.hpp"
#include "Nucleo/LLM/Rete.hpp"
#include "Piattaforma/Portachiavi/Portachiavi.hpp"
#include "Velanto/Impostazioni/Impostazioni.hpp"

namespace velanto::ChiaviFornitori {

std::string nomeFornitore(Servizio s) {
  switch (s) {
    case Servizio::gemini: return "Gemini";
    case Servizio::groq: return "Groq";
    case Servizio::anthropic: return "Claude (Anthropic)";
    case Servizio::openai: return "ChatGPT (OpenAI)";
  }
  return "";
}

// Only the kNonRisponde code is kept apart, so a silent keyring can be told from a missing key.
// chiavePresente folds both into false.
Presenza presenza(Servizio s) {
  try {
    return piattaforma::portachiavi().esiste(std::string(nucleo::Chiavi::nome(s)), std::string(nucleo::Chiavi::account))
               ? Presenza::presente
               : Presenza::manca;
  } catch (const piattaforma::ErroreSegreto& e) {
    return e.codice() == piattaforma::ErroreSegreto::kNonRisponde ? Presenza::nonRisponde : Presenza::manca;
  } catch (const std::exception&) {
    return Presenza::manca;
  }
}

bool chiavePresente(Servizio s) { return presenza(s) == Presenza::presente; }

std::optional<std::string> leggiChiave(Servizio s, bool* nonRisponde) {
  return nucleo::Chiavi::leggi(s, true, nonRisponde);
}

std::string paginaChiavi(Servizio s) {
  switch (s) {
    case Servizio::gemini: return "https://aistudio.google.com/apikey";
    case Servizio::groq: return "https://console.groq.com/keys";
    case Servizio::anthropic: return "https://console.anthropic.com/settings/keys";
    case Servizio::openai: return "https://platform.openai.com/api-keys";
  }
  return "";
}

fondamenta::Compito<EsitoProva> provaChiave(Servizio s, std::string chiave, const Impostazioni* impostazioni) {
  // These model names hold only when no settings are given; otherwise both are replaced below.
  nucleo::ModelliScelti modelli{nucleo::FormattatoreAnthropic::modelloPredefinito(), "gpt-5-mini"};
  if (impostazioni) {
    modelli.anthropic = impostazioni->valore("modelloAnthropic").get<std::string>();
    modelli.openAI = impostazioni->valore("modelloOpenAI").get<std::string>();
  }
  auto f = nucleo::Formattatori::per(s, std::move(chiave), modelli, impostazioni ? &impostazioni->difetti() : nullptr);
  auto m = misura(std::move(f));
  co_return co_await std::move(m);
}

// The answer's text is dropped, as only the time or the error matters. An answer after 1.2 s gives
// that duration and an empty errore; a failure gives no duration and a description.
fondamenta::Compito<EsitoProva> misura(std::shared_ptr<cervello::Formattatore> f) {
  cervello::RichiestaFormattazione r;
  r.grezzo = std::string(kFraseProva);
  const auto inizio = fondamenta::orologio().adesso();
  std::exception_ptr errore;
  try {
    // The lambda holds its own copies of f and r, so the formatter lives as long as the request
    // that uses it.
    auto gara = nucleo::entroIlTetto<std::string>(kTettoProva, [f, r]() { return f->formatta(r); });
    (void)co_await std::move(gara);
  } catch (const fondamenta::Annullato&) {
    // Cancelling is not a failed test: it passes on to the caller instead of becoming an error
    // text.
    throw;
  } catch (...) {
    errore = std::current_exception();
  }
  if (errore) co_return EsitoProva{std::nullopt, cervello::DescrizioneErrore::descrivi(errore)};
  co_return EsitoProva{fondamenta::orologio().adesso() - inizio, {}};
}

}  // namespace velanto::ChiaviFornitori
