/*
 * Cuts text into words and reduces them to forms that can be compared: folded keys, lists of
 * letters, sound codes and edit distances. Positions are indices into the vector made by
 * caratteri, not byte offsets, and ranges exclude their end. chiave and chiaviSequenze build on
 * tokens, piega and separatore; fonetica works on the letters that lettere produces. No state is
 * kept between calls.
 */
#include "Cervello/Glossario/Testo.hpp"

#include <algorithm>

#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Fondamenta/Testo/Pieghe.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"

namespace cervello::Testo {

namespace ft = fondamenta::testo;

namespace {
bool eParola(std::string_view c) { return ft::eLettera(c) || ft::eNumero(c); }
// A line feed is not blank here, so separatore gives none across lines and word sequences stop
// there.
bool eBianco(std::string_view c) { return c == " " || c == "\t" || c == "\u00A0"; }
}  // namespace

std::vector<std::string_view> caratteri(std::string_view testo) { return ft::caratteri(testo); }

// Each unbroken run of letters and numbers is one token. "l'arte 2" gives "l" at [0,1), "arte" at
// [2,6) and "2" at [7,8).
std::vector<Token> tokens(const std::vector<std::string_view>& cs) {
  std::vector<Token> uscita;
  std::size_t i = 0;
  while (i < cs.size()) {
    if (!eParola(cs[i])) {
      ++i;
      continue;
    }
    Token t;
    t.inizio = i;
    while (i < cs.size() && eParola(cs[i])) t.testo += cs[i++];
    t.fine = i;
    uscita.push_back(std::move(t));
  }
  return uscita;
}

std::vector<Token> tokens(std::string_view testo) { return tokens(caratteri(testo)); }

std::string piega(std::string_view parola) { return ft::piega(parola); }

// Normalises the gap between two words: a run of blanks becomes one space, a straight or curly
// apostrophe becomes "'", and a lone "-", "_", "." or "/" becomes a space. A wider mix such as ",
// " gives none, as does an empty or out-of-range gap.
std::optional<std::string> separatore(const std::vector<std::string_view>& cs, std::size_t da, std::size_t a) {
  if (da >= a || a > cs.size()) return std::nullopt;
  bool tuttiBianchi = true;
  for (std::size_t i = da; i < a; ++i)
    if (!eBianco(cs[i])) tuttiBianchi = false;
  if (tuttiBianchi) return std::string(" ");
  if (a - da == 1) {
    std::string_view c = cs[da];
    if (c == "'" || c == "\u2019") return std::string("'");
    if (c == "-" || c == "_" || c == "." || c == "/") return std::string(" ");
  }
  return std::nullopt;
}

// Unlike chiaviSequenze, a gap that separatore does not recognise counts as a space, so "a-b, c"
// gives "a b c". Text without words gives an empty key, which GlossarioPersonale::unisci relies on
// to drop a term.
std::string chiave(std::string_view testo) {
  auto cs = caratteri(testo);
  auto ts = tokens(cs);
  std::string k;
  for (std::size_t i = 0; i < ts.size(); ++i) {
    if (i > 0) k += separatore(cs, ts[i - 1].fine, ts[i].inizio).value_or(" ");
    k += piega(ts[i].testo);
  }
  return k;
}

// Collects the keys of each run of one to n words, with n below 2 meaning single words. For "a b,
// c" and n = 3 the result is "a", "b", "c" and "a b": the comma ends the run.
std::unordered_set<std::string> chiaviSequenze(std::string_view testo, int n) {
  std::unordered_set<std::string> uscita;
  auto cs = caratteri(testo);
  auto ts = tokens(cs);
  const std::size_t m = n < 2 ? 1 : static_cast<std::size_t>(n);
  std::vector<std::string> piegati;
  piegati.reserve(ts.size());
  for (const auto& t : ts) piegati.push_back(piega(t.testo));
  for (std::size_t s = 0; s < ts.size(); ++s) {
    std::string corrente = piegati[s];
    uscita.insert(corrente);
    for (std::size_t t = s + 1; t < ts.size() && t - s < m; ++t) {
      auto sep = separatore(cs, ts[t - 1].fine, ts[t].inizio);
      // A longer run from the same start would contain this gap too, so there is nothing further
      // to try.
      if (!sep) break;
      corrente += *sep;
      corrente += piegati[t];
      uscita.insert(corrente);
    }
  }
  return uscita;
}

}  // namespace cervello::Testo

