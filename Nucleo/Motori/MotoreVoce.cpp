/*
 * Decides which engine the speech service is taken to run. The choice starts from the JSON marker:
 * its size, shape and types are checked first, then its machine and engine names, and a marker
 * that fails a check leaves the default for the architecture. Nothing is cached here, so each call
 * reads the disk again.
 */
#include "Nucleo/Motori/MotoreVoce.hpp"

#include <nlohmann/json.hpp>

#include <iterator>
#include <system_error>

#include "Fondamenta/FileFlussi.hpp"
#include "Fondamenta/Json.hpp"

namespace nucleo {

namespace {

// A marker is a few dozen bytes; anything past this is not one.
constexpr std::uintmax_t kMassimoSegno = 64 * 1024;

// The PocketSphinx US-English acoustic model of the Debian package.
constexpr const char* kModelloRiserva = "/usr/share/pocketsphinx/model/en-us/en-us";

}  // namespace

std::string_view valoreGrezzo(MotoreVoce m) { return m == MotoreVoce::mlx ? "mlx" : "parakeet"; }

// The match is exact: "MLX" gives nothing, and the caller chooses what to do then.
std::optional<MotoreVoce> motoreVoceDa(std::string_view grezzo) {
  if (grezzo == "mlx") return MotoreVoce::mlx;
  if (grezzo == "parakeet") return MotoreVoce::parakeet;
  return std::nullopt;
}

std::string_view nome(MotoreVoce m) { return m == MotoreVoce::mlx ? "mlx-whisper" : "parakeet"; }

std::string_view nomeVisibile(MotoreVoce m) { return m == MotoreVoce::mlx ? "Whisper" : "Parakeet"; }

std::optional<SegnoVoce> SegnoVoce::leggi(const std::filesystem::path& file) {
  std::error_code ec;
  // Checked before reading, so an oversized file is not loaded; a missing one sets `ec` and ends
  // here too.
  auto dimensione = std::filesystem::file_size(file, ec);
  if (ec || dimensione > kMassimoSegno) return std::nullopt;
  fondamenta::FileInLettura in(file);
  if (!in) return std::nullopt;
  std::string testo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    auto j = fondamenta::Json::analizza(testo);
    if (!j.is_object()) return std::nullopt;
    SegnoVoce s;
    // A null counts as a missing key; any other wrong type spoils the marker.
    if (auto it = j.find("versione"); it != j.end() && !it->is_null()) {
      if (!it->is_number_integer()) return std::nullopt;
      // `get` would wrap an unsigned value above the signed range: 9223372036854775808 would come
      // out negative, so it spoils the marker instead.
      if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
      s.versione = it->get<std::int64_t>();
    }
    for (auto [chiave, campo] : {std::pair{"motore", &s.motore}, std::pair{"macchina", &s.macchina}}) {
      auto it = j.find(chiave);
      if (it == j.end() || it->is_null()) continue;
      if (!it->is_string()) return std::nullopt;
      *campo = it->get<std::string>();
    }
    return s;
  } catch (const fondamenta::ErroreJson&) {
    return std::nullopt;
  }
}

MotoreVoce motoreVoceDaSegno(const std::optional<std::filesystem::path>& segno, std::string_view architettura) {
  if (segno) {
    // A marker without "macchina" counts as arm64: on x86_64 one that says only "mlx" is passed
    // over and the result is `parakeet`.
    if (auto s = SegnoVoce::leggi(*segno); s && s->macchinaEffettiva() == architettura && s->motore) {
      if (auto m = motoreVoceDa(*s->motore)) return *m;
    }
  }
  return architettura == "arm64" ? MotoreVoce::mlx : MotoreVoce::parakeet;
}

bool VoceDelMac::riservaDisponibile() {
  std::error_code ec;
  // With `ec` a failed lookup gives false instead of throwing.
  return std::filesystem::is_directory(kModelloRiserva, ec);
}

VoceDelMac VoceDelMac::leggi(const std::optional<std::filesystem::path>& segno) {
  return {motoreVoceDaSegno(segno, architetturaCorrente), riservaDisponibile()};
}

}  // namespace nucleo
