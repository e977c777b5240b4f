// A dictation whose speech service does not answer, through the engine the
// application builds (the helper under its cap, the system recogniser as fallback,
// both behind the silence filter): the dictation waits for the fallback however
// long it takes, and is written and kept when it answers; only Esc ends the wait.
// The log names what the dictation waits for.
#include "Banco.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Motori/MotoreConRiserva.hpp"
#include "Nucleo/Motori/MotoreFiltrato.hpp"

namespace nucleo::prova {
namespace {

struct CasoAttesa {
  const char* nome;
  std::function<void(MotoreProva& principale)> prepara;
  // How long after the release the fallback is awaited.
  Durata inizioAttesa;
};
void PrintTo(const CasoAttesa& c, std::ostream* o) { *o << c.nome; }

// A clip of `secondi` of 16 kHz audio, voiced but for its first and last half
// second, that the silence filter lets through.
std::vector<float> voce(int secondi) {
  std::vector<float> c(static_cast<std::size_t>(secondi) * 16000, 0.0f);
  for (std::size_t i = 8000; i + 8000 < c.size(); ++i) c[i] = i % 2 ? 0.2f : -0.2f;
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

const std::vector<CasoAttesa> kCasi{
    {"servizio lento", [](MotoreProva& m) { m.ritardo = std::chrono::hours(1); }, MotoreConRiserva::tettoPredefinito},
    {"servizio in errore", [](MotoreProva& m) { m.errore = "Il servizio voce non risponde"; }, Durata::zero()},
    {"servizio non pronto", [](MotoreProva& m) { m.apriFallisce = true; }, Durata::zero()}};

// A long dictation on a busy machine: the fallback takes longer than the clip
// itself, and its text is pasted and kept with the audio, whatever kept the
// service from answering.
TEST_P(AttesaTrascrizione, ASlowFallbackStillWritesAndKeepsTheDictation) {
  const auto& caso = GetParam();
  registratore->pezzi = {voce(50)};
  riserva->testo = "dal sistema";
  riserva->ritardo = 70s;
  caso.prepara(*motore);
  creaComeLApp();
  orc->impostazioni.teniAudio = true;
  detta(50s);
  amb.avanza(caso.inizioAttesa + 69s);
  EXPECT_TRUE(fase(elabora())) << caso.nome;
  // The fallback's usual time for this clip (6 s and the clip's 50) has passed: the log says what is awaited.
  EXPECT_TRUE(memoria->contiene("la riserva prova al posto di prova non ha risposto entro 56000 ms, si aspetta ancora"))
      << caso.nome;
  amb.avanza(2s);
  EXPECT_FALSE(fase(elabora())) << caso.nome;
  ASSERT_EQ(inseritore->incollati.size(), 1u) << caso.nome;
  ASSERT_EQ(storico->voci.size(), 1u) << caso.nome;
  EXPECT_EQ(storico->voci[0].grezzo, "dal sistema") << caso.nome;
  ASSERT_TRUE(storico->audio[0]) << caso.nome;
  EXPECT_EQ(storico->audio[0]->size(), 50u * 16000) << caso.nome;
}

// A fallback that never answers keeps the dictation waiting, never failed for
// time: Esc ends the wait, and nothing is pasted.
TEST_P(AttesaTrascrizione, OnlyEscEndsTheWaitForAFallbackThatNeverAnswers) {
  const auto& caso = GetParam();
  registratore->pezzi = {voce(2)};
  riserva->ritardo = std::chrono::hours(10);
  caso.prepara(*motore);
  creaComeLApp();
  detta();
  amb.avanza(std::chrono::minutes(30));
  EXPECT_TRUE(fase(elabora())) << caso.nome;
  EXPECT_NE(pillola->attuale(), SP(SP::Errore{"Trascrizione non riuscita"})) << caso.nome;
  premi(E::annulla());
  amb.eseguiFinoAQuiete();
  EXPECT_FALSE(fase(elabora())) << caso.nome;
  amb.avanza(std::chrono::hours(10));
  EXPECT_TRUE(inseritore->incollati.empty()) << caso.nome;
}

INSTANTIATE_TEST_SUITE_P(Motori, AttesaTrascrizione, ::testing::ValuesIn(kCasi), [](const auto& info) {
  std::string n;
  for (char c : std::string(info.param.nome)) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return n;
});

TEST_F(AttesaTrascrizione, TheLogSaysWhenTheHelperRanPastItsCap) {
  registratore->pezzi = {voce(2)};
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
  EXPECT_FALSE(memoria->contiene("si aspetta ancora"));
}

}  // namespace
}  // namespace nucleo::prova
