#pragma once
// An English phrase spoken by espeak-ng, made at test time through the real
// child-process code, as the samples the engines take.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Nucleo/Motori/PCM16.hpp"
#include "Piattaforma/Processi/ProcessoFiglio.hpp"
#include "sostituti/Servizi/AiutiVoce.hpp"

namespace prova_voce_vera {

inline const std::string kFrase = "Please send the quarterly report to the whole team before Friday.";

// Runs a program to its end through the real child-process code.
inline int esegui(std::filesystem::path programma, std::vector<std::string> argomenti) {
  piattaforma::LancioProcesso l;
  l.eseguibile = std::move(programma);
  l.argomenti = std::move(argomenti);
  l.ambiente = {{"PATH", "/usr/bin:/bin"}};
  auto p = piattaforma::ProcessoFiglio::lancia(std::move(l));
  EXPECT_TRUE(p->finito.try_acquire_for(std::chrono::seconds(60)));
  return p->uscita().value_or(-1);
}

// `frase` in `cartella` (a.wav as spoken, b.wav at 16 kHz mono), as samples;
// in another espeak-ng voice when `voce` names one.
inline std::vector<float> voceInglese(const std::filesystem::path& cartella, const std::string& frase = kFrase,
                                      const std::string& voce = "en-us") {
  EXPECT_EQ(esegui("/usr/bin/espeak-ng", {"-v", voce, "-s", "150", "-w", (cartella / "a.wav").string(), frase}), 0);
  EXPECT_EQ(esegui("/usr/bin/sox", {"-D", (cartella / "a.wav").string(), "-r", "16000", "-c", "1", "-b", "16", "-e",
                                    "signed-integer", (cartella / "b.wav").string()}),
            0);
  return nucleo::pcm16InCampioni(prova::voce::pcmDaWav(cartella / "b.wav"));
}

}  // namespace prova_voce_vera
