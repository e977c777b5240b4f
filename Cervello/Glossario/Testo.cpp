#include "Cervello/Glossario/Testo.hpp"

#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Pieghe.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"

namespace cervello::Testo {

namespace ft = fondamenta::testo;

namespace {
bool eParola(std::string_view c) { return ft::eLettera(c) || ft::eNumero(c); }
bool eBianco(std::string_view c) { return c == " " || c == "\t" || c == "\u00A0"; }
}  // namespace

std::vector<std::string_view> caratteri(std::string_view testo) { return ft::caratteri(testo); }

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
      if (!sep) break;
      corrente += *sep;
      corrente += piegati[t];
      uscita.insert(corrente);
    }
  }
  return uscita;
}

}  // namespace cervello::Testo
