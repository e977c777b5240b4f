#include "Nucleo/LLM/Fornitori.hpp"

#include "Nucleo/LLM/Rete.hpp"

namespace nucleo::Fornitori {

std::string indirizzo(const fondamenta::Chiave<std::string>& chiave, const fondamenta::Difetti* impostazioni) {
  return impostazioni ? impostazioni->valore(chiave) : chiave.predefinito;
}

fondamenta::Compito<std::string> chiedi(cervello::RichiestaHTTP richiesta, std::shared_ptr<piattaforma::Sessione> s,
                                        Lettore leggi, fondamenta::Durata limite) {
  auto r = Rete::richiesta(richiesta);
  r.limite = limite;
  auto invio = Rete::invia(std::move(r), std::move(s));
  auto corpo = co_await std::move(invio);
  co_return leggi(corpo);
}

}  // namespace nucleo::Fornitori
