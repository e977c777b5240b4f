// The speech service's reader of request heads on arbitrary bytes: it gives a
// head or nothing, never reads past what it was given, and a head it accepts,
// written out again, reads back the same.
#include <cstdint>
#include <string>
#include <string_view>

#include "Servizi/Voce/Portineria.hpp"

using namespace servizi::voce;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  const std::string_view testo(reinterpret_cast<const char*>(dati), n);
  auto t = leggiTestata(testo);
  if (!t) return 0;
  if (t->metodo.empty() || t->destinazione.empty() || t->destinazione.front() != '/') __builtin_trap();
  std::string di_nuovo = t->metodo + " " + t->destinazione + " HTTP/1.1\r\n";
  for (const auto& [nome, valore] : t->campi) {
    for (char c : nome)
      if (c >= 'A' && c <= 'Z') __builtin_trap();  // names come back in lower case
    di_nuovo += nome + ": " + valore + "\r\n";
  }
  di_nuovo += "\r\n";
  auto u = leggiTestata(di_nuovo);
  if (!u || u->metodo != t->metodo || u->destinazione != t->destinazione || u->campi != t->campi) __builtin_trap();
  (void)tokenUguali(t->campo("x-velanto").value_or(""), "gettone-di-prova-0123456789");
  return 0;
}
