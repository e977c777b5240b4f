/*
 * Decides whether a word is known by lowering it, looking in a process-wide cache and, on a miss,
 * asking the replacement checker or else the system one. esiste and esisteComeNome share that
 * cache, while controlla goes straight to the system checker. usa and usaSistema change the
 * checker first, then raise the generation and clear the cache, and that order keeps old answers
 * out.
 */
#include "Cervello/Glossario/Lessico.hpp"

#include <mutex>
#include <unordered_map>

#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"

namespace cervello::Lessico {

namespace ft = fondamenta::testo;

namespace {

// Three locks, never nested: the replacement checker, the cache with its
// generation, and the calls into the system checker.
struct Stato {
  std::mutex verificaM;
  std::optional<Verifica> verifica;

  std::mutex cacheM;
  std::unordered_map<std::string, bool> cache;
  std::uint64_t generazione = 0;

  std::mutex sistemaM;
  Verifica sistema;
};

Stato& stato() {
  static Stato* s = new Stato();  // lives for the process; never destroyed under a late caller
  return *s;
}

// An apostrophe or a digit is enough to give none, so "l'arte" is refused before a checker is
// asked.
std::optional<std::string> minuscolaDiLettere(std::string_view parola) {
  std::string m = ft::minuscolo(parola);
  std::size_t n = 0;
  for (std::string_view c : ft::Caratteri(m)) {
    if (!ft::eLettera(c)) return std::nullopt;
    ++n;
  }
  if (n < 2) return std::nullopt;
  return m;
}

bool chiedi(const std::string& chiave, const std::string& parola) {
  Stato& s = stato();
  std::uint64_t generazione;
  {
    std::lock_guard l(s.cacheM);
    if (auto it = s.cache.find(chiave); it != s.cache.end()) return it->second;
    // Must be read before the checker is copied: if a change comes in between or during the call,
    // the numbers differ and the answer is returned but not stored.
    generazione = s.generazione;
  }
  std::optional<Verifica> verifica;
  {
    std::lock_guard l(s.verificaM);
    // Copied so that the checker runs with no lock of this function held and survives a concurrent
    // usa.
    verifica = s.verifica;
  }
  const bool risposta = verifica ? (*verifica)(parola) : controlla(parola);
  {
    std::lock_guard l(s.cacheM);
    if (s.generazione == generazione) s.cache[chiave] = risposta;
  }
  return risposta;
}

}  // namespace

bool controlla(const std::string& parola) {
  Stato& s = stato();
  std::lock_guard l(s.sistemaM);
  return s.sistema && s.sistema(parola);
}

bool esiste(std::string_view parola) {
  auto m = minuscolaDiLettere(parola);
  if (!m) return false;
  return chiedi(*m, *m);
}

bool esisteComeNome(std::string_view parola) {
  auto m = minuscolaDiLettere(parola);
  if (!m) return false;
  // Keys from esiste hold letters only, so the prefix keeps the two kinds of answer for one word
  // apart.
  return chiedi("\x1Fnome " + *m, ft::primaMaiuscola(*m));
}

void usa(std::optional<Verifica> verifica) {
  Stato& s = stato();
  {
    std::lock_guard l(s.verificaM);
    s.verifica = std::move(verifica);
  }
  std::lock_guard l(s.cacheM);
  ++s.generazione;
  s.cache.clear();
}

bool pronto() {
  Stato& s = stato();
  {
    std::lock_guard l(s.verificaM);
    if (!s.verifica) return true;
  }
  return esiste("dettatura");
}

void usaSistema(Verifica sistema) {
  Stato& s = stato();
  {
    std::lock_guard l(s.sistemaM);
    s.sistema = std::move(sistema);
  }
  // Answers given before the checker existed were all "unknown".
  std::lock_guard l(s.cacheM);
  ++s.generazione;
  s.cache.clear();
}

}  // namespace cervello::Lessico
