// The pure pieces of the self-update: versions, the release answer, the archive's
// name, gh's candidates, digest files, the digest and signature of a file, member
// names and unpacked trees.
#include <gtest/gtest.h>

#include <fstream>
#include <limits>

#include "Nucleo/Aggiornamenti/Aggiornamento.hpp"
#include "tests/Nucleo/Aggiornamenti/Rilasci.hpp"

namespace nucleo::Aggiornamento {
namespace {

namespace fs = std::filesystem;

TEST(Versione, LetturaTabella) {
  // Each row pairs a text with the parts Versione::leggi must give, nullopt meaning refusal.
  // Accepted texts have three dotted groups of digits, with at most one lower-case v in front and
  // blanks around them. The long numbers sit at the int64 limit: 9223372036854775807 is read, one
  // more is refused and not wrapped, and leading zeros do not count towards the limit, so a check
  // on the number of digits alone would not do.
  struct Caso {
    const char* testo;
    std::optional<std::vector<std::int64_t>> attese;
  };
  const Caso casi[] = {
      {"1.4.2", std::vector<std::int64_t>{1, 4, 2}},
      {"v1.4.2", std::vector<std::int64_t>{1, 4, 2}},
      {"  1.4.2\n", std::vector<std::int64_t>{1, 4, 2}},
      {"01.2.03", std::vector<std::int64_t>{1, 2, 3}},
      {"9223372036854775807.0.0", std::vector<std::int64_t>{9223372036854775807LL, 0, 0}},
      {"0009223372036854775807.0.0", std::vector<std::int64_t>{9223372036854775807LL, 0, 0}},
      {"9223372036854775808.0.0", std::nullopt},
      {"99999999999999999999.0.0", std::nullopt},
      {"V1.4.2", std::nullopt},
      {"1.4", std::nullopt},
      {"1.4.2.0", std::nullopt},
      {"1..2", std::nullopt},
      {"1.4.2-beta", std::nullopt},
      {"1.4.2+5", std::nullopt},
      {"1.4.x", std::nullopt},
      {"1.4.-2", std::nullopt},
      {"", std::nullopt},
      {"vv1.4.2", std::nullopt},
  };
  for (const auto& c : casi) {
    const auto v = Versione::leggi(c.testo);
    // This must stop the test on a mismatch: past it, a value in v implies one in attese, which
    // the comparison of parts dereferences.
    ASSERT_EQ(v.has_value(), c.attese.has_value()) << c.testo;
    if (v) {
      EXPECT_EQ(v->parti, *c.attese) << c.testo;
    }
  }
  // The text is rebuilt from the numbers, not kept from the input, so "01.2.03" becomes 1, 2, 3
  // and then "1.2.3".
  EXPECT_EQ(Versione::leggi("01.2.03")->testo(), "1.2.3");
}

TEST(Versione, Ordine) {
  // Dereferences without a check, so it may be given only texts that leggi accepts.
  const auto v = [](const char* t) { return *Versione::leggi(t); };
  // Parts compare as numbers, from the left: 10 beats 9 in the second part, where a comparison of
  // texts would put "1.10.0" before "1.9.9".
  EXPECT_GT(v("1.10.0"), v("1.9.9"));
  EXPECT_GT(v("2.0.0"), v("1.99.99"));
  EXPECT_EQ(v("1.4.2"), v("v1.4.2"));
  EXPECT_FALSE(v("1.4.2") < v("1.4.2"));
}

TEST(Release, LetturaENomeArchivio) {
  // The unknown members "size" and "x" must be tolerated, and note.txt comes first so that taking
  // the first asset blindly would fail.
  const auto r = leggiRelease(
      R"({"tagName":"v1.4.2","assets":[{"name":"note.txt","size":3},{"name":"Velanto-1.4.2-linux-x86_64.tar.gz"},)"
      R"({"name":"Velanto-1.4.2-linux-x86_64.tar.gz.sha256"},{"name":"Velanto-1.4.2-linux-x86_64.tar.gz.sig"}],"x":1})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->tagName, "v1.4.2");
  EXPECT_EQ(nomeArchivio(*r), "Velanto-1.4.2-linux-x86_64.tar.gz");
  EXPECT_TRUE(piuNuova("1.4.1", *r));
  // An equal version is not newer, and a current version that cannot be read ("?") never makes a
  // release newer.
  EXPECT_FALSE(piuNuova("1.4.2", *r));
  EXPECT_FALSE(piuNuova("?", *r));
  // Each text breaks one thing: tagName absent, tagName not a string, an asset without a name, a
  // name that is not a string, no JSON at all, and an array at the top.
  for (const char* cattiva : {R"({"assets":[]})", R"({"tagName":1,"assets":[]})", R"({"tagName":"1.0.0","assets":[{}]})",
                              R"({"tagName":"1.0.0","assets":[{"name":2}]})", "non json", "[]"})
    EXPECT_FALSE(leggiRelease(cattiva)) << cattiva;
}

TEST(Release, ArchivioSoloConDigestEFirma) {
  const std::string a = "Velanto-2.0.0-linux-x86_64.tar.gz";
  struct Caso {
    std::vector<std::string> file;
    std::optional<std::string> atteso;
  };
  // An archive counts only when its .sha256 and .sig are listed too. The name is matched with its
  // case, and the part between prefix and suffix may not be empty. The last row has two complete
  // candidates: the first listed wins, even though its middle part "b" is not the tag's 2.0.0.
  const Caso casi[] = {
      {{a, a + ".sha256", a + ".sig"}, a},
      {{a, a + ".sha256"}, std::nullopt},
      {{a, a + ".sig"}, std::nullopt},
      {{"velanto-2.0.0-linux-x86_64.tar.gz", "velanto-2.0.0-linux-x86_64.tar.gz.sha256",
        "velanto-2.0.0-linux-x86_64.tar.gz.sig"},
       std::nullopt},
      {{"Velanto-2.0.0.zip", "Velanto-2.0.0.zip.sha256", "Velanto-2.0.0.zip.sig"}, std::nullopt},
      {{"Velanto--linux-x86_64.tar.gz", "Velanto--linux-x86_64.tar.gz.sha256", "Velanto--linux-x86_64.tar.gz.sig"},
       std::nullopt},
      {{"Velanto-b-linux-x86_64.tar.gz", "Velanto-b-linux-x86_64.tar.gz.sha256", "Velanto-b-linux-x86_64.tar.gz.sig", a,
        a + ".sha256", a + ".sig"},
       "Velanto-b-linux-x86_64.tar.gz"},
  };
  for (const auto& c : casi) {
    // The tag is newer than 1.0.0 in every row, so the answer of piuNuova below depends on the
    // archive alone.
    const Release r{"2.0.0", c.file};
    EXPECT_EQ(nomeArchivio(r), c.atteso) << c.file.front();
    EXPECT_EQ(piuNuova("1.0.0", r), c.atteso.has_value()) << c.file.front();
  }
}

TEST(Gh, CandidatiInOrdine) {
  // The second argument is a PATH-like list whose relative and empty entries are dropped; an empty
  // one would otherwise mean the current directory.
  const auto c = percorsiGh("/home/u", "/opt/x:relativo::/usr/bin");
  // Home comes first, then the list in its own order, then two fixed places. Duplicates stay,
  // hence /usr/bin/gh twice.
  const std::vector<fs::path> attesi{"/home/u/.local/bin/gh", "/opt/x/gh", "/usr/bin/gh", "/usr/local/bin/gh",
                                     "/usr/bin/gh"};
  EXPECT_EQ(c, attesi);
  // The test for an executable is passed in, so the choice is checked without touching the disk:
  // the third candidate is the first under /usr.
  EXPECT_EQ(primoEseguibile(c, [](const fs::path& p) { return p.string().starts_with("/usr"); }),
            fs::path("/usr/bin/gh"));
  EXPECT_FALSE(primoEseguibile(c, [](const fs::path&) { return false; }));
}

TEST(Digest, FileDiDigest) {
  const std::string h(64, 'a');
  struct Caso {
    std::string testo;
    std::optional<std::string> atteso;
  };
  // The first word counts and must be exactly 64 hex digits; blanks before it and anything after
  // it are ignored. Upper case comes back as lower case, so digests can be compared as plain text.
  const Caso casi[] = {
      {std::string(64, 'A') + "  Velanto.tar.gz\n", h},
      {h, h},
      {"\n  " + h + "\tx", h},
      {std::string(63, 'a'), std::nullopt},
      {std::string(65, 'a'), std::nullopt},
      {std::string(63, 'a') + "g", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : casi) EXPECT_EQ(hashAtteso(c.testo), c.atteso) << c.testo;
}

TEST(Digest, Sha256DiFile) {
  // The process id keeps test runs going on at the same time out of each other's directory.
  const auto d = fs::temp_directory_path() / ("velanto-sha-" + std::to_string(::getpid()));
  fs::create_directories(d);
  std::ofstream(d / "vuoto").close();
  EXPECT_EQ(sha256(d / "vuoto"), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // Larger than one read: the digest of 3 MiB of 'a' as sha256sum gives it.
  std::ofstream(d / "grande") << std::string(3 << 20, 'a');
  // The stream that wrote the file was a temporary, closed at the end of its statement, so all
  // 3145728 bytes are on disk before either digest is taken.
  EXPECT_EQ(sha256(d / "grande"), prova::sha256sum(d / "grande"));
  EXPECT_THROW(sha256(d / "assente"), std::exception);
  fs::remove_all(d);
}

TEST(Firma, Ed25519SulDigest) {
  const prova::Chiavi k, altra;
  const std::string digest = std::string(64, '0');
  // What is signed is the 32 bytes the digits spell, not the 64 characters, so firmaValida has to
  // decode the digest the same way.
  const auto firma = k.firma(digest);
  EXPECT_TRUE(firmaValida(digest, firma, k.pubblica()));
  EXPECT_FALSE(firmaValida(digest, firma, altra.pubblica()));
  EXPECT_FALSE(firmaValida(std::string(63, '0') + "1", firma, k.pubblica()));
  auto rotta = firma;
  // One flipped bit leaves the length at 64 bytes, so only the verification itself can refuse it;
  // the shortened signature below covers the length.
  rotta[5] ^= 1;
  EXPECT_FALSE(firmaValida(digest, rotta, k.pubblica()));
  EXPECT_FALSE(firmaValida(digest, firma.substr(1), k.pubblica()));
  // A key that cannot be parsed gives false, not an exception.
  EXPECT_FALSE(firmaValida(digest, firma, "non una chiave"));
  // Still 64 characters long, so the refusal comes from the digits and not from the length.
  EXPECT_FALSE(firmaValida("zz" + digest.substr(2), firma, k.pubblica()));
  // The built-in key is a real Ed25519 public key: a signature by another is refused.
  EXPECT_FALSE(firmaValida(digest, firma, chiavePubblica));
}

TEST(Archivio, VociSicure) {
  // Two dots inside a longer name are harmless: "a..b" is not a ".." component, so a plain search
  // for ".." would refuse too much.
  for (const char* s : {"bin/velanto", "./bin/velanto", "share/", "a..b/c"}) EXPECT_TRUE(voceSicura(s)) << s;
  // Any ".." component is refused, even in "a/..", which would not leave the root.
  for (const char* s : {"", "/etc/passwd", "../x", "bin/../../x", "a/..", ".."}) EXPECT_FALSE(voceSicura(s)) << s;
}

TEST(Archivio, ByteDaEstrarreDallElenco) {
  const std::string elenco =
      "drwxr-xr-x 0/0               0 2026-01-15 10:00 ./\n"
      "-rwxr-xr-x 0/0        12345678 2026-01-15 10:00 ./bin/velanto\n"
      "-rw-r--r-- 1000/1000        22 2026-01-15 10:00 ./share/velanto/un nome con spazi\n"
      "lrwxrwxrwx 0/0               0 2026-01-15 10:00 ./lib/x -> y\n"
      "hrw-r--r-- 0/0               0 2026-01-15 10:00 ./lib/z link to ./bin/velanto\n";
  // The sizes of the first listing add up to 12345678 + 22 = 12345700, with spaces and link
  // targets in names not disturbing the size column. A sum beyond the maximum stays at the
  // maximum, since wrapping to 0 would make a huge archive look empty. One line without a plain
  // size, such as a device's "1,3", voids the whole listing.
  const struct {
    std::string elenco;
    std::optional<std::uintmax_t> byte;
  } casi[] = {
      {elenco, 12345700},
      {"", 0},
      {"\n\n", 0},
      {"-rw-r--r-- 0/0 18446744073709551615 2026-01-15 10:00 a\n-rw-r--r-- 0/0 1 2026-01-15 10:00 b",
       std::numeric_limits<std::uintmax_t>::max()},
      {"crw-r--r-- 0/0 1,3 2026-01-15 10:00 ./dev/null\n", std::nullopt},
      {"-rw-r--r-- 0/0 -5 2026-01-15 10:00 a\n", std::nullopt},
      {"-rw-r--r-- 0/0\n", std::nullopt},
  };
  for (const auto& c : casi) EXPECT_EQ(byteEstratti(c.elenco), c.byte) << c.elenco;
  EXPECT_EQ(estrattoMassimo(1'000'000), 20'000'000u);
  // A quarter of the maximum times twenty does not fit, so the limit stops at the maximum instead
  // of wrapping to a small number.
  EXPECT_EQ(estrattoMassimo(std::numeric_limits<std::uintmax_t>::max() / 4),
            std::numeric_limits<std::uintmax_t>::max());
}

TEST(Archivio, AlberoEstratto) {
  const auto d = fs::temp_directory_path() / ("velanto-albero-" + std::to_string(::getpid()));
  const auto v = *Versione::leggi("2.0.0");
  prova::creaAlbero(d, "2.0.0");
  EXPECT_EQ(difettoAlbero(d, v), std::nullopt);
  EXPECT_EQ(difettoAlbero(d, *Versione::leggi("2.0.1")), "nell'archivio non c'è Velanto 2.0.1");
  // A link's target is read from the link's own directory: from share, "../bin/velanto" is still
  // inside the tree, while "../../fuori" below climbs out of it.
  fs::create_symlink("../bin/velanto", d / "share/dentro");
  EXPECT_EQ(difettoAlbero(d, v), std::nullopt);
  fs::create_symlink("../../fuori", d / "share/fuori");
  EXPECT_TRUE(difettoAlbero(d, v)->starts_with("un collegamento porta fuori"));
  // Each bad link goes before the next is made, so that every check sees a single defect.
  fs::remove(d / "share/fuori");
  fs::create_symlink("/etc", d / "assoluto");
  EXPECT_TRUE(difettoAlbero(d, v)->starts_with("un collegamento porta fuori"));
  fs::remove(d / "assoluto");
  // creaAlbero gives the execute bit to the owner only, so removing it leaves a program nobody may
  // run, reported like a wrong version.
  fs::permissions(d / "bin/velanto", fs::perms::owner_exec, fs::perm_options::remove);
  EXPECT_EQ(difettoAlbero(d, v), "nell'archivio non c'è Velanto 2.0.0");
  fs::remove_all(d);
}

}  // namespace
}  // namespace nucleo::Aggiornamento
