// Bounded reads of a model folder's side files: whole files under a size cap,
// lines under a length cap read in linear work, and short log excerpts.
#include <gtest/gtest.h>

#include <fstream>

#include "Sonetrakit/Download/ModelFolder.hpp"
#include "Sonetrakit/Foundation/BoundedRead.hpp"
#include "tests/Fondamenta/Basi/CartellaProvvisoria.hpp"

using namespace sonetrakit;
namespace fs = std::filesystem;

namespace {

void scrivi(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

std::vector<std::string> righe(BoundedLineReader& r) {
  std::vector<std::string> out;
  while (auto l = r.next()) out.emplace_back(*l);
  return out;
}

TEST(LetturaLimitata, AWholeFileComesUpToItsCapAndNotPast) {
  prova_basi::CartellaProvvisoria c;
  scrivi(c / "a.json", std::string(100, 'a'));
  EXPECT_EQ(readBoundedFile(c / "a.json", 100), std::string(100, 'a'));
  try {
    readBoundedFile(c / "a.json", 99);
    ADD_FAILURE() << "doveva fallire";
  } catch (const OversizedFileError& e) {
    EXPECT_EQ(e.descrizione(),
              "The file " + (c / "a.json").string() + " is larger than 99 bytes; refusing to read it.");
    EXPECT_EQ(e.limit(), 99u);
  }
  EXPECT_EQ(readBoundedFile(c / "manca.json"), std::nullopt);
  EXPECT_EQ(readBoundedFile(*c), std::nullopt);  // a folder cannot be read
  EXPECT_EQ(kMaxSideFileBytes, 32u << 20);
}

// Lines of any length up to the cap, across chunk boundaries, without a final
// line feed; one past the cap is refused with its number, its start kept short.
TEST(LetturaLimitata, LinesUpToTheCapAndARefusalPastIt) {
  prova_basi::CartellaProvvisoria c;
  const std::string lunga(BoundedLineReader::chunkSize + 10, 'y');
  scrivi(c / "r.txt", "uno\n\r\n" + lunga + "\nultima");
  auto r = BoundedLineReader::open(c / "r.txt", lunga.size());
  ASSERT_TRUE(r);
  EXPECT_EQ(righe(*r), (std::vector<std::string>{"uno", "\r", lunga, "ultima"}));

  for (const std::string fine : {"\ndopo\n", ""}) {
    SCOPED_TRACE(fine.size());
    scrivi(c / "r.txt", "uno\n" + lunga + "z" + fine);
    auto t = BoundedLineReader::open(c / "r.txt", lunga.size());
    EXPECT_EQ(t->next(), "uno");
    try {
      t->next();
      ADD_FAILURE() << "doveva fallire";
    } catch (const OversizedFileError& e) {
      EXPECT_EQ(e.line(), 2u);
      EXPECT_EQ(e.descrizione(), "Line 2 of " + (c / "r.txt").string() + " is longer than " +
                                     std::to_string(lunga.size()) + " bytes; refusing to read the file.");
    }
    EXPECT_EQ(t->refusedStart(), std::string(256, 'y'));
  }
  EXPECT_FALSE(BoundedLineReader::open(c / "manca.txt", 10));
}

// The work is counted, not timed: a line's bytes move at most once per chunk
// read, so a file of nothing but line feeds moves none at all, and any file
// moves fewer bytes than it holds.
TEST(LetturaLimitata, ManyShortLinesAreReadInLinearWork) {
  prova_basi::CartellaProvvisoria c;
  const std::size_t n = 3 * BoundedLineReader::chunkSize + 17;
  scrivi(c / "vuote.txt", std::string(n, '\n'));
  auto r = BoundedLineReader::open(c / "vuote.txt", 1024);
  std::size_t quante = 0;
  while (auto l = r->next()) {
    EXPECT_TRUE(l->empty());
    ++quante;
  }
  EXPECT_EQ(quante, n);
  EXPECT_EQ(r->lineNumber(), n);
  EXPECT_EQ(r->bytesMoved(), 0u);

  std::string testo;
  for (int i = 0; i < 40000; ++i) testo += "-1.5\tparola" + std::to_string(i) + "\n";
  scrivi(c / "parole.txt", testo);
  auto p = BoundedLineReader::open(c / "parole.txt", 1024);
  EXPECT_EQ(righe(*p).size(), 40000u);
  // At most one unfinished line moves per 64 KB read.
  EXPECT_LE(p->bytesMoved(), (testo.size() / BoundedLineReader::chunkSize + 1) * 32);
}

// A model folder's vocabulary is one of them: one of 512 MiB (sparse) is
// refused before it is read, a small one still comes.
TEST(LetturaLimitata, AModelFoldersVocabularyIsBoundedToo) {
  prova_basi::CartellaProvvisoria d;
  scrivi(d / "vocab.json", R"(["a","b"])");
  EXPECT_EQ(ModelFolder::loadVocabulary(*d), (std::map<int, std::string>{{0, "a"}, {1, "b"}}));
  fs::resize_file(d / "vocab.json", std::uintmax_t{512} << 20);
  EXPECT_THROW(ModelFolder::loadVocabulary(*d), OversizedFileError);
}

TEST(LetturaLimitata, ExcerptsAreShortAndPrintable) {
  EXPECT_EQ(logExcerpt("breve"), "breve");
  EXPECT_EQ(logExcerpt(std::string(500, 'a')), std::string(200, 'a') + "\u2026");
  EXPECT_EQ(logExcerpt("a\tb\nc\r"), "a\tb?c?");
  // "è" is two bytes: a cut inside it drops the whole character.
  EXPECT_EQ(logExcerpt("abè", 3), "ab\u2026");
  EXPECT_EQ(logExcerpt("abè", 4), "abè");
  EXPECT_EQ(logExcerpt("a\xff"
                       "b"),
            "a?b");
}

}  // namespace
