// The readers of the product API server's replies on arbitrary bodies: the
// envelope, the token exchanges and the error body give a value or the system's
// error, and the error body never fails.
#include <cstdint>
#include <string_view>

#include "Fondamenta/Errore.hpp"
#include "Nucleo/Account/RisposteAccount.hpp"

using namespace nucleo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  const std::string_view corpo(reinterpret_cast<const char*>(dati), n);
  try {
    (void)RisposteAccount::dati(corpo);
  } catch (const fondamenta::Errore&) {
  }
  for (bool conRefresh : {false, true}) {
    try {
      auto t = RisposteAccount::token(corpo, conRefresh);
      if (conRefresh != t.refresh.has_value()) __builtin_trap();
    } catch (const fondamenta::Errore&) {
    }
  }
  (void)RisposteAccount::errore(corpo);
  return 0;
}
