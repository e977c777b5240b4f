#pragma once
// The system recogniser as the application uses it: one MotoreApple per dictation
// language. Calls with a dictation context go to the engine of its language, calls
// without one to the Italian engine. Copies share the same engines.
#include <map>
#include <memory>

#include "Cervello/Formattazione/LinguaDettatura.hpp"
#include "Nucleo/Motori/MotoreApple.hpp"

namespace nucleo {

class ApplePerLingua : public MotoreTrascrizione {
 public:
  explicit ApplePerLingua(MotoreApple::Variante variante, std::shared_ptr<piattaforma::Riconoscitore> riconoscitore =
                                                              piattaforma::riconoscitoreDiSistema());

  const std::map<cervello::LinguaDettatura, std::shared_ptr<MotoreApple>>& motori() const { return motori_; }

  std::string nome() const override { return nome_; }
  // Checks and warms the Italian engine only.
  fondamenta::Compito<void> prepara() override;
  // The Italian engine.
  fondamenta::Compito<Trascrizione> trascrivi(std::vector<float> campioni,
                                              std::vector<cervello::VoceGlossario> glossario) override;
  fondamenta::Compito<Trascrizione> trascriviConPrompt(std::vector<float> campioni,
                                                       std::vector<cervello::VoceGlossario> glossario,
                                                       std::optional<cervello::ContestoDettatura> contesto) override;
  // A whole-buffer session over the engine of the context's language.
  fondamenta::Compito<std::shared_ptr<SessioneTrascrizione>> apriSessione(
      std::vector<cervello::VoceGlossario> glossario, std::optional<cervello::ContestoDettatura> contesto) override;

 private:
  std::shared_ptr<MotoreApple> motoreDi(const std::optional<cervello::ContestoDettatura>& contesto) const;

  std::string nome_;
  std::map<cervello::LinguaDettatura, std::shared_ptr<MotoreApple>> motori_;
};

}  // namespace nucleo
