// The state machine's gestures and tie-breaks, input by input with explicit times.
#include <gtest/gtest.h>

#include <vector>

#include "Nucleo/Tasto/ProcessoreTasto.hpp"

namespace nucleo {
namespace {

using cervello::ModoDettatura;
using I = IngressoTasto;
using A = AzioneTasto;
using E = ProcessoreTasto::Esito;

struct Passo {
  IngressoTasto ingresso;
  double tempo;
  E atteso;
};

struct Gesto {
  const char* nome;
  std::vector<Passo> passi;
};

E nulla() { return {}; }
E fa(A a, bool mangia = false) { return {a, mangia}; }

class Gesti : public ::testing::TestWithParam<Gesto> {};

TEST_P(Gesti, OgniPassoDaLEsitoAtteso) {
  ProcessoreTasto p;
  int n = 0;
  for (const auto& passo : GetParam().passi) {
    EXPECT_EQ(p.gestisci(passo.ingresso, passo.tempo), passo.atteso) << "passo " << n;
    ++n;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tabella, Gesti,
    ::testing::Values(
        Gesto{"tenuto", {{I::giu(), 10.0, fa(A::avvia())}, {I::su(), 11.0, fa(A::ferma())}}},
        // Exactly the tap threshold: a hold.
        Gesto{"sogliaToccoEsatta", {{I::giu(), 10.0, fa(A::avvia())}, {I::su(), 10.2, fa(A::ferma())}}},
        Gesto{"appenaSottoSoglia", {{I::giu(), 10.0, fa(A::avvia())}, {I::su(), 10.199, fa(A::scarta())}}},
        Gesto{"doppioTocco",
              {{I::giu(), 10.0, fa(A::avvia())},
               {I::su(), 10.1, fa(A::scarta())},
               {I::giu(), 10.4, fa(A::avvia())},
               {I::su(), 10.5, fa(A::maniLibere())},
               {I::giu(), 20.0, fa(A::ferma())},
               {I::su(), 20.1, nulla()}}},
        // A second press exactly 0.5 s after the tap's release is a fresh press.
        Gesto{"doppioToccoSogliaEsatta",
              {{I::giu(), 10.0, fa(A::avvia())},
               {I::su(), 10.1, fa(A::scarta())},
               {I::giu(), 10.6, fa(A::avvia())},
               {I::su(), 10.7, fa(A::scarta())}}},
        Gesto{"doppioToccoAppenaSotto",
              {{I::giu(), 10.0, fa(A::avvia())},
               {I::su(), 10.1, fa(A::scarta())},
               {I::giu(), 10.599, fa(A::avvia())},
               {I::su(), 10.65, fa(A::maniLibere())}}},
        // The second press held is an ordinary hold.
        Gesto{"secondoToccoTenuto",
              {{I::giu(), 10.0, fa(A::avvia())},
               {I::su(), 10.1, fa(A::scarta())},
               {I::giu(), 10.3, fa(A::avvia())},
               {I::su(), 10.5, fa(A::ferma())}}},
        // A tap after a hold is not a second press: the hold cleared the memory.
        Gesto{"toccoDopoTenuto",
              {{I::giu(), 10.0, fa(A::avvia())},
               {I::su(), 10.1, fa(A::scarta())},
               {I::giu(), 10.3, fa(A::avvia())},
               {I::su(), 10.6, fa(A::ferma())},
               {I::giu(), 10.7, fa(A::avvia())},
               {I::su(), 10.75, fa(A::scarta())}}},
        Gesto{"ripetizioneDelTasto",
              {{I::giu(), 10.0, fa(A::avvia())}, {I::giu(), 10.3, nulla()}, {I::su(), 11.0, fa(A::ferma())}}},
        Gesto{"suSenzaGiu", {{I::su(), 10.0, nulla()}}},
        Gesto{"spazioTenendo",
              {{I::giu(), 10.0, fa(A::avvia())},
               {I::spazio(), 10.3, fa(A::maniLibere(), true)},
               {I::spazio(), 10.4, E{std::nullopt, true}},
               {I::su(), 10.5, nulla()},
               {I::spazio(), 10.6, nulla()}}},
        Gesto{"escTenendo",
              {{I::giu(), 10.0, fa(A::avvia())},
               {I::esc(), 10.3, fa(A::annulla(), true)},
               {I::spazio(), 10.4, nulla()},
               {I::su(), 10.5, nulla()}}},
        Gesto{"escInManiLibere",
              {{I::giu(), 10.0, fa(A::avvia())},
               {I::spazio(), 10.1, fa(A::maniLibere(), true)},
               {I::su(), 10.2, nulla()},
               {I::esc(), 12.0, fa(A::annulla(), true)},
               {I::giu(), 13.0, fa(A::avvia())}}},
        Gesto{"escARiposo", {{I::esc(), 10.0, nulla()}}},
        Gesto{"altroTenendo",
              {{I::giu(), 10.0, fa(A::avvia())},
               {I::altro(), 10.3, fa(A::scarta())},
               {I::su(), 11.0, nulla()},
               {I::giu(), 11.2, fa(A::avvia())}}},
        Gesto{"altroInManiLibere",
              {{I::giu(), 10.0, fa(A::avvia())},
               {I::su(), 10.1, fa(A::scarta())},
               {I::giu(), 10.2, fa(A::avvia())},
               {I::su(), 10.3, fa(A::maniLibere())},
               {I::altro(), 11.0, nulla()},
               {I::giu(), 12.0, fa(A::ferma())},
               {I::altro(), 12.1, nulla()},
               {I::su(), 12.2, nulla()}}},
        Gesto{"modoSoloTenendo",
              {{I::modo(ModoDettatura::prompt), 9.0, nulla()},
               {I::giu(), 10.0, fa(A::avvia())},
               {I::modo(ModoDettatura::punteggiatura), 10.1, fa(A::modo(ModoDettatura::punteggiatura))},
               {I::su(), 11.0, fa(A::ferma())}}},
        Gesto{"reimpostaTenendo",
              {{I::giu(), 10.0, fa(A::avvia())}, {I::reimposta(), 10.5, nulla()}, {I::su(), 11.0, nulla()}}},
        // A reset forgets a pending tap: the next quick press is not a second press.
        Gesto{"reimpostaDimenticaIlTocco",
              {{I::giu(), 10.0, fa(A::avvia())},
               {I::su(), 10.1, fa(A::scarta())},
               {I::reimposta(), 10.2, nulla()},
               {I::giu(), 10.3, fa(A::avvia())},
               {I::su(), 10.35, fa(A::scarta())}}}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(ProcessoreTasto, SoglieDiverseSpostanoIConfini) {
  ProcessoreTasto p;
  p.soglie = {0.3, 0.8};
  EXPECT_EQ(p.gestisci(I::giu(), 0.0), fa(A::avvia()));
  EXPECT_EQ(p.gestisci(I::su(), 0.25), fa(A::scarta()));
  EXPECT_EQ(p.gestisci(I::giu(), 0.95), fa(A::avvia()));
  EXPECT_EQ(p.stato, ProcessoreTasto::Stato::tenuto(0.95, true));
  EXPECT_EQ(p.gestisci(I::su(), 1.25), fa(A::ferma()));
}

TEST(ProcessoreTasto, ManiLibereTieneLInizio) {
  ProcessoreTasto p;
  p.gestisci(I::giu(), 4.0);
  p.gestisci(I::spazio(), 4.5);
  EXPECT_TRUE(p.inManiLibere());
  EXPECT_EQ(p.stato, ProcessoreTasto::Stato::maniLibere(4.0));
  p.gestisci(I::su(), 5.0);
  p.gestisci(I::giu(), 6.0);
  EXPECT_FALSE(p.attivo());
}

}  // namespace
}  // namespace nucleo
