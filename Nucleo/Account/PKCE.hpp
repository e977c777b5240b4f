#pragma once
// The proof key of a browser sign-in (RFC 7636, method S256) and the machine
// fingerprint the token requests carry.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Piattaforma/Crittografia/Crittografia.hpp"

namespace nucleo {

struct PKCE {
  std::string verifier;   // 32 random bytes, base64url: 43 characters
  std::string challenge;  // base64url of SHA-256 of the verifier: 43 characters
  std::string state;      // 16 random bytes, base64url: 22 characters

  // A fresh one: verifier, then its challenge, then the state. Throws
  // fondamenta::Errore when the random source fails.
  static PKCE nuovo();
  // base64url (no padding) of `n` bytes of the secure random source.
  static std::string casuale(std::size_t n);
  static std::string challengePer(std::string_view verifier);

  bool operator==(const PKCE&) const = default;
};

// 64 lower-case hexadecimal characters.
std::string esadecimaleSHA256(const piattaforma::Crittografia::Impronta256& digest);

namespace ImprontaComputer {

inline constexpr std::string_view prefisso = "velanto-computer-v1:";
inline constexpr const char* kFileMacchina = "/etc/machine-id";

// The machine's identifier in UUID text form (upper case, 8-4-4-4-12), read
// from the systemd machine id: 32 hexadecimal digits and a line end. A missing,
// unreadable or malformed file, or an all-zero id, gives nothing.
std::optional<std::string> uuidPiattaforma(const std::filesystem::path& file = kFileMacchina);
// SHA-256 of the prefix and the UUID text, in hexadecimal.
std::string impronta(std::string_view uuid);

}  // namespace ImprontaComputer

}  // namespace nucleo
