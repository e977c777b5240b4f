#include "Velanto/Hub/SceltaFile.hpp"

#include <sstream>

#include "Fondamenta/FileFlussi.hpp"
#include "Fondamenta/Testo/Utf8.hpp"

namespace velanto {

void SceltaFile::chiedi(Risposta fatto) {
  inAttesa_ = std::move(fatto);
  emit apri();
}

void SceltaFile::scelto(const QUrl& file) {
  auto f = std::exchange(inAttesa_, nullptr);
  if (f) f(file.isLocalFile() ? leggiTesto(file.toLocalFile().toStdString()) : std::nullopt);
}

void SceltaFile::annullato() {
  if (auto f = std::exchange(inAttesa_, nullptr)) f(std::nullopt);
}

std::optional<std::string> SceltaFile::leggiTesto(const std::filesystem::path& file) {
  fondamenta::FileInLettura in(file);
  if (!in) return std::nullopt;
  std::stringstream s;
  s << in.rdbuf();
  if (in.bad()) return std::nullopt;
  std::string byte = s.str();
  if (fondamenta::testo::eUtf8Valido(byte)) return byte;
  std::string latino;
  for (unsigned char c : byte) {
    if (c < 0x80) {
      latino += static_cast<char>(c);
    } else {
      latino += static_cast<char>(0xC0 | (c >> 6));
      latino += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return latino;
}

}  // namespace velanto
