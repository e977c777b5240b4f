#pragma once
// The client of the product's own AI proxy: one shared object that sends every
// request for it, caps the output budget, reads the server's refusals, and keeps
// the suspension (monthly cap reached, service switched off) that later requests
// consult before anything goes out.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Cervello/LLM/RichiestaHTTP.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/Protetto.hpp"

namespace nucleo {

class AIVelanto : public std::enable_shared_from_this<AIVelanto> {
 public:
  using Data = std::chrono::system_clock::time_point;

  struct Sospensione {
    enum class Caso { tetto, spenta };
    Caso caso = Caso::spenta;
    std::optional<Data> fino;  // tetto only

    static Sospensione tetto(std::optional<Data> fino) { return {Caso::tetto, fino}; }
    static Sospensione spenta() { return {Caso::spenta, std::nullopt}; }
    // "AI di Velanto spenta sul server" / "tetto del mese dell'AI di Velanto".
    std::string testo() const;
    bool operator==(const Sospensione&) const = default;
  };

  struct Risposta {
    std::string corpo;
    int stato = 0;
  };
  using Invia = std::function<fondamenta::Compito<Risposta>(cervello::RichiestaHTTP)>;
  using Riscaldamento = std::function<fondamenta::Compito<void>()>;
  using Adesso = std::function<Data()>;
  using AllaSospensione = std::function<void(const Sospensione&)>;

  static constexpr int tettoToken = 16384;
  // "claude-haiku-5-5 (AI di Velanto)".
  static const std::string& nomeMotore();

  AIVelanto(Invia invia, Riscaldamento riscaldamento, Adesso adesso, AllaSospensione allaSospensione);

  // The body of a successful answer. Suspended: ErroreFormattatore nonDisponibile
  // at once, nothing sent. Refusals: see the state table in the source.
  fondamenta::Compito<std::string> richiedi(cervello::RichiestaHTTP r);
  bool disponibile();
  std::optional<Sospensione> sospensione();
  // Lifts a suspension without an end date; a dated cap is left to expire.
  void riattiva();
  fondamenta::Compito<void> riscalda();

  // An ISO 8601 date and time, with or without fractional seconds.
  static std::optional<Data> leggiData(std::string_view testo);
  // The body with "max_tokens" lowered to the cap, or unchanged.
  static std::optional<std::string> conTetto(const std::optional<std::string>& corpo);

 private:
  std::optional<Sospensione> corrente(Data ora);  // clears an expired cap; under the lock
  void registra(const Sospensione& s);

  Invia invia_;
  Riscaldamento riscaldamento_;
  Adesso adesso_;
  AllaSospensione allaSospensione_;
  fondamenta::Protetto<std::optional<Sospensione>> stato_;
};

}  // namespace nucleo
