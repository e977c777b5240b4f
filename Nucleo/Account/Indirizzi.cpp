/*
 * Takes URLs apart and puts them together as plain text, without building a URL object or
 * validating the whole address. The query reader and the path joiner first drop the fragment, and
 * the query reader splits before it decodes. The host reader builds on the scheme reader, so a
 * text without a valid scheme has no host either.
 */
#include "Nucleo/Account/Indirizzi.hpp"

#include <cctype>

namespace nucleo::Indirizzi {

namespace {
int cifra(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
std::string decodifica(std::string_view s) {
  std::string r;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // An escape is decoded only when two hexadecimal digits follow: "%41" becomes 4 * 16 + 1 = 65,
    // "A". A cut or malformed one such as "%4" or "%zz" is kept literally.
    if (s[i] == '%' && i + 2 < s.size() && cifra(s[i + 1]) >= 0 && cifra(s[i + 2]) >= 0) {
      r += static_cast<char>(cifra(s[i + 1]) * 16 + cifra(s[i + 2]));
      i += 2;
    } else {
      r += s[i];
    }
  }
  return r;
}
std::string_view senzaFrammento(std::string_view url) {
  auto f = url.find('#');
  return f == std::string_view::npos ? url : url.substr(0, f);
}
}  // namespace

std::string conPercorso(std::string_view base, std::string_view percorso) {
  // The fragment goes first, because a "?" behind the "#" belongs to the fragment and starts no
  // query.
  base = senzaFrammento(base);
  if (auto q = base.find('?'); q != std::string_view::npos) base = base.substr(0, q);
  std::string r(base);
  while (!r.empty() && r.back() == '/') r.pop_back();
  while (!percorso.empty() && percorso.front() == '/') percorso.remove_prefix(1);
  return r + "/" + std::string(percorso);
}

std::string codifica(std::string_view valore) {
  static constexpr char kCifre[] = "0123456789ABCDEF";
  std::string r;
  // The bytes must be unsigned: a negative char is not a valid argument for isalnum and would
  // index kCifre out of range. A UTF-8 "è" (bytes C3 A8) becomes "%C3%A8".
  for (unsigned char c : valore) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      r += static_cast<char>(c);
    } else {
      r += '%';
      r += kCifre[c >> 4];
      r += kCifre[c & 15];
    }
  }
  return r;
}

std::vector<std::pair<std::string, std::optional<std::string>>> elementiQuery(std::string_view url) {
  std::vector<std::pair<std::string, std::optional<std::string>>> r;
  url = senzaFrammento(url);
  auto q = url.find('?');
  if (q == std::string_view::npos) return r;
  auto resto = url.substr(q + 1);
  while (true) {
    auto fine = resto.find('&');
    auto pezzo = resto.substr(0, fine);
    // Empty pieces are skipped, so "?a=1&&b" gives a with "1" and b with no value. Names and
    // values are decoded only after the split, so an encoded "&" or "=" stays inside its value.
    if (!pezzo.empty()) {
      auto uguale = pezzo.find('=');
      if (uguale == std::string_view::npos) r.emplace_back(decodifica(pezzo), std::nullopt);
      else r.emplace_back(decodifica(pezzo.substr(0, uguale)), decodifica(pezzo.substr(uguale + 1)));
    }
    if (fine == std::string_view::npos) break;
    resto.remove_prefix(fine + 1);
  }
  return r;
}

std::optional<std::string> schema(std::string_view url) {
  auto d = url.find(':');
  if (d == std::string_view::npos || d == 0 || !std::isalpha(static_cast<unsigned char>(url[0]))) return std::nullopt;
  for (std::size_t i = 0; i < d; ++i) {
    unsigned char c = url[i];
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  return std::string(url.substr(0, d));
}

std::optional<std::string> host(std::string_view url) {
  auto s = schema(url);
  if (!s) return std::nullopt;
  auto resto = url.substr(s->size() + 1);
  if (resto.substr(0, 2) != "//") return std::nullopt;
  resto.remove_prefix(2);
  auto fine = resto.find_first_of("/?#");
  auto autorita = resto.substr(0, fine);
  // Whatever precedes the last "@" is user information, not host.
  if (auto at = autorita.rfind('@'); at != std::string_view::npos) autorita.remove_prefix(at + 1);
  // The last colon starts the port: "example.org:8080" gives "example.org". An authority with a
  // "]" is left whole, since an IPv6 literal has colons of its own.
  if (auto porta = autorita.rfind(':'); porta != std::string_view::npos && autorita.find(']') == std::string_view::npos)
    autorita = autorita.substr(0, porta);
  if (autorita.empty()) return std::nullopt;
  return std::string(autorita);
}

}  // namespace nucleo::Indirizzi
