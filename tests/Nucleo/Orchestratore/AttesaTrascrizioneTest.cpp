// A dictation whose speech engines do not answer: the engine the application builds
// (the helper under its cap, the system recogniser as fallback, both behind the
// silence filter) ends the wait within its caps, the dictation shows its failure
// and the log names what it waited for.
#include "Banco.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Motori/MotoreConRiserva.hpp"
#include "Nucleo/Motori/MotoreFiltrato.hpp"

namespace nucleo::prova {
namespace {

struct CasoAttesa {
  const char* nome;
  std::function<void(MotoreProva& principale)> prepara;
  // How long the wait may last from the release: the caps the fallback engine has.
  Durata tetto;
};

// The fallback's cap for the clip below: its fixed part and the clip's two seconds.
const Durata kTettoRiserva = MotoreConRiserva::tettoRiservaPredefinito + std::chrono::seconds(2);

// Two seconds of 16 kHz audio, voiced in the middle one, that the silence filter lets through.
std::vector<float> voce() {
  std::vector<float> c(32000, 0.0f);
  for (std::size_t i = 8000; i < 24000; ++i) c[i] = i % 2 ? 0.2f : -0.2f;
  return c;
}

struct AttesaTrascrizione : Banco, ::testing::WithParamInterface<CasoAttesa> {
  std::shared_ptr<MotoreProva> riserva = std::make_shared<MotoreProva>();
  std::shared_ptr<fondamenta::MemoriaRegistro> memoria = std::make_shared<fondamenta::MemoriaRegistro>();
  std::shared_ptr<fondamenta::DestinazioneRegistro> vecchia = fondamenta::installaDestinazioneRegistro(memoria);
  ~AttesaTrascrizione() override { fondamenta::installaDestinazioneRegistro(vecchia); }

  void creaComeLApp() {
    auto conRiserva = std::make_shared<MotoreConRiserva>(motore, riserva, MotoreConRiserva::tettoPredefinito);
    orc =
        std::make_shared<Orchestratore>(tasto, registratore, std::make_shared<MotoreFiltrato>(conRiserva, true), catena,
                                        contesto, inseritore, pillola, storico, Orchestratore::Glossario{}, reg);
    orc->riconoscitori = riconoscitoriDiProva();
    orc->avvia();
    amb.eseguiFinoAQuiete();
  }
};

TEST_P(AttesaTrascrizione, AnEngineThatNeverAnswersEndsTheDictationWithinTheCaps) {
  const auto& caso = GetParam();
  registratore->pezzi = {voce()};
  riserva->ritardo = std::chrono::hours(1);
  caso.prepara(*motore);
  creaComeLApp();
  detta();
  amb.avanza(caso.tetto - 1ms);
  EXPECT_TRUE(fase(elabora())) << caso.nome;
  amb.avanza(2ms);
  EXPECT_FALSE(fase(elabora())) << caso.nome << ": la dettatura aspetta ancora oltre i tetti";
  EXPECT_EQ(pillola->attuale(), SP(SP::Errore{"Trascrizione non riuscita"})) << caso.nome;
  EXPECT_TRUE(inseritore->incollati.empty()) << caso.nome;
  EXPECT_TRUE(memoria->contiene("la riserva prova al posto di prova non ha risposto entro 8000 ms")) << caso.nome;
}

INSTANTIATE_TEST_SUITE_P(
    Motori, AttesaTrascrizione,
    ::testing::Values(CasoAttesa{"servizio lento", [](MotoreProva& m) { m.ritardo = std::chrono::hours(1); },
                                 MotoreConRiserva::tettoPredefinito + kTettoRiserva},
                      CasoAttesa{"servizio in errore",
                                 [](MotoreProva& m) { m.errore = "Il servizio voce non risponde"; },
                                 kTettoRiserva},
                      CasoAttesa{"servizio non pronto", [](MotoreProva& m) { m.apriFallisce = true; },
                                 kTettoRiserva}),
    [](const auto& info) {
      std::string n;
      for (char c : std::string(info.param.nome)) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return n;
    });

TEST_F(AttesaTrascrizione, TheLogSaysWhenTheHelperRanPastItsCap) {
  registratore->pezzi = {voce()};
  motore->ritardo = std::chrono::hours(1);
  riserva->testo = "dal sistema";
  riserva->ritardo = 2s;
  creaComeLApp();
  detta();
  amb.avanza(4s);
  ASSERT_EQ(inseritore->incollati.size(), 1u);
  ASSERT_TRUE(orc->ultima());
  EXPECT_EQ(orc->ultima()->grezzo, "dal sistema");
  EXPECT_TRUE(memoria->contiene("prova non ha risposto entro 1500 ms, si aspetta la riserva prova"));
}

}  // namespace
}  // namespace nucleo::prova
