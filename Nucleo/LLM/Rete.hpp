#pragma once
// Where a provider request value becomes a platform request and goes out: the
// shared formatting session (15 s without data), the one reply check, and the
// warm-up that opens a connection ahead of the formatting request.
#include <memory>
#include <string>

#include "Cervello/LLM/RichiestaHTTP.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"
#include "Piattaforma/Rete/RichiestaRete.hpp"
#include "Piattaforma/Rete/Sessione.hpp"

namespace nucleo::Rete {

inline constexpr std::chrono::seconds kTempoSessione{15};
inline constexpr std::chrono::seconds kLimiteRichiesta{60};

// The formatters' session, created once on first use and kept for the whole run.
std::shared_ptr<piattaforma::Sessione> sessione();

// The platform request of a value (60 s limit). The URL is checked when sent.
piattaforma::RichiestaRete richiesta(const cervello::RichiestaHTTP& r);

// The body of a successful reply. Transport failures pass through as
// piattaforma::ErroreRete (an answer that is not HTTP becomes rispostaVuota);
// statuses outside 200…299 fail through RispostaHTTP::verifica. Secrets sent in
// the request's headers never reach an error's text.
fondamenta::Compito<std::string> invia(piattaforma::RichiestaRete r, std::shared_ptr<piattaforma::Sessione> s);

// Sends the request and ignores the answer and any failure; an unparsable URL
// sends nothing.
fondamenta::Compito<void> riscalda(cervello::RichiestaHTTP r, std::shared_ptr<piattaforma::Sessione> s);

}  // namespace nucleo::Rete
