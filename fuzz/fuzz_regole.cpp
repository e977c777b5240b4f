// The rule engine on arbitrary bytes: every entry point must give a result,
// never crash, throw or run away, whatever the recogniser or the model wrote.
#include <string>
#include <vector>

#include "Cervello/Formattazione/Regole.hpp"
#include "fuzz/Ingresso.hpp"

using namespace cervello;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  if (n == 0) return 0;
  const IngressoFuzz in = IngressoFuzz::da(dati, n);
  std::vector<VoceGlossario> glossario;
  if (!in.secondo.empty()) {
    VoceGlossario v;
    v.termine = std::string(in.secondo.substr(0, 40));
    glossario.push_back(v);
  }
  (void)Regole::applica(in.primo, glossario, in.modo(), in.lingua());
  (void)Regole::preparaPerModello(in.primo, {{std::string(in.secondo), "firma"}}, in.lingua(), in.modo());
  (void)Regole::pulisciUscita(in.primo, in.secondo, glossario, in.opzione());
  (void)Regole::comandiInglesi(in.primo);
  return 0;
}
