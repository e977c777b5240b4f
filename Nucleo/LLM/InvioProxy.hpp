#pragma once
// How requests for the product's AI leave the program when the account service
// hands over its API server address and access token: the Anthropic request
// rewritten onto "/v1/ai/messaggi", a 180 s session, any HTTP answer returned
// with its status; and the warm-up "GET /health" without the token.
#include <functional>
#include <memory>
#include <string>

#include "Fondamenta/Difetti.hpp"
#include "Nucleo/LLM/AIVelanto.hpp"
#include "Piattaforma/Rete/Sessione.hpp"

namespace nucleo::InvioProxy {

inline constexpr std::chrono::seconds kTempo{180};
inline constexpr std::chrono::seconds kTempoRiscaldamento{20};

using Gettone = std::function<fondamenta::Compito<std::string>()>;

AIVelanto::Invia invia(std::string base, Gettone gettone, std::shared_ptr<piattaforma::Sessione> sessione = nullptr);
AIVelanto::Riscaldamento riscaldamento(std::string base, std::shared_ptr<piattaforma::Sessione> sessione = nullptr);

}  // namespace nucleo::InvioProxy
