/*
 * Builds a ZIP archive in memory from named byte strings. The size checks run first, over the
 * whole input, so the later narrowing to the format's 16-bit and 32-bit fields loses nothing. One
 * pass over the entries then writes local headers and data to the archive while it collects the
 * central directory in a second string, because that directory follows the last entry and needs
 * the offset of each one.
 */
#include "Cervello/Riunioni/ArchivioZip.hpp"

#include <array>
#include <limits>

namespace cervello {

namespace {

const std::array<std::uint32_t, 256>& tabellaCrc() {
  // A function-local static: built once, safely, on the first call from any thread.
  static const std::array<std::uint32_t, 256> tabella = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      // Eight steps take in one byte, lowest bit first: a set low bit shifts out and applies the
      // polynomial, a clear one only shifts.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  return tabella;
}

// Low byte first, as ZIP requires whatever the machine's byte order: 0x0800 becomes 00 08.
void scrivi16Zip(std::string& s, std::uint32_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void scrivi32Zip(std::string& s, std::uint32_t v) {
  scrivi16Zip(s, v & 0xFFFF);
  scrivi16Zip(s, v >> 16);
}

constexpr std::uint32_t kFlagUtf8Zip = 0x0800;
constexpr std::uint32_t kVersioneZip = 20;
// 1 January 1980 as an MS-DOS date: year offset 0, month 1 from bit 5 (0x20), day 1. Months and
// days count from 1, so 0 would not be a date.
constexpr std::uint32_t kData1980Zip = 0x0021;

}  // namespace

std::uint32_t crc32(std::string_view dati) {
  const auto& t = tabellaCrc();
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : dati) c = t[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::string archivioZip(const std::vector<VoceZip>& voci) {
  constexpr std::uint64_t massimo32 = std::numeric_limits<std::uint32_t>::max();
  if (voci.size() > 0xFFFF) throw ErroreZip("Troppi file per un archivio ZIP.");
  // The end record takes 22 bytes; each entry adds 30 for its local header and 46 for its central
  // one, with the name in both. A 5-byte name with 10 bytes of data gives 22 + 76 + 10 + 10 = 118.
  std::uint64_t totale = 22;
  for (const auto& v : voci) {
    if (v.nome.size() > 0xFFFF) throw ErroreZip("Nome troppo lungo per un archivio ZIP.");
    totale += 76 + 2 * v.nome.size() + v.dati.size();
  }
  if (totale > massimo32) throw ErroreZip("Archivio ZIP troppo grande.");

  std::string archivio;
  archivio.reserve(static_cast<std::size_t>(totale));
  std::string centrale;
  for (const auto& v : voci) {
    // Taken before the header is appended: the central directory must point to the start of the
    // local header.
    const auto offset = static_cast<std::uint32_t>(archivio.size());
    const auto crc = crc32(v.dati);
    const auto dimensione = static_cast<std::uint32_t>(v.dati.size());
    const auto lunghezzaNome = static_cast<std::uint32_t>(v.nome.size());

    scrivi32Zip(archivio, 0x04034B50u);
    scrivi16Zip(archivio, kVersioneZip);
    scrivi16Zip(archivio, kFlagUtf8Zip);
    scrivi16Zip(archivio, 0);  // stored
    scrivi16Zip(archivio, 0);  // time
    scrivi16Zip(archivio, kData1980Zip);
    scrivi32Zip(archivio, crc);
    // Compressed and uncompressed size, equal because the data is stored.
    scrivi32Zip(archivio, dimensione);
    scrivi32Zip(archivio, dimensione);
    scrivi16Zip(archivio, lunghezzaNome);
    scrivi16Zip(archivio, 0);
    archivio.append(v.nome);
    archivio.append(v.dati);

    scrivi32Zip(centrale, 0x02014B50u);
    scrivi16Zip(centrale, kVersioneZip);  // made by: version 2.0, MS-DOS
    scrivi16Zip(centrale, kVersioneZip);
    scrivi16Zip(centrale, kFlagUtf8Zip);
    scrivi16Zip(centrale, 0);
    scrivi16Zip(centrale, 0);
    scrivi16Zip(centrale, kData1980Zip);
    scrivi32Zip(centrale, crc);
    scrivi32Zip(centrale, dimensione);
    scrivi32Zip(centrale, dimensione);
    scrivi16Zip(centrale, lunghezzaNome);
    scrivi16Zip(centrale, 0);  // extra
    scrivi16Zip(centrale, 0);  // comment
    scrivi16Zip(centrale, 0);  // disk
    scrivi16Zip(centrale, 0);  // internal attributes
    scrivi32Zip(centrale, 0);  // external attributes
    scrivi32Zip(centrale, offset);
    centrale.append(v.nome);
  }
  const auto inizioCentrale = static_cast<std::uint32_t>(archivio.size());
  archivio.append(centrale);
  scrivi32Zip(archivio, 0x06054B50u);
  scrivi16Zip(archivio, 0);
  scrivi16Zip(archivio, 0);
  scrivi16Zip(archivio, static_cast<std::uint32_t>(voci.size()));
  scrivi16Zip(archivio, static_cast<std::uint32_t>(voci.size()));
  scrivi32Zip(archivio, static_cast<std::uint32_t>(centrale.size()));
  scrivi32Zip(archivio, inizioCentrale);
  scrivi16Zip(archivio, 0);
  return archivio;
}

}  // namespace cervello
