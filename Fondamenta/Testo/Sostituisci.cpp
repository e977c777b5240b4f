#include "Fondamenta/Testo/Sostituisci.hpp"

namespace fondamenta::testo {

void sostituisciTutti(std::string& testo, std::string_view da, std::string_view a) {
  for (std::size_t i = 0; (i = testo.find(da, i)) != std::string::npos; i += a.size()) testo.replace(i, da.size(), a);
}

}  // namespace fondamenta::testo
