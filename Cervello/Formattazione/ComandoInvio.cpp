/*
 * Recognises a dictation that ends with a send phrase and returns the text before it plus a flag.
 * riconosci repairs invalid UTF-8, trims, drops final marks and compares the lower-cased result
 * with each phrase of frasi in turn. The text it returns is cut from the original-case view, never
 * from the lower-cased copy.
 */
#include "Cervello/Formattazione/ComandoInvio.hpp"

#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Fondamenta/Testo/Utf8.hpp"

namespace cervello::ComandoInvio {

namespace ft = fondamenta::testo;

namespace {

// Marks dropped from the end before looking for the phrase.
bool segnoFinale(std::string_view c) {
  static const std::vector<std::string_view> segni{".", ",", ";", ":", "!", "?", "\u2026"};
  for (std::string_view s : segni)
    if (c == s) return true;
  return ft::eSpazio(c);
}

std::string_view senzaSegniFinali(std::string_view s) {
  const std::vector<std::string_view> car = ft::caratteri(s);
  std::size_t fine = s.size();
  // Walks back character by character, so a three-byte "…" is removed whole; text made only of
  // marks becomes empty.
  for (auto it = car.rbegin(); it != car.rend() && segnoFinale(*it); ++it) fine -= it->size();
  return s.substr(0, fine);
}

// What stands before the phrase, without the separators that only joined it.
std::string_view resto(std::string_view testa) {
  std::string_view r = ft::rifila(testa);
  while (!r.empty() && (r.back() == ',' || r.back() == ';' || r.back() == ':')) r.remove_suffix(1);
  return ft::rifila(r);
}

}  // namespace

const std::vector<std::string>& frasi() {
  static const std::vector<std::string> f{"premi invio", "premi enter", "manda invio", "invia",
                                          "press enter", "hit enter",   "press return"};
  return f;
}

std::pair<std::string, bool> riconosci(std::string_view testo) {
  const std::string riparato = ft::eUtf8Valido(testo) ? std::string() : ft::riparaUtf8(testo);
  const std::string_view t = ft::rifila(riparato.empty() ? testo : std::string_view(riparato));
  const std::string_view s = senzaSegniFinali(t);
  const std::string basso = ft::minuscolo(s);
  const std::size_t caratteri = ft::contaCaratteri(s);
  for (const std::string& frase : frasi()) {
    // The length check also keeps the subtraction below from wrapping around.
    if (!ft::finisceCon(basso, frase) || caratteri < frase.size()) continue;
    // The phrases are ASCII: their length in bytes is their length in characters.
    const std::string_view testa = ft::prefissoCaratteri(s, caratteri - frase.size());
    if (!testa.empty() && ft::eLettera(ft::suffissoCaratteri(testa, 1))) continue;  // the end of a longer word
    if (frase == "invia" && !basso.ends_with(", invia") && !basso.ends_with(". invia")) continue;
    const std::string_view r = resto(testa);
    // Nothing but the phrase: the dictation is returned as text, final marks included.
    if (r.empty()) return {std::string(t), false};
    return {std::string(r), true};
  }
  return {std::string(t), false};
}

}  // namespace cervello::ComandoInvio
