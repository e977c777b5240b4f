/*
 * Holds the checks of a self-update as free functions that share no mutable state. Release data
 * flows from leggiRelease into nomeArchivio and piuNuova, which orders versions read by
 * Versione::leggi. For a downloaded archive, hashAtteso and sha256 give digests in the same hex
 * form, and firmaValida turns that form back into bytes to verify the signature. voceSicura,
 * byteEstratti and estrattoMassimo judge an archive by its listing and size; difettoAlbero judges
 * the unpacked files and ends by calling difettoEseguibile.
 */
#include "Nucleo/Aggiornamenti/Aggiornamento.hpp"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <cctype>
#include <charconv>
#include <limits>
#include <memory>
#include <system_error>

#include <unistd.h>

#include "Fondamenta/FileFlussi.hpp"
#include "Piattaforma/Crittografia/Crittografia.hpp"

namespace nucleo::Aggiornamento {

namespace fs = std::filesystem;

// The header's extern declaration gives this constant external linkage; without it a
// namespace-scope const would be private to this file.
const std::string_view chiavePubblica =
    "-----BEGIN PUBLIC KEY-----\n"
    "MCowBQYDK2VwAyEAm2oOtWx+MBVBuBQOOOZRUlZSX3Ik3pSAQy4auK3MeiQ=\n"
    "-----END PUBLIC KEY-----\n";

namespace {

// The result is a view into the caller's text, so it must not outlive it.
std::string_view aggiornamentoTaglia(std::string_view s) {
  // The cast matters: isspace is undefined for negative char values, which non-ASCII bytes can be.
  const auto spazio = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!s.empty() && spazio(s.front())) s.remove_prefix(1);
  while (!s.empty() && spazio(s.back())) s.remove_suffix(1);
  return s;
}

// The size test comes first because the unsigned subtraction would wrap for a shorter s.
bool aggiornamentoFinisceCon(std::string_view s, std::string_view fine) {
  return s.size() >= fine.size() && s.substr(s.size() - fine.size()) == fine;
}

}  // namespace

// Cuts one component per turn: " v1.12.3" gives 1, 12, 3. An empty component, as in "1..3" or
// "1.2.", is refused.
std::optional<Versione> Versione::leggi(std::string_view testo) {
  auto s = aggiornamentoTaglia(testo);
  if (!s.empty() && s.front() == 'v') s.remove_prefix(1);
  Versione v;
  for (;;) {
    const auto punto = s.find('.');
    const auto parte = s.substr(0, punto);
    if (parte.empty()) return std::nullopt;
    // Digits are checked before from_chars, which would accept a leading minus sign.
    for (char c : parte)
      if (c < '0' || c > '9') return std::nullopt;
    std::int64_t n = 0;
    auto [fine, errore] = std::from_chars(parte.data(), parte.data() + parte.size(), n);
    // A component too large for 64 bits ends here as none instead of wrapping.
    if (errore != std::errc() || fine != parte.data() + parte.size()) return std::nullopt;
    v.parti.push_back(n);
    if (punto == std::string_view::npos) break;
    s.remove_prefix(punto + 1);
  }
  if (v.parti.size() != 3) return std::nullopt;
  return v;
}

// Writes the plain form without the "v", so "v1.2.3" comes back as "1.2.3". difettoEseguibile
// compares this text with the version file.
std::string Versione::testo() const {
  std::string r;
  for (std::size_t i = 0; i < parti.size(); ++i) {
    if (i) r += '.';
    r += std::to_string(parti[i]);
  }
  return r;
}

std::optional<Release> leggiRelease(std::string_view json) {
  // With exceptions off, bad JSON yields a discarded value, which fails the is_object test below.
  const auto j = nlohmann::json::parse(json, nullptr, false);
  if (!j.is_object() || !j.contains("tagName") || !j["tagName"].is_string() || !j.contains("assets") ||
      !j["assets"].is_array())
    return std::nullopt;
  Release r{j["tagName"].get<std::string>(), {}};
  for (const auto& a : j["assets"]) {
    // One malformed asset rejects the whole answer, so a partial asset list is not returned.
    if (!a.is_object() || !a.contains("name") || !a["name"].is_string()) return std::nullopt;
    r.assets.push_back(a["name"].get<std::string>());
  }
  return r;
}

