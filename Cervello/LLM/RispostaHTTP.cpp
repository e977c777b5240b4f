/*
 * Sorts replies by status: verifica hands a successful body back whole and turns anything else
 * into an exception whose text comes from estratto.
 */
#include "Cervello/LLM/RispostaHTTP.hpp"

#include <unicode/utf8.h>

#include "Cervello/Formattazione/ErroreFormattatore.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Fondamenta/Testo/Utf8.hpp"

namespace cervello::RispostaHTTP {

std::string estratto(std::string_view corpo, std::size_t limite) {
  // The cut counts bytes and may split a character, so the repair has to follow it.
  std::string testo = fondamenta::testo::riparaUtf8(corpo.substr(0, std::min(limite, corpo.size())));
  auto p = reinterpret_cast<const uint8_t*>(testo.data());
  int32_t n = static_cast<int32_t>(testo.size());
  std::string r;
  bool primo = true;
  int32_t inizioRiga = 0, i = 0;
  // Appends the line from inizioRiga up to but not including `fine`. "a", an empty line and " b"
  // give "a b"; with a line of one blank in the middle, its separator stays and two spaces appear.
  auto chiudi = [&](int32_t fine) {
    if (fine > inizioRiga) {  // empty lines go before trimming; a line of blanks stays
      if (!primo) r += ' ';
      r += fondamenta::testo::rifila(std::string_view(testo).substr(inizioRiga, fine - inizioRiga),
                                     fondamenta::testo::Insieme::spazi);
      primo = false;
    }
  };
  while (i < n) {
    int32_t prima = i;
    UChar32 c;
    U8_NEXT(p, i, n, c);
    if (c >= 0 && fondamenta::testo::eACapo(static_cast<char32_t>(c))) {
      chiudi(prima);
      if (c == 0x0D && i < n && testo[i] == '\n') ++i;
      inizioRiga = i;
    }
  }
  // The last line has no break after it to close it.
  chiudi(n);
  return r;
}

std::string verifica(int stato, const std::optional<std::string>& riprovaFra, std::string corpo) {
  if (stato >= 200 && stato <= 299) return corpo;
  if (stato == 429) {
    // QuotePrompt.cpp looks for this exact prefix and the " s: " after the figure, so a change of
    // wording here must be made there too.
    std::string m = "HTTP 429";
    if (riprovaFra) m += ", riprova fra " + *riprovaFra + " s";
    m += ": " + estratto(corpo, kEstratto429);
    throw ErroreFormattatore::limite(std::move(m));
  }
  throw ErroreFormattatore::http(stato, estratto(corpo, kEstratto));
}

}  // namespace cervello::RispostaHTTP
