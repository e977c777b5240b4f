#include "Fondamenta/Uuid.hpp"

#include <sys/random.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <random>

#include "Fondamenta/Errore.hpp"

namespace fondamenta {

namespace {

void riempiCasuale(std::uint8_t* dove, std::size_t n) {
  std::size_t fatti = 0;
  while (fatti < n) {
    const ssize_t r = ::getrandom(dove + fatti, n - fatti, 0);
    if (r > 0) {
      fatti += static_cast<std::size_t>(r);
    } else if (r < 0 && errno != EINTR) {
      break;  // no getrandom here: fall back below
    }
  }
  if (fatti < n) {
    std::random_device rd;
    for (; fatti < n; ++fatti) dove[fatti] = static_cast<std::uint8_t>(rd());
  }
}

int cifra(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr bool trattino(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

}  // namespace

Uuid Uuid::casuale() {
  std::array<std::uint8_t, 16> b;
  riempiCasuale(b.data(), b.size());
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return Uuid(b);
}

std::optional<Uuid> Uuid::da(std::string_view t) {
  if (t.size() != 36) return std::nullopt;
  std::array<std::uint8_t, 16> b{};
  std::size_t k = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (trattino(i)) {
      if (t[i] != '-') return std::nullopt;
      continue;
    }
    const int alta = cifra(t[i]);
    const int bassa = cifra(t[++i]);
    if (alta < 0 || bassa < 0 || trattino(i)) return std::nullopt;
    b[k++] = static_cast<std::uint8_t>(alta << 4 | bassa);
  }
  return Uuid(b);
}

std::string Uuid::testo() const {
  static constexpr char kCifre[] = "0123456789ABCDEF";
  std::string s;
  s.reserve(36);
  for (std::size_t i = 0; i < byte_.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) s.push_back('-');
    s.push_back(kCifre[byte_[i] >> 4]);
    s.push_back(kCifre[byte_[i] & 0x0F]);
  }
  return s;
}

void to_json(nlohmann::json& j, const Uuid& u) { j = u.testo(); }

void from_json(const nlohmann::json& j, Uuid& u) {
  const auto* s = j.get_ptr<const std::string*>();
  auto letto = s ? Uuid::da(*s) : std::nullopt;
  if (!letto) throw Errore("Identificativo non valido.");
  u = *letto;
}

}  // namespace fondamenta

std::size_t std::hash<fondamenta::Uuid>::operator()(const fondamenta::Uuid& u) const noexcept {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (auto b : u.byte()) h = (h ^ b) * 1099511628211ull;
  return static_cast<std::size_t>(h);
}
