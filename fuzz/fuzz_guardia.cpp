// The verdict on a formatter's output (clean-up, output guard, dictated-marks
// check) on arbitrary pairs of dictation and output.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Cervello/Formattazione/PassiCatena.hpp"

using namespace cervello;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  if (n == 0) return 0;
  const std::uint8_t scelta = dati[0];
  const std::string_view resto(reinterpret_cast<const char*>(dati + 1), n - 1);
  const std::size_t zero = resto.find('\0');
  const std::string_view preparato = resto.substr(0, zero);
  const std::string_view uscita = zero == std::string_view::npos ? std::string_view() : resto.substr(zero + 1);

  ContestoDettatura contesto;
  contesto.modo = tuttiModiDettatura[scelta % 3];
  contesto.lingua = (scelta & 4) ? LinguaDettatura::en : LinguaDettatura::it;
  if (scelta & 8) contesto.testoPrima = std::string(uscita.substr(0, 30));
  VoceGlossario voce;
  voce.termine = "Supabase";
  voce.varianti = {"supa base"};
  const PassiCatena passi({voce}, {});
  const SegniDettati segni = passi.segniDettati(preparato, contesto);
  (void)passi.verdetto(uscita, preparato, contesto, segni);
  (void)passi.prepara(preparato, contesto.lingua, contesto.modo);
  return 0;
}
