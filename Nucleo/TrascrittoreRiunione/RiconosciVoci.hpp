#pragma once
// The two optional engines behind the meeting transcriber: the speaker recogniser
// (turns and voice prints of a recording) and the streaming recogniser that gives
// grey phrases while a meeting records.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Cervello/Riunioni/Canale.hpp"
#include "Cervello/Riunioni/VociRiunione.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"

namespace nucleo {

class RiconosciVoci {
 public:
  virtual ~RiconosciVoci() = default;
  // The model's identifier, written into the voice prints it makes.
  virtual std::string modello() const = 0;
  // Turns in seconds from the start of the recording, one print per voice.
  virtual fondamenta::Compito<cervello::VociCanale> riconosci(std::filesystem::path registrazione) = 0;
  // None below one second of audio or without models.
  virtual fondamenta::Compito<std::optional<std::vector<float>>> impronta(std::vector<float> campioni) = 0;
  // One print per span (seconds from the start of the recording), in order.
  virtual fondamenta::Compito<std::vector<std::optional<std::vector<float>>>> impronte(
      std::filesystem::path registrazione, std::vector<std::pair<double, double>> tratti) = 0;
};

class TrascriviAFlusso {
 public:
  virtual ~TrascriviAFlusso() = default;
  virtual bool supportaLingua(const std::string& codice) const = 0;
  virtual bool pronto() const = 0;
  // Feeds the channel's stream, starting it, or restarting it when the language changed.
  virtual fondamenta::Compito<void> aggiungi(std::vector<float> campioni, cervello::Canale canale,
                                             std::string lingua) = 0;
  // The text heard from `da` (seconds from the stream's start) and where it ends.
  virtual fondamenta::Compito<std::pair<std::string, double>> testoDa(cervello::Canale canale, double da) = 0;
  virtual fondamenta::Compito<void> fermaTutti() = 0;
};

}  // namespace nucleo
