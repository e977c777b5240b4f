/*
 * Independent, stateless helpers that pass bytes to OpenSSL or turn them into text. They differ in
 * how failure shows: byteCasuali() throws, whereas firmaEd25519Valida() answers false for a bad
 * key, a bad signature and an OpenSSL error alike. Inputs are views with explicit lengths, so zero
 * bytes inside them are ordinary data.
 */
#include "Piattaforma/Crittografia/Crittografia.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <climits>

#include "Fondamenta/Errore.hpp"
#include "Fondamenta/Localizzazione.hpp"

namespace piattaforma::Crittografia {

Impronta256 sha256(std::string_view dati) {
  Impronta256 r{};
  SHA256(reinterpret_cast<const unsigned char*>(dati.data()), dati.size(), r.data());
  return r;
}

std::string byteCasuali(std::size_t n) {
  std::string r(n, '\0');
  // RAND_bytes takes an int count: the limit is tested first, so the cast cannot change n.
  if (n > static_cast<std::size_t>(INT_MAX) ||
      RAND_bytes(reinterpret_cast<unsigned char*>(r.data()), static_cast<int>(n)) != 1)
    throw fondamenta::Errore(fondamenta::tr("Il generatore di numeri casuali del sistema non risponde."));
  return r;
}

std::string base64url(std::string_view dati) {
  static constexpr char kAlfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string r;
  r.reserve((dati.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // The step through unsigned char matters: a byte above 127 in a signed char would sign-extend
  // and spoil the upper bits of v.
  auto b = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(dati[k])); };
  for (; i + 3 <= dati.size(); i += 3) {
    // Three bytes make 24 bits, read as four 6-bit indices from the top: "Man" is 0x4D616E, giving
    // 19, 22, 5, 46, hence "TWFu".
    std::uint32_t v = b(i) << 16 | b(i + 1) << 8 | b(i + 2);
    for (int s = 18; s >= 0; s -= 6) r += kAlfabeto[(v >> s) & 63];
  }
  // A single leftover byte needs two characters, the second padded with four zero bits: "M"
  // becomes "TQ".
  if (dati.size() - i == 1) {
    std::uint32_t v = b(i) << 16;
    r += kAlfabeto[(v >> 18) & 63];
    r += kAlfabeto[(v >> 12) & 63];
  } else if (dati.size() - i == 2) {
    std::uint32_t v = b(i) << 16 | b(i + 1) << 8;
    r += kAlfabeto[(v >> 18) & 63];
    r += kAlfabeto[(v >> 12) & 63];
    r += kAlfabeto[(v >> 6) & 63];
  }
  return r;
}

std::string esadecimale(std::string_view dati) {
  static constexpr char kCifre[] = "0123456789abcdef";
  std::string r;
  r.reserve(dati.size() * 2);
  for (unsigned char c : dati) {
    // High nibble first: 0xAF becomes "af".
    r += kCifre[c >> 4];
    r += kCifre[c & 15];
  }
  return r;
}

bool firmaEd25519Valida(std::string_view messaggio, std::string_view firma, std::string_view chiavePubblica) {
  if (firma.size() != 64 || chiavePubblica.size() > INT_MAX) return false;
  BIO* bio = BIO_new_mem_buf(chiavePubblica.data(), static_cast<int>(chiavePubblica.size()));
  if (!bio) return false;
  EVP_PKEY* chiave = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!chiave) return false;
  bool valida = false;
  // A PEM public key may be of another type, such as RSA; it parses but is refused here.
  if (EVP_PKEY_id(chiave) == EVP_PKEY_ED25519) {
    if (EVP_MD_CTX* ctx = EVP_MD_CTX_new()) {
      // The digest stays null because Ed25519 hashes the message itself, which also requires the
      // one-shot call. Comparing with 1 matters: OpenSSL can report errors as negative values,
      // which would count as true.
      valida = EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, chiave) == 1 &&
               EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(firma.data()), firma.size(),
                                reinterpret_cast<const unsigned char*>(messaggio.data()), messaggio.size()) == 1;
      EVP_MD_CTX_free(ctx);
    }
  }
  EVP_PKEY_free(chiave);
  return valida;
}

}  // namespace piattaforma::Crittografia
