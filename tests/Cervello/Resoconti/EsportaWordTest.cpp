/*
 * Checks the Word export from the bytes up: the checksum, the ZIP container, the parts inside it
 * and the XML of paragraphs and styles. A small reader walks the archive independently of the code
 * that writes it, so the later tests can open the generated document and compare its parts. Sizes
 * and strings are exact, so a deliberate change to the templates needs new numbers here.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "Cervello/Riunioni/ArchivioZip.hpp"
#include "Cervello/Riunioni/EsportaRapporto.hpp"
#include "tests/Cervello/Resoconti/Comune.hpp"

using cervello::LinguaDettatura;
using cervello::VoceZip;
namespace E = cervello::EsportaRapporto;
using namespace resoconti_prova;

namespace {

std::uint32_t u16(const std::string& s, std::size_t o) {
  // ZIP numbers are little-endian, so the bytes 50 4B read as 0x4B50. The casts keep bytes from
  // 0x80 up from being sign-extended into the higher bits.
  return static_cast<unsigned char>(s[o]) | static_cast<unsigned char>(s[o + 1]) << 8;
}
std::uint32_t u32(const std::string& s, std::size_t o) { return u16(s, o) | u16(s, o + 2) << 16; }

struct VoceLetta {
  std::string nome, dati;
  std::uint32_t crc;
};

// Reads the archive back through its central directory, checking every header.
std::vector<VoceLetta> leggiZip(const std::string& z) {
  std::vector<VoceLetta> voci;
  // The end record is 22 bytes when the archive has no comment, so it is found from the end
  // without a search. The input must be at least that long.
  const auto fine = z.size() - 22;
  EXPECT_EQ(u32(z, fine), 0x06054B50u);
  const auto n = u16(z, fine + 10);
  EXPECT_EQ(u16(z, fine + 8), n);
  std::size_t c = u32(z, fine + 16);
  // The directory must end exactly where the end record starts, with no bytes between them.
  EXPECT_EQ(c + u32(z, fine + 12), fine);
  for (std::uint32_t k = 0; k < n; ++k) {
    EXPECT_EQ(u32(z, c), 0x02014B50u);
    EXPECT_EQ(u16(z, c + 4), 20u);
    // Bit 11 declares the names as UTF-8, which the accented entry name needs.
    EXPECT_EQ(u16(z, c + 8), 0x0800u);
    // Method 0 means stored without compression, which is why both size fields must agree below.
    EXPECT_EQ(u16(z, c + 10), 0u);
    // This is 1 January 1980 in DOS format, (0 << 9) | (1 << 5) | 1. A fixed date makes equal
    // content give equal archives.
    EXPECT_EQ(u16(z, c + 14), 0x0021u);
    const auto crc = u32(z, c + 16), dim = u32(z, c + 20), lung = u16(z, c + 28), off = u32(z, c + 42);
    EXPECT_EQ(u32(z, c + 24), dim);
    const auto nome = z.substr(c + 46, lung);
    EXPECT_EQ(u32(z, off), 0x04034B50u);
    EXPECT_EQ(u16(z, off + 6), 0x0800u);
    EXPECT_EQ(u32(z, off + 14), crc);
    EXPECT_EQ(u32(z, off + 18), dim);
    EXPECT_EQ(z.substr(off + 30, lung), nome);
    // The data starts after the 30-byte local header and the name. This holds only without extra
    // fields, as does the step of 46 plus the name in the directory.
    voci.push_back({nome, z.substr(off + 30 + lung, dim), crc});
    c += 46 + lung;
  }
  return voci;
}

TEST(EsportaWord, Crc32KnownValues) {
  EXPECT_EQ(cervello::crc32(""), 0u);
  EXPECT_EQ(cervello::crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(cervello::crc32("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
  // A single zero byte must not give the checksum of empty input, so the length has to count.
  EXPECT_EQ(cervello::crc32(std::string(1, '\0')), 0xD202EF8Du);
}

TEST(EsportaWord, ZipLayoutAndSize) {
  const std::vector<VoceZip> voci{{"a.txt", "ciao"}, {"cartella/\u00E8.xml", ""}, {"b", std::string(1000, 'x')}};
  const auto z = cervello::archivioZip(voci);
  std::size_t atteso = 22;
  // Each entry costs 30 bytes of local header and 46 in the directory. The name is written in both
  // places, the data once.
  for (const auto& v : voci) atteso += 76 + 2 * v.nome.size() + v.dati.size();
  EXPECT_EQ(z.size(), atteso);
  EXPECT_EQ(z.substr(0, 4), std::string("PK\x03\x04", 4));
  const auto letti = leggiZip(z);
  ASSERT_EQ(letti.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(letti[i].nome, voci[i].nome);
    EXPECT_EQ(letti[i].dati, voci[i].dati);
    EXPECT_EQ(letti[i].crc, cervello::crc32(voci[i].dati));
  }
  EXPECT_EQ(cervello::archivioZip({}).size(), 22u);
  // The name length is a 16-bit field with a maximum of 65535, so 70000 must throw instead of
  // being cut short.
  EXPECT_THROW(cervello::archivioZip({{std::string(70000, 'n'), ""}}), cervello::ErroreZip);
}

TEST(EsportaWord, FivePartsOfTheDocumentWithTheirSizes) {
  auto r = inglese();
  const auto z = E::docx(r, "", {"T", "", std::nullopt, E::Etichette::per(LinguaDettatura::en)}, false);
  const auto parti = leggiZip(z);
  // Stops the test here if the count is wrong, because the code below indexes the parts directly.
  ASSERT_EQ(parti.size(), 5u);
  const std::vector<std::pair<std::string, std::size_t>> attese{
      {"[Content_Types].xml", 557}, {"_rels/.rels", 298}, {"word/_rels/document.xml.rels", 283},
      {"word/document.xml", 334 + E::paragrafoWord("Title", {{"T"}}).size()}, {"word/styles.xml", 1519}};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(parti[i].nome, attese[i].first);
    EXPECT_EQ(parti[i].dati.size(), attese[i].second) << attese[i].first;
    EXPECT_TRUE(parti[i].dati.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<"));
  }
  EXPECT_NE(parti[4].dati.find("<w:lang w:val=\"en-US\"/>"), std::string::npos);
  // "it-IT" and "en-US" have the same length, so both languages give the same size.
  EXPECT_EQ(E::stiliWord(LinguaDettatura::it).size(), 1519u);
  EXPECT_NE(E::stiliWord(LinguaDettatura::it).find("<w:lang w:val=\"it-IT\"/>"), std::string::npos);
}

TEST(EsportaWord, ParagraphsRunsAndStyles) {
  // The outer spaces survive only because of `xml:space`; without it Word may drop them between
  // runs.
  EXPECT_EQ(E::pezzoWord({" a & <b> \"c\" 'd' ", false, false}),
            "<w:r><w:t xml:space=\"preserve\"> a &amp; &lt;b&gt; &quot;c&quot; 'd' </w:t></w:r>");
  EXPECT_EQ(E::pezzoWord({"x", true, true}), "<w:r><w:rPr><w:b/><w:i/></w:rPr><w:t xml:space=\"preserve\">x</w:t></w:r>");
  EXPECT_EQ(E::pezzoWord({"x", false, true}), "<w:r><w:rPr><w:i/></w:rPr><w:t xml:space=\"preserve\">x</w:t></w:r>");
  // Elements without content in the empty-element form: a paragraph without runs,
  // a run whose text is empty (or only characters XML cannot hold).
  EXPECT_EQ(E::paragrafoWord(std::nullopt, {}), "<w:p/>");
  EXPECT_EQ(E::pezzoWord({"", false, false}), "<w:r><w:t xml:space=\"preserve\"/></w:r>");
  EXPECT_EQ(E::pezzoWord({"\x02", true, false}), "<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\"/></w:r>");
  // The explicit length of 7 keeps the embedded zero byte, which would otherwise end the string.
  // The tab is valid XML and stays; the other three control characters are removed.
  EXPECT_EQ(E::pezzoWord({std::string("a\x01\tb\x1F\0c", 7), false, false}),
            "<w:r><w:t xml:space=\"preserve\">a\tbc</w:t></w:r>");
  // Word counts font size in half points and spacing in twentieths of a point: 28 is 14 pt and 320
  // is 16 pt, the same as `h2` in the HTML export.
  EXPECT_EQ(E::stileTitoloWord("Heading1", "heading 1", 28, 320),
            "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:basedOn "
            "w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/><w:pPr><w:keepNext/><w:spacing w:before=\"320\" "
            "w:after=\"80\"/></w:pPr><w:rPr><w:b/><w:sz w:val=\"28\"/></w:rPr></w:style>");
  auto r = italiana();
  const auto z = E::docx(r, "## Uno\n### Due\n- [x] si\n- [ ] no\n- punto\n***\ntesto",
                         {"Titolo", "", std::nullopt, E::Etichette::per(LinguaDettatura::it)}, false);
  // Position 3 is `word/document.xml`, following the order of parts checked in the test above.
  const auto doc = leggiZip(z)[3].dati;
  auto pp = [](const char* stile, const char* segno, const char* testo) {
    // A bullet or checkbox is ordinary text in its own run before the item, not Word's automatic
    // numbering.
    return E::paragrafoWord(stile, {{segno}, {testo}});
  };
  const std::string corpo = E::paragrafoWord("Title", {{"Titolo"}}) + E::paragrafoWord("Heading1", {{"Uno"}}) +
                            E::paragrafoWord("Heading2", {{"Due"}}) + pp("Elenco", "\u2611 ", "si") +
                            pp("Elenco", "\u2610 ", "no") + pp("Elenco", "\u2022 ", "punto") + "<w:p/>" +
                            E::paragrafoWord(std::nullopt, {{"testo"}});
  // Matching from the opening body tag to the section properties proves that nothing else stands
  // before, between or after these paragraphs.
  EXPECT_NE(doc.find("<w:body>" + corpo + "<w:sectPr>"), std::string::npos);
}

}  // namespace