std::optional<std::string> nomeArchivio(const Release& r) {
  const auto presente = [&](const std::string& n) {
    return std::find(r.assets.begin(), r.assets.end(), n) != r.assets.end();
  };
  // The length test demands something between prefix and suffix: "Velanto-linux-x86_64.tar.gz"
  // matches both because they share a hyphen, but its 27 characters are not more than 8 + 20.
  for (const auto& n : r.assets)
    if (n.starts_with("Velanto-") && aggiornamentoFinisceCon(n, suffissoArchivio) &&
        n.size() > 8 + suffissoArchivio.size() && presente(n + ".sha256") && presente(n + ".sig"))
      return n;
  return std::nullopt;
}

// Components compare as numbers, so 1.10.0 is newer than 1.9.0. Equal versions give false.
bool piuNuova(std::string_view attuale, const Release& r) {
  const auto a = Versione::leggi(attuale);
  const auto t = Versione::leggi(r.tagName);
  return a && t && nomeArchivio(r) && *a < *t;
}

// Order is priority, since primoEseguibile takes the first match. Duplicates stay: a path of
// "/usr/bin" lists /usr/bin/gh twice.
std::vector<fs::path> percorsiGh(const fs::path& home, std::string_view path) {
  std::vector<fs::path> r{home / ".local/bin/gh"};
  while (!path.empty()) {
    const auto due = path.find(':');
    const auto cartella = path.substr(0, due);
    // An empty or relative entry would search the working folder: never.
    if (!cartella.empty() && cartella.front() == '/') r.push_back(fs::path(cartella) / "gh");
    if (due == std::string_view::npos) break;
    path.remove_prefix(due + 1);
  }
  r.emplace_back("/usr/local/bin/gh");
  r.emplace_back("/usr/bin/gh");
  return r;
}

std::optional<fs::path> primoEseguibile(const std::vector<fs::path>& candidati,
                                        const std::function<bool(const fs::path&)>& prova) {
  for (const auto& c : candidati)
    if (prova(c)) return c;
  return std::nullopt;
}

// Accepts a bare digest or one followed by a file name. Lower-casing lets the result be compared
// as plain text with that of sha256.
std::optional<std::string> hashAtteso(std::string_view testoDigest) {
  auto s = aggiornamentoTaglia(testoDigest);
  std::size_t fine = 0;
  while (fine < s.size() && !std::isspace(static_cast<unsigned char>(s[fine]))) ++fine;
  std::string r(s.substr(0, fine));
  if (r.size() != 64) return std::nullopt;
  for (auto& c : r) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return r;
}

std::string sha256(const fs::path& file) {
  fondamenta::FileInLettura in(file);
  if (!in) throw std::system_error(errno ? errno : ENOENT, std::generic_category(), file.string());
  // The smart pointer frees the context on every exit, including the throws below.
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 non disponibile");
  std::string buf(1 << 20, '\0');
  for (;;) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    const auto n = in.gcount();
    // The bytes are hashed before the stream state is tested, because the last short read sets eof
    // while still delivering data. A 2.5 MiB file ends with such a half-full buffer.
    if (n > 0) EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<std::size_t>(n));
    // Throwing here keeps a read error from passing as the digest of a shorter file.
    if (in.bad()) throw std::system_error(EIO, std::generic_category(), file.string());
    if (n <= 0 || in.eof()) break;
  }
  unsigned char md[32];
  unsigned int lunghezza = 0;
  EVP_DigestFinal_ex(ctx.get(), md, &lunghezza);
  return piattaforma::Crittografia::esadecimale(std::string_view(reinterpret_cast<const char*>(md), lunghezza));
}

bool firmaValida(std::string_view digestEsadecimale, std::string_view firma, std::string_view chiave) {
  // The loop below relies on exactly 64 characters for its pointer arithmetic.
  if (digestEsadecimale.size() != 64) return false;
  std::string byte;
  for (std::size_t i = 0; i < 64; i += 2) {
    unsigned valore = 0;
    auto [p, e] = std::from_chars(digestEsadecimale.data() + i, digestEsadecimale.data() + i + 2, valore, 16);
    // The end pointer must have passed both digits: "7f" gives 127, while "1g" stops after one
    // character and is refused.
    if (e != std::errc() || p != digestEsadecimale.data() + i + 2) return false;
    byte.push_back(static_cast<char>(valore));
  }
  return piattaforma::Crittografia::firmaEd25519Valida(byte, firma, chiave);
}

bool voceSicura(std::string_view nome) {
  if (nome.empty() || nome.front() == '/') return false;
  // Whole components are compared, so "a/../b" is refused but "a..b" is accepted. Only names are
  // judged here; link targets are checked by difettoAlbero.
  for (const auto& parte : fs::path(nome))
    if (parte == "..") return false;
  return true;
}

