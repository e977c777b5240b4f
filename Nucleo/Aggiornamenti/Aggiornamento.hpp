#pragma once
// The pure pieces of the self-update: where releases live, how a version reads and
// orders, which release file is the archive, how a digest file reads, the digest
// and signature of a downloaded archive, and the checks on an unpacked tree.
// Readers of outside data answer "none" instead of failing.
#include <compare>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nucleo::Aggiornamento {

inline constexpr std::string_view repo = "morvalesolutionssrl/velanto";
inline constexpr std::string_view identificatore = "com.morvalesolutions.velanto";
// The archive of a release for this system: "Velanto-<v>" followed by this.
inline constexpr std::string_view suffissoArchivio = "-linux-x86_64.tar.gz";
// The release signing key (Ed25519, PEM): the default of the setting that holds it.
extern const std::string_view chiavePubblica;

struct Versione {
  std::vector<std::int64_t> parti;
  // Three dot-separated decimal components, one leading lower-case "v" allowed,
  // surrounding whitespace ignored; anything else is none.
  static std::optional<Versione> leggi(std::string_view testo);
  std::string testo() const;
  bool operator==(const Versione&) const = default;
  std::strong_ordering operator<=>(const Versione& o) const { return parti <=> o.parti; }
};

struct Release {
  std::string tagName;
  std::vector<std::string> assets;  // file names, in the release's order
  bool operator==(const Release&) const = default;
};

// The answer of `gh release view --json tagName,assets`; none when it does not decode.
std::optional<Release> leggiRelease(std::string_view json);
// The first asset "Velanto-…-linux-x86_64.tar.gz" whose ".sha256" and ".sig" are
// also assets.
std::optional<std::string> nomeArchivio(const Release& r);
// Only when both versions read, the release has an archive and it is strictly newer.
bool piuNuova(std::string_view attuale, const Release& r);
// Where the gh tool is looked for, in order: the user's ~/.local/bin, each folder
// of `path` (a PATH value), then /usr/local/bin and /usr/bin.
std::vector<std::filesystem::path> percorsiGh(const std::filesystem::path& home, std::string_view path);
std::optional<std::filesystem::path> primoEseguibile(const std::vector<std::filesystem::path>& candidati,
                                                     const std::function<bool(const std::filesystem::path&)>& prova);
// The first whitespace-separated field, lower-cased, when it is 64 hex digits.
std::optional<std::string> hashAtteso(std::string_view testoDigest);
// The file's SHA-256 in lower-case hex, read 1 MiB at a time; throws on a read error.
std::string sha256(const std::filesystem::path& file);
// Whether `firma` is the Ed25519 signature, by `chiave`, of the 32 digest bytes
// that `digestEsadecimale` spells.
bool firmaValida(std::string_view digestEsadecimale, std::string_view firma, std::string_view chiave);
// A member name of an archive that stays inside the folder it is unpacked into:
// relative, not empty, with no ".." component.
bool voceSicura(std::string_view nome);
// The bytes the members of a verbose listing (`tar -tv --numeric-owner`) hold,
// or none when a line does not read (a device's numbers included).
std::optional<std::uintmax_t> byteEstratti(std::string_view elenco);
// The most an archive of `byteArchivio` bytes may unpack to.
std::uintmax_t estrattoMassimo(std::uintmax_t byteArchivio);
// What is wrong with an unpacked tree for version `v`, or none: a symbolic link
// leading out of it, no executable bin/velanto, or share/velanto/versione that
// does not hold v.
std::optional<std::string> difettoAlbero(const std::filesystem::path& radice, const Versione& v);
// What keeps the tree at `radice` from being run as version `v`, for the log, or
// none: the folder is gone, bin/velanto is no executable regular file, or
// share/velanto/versione does not hold v.
std::optional<std::string> difettoEseguibile(const std::filesystem::path& radice, const Versione& v);

}  // namespace nucleo::Aggiornamento
