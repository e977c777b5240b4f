/*
 * Declares a watcher fed through dopoIncolla and stopped through ferma, the two overrides of
 * ProponiPrompt. The field comes from an injected opener that returns a task, so it can arrive
 * later than the paste that asked for it, and the time comes from an injected function. The
 * coroutines osserva and valuta receive the field and a counter value as arguments, because the
 * members of the same kind can change while a coroutine is suspended.
 */
#pragma once
// The prompt proposer: it keeps the texts recently pasted into one field, watches
// that field's selection, and when the selection is what was just dictated
// offers it for prompt writing. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Cervello/Prompt/PropostaPrompt.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Nucleo/Prompt/CampoSelezione.hpp"
#include "Nucleo/Prompt/ProponiPrompt.hpp"

namespace nucleo {

// Instances have to be owned by a shared_ptr: without an owner shared_from_this throws and
// weak_from_this gives an empty pointer.
class ProponiPromptSelezione : public ProponiPrompt, public std::enable_shared_from_this<ProponiPromptSelezione> {
 public:
  struct Regolazioni {
    fondamenta::Durata passo = std::chrono::milliseconds(300);
    fondamenta::Durata controllo = std::chrono::seconds(1);
    fondamenta::Durata durata = std::chrono::seconds(600);
    int lettureFallite = 10;
    std::size_t massimoSerie = 20;
    cervello::PropostaPrompt::Regolazioni proposta = cervello::PropostaPrompt::Regolazioni::predefinite();
  };
  enum class Fine { altroCampo, protetto, tempo, letture, cambiata };
  using Apri = std::function<fondamenta::Compito<std::shared_ptr<CampoSelezione>>(cervello::ContestoDettatura)>;

  ProponiPromptSelezione(Regolazioni regolazioni, Apri apri, std::function<fondamenta::Istante()> adesso);

  // Whether a paste's context allows proposals.
  static bool consentita(const cervello::ContestoDettatura& contesto);

  bool attiva() const { return attiva_; }
  void impostaAttiva(bool attiva);

  void ferma() override;
  void dopoIncolla(std::string testo, cervello::ContestoDettatura contesto) override;

  // Read by tests and the log.
  const std::vector<std::string>& serie() const { return serie_; }
  bool proposta() const { return proposta_; }
  const std::shared_ptr<CampoSelezione>& campo() const { return campo_; }

 private:
  class Segnali;
  void registra(std::string testo, std::shared_ptr<CampoSelezione> nuovo, const cervello::ContestoDettatura& contesto);
  void dimentica();
  void termina(Fine fine);
  // Both parameters are taken by value, so they live in the coroutine's frame and stay valid
  // across each suspension even if campo_ is replaced.
  fondamenta::Compito<void> osserva(std::shared_ptr<CampoSelezione> campo, std::uint64_t g);
  fondamenta::Compito<void> valuta(std::shared_ptr<CampoSelezione> campo, IntervalloSelezione r, std::uint64_t g);

  Regolazioni regolazioni_;
  bool attiva_ = true;
  Apri apri_;
  std::function<fondamenta::Istante()> adesso_;
  std::vector<std::string> serie_;
  std::shared_ptr<CampoSelezione> campo_;
  cervello::ContestoDettatura contesto_;
  // Empty means that no paste time is held, so no special instant has to stand for it.
  std::optional<fondamenta::Istante> ultimoIncolla_;
  bool proposta_ = false;
  fondamenta::Maniglia<void> aperture_;
  fondamenta::Maniglia<void> giro_;
  std::uint64_t generazione_ = 0;
};

std::string_view nome(ProponiPromptSelezione::Fine fine);

}  // namespace nucleo
