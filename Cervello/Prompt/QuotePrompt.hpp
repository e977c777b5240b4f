#pragma once
// Provider quotas of the prompt writer: a provider whose careful model was refused
// with HTTP 429 is remembered, per service and key, until its wait or its daily
// reset; meanwhile the fast model writes and the user is told until when.
// A plain value; its owner keeps it behind a lock and passes the time in.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Cervello/Formattazione/Ripiego.hpp"
#include "Cervello/Formattazione/ScritturaPromptRichiesta.hpp"

namespace cervello {

struct QuotePrompt {
  using Istante = std::chrono::system_clock::time_point;
  using Servizio = ScritturaPrompt::Servizio;
  using Qualita = ScritturaPrompt::Qualita;

  struct Fornitore {
    Servizio servizio;
    std::string chiave;  // exactly as sent
    bool operator==(const Fornitore&) const = default;
  };
  struct HashFornitore {
    std::size_t operator()(const Fornitore& f) const noexcept;
  };

  struct Finita {
    Istante fino;
    bool delGiorno = false;
    std::string curato;
    std::string veloce;
    bool operator==(const Finita&) const = default;
    // "gemini-3.8-flash: quota del giorno finita, uso gemini-3.5-flash-lite fino a domani alle 09:00", with the
    // end in the IANA zone `zona` (empty: the user's current zone).
    std::string descrizione(Istante adesso, std::string_view zona) const;
  };

  static constexpr double attesaPredefinita = 3600;
  static constexpr double attesaMinima = 1;
  static constexpr std::string_view zonaAzzeramento = "America/Los_Angeles";

  std::unordered_map<Fornitore, Finita, HashFornitore> finite;

  // The live record (its end strictly after `adesso`); expired ones are ignored.
  std::optional<Finita> finitaPer(Servizio servizio, const std::string& chiave, Istante adesso) const;
  // The quality to write with: veloce while the careful model is out of quota.
  Qualita esaurita(Qualita richiesta, Servizio servizio, const std::string& chiave, Istante adesso) const;
  // Records a quota refusal (only `limite`, only when the two models differ).
  std::optional<Finita> registra(const Ripiego& motivo, Servizio servizio, const std::string& chiave,
                                 const std::string& curato, const std::string& veloce, Istante adesso);
  // Seconds to wait after a refusal text, as `registra` reckons them.
  static double attesa(std::string_view rifiuto, Servizio servizio, Istante adesso);
  bool operator==(const QuotePrompt&) const = default;
};

}  // namespace cervello
