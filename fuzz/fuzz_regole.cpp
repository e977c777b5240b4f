// The rule engine on arbitrary bytes: every entry point must give a result,
// never crash, throw or run away, whatever the recogniser or the model wrote.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "Cervello/Formattazione/Regole.hpp"

using namespace cervello;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  if (n == 0) return 0;
  const std::uint8_t scelta = dati[0];
  const std::string_view resto(reinterpret_cast<const char*>(dati + 1), n - 1);
  const std::size_t zero = resto.find('\0');
  const std::string_view testo = resto.substr(0, zero);
  const std::string_view altro = zero == std::string_view::npos ? std::string_view() : resto.substr(zero + 1);

  const ModoDettatura modo = tuttiModiDettatura[scelta % 3];
  const LinguaDettatura lingua = (scelta & 4) ? LinguaDettatura::en : LinguaDettatura::it;
  std::vector<VoceGlossario> glossario;
  if (!altro.empty()) {
    VoceGlossario v;
    v.termine = std::string(altro.substr(0, 40));
    glossario.push_back(v);
  }

  (void)Regole::applica(testo, glossario, modo, lingua);
  (void)Regole::preparaPerModello(testo, {{std::string(altro), "firma"}}, lingua, modo);
  (void)Regole::pulisciUscita(testo, altro, glossario, (scelta & 8) != 0);
  (void)Regole::comandiInglesi(testo);
  return 0;
}
