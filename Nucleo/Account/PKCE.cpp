/*
 * Makes the random proof of a browser sign-in and derives a stable fingerprint from the machine's
 * identifier. Both end in SHA-256, written as base64url for the proof and as hexadecimal for the
 * fingerprint.
 */
#include "Nucleo/Account/PKCE.hpp"

#include <cctype>

#include "Fondamenta/FileFlussi.hpp"

namespace nucleo {

namespace cr = piattaforma::Crittografia;

std::string PKCE::casuale(std::size_t n) { return cr::base64url(cr::byteCasuali(n)); }

std::string PKCE::challengePer(std::string_view verifier) {
  // The hash covers the verifier's base64url text, not the 32 bytes behind it, as S256 requires.
  auto d = cr::sha256(verifier);
  return cr::base64url(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
}

PKCE PKCE::nuovo() {
  PKCE p;
  p.verifier = casuale(32);
  p.challenge = challengePer(p.verifier);
  p.state = casuale(16);
  return p;
}

std::string esadecimaleSHA256(const cr::Impronta256& digest) {
  return cr::esadecimale(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

namespace ImprontaComputer {

std::optional<std::string> uuidPiattaforma(const std::filesystem::path& file) {
  fondamenta::FileInLettura in(file);
  if (!in) return std::nullopt;
  // The file is 33 bytes; anything much longer is not a machine id.
  std::string testo(64, '\0');
  // The buffer is longer than a valid file on purpose: a longer file then fails the length check
  // below and is not cut down to a plausible id.
  in.read(testo.data(), static_cast<std::streamsize>(testo.size()));
  testo.resize(static_cast<std::size_t>(in.gcount()));
  if (!testo.empty() && testo.back() == '\n') testo.pop_back();
  if (testo.size() != 32) return std::nullopt;
  bool soloZeri = true;
  for (char c : testo) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    if (c != '0') soloZeri = false;
  }
  if (soloZeri) return std::nullopt;
  std::string uuid;
  for (std::size_t i = 0; i < testo.size(); ++i) {
    // Dashes go before digits 8, 12, 16 and 20, which gives groups of 8, 4, 4, 4 and 12.
    if (i == 8 || i == 12 || i == 16 || i == 20) uuid += '-';
    uuid += static_cast<char>(std::toupper(static_cast<unsigned char>(testo[i])));
  }
  return uuid;
}

std::string impronta(std::string_view uuid) {
  std::string testo(prefisso);
  testo += uuid;
  return esadecimaleSHA256(cr::sha256(testo));
}

}  // namespace ImprontaComputer

}  // namespace nucleo
