#pragma once
// A recorder that yields given chunks as soon as it starts and hands back the
// recording (the chunks joined, unless one is given) when stopped. Starts and
// stops can take virtual time or fail; overlapping calls are noticed.
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Nucleo/Orchestratore/Registratore.hpp"

namespace nucleo::prova {

class RegistratoreProva : public Registratore {
 public:
  fondamenta::Compito<void> prepara(OpzioniRegistrazione opzioni) override;
  fondamenta::Compito<std::shared_ptr<FlussoAudio>> avvia() override;
  fondamenta::Compito<std::vector<float>> ferma() override;
  fondamenta::Compito<void> annulla() override;
  std::shared_ptr<FonteLivelli> livelli() const override { return livelli_; }

  std::vector<std::vector<float>> pezzi{std::vector<float>(1600, 0.1f)};
  std::optional<std::vector<float>> registrazione;
  fondamenta::Durata ritardoAvvio{};
  fondamenta::Durata ritardoFerma{};
  std::optional<std::string> erroreAvvio;
  std::optional<std::string> erroreFerma;

  std::optional<OpzioniRegistrazione> opzioni;
  std::vector<std::string> operazioni;  // "avvia", "ferma", "annulla", in call order
  bool sovrapposte = false;             // a call began while another was running
  bool registra = false;

 private:
  struct Livelli : FonteLivelli {
    std::vector<float> ultimi(int n) const override { return std::vector<float>(n > 0 ? n : 0, 0.f); }
  };
  void entra(const char* nome);
  void esci() { --inCorso_; }
  void chiudi();
  int inCorso_ = 0;
  std::optional<fondamenta::Uscita<std::vector<float>>> uscita_;
  std::shared_ptr<Livelli> livelli_ = std::make_shared<Livelli>();
};

}  // namespace nucleo::prova
