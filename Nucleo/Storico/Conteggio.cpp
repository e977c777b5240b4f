#include "Nucleo/Storico/Conteggio.hpp"

#include "Cervello/Glossario/Testo.hpp"

namespace nucleo {

std::int64_t Conteggio::contaParole(std::string_view testo) {
  return static_cast<std::int64_t>(cervello::Testo::tokens(testo).size());
}

}  // namespace nucleo