// Sums the third field of each line. Blank lines are skipped, and an empty listing gives 0.
std::optional<std::uintmax_t> byteEstratti(std::string_view elenco) {
  std::uintmax_t somma = 0;
  while (!elenco.empty()) {
    const auto fine = elenco.find('\n');
    auto riga = elenco.substr(0, fine);
    elenco.remove_prefix(fine == std::string_view::npos ? elenco.size() : fine + 1);
    riga = aggiornamentoTaglia(riga);
    if (riga.empty()) continue;
    // Mode, owner/group, size, date, time, name.
    std::string_view campi[3];
    for (auto& c : campi) {
      riga = aggiornamentoTaglia(riga);
      const auto spazio = riga.find_first_of(" \t");
      if (spazio == std::string_view::npos) return std::nullopt;
      c = riga.substr(0, spazio);
      riga.remove_prefix(spazio);
    }
    std::uintmax_t n = 0;
    const auto [p, e] = std::from_chars(campi[2].data(), campi[2].data() + campi[2].size(), n);
    // A device's "8,0" stops at the comma and makes the whole listing unreadable.
    if (e != std::errc() || p != campi[2].data() + campi[2].size()) return std::nullopt;
    // The sum sticks at the maximum instead of wrapping, since a wrapped total would look small
    // against a limit.
    somma =
        n > std::numeric_limits<std::uintmax_t>::max() - somma ? std::numeric_limits<std::uintmax_t>::max() : somma + n;
  }
  return somma;
}

std::uintmax_t estrattoMassimo(std::uintmax_t byteArchivio) {
  // A release is a tree of machine code, fonts, icons and sounds, which gzip
  // shrinks three- to four-fold: twenty times the archive leaves room for any
  // such tree and still stops one that would fill the disk (a run of zeros
  // shrinks a thousand-fold).
  constexpr std::uintmax_t volte = 20;
  // Dividing the maximum first detects overflow before multiplying. An archive of 5 MB may unpack
  // to 100 MB.
  return byteArchivio > std::numeric_limits<std::uintmax_t>::max() / volte ? std::numeric_limits<std::uintmax_t>::max()
                                                                           : byteArchivio * volte;
}

std::optional<std::string> difettoAlbero(const fs::path& radice, const Versione& v) {
  std::error_code e;
  // Link targets are compared with this path as text, so it is made canonical first.
  const auto base = fs::weakly_canonical(radice, e);
  for (auto it = fs::recursive_directory_iterator(base, e); !e && it != fs::recursive_directory_iterator();
       it.increment(e)) {
    if (!it->is_symlink(e)) continue;
    const auto bersaglio = fs::read_symlink(it->path(), e);
    // The target is resolved against the link's own folder: from share/, "../bin/x" becomes
    // "bin/x" and passes, while "../../etc" becomes "../etc" and is refused. An absolute target is
    // refused even if it points inside.
    const auto dove = (it->path().parent_path() / bersaglio).lexically_normal();
    const auto relativo = dove.lexically_relative(base);
    if (bersaglio.is_absolute() || relativo.empty() || *relativo.begin() == "..")
      return "un collegamento porta fuori dall'archivio: " + it->path().lexically_relative(base).string();
  }
  // An error while advancing the walk ends the loop with e set, and the tree is refused.
  if (e) return "l'archivio estratto non si legge";
  if (difettoEseguibile(radice, v)) return "nell'archivio non c'è Velanto " + v.testo();
  return std::nullopt;
}

std::optional<std::string> difettoEseguibile(const fs::path& radice, const Versione& v) {
  std::error_code e;
  const auto eseguibile = radice / "bin/velanto";
  if (!fs::exists(radice, e)) return radice.string() + " non c'è";
  if (!fs::is_regular_file(eseguibile, e)) return eseguibile.string() + " non c'è o non è un file";
  if (access(eseguibile.c_str(), X_OK) != 0) return eseguibile.string() + " non è eseguibile";
  // Only a regular file is opened: a FIFO would block the read.
  const auto versione = radice / "share/velanto/versione";
  std::string letto;
  if (fs::is_regular_file(versione, e)) {
    fondamenta::FileInLettura in(versione);
    // At most 64 bytes are read, then cut to what arrived. A missing file leaves the text empty,
    // which matches no three-part version.
    letto.resize(64);
    in.read(letto.data(), static_cast<std::streamsize>(letto.size()));
    letto.resize(static_cast<std::size_t>(in.gcount()));
  }
  if (aggiornamentoTaglia(letto) != v.testo())
    return versione.string() + " non dice " + v.testo();
  return std::nullopt;
}

}  // namespace nucleo::Aggiornamento
