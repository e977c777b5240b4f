/*
 * Finds tagged blocks such as "<nome>…</nome>" and keeps costly pattern searches short. trova uses
 * plain byte scans to discard candidates and runs the pattern only on a window ending at a
 * matching closing tag. The other functions cut the text at its last ">" before using a pattern,
 * or measure runs of whitespace.
 */
#include "Cervello/Formattazione/Blocchi.hpp"

#include <algorithm>

#include "Cervello/Formattazione/Scalari.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"

namespace cervello::blocchi {

namespace ft = fondamenta::testo;

namespace {
char basso(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Only the text is folded, so nome must be given in lower case.
bool nomeA(std::string_view testo, std::size_t i, std::string_view nome) {
  if (i + nome.size() > testo.size()) return false;
  for (std::size_t k = 0; k < nome.size(); ++k)
    if (basso(testo[i + k]) != nome[k]) return false;
  return true;
}

// Whether "\b" after the name surely fails: an ASCII letter, digit or "_" follows.
// Anything else is left to the pattern.
bool senzaConfineDopo(std::string_view testo, std::size_t i) {
  if (i >= testo.size()) return false;
  const char c = testo[i];
  // Setting bit 0x20 folds ASCII capitals: 'Q' becomes 'q'. Bytes of non-ASCII characters fail all
  // three tests.
  return c == '_' || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}
}  // namespace

std::vector<Blocco> trova(std::string_view testo, const std::vector<std::string_view>& nomi, const ft::Schema& ancorato,
                          std::size_t gruppoNome, std::size_t gruppoCorpo) {
  std::vector<Blocco> blocchi;
  // Closing tags "</nome>" of each name, in order.
  std::vector<std::vector<std::size_t>> chiusure(nomi.size());
  // Collected in ascending order, which the binary search below needs.
  for (std::size_t i = testo.find("</"); i != std::string_view::npos; i = testo.find("</", i + 1))
    for (std::size_t n = 0; n < nomi.size(); ++n)
      if (nomeA(testo, i + 2, nomi[n]) && i + 2 + nomi[n].size() < testo.size() && testo[i + 2 + nomi[n].size()] == '>')
        chiusure[n].push_back(i);

  std::size_t maggiore = 0;  // the next ">" after the current candidate's name
  bool maggioreNoto = false;
  for (std::size_t p = testo.find('<'); p != std::string_view::npos; p = testo.find('<', p + 1)) {
    for (std::size_t n = 0; n < nomi.size(); ++n) {
      if (chiusure[n].empty() || !nomeA(testo, p + 1, nomi[n])) continue;
      const std::size_t dopoNome = p + 1 + nomi[n].size();
      if (senzaConfineDopo(testo, dopoNome)) continue;
      // Candidates move forward, so the ">" already found is reused until one starts beyond it.
      if (!maggioreNoto || maggiore < dopoNome) {
        maggiore = testo.find('>', dopoNome);
        maggioreNoto = true;
      }
      // With no ">" left, no later tag can be complete either.
      if (maggiore == std::string_view::npos) return blocchi;
      auto c = std::upper_bound(chiusure[n].begin(), chiusure[n].end(), maggiore);
      if (c == chiusure[n].end()) continue;
      // The 3 counts "</" and ">". In "<b>x</b>" the closing tag is at 4, so the window ends at 4
      // + 3 + 1 = 8.
      const std::size_t fineFinestra = *c + 3 + nomi[n].size();
      auto m = ancorato.cerca(testo.substr(p, fineFinestra - p));
      if (!m || m->intervallo().inizio != 0) continue;
      auto gruppo = [&](std::size_t g) {
        // Group offsets are relative to the window, hence the added p. Group 0 means "not wanted"
        // and gives an empty view; the others point into testo, which must outlive the result.
        auto iv = m->gruppo(g);
        return g && iv ? testo.substr(p + iv->inizio, iv->lunghezza()) : std::string_view{};
      };
      blocchi.push_back({p, p + m->intervallo().fine, gruppo(gruppoNome), gruppo(gruppoCorpo)});
      // The loop searches from p + 1, that is from the block's end, so blocks never overlap.
      p = blocchi.back().fine - 1;
      break;
    }
  }
  return blocchi;
}

std::string sostituisciFinoAllUltimoMaggiore(std::string_view testo, const ft::Schema& schema,
                                             std::string_view sostituto) {
  const auto ultimo = testo.rfind('>');
  if (ultimo == std::string_view::npos) return std::string(testo);
  // The pattern does not see what follows the last ">"; that tail is appended unchanged.
  std::string uscita = schema.sostituisci(testo.substr(0, ultimo + 1), sostituto);
  uscita.append(testo.substr(ultimo + 1));
  return uscita;
}

bool trovaFinoAllUltimoMaggiore(std::string_view testo, const ft::Schema& schema) {
  const auto ultimo = testo.rfind('>');
  return ultimo != std::string_view::npos && schema.trova(testo.substr(0, ultimo + 1));
}

std::size_t inizioSpazi(std::string_view testo, std::size_t fine, std::size_t limite) {
  std::size_t i = fine;
  while (i > limite) {
    std::size_t j = i;
    // A scalar that begins before limite is not taken, even if it is a space. In "ab  c", fine 4
    // and limite 0 give 2.
    if (!ft::eSpazio(scalari::precedente(testo, j)) || j < limite) break;
    i = j;
  }
  return i;
}

// The forward counterpart: in "ab  c" it goes from 2 to 4, and without whitespace it returns
// inizio itself.
std::size_t fineSpazi(std::string_view testo, std::size_t inizio) {
  std::size_t i = inizio;
  while (i < testo.size()) {
    std::size_t j = i;
    if (!ft::eSpazio(scalari::prossimo(testo, j))) break;
    i = j;
  }
  return i;
}

}  // namespace cervello::blocchi
