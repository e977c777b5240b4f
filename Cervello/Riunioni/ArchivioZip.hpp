#pragma once
// A ZIP archive of stored (uncompressed) entries with their CRC-32, enough for
// the Word export's five small parts; no compression library.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Fondamenta/Errore.hpp"

namespace cervello {

struct VoceZip {
  std::string nome;  // path inside the archive, UTF-8
  std::string dati;
  bool operator==(const VoceZip&) const = default;
};

// An archive the classic ZIP layout cannot hold (no ZIP64 here).
class ErroreZip : public fondamenta::Errore {
 public:
  using fondamenta::Errore::Errore;
};

// CRC-32 of ISO 3309 / ITU-T V.42 (reflected 0xEDB88320); 0 for no bytes.
std::uint32_t crc32(std::string_view dati);
// Local headers with the data, then the central directory, then the end record.
// Throws ErroreZip past 65,535 entries, names of 65,536 bytes or 4 GiB of archive.
std::string archivioZip(const std::vector<VoceZip>& voci);

}  // namespace cervello
