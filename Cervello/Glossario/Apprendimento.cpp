/*
 * Cuts texts into words and sentence marks, then finds where one list of pieces sits inside
 * another at the lowest edit cost. pezziDi makes the pieces, passi aligns two lists by their keys,
 * and allinea and trova read the resulting steps to measure how many words came through unchanged.
 * Piece positions count characters while step indices count pieces, so a result leads back to the
 * text only through the piece it names.
 */
#include "Cervello/Glossario/Apprendimento.hpp"

#include <algorithm>
#include <unordered_map>

#include "Cervello/Formattazione/Hash.hpp"
#include "Cervello/Glossario/Testo.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"

namespace cervello::Apprendimento {

namespace ft = fondamenta::testo;

namespace {

// Alignment limits: the tables are (n + 1) × (m + 1) cells.
constexpr std::size_t kMassimoPrimo = 99'999;
// Kept below kModifica, so leaving out the whole second list, at most 9,999, still costs less than
// one edit.
constexpr std::size_t kMassimoSecondo = 9'999;
constexpr std::size_t kMassimoCelle = 4'000'000;
// An edit costs more than leaving every piece of the second list outside.
constexpr std::uint32_t kModifica = 10'000;

// Moves for the walk back: kDiag pairs two pieces, kSu drops one of the first list, kSinistra adds
// one of the second.
enum : std::uint8_t { kDiag = 0, kSu = 1, kSinistra = 2 };

// A template, so borrowed views and owned strings are cut by the same rules. Blanks and other
// signs give no piece but still count in the positions: "Ciao, Anna" gives [0,4), [4,5) and
// [6,10).
template <class C>
std::vector<Pezzo> pezziDi(const C& cs) {
  const auto& segni = punteggiatura();
  std::vector<Pezzo> uscita;
  std::size_t i = 0;
  while (i < cs.size()) {
    const std::string_view c = cs[i];
    if (ft::eLettera(c) || ft::eNumero(c)) {
      Pezzo p;
      p.inizio = i;
      p.parola = true;
      while (i < cs.size() && (ft::eLettera(std::string_view(cs[i])) || ft::eNumero(std::string_view(cs[i]))))
        p.testo += cs[i++];
      p.fine = i;
      p.chiave = Testo::piega(p.testo);
      uscita.push_back(std::move(p));
      continue;
    }
    if (segni.count(std::string(c))) uscita.push_back(Pezzo{i, i + 1, std::string(c), std::string(c), false});
    ++i;
  }
  return uscita;
}

Caratteri possiede(std::string_view testo) {
  auto viste = Testo::caratteri(testo);
  return Caratteri(viste.begin(), viste.end());
}

bool combaciano(const Pezzo& x, const Pezzo& y) { return x.chiave == y.chiave; }

}  // namespace

const std::unordered_set<std::string>& punteggiatura() {
  static const std::unordered_set<std::string> segni{".", ",", ";", ":", "!", "?", "\u2026"};
  return segni;
}

std::vector<Pezzo> pezzi(const std::vector<std::string_view>& caratteri) { return pezziDi(caratteri); }
std::vector<Pezzo> pezzi(const Caratteri& caratteri) { return pezziDi(caratteri); }
std::vector<Pezzo> pezzi(std::string_view testo) { return pezziDi(Testo::caratteri(testo)); }

// Fills a cost table row by row, then walks back from the cheapest cell of the last row. With A =
// [x] and B = [p, x, q], reaching x costs 1 for the skipped p and leaving q outside costs 1 more:
// total 2, inizio 1, fine 2.
std::optional<Allineamento> passi(const std::vector<Pezzo>& A, const std::vector<Pezzo>& B) {
  const std::size_t n = A.size(), m = B.size();
  // Testing n and m first keeps the product from overflowing, and the same limits keep the costs
  // within 32 bits.
  if (n < 1 || n > kMassimoPrimo || m > kMassimoSecondo || (n + 1) * (m + 1) > kMassimoCelle) return std::nullopt;

  // Keys become small integers once, so the inner loop compares integers.
  std::unordered_map<std::string_view, std::uint32_t> id;
  // Both lists share one numbering, so equal numbers mean equal keys across them. The map's views
  // point into the pieces, which outlive it.
  auto identita = [&](const std::vector<Pezzo>& lista) {
    std::vector<std::uint32_t> u;
    u.reserve(lista.size());
    for (const auto& p : lista)
      u.push_back(id.try_emplace(p.chiave, static_cast<std::uint32_t>(id.size())).first->second);
    return u;
  };
  const auto a = identita(A), b = identita(B);

  const std::size_t w = m + 1;
  std::vector<std::uint32_t> C((n + 1) * w);
  std::vector<std::uint8_t> mossa((n + 1) * w, kDiag);
  // Row 0 charges 1 for each piece of the second list left before the start.
  for (std::size_t j = 0; j <= m; ++j) C[j] = static_cast<std::uint32_t>(j);
  for (std::size_t i = 1; i <= n; ++i) {
    C[i * w] = kModifica * static_cast<std::uint32_t>(i);
    mossa[i * w] = kSu;
    for (std::size_t j = 1; j <= m; ++j) {
      const std::uint32_t diag = C[(i - 1) * w + j - 1] + (a[i - 1] == b[j - 1] ? 0 : kModifica);
      const std::uint32_t su = C[(i - 1) * w + j] + kModifica;
      const std::uint32_t sinistra = C[i * w + j - 1] + kModifica;
      std::uint32_t costo = diag;
      std::uint8_t scelta = kDiag;
      // On a tie a pair wins, then a drop; an addition must be strictly cheaper than both.
      if (sinistra < std::min(su, diag)) {
        costo = sinistra;
        scelta = kSinistra;
      } else if (su < diag) {
        costo = su;
        scelta = kSu;
      }
      C[i * w + j] = costo;
      mossa[i * w + j] = scelta;
    }
  }

  // Pieces of the second list after the end cost 1 each, like those before the start.
  std::size_t fine = 0;
  std::uint64_t migliore = UINT64_MAX;
  // The strict comparison keeps the earliest end when totals are equal.
  for (std::size_t j = 0; j <= m; ++j) {
    const std::uint64_t totale = std::uint64_t{C[n * w + j]} + (m - j);
    if (totale < migliore) {
      migliore = totale;
      fine = j;
    }
  }

  Allineamento r;
  std::size_t i = n, j = fine;
  // Stops once the first list is used up, so row 0 is not read. Column 0 holds kSu, which keeps j
  // from going below zero.
  while (i > 0) {
    switch (mossa[i * w + j]) {
      case kDiag:
        r.passi.push_back({i - 1, j - 1});
        --i;
        --j;
        break;
      case kSu:
        r.passi.push_back({i - 1, std::nullopt});
        --i;
        break;
      default: r.passi.push_back({std::nullopt, j - 1}); --j;
    }
  }
  std::reverse(r.passi.begin(), r.passi.end());
  r.inizio = j;
  r.fine = fine;
  return r;
}

std::optional<Allineato> allinea(std::string_view incollato, std::string_view ora, std::string_view prima,
                                 std::string_view dopo) {
  Allineato r;
  // The three parts are split into characters separately, so the borders of the paste fall exactly
  // between two characters.
  r.testoA = possiede(prima);
  const std::size_t inizioIncollato = r.testoA.size();
  for (std::string_view c : Testo::caratteri(incollato)) r.testoA.emplace_back(c);
  const std::size_t fineIncollato = r.testoA.size();
  for (std::string_view c : Testo::caratteri(dopo)) r.testoA.emplace_back(c);
  r.testoB = possiede(ora);
  r.a = pezzi(r.testoA);
  r.b = pezzi(r.testoB);

  std::optional<std::size_t> primo, ultimo;
  for (std::size_t k = 0; k < r.a.size(); ++k) {
    // A word running across a border of the paste, partly typed around it, is left out of the
    // region.
    if (r.a[k].inizio < inizioIncollato || r.a[k].fine > fineIncollato) continue;
    if (!primo) primo = k;
    ultimo = k;
  }
  if (!primo || r.b.empty()) return std::nullopt;
  auto al = passi(r.a, r.b);
  if (!al) return std::nullopt;
  r.passi = std::move(al->passi);
  r.regione = {*primo, *ultimo};

  std::size_t incollate = 0, trovate = 0;
  for (std::size_t k = *primo; k <= *ultimo; ++k) incollate += r.a[k].parola;
  for (const auto& p : r.passi)
    if (p.i && p.j && *p.i >= *primo && *p.i <= *ultimo && r.a[*p.i].parola && combaciano(r.a[*p.i], r.b[*p.j]))
      ++trovate;
  // Three of four pasted words found unchanged give 0.75; a paste of marks alone gives 0 instead
  // of a division by zero.
  r.copertura = incollate ? static_cast<double>(trovate) / static_cast<double>(incollate) : 0.0;
  return r;
}

double copertura(std::string_view incollato, std::string_view ora, std::string_view prima, std::string_view dopo) {
  auto al = allinea(incollato, ora, prima, dopo);
  return al ? al->copertura : 0.0;
}

std::optional<std::pair<std::size_t, std::size_t>> trova(std::string_view testo, std::string_view campo,
                                                         double soglia) {
  const auto A = pezzi(testo), B = pezzi(campo);
  const auto parole =
      static_cast<std::size_t>(std::count_if(A.begin(), A.end(), [](const Pezzo& p) { return p.parola; }));
  if (parole == 0 || B.empty()) return std::nullopt;
  auto al = passi(A, B);
  if (!al) return std::nullopt;
  std::size_t trovate = 0;
  std::optional<std::size_t> primo, ultimo;
  for (const auto& p : al->passi) {
    if (p.i && p.j && A[*p.i].parola && combaciano(A[*p.i], B[*p.j])) ++trovate;
    // Replaced and added pieces widen the range too: "uno due tre" in "Ecco uno due quattro"
    // scores 2/3 and, if that reaches the threshold, gives [5,20), "quattro" included.
    if (p.j) {
      if (!primo) primo = p.j;
      ultimo = p.j;
    }
  }
  if (static_cast<double>(trovate) / static_cast<double>(parole) < soglia || !primo) return std::nullopt;
  return std::pair{B[*primo].inizio, B[*ultimo].fine};
}

}  // namespace cervello::Apprendimento

std::size_t std::hash<cervello::Apprendimento::Pezzo>::operator()(
    const cervello::Apprendimento::Pezzo& p) const noexcept {
  // Takes in the same five fields that the defaulted equality compares; a new field belongs in
  // both.
  cervello::Hash h;
  h.aggiungi(p.inizio);
  h.aggiungi(p.fine);
  h.aggiungi(p.chiave);
  h.aggiungi(p.testo);
  h.aggiungi(p.parola);
  return h.valore();
}
