#pragma once
// SHA-256, the system's secure random source and the text forms of bytes, over
// OpenSSL. Bytes travel as std::string.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace piattaforma::Crittografia {

using Impronta256 = std::array<std::uint8_t, 32>;

// The SHA-256 digest (FIPS 180-4) of `dati`.
Impronta256 sha256(std::string_view dati);
// `n` bytes from the secure random source. Throws fondamenta::Errore when the
// source fails: callers never get bytes it did not fill.
std::string byteCasuali(std::size_t n);
// Base64 with the URL alphabet of RFC 4648 §5 ("-" and "_"), without "=" padding.
std::string base64url(std::string_view dati);
// Two lower-case hexadecimal digits per byte, no separator.
std::string esadecimale(std::string_view dati);
// Whether `firma` (64 bytes) is the Ed25519 signature (RFC 8032) of `messaggio` by
// the key `chiavePubblica` (PEM, SubjectPublicKeyInfo). Any malformed input: false.
bool firmaEd25519Valida(std::string_view messaggio, std::string_view firma, std::string_view chiavePubblica);

}  // namespace piattaforma::Crittografia
