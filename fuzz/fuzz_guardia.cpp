// The verdict on a formatter's output (clean-up, output guard, dictated-marks
// check) on arbitrary pairs of dictation and output.
#include <string>

#include "Cervello/Formattazione/PassiCatena.hpp"
#include "fuzz/Ingresso.hpp"

using namespace cervello;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  if (n == 0) return 0;
  const IngressoFuzz in = IngressoFuzz::da(dati, n);
  ContestoDettatura contesto;
  contesto.modo = in.modo();
  contesto.lingua = in.lingua();
  if (in.opzione()) contesto.testoPrima = std::string(in.secondo.substr(0, 30));
  VoceGlossario voce;
  voce.termine = "Supabase";
  voce.varianti = {"supa base"};
  const PassiCatena passi({voce}, {});
  const SegniDettati segni = passi.segniDettati(in.primo, contesto);
  (void)passi.verdetto(in.secondo, in.primo, contesto, segni);
  (void)passi.prepara(in.primo, contesto.lingua, contesto.modo);
  return 0;
}
