#pragma once
// What every provider client does the same way: the API server's address read
// from the settings, and a built request sent on a session with its successful
// body handed to the provider's reader. No retries, logging or fallback here.
#include <memory>
#include <string>
#include <string_view>

#include "Cervello/LLM/RichiestaHTTP.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Difetti.hpp"
#include "Piattaforma/Rete/Sessione.hpp"

namespace nucleo::Fornitori {

using Lettore = std::string (*)(std::string_view);

// The setting's value, or its default (the public server) without settings.
std::string indirizzo(const fondamenta::Chiave<std::string>& chiave, const fondamenta::Difetti* impostazioni);

// The reader's text of the successful body; every failure passes unchanged.
fondamenta::Compito<std::string> chiedi(cervello::RichiestaHTTP richiesta, std::shared_ptr<piattaforma::Sessione> s,
                                        Lettore leggi);

}  // namespace nucleo::Fornitori
