#pragma once
// Releases made at test time: Ed25519 keys, installed trees with a tiny program,
// signed archives (good and spoiled in each way), and a `gh` that serves them.
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Piattaforma/Processi/Comando.hpp"

namespace nucleo::Aggiornamento::prova {

namespace fs = std::filesystem;

class Chiavi {
 public:
  Chiavi() : k_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free) {}
  std::string pubblica() const {
    BIO* b = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(b, k_.get());
    char* p = nullptr;
    const long n = BIO_get_mem_data(b, &p);
    std::string r(p, static_cast<std::size_t>(n));
    BIO_free(b);
    return r;
  }
  // The signature of the 32 bytes a 64-digit hex digest spells.
  std::string firma(const std::string& digestHex) const {
    std::string m;
    for (std::size_t i = 0; i + 1 < digestHex.size(); i += 2)
      m.push_back(static_cast<char>(std::stoi(digestHex.substr(i, 2), nullptr, 16)));
    std::string s(64, '\0');
    std::size_t n = s.size();
    EVP_MD_CTX* c = EVP_MD_CTX_new();
    EVP_DigestSignInit(c, nullptr, nullptr, nullptr, k_.get());
    EVP_DigestSign(c, reinterpret_cast<unsigned char*>(s.data()), &n, reinterpret_cast<const unsigned char*>(m.data()),
                   m.size());
    EVP_MD_CTX_free(c);
    return s;
  }

 private:
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> k_;
};

inline std::string esegui(const std::string& exe, const std::vector<std::string>& arg) {
  auto r = piattaforma::eseguiComando(exe, arg, std::chrono::seconds(30));
  if (r.stato != 0) throw std::runtime_error(exe + " fallito");
  return r.uscita;
}

inline std::string sha256sum(const fs::path& f) { return esegui("/usr/bin/sha256sum", {f.string()}).substr(0, 64); }

// bin/velanto (writes "avviato <v>" into `segnale` when run) and share/velanto/versione.
inline void creaAlbero(const fs::path& d, const std::string& v, const fs::path& segnale = "/dev/null") {
  fs::create_directories(d / "bin");
  fs::create_directories(d / "share/velanto");
  std::ofstream(d / "bin/velanto") << "#!/bin/sh\necho \"avviato " << v << "\" > '" << segnale.string() << "'\n";
  fs::permissions(d / "bin/velanto", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  std::ofstream(d / "share/velanto/versione") << v << "\n";
}

enum class Guasto {
  nessuno,
  checksum,
  firma,
  troncato,
  fuoriPrefisso,
  collegamentoFuori,
  altraVersione,
  gonfio,          // 4 MiB of zeros inside, about a thousand times the archive
  senzaFirmaFile,  // the release lists a signature the download cannot fetch
};

inline std::string nomeArchivio(const std::string& v) { return "Velanto-" + v + "-linux-x86_64.tar.gz"; }

// A release of version `v` in `cartella`: view.json and file/ with the archive, its
// .sha256 and .sig, spoiled as `g` says.
inline void creaRilascio(const fs::path& cartella, const std::string& v, const Chiavi& k, Guasto g,
                         const fs::path& segnale = "/dev/null") {
  const auto albero = cartella / "albero";
  fs::remove_all(cartella);
  creaAlbero(albero, g == Guasto::altraVersione ? "9.9.9" : v, segnale);
  if (g == Guasto::collegamentoFuori) fs::create_symlink("../../../.ssh", albero / "share/velanto/chiavi");
  if (g == Guasto::gonfio) {
    std::ofstream(albero / "share/velanto/zeri").close();
    fs::resize_file(albero / "share/velanto/zeri", 4u << 20);
  }
  const auto nome = nomeArchivio(v);
  const auto file = cartella / "file";
  fs::create_directories(file);
  const auto archivio = file / nome;
  if (g == Guasto::fuoriPrefisso) {
    esegui("/usr/bin/python3", {"-c",
                                "import sys,tarfile\n"
                                "t=tarfile.open(sys.argv[1],'w:gz')\n"
                                "t.add(sys.argv[2],arcname='.')\n"
                                "t.add(sys.argv[2]+'/bin/velanto',arcname='../fuori')\n"
                                "t.close()\n",
                                archivio.string(), albero.string()});
  } else {
    esegui("/usr/bin/tar", {"-czf", archivio.string(), "-C", albero.string(), "."});
  }
  auto digest = sha256sum(archivio);
  const auto firmato = digest;
  if (g == Guasto::checksum) digest = std::string(64, 'f');
  std::ofstream(file / (nome + ".sha256")) << digest << "  " << nome << "\n";
  std::ofstream(file / (nome + ".sig"), std::ios::binary) << (g == Guasto::firma ? Chiavi().firma(firmato) : k.firma(firmato));
  if (g == Guasto::troncato) fs::resize_file(archivio, fs::file_size(archivio) / 2);
  if (g == Guasto::senzaFirmaFile) fs::remove(file / (nome + ".sig"));
  std::ofstream(cartella / "view.json") << R"({"tagName":"v)" << v << R"(","assets":[{"name":")" << nome
                                        << R"("},{"name":")" << nome << R"(.sha256"},{"name":")" << nome
                                        << R"(.sig"}]})";
}

// An executable `gh` in `bin` serving the release in `cartella`: "release view"
// prints view.json (or fails with the text of the file "errore"), "release
// download" copies each --pattern into --dir. Each call is appended to "chiamate".
inline void creaGhFinto(const fs::path& bin, const fs::path& cartella) {
  fs::create_directories(bin);
  std::ofstream(bin / "gh") << "#!/bin/sh\nR='" << cartella.string() << "'\n"
                            << R"(echo "$*" >> "$R/chiamate"
case "$1 $2" in
"release view")
  if [ -f "$R/errore" ]; then cat "$R/errore" >&2; exit 1; fi
  cat "$R/view.json" ;;
"release download")
  shift 3; dir=
  while [ $# -gt 0 ]; do
    case "$1" in
    --dir) dir=$2; shift 2 ;;
    --pattern) cp "$R/file/$2" "$dir/" || exit 1; shift 2 ;;
    *) shift ;;
    esac
  done ;;
*) exit 2 ;;
esac
)";
  fs::permissions(bin / "gh", fs::perms::owner_all);
}

}  // namespace nucleo::Aggiornamento::prova
