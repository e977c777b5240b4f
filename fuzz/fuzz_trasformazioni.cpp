// The transforms file on arbitrary contents: a list or nothing, and a list that
// was read is written and read back the same.
#include <cstdint>
#include <string>

#include "Cervello/Prompt/Trasformazioni.hpp"

using namespace cervello;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  const auto elenco = Trasformazioni::decodifica(std::string(reinterpret_cast<const char*>(dati), n));
  if (elenco && Trasformazioni::decodifica(Trasformazioni::codifica(*elenco)) != elenco) __builtin_trap();
  return 0;
}
