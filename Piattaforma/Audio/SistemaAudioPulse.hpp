#pragma once
// SistemaAudio over the PulseAudio client library (also served by PipeWire), on
// its threaded main loop. Captures are float32 record streams created with
// PA_STREAM_DONT_MOVE, so a vanished source makes the capture fail instead of
// moving it elsewhere, and ask for ~20 ms fragments.
#include <memory>
#include <optional>
#include <string>

#include "Piattaforma/Audio/SistemaAudio.hpp"

namespace piattaforma {

class SistemaAudioPulse : public SistemaAudio {
 public:
  // `server`: a server address ("unix:/percorso"); none for the session's server.
  explicit SistemaAudioPulse(std::optional<std::string> server = std::nullopt, std::string nomeClient = "Velanto");
  ~SistemaAudioPulse() override;

  std::vector<Sorgente> sorgenti() override;
  std::optional<std::uint32_t> ingressoPredefinito() override;
  std::optional<Sorgente> sorgente(std::uint32_t id) override;
  std::uint64_t ascolta(fondamenta::Esecutore& e, std::function<void()> f) override;
  void smettiDiAscoltare(std::uint64_t id) override;
  std::unique_ptr<UnitaIngresso> apri(const Sorgente& s, RiceviCampioni ricevi, GuastoCattura guasto) override;

  struct Connessione;

 private:
  std::shared_ptr<Connessione> c_;
};

}  // namespace piattaforma
