#include "Fondamenta/Base64.hpp"

#include <array>

namespace fondamenta {

namespace {

constexpr char kAlfabetoBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string base64(std::string_view dati) {
  std::string r;
  r.reserve((dati.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < dati.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(dati[i]) << 16) | (static_cast<unsigned char>(dati[i + 1]) << 8) |
                 static_cast<unsigned char>(dati[i + 2]);
    for (int k = 18; k >= 0; k -= 6) r += kAlfabetoBase64[(v >> k) & 63];
  }
  if (std::size_t resto = dati.size() - i) {
    unsigned v = static_cast<unsigned char>(dati[i]) << 16;
    if (resto == 2) v |= static_cast<unsigned char>(dati[i + 1]) << 8;
    r += kAlfabetoBase64[(v >> 18) & 63];
    r += kAlfabetoBase64[(v >> 12) & 63];
    r += resto == 2 ? kAlfabetoBase64[(v >> 6) & 63] : '=';
    r += '=';
  }
  return r;
}

std::optional<std::string> daBase64(std::string_view testo) {
  std::array<int, 256> valori;
  valori.fill(-1);
  for (int k = 0; k < 64; ++k) valori[static_cast<unsigned char>(kAlfabetoBase64[k])] = k;
  if (testo.size() % 4 != 0) return std::nullopt;
  std::string r;
  unsigned v = 0;
  int bit = 0;
  std::size_t riempimento = 0;
  for (std::size_t i = 0; i < testo.size(); ++i) {
    char c = testo[i];
    if (c == '=' && i + 2 >= testo.size()) {
      ++riempimento;
      continue;
    }
    int x = valori[static_cast<unsigned char>(c)];
    if (x < 0 || riempimento) return std::nullopt;
    v = (v << 6) | static_cast<unsigned>(x);
    bit += 6;
    if (bit >= 8) {
      bit -= 8;
      r += static_cast<char>((v >> bit) & 0xFF);
    }
  }
  return r;
}

}  // namespace fondamenta
