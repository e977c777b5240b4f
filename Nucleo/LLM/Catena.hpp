#pragma once
// The formatting stage of an ordinary dictation: the step before a formatter,
// the paths that need no model, the race of the main formatter against the
// fallback under a deadline with every output verified, and the rules as the last
// resort. A value: copies share one table of recent use, so a warm-up is not
// repeated within 20 s of an engine's last use or warm-up.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Cervello/Formattazione/EsitoCatena.hpp"
#include "Cervello/Formattazione/Formattatore.hpp"
#include "Cervello/Glossario/CorrezioneFuzzy.hpp"
#include "Cervello/Glossario/VoceGlossario.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Nucleo/LLM/UltimoUso.hpp"
#include "Nucleo/Orchestratore/CatenaFormattazione.hpp"

namespace fondamenta {
class Difetti;
}

namespace nucleo {

class Catena : public CatenaFormattazione {
 public:
  static constexpr fondamenta::Durata tettoPredefinito = std::chrono::milliseconds(2500);
  static constexpr fondamenta::Durata attesaRiservaPredefinita = std::chrono::milliseconds(1200);
  static constexpr fondamenta::Durata intervalloRiscaldamento = std::chrono::seconds(20);

  // `indice`: the glossary correction built once for this chain (none: no correction).
  Catena(std::shared_ptr<cervello::Formattatore> formattatore, std::shared_ptr<cervello::Formattatore> riserva,
         std::vector<cervello::VoceGlossario> glossario, std::map<std::string, std::string> snippet,
         fondamenta::Durata tetto = tettoPredefinito, fondamenta::Durata attesaRiserva = attesaRiservaPredefinita,
         cervello::CorrezioneFuzzy::Correzione indice = {});

  // A chain from the stored keys alone: Gemini ("gemini-3.5-flash-lite") leads and
  // Groq backs it up, each only when its key is stored; default deadline and delay.
  // `impostazioni` gives the providers' addresses (the public servers without it).
  static Catena predefinita(std::vector<cervello::VoceGlossario> glossario,
                            std::map<std::string, std::string> snippet, bool interattivo,
                            const fondamenta::Difetti* impostazioni = nullptr);

  // The whole outcome of one run; never fails.
  fondamenta::Compito<cervello::EsitoCatena> esegui(std::string grezzo, cervello::ContestoDettatura contesto) const;

  // CatenaFormattazione: a copy whose deadline is lowered to the budget (at least 1 ms).
  fondamenta::Compito<cervello::EsitoFormattazione> formatta(std::string grezzo, cervello::ContestoDettatura contesto,
                                                             fondamenta::Durata budget) override;
  // Warms the engines not used or warmed in the last 20 s; returns when every
  // warm-up it started has finished.
  fondamenta::Compito<void> riscalda() override;

  std::shared_ptr<cervello::Formattatore> formattatore;
  std::shared_ptr<cervello::Formattatore> riserva;
  std::vector<cervello::VoceGlossario> glossario;
  std::map<std::string, std::string> snippet;
  fondamenta::Durata tetto;
  fondamenta::Durata attesaRiserva;
  cervello::CorrezioneFuzzy::Correzione indice;
  std::shared_ptr<UltimoUso> usi = std::make_shared<UltimoUso>();

 private:
  std::vector<std::shared_ptr<cervello::Formattatore>> motori() const;
};

}  // namespace nucleo
