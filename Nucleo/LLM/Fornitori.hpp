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

// What every formatter and long-job client with the user's key holds: the model
// (also the engine name), the key, the session and the server's address (for a
// chat-completions client, its complete endpoint).
template <class Interfaccia>
class ConChiave : public Interfaccia {
 public:
  ConChiave(std::string modello, std::string chiave, std::shared_ptr<piattaforma::Sessione> sessione, std::string base)
      : modello_(std::move(modello)),
        chiave_(std::move(chiave)),
        sessione_(std::move(sessione)),
        base_(std::move(base)) {}
  std::string motore() const override { return modello_; }

 protected:
  std::string modello_;
  std::string chiave_;
  std::shared_ptr<piattaforma::Sessione> sessione_;
  std::string base_;
};

// The setting's value, or its default (the public server) without settings.
std::string indirizzo(const fondamenta::Chiave<std::string>& chiave, const fondamenta::Difetti* impostazioni);

// The reader's text of the successful body; every failure passes unchanged.
// `limite`: the request's own time limit (the session's applies as well).
fondamenta::Compito<std::string> chiedi(cervello::RichiestaHTTP richiesta, std::shared_ptr<piattaforma::Sessione> s,
                                        Lettore leggi, fondamenta::Durata limite = std::chrono::seconds(60));

}  // namespace nucleo::Fornitori