namespace cervello::Testo {

// Stricter than separatore: blanks or one hyphen pass, while an apostrophe, a full stop, a slash
// or an underscore does not.
bool spazioOTrattino(const std::vector<std::string_view>& cs, std::size_t da, std::size_t a) {
  if (da >= a || a > cs.size()) return false;
  if (a - da == 1 && cs[da] == "-") return true;
  for (std::size_t i = da; i < a; ++i)
    if (!eBianco(cs[i])) return false;
  return true;
}

// Characters that are not letters are ignored, so "C.N.R." qualifies, while "A4" has one letter
// and does not.
bool eSigla(std::string_view testo) {
  std::string lettereScritte;
  std::size_t quante = 0;
  for (std::string_view c : ft::Caratteri(testo)) {
    if (!ft::eLettera(c)) continue;
    lettereScritte += c;
    ++quante;
  }
  return quante >= 2 && ft::maiuscolo(lettereScritte) == lettereScritte;
}

// Word limits disappear: "new" and "york" give seven entries in a row, so a name compares equal
// whether written joined or apart.
Chiave lettere(const std::vector<std::string>& parole) {
  Chiave k;
  for (const auto& p : parole)
    for (std::string_view c : ft::Caratteri(p)) k.emplace_back(c);
  return k;
}

Chiave lettere(std::string_view testo) {
  std::vector<std::string> parole;
  for (const auto& t : tokens(testo)) parole.push_back(piega(t.testo));
  return lettere(parole);
}

// Rewrites spelling into a rough sound code, reading up to three letters ahead in the source and
// never in its own output. The rules compare with lower-case letters, so the input must be folded
// first. The branches are tried in order, pairs before the single letter they start with:
// "phoenix" becomes f, o, e, n, i, k, s.
Chiave fonetica(const Chiave& l) {
  // Past the end this gives an empty view, which matches no rule, so the last letters need no
  // bounds checks.
  auto at = [&](std::size_t i) -> std::string_view { return i < l.size() ? std::string_view(l[i]) : ""; };
  auto unoDi = [](std::string_view c, std::initializer_list<std::string_view> insieme) {
    for (auto x : insieme)
      if (c == x) return true;
    return false;
  };
  Chiave u;
  // Adds one entry per byte, so "ks" makes two; it is meant for the ASCII codes below.
  auto metti = [&u](std::string_view s) {
    for (char c : s) u.emplace_back(1, c);
  };
  std::size_t i = 0;
  while (i < l.size()) {
    const std::string_view c = l[i], d = at(i + 1), e = at(i + 2);
    // Without this rule "tch" would come out as "tk", since a "c" before "h" otherwise gives "k".
    if (c == "t" && d == "c" && e == "h") {
      metti("c");
      i += 3;
    } else if (c == "c" && d == "k") {
      metti("k");
      i += 2;
    } else if (c == "c" && unoDi(d, {"e", "i", "y"})) {
      metti("c");
      i += 1;
    } else if (c == "c") {
      metti("k");
      i += 1;
    } else if (c == "g" && d == "n") {
      metti("n");
      i += 2;
    } else if (c == "g" && unoDi(d, {"e", "i", "y"})) {
      metti("j");
      i += 1;
    } else if (c == "g") {
      metti("g");
      i += 1;
    } else if (c == "p" && d == "h") {
      metti("f");
      i += 2;
    } else if (c == "q" && d == "u") {
      metti("k");
      i += 2;
    } else if (c == "q") {
      metti("k");
      i += 1;
    } else if (c == "t" && d == "z") {
      metti("s");
      i += 2;
    } else if (c == "x") {
      metti("ks");
      i += 1;
    } else if (c == "z") {
      metti("s");
      i += 1;
    } else if (c == "w") {
      metti("u");
      i += 1;
    } else if (c == "y") {
      metti("i");
      i += 1;
    } else if (c == "h") {
      i += 1;
    } else if ((c == "a" && unoDi(d, {"i", "y"})) || (c == "e" && d == "i")) {
      metti("e");
      i += 2;
    } else if (c == "a" && d == "u") {
      metti("o");
      i += 2;
    } else if (c == "e" && unoDi(d, {"a", "e"})) {
      metti("i");
      i += 2;
    } else if (c == "o" && unoDi(d, {"o", "u"})) {
      metti("u");
      i += 2;
    } else {
      u.emplace_back(c);
      i += 1;
    }
  }
  // Drops a final "e" after a consonant: "skype" is s, k, i, p, e here and becomes "skip", while
  // "ape" is too short and keeps it. The length is taken before doubles collapse, so "anne" counts
  // four and ends as "an".
  if (u.size() >= 4 && u.back() == "e" && !unoDi(u[u.size() - 2], {"a", "e", "i", "o", "u"})) u.pop_back();
  // Equal neighbours merge after the rewriting, so letters that became alike merge as well:
  // "pizza" gives p, i, s, s, a and then "pisa".
  Chiave compatta;
  for (auto& c : u)
    if (compatta.empty() || compatta.back() != c) compatta.push_back(std::move(c));
  return compatta;
}

namespace {
// Keeps two rows instead of the whole table: `riga` holds the distances for the previous prefix of
// `a`, `nuova` those being filled. Insertion, removal and replacement cost one each, so "rosi" and
// "rossi" are 1 apart.
template <typename A, typename B>
std::size_t levenshtein(const A& a, const B& b) {
  if (a.empty()) return b.size();
  if (b.empty()) return a.size();
  std::vector<std::size_t> riga(b.size() + 1), nuova(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) riga[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    nuova[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t sost = riga[j - 1] + (std::string_view(a[i - 1]) == std::string_view(b[j - 1]) ? 0 : 1);
      nuova[j] = std::min({riga[j] + 1, nuova[j - 1] + 1, sost});
    }
    std::swap(riga, nuova);
  }
  // The last swap has put the finished row in `riga`.
  return riga[b.size()];
}

bool eConnettore(std::string_view c) {
  return c == "." || c == "/" || c == "_" || c == "-" || c == "@" || c == ":" || c == "\\";
}
}  // namespace

namespace {
// Each character in its NFC form, so that a precomposed letter and the same letter
// with a combining mark compare equal.
template <typename A>
std::vector<std::string> canonici(const A& caratteri) {
  std::vector<std::string> r;
  r.reserve(caratteri.size());
  for (const auto& c : caratteri) r.push_back(fondamenta::testo::chiaveNFC(c));
  return r;
}
}  // namespace

std::size_t distanza(const Chiave& a, const Chiave& b) { return levenshtein(canonici(a), canonici(b)); }
std::size_t distanza(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
  return levenshtein(canonici(a), canonici(b));
}

// Tells whether the range [inizio, fine) is tied by a connector to a word character on either
// side. In "foo.com" the range [0,3) is, because "." is followed by "c"; in "foo. Com" it is not,
// so a full stop ending a sentence does not count. The bounds tests come first because both sides
// read two characters outside the range.
bool incollato(const std::vector<std::string_view>& cs, std::size_t inizio, std::size_t fine) {
  if (inizio >= 2 && inizio <= cs.size() && eConnettore(cs[inizio - 1]) && eParola(cs[inizio - 2])) return true;
  return fine + 1 < cs.size() && eConnettore(cs[fine]) && eParola(cs[fine + 1]);
}

}  // namespace cervello::Testo
