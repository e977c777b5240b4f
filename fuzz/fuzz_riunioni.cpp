// The meeting files on arbitrary contents: a meeting's record, the folders list,
// a voice print and the personal templates give a value or the system's error;
// a record and a folders list that were read are written and read back the same.
#include <cstdint>
#include <string>
#include <string_view>

#include "Cervello/Riunioni/CartelleRiunioni.hpp"
#include "Cervello/Riunioni/ImprontaVoce.hpp"
#include "Cervello/Riunioni/ModelloPersonale.hpp"
#include "Cervello/Riunioni/Riunione.hpp"
#include "Fondamenta/Errore.hpp"

using namespace cervello;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  const std::string_view testo(reinterpret_cast<const char*>(dati), n);
  try {
    const auto r = Riunione::daJSON(testo);
    if (Riunione::daJSON(r.datiJSON()) != r) __builtin_trap();
  } catch (const fondamenta::Errore&) {
  }
  try {
    const auto c = CartelleRiunioni::decodificaElenco(testo);
    if (CartelleRiunioni::decodificaElenco(CartelleRiunioni::codificaElenco(c)) != c) __builtin_trap();
  } catch (const fondamenta::Errore&) {
  }
  try {
    (void)ImprontaVoce::decodifica(testo);
  } catch (const fondamenta::Errore&) {
  }
  try {
    (void)ModelloPersonale::decodificaElenco(std::string(testo));
  } catch (const fondamenta::Errore&) {
  }
  return 0;
}
